#pragma once

#include <QFile>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

// Raised when an entry file cannot be opened, read or written, or its index block is malformed.
class EntryFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An entry file: a 1024-byte index block ("name:offset:length\n" lines padded with spaces),
// followed by entries, each a separator line and the content. Rewriting the last entry of the file
// overwrites it in place; otherwise a new entry is appended and older ones stay unreferenced.
// Synchronous; one opener at a time.
class TextFileSystem final
{
public:
    static constexpr qint64 kIndexBlockSize = 1024;
    static constexpr char kSeparator[] = "\n<!*****************!>\n";
    static constexpr qint64 kSeparatorSize = sizeof(kSeparator) - 1;

    // Opens or creates the file (and its parent directories) and reads its index.
    // Throws EntryFileError when it cannot be opened or its index is malformed.
    explicit TextFileSystem(const QString& path);
    TextFileSystem(const TextFileSystem&) = delete;
    TextFileSystem& operator=(const TextFileSystem&) = delete;
    ~TextFileSystem();

    std::optional<QString> readEntry(const QString& name);
    // Empty name or content: std::invalid_argument("Name and content cannot be empty").
    void appendEntry(const QString& name, const QString& content);
    void updateLatestEntry(const QString& name, const QString& content);
    void addOrUpdateEntry(const QString& name, const QString& content);

    void loadIndex();
    // An index text longer than the block: std::out_of_range, the block on disk unchanged.
    void saveIndex();
    void close();

    const QString& path() const { return _path; }
    struct Location
    {
        qint64 offset;
        qint64 length;
    };
    // The index in first-written order.
    const std::vector<std::pair<QString, Location>>& index() const { return _index; }

private:
    void _ensureFileIsInitialized();
    void _repairShortIndexBlock();
    void _writeAt(qint64 offset, const QByteArray& bytes);
    void _setLocation(const QString& name, Location location);
    std::optional<Location> _location(const QString& name) const;
    static void _checkArguments(const QString& name, const QString& content);

    QString _path;
    QFile _file;
    std::vector<std::pair<QString, Location>> _index;
};
