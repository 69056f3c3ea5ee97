/*
 * Runs the SQLite index behind coroutines: a method turns its arguments into plain values, posts a
 * job that shares ownership of the connection to the database worker, and resumes with the job's
 * result. The query and write methods require that init has completed. Saves tied to a file write
 * run the writer callback inside the job, so the file is written before its row, and a row that
 * then fails is reported in the result without undoing the save. Between beginBulkLoad and
 * endBulkLoad, rows stored by batched saves take precedence over rows that insertRecords brings
 * for the same ids.
 */
#include "core/store/index.h"

#include "core/app/app_logger.h"
#include "core/store/db_worker.h"
#include "core/store/index_connection.h"
#include "core/store/index_rows.h"

#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <string>
#include <tuple>

using namespace index_rows;

namespace {

// Page caches, in KiB as SQLite's negative sizes: its default, and a larger one for rebuilds.
constexpr int kDefaultCacheKiB = -2000;
// 65536 KiB is 64 MiB, and setCacheSize grants it to each of the two databases separately.
constexpr int kBulkLoadCacheKiB = -65536;

// The page cache of both attached databases, in KiB (SQLite's negative sizes).
void setCacheSize(SQLite::Database& db, int kib)
{
    for (const char* schema : { "main", "search" })
        db.exec(std::string("PRAGMA ") + schema + ".cache_size = " + std::to_string(kib));
}

// Writes the rows in one transaction. Should one of them fail, they are written again in one
// transaction with each row rolled back alone when it fails: a savepoint per row copies every page
// the row changes, so that is kept for a batch that needs it. Yields each row left out, by position,
// with its error.
std::vector<std::pair<qsizetype, SQLite::Exception>> writeRows(SQLite::Database& db,
                                                                const QList<RecordValues>& rows)
{
    // On a failure the transaction's destructor rolls back every row of this attempt, so the
    // second pass starts from the state before the call. With three rows of which the second is
    // bad, the first pass stores none; the second pass commits rows 0 and 2 and returns position 1
    // with its error.
    try {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        RecordWriter writer(db);
        for (const auto& values : rows)
            writer.write(values);
        transaction.commit();
        return {};
    } catch (const SQLite::Exception&) { }
    std::vector<std::pair<qsizetype, SQLite::Exception>> failures;
    // IMMEDIATE takes the write lock at the start, not at the first change. An error in beginning
    // or committing belongs to no single row, so it leaves the function as an exception and the
    // whole batch is rolled back.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    RecordWriter writer(db);
    RecordSavepoint savepoint(db);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        savepoint.begin();
        try {
            writer.write(rows[i]);
            savepoint.release();
        } catch (const SQLite::Exception& e) {
            // Undoes only what this row changed; the rows released before it stay in the open
            // transaction.
            savepoint.rollback();
            failures.emplace_back(i, e);
        }
    }
    transaction.commit();
    return failures;
}

} // namespace

// The connection is shared because each job takes its own reference, which keeps it alive while
// the job is queued or running.
Index::Index()
    : _connection(std::make_shared<Connection>())
{ }

Index::~Index()
{
    // The connection must be closed on the worker, after the jobs already queued for it.
    DbWorker::instance().post([connection = std::move(_connection)]() mutable { connection.reset(); });
}

void Index::_requireOpen() const
{
    if (!_isOpen)
        throw std::logic_error("The index is used before it has been opened");
}

QCoro::Task<void> Index::init(QString path)
{
    getLogger(QStringLiteral("Index")).debug(QStringLiteral("Opening database at ") + path);
    _databasePath = path;
    // The flags are read on the worker, right after the open, and returned by value; the members
    // are then assigned on the awaiting side, so the job never touches the Index itself.
    auto job = [connection = _connection, path] {
        connection->open(path);
        return std::tuple { connection->searchDatabaseStale, connection->leftOpenBefore, connection->readOnlyReason };
    };
    std::tie(_searchDatabaseStale, _wasLeftOpen, _readOnlyReason) = co_await DbWorker::instance().run(std::move(job));
    // Reached only when the open returned normally; after an exception _requireOpen keeps refusing
    // calls.
    _isOpen = true;
}

