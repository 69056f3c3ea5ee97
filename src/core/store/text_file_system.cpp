/*
 * Keeps named texts in one file behind a fixed-size index block. An object opens its file once,
 * parses the block into _index and looks entries up there by name. A change goes through
 * _writeLaidOut, which builds the complete new file in memory, and then _commit, which replaces
 * the file on disk and keeps that image in _content, so later reads no longer need the disk. The
 * static readEntriesOnce takes a shorter path: it opens, reads and closes without building an
 * object, but shares the checks in openEntryFile and the index parser.
 */
#include "core/store/text_file_system.h"

#include "core/sync/entry_file_scan.h"
#include "core/util/file_env.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray& separatorBytes()
{
    static const QByteArray bytes(TextFileSystem::kSeparator, TextFileSystem::kSeparatorSize);
    return bytes;
}

// The line's text is not quoted: the file may be anything, and its bytes must not reach a message.
EntryFileError malformedIndexLine(int lineNumber, const QString& path)
{
    return EntryFileError(QStringLiteral("The index block of entry file %1 is malformed at line %2")
                              .arg(path)
                              .arg(lineNumber)
                              .toStdString());
}

// Spaces around the number are accepted, a negative value is not: the range checks in _readAt and
// readEntriesOnce subtract offsets from sizes and rely on both numbers being zero or more.
qint64 parseNumber(const QString& text, const QString& path, int lineNumber)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0)
        throw malformedIndexLine(lineNumber, path);
    return value;
}

// Opens an entry file for reading without following a symbolic link, and only when it is a regular
// file (a named pipe must not block the open, a device must not be read). -1 when it does not exist.
int openEntryFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // ENOTDIR means that a parent in the path is not a directory, so the file cannot exist
        // there and counts as missing too.
        if (error == ENOENT || error == ENOTDIR)
            return -1;
        if (error == ELOOP)
            throw EntryFileError(QStringLiteral("The entry file %1 is a symbolic link; links are not followed")
                                     .arg(path)
                                     .toStdString());
        throw EntryFileError(
            QStringLiteral("Cannot open entry file %1: %2").arg(path, systemErrorText(error)).toStdString());
    }
    struct stat status;
    // The checks ask the descriptor rather than the path, so they describe the file that was
    // opened even if the path has been replaced since.
    const bool known = ::fstat(fd, &status) == 0;
    // Saved at once, because building the message or closing the descriptor may overwrite errno.
    const int statError = errno;
    if (!known || !S_ISREG(status.st_mode)) {
        const QString reason = known ? nonRegularFileReason(status.st_mode) : systemErrorText(statError);
        ::close(fd);
        throw EntryFileError(
            QStringLiteral("The entry file %1 is not a regular file: %2").arg(path, reason).toStdString());
    }
    // A file of exactly 64 MB (67108864 bytes) is still accepted; _commit applies the same bound,
    // so whatever it writes can be opened again.
    if (status.st_size > TextFileSystem::kMaxFileSize) {
        ::close(fd);
        throw EntryFileError(QStringLiteral("The entry file %1 is larger than %2 MB (%3 bytes); files this large "
                                            "are not read")
                                 .arg(path)
                                 .arg(TextFileSystem::kMaxFileSize / (1024 * 1024))
                                 .arg(status.st_size)
                                 .toStdString());
    }
    // Reads block as usual once the file is known to be a regular one.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Keeps names unique in the table. A repeated name takes the later location but stays at its first
// position: lines for a, b and a again give a with its second location, then b.
template<typename Table, typename Location>
void setLocation(Table& table, const QString& name, Location location)
{
    for (auto& entry : table) {
        if (entry.first == name) {
            entry.second = location;
            return;
        }
    }
    table.emplace_back(name, location);
}

// Entry files are mostly a few kilobytes: one read of this size gets the index and the entry.
constexpr qint64 kFirstReadSize = 16 * 1024;

