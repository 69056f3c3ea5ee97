#include "core/store/text_file_system.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

const QByteArray& separatorBytes()
{
    static const QByteArray bytes(TextFileSystem::kSeparator, TextFileSystem::kSeparatorSize);
    return bytes;
}

qint64 parseNumber(const QString& text, const QString& path, const QString& line)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0) {
        throw EntryFileError(
            QStringLiteral("Malformed index line \"%1\" in entry file %2").arg(line, path).toStdString());
    }
    return value;
}

} // namespace

TextFileSystem::TextFileSystem(const QString& path)
    : _path(path)
    , _file(path)
{
    if (QFileInfo::exists(path)) {
        if (!_file.open(QIODevice::ReadWrite))
            throw EntryFileError(
                QStringLiteral("Cannot open entry file %1: %2").arg(path, _file.errorString()).toStdString());
    } else {
        const QString directory = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(directory))
            throw EntryFileError(QStringLiteral("Cannot create directory %1").arg(directory).toStdString());
        if (!_file.open(QIODevice::ReadWrite | QIODevice::Truncate))
            throw EntryFileError(QStringLiteral("Cannot create entry file %1: %2")
                                     .arg(path, _file.errorString())
                                     .toStdString());
        _ensureFileIsInitialized();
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

void TextFileSystem::_ensureFileIsInitialized()
{
    _writeAt(0, QByteArray(kIndexBlockSize, ' '));
}

// A file cut short inside its index block would let the next entry land inside the block, where
// the next index write would overwrite it; pad the block back to full size before writing.
void TextFileSystem::_repairShortIndexBlock()
{
    const qint64 size = _file.size();
    if (size >= kIndexBlockSize)
        return;
    _writeAt(size, QByteArray(kIndexBlockSize - size, ' '));
}

void TextFileSystem::_writeAt(qint64 offset, const QByteArray& bytes)
{
    if (!_file.seek(offset) || _file.write(bytes) != bytes.size() || !_file.flush()) {
        throw EntryFileError(
            QStringLiteral("Cannot write entry file %1: %2").arg(_path, _file.errorString()).toStdString());
    }
}

void TextFileSystem::loadIndex()
{
    _index.clear();
    if (!_file.seek(0))
        throw EntryFileError(QStringLiteral("Cannot read entry file %1").arg(_path).toStdString());
    const QString text = QString::fromUtf8(_file.read(kIndexBlockSize)).trimmed();
    if (text.isEmpty())
        return;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            break;
        const QStringList parts = line.split(QLatin1Char(':'));
        if (parts.size() < 3)
            throw EntryFileError(QStringLiteral("Malformed index line \"%1\" in entry file %2")
                                     .arg(line, _path)
                                     .toStdString());
        const Location location { parseNumber(parts[1], _path, line), parseNumber(parts[2], _path, line) };
        _setLocation(parts[0], location);
    }
}

void TextFileSystem::saveIndex()
{
    QByteArray text;
    for (const auto& [name, location] : _index)
        text += name.toUtf8() + ':' + QByteArray::number(location.offset) + ':'
            + QByteArray::number(location.length) + '\n';
    if (text.size() > kIndexBlockSize)
        throw std::out_of_range(
            QStringLiteral("The index of entry file %1 does not fit in its block").arg(_path).toStdString());
    QByteArray block(kIndexBlockSize, ' ');
    std::memcpy(block.data(), text.constData(), static_cast<size_t>(text.size()));
    _writeAt(0, block);
}

std::optional<QString> TextFileSystem::readEntry(const QString& name)
{
    const auto location = _location(name);
    if (!location)
        return std::nullopt;
    if (!_file.seek(location->offset))
        throw EntryFileError(QStringLiteral("Cannot read entry file %1").arg(_path).toStdString());
    const QByteArray bytes = _file.read(location->length);
    if (bytes.startsWith(separatorBytes()))
        return QString::fromUtf8(bytes.mid(kSeparatorSize));
    return QString::fromUtf8(bytes);
}

void TextFileSystem::_checkArguments(const QString& name, const QString& content)
{
    if (name.isEmpty() || content.isEmpty())
        throw std::invalid_argument("Name and content cannot be empty");
}

void TextFileSystem::appendEntry(const QString& name, const QString& content)
{
    _checkArguments(name, content);
    _repairShortIndexBlock();
    const QByteArray bytes = content.toUtf8();
    const qint64 offset = _file.size();
    _writeAt(offset, separatorBytes() + bytes);
    _setLocation(name, { offset, kSeparatorSize + bytes.size() });
    saveIndex();
}

void TextFileSystem::updateLatestEntry(const QString& name, const QString& content)
{
    _checkArguments(name, content);
    const auto location = _location(name);
    if (!location)
        throw std::invalid_argument(
            QStringLiteral("No entry named \"%1\" in entry file %2").arg(name, _path).toStdString());
    _repairShortIndexBlock();
    const QByteArray bytes = content.toUtf8();
    _writeAt(location->offset, separatorBytes() + bytes);
    _setLocation(name, { location->offset, kSeparatorSize + bytes.size() });
    saveIndex();
}

void TextFileSystem::addOrUpdateEntry(const QString& name, const QString& content)
{
    _checkArguments(name, content);
    const auto location = _location(name);
    if (location && location->offset >= kIndexBlockSize
        && location->offset + location->length == _file.size())
        updateLatestEntry(name, content);
    else
        appendEntry(name, content);
}

void TextFileSystem::_setLocation(const QString& name, Location location)
{
    for (auto& entry : _index) {
        if (entry.first == name) {
            entry.second = location;
            return;
        }
    }
    _index.emplace_back(name, location);
}

std::optional<TextFileSystem::Location> TextFileSystem::_location(const QString& name) const
{
    for (const auto& [entryName, location] : _index) {
        if (entryName == name)
            return location;
    }
    return std::nullopt;
}
