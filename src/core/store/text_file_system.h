#pragma once

#include "core/sync/file_state.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class FileEnv;

// Raised when an entry file cannot be opened, read or written, or its index block is malformed.
class EntryFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An entry file: a 1024-byte index block ("name:offset:length\n" lines padded with spaces),
// followed by entries, each a separator line and the content. Every change lays the whole file out
// anew: the index block, then only the entries it names, one after another in its order, so neither
// deleted text nor an earlier version of an entry stays on disk. Readers go by the index block
// alone, so files with entries elsewhere or unreferenced bytes between them read the same.
// Opening and reading never create or change a file. Each change replaces the whole file at once
// (see replaceFile), so a crash leaves the old content or the new one. Synchronous; one opener at a
// time.
class TextFileSystem final
{
public:
    static constexpr qint64 kIndexBlockSize = 1024;
    static constexpr char kSeparator[] = "\n<!*****************!>\n";
    static constexpr qint64 kSeparatorSize = sizeof(kSeparator) - 1;
    // Larger files are refused when opened, before anything is read: a journal entry never needs
    // more, and reading one whole would stall the worker and take a great deal of memory.
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

    // Opens the file, when it exists, and reads its index; a missing file reads as one without
    // entries and is created by the first change (its directory must exist). Throws
    // EntryFileError when the file cannot be read or its index is malformed.
    explicit TextFileSystem(const QString& path);
    TextFileSystem(const QString& path, FileEnv& env);
    TextFileSystem(const TextFileSystem&) = delete;
    TextFileSystem& operator=(const TextFileSystem&) = delete;
    ~TextFileSystem();

    std::optional<QString> readEntry(const QString& name);

    // What one read of a named entry found: whether the file exists and the entry's bytes.
    struct EntryReading
    {
        bool fileExists = false;
        std::optional<QByteArray> entry;
        // The file that was read, taken from the same open.
        std::optional<FileState> fileState;
    };
    // Reads one entry with a single open and, for most files, a single read: for listings of many
    // files. Throws EntryFileError as the constructor does.
    static EntryReading readEntryOnce(const QString& path, const QString& name);
    // The same for several entries of one file (a record and its photo), with the one open.
    struct EntriesReading
    {
        bool fileExists = false;
        // The entry of each name, in the order of the names.
        std::vector<std::optional<QByteArray>> entries;
        std::optional<FileState> fileState;
    };
    static EntriesReading readEntriesOnce(const QString& path, const QStringList& names);
    // Empty name or content: std::invalid_argument("Name and content cannot be empty").
    void appendEntry(const QString& name, const QString& content);
    void updateLatestEntry(const QString& name, const QString& content);
    void addOrUpdateEntry(const QString& name, const QString& content);

    void loadIndex();
    // Writes the file laid out from the index. An index text longer than the block:
    // std::out_of_range, the file on disk unchanged.
    void saveIndex();
    void close();

    const QString& path() const { return _path; }
    bool exists() const { return _exists; }
    // Whether the file holds nothing but an index block of spaces (or nothing at all).
    bool isBlank() const { return _exists && _index.empty(); }
    struct Location
    {
        qint64 offset;
        qint64 length;
    };
    // The index in first-written order.
    const std::vector<std::pair<QString, Location>>& index() const { return _index; }

private:
    using EntryTable = std::vector<std::pair<QString, Location>>;
    static EntryTable _parseIndexBlock(const QByteArray& block, const QString& path);
    static std::optional<Location> _find(const EntryTable& table, const QString& name);
    static QByteArray _withoutSeparator(QByteArray bytes);

    qint64 _size() const;
    QByteArray _readAt(qint64 offset, qint64 length);
    struct EntryChange
    {
        QString name;
        QByteArray content;
    };
    // Writes the file anew from the entries the index names, with the change set or added.
    void _writeLaidOut(const std::optional<EntryChange>& change);
    void _writeWithEntry(const QString& name, const QString& content);
    void _commit(QByteArray content, EntryTable index);
    std::optional<Location> _location(const QString& name) const;
    static void _checkArguments(const QString& name, const QString& content);

    QString _path;
    FileEnv& _env;
    QFile _file;
    bool _exists = false;
    // The whole content once a change has been made; reads then come from here.
    std::optional<QByteArray> _content;
    EntryTable _index;
};
