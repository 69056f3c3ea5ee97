#include "core/store/index.h"

#include "core/records/search_text.h"
#include "core/store/index_connection.h"
#include "core/store/index_rows.h"

#include <sqlite3.h>

#include <algorithm>

using namespace index_rows;

namespace {

constexpr int kSnippetTokens = 12;

// SQLite refuses a LIKE pattern longer than its limit with a message of its own.
void checkLikePattern(SQLite::Database& db, const QString& pattern)
{
    const int limit = sqlite3_limit(db.getHandle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    if (pattern.toUtf8().size() > limit)
        throw SearchTextError("The search text is too long to search for; search for a shorter part of it");
}

} // namespace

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
    co_return co_await _run(std::move(job));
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
    co_return co_await _run(std::move(job));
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
    co_return co_await _run(std::move(job));
}
