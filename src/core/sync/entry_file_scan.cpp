#include "core/sync/entry_file_scan.h"

#include "core/sync/conflict_copies.h"
#include "core/util/file_env.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <variant>

namespace {

bool endsInDat(const char* name)
{
    const size_t length = std::strlen(name);
    return length >= 4 && std::strcmp(name + length - 4, ".dat") == 0;
}

// A sync engine's temporary or conflict copy: never an entry file (a conflict copy is a second
// version of one, never a record of its own). The byte tests keep the decoding off the common path.
bool isSyncEngineFile(const char* name)
{
    const bool mayBeTemporary = name[0] == '.' || name[0] == '~';
    const bool mayBeConflictCopy = std::strstr(name, "conflict") != nullptr;
    if (!mayBeTemporary && !mayBeConflictCopy)
        return false;
    const QString decoded = QFile::decodeName(name);
    return (mayBeTemporary && isTemporaryFileName(decoded)) || (mayBeConflictCopy && isConflictCopyName(decoded));
}

// What one directory of the walk found, kept apart so that directories read side by side join in
// the order of a walk by one thread.
struct ScanPart
{
    std::vector<ScannedFile> files;
    std::vector<SkippedPath> skipped;
};

void collectEntryFiles(const std::string& directory, const std::string& prefix, std::vector<ScannedFile>& files,
                       std::vector<SkippedPath>* skipped);

ScanPart scanSubdirectory(const std::string& directory, const std::string& prefix)
{
    ScanPart part;
    collectEntryFiles(directory, prefix, part.files, &part.skipped);
    return part;
}

// One stat per entry file: the directory entries say which names are directories. Paths stay in the
// file system's bytes: a large set has a hundred thousand of them. With spread, each subdirectory
// (a kind's folder) is read on the shared pool beside the others: the stats, most of the walk's
// time, spread over the cores.
void collectEntryFiles(const std::string& directory, const std::string& prefix, std::vector<ScannedFile>& files,
                       std::vector<SkippedPath>* skipped, bool spread)
{
    std::vector<std::variant<ScanPart, QFuture<ScanPart>>> parts;
    const auto here = [&]() -> ScanPart& {
        if (parts.empty() || !std::holds_alternative<ScanPart>(parts.back()))
            parts.emplace_back(ScanPart {});
        return std::get<ScanPart>(parts.back());
    };

    DIR* dir = ::opendir(directory.c_str());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status;
            isDirectory
                = ::fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
        }
        const bool entryName = endsInDat(name);
        if (isDirectory && !entryName) {
            if (spread) {
                parts.emplace_back(QtConcurrent::run(QThreadPool::globalInstance(), scanSubdirectory,
                                                     directory + '/' + name, prefix + name + '/'));
            } else {
                ScanPart& part = here();
                collectEntryFiles(directory + '/' + name, prefix + name + '/', part.files, &part.skipped);
            }
            continue;
        }
        if (!entryName || isSyncEngineFile(name))
            continue;
        struct stat status;
        if (::fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(status.st_mode)) {
            here().skipped.push_back({ QFile::decodeName(QByteArray::fromStdString(prefix + name)),
                                       nonRegularFileReason(status.st_mode) });
            continue;
        }
        here().files.push_back(
            { prefix + name,
              FileState { qint64(status.st_size),
                          qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
                          quint64(status.st_ino) } });
    }
    ::closedir(dir);
    for (auto& entry : parts) {
        ScanPart part = std::holds_alternative<ScanPart>(entry) ? std::move(std::get<ScanPart>(entry))
                                                                : std::get<QFuture<ScanPart>>(entry).result();
        if (files.empty())
            files = std::move(part.files);
        else
            files.insert(files.end(), std::make_move_iterator(part.files.begin()),
                         std::make_move_iterator(part.files.end()));
        if (skipped)
            skipped->insert(skipped->end(), std::make_move_iterator(part.skipped.begin()),
                            std::make_move_iterator(part.skipped.end()));
    }
}

void collectEntryFiles(const std::string& directory, const std::string& prefix, std::vector<ScannedFile>& files,
                       std::vector<SkippedPath>* skipped)
{
    collectEntryFiles(directory, prefix, files, skipped, false);
}

} // namespace

std::vector<ScannedFile> scanEntryFiles(const QString& recordDirectory, std::vector<SkippedPath>* skipped)
{
    std::vector<ScannedFile> files;
    collectEntryFiles(QFile::encodeName(recordDirectory).toStdString(), std::string(), files, skipped, true);
    return files;
}

QString nonRegularFileReason(unsigned int mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISLNK(mode))
        return QStringLiteral("it is a symbolic link, and links are not followed");
    if (S_ISDIR(mode))
        return QStringLiteral("it is a directory");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket");
    return QStringLiteral("it is not a regular file");
}

QString relativeEntryPath(const QString& recordDirectory, const QString& filePath)
{
    QString relative = filePath.startsWith(recordDirectory + QLatin1Char('/'))
        ? filePath.mid(recordDirectory.size() + 1)
        : QDir(recordDirectory).relativeFilePath(filePath);
    return relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString absoluteEntryPath(const QString& recordDirectory, const std::string& relativePath)
{
    return recordDirectory + QLatin1Char('/') + QFile::decodeName(QByteArray::fromStdString(relativePath));
}
