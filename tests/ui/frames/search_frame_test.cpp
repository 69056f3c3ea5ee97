/*
 * Drives the search page through its widgets against seeded records: typing, the search button,
 * the titles or everything choice, the active box, row clicks and the record card beside the list.
 * Results and records arrive asynchronously, so a test sets up a signal spy before it acts and
 * then waits on resultsShown or recordShown; where no signal is due it calls settle() or polls.
 * The pages opened through the fixture share one SearchLastQuery, which lets a query and its
 * choices outlive the page that made them.
 */
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "support/settle.h"
#include "ui/frames/search_frame.h"
#include "ui/record_set_fixture.h"
#include "ui/shell/main_screen.h"
#include "ui/views/record_view.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/views/search_result_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QDate kDay(2024, 3, 1);

class SearchFrameTest : public RecordSetTest
{
protected:
    // The caller owns the page, so resetting the pointer is how a test leaves it. The window has
    // to be active before the tests send keys and clicks as a user would. The check is an EXPECT
    // because googletest's ASSERT macros cannot be used in a function that returns a value.
    std::unique_ptr<SearchFrame> openPage()
    {
        auto frame = std::make_unique<SearchFrame>(_lastQuery);
        frame->resize(1000, 700);
        frame->show();
        QApplication::setActiveWindow(frame.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        return frame;
    }

    // Types the query and presses Enter, then waits for the results.
    static void searchByKeyboard(SearchFrame& frame, const QString& query)
    {
        // The spy must exist before the Return key is sent: a signal emitted during the key click
        // would otherwise be missed, and the wait would run its full ten seconds.
        QSignalSpy shown(&frame, &SearchFrame::resultsShown);
        QLineEdit* edit = frame.searchField()->lineEdit();
        // Clearing first lets one page be searched several times; without it the new query would
        // be appended to the last one.
        edit->clear();
        QTest::keyClicks(edit, query);
        QTest::keyClick(edit, Qt::Key_Return);
        // A query without a word is answered at once, before any wait.
        EXPECT_TRUE(!shown.isEmpty() || shown.wait(10000)) << "no results for " << query.toStdString();
    }

    // Starts a search without waiting for it.
    static void searchLater(SearchFrame& frame, const QString& query)
    {
        // The page and the text are parameters, not captures: parameters are copied into the
        // coroutine's frame, while the lambda object is gone at the end of this statement and its
        // captures with it. QCoro tasks start at once and run on when the returned task is
        // dropped, so the search is already under way when this returns.
        [](QPointer<SearchFrame> page, QString text) -> QCoro::Task<void> {
            if (page)
                co_await page->_performSearch(std::move(text));
        }(&frame, query);
    }

    // Reads the list widget and not frame.results(), so the tests compare what the user sees, in
    // the order shown.
    static QStringList rowTitles(const SearchFrame& frame)
    {
        QStringList titles;
        for (int row = 0; row < frame.resultList()->count(); ++row)
            titles.append(frame.resultList()->item(row)->text());
        return titles;
    }

    // visualItemRect answers in viewport coordinates, so the click goes to the viewport and not to
    // the list around it. The row must already be there, so call this only after the results have
    // been shown.
    static void clickRow(SearchFrame& frame, int row)
    {
        SearchResultList* list = frame.resultList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }

    // Lives as long as the fixture, which googletest builds anew for each test: pages opened one
    // after another in a test see the same query, and nothing leaks into the next test.
    std::shared_ptr<SearchLastQuery> _lastQuery = std::make_shared<SearchLastQuery>();
};

} // namespace

