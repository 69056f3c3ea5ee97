/*
 * Moves records between the index's SQLite tables and plain values. On the way in, valuesOf turns
 * an index copy into UTF-8 values, and RecordWriter::write replaces the record's rows in the main
 * and search tables, working out search text, agenda dates and the completed flag from the stored
 * form where they are missing. On the way out, the select functions bind values by position and
 * read rows back, which toIndexRecords turns into index copies. One write runs many statements, so
 * the caller has to hold a transaction around it.
 */
#include "core/store/index_rows.h"

#include "core/records/search_record.h"
#include "core/records/search_text.h"

#include <QHash>

#include <nlohmann/json.hpp>

namespace index_rows {

namespace {

// Kept as std::string because the writer binds texts by pointer, so the state word needs a UTF-8
// string that outlives the statement's run.
const std::string kActiveStateUtf8 = kActiveState.toStdString();
const std::string kArchivedStateUtf8 = kArchivedState.toStdString();
// Far below SQLite's limit on bound parameters per statement.
constexpr qsizetype kMaxIdsPerStatement = 500;

// readRow takes these columns by number, so a change of their order or count has to be made there
// too.
const QString kSelectRecords = QStringLiteral(
    "SELECT _id, _path, _title, _type, _createDate, _lastUpdateDate, _createYear, _createMonth, "
    "_createDay, _active FROM records");

// Only the bindings travel as parameters; where and orderBy become part of the SQL as they stand,
// so they must be SQL text and not user input. A limit of 0 or less means no limit. With where
// "_type = ?" and limit 20 the statement ends in "WHERE _type = ? LIMIT 20".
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

} // namespace

std::string entryPathOf(const std::string& type, const std::string& id)
{
    // Type "task" and id "42" give "task/42.dat".
    return type + '/' + id + ".dat";
}

RecordValues valuesOf(const IndexRecord& record)
{
    RecordValues values { { record.id().toStdString(), record.path().toStdString(),
                            record.title().toStdString(), record.type().toStdString(), record.createDate(),
                            record.lastUpdateDate(), record.createYear(), record.createMonth(),
                            record.createDay(), record.active() },
                          {},
                          {},
                          record.agendaDates(),
                          record.completed(),
                          record.searchSource(),
                          {} };
    for (const auto& link : record.links()) {
        LinkValues& written = values.links.emplace_back(LinkValues { link->_id.toStdString(),
                                                                     link->_recordId.toStdString(),
                                                                     link->_recordType.toStdString(),
                                                                     link->_createDate,
                                                                     {} });
        for (const QString& tag : link->_tags)
            written.tags.push_back(tag.toStdString());
    }
    // A null text means not known and leaves the optional absent, so write() derives the text from
    // searchSource. An empty text that is not null counts as known and is written as it is.
    if (!record.searchText().isNull())
        values.searchText = record.searchText().toStdString();
    values.fileState = record.entryFileState();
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

void bindAll(SQLite::Statement& statement, const std::vector<Binding>& bindings)
{
    // SQLite numbers parameters from 1. The texts are bound with a copy, since toStdString()
    // returns a temporary. Nothing is reset here: a statement that has already been stepped must
    // be reset by the caller before it is bound again.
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
    // A count of 3 gives "?, ?, ?". A count of 0 gives an empty text, and SQLite accepts the
    // resulting "IN ()" as a list that matches nothing.
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

QList<RowValues> selectRows(SQLite::Database& db, const QString& where, const std::vector<Binding>& bindings,
                            const QString& orderBy, int limit)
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
    // The statement is run as given and only its first column is read, so that column has to be
    // the id.
    SQLite::Statement query(db, sql.toStdString());
    bindAll(query, bindings);
    QStringList ids;
    while (query.executeStep())
        ids.append(columnText(query.getColumn(0)));
    return ids;
}

// The ids as one JSON array text, bound as a single parameter and read back with json_each, so a

QString jsonArrayOf(const QStringList& ids)
{
    // Starting from an explicit array makes an empty list come out as "[]"; a default json value
    // would come out as "null". dump() also escapes quotes and backslashes inside an id.
    nlohmann::json array = nlohmann::json::array();
    for (const auto& id : ids)
        array.push_back(id.toStdString());
    return QString::fromStdString(array.dump());
}

QList<RowValues> selectActiveByIds(SQLite::Database& db, const QStringList& ids)
{
    QList<RowValues> rows;
    qsizetype start = 0;
    // 1200 ids take three statements, of 500, 500 and 200 ids. An empty list still runs once and
    // finds nothing. The rows come in no promised order, and an id repeated in two different
    // chunks brings its row twice.
    do {
        const QStringList chunk = ids.mid(start, kMaxIdsPerStatement);
        // The value for "_active = ?" goes first because its placeholder stands before those of
        // the ids.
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
        // The id is taken out as a copy first, because the row that holds it is moved into the
        // hash in the same call.
        QString id = row.id;
        byId.emplace(std::move(id), std::move(row));
    }
    QList<RowValues> rows;
    for (const auto& id : ids) {
        auto found = byId.find(id);
        if (found != byId.end()) {
            rows.append(std::move(found.value()));
            // Each row is handed out once, so a repeated id keeps only its first place: ids b, a,
            // b give the rows b, a. Ids without an active record are skipped.
            byId.erase(found);
        }
    }
    return rows;
}

// Preparing compiles each statement at once, so the tables, including those in the search schema,
// must exist before a writer is made; otherwise the constructor throws.
RecordWriter::RecordWriter(SQLite::Database& db)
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
    , _insertLinkTarget(db, "INSERT INTO search.link_targets (targetId, tag, sourceId, sourceActive) VALUES (?, ?, ?, ?)")
    , _insertText(db, "INSERT INTO search.texts (id, title, body, state) VALUES (?, ?, ?, ?)")
    , _insertFileState(db,
                       "INSERT OR REPLACE INTO search.file_states (path, id, size, modified, inode, readable) "
                       "VALUES (?, ?, ?, ?, ?, 1)")
    , _deleteAgendaDates(db, "DELETE FROM search.agenda_dates WHERE id = ?")
    , _insertAgendaDate(db,
                        "INSERT INTO search.agenda_dates (id, kind, value, item, title, priority, born) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)")
    , _deleteCompleted(db, "DELETE FROM search.completed WHERE id = ?")
    , _insertCompleted(db, "INSERT INTO search.completed (id) VALUES (?)")
    , _knownVersions(db)
{ }

// Deletes the record's old links, link targets, text, agenda dates and completed mark before
// inserting the new ones, so that writing a record again leaves no doubles and a link it no longer
// has disappears. A failure throws from the middle of this sequence, and undoing the part already
// written is up to the caller's transaction or savepoint.
void RecordWriter::write(const RecordValues& values)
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
            // Link targets hold one row per link and tag, with the record's active flag copied in,
            // so a query can filter by tag and active source without a join. A link without tags
            // gets no row here.
            _run(_insertLinkTarget, { &link.targetId, &tag, id, qint64 { record.active ? 1 : 0 } });
        }
    }
    _run(_deleteText, { id });
    // A save hands over its stored form: one parse serves the text, the agenda's dates and the flag.
    const OrderedJson form = values.searchText && values.agendaDates && values.completed ? OrderedJson()
        : values.searchSource.isNull() ? OrderedJson()
                                       : OrderedJson::parse(values.searchSource.toStdString(), nullptr, false);
    // Parts that are absent are derived from form, which is null when all three are known or there
    // is no source. Parsing is told not to throw, so broken JSON gives a discarded value that is
    // no object, and the completed flag then comes out false.
    std::string body = values.searchText ? *values.searchText : search_text::ofStoredForm(form).toStdString();
    // Full-text search makes its snippets from this stored body, so a snippet cannot show text
    // beyond the cut.
    body.resize(search_text::indexedLength(body));
    // The state is stored as a word because the full-text query filters on it with "state :
    // active" inside the match itself.
    const std::string& state = record.active ? kActiveStateUtf8 : kArchivedStateUtf8;
    _run(_insertText, { id, &record.title, &body, &state });
    _run(_deleteAgendaDates, { id });
    // The conditional yields a temporary vector, which the loop keeps alive to its end. The date
    // texts bound by pointer therefore stay valid while their insert runs.
    for (const auto& date : values.agendaDates ? *values.agendaDates : agenda_dates::ofStoredForm(form))
        _run(_insertAgendaDate,
             { id, &date.kind, date.value, &date.item, &date.title, qint64 { date.priority ? 1 : 0 }, &date.born });
    _run(_deleteCompleted, { id });
    // The table holds only the ids of completed records: having no row means not completed.
    if (values.completed ? *values.completed : isCompletedInStoredForm(form))
        _run(_insertCompleted, { id });
    // Without a known file state, a row written earlier for this entry stays untouched.
    if (values.fileState) {
        const std::string path = entryPathOf(record.type, record.id);
        const FileState& file = *values.fileState;
        _run(_insertFileState,
             { &path, id, file.size, file.modifiedNs, static_cast<qint64>(file.inode) });
    }
    _knownVersions.record(record.id, values.searchSource, values.seen);
}

void RecordWriter::_run(SQLite::Statement& statement, std::initializer_list<WriteBinding> bindings)
{
    // SQLite reports a failed run once more when the statement is reset. tryReset() returns that
    // code instead of throwing, so one record's failure does not spill over to the next. The reset
    // must also come before binding, which SQLite refuses on a statement still in progress.
    statement.tryReset();
    // Drops the pointers left from the previous run, whose strings may be gone by now.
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

} // namespace index_rows
