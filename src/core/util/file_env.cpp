/*
 * Implements the file operations on POSIX calls and builds the crash-proof replacement of a file
 * on them. replaceFile writes a temporary through a WritableFile, syncs and closes it, renames it
 * over the target and syncs the directory. System errors become FileWriteError in
 * throwSystemError. The name tests at the end recognise the temporaries that temporaryPathFor
 * makes and those of sync engines.
 */
#include "core/util/file_env.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kTemporarySuffix = QStringLiteral(".tmp");

// Takes the error number as an argument because later calls may change errno. A known cause goes
// in front: "The disk is full: Cannot write …".
[[noreturn]] void throwSystemError(const QString& action, const QString& path, int error)
{
    QString message = QStringLiteral("Cannot %1 %2: %3").arg(action, path, systemErrorText(error));
    if (const QString cause = unwritableCause(QFileInfo(path).absolutePath(), error); !cause.isEmpty())
        message = cause + QStringLiteral(": ") + message;
    throw FileWriteError(message.toStdString());
}

// Owns one descriptor; _fd is -1 once the file has been closed.
class PosixFile final : public WritableFile
{
public:
    explicit PosixFile(QString path)
        : _path(std::move(path))
    {
        _fd = ::open(QFile::encodeName(_path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (_fd < 0)
            throwSystemError(QStringLiteral("create"), _path, errno);
    }

    ~PosixFile() override
    {
        // Reached with an open descriptor when a write was abandoned by an exception; the result
        // is ignored because a destructor must not throw.
        if (_fd >= 0)
            ::close(_fd);
    }

    void append(const QByteArray& bytes) override
    {
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        // write may take fewer bytes than offered: of 10000 bytes with 4096 taken, the next round
        // offers the remaining 5904.
        while (left > 0) {
            const ssize_t written = ::write(_fd, data, static_cast<size_t>(left));
            // A signal interrupted the call before anything was written, so the same bytes are
            // offered again.
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                throwSystemError(QStringLiteral("write"), _path, errno);
            data += written;
            left -= written;
        }
    }

    void sync() override
    {
        if (::fsync(_fd) != 0)
            throwSystemError(QStringLiteral("write"), _path, errno);
    }

    void close() override
    {
        // _fd is cleared before closing, so a failed close is not repeated by the destructor on a
        // number that may by then belong to another file.
        const int fd = _fd;
        _fd = -1;
        if (fd >= 0 && ::close(fd) != 0)
            throwSystemError(QStringLiteral("write"), _path, errno);
    }

private:
    QString _path;
    int _fd = -1;
};

class PosixEnv final : public FileEnv
{
public:
    std::unique_ptr<WritableFile> createFile(const QString& path) override
    {
        return std::make_unique<PosixFile>(path);
    }

    void rename(const QString& from, const QString& to) override
    {
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            throwSystemError(QStringLiteral("replace"), to, errno);
    }

    void syncDirectory(const QString& directory) override
    {
        const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            throwSystemError(QStringLiteral("open the directory"), directory, errno);
        const int result = ::fsync(fd);
        // Saved at once, since the close that follows may overwrite errno.
        const int error = errno;
        ::close(fd);
        // Some file systems cannot sync a directory; the rename itself has been done.
        if (result != 0 && error != EINVAL && error != EROFS)
            throwSystemError(QStringLiteral("sync the directory"), directory, error);
    }

    void remove(const QString& path) override
    {
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            throwSystemError(QStringLiteral("remove"), path, errno);
    }
};

} // namespace

FileEnv& FileEnv::standard()
{
    static PosixEnv env;
    return env;
}

QString temporaryPathFor(const QString& path)
{
    // A name of each writer's own: two writers of one file never write into the same temporary.
    const QFileInfo info(path);
    // Puts the temporary in the target's own directory, since a rename cannot cross file systems.
    // "/d/a.json" may give "/d/.a.json.4711-0a1b2c3d.tmp": process id, then a random number as
    // eight hex digits.
    return info.path() + QStringLiteral("/.") + info.fileName()
        + QStringLiteral(".%1-%2").arg(::getpid()).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        + kTemporarySuffix;
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString unwritableCause(const QString& directory, int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("The disk is full");
    if (error == EROFS || error == EACCES || error == EPERM)
        return QStringLiteral("The folder %1 cannot be written").arg(directory);
    return {};
}

bool isSyncEngineTemporaryFileName(const QString& fileName)
{
    // Syncthing's ".syncthing.NAME.tmp" ("~syncthing~NAME.tmp" on Windows), and the ".~NAME" other
    // engines and editors write before they rename.
    return fileName.startsWith(QLatin1String(".syncthing.")) || fileName.startsWith(QLatin1String("~syncthing~"))
        || fileName.startsWith(QLatin1String(".~"));
}

bool isTemporaryFileName(const QString& fileName)
{
    return (fileName.startsWith(QLatin1Char('.')) && fileName.endsWith(kTemporarySuffix))
        || isSyncEngineTemporaryFileName(fileName);
}

// The subtraction is needed because ".syncthing.a.tmp" also has the leading dot and ".tmp" ending
// of our own names.
bool isOwnTemporaryFileName(const QString& fileName)
{
    // Sync engines keep their own hidden temporaries beside ours; those are theirs to remove.
    return isTemporaryFileName(fileName) && !isSyncEngineTemporaryFileName(fileName);
}

void replaceFile(FileEnv& env, const QString& path, const QByteArray& bytes)
{
    const QString temporary = temporaryPathFor(path);
    try {
        // Sync must come before the rename, or a crash could leave the new name on incomplete
        // data. If a step throws, file is destroyed and its descriptor closed before the handler
        // removes the temporary.
        auto file = env.createFile(temporary);
        file->append(bytes);
        file->sync();
        file->close();
        env.rename(temporary, path);
    } catch (const FileWriteError&) {
        try {
            env.remove(temporary);
        } catch (const FileWriteError&) {
            // The temporary is removed on the next open of the record set.
        }
        // Rethrows the first failure, even when removing the temporary failed too.
        throw;
    }
    // Makes the rename itself last through a crash. It stands outside the try because no temporary
    // is left to remove.
    env.syncDirectory(QFileInfo(path).path());
}
