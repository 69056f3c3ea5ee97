#pragma once

#include <QString>

#include <SQLiteCpp/SQLiteCpp.h>

#include <optional>
#include <string>

// The versions of each record this computer has seen, kept so that two versions of a record made on
// two computers can later be merged against one they both started from. A sync engine gives no such
// ancestor, and a base taken too late would make a merge undo changes silently, so what is kept is
// the version each run of this computer's own saves started from: a read version (another
// computer's save) becomes a base when a save here follows it, and a record first written here
// starts from its first version. A merge takes the newest base kept before the conflict copy
// appeared: one kept later may already hold one side's change. A base older than the true ancestor
// only makes a field look changed on both sides, a clash. Used on the database worker only.
namespace known_versions {

// What the index write saw of a record's stored form.
enum class Seen {
    // A rebuild, or a write that holds no stored form: nothing is kept.
    Nothing,
    // Read from an entry file another program wrote.
    Read,
    // Written by this computer.
    Written,
};

// How many bases are kept per record.
constexpr int kKeptBases = 3;

// Keeps what a write of the record saw; the caller owns the transaction. Statements are prepared on
// first use, so writes that keep nothing pay nothing.
class Writer final
{
public:
    explicit Writer(SQLite::Database& db)
        : _db(db)
    { }

    void record(const std::string& id, const QString& storedForm, Seen seen);

private:
    SQLite::Statement& _statement(std::optional<SQLite::Statement>& statement, const char* sql);

    SQLite::Database& _db;
    std::optional<SQLite::Statement> _dropRead;
    std::optional<SQLite::Statement> _insert;
    std::optional<SQLite::Statement> _readBecomesBase;
    std::optional<SQLite::Statement> _anyKept;
    std::optional<SQLite::Statement> _trimBases;
};

// The version a merge of the record's two versions compares them with: the newest base kept at or
// before keptBy (milliseconds since the epoch, by the system clock); absent when none is known.
std::optional<QString> mergeBase(SQLite::Database& db, const QString& id, qint64 keptBy);

// Forgets every version of a record that is gone; the caller owns the transaction.
void forget(SQLite::Database& db, const std::string& id);

} // namespace known_versions