void Index::removeDatabaseFiles(const QString& databasePath, const QString& what)
{
    // SQLite's side files go as well, since a journal or WAL left behind could be applied to a new
    // database of the same name. Files that do not exist are skipped, and the first one that
    // cannot be deleted ends the loop with an error.
    for (const char* suffix : { "", "-journal", "-wal", "-shm" }) {
        QFile file(databasePath + QString::fromUtf8(suffix));
        if (file.exists() && !file.remove()) {
            throw IndexError(QStringLiteral("Cannot delete the %1 file %2: %3")
                                 .arg(what, file.fileName(), file.errorString())
                                 .toStdString());
        }
    }
}

// "records.db" gives "records.search.db", the 3 being the length of ".db". A path without that
// ending just gets the suffix appended: "records" gives the same result.
QString Index::searchDatabasePathFor(const QString& databasePath)
{
    QString base = databasePath;
    if (base.endsWith(QStringLiteral(".db")))
        base.chop(3);
    return base + QStringLiteral(".search.db");
}

QCoro::Task<void> Index::close()
{
    // Goes through the worker like the other jobs, so those queued earlier still find the
    // connection open.
    auto job = [connection = _connection] { connection->close(); };
    co_await DbWorker::instance().run(std::move(job));
}

QCoro::Task<void> Index::insertRecord(IndexRecordPtr record)
{
    _requireOpen();
    if (!record)
        throw std::invalid_argument("insertRecord needs a record");
    // The values are copied out of the record here, before the job is queued, so the worker does
    // not need the record object. A failing row reaches the caller as an exception, unlike in
    // insertRecordAfter.
    auto job = [connection = _connection, values = valuesOf(*record)] { connection->writeOne(values); };
    co_await _run(std::move(job));
}

// Has three outcomes: an index that is not writable throws before the file is touched, a failing
// `writeFirst` throws and no row is written, and a failing row is described in the returned
// IndexedWrite while the call itself succeeds.
QCoro::Task<IndexedWrite> Index::insertRecordAfter(IndexRecordPtr record, std::function<EntryFileWrite()> writeFirst)
{
    _requireOpen();
    if (!record)
        throw std::invalid_argument("insertRecord needs a record");
    auto job = [connection = _connection, handler = _damageHandler, values = valuesOf(*record),
                writeFirst = std::move(writeFirst)]() mutable {
        // An index that cannot take the row refuses the save before the file is written.
        connection->writableDb();
        // `written` also owns the record set's lock. It lives to the end of the job, so the lock
        // is still held while writeOne stores the row.
        const EntryFileWrite written = writeFirst();
        // The row must carry the state of the file just written, which was not known when the
        // values were made from the record.
        values.fileState = written.fileState;
        values.seen = known_versions::Seen::Written;
        IndexedWrite result;
        result.fileState = written.fileState;
        try {
            result.indexRecreated = connection->writeOne(values);
        } catch (const SQLite::Exception& e) {
            result.indexFailure = QString::fromUtf8(e.what());
            // The file is written, so the save stands; a damage is still reported as a query's is,
            // and the repair's rebuild reads the file.
            if (isDatabaseDamage(e)) {
                result.indexDamaged = true;
                connection->classify(e, handler);
            }
        } catch (const std::exception& e) {
            result.indexFailure = QString::fromUtf8(e.what());
        }
        return result;
    };
    co_return co_await _run(std::move(job));
}

