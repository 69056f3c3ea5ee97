#pragma once

#include "core/store/index_record.h"
#include "core/store/known_versions.h"
#include "core/sync/file_state.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

struct SearchRecord;

// The rows of the index's tables as plain values, and the statements that read and write them. Used
// on the database worker only.
namespace index_rows {

inline const QString kActiveState = QStringLiteral("active");
inline const QString kArchivedState = QStringLiteral("archived");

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
    std::optional<std::vector<agenda_dates::AgendaDate>> agendaDates;
    std::optional<bool> completed;
    // The stored form whose search text, agenda dates and completed flag the worker works out when they are absent.
    QString searchSource;
    // The entry file the values were read from or written to, when known.
    std::optional<FileState> fileState;
    // How this computer came to hold searchSource, the record's stored form: kept for merges.
    known_versions::Seen seen = known_versions::Seen::Nothing;
};

// An entry file's path below the record directory, as the file states name it.
std::string entryPathOf(const std::string& type, const std::string& id);
RecordValues valuesOf(const IndexRecord& record);
IndexRecordPtr toIndexRecord(const RowValues& row);
QList<IndexRecordPtr> toIndexRecords(const QList<RowValues>& rows);
QString columnText(const SQLite::Column& column);

using Binding = std::variant<QString, qint64>;
void bindAll(SQLite::Statement& statement, const std::vector<Binding>& bindings);
QString placeholders(qsizetype count);
QList<RowValues> selectRows(SQLite::Database& db, const QString& where, const std::vector<Binding>& bindings,
                            const QString& orderBy = {}, int limit = 0);
QList<SearchRecord> selectSearchRecords(SQLite::Database& db, const QString& where,
                                        const std::vector<Binding>& bindings, const QString& orderBy);
QStringList selectIds(SQLite::Database& db, const QString& sql, const std::vector<Binding>& bindings);
// The ids as one JSON array text, bound as a single parameter and read back with json_each, so a
// list of any length fits in one statement.
QString jsonArrayOf(const QStringList& ids);
QList<RowValues> selectActiveByIds(SQLite::Database& db, const QStringList& ids);
// Active records of the ids, in the order of the ids.
QList<RowValues> selectActiveInIdOrder(SQLite::Database& db, const QStringList& ids);

// Writes records with statements prepared once; the caller owns the transaction.
class RecordWriter final
{
public:
    explicit RecordWriter(SQLite::Database& db);
    void write(const RecordValues& values);

private:
    // Texts are bound without a copy: they outlive the statement's run.
    using WriteBinding = std::variant<const std::string*, qint64>;
    static void _run(SQLite::Statement& statement, std::initializer_list<WriteBinding> bindings);

    SQLite::Statement _deleteLinks;
    SQLite::Statement _insertRecord;
    SQLite::Statement _insertLink;
    SQLite::Statement _insertTag;
    SQLite::Statement _deleteText;
    SQLite::Statement _deleteLinkTargets;
    SQLite::Statement _insertLinkTarget;
    SQLite::Statement _insertText;
    SQLite::Statement _insertFileState;
    SQLite::Statement _deleteAgendaDates;
    SQLite::Statement _insertAgendaDate;
    SQLite::Statement _deleteCompleted;
    SQLite::Statement _insertCompleted;
    known_versions::Writer _knownVersions;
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

} // namespace index_rows
