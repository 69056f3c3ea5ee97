/*
 * Takes an exclusive flock on an opened lock file and hands it out as a shared object whose
 * destructor unlocks and closes the descriptor. The ways in differ in whether they wait and in
 * what a failure means: null, an exception, or an object with descriptor -1 that holds nothing.
 */
#include "core/sync/record_set_lock.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

RecordSetLock::RecordSetLock(int fd)
    : _fd(fd)
{ }

RecordSetLock::~RecordSetLock()
{
    if (_fd < 0)
        return;
    ::flock(_fd, LOCK_UN);
    ::close(_fd);
}

int RecordSetLock::_openLockFile(const QString& lockFilePath)
{
    return ::open(QFile::encodeName(lockFilePath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

std::shared_ptr<RecordSetLock> RecordSetLock::tryAcquire(const QString& recordSetDirectory)
{
    const int fd = _openLockFile(recordSetDirectory + QLatin1Char('/') + QLatin1String(kFileName));
    if (fd < 0)
        return nullptr;
    return _tryLock(fd, false);
}

std::shared_ptr<RecordSetLock> RecordSetLock::tryAcquireFile(const QString& lockFilePath)
{
    const int fd = _openLockFile(lockFilePath);
    if (fd < 0)
        return std::shared_ptr<RecordSetLock>(new RecordSetLock(-1));
    return _tryLock(fd, true);
}

std::shared_ptr<RecordSetLock> RecordSetLock::_tryLock(int fd, bool locklessMeansFree)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is read before close, which may overwrite it.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        // A failure other than a lock held elsewhere counts as free for tryAcquireFile, while
        // tryAcquire gets null for it.
        if (!held && locklessMeansFree)
            return std::shared_ptr<RecordSetLock>(new RecordSetLock(-1));
        return nullptr;
    }
    return std::shared_ptr<RecordSetLock>(new RecordSetLock(fd));
}

std::shared_ptr<RecordSetLock> RecordSetLock::acquire(const QString& recordSetDirectory,
                                                      std::chrono::milliseconds timeout)
{
    const int fd = _openLockFile(recordSetDirectory + QLatin1Char('/') + QLatin1String(kFileName));
    if (fd < 0)
        return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::chrono::milliseconds pause { 1 };
    // The lock is tried before the deadline is looked at, so even a timeout of zero makes one
    // attempt.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            // A file system without locks: nothing to serialise with.
            ::close(fd);
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            throw RecordSetBusyError(
                QStringLiteral("The record set %1 is busy: another program has been writing to it for %2 "
                               "seconds")
                    .arg(recordSetDirectory)
                    .arg(timeout.count() / 1000.0)
                    .toStdString());
        }
        QThread::msleep(static_cast<unsigned long>(pause.count()));
        // The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms: a short write is noticed quickly, a
        // long one costs few wakeups. The calling thread is blocked meanwhile.
        pause = std::min(pause * 2, std::chrono::milliseconds { 50 });
    }
    return std::shared_ptr<RecordSetLock>(new RecordSetLock(fd));
}