// Closes the descriptor on every way out of readEntriesOnce, exceptions included. Copying is
// disabled because two owners would close the same number twice.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : _fd(fd)
    { }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { ::close(_fd); }

private:
    int _fd;
};

// Up to length bytes from offset; fewer at the end of the file. A damaged index line naming a
// huge length must not make us allocate it, so the file's size bounds the buffer.
QByteArray readAtMost(int fd, qint64 offset, qint64 length, const QString& path)
{
    // Short requests skip the fstat, as their buffer is small anyway. For a longer one, 1000000
    // bytes from offset 1024 of a 40000-byte file become 38976; an offset past the end would give
    // a negative length, which is raised to 0.
    if (length > kFirstReadSize) {
        struct stat status;
        if (::fstat(fd, &status) != 0)
            throw EntryFileError(QStringLiteral("Cannot read entry file %1: %2")
                                     .arg(path, systemErrorText(errno))
                                     .toStdString());
        length = std::max<qint64>(0, std::min<qint64>(length, status.st_size - offset));
    }
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 done = 0;
    // pread may return fewer bytes than asked or be interrupted by a signal, so it is repeated
    // until the length is reached or a read returns 0, the end of the file.
    while (done < length) {
        const ssize_t got = ::pread(fd, bytes.data() + done, static_cast<size_t>(length - done),
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EntryFileError(QStringLiteral("Cannot read entry file %1: %2")
                                     .arg(path, systemErrorText(errno))
                                     .toStdString());
        if (got == 0)
            break;
        done += got;
    }
    // The buffer was allocated uninitialized; whatever was not filled must be cut off.
    bytes.truncate(done);
    return bytes;
}

} // namespace

TextFileSystem::TextFileSystem(const QString& path)
    : TextFileSystem(path, FileEnv::standard())
{ }

TextFileSystem::TextFileSystem(const QString& path, FileEnv& env)
    : _path(path)
    , _env(env)
    , _file(path)
{
    const int fd = openEntryFile(path);
    _exists = fd >= 0;
    // On success _file owns the descriptor and closes it, also when loadIndex throws below and the
    // destructor does not run. On failure it is still ours to close.
    if (_exists && !_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EntryFileError(
            QStringLiteral("Cannot open entry file %1: %2").arg(path, _file.errorString()).toStdString());
    }
    loadIndex();
}

TextFileSystem::~TextFileSystem()
{
    close();
}

void TextFileSystem::close()
{
    if (_file.isOpen())
        _file.close();
}

qint64 TextFileSystem::_size() const
{
    // After a change _content is the truth; _file was opened on the file that has been replaced.
    if (_content)
        return _content->size();
    return _exists ? _file.size() : 0;
}

QByteArray TextFileSystem::_readAt(qint64 offset, qint64 length)
{
    // A damaged index line must not make us allocate whatever length it names.
    const qint64 size = _size();
    if (offset >= size)
        return {};
    // With a size of 1100, asking for 500 bytes at 1024 gives 76. The subtraction cannot go
    // negative, because offsets at or past the end have already returned.
    length = std::min(length, size - offset);
    if (_content)
        return _content->mid(offset, length);
    if (!_exists)
        return {};
    // Reached only while no change has been committed. A file that is no longer open is an error
    // here, not an empty read.
    if (!_file.isOpen() || !_file.seek(offset))
        throw EntryFileError(QStringLiteral("Cannot read entry file %1").arg(_path).toStdString());
    return _file.read(length);
}

void TextFileSystem::_commit(QByteArray content, EntryTable index)
{
    // A file that could not be read back must never replace one that can.
    if (content.size() > kMaxFileSize)
        throw EntryFileError(QStringLiteral("The entry file %1 would be larger than %2 MB; the change was not "
                                            "written")
                                 .arg(_path)
                                 .arg(kMaxFileSize / (1024 * 1024))
                                 .toStdString());
    // Callers get a single exception type for file trouble. Members are assigned only after this
    // block, so a throw leaves them as they were.
    try {
        replaceFile(_env, _path, content);
    } catch (const FileWriteError& e) {
        throw EntryFileError(e.what());
    }
    _exists = true;
    _content = std::move(content);
    _index = std::move(index);
    // The old file is gone; later reads come from the new content.
    close();
}

