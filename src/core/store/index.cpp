#include "core/store/index.h"

#include "core/app/app_logger.h"
#include "core/records/search_text.h"
#include "core/store/db_worker.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <SQLiteCpp/SQLiteCpp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sqlite3.h>
#include <tuple>
#include <variant>
#include <vector>

namespace {

constexpr int kBusyTimeoutMs = 5000;
// The layout of the search database; a file of another version is built anew.
constexpr int kSearchDatabaseVersion = 4;
constexpr int kSnippetTokens = 12;
// Page caches, in KiB as SQLite's negative sizes: its default, and a larger one for rebuilds.
constexpr int kDefaultCacheKiB = -2000;
constexpr int kBulkLoadCacheKiB = -65536;
const QString kActiveState = QStringLiteral("active");
const QString kArchivedState = QStringLiteral("archived");
const std::string kActiveStateUtf8 = kActiveState.toStdString();
const std::string kArchivedStateUtf8 = kArchivedState.toStdString();
// Far below SQLite's limit on bound parameters per statement.
constexpr qsizetype kMaxIdsPerStatement = 500;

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
// tag by its target, which the index's links table cannot look up without reading every link.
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
    "sourceId TEXT NOT NULL)",
    "CREATE INDEX search.idx_link_targets_target ON link_targets (targetId, tag)",
    "CREATE INDEX search.idx_link_targets_source ON link_targets (sourceId)",
};

const QString kSelectRecords = QStringLiteral(
    "SELECT _id, _path, _title, _type, _createDate, _lastUpdateDate, _createYear, _createMonth, "
    "_createDay, _active FROM records");

// Plain values: what crosses between the UI thread and the worker. Rows are read as QStrings and
// written from UTF-8 (RecordValues).
template<typename Text> struct RowFields
{
    Text id;
    Text path;
    Text title;
    Text type;
    qint64 createDate = 0;
    qint64 lastUpdateDate = 0;
    int createYear = 0;
    int createMonth = 0;
    int createDay = 0;
    bool active = true;
};
using RowValues = RowFields<QString>;

// What a write binds, in UTF-8: the caller's thread converts the texts, so the worker, the busier
// thread of a rebuild, only binds them.
struct LinkValues
{
    std::string id;
    std::string targetId;
    std::string targetType;
    qint64 createDate = 0;
    std::vector<std::string> tags;
};

struct RecordValues
{
    RowFields<std::string> row;
    std::vector<LinkValues> links;
    std::optional<std::string> searchText;
    // The stored form whose search text the worker works out when searchText is absent.
    QString searchSource;
};

RecordValues valuesOf(const IndexRecord& record)
{
    RecordValues values { { record.id().toStdString(), record.path().toStdString(),
                            record.title().toStdString(), record.type().toStdString(), record.createDate(),
                            record.lastUpdateDate(), record.createYear(), record.createMonth(),
                            record.createDay(), record.active() },
                          {},
                          {},
                          record.searchSource() };
    for (const auto& link : record.links()) {
        LinkValues& written = values.links.emplace_back(LinkValues { link->_id.toStdString(),
                                                                     link->_recordId.toStdString(),
                                                                     link->_recordType.toStdString(),
                                                                     link->_createDate,
                                                                     {} });
        for (const QString& tag : link->_tags)
            written.tags.push_back(tag.toStdString());
    }
    if (!record.searchText().isNull())
        values.searchText = record.searchText().toStdString();
    return values;
}

IndexRecordPtr toIndexRecord(const RowValues& row)
{
    return IndexRecord::fromRow(row.id, row.path, row.title, row.type, row.createDate, row.lastUpdateDate,
                                row.createYear, row.createMonth, row.createDay, row.active);
}

QList<IndexRecordPtr> toIndexRecords(const QList<RowValues>& rows)
{
    QList<IndexRecordPtr> records;
    records.reserve(rows.size());
    for (const auto& row : rows)
        records.append(toIndexRecord(row));
    return records;
}

QString columnText(const SQLite::Column& column)
{
    return QString::fromStdString(column.getString());
}

RowValues readRow(const SQLite::Statement& query)
{
    return { columnText(query.getColumn(0)), columnText(query.getColumn(1)),
             columnText(query.getColumn(2)), columnText(query.getColumn(3)),
             query.getColumn(4).getInt64(),  query.getColumn(5).getInt64(),
             query.getColumn(6).getInt(),    query.getColumn(7).getInt(),
             query.getColumn(8).getInt(),    query.getColumn(9).getInt64() == 1 };
}