TEST_F(SearchFrameTest, FindsTitlesInTitleOrderAndTheActiveBoxChoosesArchivedOnes)
{
    // Seeded out of title order, so that a list in seeding order would fail. The last argument of
    // false makes "Absent" an archived record.
    seed<Note>(kDay, QStringLiteral("Lab"));
    seed<Task>(kDay, QStringLiteral("ABC"));
    seed<Project>(kDay, QStringLiteral("Zebra"));
    seed<Note>(kDay, QStringLiteral("Absent"), false);
    auto frame = openPage();
    EXPECT_TRUE(frame->placeholder()->isVisible());
    EXPECT_EQ(frame->placeholder()->text(), QStringLiteral("Select a record to view details"));

    // Case is ignored and the match may lie inside a title: "ab" finds "ABC" at its start and
    // "Lab" at its end. "Zebra" lacks it, and "Absent" has it but is archived.
    searchByKeyboard(*frame, QStringLiteral("ab"));
    EXPECT_EQ(rowTitles(*frame), (QStringList { QStringLiteral("ABC"), QStringLiteral("Lab") }));
    EXPECT_EQ(frame->lastQuery(), QStringLiteral("ab"));

    // The box alone does not search.
    QTest::mouseClick(frame->activeBox(), Qt::LeftButton, {}, QPoint(8, frame->activeBox()->height() / 2));
    EXPECT_FALSE(frame->activeFilter());
    ASSERT_TRUE(settle());
    EXPECT_EQ(rowTitles(*frame), (QStringList { QStringLiteral("ABC"), QStringLiteral("Lab") }));

    // The search button searches with the field's text, among archived records only.
    QSignalSpy shown(frame.get(), &SearchFrame::resultsShown);
    // The field still holds "ab", so the changed box is the only difference from the first search,
    // and "Absent" is now the only match.
    QTest::mouseClick(frame->searchField()->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_EQ(rowTitles(*frame), QStringList { QStringLiteral("Absent") });

    frame->activeBox()->setChecked(true);
    // Return in an empty field lists all active records, "Zebra" included. Merely emptying the
    // field lists nothing, as the typing test below checks.
    searchByKeyboard(*frame, QString());
    EXPECT_EQ(rowTitles(*frame),
              (QStringList { QStringLiteral("ABC"), QStringLiteral("Lab"), QStringLiteral("Zebra") }));
}

TEST_F(SearchFrameTest, ResultRowsShowTheIconOfTheirKind)
{
    // The lookup is case-sensitive: "task" has its own icon, while "Task" falls through to "error"
    // like the empty type. For "org", "meeting" and "project" the icon's name differs from the
    // type's.
    const struct
    {
        const char* type;
        const char* ligature;
    } cases[] = { { "person", "person" },        { "note", "note" }, { "org", "business" },
                  { "meeting", "meeting_room" }, { "task", "task" }, { "project", "work" },
                  { "Task", "error" },           { "", "error" } };
    for (const auto& c : cases)
        EXPECT_EQ(SearchFrame::_getIconForRecordType(QString::fromLatin1(c.type)),
                  QString::fromLatin1(c.ligature))
            << c.type;
}

TEST_F(SearchFrameTest, ARenameInTheSelectedCardReachesTheResultsAfterTheSave)
{
    seed<Note>(kDay, QStringLiteral("Lab"));
    seed<Task>(kDay, QStringLiteral("ABC"));
    auto frame = openPage();
    searchByKeyboard(*frame, QStringLiteral("ab"));

    QSignalSpy recordShown(frame.get(), &SearchFrame::recordShown);
    // Row 1 is "Lab", since "ABC" sorts before it although it was seeded later.
    clickRow(*frame, 1);
    ASSERT_TRUE(recordShown.wait(10000));
    RecordView* card = frame->selectedCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->expanded());
    EXPECT_EQ(card->record()->title(), QStringLiteral("Lab"));
    EXPECT_FALSE(frame->placeholder()->isVisible());

    card->setTitle(QStringLiteral("Lab notes"));
    // Polled because the row changes only once the record has been saved. "Lab notes" still sorts
    // after "ABC", so the order stays the same.
    EXPECT_TRUE(waitUntil([&] {
        return rowTitles(*frame) == QStringList { QStringLiteral("ABC"), QStringLiteral("Lab notes") };
    }));

    // Another selection replaces the card.
    clickRow(*frame, 0);
    // wait() is satisfied only by a signal that arrives during the call, so the one recorded for
    // the first selection does not count here.
    ASSERT_TRUE(recordShown.wait(10000));
    EXPECT_EQ(frame->selectedCard()->record()->title(), QStringLiteral("ABC"));
    // The replaced card may linger until the event loop deletes it, so the count is polled until a
    // single RecordView is left under the page.
    EXPECT_TRUE(waitUntil([&] { return frame->findChildren<RecordView*>().size() == 1; }));
}

TEST_F(SearchFrameTest, AResultWhoseRecordHasGoneLeavesTheDetailPaneAsItWas)
{
    // Both titles contain "kept", and the shorter one sorts first: row 0 is the record that stays,
    // row 1 the one that goes.
    const auto kept = seed<Note>(kDay, QStringLiteral("Kept"));
    const auto gone = seed<Note>(kDay, QStringLiteral("Kept too"));
    auto frame = openPage();
    searchByKeyboard(*frame, QStringLiteral("kept"));
    QSignalSpy recordShown(frame.get(), &SearchFrame::recordShown);
    clickRow(*frame, 0);
    ASSERT_TRUE(recordShown.wait(10000));

    // The file is removed behind the page's back, so the list still offers the row. Asserting on
    // the removal also proves that the record had a file to lose.
    ASSERT_TRUE(QFile::remove(AppState::instance().store()->entryFilePath(*gone)));
    clickRow(*frame, 1);
    // The test does not count on a recordShown for a record that cannot be read, so it lets
    // pending work finish and then checks that the first card is still there.
    ASSERT_TRUE(settle());
    ASSERT_NE(frame->selectedCard(), nullptr);
    EXPECT_EQ(frame->selectedCard()->record()->id(), kept->id());
}