// Writes all files first and then all rows in one batch. The results have the size and order of
// `writes`, and each tells apart a failed file (writeError) from a failed row (indexFailure).
QCoro::Task<QList<IndexedWrite>> Index::insertRecordsAfter(QList<RowAfterWrite> writes)
{
    _requireOpen();
    QList<std::pair<RecordValues, std::function<EntryFileWrite()>>> jobs;
    jobs.reserve(writes.size());
    for (auto& write : writes) {
        // Checked for the whole list before the job is posted, so a missing record refuses the
        // batch while no file has been written yet.
        if (!write.record)
            throw std::invalid_argument("insertRecordsAfter needs a record for each write");
        jobs.append({ valuesOf(*write.record), std::move(write.writeFirst) });
    }
    writes.clear();
    auto job = [connection = _connection, handler = _damageHandler, jobs = std::move(jobs)]() mutable {
        QList<IndexedWrite> results(jobs.size());
        // An index that cannot take the rows refuses the saves before any file is written.
        connection->writableDb();
        QList<RecordValues> rows;
        // Maps a row's position to its result, as failed writes leave no row. If write 1 of 0, 1,
        // 2 fails, this holds [0, 2], and an error at row position 1 goes to result 2.
        QList<qsizetype> resultOfRow;
        // Each write's lock stays held until the rows are committed.
        std::vector<std::shared_ptr<void>> held;
        for (qsizetype i = 0; i < jobs.size(); ++i) {
            auto& [values, writeFirst] = jobs[i];
            try {
                const EntryFileWrite written = writeFirst();
                values.fileState = written.fileState;
                values.seen = known_versions::Seen::Written;
                results[i].fileState = written.fileState;
                // `written` ends with each loop pass, so its lock has to be kept here to last
                // until the rows are stored.
                held.push_back(written.heldUntilCommitted);
                rows.append(std::move(values));
                resultOfRow.append(i);
            } catch (...) {
                // One failed file does not stop the others: its exception is kept for the caller
                // and the loop goes on without a row for it.
                results[i].writeError = std::current_exception();
            }
        }
        jobs.clear();
        // For an error that belongs to no single row. It marks only results whose file was
        // written; those with a writeError are not in resultOfRow.
        const auto failRows = [&](const QString& failure, bool damaged) {
            for (const qsizetype i : resultOfRow) {
                results[i].indexFailure = failure;
                results[i].indexDamaged = damaged;
            }
        };
        // The files are written, so the saves stand whatever happens to the rows.
        try {
            const bool recreated = connection->reopenIfDeleted();
            for (const auto& [position, error] : writeRows(connection->db(), rows)) {
                IndexedWrite& result = results[resultOfRow[position]];
                result.indexFailure = QString::fromUtf8(error.what());
                if (isDatabaseDamage(error)) {
                    result.indexDamaged = true;
                    connection->classify(error, handler);
                }
            }
            // Runs after the loop over the failures, because it relies on indexFailure being set
            // for the rows left out.
            for (qsizetype position = 0; position < rows.size(); ++position) {
                IndexedWrite& result = results[resultOfRow[position]];
                result.indexRecreated = recreated;
                // Only ids whose row was stored are noted. A row that failed stays out, so
                // insertRecords may still bring that record from its file.
                if (connection->bulkLoading && result.indexFailure.isEmpty())
                    connection->savedDuringBulkLoad.insert(rows[position].row.id);
            }
        } catch (const SQLite::Exception& e) {
            const bool damaged = isDatabaseDamage(e);
            failRows(QString::fromUtf8(e.what()), damaged);
            if (damaged)
                connection->classify(e, handler);
        } catch (const std::exception& e) {
            failRows(QString::fromUtf8(e.what()), false);
        }
        return results;
    };
    co_return co_await _run(std::move(job));
}

// Updates just the stored file state, for a write that leaves the rest of the record's rows as
// they are. The entry is found by the path built from type and id; if no such path is stored, the
// UPDATE changes nothing.
QCoro::Task<void> Index::recordFileStateAfter(QString type, QString id, std::function<EntryFileWrite()> write)
{
    _requireOpen();
    auto job = [connection = _connection, type, id, write = std::move(write)] {
        // Asked for before the write, so that an index which cannot be written refuses while the
        // file is still unchanged.
        auto& db = connection->writableDb();
        const EntryFileWrite written = write();
        // Without a state there is nothing to store, and the row keeps its earlier one.
        if (!written.fileState)
            return;
        SQLite::Statement update(db,
                                 "UPDATE search.file_states SET size = ?, modified = ?, inode = ? WHERE path = ?");
        update.bind(1, static_cast<int64_t>(written.fileState->size));
        update.bind(2, static_cast<int64_t>(written.fileState->modifiedNs));
        update.bind(3, static_cast<int64_t>(written.fileState->inode));
        update.bind(4, entryPathOf(type.toStdString(), id.toStdString()));
        update.exec();
    };
    co_await _run(std::move(job));
}

QCoro::Task<void> Index::beginBulkLoad()
{
    _requireOpen();
    auto job = [connection = _connection] {
        auto& db = connection->writableDb();
        // With the default cache, a batch of inserts at random places of large b-trees spills and
        // writes the same pages again and again.
        setCacheSize(db, kBulkLoadCacheKiB);
        // Stays 1 until endBulkLoad commits, so a load that was cut short leaves its mark in the
        // table.
        db.exec("UPDATE search.bulk_load SET loading = 1");
        connection->bulkLoading = true;
        // Ids noted in an earlier load must not make insertRecords skip rows in this one.
        connection->savedDuringBulkLoad.clear();
    };
    co_await _run(std::move(job));
}