using Binding = std::variant<QString, qint64>;

void bindAll(SQLite::Statement& statement, const std::vector<Binding>& bindings)
{
    int index = 1;
    for (const auto& binding : bindings) {
        if (const auto* text = std::get_if<QString>(&binding))
            statement.bind(index++, text->toStdString());
        else
            statement.bind(index++, static_cast<int64_t>(std::get<qint64>(binding)));
    }
}

QString placeholders(qsizetype count)
{
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

SQLite::Statement selectStatement(SQLite::Database& db, const QString& select, const QString& where,
                                  const std::vector<Binding>& bindings, const QString& orderBy, int limit)
{
    QString sql = select + QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    SQLite::Statement query(db, sql.toStdString());
    bindAll(query, bindings);
    return query;
}

QList<RowValues> selectRows(SQLite::Database& db, const QString& where, const std::vector<Binding>& bindings,
                            const QString& orderBy = {}, int limit = 0)
{
    SQLite::Statement query = selectStatement(db, kSelectRecords, where, bindings, orderBy, limit);
    QList<RowValues> rows;
    while (query.executeStep())
        rows.append(readRow(query));
    return rows;
}

QList<SearchRecord> selectSearchRecords(SQLite::Database& db, const QString& where,
                                        const std::vector<Binding>& bindings, const QString& orderBy)
{
    // Only the three columns a hit shows: a title search may return a third of the records.
    SQLite::Statement query = selectStatement(db, QStringLiteral("SELECT _id, _title, _type FROM records"),
                                              where, bindings, orderBy, 0);
    QList<SearchRecord> hits;
    while (query.executeStep())
        hits.append({ columnText(query.getColumn(0)), columnText(query.getColumn(1)),
                      columnText(query.getColumn(2)) });
    return hits;
}

QStringList selectIds(SQLite::Database& db, const QString& sql, const std::vector<Binding>& bindings)
{
    SQLite::Statement query(db, sql.toStdString());
    bindAll(query, bindings);
    QStringList ids;
    while (query.executeStep())
        ids.append(columnText(query.getColumn(0)));
    return ids;
}

// The ids as one JSON array text, bound as a single parameter and read back with json_each, so a
// list of any length fits in one statement.
QString jsonArrayOf(const QStringList& ids)
{
    nlohmann::json array = nlohmann::json::array();
    for (const auto& id : ids)
        array.push_back(id.toStdString());
    return QString::fromStdString(array.dump());
}

QList<RowValues> selectActiveByIds(SQLite::Database& db, const QStringList& ids)
{
    QList<RowValues> rows;
    qsizetype start = 0;
    do {
        const QStringList chunk = ids.mid(start, kMaxIdsPerStatement);
        std::vector<Binding> bindings { qint64 { 1 } };
        for (const auto& id : chunk)
            bindings.emplace_back(id);
        rows += selectRows(db, QStringLiteral("_active = ? AND _id IN (%1)").arg(placeholders(chunk.size())),
                           bindings);
        start += kMaxIdsPerStatement;
    } while (start < ids.size());
    return rows;
}

// Active records of the ids, in the order of the ids.
QList<RowValues> selectActiveInIdOrder(SQLite::Database& db, const QStringList& ids)
{
    QHash<QString, RowValues> byId;
    for (auto& row : selectActiveByIds(db, ids)) {
        QString id = row.id;
        byId.emplace(std::move(id), std::move(row));
    }
    QList<RowValues> rows;
    for (const auto& id : ids) {
        auto found = byId.find(id);
        if (found != byId.end()) {
            rows.append(std::move(found.value()));
            byId.erase(found);
        }
    }
    return rows;
}

// Writes records with statements prepared once; the caller owns the transaction.
class RecordWriter final
{
public:
    explicit RecordWriter(SQLite::Database& db)
        : _deleteLinks(db, "DELETE FROM links WHERE _sourceId = ?")
        , _insertRecord(db,
                        "INSERT OR REPLACE INTO records (_id, _path, _title, _type, _createDate, "
                        "_lastUpdateDate, _createYear, _createMonth, _createDay, _active) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        , _insertLink(db,
                      "INSERT OR REPLACE INTO links (_id, _sourceId, _targetId, _targetType, _createDate) "
                      "VALUES (?, ?, ?, ?, ?)")
        , _insertTag(db, "INSERT OR REPLACE INTO link_tags (_linkId, _tag) VALUES (?, ?)")
        , _deleteText(db, "DELETE FROM search.texts WHERE id = ?")
        , _deleteLinkTargets(db, "DELETE FROM search.link_targets WHERE sourceId = ?")
        , _insertLinkTarget(db, "INSERT INTO search.link_targets (targetId, tag, sourceId) VALUES (?, ?, ?)")
        , _insertText(db, "INSERT INTO search.texts (id, title, body, state) VALUES (?, ?, ?, ?)")
    { }

    void write(const RecordValues& values)
    {
        const RowFields<std::string>& record = values.row;
        const std::string* id = &record.id;
        _run(_deleteLinks, { id });
        _run(_deleteLinkTargets, { id });
        _run(_insertRecord,
             { id, &record.path, &record.title, &record.type, record.createDate, record.lastUpdateDate,
               qint64 { record.createYear }, qint64 { record.createMonth }, qint64 { record.createDay },
               qint64 { record.active ? 1 : 0 } });
        for (const auto& link : values.links) {
            _run(_insertLink, { &link.id, id, &link.targetId, &link.targetType, link.createDate });
            for (const auto& tag : link.tags) {
                _run(_insertTag, { &link.id, &tag });
                _run(_insertLinkTarget, { &link.targetId, &tag, id });
            }
        }
        _run(_deleteText, { id });
        const std::string body = values.searchText ? *values.searchText
            : values.searchSource.isNull()         ? std::string()
                                           : search_text::ofStoredForm(values.searchSource).toStdString();
        const std::string& state = record.active ? kActiveStateUtf8 : kArchivedStateUtf8;
        _run(_insertText, { id, &record.title, &body, &state });
    }

private:
    // Texts are bound without a copy: they outlive the statement's run.
    using WriteBinding = std::variant<const std::string*, qint64>;

    static void _run(SQLite::Statement& statement, std::initializer_list<WriteBinding> bindings)
    {
        statement.tryReset();
        statement.clearBindings();
        int index = 1;
        for (const auto& binding : bindings) {
            if (const auto* text = std::get_if<const std::string*>(&binding))
                statement.bindNoCopy(index++, **text);
            else
                statement.bind(index++, static_cast<int64_t>(std::get<qint64>(binding)));
        }
        statement.exec();
    }

    SQLite::Statement _deleteLinks;
    SQLite::Statement _insertRecord;
    SQLite::Statement _insertLink;
    SQLite::Statement _insertTag;
    SQLite::Statement _deleteText;
    SQLite::Statement _deleteLinkTargets;
    SQLite::Statement _insertLinkTarget;
    SQLite::Statement _insertText;
};

// Rolls back one record of a batch alone when it fails.
class RecordSavepoint final
{
public:
    explicit RecordSavepoint(SQLite::Database& db)
        : _begin(db, "SAVEPOINT record_insert")
        , _release(db, "RELEASE record_insert")
        , _rollback(db, "ROLLBACK TO record_insert")
    { }
    void begin() { _run(_begin); }
    void release() { _run(_release); }
    void rollback()
    {
        _run(_rollback);
        _run(_release);
    }

private:
    static void _run(SQLite::Statement& statement)
    {
        statement.tryReset();
        statement.exec();
    }

    SQLite::Statement _begin;
    SQLite::Statement _release;
    SQLite::Statement _rollback;
};

// SQLite refuses a LIKE pattern longer than its limit with a message of its own.
void checkLikePattern(SQLite::Database& db, const QString& pattern)
{
    const int limit = sqlite3_limit(db.getHandle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (pattern.toUtf8().size() > limit)
        throw SearchTextError("The search text is too long to search for; search for a shorter part of it");
}

// The page cache of both attached databases, in KiB (SQLite's negative sizes).
void setCacheSize(SQLite::Database& db, int kib)
{
    for (const char* schema : { "main", "search" })
        db.exec(std::string("PRAGMA ") + schema + ".cache_size = " + std::to_string(kib));
}

// Whether the database's write-ahead log holds changes: the last session did not close it.
bool hasLoggedChanges(const QString& databasePath)
{
    return QFileInfo(databasePath + QStringLiteral("-wal")).size() > 0;
}

bool isDamage(const SQLite::Exception& e)
{
    const int code = e.getErrorCode() & 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

} // namespace

// Touched only by jobs on the database worker, except for the pointer itself.
struct Index::Connection
{
    std::unique_ptr<SQLite::Database> database;
    QString path;
    bool closed = false;
    // Whether the search database did not hold one text per record when it was opened.
    bool searchDatabaseStale = false;
    // Whether SQLite's log file was still beside the index when it was opened: the last session
    // that opened it did not close it.
    bool leftOpenBefore = false;

    SQLite::Database& db()
    {
        if (!database) {
            throw std::logic_error(
                closed ? QStringLiteral("The index database %1 is closed").arg(path).toStdString()
                       : std::string("The index database is not open"));
        }
        return *database;
    }

    void open(const QString& filePath)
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
        try {
            auto opened = std::make_unique<SQLite::Database>(
                path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
            if (existed)
                checkOnOpen(*opened, leftOpen);
            if (opened->execAndGet("PRAGMA user_version").getInt() == 0) {
                SQLite::Transaction transaction(*opened);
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
            searchDatabaseStale = attachSearchDatabase(*opened, leftOpen);
            database = std::move(opened);
            closed = false;
        } catch (const SQLite::Exception& e) {
            if (existed && isDamage(e))
                throw IndexDamagedError(QStringLiteral("The index database %1 is damaged: %2")
                                            .arg(path, QString::fromUtf8(e.what()))
                                            .toStdString());
            throw IndexError(QStringLiteral("Cannot open the index database %1: %2")
                                 .arg(path, QString::fromUtf8(e.what()))
                                 .toStdString());
        }
    }

    // Attaches the search database, creating it when missing, and tells whether it must be filled
    // again from the entry files: new, of another layout, damaged, or not holding one text per record.
    bool attachSearchDatabase(SQLite::Database& db, bool leftOpen)
    {
        const QString textPath = Index::searchDatabasePathFor(path);
        leftOpen = leftOpen || hasLoggedChanges(textPath);
        bool created = false;
        try {
            created = attachSearchDatabaseFile(db, textPath);
        } catch (const SQLite::Exception& e) {
            if (!isDamage(e))
                throw;
            getLogger(QStringLiteral("Index"))
                .warning(QStringLiteral("The search database %1 is damaged (%2); it is made anew")
                             .arg(textPath, QString::fromUtf8(e.what())));
            detachSearchDatabase(db);
            Index::removeDatabaseFiles(textPath, "search database");
            created = attachSearchDatabaseFile(db, textPath);
        }
        // A rebuild that never ended left the full-text index behind its texts.
        if (db.execAndGet("SELECT loading FROM search.bulk_load").getInt() != 0)
            return true;
        // Both files take every change in one transaction; only a new file or a session that ended
        // without closing them can leave them out of step, and counting reads both whole.
        if (!created && !leftOpen)
            return false;
        return !db.execAndGet(
                      "SELECT (SELECT count(*) FROM main.records) = (SELECT count(*) FROM search.texts)")
                    .getInt();
    }

    // Whether it made the file anew.
    static bool attachSearchDatabaseFile(SQLite::Database& db, const QString& textPath)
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
        SQLite::Transaction transaction(db);
        for (const char* statement : kSearchDatabaseSchema)
            db.exec(statement);
        db.exec("PRAGMA search.user_version = " + std::to_string(kSearchDatabaseVersion));
        transaction.commit();
        return true;
    }

    static void detachSearchDatabase(SQLite::Database& db)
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
    void checkOnOpen(SQLite::Database& db, bool leftOpen) const
    {
        if (leftOpen)
            checkIntegrity(db);
        else
            db.execAndGet("SELECT count(*) FROM sqlite_master");
    }

    static void checkIntegrity(SQLite::Database& db)
    {
        SQLite::Statement check(db, "PRAGMA quick_check(1)");
        QString verdict;
        if (check.executeStep())
            verdict = columnText(check.getColumn(0));
        if (verdict != QStringLiteral("ok"))
            throw SQLite::Exception("quick check failed: " + verdict.toStdString(), SQLITE_CORRUPT);
    }

    // A database file deleted while open would swallow every later write; start a new one instead.
    bool reopenIfDeleted()
    {
        if (!database || (QFileInfo::exists(path) && QFileInfo::exists(Index::searchDatabasePathFor(path))))
            return false;
        database.reset();
        open(path);
        return true;
    }

    void close()
    {
        database.reset();
        closed = true;
    }
};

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
    auto job = [connection = _connection, path] {
        connection->open(path);
        return std::pair { connection->searchDatabaseStale, connection->leftOpenBefore };
    };
    std::tie(_searchDatabaseStale, _wasLeftOpen) = co_await DbWorker::instance().run(std::move(job));
    _isOpen = true;
}

void Index::removeDatabaseFiles(const QString& databasePath, const QString& what)
{
    for (const char* suffix : { "", "-journal", "-wal", "-shm" }) {
        QFile file(databasePath + QString::fromUtf8(suffix));
        if (file.exists() && !file.remove()) {
            throw IndexError(QStringLiteral("Cannot delete the %1 file %2: %3")
                                 .arg(what, file.fileName(), file.errorString())
                                 .toStdString());
        }
    }
}

QString Index::searchDatabasePathFor(const QString& databasePath)
{
    QString base = databasePath;
    if (base.endsWith(QStringLiteral(".db")))
        base.chop(3);
    return base + QStringLiteral(".search.db");
}

QCoro::Task<void> Index::close()
{
    auto job = [connection = _connection] { connection->close(); };
    co_await DbWorker::instance().run(std::move(job));
}

QCoro::Task<void> Index::insertRecord(IndexRecordPtr record)
{
    co_await insertRecordAfter(std::move(record), {});
}

QCoro::Task<bool> Index::insertRecordAfter(IndexRecordPtr record, std::function<void()> writeFirst)
{
    _requireOpen();
    if (!record)
        throw std::invalid_argument("insertRecord needs a record");
    auto job = [connection = _connection, values = valuesOf(*record), writeFirst = std::move(writeFirst)] {
        if (writeFirst)
            writeFirst();
        connection->db();
        const bool recreated = connection->reopenIfDeleted();
        auto& db = connection->db();
        SQLite::Transaction transaction(db);
        RecordWriter(db).write(values);
        transaction.commit();
        return recreated;
    };
    co_return co_await DbWorker::instance().run(std::move(job));
}

QCoro::Task<void> Index::beginBulkLoad()
{
    _requireOpen();
    auto job = [connection = _connection] {
        auto& db = connection->db();
        // With the default cache, a batch of inserts at random places of large b-trees spills and
        // writes the same pages again and again.
        setCacheSize(db, kBulkLoadCacheKiB);
        db.exec("UPDATE search.bulk_load SET loading = 1");
    };
    co_await DbWorker::instance().run(std::move(job));
}

QCoro::Task<void> Index::endBulkLoad()
{
    _requireOpen();
    auto job = [connection = _connection] {
        auto& db = connection->db();
        SQLite::Transaction transaction(db);
        db.exec("INSERT INTO search.texts_index (texts_index) VALUES ('rebuild')");
        db.exec("UPDATE search.bulk_load SET loading = 0");
        transaction.commit();
        setCacheSize(db, kDefaultCacheKiB);
        db.exec("PRAGMA shrink_memory");
    };
    co_await DbWorker::instance().run(std::move(job));
}

QCoro::Task<bool> Index::isEmpty()
{
    _requireOpen();
    auto job = [connection = _connection] {
        return !connection->db().execAndGet("SELECT EXISTS (SELECT 1 FROM records)").getInt();
    };
    co_return co_await DbWorker::instance().run(std::move(job));
}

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
    auto job = [connection = _connection, batch = std::move(batch)] {
        auto& db = connection->db();
        // A savepoint per record copies every page a record changes, so the batch is written whole
        // first, and again record by record only when one of its records fails.
        try {
            SQLite::Transaction transaction(db);
            RecordWriter writer(db);
            for (const auto& values : batch)
                writer.write(values);
            transaction.commit();
            return IndexInsertReport { .inserted = static_cast<int>(batch.size()), .failures = {} };
        } catch (const SQLite::Exception&) { }
        IndexInsertReport report;
        SQLite::Transaction transaction(db);
        RecordWriter writer(db);
        RecordSavepoint savepoint(db);
        for (const auto& values : batch) {
            savepoint.begin();
            try {
                writer.write(values);
                savepoint.release();
                ++report.inserted;
            } catch (const SQLite::Exception& e) {
                savepoint.rollback();
                report.failures.append(
                    QStringLiteral("record %1: %2")
                        .arg(QString::fromStdString(values.row.id), QString::fromUtf8(e.what())));
            }
        }
        transaction.commit();
        return report;
    };
    co_return co_await DbWorker::instance().run(std::move(job));
}

