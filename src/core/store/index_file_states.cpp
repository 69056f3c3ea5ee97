#include "core/store/index.h"

#include "core/store/db_worker.h"
#include "core/store/index_connection.h"
#include "core/store/index_rows.h"
#include "core/sync/conflict_copies.h"
#include "core/sync/entry_file_scan.h"
#include "core/util/own_thread.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

using namespace index_rows;

namespace {

// The record a known file held: its name without ".dat".
QString idOfEntryPath(const std::string& relativePath)
{
    const auto slash = relativePath.rfind('/');
    const std::string name = relativePath.substr(slash == std::string::npos ? 0 : slash + 1);
    return QString::fromStdString(name.substr(0, name.size() - 4));
}

// Whether a missing file of the kind means the record is gone: its directory is there to tell.
class KindDirectories final
{
public:
    explicit KindDirectories(QString recordDirectory)
        : _recordDirectory(std::move(recordDirectory))
    { }

    bool present(const QString& relativePath)
    {
        const QString kind = relativePath.section(QLatin1Char('/'), 0, 0);
        auto found = _present.find(kind);
        if (found == _present.end())
            found = _present.insert(kind, QFileInfo(_recordDirectory + QLatin1Char('/') + kind).isDir());
        return found.value();
    }

private:
    QString _recordDirectory;
    QHash<QString, bool> _present;
};

// One comparison of the scanned entry files with the file states the index keeps, made in parts on
// the worker.
class Comparison final
{
public:
    static constexpr int kStatesPerPart = 10000;

    explicit Comparison(QString recordDirectory)
        : _recordDirectory(std::move(recordDirectory))
        , _kinds(_recordDirectory)
    { }

    // In the order of their paths, as the index hands out its states; compared up to _nextFile.
    std::vector<ScannedFile> files;

    // Compares the next known states after the path `after` (all from the first when empty); yields
    // the last path compared, or nothing once every known state has been.
    std::optional<std::string> compareKnownStates(SQLite::Database& db, const std::string& after)
    {
        // Read without SQLiteCpp's wrapper object per value: a large set has a hundred thousand rows here.
        sqlite3_stmt* prepared = nullptr;
        const int status
            = sqlite3_prepare_v2(db.getHandle(),
                                 "SELECT path, size, modified, inode, readable FROM search.file_states "
                                 "WHERE path > ?1 ORDER BY path LIMIT ?2",
                                 -1, &prepared, nullptr);
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(prepared, sqlite3_finalize);
        if (status != SQLITE_OK)
            throw SQLite::Exception(db.getHandle(), status);
        sqlite3_stmt* row = statement.get();
        sqlite3_bind_text(row, 1, after.data(), static_cast<int>(after.size()), SQLITE_STATIC);
        sqlite3_bind_int(row, 2, kStatesPerPart);
        int compared = 0;
        std::string last;
        int stepped = SQLITE_ROW;
        while ((stepped = sqlite3_step(row)) == SQLITE_ROW) {
            ++compared;
            const std::string_view path(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)),
                                        static_cast<size_t>(sqlite3_column_bytes(row, 0)));
            last.assign(path);
            _readableKnown += sqlite3_column_int(row, 4) != 0 ? 1 : 0;
            // The files before this path have no known state: they are new.
            while (_nextFile < files.size() && files[_nextFile].relativePath < path)
                _differences.changedFiles.append(
                    absoluteEntryPath(_recordDirectory, files[_nextFile++].relativePath));
            if (_nextFile == files.size() || files[_nextFile].relativePath != path) {
                const QString relative = QFile::decodeName(QByteArray::fromStdString(last));
                if (_kinds.present(relative)) {
                    const QString id = idOfEntryPath(last);
                    _differences.goneRecords.append({ id, relative });
                    _goneIds.insert(id.toStdString());
                }
                continue;
            }
            const ScannedFile& file = files[_nextFile++];
            const FileState state { sqlite3_column_int64(row, 1), sqlite3_column_int64(row, 2),
                                    static_cast<quint64>(sqlite3_column_int64(row, 3)) };
            if (file.state == state)
                ++_differences.unchangedFiles;
            else
                _differences.changedFiles.append(absoluteEntryPath(_recordDirectory, file.relativePath));
        }
        if (stepped != SQLITE_DONE)
            throw SQLite::Exception(db.getHandle(), stepped);
        if (compared < kStatesPerPart)
            return std::nullopt;
        return last;
    }

    // The files no state was known for are new; rows without a file state whose file is gone are gone.
    FileDifferences finish(SQLite::Database& db)
    {
        for (; _nextFile < files.size(); ++_nextFile)
            _differences.changedFiles.append(
                absoluteEntryPath(_recordDirectory, files[_nextFile].relativePath));
        files.clear();
        // A row without a file state was written before file states were kept, or by a save whose
        // file state could not be taken. Every readable file state has its row, so only more rows
        // than those states ask for the costly look.
        if (db.execAndGet("SELECT count(*) FROM records").getInt64() <= _readableKnown)
            return std::move(_differences);
        SQLite::Statement unknown(db, "SELECT _id, _type FROM records WHERE NOT EXISTS "
                                      "(SELECT 1 FROM search.file_states WHERE file_states.id = records._id)");
        while (unknown.executeStep()) {
            const std::string id = unknown.getColumn(0).getString();
            const QString relativePath = QString::fromStdString(entryPathOf(unknown.getColumn(1).getString(), id));
            if (_goneIds.contains(id) || !_kinds.present(relativePath))
                continue;
            if (!QFileInfo::exists(_recordDirectory + QLatin1Char('/') + relativePath))
                _differences.goneRecords.append({ QString::fromStdString(id), relativePath });
        }
        return std::move(_differences);
    }

