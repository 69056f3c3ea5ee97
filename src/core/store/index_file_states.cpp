#include "core/store/index.h"

#include "core/store/db_worker.h"
#include "core/store/index_connection.h"
#include "core/store/index_rows.h"
#include "core/sync/entry_file_scan.h"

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
    std::string id;
    FileState state;
};

std::unordered_map<std::string, KnownFile> knownFiles(SQLite::Database& db)
{
    std::unordered_map<std::string, KnownFile> known;
    SQLite::Statement query(db, "SELECT path, id, size, modified, inode FROM search.file_states");
    while (query.executeStep()) {
        known.emplace(query.getColumn(0).getString(),
                      KnownFile { query.getColumn(1).getString(),
                                  FileState { query.getColumn(2).getInt64(), query.getColumn(3).getInt64(),
                                              static_cast<quint64>(query.getColumn(4).getInt64()) } });
    }
    return known;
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
        for (const ScannedFile& file : files) {
            const std::string relative = relativeEntryPath(recordDirectory, file.path).toStdString();
            const auto found = known.find(relative);
            if (found != known.end() && found->second.state == file.state) {
                ++differences.unchangedFiles;
            } else {
                differences.changedFiles.append(file.path);
            }
            if (found != known.end())
                known.erase(found);
        }
        KindDirectories kinds(recordDirectory);
        std::unordered_set<std::string> goneIds;
        for (const auto& [path, file] : known) {
            const QString relative = QString::fromStdString(path);
            if (kinds.present(relative)) {
                differences.goneRecords.append({ QString::fromStdString(file.id), relative });
                goneIds.insert(file.id);
            }
        }
        // Rows the index holds without a file state: written before file states were kept, or by a
        // save whose file state could not be taken.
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
