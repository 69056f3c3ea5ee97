#include "core/store/index_connection.h"

#include "core/app/app_logger.h"
#include "core/store/index_rows.h"
#include "core/util/file_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <string>
#include <string_view>

#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The layout of the search database; a file of another version is built anew.
constexpr int kSearchDatabaseVersion = 10;

constexpr const char* kSchema[] = {
    "CREATE TABLE records ("
    "_id TEXT PRIMARY KEY, "
    "_path TEXT NOT NULL, "
    "_title TEXT NOT NULL, "
    "_type TEXT NOT NULL, "
    "_createDate INTEGER NOT NULL, "
    "_lastUpdateDate INTEGER NOT NULL, "
    "_createYear INTEGER NOT NULL, "
    "_createMonth INTEGER NOT NULL, "
    "_createDay INTEGER NOT NULL, "
    "_active INTEGER NOT NULL DEFAULT 1)",
    "CREATE INDEX idx_records_title ON records (_title)",
    "CREATE INDEX idx_records_type ON records (_type)",
    "CREATE INDEX idx_records_year_month_day ON records (_createYear, _createMonth, _createDay)",
    "CREATE TABLE links ("
    "_id TEXT PRIMARY KEY, "
    "_sourceId TEXT NOT NULL, "
    "_targetId TEXT NOT NULL, "
    "_targetType TEXT NOT NULL, "
    "_createDate INTEGER NOT NULL, "
    "FOREIGN KEY (_sourceId) REFERENCES records (_id) ON DELETE CASCADE, "
    "FOREIGN KEY (_targetId) REFERENCES records (_id) ON DELETE CASCADE)",
    "CREATE UNIQUE INDEX idx_links_source_target ON links (_sourceId, _targetId)",
    "CREATE TABLE link_tags ("
    "_linkId TEXT NOT NULL, "
    "_tag TEXT NOT NULL, "
    "PRIMARY KEY (_linkId, _tag), "
    "FOREIGN KEY (_linkId) REFERENCES links (_id) ON DELETE CASCADE)",
};