QCoro::Task<void> Index::deleteRecord(QString id)
{
    _requireOpen();
    auto job = [connection = _connection, id] {
        auto& db = connection->db();
        SQLite::Transaction transaction(db);
        SQLite::Statement deleteLinks(db, "DELETE FROM links WHERE _sourceId = ?");
        deleteLinks.bind(1, id.toStdString());
        deleteLinks.exec();
        SQLite::Statement deleteRecord(db, "DELETE FROM records WHERE _id = ?");
        deleteRecord.bind(1, id.toStdString());
        deleteRecord.exec();
        for (const char* sql : { "DELETE FROM search.texts WHERE id = ?",
                                 "DELETE FROM search.link_targets WHERE sourceId = ?" }) {
            SQLite::Statement statement(db, sql);
            statement.bind(1, id.toStdString());
            statement.exec();
        }
        transaction.commit();
    };
    co_await DbWorker::instance().run(std::move(job));
}

QCoro::Task<IndexRecordPtr> Index::getRecord(QString id)
{
    _requireOpen();
    auto job = [connection = _connection, id] {
        return selectRows(connection->db(), QStringLiteral("_id = ?"), { id }, {}, 1);
    };
    const auto rows = co_await DbWorker::instance().run(std::move(job));
    co_return rows.isEmpty() ? nullptr : toIndexRecord(rows.first());
}