QCoro::Task<void> Index::endBulkLoad()
{
    _requireOpen();
    auto job = [connection = _connection] {
        auto& db = connection->writableDb();
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // This is a command to SQLite's full-text index, not a row: it builds the index again from
        // its content. The loading mark is cleared in the same transaction, so it cannot read 0
        // while the rebuild is not committed.
        db.exec("INSERT INTO search.texts_index (texts_index) VALUES ('rebuild')");
        db.exec("UPDATE search.bulk_load SET loading = 0");
        transaction.commit();
        // Changed only after the commit. If the rebuild throws, the connection still counts as
        // loading and keeps the ids saved meanwhile.
        connection->bulkLoading = false;
        connection->savedDuringBulkLoad.clear();
        setCacheSize(db, kDefaultCacheKiB);
        // Asks SQLite to give back the memory it can free, after the cache limit has been lowered.
        db.exec("PRAGMA shrink_memory");
    };
    co_await _run(std::move(job));
}

QCoro::Task<bool> Index::isEmpty()
{
    _requireOpen();
    auto job = [connection = _connection] {
        // EXISTS stops at the first row, so this costs the same for a large table as for a small
        // one.
        return !connection->db().execAndGet("SELECT EXISTS (SELECT 1 FROM records)").getInt();
    };
    co_return co_await _run(std::move(job));
}