// What the searches need beyond the index's own tables lives in a database of its own, attached to
// the index's connection, so the index keeps its layout and both are written in the same
// transaction. A record's texts are kept in `texts`; `texts_index` is their full-text index (title,
// body, and the state "active" or "archived", so a search filters on it without a look-up per hit)
// without a copy of its own. A record's docid is renewed at each save, so the newest docids are the
// most recently saved records. While `bulk_load` says so, a rebuild is filling `texts` and the
// full-text index is made in one pass at its end, far faster than row by row. `link_targets` holds each link
// tag by its target, which the index's links table cannot look up without reading every link, with
// whether its holder is active: the lists leave out what an active holder owns without a look-up of
// each holder. Every write of a holder writes its rows anew, so the flag follows its archiving.
// `file_states` holds what the index last read of each entry file (by its path below the record
// directory), so a later open can tell which files another program changed; `readable` is 0 for a
// file that could not be read, whose record keeps its last good row. `known_versions` holds versions of
// records seen here that a merge of two computers' versions compares with (known_versions.h).
// `agenda_dates` holds what the agenda selects records by and shows of them (agenda_dates.h): the
// open due dates of active tasks, action items and project tasks, and the birthdays of active people. `completed`
// holds the ids of the records whose completed flag is set, which the tasks and projects pages
// select by without reading an entry file.
constexpr const char* kSearchDatabaseSchema[] = {
    "CREATE TABLE search.texts ("
    "docid INTEGER PRIMARY KEY, "
    "id TEXT NOT NULL UNIQUE, "
    "title TEXT NOT NULL, "
    "body TEXT NOT NULL, "
    "state TEXT NOT NULL)",
    "CREATE VIRTUAL TABLE search.texts_index USING fts5("
    "title, body, state, content='texts', content_rowid='docid', "
    "tokenize='unicode61 remove_diacritics 2', prefix='2 3')",
    "CREATE TABLE search.bulk_load (loading INTEGER NOT NULL)",
    "INSERT INTO search.bulk_load (loading) VALUES (0)",
    "CREATE TRIGGER search.texts_added AFTER INSERT ON texts "
    "WHEN (SELECT loading FROM bulk_load) = 0 BEGIN "
    "INSERT INTO texts_index (rowid, title, body, state) VALUES (new.docid, new.title, new.body, new.state); "
    "END",
    "CREATE TRIGGER search.texts_removed AFTER DELETE ON texts "
    "WHEN (SELECT loading FROM bulk_load) = 0 BEGIN "
    "INSERT INTO texts_index (texts_index, rowid, title, body, state) "
    "VALUES ('delete', old.docid, old.title, old.body, old.state); END",
    "CREATE TABLE search.link_targets ("
    "targetId TEXT NOT NULL, "
    "tag TEXT NOT NULL, "
    "sourceId TEXT NOT NULL, "
    "sourceActive INTEGER NOT NULL)",
    "CREATE INDEX search.idx_link_targets_target ON link_targets (targetId, tag)",
    "CREATE INDEX search.idx_link_targets_owned ON link_targets (tag, sourceActive, targetId)",
    "CREATE INDEX search.idx_link_targets_source ON link_targets (sourceId)",
    "CREATE TABLE search.file_states ("
    "path TEXT PRIMARY KEY, "
    "id TEXT NOT NULL, "
    "size INTEGER NOT NULL, "
    "modified INTEGER NOT NULL, "
    "inode INTEGER NOT NULL, "
    "readable INTEGER NOT NULL) WITHOUT ROWID",
    "CREATE INDEX search.idx_file_states_id ON file_states (id)",
    "CREATE TABLE search.known_versions ("
    "seq INTEGER PRIMARY KEY, "
    "id TEXT NOT NULL, "
    "role TEXT NOT NULL, "
    "form TEXT NOT NULL, "
    "kept INTEGER NOT NULL)",
    "CREATE INDEX search.idx_known_versions_id ON known_versions (id, role)",
    "CREATE TABLE search.agenda_dates ("
    "id TEXT NOT NULL, "
    "kind TEXT NOT NULL, "
    "value INTEGER NOT NULL, "
    "item TEXT NOT NULL, "
    "title TEXT NOT NULL, "
    "priority INTEGER NOT NULL, "
    "born TEXT NOT NULL)",
    "CREATE INDEX search.idx_agenda_dates_id ON agenda_dates (id)",
    "CREATE INDEX search.idx_agenda_dates_kind ON agenda_dates (kind, value)",
    "CREATE TABLE search.completed (id TEXT PRIMARY KEY) WITHOUT ROWID",
};

bool isDamage(const SQLite::Exception& e)
{
    return isDatabaseDamage(e);
}

// Whether a check of the attached database of that name finds it sound.
bool passesQuickCheck(SQLite::Database& db, const char* schema)
{
    try {
        SQLite::Statement check(db, std::string("PRAGMA ") + schema + ".quick_check(1)");
        return check.executeStep() && check.getColumn(0).getString() == "ok";
    } catch (const SQLite::Exception&) {
        return false;
    }
}

} // namespace

bool isDatabaseDamage(const SQLite::Exception& error)
{
    const int code = error.getErrorCode() & 0xff;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
        return true;
    // The full-text index cannot read its own configuration.
    return std::string_view(error.what()).find("vtable constructor failed") != std::string_view::npos;
}

