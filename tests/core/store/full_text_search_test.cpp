/*
 * Tests full-text search from text extraction up to a store on disk. The first tests call the
 * search_text functions directly: notes documents become plain text, stored records become the
 * texts to index, typed words become a match query, and long texts are cut at a byte cap. The
 * fixture tests save records through the store and then search for them. The last ones rebuild,
 * delete or damage the separate search database and expect it to be filled again from the entry
 * files. Saves, searches and builds run as tasks that must be waited for in turn, or a search
 * could miss the save before it.
 */
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/records/search_text.h"
#include "core/records/task_record.h"
#include "core/store/index.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "support/store_fixtures.h"

#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// A notes document of one formatted line and an embedded image between its words.
QString notesOf(const QString& first, const QString& second)
{
    // Both texts are put in with one call of arg, so a %2 inside the first is not replaced in
    // turn. The space after %1 and the skipped image make notesOf("Quarterly", "budget numbers")
    // read as "Quarterly budget numbers" and a newline.
    return QStringLiteral(R"([{"insert":"%1 ","attributes":{"bold":true}},{"insert":{"image":"x.png"}},)"
                          R"({"insert":"%2\n","attributes":{"header":1}}])")
        .arg(first, second);
}

// Inserted texts are joined without a separator: "a", an image and "b\n" give "ab\n". An array
// that is left open or followed by more text comes back whole and unchanged, so texts collected
// before the error is met must be dropped.
TEST(SearchTextTest, ANotesDocumentGivesTheTextsItsOperationsInsert)
{
    struct Case
    {
        const char* notes;
        const char* plain;
    };
    const Case cases[] = {
        { R"([{"insert":"a"},{"insert":{"image":"x"}},{"insert":"b\n"}])", "ab\n" },
        { R"([])", "" },
        { R"(["text", 5, null, true, 1.5, {"insert":"z"}])", "z" },
        // The last member of a name counts, as when the document is read whole.
        { R"([{"insert":"first","insert":"second"}])", "second" },
        { R"([{"insert":"text","insert":5}])", "" },
        { R"([{"insert":"text","insert":[1]},{"insert":"kept"}])", "kept" },
        // Only the operations themselves insert.
        { R"([{"attributes":{"insert":"no"},"insert":"yes"}])", "yes" },
        { R"([[{"insert":"no"}],{"insert":"ok"}])", "ok" },
        { R"([{"insert":"é – 😀"}])", "é – 😀" },
        // Anything else is taken as it stands.
        { R"({"insert":"x"})", R"({"insert":"x"})" },
        { R"("quoted")", R"("quoted")" },
        { R"(42)", R"(42)" },
        { R"([{"insert":"a"})", R"([{"insert":"a"})" },
        { R"([{"insert":"a"}] trailing)", R"([{"insert":"a"}] trailing)" },
        { "not a document", "not a document" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(search_text::notesPlainText(QString::fromUtf8(c.notes)), QString::fromUtf8(c.plain))
            << c.notes;
}

// The texts of a record are joined by newlines, and an empty one adds no blank line: the meeting
// has empty notes and still gives "Budget\nCall Ann". Its second action item is left out because
// its name is the number 7, not a string. An unknown type, an array or broken JSON gives an empty
// text, not an error.
TEST(SearchTextTest, EachKindGivesItsTextsAndTheNotesAsPlainText)
{
    const struct
    {
        const char* form;
        const char* expected;
    } cases[] = {
        { R"({"_type":"note","notes":"[{\"insert\":\"plain \"},{\"insert\":{\"image\":\"a\"}},{\"insert\":\"words\\n\"}]"})",
          "plain words\n" },
        { R"({"_type":"task","description":"Due soon","notes":""})", "Due soon" },
        { R"({"_type":"meeting","agenda":"Budget","notes":"","actionItems":[{"actionName":"Call Ann"},{"actionName":7}]})",
          "Budget\nCall Ann" },
        { R"({"_type":"project","description":"Roof","notes":"","projectTasks":[{"name":"Tiles"}]})",
          "Roof\nTiles" },
        { R"({"_type":"person","firstName":"Mira","lastName":"Holt","company":"Acme","email":"m@acme.test","notes":""})",
          "Mira\nHolt\nAcme\nm@acme.test" },
        { R"({"_type":"org","description":"Makers","notes":"not a document"})", "Makers\nnot a document" },
        { R"({"_type":"unknown","description":"x"})", "" },
        { R"([1,2])", "" },
        { "not json", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_text::ofStoredForm(QString::fromUtf8(c.form)), QString::fromUtf8(c.expected))
            << c.form;
}

// Quoting makes an operator such as NEAR an ordinary word, and the star after the quotes makes
// each term match by prefix. A syntax character also splits a word, so a*b becomes two terms.
// Input with no word left gives an empty query.
TEST(SearchTextTest, WordsBecomeQuotedPrefixTermsAndSyntaxBecomesSpace)
{
    const struct
    {
        const char* words;
        const char* query;
    } cases[] = {
        { "budget", R"("budget"*)" },
        { "  Café  straße ", R"("Café"* "straße"*)" },
        { R"("quoted" a*b -c NEAR(x y) (unbalanced)",
          R"("quoted"* "a"* "b"* "c"* "NEAR"* "x"* "y"* "unbalanced"*)" },
        { R"(" * - ( ) : ^ + ')", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(search_text::matchQuery(QString::fromUtf8(c.words)), QString::fromUtf8(c.query)) << c.words;
}

TEST(SearchTextTest, TheIndexedPartEndsBetweenCharactersAtTheCap)
{
    // The cap counts bytes, not characters. With cap - 1 letters before it, "é" would end at cap +
    // 1, so the cut falls back to cap - 1 and no half character is stored. "😀" after cap - 4
    // letters ends exactly at the cap and stays, while the "b" behind it goes.
    constexpr auto cap = static_cast<std::size_t>(search_text::kMaxIndexedBytes);
    const struct
    {
        const char* name;
        std::size_t asciiBefore;
        const char* then;
        std::size_t indexed;
    } cases[] = {
        { "under the cap", cap - 1, "", cap - 1 },
        { "at the cap", cap, "", cap },
        { "over the cap", cap, "b", cap },
        { "two bytes across the cap", cap - 1, "é", cap - 1 },
        { "three bytes across the cap", cap - 2, "€", cap - 2 },
        { "four bytes, one before the cap", cap - 1, "😀", cap - 1 },
        { "four bytes, three before the cap", cap - 3, "😀", cap - 3 },
        { "four bytes ending at the cap", cap - 4, "😀b", cap },
    };
    for (const auto& c : cases) {
        const std::string text = std::string(c.asciiBefore, 'a') + c.then;
        EXPECT_EQ(search_text::indexedLength(text), c.indexed) << c.name;
    }
}

class FullTextSearchTest : public StoreFixture
{
protected:
    // An active value of 1 searches the active records and 0 the archived ones.
    QList<TextSearchHit> find(const QString& words, int active = 1)
    {
        return waitForTask(store->searchText(words, active));
    }
    QStringList foundIds(const QString& words, int active = 1) { return idsOf(find(words, active)); }

    // Returns after the save has ended, so the order of the calls is the order of the saves, which
    // the tests of recent matches depend on.
    std::shared_ptr<Note> saveNote(const QString& title, const QString& notes, bool active = true)
    {
        auto note = makeRecord<Note>(title);
        note->setNotes(notes);
        note->setActive(active);
        waitForTask(store->storeRecord(note));
        return note;
    }

    // Opens a new store on the same directory, as a restart would. An index build started by init
    // can still be running on return, so callers check isIndexBuilding and wait before they
    // search.
    void reopen()
    {
        closeStore();
        store = std::make_shared<Store>(setPath);
        AppState::instance().setStore(store);
        waitForTask(store->init());
    }

    QString searchDatabasePath() const { return Index::searchDatabasePathFor(databasePath()); }
};

TEST_F(FullTextSearchTest, ASaveIsFoundByItsTitleAndTextsWithASnippetAroundTheHit)
{
    auto note = saveNote("Weekly review", notesOf("Quarterly", "budget numbers"));
    auto task = makeRecord<Task>("Call the bank");
    task->setDescription("Ask about the budget");
    waitForTask(store->storeRecord(task));

    EXPECT_THAT(foundIds("budg"), UnorderedElementsAre(note->id(), task->id()));
    EXPECT_THAT(foundIds("review"), ElementsAre(note->id()));
    EXPECT_THAT(foundIds("quarterly budget"), ElementsAre(note->id())) << "every word must be found";
    // Both words are indexed, but in different records, and one record must hold them all.
    EXPECT_THAT(foundIds("quarterly bank"), IsEmpty());

    const auto hits = find("numbers");
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits.first().title, "Weekly review");
    EXPECT_EQ(hits.first().type, "note");
    // The control characters 2 and 3 mark the start and end of the hit, and plainSnippet leaves
    // them out. A hex escape takes in every hex digit that follows it, so a hit starting with a
    // letter from a to f would need the literal split after \x02.
    EXPECT_THAT(hits.first().snippet.toStdString(), HasSubstr("budget \x02numbers\x03"));
    EXPECT_THAT(hits.first().plainSnippet().toStdString(), HasSubstr("Quarterly budget numbers"));

    note->setNotes(notesOf("Annual", "plan"));
    waitForTask(store->storeRecord(note));
    EXPECT_THAT(foundIds("quarterly"), IsEmpty()) << "the old text is gone";
    EXPECT_THAT(foundIds("annual"), ElementsAre(note->id()));
}

TEST_F(FullTextSearchTest, APersonIsFoundByItsFieldsAndAnOrganizationByItsDescription)
{
    auto person = makePerson("Mira", "Holt");
    person->suppressUpdates = true;
    std::static_pointer_cast<Person>(person)->setCompany("Northwind Traders");
    waitForTask(store->storeRecord(person));
    auto org = makeRecord<Organization>("Acme");
    org->setDescription("Builds northern bridges");
    waitForTask(store->storeRecord(org));

    EXPECT_THAT(foundIds("northwind"), ElementsAre(person->id()));
    EXPECT_THAT(foundIds("north"), UnorderedElementsAre(person->id(), org->id()));
    EXPECT_THAT(foundIds("mira"), ElementsAre(person->id()));
}

TEST_F(FullTextSearchTest, AnArchivedRecordIsFoundOnlyAmongTheArchived)
{
    // Saved as active first, so that the second save has to move the indexed text to the archived
    // state.
    auto note = saveNote("Old plan", notesOf("Harbour", "extension"));
    note->setActive(false);
    waitForTask(store->storeRecord(note));

    EXPECT_THAT(foundIds("harbour"), IsEmpty());
    EXPECT_THAT(foundIds("harbour", 0), ElementsAre(note->id()));
}

TEST_F(FullTextSearchTest, TheBestMatchComesFirst)
{
    auto once = saveNote("Mention", notesOf("one kiwi among many other words here", "and more"));
    auto often = saveNote("Kiwi kiwi", notesOf("kiwi", "kiwi"));
    EXPECT_THAT(foundIds("kiwi"), ElementsAre(often->id(), once->id()));
}

TEST_F(FullTextSearchTest, OnlyTheMostRecentlySavedMatchesOfTheirStateAreRanked)
{
    auto strongest = saveNote("Kiwi kiwi kiwi", notesOf("kiwi", "kiwi"));
    auto archived = saveNote("Kiwi archived", QString(), false);
    // Latest save first: Kiwi three, Kiwi two, Kiwi one.
    QStringList newest;
    for (const char* title : { "Kiwi one", "Kiwi two", "Kiwi three" })
        newest.prepend(saveNote(title, notesOf("kiwi", "mention"))->id());
    // Asks the index directly, because the number of matches to rank is an argument there.
    const auto search = [&](int active, int rankedMatches) {
        return idsOf(waitForTask(store->index()->searchText("kiwi", active, 10, rankedMatches)));
    };

    EXPECT_EQ(search(1, 100).first(), strongest->id());
    // With room for 100 the oldest note wins by its many hits. With room for 2 it is not ranked at
    // all, since the three notes saved after it fill the places first.
    EXPECT_THAT(search(1, 2), UnorderedElementsAre(newest.at(0), newest.at(1)));
    strongest->setTitle("Kiwi kiwi kiwi again");
    waitForTask(store->storeRecord(strongest));
    EXPECT_THAT(search(1, 1), ElementsAre(strongest->id())) << "a save makes it the most recent";
    // Three active notes were saved after the archived one, yet it still gets the single place,
    // because the places are counted within one state.
    EXPECT_THAT(search(0, 1), ElementsAre(archived->id())) << "the archived are counted apart";
}

TEST_F(FullTextSearchTest, SyntaxCharactersNeverFailTheSearch)
{
    auto note = saveNote("Budget", notesOf("NEAR the \"quoted\" words", "a-b"));
    for (const char* words :
         { "\"",         "\"budget",     "budget\"", "*",        "bud*",     "-",         "-budget",
           "NEAR",       "NEAR(budget",  "(",        ")",        "((budget", "budget OR", "AND",
           "NOT budget", "title:budget", "^budget",  "{budget}", "'",        "\\",        "\x01",
           "🙂" }) {
        // An error in the search task is thrown again by the wait, so a query the database cannot
        // parse would show up here.
        EXPECT_NO_THROW(find(QString::fromUtf8(words))) << words;
    }
    EXPECT_THAT(foundIds("\"quoted"), ElementsAre(note->id()));
    EXPECT_THAT(foundIds("near("), ElementsAre(note->id()));
    EXPECT_THAT(foundIds("a-b"), ElementsAre(note->id()));
    // No word is left after the star is removed, and an empty query finds nothing instead of
    // everything.
    EXPECT_THAT(foundIds("*"), IsEmpty());
}

TEST_F(FullTextSearchTest, OnlyTheFirstMegabyteOfAHugeTextIsSearchable)
{
    // "é" takes the last byte under the cap and the first over it, so the cut falls before it.
    const auto cap = static_cast<int>(search_text::kMaxIndexedBytes);
    // Up to the "é" the text is ASCII, so its size in characters is also its size in bytes. The
    // loop ends between cap - 17 and cap - 11, which leaves 10 to 16 places for the run of x that
    // brings the text to cap - 1.
    QString text = QStringLiteral("firstword ");
    while (text.size() < cap - 1 - 16)
        text += QStringLiteral("filler ");
    text += QString(cap - 1 - text.size(), u'x');
    text += QStringLiteral("é tailword");
    ASSERT_EQ(text.toUtf8().indexOf("é"), cap - 1);
    auto huge = saveNote("Huge", QStringLiteral(R"([{"insert":"%1\n"}])").arg(text));
    auto small = saveNote("Small", notesOf("tailword", "firstword"));

    EXPECT_TRUE(search_text::isCut(huge->storedMap()));
    EXPECT_FALSE(search_text::isCut(small->storedMap()));
    // Reads the stored body over a connection of its own. The cast to a blob gives the bytes as
    // they were written, and "(no row)" tells a missing row from an empty body.
    const auto indexedBody = [&] {
        SQLite::Database db(searchDatabasePath().toStdString());
        SQLite::Statement query(db, "SELECT CAST(body AS BLOB) FROM texts WHERE id = ?");
        query.bind(1, huge->id().toStdString());
        return query.executeStep() ? query.getColumn(0).getString() : std::string("(no row)");
    };
    // The same checks run on what the save wrote and then on what a rebuild reads from the entry
    // files, as both must cut at the same byte.
    const struct
    {
        const char* name;
        std::function<void()> index;
    } cases[] = {
        { "saved", [] {} },
        { "rebuilt",
          [&] {
              waitForTask(store->buildIndex());
              waitForTask(store->waitForIndexBuild());
          } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.index();
        EXPECT_EQ(indexedBody(), text.toUtf8().left(cap - 1).toStdString());
        EXPECT_THAT(foundIds("firstword"), UnorderedElementsAre(huge->id(), small->id()));
        EXPECT_THAT(foundIds("tailword"), ElementsAre(small->id()));
        EXPECT_THAT(foundIds("xxx"), ElementsAre(huge->id())) << "the last word before the cut";
        const auto hits = find("huge");
        ASSERT_EQ(hits.size(), 1);
        // The word is in the title alone, so the snippet shows the start of the body without
        // marks.
        EXPECT_EQ(hits.first().snippet.toStdString(),
                  "firstword filler filler filler filler filler filler filler filler filler filler filler…");
    }
}

TEST_F(FullTextSearchTest, ARebuildFillsItFromTheEntryFiles)
{
    auto note = saveNote("Rebuilt", notesOf("Lighthouse", "keeper"));
    waitForTask(store->buildIndex());
    EXPECT_EQ(waitForTask(store->waitForIndexBuild()), 1);
    EXPECT_THAT(foundIds("lighthouse"), ElementsAre(note->id()));
}

TEST_F(FullTextSearchTest, AMissingOrDamagedFullTextFileIsMadeAgainAndFilled)
{
    auto note = saveNote("Kept", notesOf("Saffron", "rice"));
    const struct
    {
        const char* name;
        // Without a value the file stays missing. The 8192 letters do not begin with the header of
        // an SQLite file, so they cannot be read as a database.
        std::optional<QByteArray> content;
    } cases[] = { { "deleted", std::nullopt }, { "damaged", QByteArray(8192, 'x') } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeStore();
        // SQLite keeps its write-ahead log and shared memory beside the database under these
        // suffixes. Left behind, they would belong to a file that no longer exists.
        for (const char* suffix : { "", "-wal", "-shm" })
            QFile::remove(searchDatabasePath() + suffix);
        if (c.content) {
            QFile file(searchDatabasePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.content);
        }
        reopen();
        ASSERT_TRUE(store->isIndexBuilding());
        EXPECT_EQ(waitForTask(store->waitForIndexBuild()), 1);
        EXPECT_THAT(foundIds("saffron"), ElementsAre(note->id()));
    }

    reopen();
    EXPECT_FALSE(store->isIndexBuilding()) << "a full-text index in step with the index is used as it is";
}

TEST_F(FullTextSearchTest, ARebuildThatNeverEndedIsDoneAgainAtTheNextOpen)
{
    auto note = saveNote("Kept", notesOf("Juniper", "berries"));
    // The load is begun and never ended, as if the program had stopped in the middle. The mark it
    // leaves must outlive the store, since the next open has to see it and rebuild from both entry
    // files.
    waitForTask(store->index()->beginBulkLoad());
    auto during = saveNote("During", notesOf("Juniper", "bush"));
    EXPECT_THAT(foundIds("juniper"), ElementsAre(note->id())) << "texts wait for the end of the load";

    reopen();
    ASSERT_TRUE(store->isIndexBuilding());
    EXPECT_EQ(waitForTask(store->waitForIndexBuild()), 2);
    EXPECT_THAT(foundIds("juniper"), UnorderedElementsAre(note->id(), during->id()));
}

TEST_F(FullTextSearchTest, AFullTextFileDeletedWhileOpenIsMadeAgainByTheNextSave)
{
    auto first = saveNote("First", notesOf("Cobalt", "blue"));
    // On POSIX systems an open connection goes on working with a removed file, so the loss has to
    // be noticed from the missing path.
    ASSERT_TRUE(QFile::remove(searchDatabasePath()));

    auto second = saveNote("Second", notesOf("Cobalt", "green"));
    EXPECT_TRUE(QFileInfo::exists(searchDatabasePath()));
    // Waiting without a build is an error, so this also shows that the save started one. The build
    // brings back the first note, whose text was in the deleted file.
    waitForTask(store->waitForIndexBuild());
    EXPECT_THAT(foundIds("cobalt"), UnorderedElementsAre(first->id(), second->id()));
}

} // namespace
