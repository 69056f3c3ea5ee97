#pragma once

#include "core/store/index.h"
#include "core/store/index_rows.h"

#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <unordered_set>

// The index's SQLite connection with the search database attached. Touched only by jobs on the
// database worker, except for the pointer itself.
struct Index::Connection
{
    // Other processes write the same files; a writer waits for them rather than fail. Write
    // transactions start IMMEDIATE: one that read first could not wait for its upgrade.
    static constexpr int kBusyTimeoutMs = 10000;

    std::unique_ptr<SQLite::Database> database;
    QString path;
    bool closed = false;
    // Whether the search database did not hold one text per record when it was opened.
    bool searchDatabaseStale = false;
    // Whether SQLite's log file was still beside the index when it was opened: the last session
    // that opened it did not close it.
    bool leftOpenBefore = false;
    // Ids saved one by one while a bulk load runs: the load's own copy of them is older.
    bool bulkLoading = false;
    std::unordered_set<std::string> savedDuringBulkLoad;

    // Why the index is open read-only, in the user's words ("The disk is full"); empty while it can
    // be written.
    QString readOnlyReason;

    SQLite::Database& db();
    // The database for a change: a read-only index is first opened for writing again, which works
    // once the folder or the disk has been mended; otherwise IndexUnwritableError.
    SQLite::Database& writableDb();
    // Opens the index for writing or, when its folder cannot be written or the disk is full, for
    // reading only (readOnlyReason says why).
    void open(const QString& filePath);
    void openWritable(bool existed, bool leftOpen);
    void openReadOnly(const QString& reason);
    // The user's words for why a write failed when the folder or the disk is the cause; empty
    // otherwise.
    QString unwritableReason(const SQLite::Exception& error) const;
    // Attaches the search database, creating it when missing, and tells whether it must be filled
    // again from the entry files: new (or made anew, being of another layout or damaged) while the
    // index holds records, or left by a rebuild that never ended.
    bool attachSearchDatabase(SQLite::Database& db);
    // Whether it made the file anew.
    static bool attachSearchDatabaseFile(SQLite::Database& db, const QString& textPath);
    static void detachSearchDatabase(SQLite::Database& db);
    // A file that is not a database fails at its first read. Reading every page (a quick check)
    // costs a tenth of a second at 100,000 records, so it is done only when the last session did not
    // close the index: its write-ahead log still holds changes.
    void checkOnOpen(SQLite::Database& db, bool leftOpen) const;
    static void checkIntegrity(SQLite::Database& db);
    // A database file deleted while open would swallow every later write; start a new one instead.
    bool reopenIfDeleted();
    // Writes one record's row and search entries in a transaction of their own; yields whether the
    // database file had to be created anew first.
    bool writeOne(const index_rows::RecordValues& values);
    // Removes a record's row, links and search entries; the caller owns the transaction.
    void deleteOne(const std::string& id);
    void close();

    // Set once a damage was reported, so it is reported once.
    std::atomic<bool> damageReported = false;
    // The error to raise for a failed query: IndexDamagedError naming the damaged file when the
    // error is a damage (handing it to the handler once), the error itself otherwise.
    std::exception_ptr classify(const SQLite::Exception& error,
                                const std::shared_ptr<Index::DamageHandler>& handler);
};

// Damage of the file ("malformed", "not a database") or of the full-text index's own tables.
bool isDatabaseDamage(const SQLite::Exception& error);

template<typename Job> auto Index::_run(Job job)
{
    auto guarded = [connection = _connection, handler = _damageHandler, job = std::move(job)]() mutable {
        try {
            return job();
        } catch (const SQLite::Exception& error) {
            std::rethrow_exception(connection->classify(error, handler));
        }
    };
    return DbWorker::instance().run(std::move(guarded));
}