std::exception_ptr Index::Connection::classify(const SQLite::Exception& error,
                                               const std::shared_ptr<Index::DamageHandler>& handler)
{
    if (!isDatabaseDamage(error) || !database) {
        if (const QString reason = unwritableReason(error); !reason.isEmpty())
            return std::make_exception_ptr(IndexUnwritableError(
                QStringLiteral("%1, so the index %2 cannot take the change").arg(reason, path).toStdString()));
        return std::make_exception_ptr(error);
    }
    // The error does not say which file; the one that fails its check is damaged. The full-text
    // index's own tables fail no page check, so a sound index file leaves the search database.
    const bool indexSound = passesQuickCheck(*database, "main");
    const DamagedDatabase which = indexSound ? DamagedDatabase::Search : DamagedDatabase::Index;
    const QString file = indexSound ? Index::searchDatabasePathFor(path) : path;
    const QString message = QStringLiteral("The %1 %2 is damaged (%3)")
                                .arg(indexSound ? QStringLiteral("search database") : QStringLiteral("index database"),
                                     file, QString::fromUtf8(error.what()));
    if (handler && *handler && !damageReported.exchange(true)) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handler, which, message] { (*handler)(which, message); },
            Qt::QueuedConnection);
    }
    return std::make_exception_ptr(IndexDamagedError(message.toStdString(), which));
}

SQLite::Database& Index::Connection::db()
{
    if (!database) {
        throw std::logic_error(
            closed ? QStringLiteral("The index database %1 is closed").arg(path).toStdString()
                   : std::string("The index database is not open"));
    }
    return *database;
}

void Index::Connection::open(const QString& filePath)
{
    path = QFileInfo(filePath).absoluteFilePath();
    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory)) {
        throw IndexError(
            QStringLiteral("Cannot open the index database %1: cannot create the directory %2")
                .arg(path, directory)
                .toStdString());
    }
    const bool existed = QFileInfo::exists(path);
    const QFileInfo log(path + QStringLiteral("-wal"));
    leftOpenBefore = log.exists();
    const bool leftOpen = log.size() > 0;
    QString reason;
    try {
        openWritable(existed, leftOpen);
        return;
    } catch (const SQLite::Exception& e) {
        if (existed && isDamage(e))
            throw IndexDamagedError(QStringLiteral("The index database %1 is damaged: %2")
                                        .arg(path, QString::fromUtf8(e.what()))
                                        .toStdString());
        reason = existed ? unwritableReason(e) : QString();
        if (reason.isEmpty())
            throw IndexError(QStringLiteral("Cannot open the index database %1: %2")
                                 .arg(path, QString::fromUtf8(e.what()))
                                 .toStdString());
    }
    openReadOnly(reason);
}