QCoro::Task<QList<IndexRecordPtr>> Index::getRecordsByDate(int year, int month, int day, int newest)
{
    _requireOpen();
    auto job = [connection = _connection, year, month, day, newest] {
        return selectRows(
            connection->db(),
            QStringLiteral("_createYear = ? AND _createMonth = ? AND _createDay = ? AND _active = ?"),
            { qint64 { year }, qint64 { month }, qint64 { day }, qint64 { 1 } },
            QStringLiteral("_createDate DESC"), newest);
    };
    const auto rows = co_await DbWorker::instance().run(std::move(job));
    co_return toIndexRecords(rows);
}

QCoro::Task<QList<IndexRecordPtr>> Index::getRecordsByIds(QStringList ids)
{
    _requireOpen();
    auto job = [connection = _connection, ids] { return selectActiveByIds(connection->db(), ids); };
    const auto rows = co_await DbWorker::instance().run(std::move(job));
    co_return toIndexRecords(rows);
}

QCoro::Task<QList<SearchRecord>> Index::getRecordsByType(QString type)
{
    _requireOpen();
    auto job = [connection = _connection, type] {
        return selectSearchRecords(connection->db(), QStringLiteral("_type = ? AND _active = ?"),
                                   { type, qint64 { 1 } }, QStringLiteral("_createDate ASC"));
    };
    co_return co_await DbWorker::instance().run(std::move(job));
}