TEST_F(SearchFrameTest, QueriesAreTextNotSql)
{
    seed<Note>(kDay, QStringLiteral("Lab"));
    seed<Note>(kDay, QStringLiteral("O'Brien \"quoted\" C:\\path"));
    auto frame = openPage();
    // Quotes, backslashes and semicolons match as plain characters, but "_" stands for any one
    // character and "%" for any run: "L_b" finds "Lab", and "%" finds both notes. The query with a
    // null character must find nothing; were it cut off at the null, "ab" would find "Lab".
    const struct
    {
        QString query;
        QStringList titles;
    } cases[] = {
        { QStringLiteral("L_b"), { QStringLiteral("Lab") } },
        { QStringLiteral("%"), { QStringLiteral("Lab"), QStringLiteral("O'Brien \"quoted\" C:\\path") } },
        { QStringLiteral("'Brien \"quoted\" C:\\p"), { QStringLiteral("O'Brien \"quoted\" C:\\path") } },
        { QStringLiteral("'; DROP TABLE records; --"), {} },
        { QStringLiteral("ab") + QChar(0) + QStringLiteral("x"), {} },
        { QString(10000, QLatin1Char('a')), {} },
    };
    for (const auto& c : cases) {
        // Calls the search directly, so the null character and the long text reach it without
        // passing through the line edit.
        waitForTask(frame->_performSearch(c.query));
        QStringList titles;
        for (const SearchRecord& result : frame->results())
            titles.append(result.title);
        // Shortened and percent-encoded so that the null character and the 10,000 letters leave a
        // readable failure message.
        EXPECT_EQ(titles, c.titles) << c.query.left(40).toUtf8().toPercentEncoding().toStdString();
    }
    // A plain search still finds its record, so the DROP TABLE text was not run as a statement.
    waitForTask(frame->_performSearch(QStringLiteral("Lab")));
    EXPECT_EQ(frame->results().size(), 1);
}

TEST_F(SearchFrameTest, LeavingThePageWhileASearchOrASelectionRunsIsHarmless)
{
    const auto note = seed<Note>(kDay, QStringLiteral("Lab"));
    auto frame = openPage();
    searchByKeyboard(*frame, QStringLiteral("Lab"));
    QSignalSpy recordShown(frame.get(), &SearchFrame::recordShown);
    clickRow(*frame, 0);
    ASSERT_TRUE(recordShown.wait(10000));
    // Keeps the record alive after the page and its card are gone, so that it can be edited below.
    const KSRecordPtr shown = frame->selectedCard()->record();

    // A search and a selection are started and the page is destroyed with no wait between them, so
    // either may still be running. settle() then gives whatever is left the chance to resume
    // without its page.
    QTest::keyClick(frame->searchField()->lineEdit(), Qt::Key_Return);
    clickRow(*frame, 0);
    frame.reset();
    ASSERT_TRUE(settle());

    // The record shown on the page still saves, and nothing listens for it any more.
    SaveWatch saves(shown);
    shown->setTitle(QStringLiteral("Lab 2"));
    EXPECT_TRUE(saves.waitFor());
    // The query was stored in the shared object, which the fixture still holds.
    EXPECT_EQ(_lastQuery->text, QStringLiteral("Lab"));
}