private:
    QString _recordDirectory;
    KindDirectories _kinds;
    FileDifferences _differences;
    std::unordered_set<std::string> _goneIds;
    qint64 _readableKnown = 0;
    size_t _nextFile = 0;
};

} // namespace

QCoro::Task<FileDifferences> Index::compareWithFiles(QString recordDirectory)
{
    _requireOpen();
    if (!QFileInfo(recordDirectory).isDir())
        co_return FileDifferences {};
    auto comparison = std::make_shared<Comparison>(recordDirectory);
    // Reading the directories takes longer than the comparison: it runs beside the worker, which
    // goes on serving the pages meanwhile.
    auto scan = [comparison, recordDirectory] { comparison->files = scanEntryFiles(recordDirectory); };
    co_await OnOwnThread(std::move(scan));

    // The known file states are compared in parts, each a job of its own, so a page's query never
    // waits behind the whole set. A save between two parts at worst has its file read again.
    std::optional<std::string> after = std::string();
    while (after) {
        // A named job: GCC 12 mishandles an init-capture made inside a co_await expression.
        auto part = [connection = _connection, comparison, from = *after] {
            return comparison->compareKnownStates(connection->db(), from);
        };
        after = co_await _run(std::move(part));
    }
    auto finish = [connection = _connection, comparison] { return comparison->finish(connection->db()); };
    co_return co_await _run(std::move(finish));
}

