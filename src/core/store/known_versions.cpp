/*
 * Keeps rows of stored forms per record id in SQLite, each with the role 'read' or 'base'. A read
 * replaces the id's earlier read row; a later write turns that row into a base and trims the older
 * bases. Merges look up bases alone, by the time they were kept, while forgetting an id deletes
 * its rows of both roles.
 */
#include "core/store/known_versions.h"

#include <QDateTime>

namespace known_versions {

namespace {

constexpr const char* kRead = "read";
constexpr const char* kBase = "base";

} // namespace

// Each optional must be passed with the same SQL at every call, since the text is used only when
// the statement is first prepared.
SQLite::Statement& Writer::_statement(std::optional<SQLite::Statement>& statement, const char* sql)
{
    if (!statement)
        statement.emplace(_db, sql);
    // SQLite refuses new bindings on a statement that has been stepped and not reset; tryReset
    // returns an error left by the last run instead of throwing it.
    statement->tryReset();
    statement->clearBindings();
    return *statement;
}

void Writer::record(const std::string& id, const QString& storedForm, Seen seen)
{
    // An empty form that is not null is still kept.
    if (seen == Seen::Nothing || storedForm.isNull())
        return;
    const std::string form = storedForm.toStdString();
    if (seen == Seen::Read) {
        // Deleting first leaves one read row per id, so a write promotes at most one.
        auto& drop = _statement(_dropRead, "DELETE FROM search.known_versions WHERE id = ? AND role = 'read'");
        drop.bind(1, id);
        drop.exec();
        auto& insert = _statement(_insert, "INSERT INTO search.known_versions (id, role, form, kept) "
                                           "VALUES (?, ?, ?, ?)");
        insert.bind(1, id);
        insert.bind(2, kRead);
        insert.bindNoCopy(3, form);
        insert.bind(4, static_cast<int64_t>(QDateTime::currentMSecsSinceEpoch()));
        insert.exec();
        return;
    }
    // Later saves of the same run change nothing: their run started from the base already kept.
    // Compared with the file system's times, so the system clock, never the program's own.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The promoted row keeps its earlier form and seq; the form just written is not stored. Read
    // A, write B, write C leaves A as the only base.
    auto& promote = _statement(_readBecomesBase, "UPDATE search.known_versions SET role = 'base', kept = ? "
                                                 "WHERE id = ? AND role = 'read'");
    promote.bind(1, static_cast<int64_t>(now));
    promote.bind(2, id);
    if (promote.exec() == 0) {
        auto& any = _statement(_anyKept, "SELECT EXISTS (SELECT 1 FROM search.known_versions WHERE id = ?)");
        any.bind(1, id);
        any.executeStep();
        // With no read row to promote, any row found is a base.
        if (any.getColumn(0).getInt() != 0)
            return;
        auto& insert = _statement(_insert, "INSERT INTO search.known_versions (id, role, form, kept) "
                                           "VALUES (?, ?, ?, ?)");
        insert.bind(1, id);
        insert.bind(2, kBase);
        // Bound without a copy, so form must outlive exec; the next _statement call clears the
        // binding.
        insert.bindNoCopy(3, form);
        insert.bind(4, static_cast<int64_t>(now));
        insert.exec();
    }
    auto& trim = _statement(_trimBases,
                            "DELETE FROM search.known_versions WHERE id = ?1 AND role = 'base' AND seq NOT IN "
                            "(SELECT seq FROM search.known_versions WHERE id = ?1 AND role = 'base' "
                            "ORDER BY seq DESC LIMIT ?2)");
    // With bases at seq 1, 2, 3 and 4, seq 1 goes.
    trim.bind(1, id);
    trim.bind(2, kKeptBases);
    trim.exec();
}

// With bases kept at 100 and 200, in seq order, a keptBy of 150 yields the first and 50 yields
// nullopt.
std::optional<QString> mergeBase(SQLite::Database& db, const QString& id, qint64 keptBy)
{
    SQLite::Statement query(db, "SELECT form FROM search.known_versions WHERE id = ? AND role = ? AND kept <= ? "
                                "ORDER BY seq DESC LIMIT 1");
    query.bind(1, id.toStdString());
    query.bind(2, kBase);
    query.bind(3, static_cast<int64_t>(keptBy));
    if (!query.executeStep())
        return std::nullopt;
    return QString::fromStdString(query.getColumn(0).getString());
}

void forget(SQLite::Database& db, const std::string& id)
{
    SQLite::Statement statement(db, "DELETE FROM search.known_versions WHERE id = ?");
    statement.bind(1, id);
    statement.exec();
}

} // namespace known_versions