TEST_F(SearchFrameTest, ReturningToThePageShowsTheQueryTheChoiceTheResultsAndTheRecordAgain)
{
    seed<Note>(kDay, QStringLiteral("Lab"));
    seed<Note>(kDay, QStringLiteral("Lab archived"), false);
    QWidget root;
    MainScreen* screen = showMainScreen(root, QSize(1200, 800));

    // Index 1 opens the search page; index 0, used further down, leaves it.
    screen->_onItemTapped(1);
    auto* page = qobject_cast<SearchFrame*>(screen->currentPage());
    ASSERT_NE(page, nullptr);
    // Clicks 8 pixels from the left edge, on the button's indicator. Radio buttons and check boxes
    // react only on their indicator and label, so the centre of a widget stretched wide could
    // miss.
    QTest::mouseClick(page->everythingButton(), Qt::LeftButton, {},
                      QPoint(8, page->everythingButton()->height() / 2));
    page->activeBox()->setChecked(false);
    // With the active box off, "Lab" finds only "Lab archived", so row 0 is that record.
    searchByKeyboard(*page, QStringLiteral("Lab"));
    QSignalSpy recordShown(page, &SearchFrame::recordShown);
    clickRow(*page, 0);
    ASSERT_TRUE(recordShown.wait(10000));
    const QString shownId = page->selectedCard()->record()->id();

    screen->_onItemTapped(0);
    screen->_onItemTapped(1);
    // The page is fetched again because the earlier pointer may refer to a page that was destroyed
    // on leaving.
    page = qobject_cast<SearchFrame*>(screen->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->searchField()->text(), QStringLiteral("Lab"));
    EXPECT_TRUE(page->everythingButton()->isChecked());
    EXPECT_EQ(page->searchField()->lineEdit()->placeholderText(), QStringLiteral("Titles and text"));
    EXPECT_FALSE(page->activeBox()->isChecked());
    EXPECT_EQ(rowTitles(*page), QStringList { QStringLiteral("Lab archived") });
    EXPECT_TRUE(page->resultList()->archived());
    // The query and the rows are there as soon as the page returns, but the card may follow later,
    // so it is polled.
    ASSERT_TRUE(waitUntil([&] { return page->selectedCard() != nullptr; }));
    EXPECT_EQ(page->selectedCard()->record()->id(), shownId);
    EXPECT_FALSE(page->placeholder()->isVisible());
}

TEST_F(SearchFrameTest, TypingSearchesOnceTheKeysPauseAndANewerSearchReplacesARunningOne)
{
    seed<Note>(kDay, QStringLiteral("Lab"));
    seed<Note>(kDay, QStringLiteral("Labrador"));
    seed<Task>(kDay, QStringLiteral("Zebra"));
    auto frame = openPage();
    QLineEdit* edit = frame->searchField()->lineEdit();
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Titles"));
    EXPECT_EQ(frame->activeBox()->text(), QStringLiteral("Active only"));

    QSignalSpy shown(frame.get(), &SearchFrame::resultsShown);
    QTest::keyClicks(edit, QStringLiteral("Lab"));
    EXPECT_TRUE(shown.isEmpty()) << "nothing while the keys come";
    ASSERT_TRUE(shown.wait(10000));
    // Waits two more typing pauses after the first results, so that a second search started by the
    // same keys would have had time to show.
    QTest::qWait(static_cast<int>(SearchField::typingPause().count()) * 2);
    EXPECT_EQ(shown.count(), 1) << "one search for the three keys";
    EXPECT_EQ(rowTitles(*frame), (QStringList { QStringLiteral("Lab"), QStringLiteral("Labrador") }));

    // Two searches in flight: only the newer one shows.
    shown.clear();
    // Both searches start before the event loop runs again. "Zeb" would list "Zebra" and "rador"
    // only "Labrador", so the list tells which one won, and a count of one shows that the older
    // search stayed silent.
    searchLater(*frame, QStringLiteral("Zeb"));
    searchLater(*frame, QStringLiteral("rador"));
    ASSERT_TRUE(shown.wait(10000));
    ASSERT_TRUE(settle());
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(rowTitles(*frame), QStringList { QStringLiteral("Labrador") });
    EXPECT_EQ(frame->lastQuery(), QStringLiteral("rador"));

    // Emptying the field empties the list without listing everything.
    shown.clear();
    edit->selectAll();
    // Deletes by key and not by clear(), so the change takes the same path as a user's typing,
    // pause included.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::qWait(static_cast<int>(SearchField::typingPause().count()) * 2);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(frame->resultList()->count(), 0);
}

TEST_F(SearchFrameTest, ANewSearchWhoseResultsLackTheShownRecordClearsTheDetailPane)
{
    seed<Note>(kDay, QStringLiteral("Lab"));
    seed<Note>(kDay, QStringLiteral("Lab two"));
    seed<Task>(kDay, QStringLiteral("Zebra"));
    auto frame = openPage();
    searchByKeyboard(*frame, QStringLiteral("Lab"));
    QSignalSpy recordShown(frame.get(), &SearchFrame::recordShown);
    // Row 1 is "Lab two". The search for "two" still returns it, so its card stays; "Zeb" returns
    // only "Zebra", so the card goes and the placeholder comes back.
    clickRow(*frame, 1);
    ASSERT_TRUE(recordShown.wait(10000));

    searchByKeyboard(*frame, QStringLiteral("two"));
    EXPECT_NE(frame->selectedCard(), nullptr) << "the results still hold it";
    searchByKeyboard(*frame, QStringLiteral("Zeb"));
    EXPECT_EQ(frame->selectedCard(), nullptr);
    EXPECT_TRUE(frame->placeholder()->isVisible());
}