void Index::Connection::openWritable(bool existed, bool leftOpen)
{
    auto opened = std::make_unique<SQLite::Database>(
        path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
    if (existed)
        checkOnOpen(*opened, leftOpen);
    if (opened->execAndGet("PRAGMA user_version").getInt() == 0) {
        SQLite::Transaction transaction(*opened, SQLite::TransactionBehavior::IMMEDIATE);
        for (const char* statement : kSchema)
            opened->exec(statement);
        opened->exec("PRAGMA user_version = 1");
        transaction.commit();
    }
    // Saves commit without waiting for the disk; the index can always be rebuilt from the
    // entry files.
    opened->exec("PRAGMA journal_mode = WAL");
    opened->exec("PRAGMA synchronous = NORMAL");
    // Statement journals and sorts stay in memory: in a file they cost a rebuild millions of
    // writes.
    opened->exec("PRAGMA temp_store = MEMORY");
    searchDatabaseStale = attachSearchDatabase(*opened);
    database = std::move(opened);
    closed = false;
    readOnlyReason.clear();
}

// Reading needs no write: without the write-ahead log's files (which cannot be made now) SQLite
// reads the files as they stand.
void Index::Connection::openReadOnly(const QString& reason)
{
    const auto readOnlyUri = [](const QString& file, const char* options) {
        return (QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QString::fromUtf8(options)).toStdString();
    };
    const char* const attempts[] = { "?mode=ro", "?mode=ro&immutable=1" };
    std::unique_ptr<SQLite::Database> opened;
    QString failure;
    for (const char* options : attempts) {
        try {
            auto attempt = std::make_unique<SQLite::Database>(
                readOnlyUri(path, options), SQLite::OPEN_READONLY | SQLite::OPEN_URI, kBusyTimeoutMs);
            checkOnOpen(*attempt, false);
            if (attempt->execAndGet("PRAGMA user_version").getInt() == 0)
                throw IndexError(QStringLiteral("Cannot open the index database %1: %2, and it holds no index yet")
                                     .arg(path, reason)
                                     .toStdString());
            SQLite::Statement attach(*attempt, "ATTACH DATABASE ? AS search");
            attach.bind(1, readOnlyUri(Index::searchDatabasePathFor(path), options));
            attach.exec();
            if (attempt->execAndGet("PRAGMA search.user_version").getInt() != kSearchDatabaseVersion)
                throw IndexError(QStringLiteral("Cannot open the index database %1: %2, and its search database "
                                                "%3 cannot be made")
                                     .arg(path, reason, Index::searchDatabasePathFor(path))
                                     .toStdString());
            opened = std::move(attempt);
            break;
        } catch (const SQLite::Exception& e) {
            if (isDamage(e))
                throw IndexDamagedError(QStringLiteral("The index database %1 is damaged: %2")
                                            .arg(path, QString::fromUtf8(e.what()))
                                            .toStdString());
            failure = QString::fromUtf8(e.what());
        }
    }
    if (!opened)
        throw IndexError(QStringLiteral("Cannot open the index database %1: %2 (%3)")
                             .arg(path, reason, failure)
                             .toStdString());
    opened->exec("PRAGMA temp_store = MEMORY");
    database = std::move(opened);
    closed = false;
    searchDatabaseStale = false;
    readOnlyReason = reason;
    getLogger(QStringLiteral("Index"))
        .warning(QStringLiteral("%1: the index %2 is open for reading only; changes cannot be saved until "
                                "it can be written")
                     .arg(reason, path));
}

QString Index::Connection::unwritableReason(const SQLite::Exception& error) const
{
    const int code = error.getErrorCode() & 0xff;
    if (code != SQLITE_FULL && code != SQLITE_READONLY && code != SQLITE_CANTOPEN && code != SQLITE_IOERR
        && code != SQLITE_PERM)
        return {};
    const QString directory = QFileInfo(path).absolutePath();
    const QByteArray directoryName = QFile::encodeName(directory);
    if (::access(directoryName.constData(), W_OK) != 0)
        return unwritableCause(directory, errno);
    struct statvfs disk;
    // Less than SQLite needs for the log beside the index counts as full.
    constexpr unsigned long long kLeastFreeBytes = 1024 * 1024;
    if (code == SQLITE_FULL
        || (::statvfs(directoryName.constData(), &disk) == 0
            && static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kLeastFreeBytes))
        return unwritableCause(directory, ENOSPC);
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0 && (errno == EACCES || errno == EROFS))
        return QStringLiteral("The index %1 cannot be written").arg(path);
    return {};
}

SQLite::Database& Index::Connection::writableDb()
{
    if (!readOnlyReason.isEmpty() && database) {
        database.reset();
        open(path);
    }
    if (!readOnlyReason.isEmpty())
        throw IndexUnwritableError(
            QStringLiteral("%1, so the index %2 cannot take the change").arg(readOnlyReason, path).toStdString());
    return db();
}

// Attaches the search database, creating it when missing, and tells whether it must be filled
// again from the entry files: new, of another layout, damaged, or not holding one text per record.
bool Index::Connection::attachSearchDatabase(SQLite::Database& db)
{
    const QString textPath = Index::searchDatabasePathFor(path);
    bool created = false;
    bool loading = false;
    try {
        created = attachSearchDatabaseFile(db, textPath);
        loading = db.execAndGet("SELECT loading FROM search.bulk_load").getInt() != 0;
    } catch (const SQLite::Exception& e) {
        if (!isDamage(e))
            throw;
        // Only this file is damaged: the index beside it stays.
        getLogger(QStringLiteral("Index"))
            .warning(QStringLiteral("The search database %1 is damaged (%2); it is made anew")
                         .arg(textPath, QString::fromUtf8(e.what())));
        detachSearchDatabase(db);
        Index::removeDatabaseFiles(textPath, "search database");
        created = attachSearchDatabaseFile(db, textPath);
    }
    // A rebuild that never ended left the full-text index behind its texts.
    if (loading)
        return true;
    // Both files take every change in one transaction, the index's file committing first. A session
    // cut short between the two leaves the search database's file state of the record behind, so the
    // catch-up at the next open reads that file again; only a new file must be filled whole. (Counting
    // the rows of both while another process writes them could see one commit and not the other.)
    if (!created)
        return false;
    return db.execAndGet("SELECT EXISTS (SELECT 1 FROM main.records)").getInt() != 0;
}