QCoro::Task<FileDifferences> Index::compareNamedFiles(QString recordDirectory, QStringList filePaths,
                                                     WrittenHere writtenHere)
{
    _requireOpen();
    auto job = [connection = _connection, recordDirectory, filePaths = std::move(filePaths),
                writtenHere = std::move(writtenHere)] {
        FileDifferences differences;
        if (!QFileInfo(recordDirectory).isDir())
            return differences;
        auto& db = connection->db();
        SQLite::Statement knownState(db, "SELECT size, modified, inode FROM search.file_states WHERE path = ?");
        SQLite::Statement knownRow(db, "SELECT 1 FROM records WHERE _id = ?");
        KindDirectories kinds(recordDirectory);
        for (const QString& filePath : filePaths) {
            const QString relative = relativeEntryPath(recordDirectory, filePath);
            const std::string relativeBytes = QFile::encodeName(relative).toStdString();
            const QString id = idOfEntryPath(relativeBytes);
            knownState.reset();
            knownState.bind(1, relativeBytes);
            std::optional<FileState> known;
            if (knownState.executeStep()) {
                known = FileState { knownState.getColumn(0).getInt64(), knownState.getColumn(1).getInt64(),
                                    static_cast<quint64>(knownState.getColumn(2).getInt64()) };
            }
            const std::optional<FileState> current = FileState::of(filePath);
            if (current) {
                if (writtenHere && writtenHere(filePath, *current))
                    continue;
                if (known == current)
                    differences.changedElsewhere.append(id);
                else
                    differences.changedFiles.append(filePath);
                continue;
            }
            if (!kinds.present(relative))
                continue;
            knownRow.reset();
            knownRow.bind(1, id.toStdString());
            if (known || knownRow.executeStep())
                differences.goneRecords.append({ id, relative });
            else
                differences.changedElsewhere.append(id);
        }
        return differences;
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<FileChangesApplied> Index::applyFileChanges(QString recordDirectory, QList<IndexRecordPtr> records,
                                                        QList<UnreadableFile> unreadable,
                                                        QList<std::pair<QString, QString>> goneRecords)
{
    _requireOpen();
    QList<RecordValues> batch;
    batch.reserve(records.size());
    for (const auto& record : records) {
        batch.append(valuesOf(*record));
        batch.last().seen = known_versions::Seen::Read;
    }
    records.clear();
    auto job = [connection = _connection, recordDirectory, batch = std::move(batch),
                unreadable = std::move(unreadable), goneRecords = std::move(goneRecords)] {
        const auto fileOf = [&](const QString& relativePath) {
            return recordDirectory + QLatin1Char('/') + relativePath;
        };
        FileChangesApplied applied;
        auto& db = connection->writableDb();
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        RecordWriter writer(db);
        for (const auto& values : batch) {
            const QString relative = QString::fromStdString(entryPathOf(values.row.type, values.row.id));
            if (FileState::of(fileOf(relative)) != values.fileState)
                continue;
            writer.write(values);
            applied.indexed.append(QString::fromStdString(values.row.id));
        }
        SQLite::Statement markUnreadable(db, "INSERT OR REPLACE INTO search.file_states "
                                             "(path, id, size, modified, inode, readable) VALUES (?, ?, ?, ?, ?, 0)");
        for (const auto& file : unreadable) {
            if (FileState::of(fileOf(file.relativePath)) != file.state)
                continue;
            markUnreadable.tryReset();
            markUnreadable.bind(1, file.relativePath.toStdString());
            markUnreadable.bind(2, file.id.toStdString());
            markUnreadable.bind(3, static_cast<int64_t>(file.state.size));
            markUnreadable.bind(4, static_cast<int64_t>(file.state.modifiedNs));
            markUnreadable.bind(5, static_cast<int64_t>(file.state.inode));
            markUnreadable.exec();
        }
        SQLite::Statement forgetState(db, "DELETE FROM search.file_states WHERE path = ?");
        for (const auto& [id, relativePath] : goneRecords) {
            if (QFileInfo::exists(fileOf(relativePath))) {
                // A conflict copy that an earlier catch-up took for an unreadable entry file.
                if (isConflictCopyName(relativePath.section(QLatin1Char('/'), -1))) {
                    forgetState.tryReset();
                    forgetState.bind(1, QFile::encodeName(relativePath).toStdString());
                    forgetState.exec();
                }
                continue;
            }
            connection->deleteOne(id.toStdString());
            applied.removed.append(id);
        }
        transaction.commit();
        return applied;
    };
    co_return co_await _run(std::move(job));
}
