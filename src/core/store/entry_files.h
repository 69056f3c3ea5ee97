#pragma once

#include "core/store/index.h"
#include "core/store/store.h"
#include "core/sync/file_state.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class FileEnv;
class RecordSetLock;

// What the worker read of one entry file.
struct EntryRead
{
    QString id;
    QString type;
    QString filePath;
    bool fileExists = false;
    std::optional<QString> entry;
    // The entry parsed where it was read, so the thread that makes the record does not; absent when
    // it is not a JSON object (making the record then reports why).
    std::optional<OrderedJson> stored;
    // Whether the entry held bytes that are not UTF-8; the text shows them as U+FFFD.
    bool entryHadInvalidUtf8 = false;
    std::optional<FileState> fileState;
    QString error;
};

// Reads the record entry; never throws (the error is kept in the result).
EntryRead readEntryFile(QString id, QString type, QString filePath);

// Reads each entry named in `reads` (id, type and path set) in place. Many are read with the thread
// pool's help, but the calling thread reads too and never waits for a pool thread that has not
// started, so a busy pool only makes it slower.
void readEntryFiles(std::vector<EntryRead>& reads);

// Whether any kind directory below the record directory holds an entry file.
bool holdsEntryFiles(const QString& recordDirectory);

// Removes the temporaries that interrupted writes of Orlyth's left in the record set directory and
// the kind directories, only while no writer of any process holds the record set's lock (a
// temporary of a write in flight is never touched); yields how many, or -1 when the lock was held.
int removeLeftoverTemporaries(const QString& recordSetDirectory, const QString& recordDirectory);

// Writes the entry files of one record set, from the database worker only: each write holds the
// record set's lock until its index row is committed, and refuses to replace a file another program
// changed since the record was read.
class EntryFileWriter final
{
public:
    EntryFileWriter(QString recordSetDirectory, QString recordDirectory, FileEnv& env);

    // Writes the named entry of the record's file (creating the kind directory). `expected` is the
    // file as the record was read from it (absent for a record never written): when the file is
    // neither that one nor the one this writer last wrote, EntryFileChangedError is thrown.
    EntryFileWrite write(const QString& filePath, const QString& entryName, const QString& content,
                         const std::optional<FileState>& expected, const QString& recordId);

    // Whether the file is as this writer last wrote it.
    bool wroteLast(const QString& filePath, const FileState& state) const
    {
        const auto written = _written.constFind(filePath);
        return written != _written.cend() && *written == state;
    }

private:
    void _checkUnchanged(const QString& filePath, const std::optional<FileState>& expected,
                         const QString& recordId) const;

    QString _recordSetDirectory;
    QString _recordDirectory;
    FileEnv& _env;
    // The state each file had after this writer's last write of it.
    QHash<QString, FileState> _written;
    // The lock of the write whose row is not committed yet: the writes of one batch share it, as a
    // second lock of the same file would wait for the first.
    std::weak_ptr<RecordSetLock> _held;
};