// Null records are dropped without a trace in the report. Rows that fail are listed there while
// the others are still committed, so one bad record does not stop a rebuild.
QCoro::Task<IndexInsertReport> Index::insertRecords(QList<IndexRecordPtr> records)
{
    _requireOpen();
    QList<RecordValues> batch;
    batch.reserve(records.size());
    for (const auto& record : records) {
        if (record)
            batch.append(valuesOf(*record));
    }
    records.clear();
    auto job = [connection = _connection, batch = std::move(batch)]() mutable {
        auto& db = connection->writableDb();
        if (!connection->savedDuringBulkLoad.empty()) {
            // A save made since beginBulkLoad may be newer than what was read from the file for
            // this batch, so its row must not be overwritten.
            batch.removeIf([&](const RecordValues& values) {
                return connection->savedDuringBulkLoad.contains(values.row.id);
            });
        }
        // Starts from the rows left after skipping: of 5 records with one null and one already
        // saved, 3 remain, and one failure makes `inserted` 2. The skipped ones count neither as
        // inserted nor as failed.
        IndexInsertReport report { .inserted = static_cast<int>(batch.size()), .failures = {} };
        for (const auto& [position, error] : writeRows(db, batch)) {
            --report.inserted;
            report.failures.append(QStringLiteral("record %1: %2")
                                       .arg(QString::fromStdString(batch[position].row.id),
                                            QString::fromUtf8(error.what())));
        }
        return report;
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<void> Index::deleteRecord(QString id)
{
    _requireOpen();
    auto job = [connection = _connection, id] {
        auto& db = connection->writableDb();
        // Whatever deleteOne changes is committed together, or rolled back by the destructor if it
        // throws.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        connection->deleteOne(id.toStdString());
        transaction.commit();
    };
    co_await _run(std::move(job));
}

QCoro::Task<IndexRecordPtr> Index::getRecord(QString id)
{
    _requireOpen();
    auto job = [connection = _connection, id] {
        // Has no condition on _active, unlike the day and type queries, so an inactive record is
        // found too. An unknown id gives a null pointer.
        return selectRows(connection->db(), QStringLiteral("_id = ?"), { id }, {}, 1);
    };
    const auto rows = co_await _run(std::move(job));
    co_return rows.isEmpty() ? nullptr : toIndexRecord(rows.first());
}

QCoro::Task<std::optional<QString>> Index::mergeBase(QString id, qint64 keptBy)
{
    _requireOpen();
    auto job = [connection = _connection, id, keptBy] {
        return known_versions::mergeBase(connection->db(), id, keptBy);
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<QList<IndexRecordPtr>> Index::getRecordsByDate(int year, int month, int day, int newest)
{
    _requireOpen();
    auto job = [connection = _connection, year, month, day, newest] {
        // Sorted with the latest first, so that a limit given by `newest` leaves out the oldest
        // records of the day.
        return selectRows(
            connection->db(),
            QStringLiteral("_createYear = ? AND _createMonth = ? AND _createDay = ? AND _active = ?"),
            { qint64 { year }, qint64 { month }, qint64 { day }, qint64 { 1 } },
            QStringLiteral("_createDate DESC"), newest);
    };
    const auto rows = co_await _run(std::move(job));
    co_return toIndexRecords(rows);
}

QCoro::Task<QList<IndexRecordPtr>> Index::getRecordsByIds(QStringList ids)
{
    _requireOpen();
    auto job = [connection = _connection, ids] { return selectActiveByIds(connection->db(), ids); };
    const auto rows = co_await _run(std::move(job));
    co_return toIndexRecords(rows);
}

QCoro::Task<QList<SearchRecord>> Index::getRecordsByType(QString type)
{
    _requireOpen();
    auto job = [connection = _connection, type] {
        return selectSearchRecords(connection->db(), QStringLiteral("_type = ? AND _active = ?"),
                                   { type, qint64 { 1 } }, QStringLiteral("_createDate ASC"));
    };
    co_return co_await _run(std::move(job));
}


// Returns the records at the source end of the links, not the links themselves. The ids are
// collected first and the records then loaded in that order, both in one job.
QCoro::Task<QList<IndexRecordPtr>> Index::getLinksByTargetId(QString targetId)
{
    _requireOpen();
    auto job = [connection = _connection, targetId] {
        auto& db = connection->db();
        const QStringList sourceIds
            = selectIds(db, QStringLiteral("SELECT _sourceId FROM links WHERE _targetId = ?"), { targetId });
        return selectActiveInIdOrder(db, sourceIds);
    };
    const auto rows = co_await _run(std::move(job));
    co_return toIndexRecords(rows);
}

// Follows links in both directions despite its name: with links A to B and C to A, asking for A
// gives B and C. UNION drops duplicates, so a record linked both ways appears once. With a tag,
// only links carrying it count.
QCoro::Task<QList<IndexRecordPtr>> Index::getLinksBySourceAndTargetId(QString id, std::optional<QString> tag)
{
    _requireOpen();
    auto job = [connection = _connection, id, tag] {
        auto& db = connection->db();
        QStringList ids;
        if (tag) {
            // Each half of the UNION needs its own id and tag, hence the pair is bound twice after
            // the active flag.
            ids = selectIds(db,
                            QStringLiteral("SELECT _id FROM records WHERE _active = ? AND _id IN ("
                                           "SELECT links._targetId FROM links "
                                           "JOIN link_tags ON link_tags._linkId = links._id "
                                           "WHERE links._sourceId = ? AND link_tags._tag = ? "
                                           "UNION "
                                           "SELECT links._sourceId FROM links "
                                           "JOIN link_tags ON link_tags._linkId = links._id "
                                           "WHERE links._targetId = ? AND link_tags._tag = ?) "
                                           "ORDER BY _createDate ASC"),
                            { qint64 { 1 }, id, *tag, id, *tag });
        } else {
            ids = selectIds(db,
                            QStringLiteral("SELECT _id FROM records WHERE _active = ? AND _id IN ("
                                           "SELECT _targetId FROM links WHERE _sourceId = ? "
                                           "UNION "
                                           "SELECT _sourceId FROM links WHERE _targetId = ?) "
                                           "ORDER BY _createDate ASC"),
                            { qint64 { 1 }, id, id });
        }
        // The ids are already sorted by creation date, and loading in id order keeps that sorting.
        return selectActiveInIdOrder(db, ids);
    };
    const auto rows = co_await _run(std::move(job));
    co_return toIndexRecords(rows);
}

QCoro::Task<QList<IndexRecordPtr>> Index::getLinksByTargetIdAndTags(QString targetId, QStringList tags)
{
    _requireOpen();
    auto job = [connection = _connection, targetId, tags] {
        auto& db = connection->db();
        // The bindings follow the order of the question marks: the target first, then one per tag.
        // A link matches with any one of the tags, and the IN subquery lists a source once even if
        // several match.
        std::vector<Binding> bindings { targetId };
        for (const auto& tag : tags)
            bindings.emplace_back(tag);
        const QStringList ids
            = selectIds(db,
                        QStringLiteral("SELECT _id FROM records WHERE _id IN ("
                                       "SELECT links._sourceId FROM links "
                                       "JOIN link_tags ON link_tags._linkId = links._id "
                                       "WHERE links._targetId = ? AND link_tags._tag IN (%1)) "
                                       "ORDER BY _createDate")
                            .arg(placeholders(tags.size())),
                        bindings);
        return selectActiveInIdOrder(db, ids);
    };
    const auto rows = co_await _run(std::move(job));
    co_return toIndexRecords(rows);
}

QCoro::Task<QSet<QString>> Index::getTargetIdsLinkedWithTags(QStringList targetIds, QStringList tags)
{
    _requireOpen();
    // Nothing could match, so the worker is not bothered with a query.
    if (targetIds.isEmpty() || tags.isEmpty())
        co_return {};
    auto job = [connection = _connection, targetIds, tags] {
        // All ids travel as one JSON array that json_each turns into rows, so the number of SQL
        // parameters grows only with the tags. The array comes first, then the active flag, then
        // the tags, as in the statement.
        std::vector<Binding> bindings { jsonArrayOf(targetIds), qint64 { 1 } };
        for (const auto& tag : tags)
            bindings.emplace_back(tag);
        // By the search database's lookup of links by target: a few index probes per id, where
        // the links table would be read whole.
        return selectIds(connection->db(),
                         QStringLiteral("SELECT DISTINCT link_targets.targetId "
                                        "FROM json_each(?) AS ids "
                                        "JOIN search.link_targets ON link_targets.targetId = ids.value "
                                        "WHERE link_targets.sourceActive = ? AND link_targets.tag IN (%1)")
                             .arg(placeholders(tags.size())),
                         bindings);
    };
    const QStringList linked = co_await _run(std::move(job));
    co_return QSet<QString>(linked.cbegin(), linked.cend());
}

// Counts active records per day, both ends included, leaving out records of `ownedKind` that an
// active source links to with one of `ownerTags`. Days without records are missing from the list,
// and an invalid or reversed range gives an empty one.
QCoro::Task<QList<std::pair<QDate, int>>> Index::countRecordsByDay(QDate first, QDate last, QString ownedKind,
                                                                     QStringList ownerTags)
{
    _requireOpen();
    if (!first.isValid() || !last.isValid() || last < first)
        co_return {};
    auto job = [connection = _connection, first, last, ownedKind, ownerTags] {
        // The positions matter: ?1 to ?6 are the two dates, ?7 is the owned kind, and the tags
        // follow from the eighth on. Dates compare as whole rows, so from 2023-12-30 to 2024-01-02
        // the day 2024-01-01 is inside although its month is smaller than 12.
        std::vector<Binding> bindings { qint64 { first.year() }, qint64 { first.month() }, qint64 { first.day() },
                                        qint64 { last.year() },  qint64 { last.month() },  qint64 { last.day() },
                                        ownedKind };
        for (const auto& tag : ownerTags)
            bindings.emplace_back(tag);
        // The row-value range keeps the day index in use; the owned records are probed through the
        // search database's lookup of links by target, only for rows of the owned kind.
        const QString ownedFilter = ownerTags.isEmpty()
            ? QString()
            : QStringLiteral(" AND NOT (records._type = ?7 AND EXISTS (SELECT 1 FROM search.link_targets "
                             "WHERE link_targets.targetId = records._id AND link_targets.sourceActive = 1 "
                             "AND link_targets.tag IN (%1)))")
                  .arg(placeholders(ownerTags.size()));
        // Without tags the statement has no ?7, and binding a parameter it does not have would
        // fail. The owned kind is then the last binding, so this removes just that one.
        if (ownerTags.isEmpty())
            bindings.pop_back();
        SQLite::Statement query(
            connection->db(),
            QStringLiteral("SELECT _createYear, _createMonth, _createDay, COUNT(*) FROM records "
                           "WHERE (_createYear, _createMonth, _createDay) BETWEEN (?1, ?2, ?3) AND (?4, ?5, ?6) "
                           "AND _active = 1%1 GROUP BY _createYear, _createMonth, _createDay "
                           "ORDER BY _createYear, _createMonth, _createDay")
                .arg(ownedFilter)
                .toStdString());
        bindAll(query, bindings);
        QList<std::pair<QDate, int>> counts;
        while (query.executeStep()) {
            const QDate day(query.getColumn(0).getInt(), query.getColumn(1).getInt(), query.getColumn(2).getInt());
            // Stored numbers that form no calendar date, such as month 0, can lie inside the
            // range; their group is dropped.
            if (day.isValid())
                counts.append({ day, query.getColumn(3).getInt() });
        }
        return counts;
    };
    co_return co_await _run(std::move(job));
}
