#include "core/store/index.h"

#include "core/records/search_snippet.h"
#include "core/records/search_text.h"
#include "core/store/index_connection.h"
#include "core/store/index_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <string_view>

using namespace index_rows;

namespace {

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
    auto job = [connection = _connection, query, words, active, limit, rankedMatches] {
        auto& db = connection->db();
        // Ranking costs a look-up per match: a word in most records would take far too long, so only
        // the most recently saved matches are ranked.
        SQLite::Statement oldestRanked(db,
                                       "SELECT rowid FROM search.texts_index WHERE texts_index MATCH ? "
                                       "ORDER BY rowid DESC LIMIT 1 OFFSET ?");
        bindAll(oldestRanked, { query, qint64 { std::max(rankedMatches, 1) - 1 } });
        const qint64 firstDocid = oldestRanked.executeStep() ? oldestRanked.getColumn(0).getInt64() : 0;

        // FTS5's snippet() costs the square of a text's hits, and it ran for every ranked match: the
        // snippets are made here, of the hits kept, from their stored texts.
        SQLite::Statement select(db,
                                 "SELECT records._id, records._title, records._type, texts_index.rowid "
                                 "FROM search.texts_index "
                                 "JOIN search.texts ON texts.docid = texts_index.rowid "
                                 "JOIN main.records ON records._id = texts.id "
                                 "WHERE texts_index MATCH ? AND texts_index.rowid >= ? AND records._active = ? "
                                 "ORDER BY bm25(texts_index, 2.0, 1.0, 0.0) LIMIT ?");
        bindAll(select, { query, firstDocid, qint64 { active }, qint64 { limit } });
        SQLite::Statement body(db, "SELECT body FROM search.texts WHERE docid = ?");
        const SearchSnippet snippet(words);
        QList<TextSearchHit> hits;
        while (select.executeStep()) {
            body.reset();
            body.bind(1, select.getColumn(3).getInt64());
            QString text;
            if (body.executeStep()) {
                const SQLite::Column column = body.getColumn(0);
                text = snippet.of(std::string_view(column.getText(), static_cast<std::size_t>(column.getBytes())));
            }
            hits.append({ columnText(select.getColumn(0)), columnText(select.getColumn(1)),
                          columnText(select.getColumn(2)), text });
        }
        return hits;
    };
    co_return co_await _run(std::move(job));
}