// Reads through _readAt, so after a change the block comes from _content. A missing file gives an
// empty block and hence an empty table; if parsing throws, _index keeps its former value.
void TextFileSystem::loadIndex()
{
    _index = _parseIndexBlock(_readAt(0, kIndexBlockSize), _path);
}

TextFileSystem::EntryTable TextFileSystem::_parseIndexBlock(const QByteArray& block, const QString& path)
{
    EntryTable table;
    // The block is mostly the spaces that pad it: they are cut before decoding, not decoded and
    // trimmed. An ASCII byte is never part of a longer UTF-8 sequence, so the text is the same.
    const char* bytes = block.constData();
    qsizetype end = block.size();
    constexpr char kEightSpaces[] = "        ";
    // Eight bytes at a time, since padding dominates: a 40-byte index text leaves 984 spaces, gone
    // in 123 rounds. The next loop takes the remaining spaces and line ends one by one.
    while (end >= 8 && std::memcmp(bytes + end - 8, kEightSpaces, 8) == 0)
        end -= 8;
    while (end > 0 && (bytes[end - 1] == ' ' || (bytes[end - 1] >= '\t' && bytes[end - 1] <= '\r')))
        --end;
    const QString text = QString::fromUtf8(bytes, end).trimmed();
    if (text.isEmpty())
        return table;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int number = 1; number <= lines.size(); ++number) {
        const QString& line = lines[number - 1];
        // A blank line ends the index; the rest of the block is ignored.
        if (line.trimmed().isEmpty())
            break;
        const QStringList parts = line.split(QLatin1Char(':'));
        if (parts.size() < 3)
            throw malformedIndexLine(number, path);
        const Location location { parseNumber(parts[1], path, number), parseNumber(parts[2], path, number) };
        setLocation(table, parts[0], location);
    }
    return table;
}

// Without a change this still rewrites the file, dropping bytes the index does not name. For a
// missing file it creates one that holds only the padded block.
void TextFileSystem::saveIndex()
{
    _writeLaidOut(std::nullopt);
}

// The index and content change only once the new file is in place, so a failed change leaves the
// object as the file on disk still is.
void TextFileSystem::_writeLaidOut(const std::optional<EntryChange>& change)
{
    EntryTable index;
    QByteArray entries;
    // The offset must be taken before the bytes are appended. Contents of 5 and 7 bytes land at
    // 1024 and at 1024 + kSeparatorSize + 5, and each length includes the separator.
    const auto add = [&](const QString& name, const QByteArray& content) {
        index.emplace_back(name, Location { kIndexBlockSize + entries.size(), kSeparatorSize + content.size() });
        entries += separatorBytes();
        entries += content;
    };
    bool changed = false;
    for (const auto& [name, location] : _index) {
        if (change && name == change->name) {
            add(name, change->content);
            changed = true;
        } else {
            // The old separator is removed because add puts one in front; otherwise each rewrite
            // would add another.
            add(name, _withoutSeparator(_readAt(location.offset, location.length)));
        }
    }
    // A new name goes last, which keeps the index in first-written order.
    if (change && !changed)
        add(change->name, change->content);

    QByteArray text;
    for (const auto& [name, location] : index)
        text += name.toUtf8() + ':' + QByteArray::number(location.offset) + ':'
            + QByteArray::number(location.length) + '\n';
    // The offsets above assume that entries start right after the block, and leftJustified does
    // not shorten a longer text, so an oversized index would shift them all. Exactly 1024 bytes
    // still fit, with no padding.
    if (text.size() > kIndexBlockSize)
        throw std::out_of_range(
            QStringLiteral("The index of entry file %1 does not fit in its block").arg(_path).toStdString());
    _commit(text.leftJustified(kIndexBlockSize, ' ') + entries, std::move(index));
}