QCoro::Task<QList<SearchRecord>> Index::getRecordsByTypeAndTitle(QString titlePattern, QString type)
{
    _requireOpen();
    if (titlePattern.contains(QChar(0)))
        co_return {};
    auto job = [connection = _connection, titlePattern, type] {
        checkLikePattern(connection->db(), titlePattern);
        return selectSearchRecords(connection->db(),
                                   QStringLiteral("_type = ? AND _title like ? AND _active = ?"),
                                   { type, titlePattern, qint64 { 1 } }, QStringLiteral("_createDate ASC"));
    };
    co_return co_await DbWorker::instance().run(std::move(job));
}

QCoro::Task<QList<SearchRecord>> Index::searchRecordsByTitle(QString title, int active)
{
    _requireOpen();
    if (title.contains(QChar(0)))
        co_return {};
    auto job = [connection = _connection, title, active] {
        const QString pattern = QStringLiteral("%") + title + QStringLiteral("%");
        checkLikePattern(connection->db(), pattern);
        return selectSearchRecords(connection->db(), QStringLiteral("_title LIKE ? AND _active = ?"),
                                   { pattern, qint64 { active } }, QStringLiteral("_title ASC"));
    };
    co_return co_await DbWorker::instance().run(std::move(job));
}

QCoro::Task<QList<TextSearchHit>> Index::searchText(QString words, int active, int limit, int rankedMatches)
{
    _requireOpen();
    const QString terms = search_text::matchQuery(words);
    if (terms.isEmpty())
        co_return {};
    // The user's words are searched in titles and bodies only; the state is always a filter.
    const QString query = QStringLiteral("{title body} : (%1) AND state : %2")
                              .arg(terms, active ? kActiveState : kArchivedState);
    auto job = [connection = _connection, query, active, limit, rankedMatches] {
        auto& db = connection->db();
        // Ranking costs a look-up per match: a word in most records would take far too long, so only
        // the most recently saved matches are ranked.
        SQLite::Statement oldestRanked(db,
                                       "SELECT rowid FROM search.texts_index WHERE texts_index MATCH ? "
                                       "ORDER BY rowid DESC LIMIT 1 OFFSET ?");
        bindAll(oldestRanked, { query, qint64 { std::max(rankedMatches, 1) - 1 } });
        const qint64 firstDocid = oldestRanked.executeStep() ? oldestRanked.getColumn(0).getInt64() : 0;

        SQLite::Statement select(
            db,
            QStringLiteral("SELECT records._id, records._title, records._type, "
                           "snippet(texts_index, 1, char(2), char(3), '…', %1) "
                           "FROM search.texts_index "
                           "JOIN search.texts ON texts.docid = texts_index.rowid "
                           "JOIN main.records ON records._id = texts.id "
                           "WHERE texts_index MATCH ? AND texts_index.rowid >= ? AND records._active = ? "
                           "ORDER BY bm25(texts_index, 2.0, 1.0, 0.0) LIMIT ?")
                .arg(kSnippetTokens)
                .toStdString());
        bindAll(select, { query, firstDocid, qint64 { active }, qint64 { limit } });
        QList<TextSearchHit> hits;
        while (select.executeStep()) {
            hits.append({ columnText(select.getColumn(0)), columnText(select.getColumn(1)),
                          columnText(select.getColumn(2)), columnText(select.getColumn(3)) });
        }
        return hits;
    };
    co_return co_await DbWorker::instance().run(std::move(job));
}

