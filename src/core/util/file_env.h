#pragma once

#include "core/util/atomic_file.h"

#include <QByteArray>
#include <QString>

#include <memory>

// A file being written. Bytes reach the disk only once sync() returns.
class WritableFile
{
public:
    virtual ~WritableFile() = default;
    virtual void append(const QByteArray& bytes) = 0;
    virtual void sync() = 0;
    virtual void close() = 0;
};

// The file operations every write of the store goes through, so that tests can make them fail or
// stop part-way. Each throws FileWriteError naming the file.
class FileEnv
{
public:
    virtual ~FileEnv() = default;
    // Creates the file, or empties an existing one.
    virtual std::unique_ptr<WritableFile> createFile(const QString& path) = 0;
    virtual void rename(const QString& from, const QString& to) = 0;
    virtual void syncDirectory(const QString& directory) = 0;
    // Removing a file that does not exist is not an error.
    virtual void remove(const QString& path) = 0;

    // The real file system.
    static FileEnv& standard();
};

// Replaces the whole file at path with bytes: written to a hidden temporary file beside it, synced,
// renamed over the old one, and the directory synced. A crash leaves the old file or the new one;
// a failure leaves the old file, removes the temporary and throws FileWriteError.
void replaceFile(FileEnv& env, const QString& path, const QByteArray& bytes);

// A new temporary for replaceFile to write beside path, named for this process and this write; no
// listing takes it for a file of its own.
QString temporaryPathFor(const QString& path);
// Orlyth's own temporaries and those of sync engines; no listing takes either for an entry file.
bool isTemporaryFileName(const QString& fileName);
bool isSyncEngineTemporaryFileName(const QString& fileName);
// A temporary that an interrupted write of Orlyth's left, not one of another program's.
bool isOwnTemporaryFileName(const QString& fileName);
// The system's text for an errno value.
QString systemErrorText(int error);
// Why a write into the directory failed, in the user's words, when the error says: "The disk is
// full" or "The folder … cannot be written"; empty for other errors.
QString unwritableCause(const QString& directory, int error);