// Whether it made the file anew.
bool Index::Connection::attachSearchDatabaseFile(SQLite::Database& db, const QString& textPath)
{
    SQLite::Statement attach(db, "ATTACH DATABASE ? AS search");
    attach.bind(1, textPath.toStdString());
    attach.exec();
    const int version = db.execAndGet("PRAGMA search.user_version").getInt();
    if (version == kSearchDatabaseVersion)
        return false;
    if (version != 0) {
        detachSearchDatabase(db);
        Index::removeDatabaseFiles(textPath, "search database");
        return attachSearchDatabaseFile(db, textPath);
    }
    db.exec("PRAGMA search.journal_mode = WAL");
    db.exec("PRAGMA search.synchronous = NORMAL");
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    for (const char* statement : kSearchDatabaseSchema)
        db.exec(statement);
    db.exec("PRAGMA search.user_version = " + std::to_string(kSearchDatabaseVersion));
    transaction.commit();
    return true;
}

void Index::Connection::detachSearchDatabase(SQLite::Database& db)
{
    try {
        db.exec("DETACH DATABASE search");
    } catch (const SQLite::Exception&) {
        // Not attached.
    }
}

// A file that is not a database fails at its first read. Reading every page (a quick check)
// costs a tenth of a second at 100,000 records, so it is done only when the last session did not
// close the index: its write-ahead log still holds changes.
void Index::Connection::checkOnOpen(SQLite::Database& db, bool leftOpen) const
{
    if (leftOpen)
        checkIntegrity(db);
    else
        db.execAndGet("SELECT count(*) FROM sqlite_master");
}

void Index::Connection::checkIntegrity(SQLite::Database& db)
{
    SQLite::Statement check(db, "PRAGMA quick_check(1)");
    QString verdict;
    if (check.executeStep())
        verdict = index_rows::columnText(check.getColumn(0));
    if (verdict != QStringLiteral("ok"))
        throw SQLite::Exception("quick check failed: " + verdict.toStdString(), SQLITE_CORRUPT);
}

// A database file deleted while open would swallow every later write; start a new one instead.
bool Index::Connection::reopenIfDeleted()
{
    if (!database || (QFileInfo::exists(path) && QFileInfo::exists(Index::searchDatabasePathFor(path))))
        return false;
    database.reset();
    open(path);
    return true;
}

void Index::Connection::close()
{
    database.reset();
    closed = true;
}

bool Index::Connection::writeOne(const index_rows::RecordValues& values)
{
    writableDb();
    const bool recreated = reopenIfDeleted();
    auto& database = db();
    SQLite::Transaction transaction(database, SQLite::TransactionBehavior::IMMEDIATE);
    index_rows::RecordWriter(database).write(values);
    transaction.commit();
    if (bulkLoading)
        savedDuringBulkLoad.insert(values.row.id);
    return recreated;
}

void Index::Connection::deleteOne(const std::string& id)
{
    auto& database = db();
    for (const char* sql : { "DELETE FROM links WHERE _sourceId = ?", "DELETE FROM records WHERE _id = ?",
                             "DELETE FROM search.texts WHERE id = ?",
                             "DELETE FROM search.agenda_dates WHERE id = ?",
                             "DELETE FROM search.completed WHERE id = ?",
                             "DELETE FROM search.link_targets WHERE sourceId = ?",
                             "DELETE FROM search.file_states WHERE id = ?",
                             "DELETE FROM search.known_versions WHERE id = ?" }) {
        SQLite::Statement statement(database, sql);
        statement.bind(1, id);
        statement.exec();
    }
    if (bulkLoading)
        savedDuringBulkLoad.insert(id);
}
