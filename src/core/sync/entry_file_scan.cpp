#include "core/sync/entry_file_scan.h"

#include "core/sync/conflict_copies.h"
#include "core/util/file_env.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <sys/stat.h>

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

// What the stats of one run of a directory's names found; the runs, taken side by side, join in the
// order of a walk by one thread.
struct ScanPart
{
    std::vector<ScannedFile> files;
    std::vector<SkippedPath> skipped;
};

// Enough stats to outweigh handing the part to another thread, few enough that the last part of a
// directory keeps one core alone only briefly.
constexpr size_t kNamesPerPart = 512;

// `names` point into a buffer that ends each of them with a NUL.
ScanPart statNames(int dirFd, const std::string& prefix, std::span<const std::string_view> names)
{
    ScanPart part;
    part.files.reserve(names.size());
    for (const std::string_view name : names) {
        struct stat status;
        if (::fstatat(dirFd, name.data(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        std::string relativePath;
        relativePath.reserve(prefix.size() + name.size());
        relativePath.append(prefix).append(name);
        if (!S_ISREG(status.st_mode)) {
            part.skipped.push_back({ QFile::decodeName(QByteArray::fromStdString(relativePath)),
                                     nonRegularFileReason(status.st_mode) });
            continue;
        }
        part.files.push_back(
            { std::move(relativePath),
              FileState { qint64(status.st_size),
                          qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
                          quint64(status.st_ino) } });
    }
    return part;
}

// The names of one directory that the walk takes further, in byte order: entry names as they are,
// subdirectories with a "/" after their name, so that the walk lists whole paths in byte order (the
// order of the index's file states). Each name is followed by a NUL in `bytes`.
struct DirectoryNames
{
    std::string bytes;
    std::vector<std::string_view> sorted;

    static bool isSubdirectory(std::string_view name) { return name.back() == '/'; }
};

DirectoryNames readDirectoryNames(DIR* dir)
{
    DirectoryNames names;
    const int dirFd = ::dirfd(dir);
    size_t count = 0;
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
            names.bytes.append(name).append("/", 2);
        } else if (entryName && !isSyncEngineFile(name)) {
            names.bytes.append(name, std::strlen(name) + 1);
        } else {
            continue;
        }
        ++count;
    }
    names.sorted.reserve(count);
    for (const char* name = names.bytes.data(); name < names.bytes.data() + names.bytes.size();
         name += names.sorted.back().size() + 1)
        names.sorted.emplace_back(name);
    std::sort(names.sorted.begin(), names.sorted.end());
    return names;
}

// One stat per entry file: the directory entries say which names are directories. Paths stay in the
// file system's bytes. The stats, most of the walk's time, are taken on the shared pool in parts of a
// directory's names, since a record set keeps nearly all of its files in a few large directories;
// while they run, the walk reads the next directory. The parts never wait on anything, so the walk
// cannot block the database worker or the reverse.
class EntryFileWalk final
{
public:
    EntryFileWalk() = default;
    EntryFileWalk(const EntryFileWalk&) = delete;
    EntryFileWalk& operator=(const EntryFileWalk&) = delete;
    ~EntryFileWalk() { _waitForParts(); }

    void collect(const std::string& directory, const std::string& prefix)
    {
        DIR* dir = ::opendir(directory.c_str());
        if (!dir)
            return;
        // The parts use the directory's descriptor and its names until they are done.
        _directories.push_back(std::make_unique<OpenDirectory>(dir));
        OpenDirectory& open = *_directories.back();
        const int dirFd = ::dirfd(dir);
        const auto& sorted = open.names.sorted;
        size_t pending = 0;
        const auto statUpTo = [&](size_t end) {
            if (end == pending)
                return;
            _parts.emplace_back(
                QtConcurrent::run(QThreadPool::globalInstance(), statNames, dirFd, prefix,
                                  std::span<const std::string_view>(sorted).subspan(pending, end - pending)));
            pending = end;
        };
        for (size_t i = 0; i < sorted.size(); ++i) {
            if (DirectoryNames::isSubdirectory(sorted[i])) {
                statUpTo(i);
                pending = i + 1;
                const std::string name(sorted[i].substr(0, sorted[i].size() - 1));
                collect(directory + '/' + name, prefix + name + '/');
            } else if (i + 1 - pending == kNamesPerPart) {
                statUpTo(i + 1);
            }
        }
        statUpTo(sorted.size());
        open.listed = true;
        if (_directories.size() > kOpenDirectoriesAtMost)
            _closeListedDirectories();
    }

    // What every part found, in the order of the walk.
    std::vector<ScanPart> takeParts()
    {
        std::vector<ScanPart> parts;
        parts.reserve(_parts.size());
        for (auto& part : _parts)
            parts.push_back(part.takeResult());
        _parts.clear();
        _directories.clear();
        return parts;
    }

private:
    // Enough to overlap reading the directories of a record set with the stats of the ones before,
    // far from the descriptors a process may hold.
    static constexpr size_t kOpenDirectoriesAtMost = 32;

    struct OpenDirectory
    {
        explicit OpenDirectory(DIR* opened)
            : dir(opened)
            , names(readDirectoryNames(opened))
        { }
        OpenDirectory(const OpenDirectory&) = delete;
        OpenDirectory& operator=(const OpenDirectory&) = delete;
        ~OpenDirectory() { ::closedir(dir); }

        DIR* dir;
        DirectoryNames names;
        // Every part of its names was handed out; the directories the walk is still in are not.
        bool listed = false;
    };

    void _waitForParts()
    {
        for (auto& part : _parts)
            part.waitForFinished();
    }

    void _closeListedDirectories()
    {
        _waitForParts();
        std::erase_if(_directories, [](const auto& open) { return open->listed; });
    }

    std::vector<QFuture<ScanPart>> _parts;
    std::vector<std::unique_ptr<OpenDirectory>> _directories;
};

} // namespace

std::vector<ScannedFile> scanEntryFiles(const QString& recordDirectory, std::vector<SkippedPath>* skipped)
{
    EntryFileWalk walk;
    walk.collect(QFile::encodeName(recordDirectory).toStdString(), std::string());
    std::vector<ScanPart> parts = walk.takeParts();
    size_t fileCount = 0;
    for (const ScanPart& part : parts)
        fileCount += part.files.size();
    std::vector<ScannedFile> files;
    files.reserve(fileCount);
    for (ScanPart& part : parts) {
        std::move(part.files.begin(), part.files.end(), std::back_inserter(files));
        if (skipped)
            std::move(part.skipped.begin(), part.skipped.end(), std::back_inserter(*skipped));
    }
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
