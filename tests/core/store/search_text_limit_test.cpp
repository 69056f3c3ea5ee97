/*
 * Fixes the longest text the title searches accept and the SearchTextError message beyond it. What
 * counts is the size of the whole LIKE pattern in UTF-8 bytes, wildcards included, so the cases
 * sit just on either side of the limit. Each goes through both searches, and an ordinary search at
 * the end shows that the refusals left the index usable.
 */
#include "core/records/note_record.h"
#include "core/store/index.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "support/store_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// SQLite refuses LIKE patterns over 50,000 bytes; the searches say so in the user's terms.
class SearchTextLimitTest : public StoreFixture
{
protected:
    static constexpr int kLimitBytes = 50000;
};

TEST_F(SearchTextLimitTest, ATextTooLongForSQLiteGetsAClearMessage)
{
    save<Note>(QStringLiteral("Alpha"));
    const QString e(QChar(0xE9)); // two bytes in UTF-8
    // With the two wildcards, 49998 letters make 50000 bytes and pass, while 49999 make 50001 and
    // fail. For the two-byte character, 24999 give 50000 bytes and 25000 give 50002.
    const struct
    {
        QString text;
        bool tooLong;
    } cases[] = {
        { QString(kLimitBytes - 2, QLatin1Char('a')), false }, // with the two wildcards: the limit
        { QString(kLimitBytes - 1, QLatin1Char('a')), true },
        { e.repeated(kLimitBytes / 2 - 1), false },
        { e.repeated(kLimitBytes / 2), true }, // fewer characters than the limit, more bytes
    };
    const std::string message = "The search text is too long to search for; search for a shorter part of it";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        // The first search adds the wildcards itself and the second gets them from the caller, so
        // both patterns have the same length.
        const std::function<QList<SearchRecord>()> searches[] = {
            [&] { return waitForTask(store->searchRecordsByTitle(c.text)); },
            [&] { return waitForTask(store->getRecordsByTypeAndTitle("%" + c.text + "%", "note")); },
        };
        for (const auto& search : searches) {
            if (!c.tooLong) {
                EXPECT_TRUE(search().isEmpty());
                continue;
            }
            try {
                search();
                ADD_FAILURE() << "the search ran";
            } catch (const SearchTextError& error) {
                EXPECT_EQ(error.what(), message);
            }
        }
    }
    EXPECT_EQ(idsOf(waitForTask(store->searchRecordsByTitle(QStringLiteral("lph")))).size(), 1)
        << "the index goes on working";
}

} // namespace