TEST_F(SearchFrameTest, ATextTooLongToSearchForIsReportedAndTheResultsStay)
{
    seed<Note>(kDay, QStringLiteral("Lab"));
    auto frame = openPage();
    searchByKeyboard(*frame, QStringLiteral("Lab"));
    ASSERT_EQ(rowTitles(*frame), QStringList { QStringLiteral("Lab") });

    // Within the field's length, but three bytes a character: past SQLite's pattern limit.
    QSignalSpy errors(&errorNotifier(), &ErrorNotifier::valueChanged);
    // 20,000 characters take 60,000 bytes in UTF-8, above SQLite's default limit of 50,000 bytes
    // for a LIKE pattern, though the character count alone is below it.
    frame->searchField()->lineEdit()->setText(QString(20000, QChar(0x20AC)));
    QTest::keyClick(frame->searchField()->lineEdit(), Qt::Key_Return);

    const QString expected = QStringLiteral(
        "Search failed: The search text is too long to search for; search for a shorter part of it");
    // qWaitFor tests its condition before waiting, so an error raised during the key click is
    // caught as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.last().at(1).toString(), expected);
    EXPECT_EQ(rowTitles(*frame), QStringList { QStringLiteral("Lab") });
}

TEST_F(SearchFrameTest, EverythingFindsTheWordsOfNotesWithASnippetAndTheChoiceSearchesAgain)
{
    auto note = seed<Note>(kDay, QStringLiteral("Weekly review"));
    note->suppressUpdates = true;
    // The notes are a JSON list of inserts. The searched word stands only in the inserted text,
    // not in the title, and storeNow writes it before the page opens.
    note->setNotes(QStringLiteral(R"([{"insert":"Quarterly harbour budget\n"}])"));
    storeNow(note);
    seed<Task>(kDay, QStringLiteral("Harbour visit"));
    auto frame = openPage();
    EXPECT_TRUE(frame->titlesButton()->isChecked());

    searchByKeyboard(*frame, QStringLiteral("harbour"));
    EXPECT_EQ(rowTitles(*frame), QStringList { QStringLiteral("Harbour visit") });

    QSignalSpy shown(frame.get(), &SearchFrame::resultsShown);
    QTest::mouseClick(frame->everythingButton(), Qt::LeftButton, {},
                      QPoint(8, frame->everythingButton()->height() / 2));
    ASSERT_TRUE(shown.wait(10000)) << "choosing Everything searches the field's text again";
    EXPECT_TRUE(frame->searchesEverything());
    ASSERT_EQ(frame->results().size(), 2);
    // The order of the two results is not assumed: the note's row is looked up by id, title and
    // type. indexOf gives -1 if it is missing, and the assertion then stops the test before that
    // is used as an index.
    const qsizetype noteRow
        = frame->results().indexOf(SearchRecord { note->id(), note->title(), note->type() });
    ASSERT_GE(noteRow, 0);
    // Snippets run parallel to the results, by index. The characters 2 and 3 bracket the matched
    // word, and the tooltip has to show the text without them. In such a literal a marker must not
    // be followed directly by a hex digit such as "b", which would become part of the escape.
    EXPECT_EQ(frame->snippets().at(noteRow), QStringLiteral("Quarterly \x02harbour\x03 budget\n"));
    EXPECT_TRUE(frame->resultList()->item(int(noteRow))->toolTip().contains("Quarterly harbour budget"));

    // Query syntax is only text here: no error reaches the banner.
    QSignalSpy errors(&errorNotifier(), &ErrorNotifier::valueChanged);
    // Quotes, NEAR, parentheses, minus and star are operators in SQLite's full-text syntax, and
    // unbalanced ones would be syntax errors if passed on raw. The lone ")" holds no word at all,
    // so it takes the path that answers at once.
    for (const QString& words : { QStringLiteral("\"harbour"), QStringLiteral("NEAR(("),
                                  QStringLiteral("-budget*"), QStringLiteral(")") })
        searchByKeyboard(*frame, words);
    EXPECT_EQ(errors.count(), 0);

    // The choice lives on with the last query.
    frame.reset();
    // The first page is destroyed before this one is built, so the choice comes from the shared
    // last query and not from a live widget.
    frame = openPage();
    EXPECT_TRUE(frame->everythingButton()->isChecked());
}
