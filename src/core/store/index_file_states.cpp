#include "core/store/index.h"

#include "core/store/db_worker.h"
#include "core/store/index_connection.h"
#include "core/store/index_rows.h"
#include "core/sync/entry_file_scan.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>
#include <unordered_map>
#include <unordered_set>

using namespace index_rows;

namespace {

struct KnownFile
{
    FileState state;
    bool readable = true;
};

std::unordered_map<std::string, KnownFile> knownFiles(SQLite::Database& db)
{
    std::unordered_map<std::string, KnownFile> known;
    known.reserve(static_cast<size_t>(db.execAndGet("SELECT count(*) FROM search.file_states").getInt64()));
    SQLite::Statement query(db, "SELECT path, size, modified, inode, readable FROM search.file_states");
    while (query.executeStep()) {
        known.emplace(std::string(query.getColumn(0).getText(), static_cast<size_t>(query.getColumn(0).getBytes())),
                      KnownFile { FileState { query.getColumn(1).getInt64(), query.getColumn(2).getInt64(),
                                              static_cast<quint64>(query.getColumn(3).getInt64()) },
                                  query.getColumn(4).getInt() != 0 });
    }
    return known;
}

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

} // namespace

QCoro::Task<FileDifferences> Index::compareWithFiles(QString recordDirectory)
{
    _requireOpen();
    auto job = [connection = _connection, recordDirectory] {
        FileDifferences differences;
        if (!QFileInfo(recordDirectory).isDir())
            return differences;
        auto& db = connection->db();
        const std::vector<ScannedFile> files = scanEntryFiles(recordDirectory);
        auto known = knownFiles(db);
        qint64 readableKnown = 0;
        for (const auto& entry : known)
            readableKnown += entry.second.readable ? 1 : 0;
        for (const ScannedFile& file : files) {
            const auto found = known.find(file.relativePath);
            if (found != known.end() && found->second.state == file.state)
                ++differences.unchangedFiles;
            else
                differences.changedFiles.append(absoluteEntryPath(recordDirectory, file.relativePath));
            if (found != known.end())
                known.erase(found);
        }
        KindDirectories kinds(recordDirectory);
        std::unordered_set<std::string> goneIds;
        for (const auto& [path, file] : known) {
            const QString relative = QFile::decodeName(QByteArray::fromStdString(path));
            if (kinds.present(relative)) {
                const QString id = idOfEntryPath(path);
                differences.goneRecords.append({ id, relative });
                goneIds.insert(id.toStdString());
            }
        }
        // A row without a file state was written before file states were kept, or by a save whose
        // file state could not be taken. Every readable file state has its row, so only more rows
        // than those states ask for the costly look.
        if (db.execAndGet("SELECT count(*) FROM records").getInt64() <= readableKnown)
            return differences;
        SQLite::Statement unknown(db, "SELECT _id, _type FROM records WHERE NOT EXISTS "
                                      "(SELECT 1 FROM search.file_states WHERE file_states.id = records._id)");
        while (unknown.executeStep()) {
            const std::string id = unknown.getColumn(0).getString();
            const std::string relative = entryPathOf(unknown.getColumn(1).getString(), id);
            const QString relativePath = QString::fromStdString(relative);
            if (goneIds.contains(id) || !kinds.present(relativePath))
                continue;
            if (!QFileInfo::exists(recordDirectory + QLatin1Char('/') + relativePath))
                differences.goneRecords.append({ QString::fromStdString(id), relativePath });
        }
        return differences;
    };
    co_return co_await DbWorker::instance().run(std::move(job));
}

QCoro::Task<FileChangesApplied> Index::applyFileChanges(QString recordDirectory, QList<IndexRecordPtr> records,
                                                        QList<UnreadableFile> unreadable,
                                                        QList<std::pair<QString, QString>> goneRecords)
{
    _requireOpen();
    QList<RecordValues> batch;
    batch.reserve(records.size());
    for (const auto& record : records)
        batch.append(valuesOf(*record));
    records.clear();
    auto job = [connection = _connection, recordDirectory, batch = std::move(batch),
                unreadable = std::move(unreadable), goneRecords = std::move(goneRecords)] {
        const auto fileOf = [&](const QString& relativePath) {
            return recordDirectory + QLatin1Char('/') + relativePath;
        };
        FileChangesApplied applied;
        auto& db = connection->db();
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
        for (const auto& [id, relativePath] : goneRecords) {
            if (QFileInfo::exists(fileOf(relativePath)))
                continue;
            connection->deleteOne(id.toStdString());
            applied.removed.append(id);
        }
        transaction.commit();
        return applied;
    };
    co_return co_await DbWorker::instance().run(std::move(job));
}