QCoro::Task<QList<IndexRecordPtr>> Index::getLinksByTargetId(QString targetId)
{
    _requireOpen();
    auto job = [connection = _connection, targetId] {
        auto& db = connection->db();
        const QStringList sourceIds
            = selectIds(db, QStringLiteral("SELECT _sourceId FROM links WHERE _targetId = ?"), { targetId });
        return selectActiveInIdOrder(db, sourceIds);
    };
    const auto rows = co_await DbWorker::instance().run(std::move(job));
    co_return toIndexRecords(rows);
}

QCoro::Task<QList<IndexRecordPtr>> Index::getLinksBySourceAndTargetId(QString id, std::optional<QString> tag)
{
    _requireOpen();
    auto job = [connection = _connection, id, tag] {
        auto& db = connection->db();
        QStringList ids;
        if (tag) {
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
        return selectActiveInIdOrder(db, ids);
    };
    const auto rows = co_await DbWorker::instance().run(std::move(job));
    co_return toIndexRecords(rows);
}

QCoro::Task<QList<IndexRecordPtr>> Index::getLinksByTargetIdAndTags(QString targetId, QStringList tags)
{
    _requireOpen();
    auto job = [connection = _connection, targetId, tags] {
        auto& db = connection->db();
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
    const auto rows = co_await DbWorker::instance().run(std::move(job));
    co_return toIndexRecords(rows);
}

QCoro::Task<QSet<QString>> Index::getTargetIdsLinkedWithTags(QStringList targetIds, QStringList tags)
{
    _requireOpen();
    if (targetIds.isEmpty() || tags.isEmpty())
        co_return {};
    auto job = [connection = _connection, targetIds, tags] {
        std::vector<Binding> bindings { jsonArrayOf(targetIds), qint64 { 1 } };
        for (const auto& tag : tags)
            bindings.emplace_back(tag);
        // By the search database's lookup of links by target: a few index probes per id, where
        // the links table would be read whole.
        return selectIds(connection->db(),
                         QStringLiteral("SELECT DISTINCT link_targets.targetId "
                                        "FROM json_each(?) AS ids "
                                        "JOIN search.link_targets ON link_targets.targetId = ids.value "
                                        "JOIN records ON records._id = link_targets.sourceId "
                                        "WHERE records._active = ? AND link_targets.tag IN (%1)")
                             .arg(placeholders(tags.size())),
                         bindings);
    };
    const QStringList linked = co_await DbWorker::instance().run(std::move(job));
    co_return QSet<QString>(linked.cbegin(), linked.cend());
}