std::optional<QString> TextFileSystem::readEntry(const QString& name)
{
    const auto location = _location(name);
    if (!location)
        return std::nullopt;
    return QString::fromUtf8(_withoutSeparator(_readAt(location->offset, location->length)));
}

QByteArray TextFileSystem::_withoutSeparator(QByteArray bytes)
{
    // Removes one separator at most, so content that itself begins with the same bytes comes back
    // whole.
    if (bytes.startsWith(separatorBytes()))
        bytes.remove(0, kSeparatorSize);
    return bytes;
}

TextFileSystem::EntryReading TextFileSystem::readEntryOnce(const QString& path, const QString& name)
{
    // front() is valid even for a missing file, because the result has one slot per requested name
    // before the file is opened.
    EntriesReading read = readEntriesOnce(path, { name });
    return { read.fileExists, std::move(read.entries.front()), std::move(read.fileState) };
}

TextFileSystem::EntriesReading TextFileSystem::readEntriesOnce(const QString& path, const QStringList& names)
{
    EntriesReading reading;
    reading.entries.resize(static_cast<size_t>(names.size()));
    const int fd = openEntryFile(path);
    if (fd < 0)
        return reading;
    const FileDescriptor file(fd);
    reading.fileExists = true;
    reading.fileState = FileState::ofDescriptor(fd);
    const QByteArray head = readAtMost(fd, 0, kFirstReadSize, path);
    const EntryTable table = _parseIndexBlock(head.left(kIndexBlockSize), path);
    // Fewer bytes than asked for means the file ended, so a second read could not find more.
    const bool wholeFileRead = head.size() < kFirstReadSize;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto location = _find(table, names.at(i));
        if (!location)
            continue;
        // Written as a subtraction because offset plus length from a damaged line could overflow.
        // With 16384 bytes read, an entry at 15000 is complete up to a length of 1384; one of 2000
        // needs its own read.
        const bool entryRead
            = location->offset <= head.size() && location->length <= head.size() - location->offset;
        auto& entry = reading.entries[static_cast<size_t>(i)];
        if (wholeFileRead || entryRead)
            entry = _withoutSeparator(head.mid(location->offset, location->length));
        else
            entry = _withoutSeparator(readAtMost(fd, location->offset, location->length, path));
    }
    return reading;
}

void TextFileSystem::_checkArguments(const QString& name, const QString& content)
{
    if (name.isEmpty() || content.isEmpty())
        throw std::invalid_argument("Name and content cannot be empty");
}

void TextFileSystem::_writeWithEntry(const QString& name, const QString& content)
{
    _checkArguments(name, content);
    _writeLaidOut(EntryChange { name, content.toUtf8() });
}

// If the name already exists its content is replaced at its place in the order; only a new name
// adds an entry.
void TextFileSystem::appendEntry(const QString& name, const QString& content)
{
    _writeWithEntry(name, content);
}

void TextFileSystem::updateLatestEntry(const QString& name, const QString& content)
{
    // Checked ahead of the lookup, so an empty name is reported as such and not as an unknown
    // entry.
    _checkArguments(name, content);
    if (!_location(name))
        throw std::invalid_argument(
            QStringLiteral("No entry named \"%1\" in entry file %2").arg(name, _path).toStdString());
    _writeWithEntry(name, content);
}

void TextFileSystem::addOrUpdateEntry(const QString& name, const QString& content)
{
    _writeWithEntry(name, content);
}

std::optional<TextFileSystem::Location> TextFileSystem::_location(const QString& name) const
{
    return _find(_index, name);
}

// Matches the exact name, case included. Names are unique in a table, so the first match is the
// only one.
std::optional<TextFileSystem::Location> TextFileSystem::_find(const EntryTable& table, const QString& name)
{
    for (const auto& [entryName, location] : table) {
        if (entryName == name)
            return location;
    }
    return std::nullopt;
}
