#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <stdexcept>

// Raised when another process has held a record set's lock for longer than a write may wait.
class RecordSetBusyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An advisory lock (flock) on a file in the record set directory, held by one writer of any process
// for the length of one write, so that writers never interleave. Released when the object goes.
class RecordSetLock final
{
public:
    static constexpr const char* kFileName = ".orlyth.lock";
    static constexpr std::chrono::milliseconds kDefaultTimeout { 10000 };

    RecordSetLock(const RecordSetLock&) = delete;
    RecordSetLock& operator=(const RecordSetLock&) = delete;
    ~RecordSetLock();

    // Waits for the lock up to the timeout, then throws RecordSetBusyError. Null when the lock file
    // cannot be made at all (a directory that cannot be written): there is nothing to serialise with.
    static std::shared_ptr<RecordSetLock> acquire(const QString& recordSetDirectory,
                                                  std::chrono::milliseconds timeout = kDefaultTimeout);
    // Null when another writer holds the lock, or it cannot be made.
    static std::shared_ptr<RecordSetLock> tryAcquire(const QString& recordSetDirectory);
    // The same lock on any file: null only when another process holds it; a lock that holds
    // nothing when the file cannot be made or its file system has no locks.
    static std::shared_ptr<RecordSetLock> tryAcquireFile(const QString& lockFilePath);

private:
    explicit RecordSetLock(int fd);
    static int _openLockFile(const QString& lockFilePath);
    static std::shared_ptr<RecordSetLock> _tryLock(int fd, bool locklessMeansFree);

    int _fd;
};
