/*
 * Turns the result of stat or fstat into a FileState, yielding nothing when the call fails or
 * finds something other than a regular file.
 */
#include "core/sync/file_state.h"

#include <QFile>

#include <sys/stat.h>

namespace {

std::optional<FileState> fromStat(const struct stat& status)
{
    if (!S_ISREG(status.st_mode))
        return std::nullopt;
    return FileState { qint64(status.st_size),
                       qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
                       quint64(status.st_ino) };
}

} // namespace

std::optional<FileState> FileState::of(const QString& path)
{
    struct stat status;
    // stat follows symbolic links, so a link to a regular file yields the state of its target.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return fromStat(status);
}

std::optional<FileState> FileState::ofDescriptor(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return fromStat(status);
}
