/*
 * Checks a scrolling list of record cards: which rows have cards, where the cards sit, what order
 * Tab takes, and what survives a new reading or a scroll away. Each test starts a reading, appends
 * rows under the token it returned, in most cases finishes it, and compares the list with
 * positions computed here from row states. One fixture fills a long list with closed notes;
 * another derives from it and lists rows as index data, whose records a coroutine then reads from
 * memory. Cards are built, moved and deleted partly in later event loop passes, so tests wait or
 * settle before looking.
 */
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/search_record.h"
#include "core/store/index_record.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "ui/frames/record_list.h"
#include "ui/record_set_fixture.h"
#include "ui/views/record_view.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

namespace {

// Carries no state, so tests on this fixture make a RecordList of their own, sized to suit the
// case. The fixtures that share a list derive from it.
class RecordListTest : public RecordSetTest
{
};

KSRecordPtr note()
{
    return std::make_shared<Note>();
}

// Compared with the real card geometry on all four sides, so it has to equal the margin the list
// itself uses. A viewport 600 wide gives cards at x = 8 that are 600 - 16 = 584 wide.
constexpr int kMargin = 8;

// Cards have just these two heights, which lets a position be computed from the expanded flags
// alone, also for rows that have no card at the moment.
int heightOf(bool expanded)
{
    return expanded ? RecordView::kExpandedHeight : RecordView::kCollapsedHeight;
}

// Where the card of a row belongs: below the margin and the rows above, across the viewport.
QRect expectedGeometry(RecordList& list, int row)
{
    // With row 1 open and row 0 closed, row 2 starts at 8 + collapsed + expanded height. The rows
    // touch: there is no gap between cards, and the margin is counted once at the top.
    int top = kMargin;
    for (int above = 0; above < row; ++above)
        top += heightOf(list.isExpandedAt(above));
    return { kMargin, top, list.viewport()->width() - 2 * kMargin, heightOf(list.isExpandedAt(row)) };
}

int rowsHeight(RecordList& list)
{
    // Counts the margin above the first row and the one below the last, so an empty list gives 16.
    // The list's widget can be taller than this, as it fills at least the viewport; callers with
    // few rows take the larger of the two.
    int height = 2 * kMargin;
    for (int row = 0; row < list.count(); ++row)
        height += heightOf(list.isExpandedAt(row));
    return height;
}

// Every built card sits at its row; returns the rows that have one.
std::vector<int> checkBuiltCards(RecordList& list)
{
    std::vector<int> built;
    for (int row = 0; row < list.count(); ++row) {
        // builtCardAt only looks, while cardAt builds a card that isn't there. Using cardAt here
        // would fill in the very gaps the callers want to see.
        RecordView* card = list.builtCardAt(row);
        if (!card)
            continue;
        built.push_back(row);
        EXPECT_EQ(card->parentWidget(), list.widget());
        EXPECT_EQ(card->geometry(), expectedGeometry(list, row)) << "row " << row;
        EXPECT_EQ(card->record(), list.recordAt(row));
        // Stripes follow the row and not the record: row 0 gets 1, row 1 gets 2, row 2 gets 1
        // again. A card that moves to another row may have to change its stripe.
        EXPECT_EQ(card->stripe(), row % 2 + 1) << "row " << row;
    }
    return built;
}

// The rows of the cards that hold the window's tab stops, in focus chain order, repeats merged.
std::vector<int> rowsInFocusOrder(RecordList& list)
{
    std::vector<int> rows;
    QWidget* window = list.window();
    // The focus chain is a ring through the widgets of the window, so the walk ends when it comes
    // back to the window itself.
    for (QWidget* widget = window->nextInFocusChain(); widget != window;
         widget = widget->nextInFocusChain()) {
        if (!(widget->focusPolicy() & Qt::TabFocus))
            continue;
        for (int row = 0; row < list.count(); ++row) {
            RecordView* card = list.builtCardAt(row);
            // Only neighbouring repeats merge. If a part of row 0 came after row 1 in the chain,
            // the result would be 0, 1, 0, which no longer equals the ascending list of built
            // rows, so misplaced widgets show up.
            if (card && card->isAncestorOf(widget) && (rows.empty() || rows.back() != row))
                rows.push_back(row);
        }
    }
    return rows;
}

int rowOfFocus(RecordList& list)
{
    for (int row = 0; row < list.count(); ++row) {
        RecordView* card = list.builtCardAt(row);
        // With no focus widget, isAncestorOf gets null and returns false, so the result is -1, the
        // same as for focus outside the cards. Callers read -1 as having left the list.
        if (card && card->isAncestorOf(QApplication::focusWidget()))
            return row;
    }
    return -1;
}

// The rows the keyboard visits from `start` pressing `key` until it leaves the list or has visited
// `maxRows` rows, the list's passes running between the presses.
std::vector<int> visitRows(RecordList& list, QWidget* start, Qt::Key key, int maxRows = 1000)
{
    start->setFocus(key == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    std::vector<int> rows;
    // The press limit ends the loop if focus gets stuck in a row: 80 rows allow 1600 presses. A
    // card may take several presses to cross, up to 20 on average.
    for (int presses = 0; presses < 20 * maxRows && rowOfFocus(list) >= 0; ++presses) {
        if (rows.empty() || rows.back() != rowOfFocus(list))
            rows.push_back(rowOfFocus(list));
        // Stops before another key press, so focus is still in the last row reported.
        if (static_cast<int>(rows.size()) == maxRows)
            break;
        QTest::keyClick(QApplication::focusWidget(), key);
        // Lets the list build the cards, or read the records, that the next press needs. Without
        // it the keys would outrun the list and Tab would find no card to go to.
        QCoreApplication::processEvents();
    }
    return rows;
}

std::vector<int> builtRows(RecordList& list)
{
    std::vector<int> rows;
    for (int row = 0; row < list.count(); ++row) {
        if (list.builtCardAt(row))
            rows.push_back(row);
    }
    return rows;
}

QTabWidget* tabsOf(RecordView* card)
{
    // The body may be the tab widget or may contain it. The card must already have a body, which
    // it gets once it is both open and shown; a null body would be dereferenced here.
    auto* tabs = qobject_cast<QTabWidget*>(card->body());
    return tabs ? tabs : card->body()->findChild<QTabWidget*>();
}

// Lets the list's passes run and the cards it gave back go.
void settle()
{
    // Work done in one pass can post more for the next, such as a scroll that leads to a card
    // being given back, hence several rounds. Deferred deletes need sending by name, because
    // processEvents outside a running event loop leaves them queued, and QPointers to dropped
    // cards would not turn null.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A list of `rows` closed notes in a window too short for more than a few of them.
class LongRecordListTest : public RecordListTest
{
protected:
    void fill(int rows)
    {
        _list.resize(600, 300);
        _list.show();
        // Keyboard focus needs an active window, so the list is activated before rows go in. The
        // assertion leaves only this helper when it fails; the calling test goes on.
        QApplication::setActiveWindow(&_list);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&_list));
        const quint64 reading = _list.startReading();
        for (int row = 0; row < rows; ++row) {
            // Keeps the records in row order, so _records[row] is the record first put at that
            // row. Tests use it to tell which record a row should show.
            _records.push_back(note());
            _list.append(reading, _records.back(), false);
        }
        _list.finishReading(reading);
        settle();
    }

    void scrollTo(int value)
    {
        // Setting the value alone leaves the cards for the new position to a later pass, so the
        // list must settle before anything is checked.
        _list.verticalScrollBar()->setValue(value);
        settle();
    }

    // Down to the end and back to the top in steps of half a screen; returns the most cards alive
    // at any step, checking that each was where it belongs.
    std::size_t scrollDownAndBack()
    {
        QScrollBar* bar = _list.verticalScrollBar();
        std::size_t most = 0;
        const auto step = [&](int value) {
            // Counting the RecordView children against the rows with cards finds cards that the
            // list has let go of but that are still alive. This works because scrollTo has already
            // delivered the deferred deletes.
            scrollTo(value);
            most = std::max(most, checkBuiltCards(_list).size());
            EXPECT_EQ(static_cast<std::size_t>(_list.findChildren<RecordView*>().size()),
                      builtRows(_list).size());
        };
        // Half a screen per step keeps neighbouring views overlapping: a viewport 300 high stops
        // at 0, 150, 300 and so on. The maximum is read again on each turn, since the height of
        // the content may change on the way.
        for (int value = 0; value < bar->maximum(); value += _list.viewport()->height() / 2)
            step(value);
        for (int value = bar->maximum(); value > 0; value -= _list.viewport()->height() / 2)
            step(value);
        // The upward loop ends above 0, so the top needs a step of its own. Callers rely on the
        // list being back at the top afterwards.
        step(0);
        return most;
    }

    RecordList _list;
    std::vector<KSRecordPtr> _records;
};

// Records held in memory and read by id as a page's reader reads them from the store, every
// reading of rows noted.
struct MemoryRecords
{
    // An id that isn't in here stands for a record that cannot be read.
    QHash<QString, KSRecordPtr> byId;
    // One entry per call of the reader, holding the ids asked for, including those that yield no
    // record. The number of entries tells whether a step caused another reading.
    std::vector<QStringList> reads;
};

// Takes its arguments by value because a coroutine keeps them in its own frame; references could
// outlive what the caller passed.
QCoro::Task<RecordListing> readFromMemory(std::shared_ptr<MemoryRecords> memory, QList<IndexRecordPtr> rows)
{
    RecordListing listing;
    QStringList ids;
    for (const IndexRecordPtr& row : rows) {
        ids.append(row->id());
        // An unknown id is left out of the listing without an error, so the result can be shorter
        // than the request and the list has to match records to rows by more than position.
        if (KSRecordPtr record = memory->byId.value(row->id()))
            listing.records.append(std::move(record));
    }
    memory->reads.push_back(ids);
    co_return listing;
}

// A long list whose rows hold index data alone until their records are read from memory.
class UnreadRecordListTest : public LongRecordListTest
{
protected:
    void fillUnread(int rows, const QSet<int>& unreadable = {})
    {
        _list.resize(600, 300);
        _list.show();
        QApplication::setActiveWindow(&_list);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&_list));
        for (int row = 0; row < rows; ++row) {
            _records.push_back(note());
            _rows.append(IndexRecord::fromRecord(*_records.back()));
            // An unreadable row is still listed, and still has its entry in _records, but the
            // reader won't find it. That keeps the indexes of _records and _rows equal.
            if (!unreadable.contains(row))
                _memory->byId.insert(_records.back()->id(), _records.back());
        }
        readAgain();
    }

    void setReader()
    {
        // The lambda shares ownership of the memory, so the reader stays usable for as long as the
        // list holds it. Both callers set it after startReading and before the first row is
        // appended.
        _list.setRecordReader(AppState::instance().store(), [memory = _memory](QList<IndexRecordPtr> rows) {
            return readFromMemory(memory, std::move(rows));
        });
    }

    void readAgain()
    {
        const quint64 reading = _list.startReading();
        setReader();
        for (const IndexRecordPtr& row : _rows)
            _list.appendUnread(reading, row);
        // The rows near the view get their records before the reading finishes, so cards kept from
        // the reading before can be taken over by their rows. Ending the reading lets go of what
        // no row has claimed.
        waitForTask(_list.readRowsNearView());
        _list.finishReading(reading);
        settle();
    }

    int rowsRead() const
    {
        int read = 0;
        // A row counts as read while the list holds its record object; rows with index data alone
        // give null.
        for (int row = 0; row < _list.count(); ++row)
            read += _list.recordAt(row) ? 1 : 0;
        return read;
    }

    QList<IndexRecordPtr> _rows;
    std::shared_ptr<MemoryRecords> _memory = std::make_shared<MemoryRecords>();
};

} // namespace

TEST_F(RecordListTest, OnlyTheLatestReadingFillsTheList)
{
    RecordList list;
    const quint64 first = list.startReading();
    EXPECT_TRUE(list.appendRead(first, note()));
    // Starting a reading empties the rows at once and makes the earlier token stale. A late result
    // of the first reading is then refused through the return value and doesn't mix into the
    // second.
    const quint64 second = list.startReading();
    EXPECT_EQ(list.count(), 0);
    EXPECT_FALSE(list.appendRead(first, note()));
    EXPECT_TRUE(list.appendRead(second, note()));
    EXPECT_FALSE(list.appendRead(second, IndexRecord::fromRecord(*note()))) << "index copies have no card";
    EXPECT_EQ(list.count(), 1);
}

TEST_F(RecordListTest, RowsAlternateStripesAndCardsAreBuiltNearTheVisibleArea)
{
    RecordList list;
    list.resize(600, 400);
    list.show();
    const quint64 reading = list.startReading();
    QList<KSRecordPtr> records;
    for (int row = 0; row < 40; ++row) {
        records.append(note());
        // appendRead takes no expanded flag, so the row finds it in the application state by
        // record id. It has to be set before the row is appended; append, used elsewhere, is given
        // the flag directly.
        AppState::instance().setExpandedStatus(records.last()->id(), row == 1);
        list.appendRead(reading, records.last());
    }
    // The scroll range shows that the rows have been laid out; before that there is no telling
    // which are near the view.
    ASSERT_TRUE(waitUntil([&list] { return list.verticalScrollBar()->maximum() > 0; }));
    ASSERT_NE(list.builtCardAt(0), nullptr);
    EXPECT_TRUE(list.builtCardAt(1)->expanded());
    // Must come before any cardAt call for this row, since that would build the card on demand.
    EXPECT_EQ(list.builtCardAt(39), nullptr) << "far rows have no card";
    EXPECT_EQ(list.cardAt(0)->stripe(), 1);
    EXPECT_EQ(list.cardAt(1)->stripe(), 2);
    EXPECT_EQ(list.cardAt(2)->stripe(), 1);

    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    EXPECT_TRUE(waitUntil([&list] { return list.builtCardAt(39) != nullptr; }));
    EXPECT_EQ(list.cardAt(39)->stripe(), 2);

    // The flags go to the application state's table when the list is read again.
    list.cardAt(1)->setExpanded(false);
    // Both flags now differ from what the table was given, closed for row 1 and open for row 39,
    // so the checks below pass only if startReading wrote the cards' states back.
    list.cardAt(39)->setExpanded(true);
    list.startReading();
    EXPECT_FALSE(AppState::instance().getExpandedStatus(records[1]->id()));
    EXPECT_TRUE(AppState::instance().getExpandedStatus(records[39]->id()));
}

TEST_F(RecordListTest, AReadingKeepsTheCardsOfRecordsItReadsAgain)
{
    RecordList list;
    list.resize(600, 800);
    list.show();
    const auto kept = std::make_shared<Note>();
    const auto dropped = std::make_shared<Note>();
    quint64 reading = list.startReading();
    list.append(reading, dropped, false);
    list.append(reading, kept, true);
    list.finishReading(reading);
    RecordView* keptCard = list.cardAt(1);
    // State held by the card alone. If it is still there after the next reading, the card itself
    // was kept and not built anew.
    keptCard->toggleSecondContainer();
    ASSERT_TRUE(keptCard->showsRecordInfo());
    QPointer<RecordView> droppedCard = list.cardAt(0);

    // The same records as new objects, as the store loads them, in a new order.
    const auto added = std::make_shared<Note>();
    const auto keptAgain = std::make_shared<Note>();
    // The copy through JSON has the same id but is another object, so the pointer comparison below
    // can tell which of the two the list holds.
    keptAgain->fromJson(kept->toJson());
    reading = list.startReading();
    list.appendRead(reading, keptAgain);
    list.appendRead(reading, added);
    list.finishReading(reading);

    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.cardAt(0), keptCard);
    EXPECT_EQ(list.recordAt(0), kept) << "the card's record object, with whatever it holds unsaved";
    EXPECT_TRUE(keptCard->showsRecordInfo());
    EXPECT_TRUE(keptCard->expanded());
    // The card went from row 1 to row 0, so its stripe changes from 2 to 1 although it is the same
    // widget.
    EXPECT_EQ(keptCard->stripe(), 1);
    EXPECT_EQ(list.cardAt(1)->record(), added);
    EXPECT_EQ(list.cardAt(1)->stripe(), 2);
    // The dropped card is deleted in a later pass; the QPointer turns null when that happens.
    EXPECT_TRUE(waitUntil([&] { return droppedCard.isNull(); }));
    EXPECT_EQ(list.findChildren<RecordView*>().size(), 2);
}

TEST_F(RecordListTest, ARecordOfAnotherSetWithTheSameIdGetsACardOfItsOwn)
{
    RecordList list;
    list.resize(600, 400);
    list.show();
    const auto mine = std::make_shared<Note>();
    quint64 reading = list.startReading();
    list.append(reading, mine, true);
    list.finishReading(reading);
    const QPointer<RecordView> myCard = list.cardAt(0);

    // A copied record set holds the same ids; its store loads its own object.
    const StorePtr current = AppState::instance().store();
    const auto otherSet = std::make_shared<Store>(QStringLiteral("copied-set"));
    // The other store is current just while the second note is made and loaded, and is put back
    // before the reading starts. Apart from its stored origin, that is all that sets this note
    // apart from a record read again, which would have kept its card.
    AppState::instance().setStore(otherSet);
    const auto theirs = std::make_shared<Note>(KSRecord::Origin::Stored);
    theirs->fromJson(mine->toJson());
    AppState::instance().setStore(current);

    reading = list.startReading();
    list.appendRead(reading, theirs);
    list.finishReading(reading);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.recordAt(0), theirs);
    EXPECT_EQ(list.cardAt(0)->record(), theirs);
    EXPECT_TRUE(waitUntil([&] { return myCard.isNull(); })) << "the other set's card went";
}

TEST_F(RecordListTest, CardsMoveWithTheHeightOfTheCardsAboveThem)
{
    RecordList list;
    list.resize(600, 1200);
    list.show();
    const quint64 reading = list.startReading();
    for (const bool expanded : { false, true, false, false, true, false })
        list.append(reading, note(), expanded);
    list.finishReading(reading);
    ASSERT_TRUE(waitUntil([&list] { return list.builtCardAt(2) != nullptr; }));
    // Builds the cards for all six rows, so each step can expect six, whatever the pass near the
    // view had built.
    for (int row = 0; row < list.count(); ++row)
        list.cardAt(row);

    // Each step opens or closes one card; the ones below it move, the ones above stay.
    const struct
    {
        int row;
        // Rows 1 and 4 start open. The steps leave open 0, 1, 4, then 0, 4, then 0, then none,
        // then 5, then 2 and 5, so cards move both up and down.
        bool expanded;
    } steps[] = { { 0, true }, { 1, false }, { 4, false }, { 0, false }, { 5, true }, { 2, true } };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "row " << step.row << (step.expanded ? " opened" : " closed"));
        list.cardAt(step.row)->setExpanded(step.expanded);
        // No events are processed after setExpanded, so the positions have to be right as soon as
        // the call returns.
        EXPECT_EQ(checkBuiltCards(list).size(), 6u);
        // With the rows closed the content can be shorter than the view; the widget then fills the
        // viewport.
        EXPECT_EQ(list.widget()->height(), std::max(rowsHeight(list), list.viewport()->height()));
    }
}

TEST_F(RecordListTest, ACardDeepInALongListLandsAtItsRow)
{
    RecordList list;
    list.resize(600, 400);
    list.show();
    const quint64 reading = list.startReading();
    constexpr int kRows = 5000;
    for (int row = 0; row < kRows; ++row)
        list.append(reading, note(), row % 7 == 3);
    list.finishReading(reading);
    ASSERT_TRUE(waitUntil([&list] { return list.builtCardAt(0) != nullptr; }));
    EXPECT_EQ(list.widget()->height(), rowsHeight(list));
    EXPECT_EQ(list.verticalScrollBar()->maximum(), rowsHeight(list) - list.viewport()->height());

    // Holds one entry more than there are rows: tops[row] is where a row starts and tops[row + 1]
    // where it ends. Summing once avoids adding up thousands of rows again for each row looked at.
    std::vector<int> tops { kMargin };
    for (int row = 0; row < kRows; ++row)
        tops.push_back(tops.back() + heightOf(list.isExpandedAt(row)));

    // Down from the middle in jumps longer than the built area, which put its edges inside short and
    // tall rows in turn.
    QScrollBar* bar = list.verticalScrollBar();
    const int viewHeight = list.viewport()->height();
    for (int step = 0; step < 6; ++step) {
        bar->setValue(bar->maximum() / 2 + step * 3131);
        SCOPED_TRACE(testing::Message() << "scrolled to " << bar->value());
        const int middle = bar->value() + viewHeight / 2;
        // Finds the last row that starts at or above the middle: upper_bound gives the first top
        // beyond it, and one back is the row wanted. For a middle of 8 that is index 1, so row 0.
        const int middleRow
            = static_cast<int>(std::upper_bound(tops.begin(), tops.end(), middle) - tops.begin()) - 1;
        // Keeps the loop below, which looks 40 rows either way, within the list and within tops.
        ASSERT_TRUE(middleRow >= 40 && middleRow + 40 < kRows) << "row " << middleRow;
        ASSERT_TRUE(waitUntil([&] { return list.builtCardAt(middleRow) != nullptr; }));
        QCoreApplication::processEvents();
        RecordView* card = list.builtCardAt(middleRow);
        // childAt wants the content widget's coordinates, so the scroll value is part of the
        // middle. It returns the innermost child at that point, which may lie inside the card.
        QWidget* hit = list.widget()->childAt(list.viewport()->width() / 2, middle);
        EXPECT_TRUE(hit == card || card->isAncestorOf(hit));
        EXPECT_TRUE(card->isVisible());

        // Cards for the view and a screen above and below it, none further down.
        EXPECT_LT(checkBuiltCards(list).size(), 80u);
        for (int row = middleRow - 40; row < middleRow + 40; ++row) {
            // True for rows that touch the view or a screen above or below it: at value 10000 with
            // a view of 400, from 9600 to 10800. Rows above that may still have cards from earlier
            // stops, as the jumps go down; rows below must have none.
            if (tops[row + 1] >= bar->value() - viewHeight && tops[row] <= bar->value() + 2 * viewHeight) {
                EXPECT_NE(list.builtCardAt(row), nullptr) << "row " << row;
            } else if (row > middleRow) {
                EXPECT_EQ(list.builtCardAt(row), nullptr) << "row " << row;
            }
        }
    }
}

TEST_F(RecordListTest, RowsOfEarlierReadingsStayBelowTheNewOnesUntilTheReadingFinishes)
{
    RecordList list;
    list.resize(600, 300);
    list.show();
    const KSRecordPtr a = note();
    const KSRecordPtr b = note();
    const KSRecordPtr c = note();
    quint64 reading = list.startReading();
    list.append(reading, a, false);
    list.append(reading, b, true);
    list.append(reading, c, false);
    list.finishReading(reading);
    const QPointer<RecordView> cardA = list.cardAt(0);
    const QPointer<RecordView> cardB = list.cardAt(1);
    const QPointer<RecordView> cardC = list.cardAt(2);

    // The cards below the rows read so far, in the order they are shown.
    const auto expectBelow = [&list](const std::vector<RecordView*>& cards) {
        // The rows below move on the list's next pass; every step here needs the scroll bar.
        ASSERT_TRUE(waitUntil([&list] { return list.verticalScrollBar()->isVisible(); }));
        QCoreApplication::processEvents();
        // The height of the rows includes the bottom margin. Taking it off gives the y just below
        // the last row, where the first waiting card belongs.
        int top = rowsHeight(list) - kMargin;
        for (RecordView* card : cards) {
            EXPECT_EQ(card->geometry(),
                      QRect(kMargin, top, list.viewport()->width() - 2 * kMargin, card->height()))
                << card->record()->id().toStdString();
            // Waiting cards have no row in the list, so their state can't be asked for by row;
            // their own height is used.
            top += card->height();
        }
        EXPECT_EQ(list.widget()->height(), std::max(top + kMargin, list.viewport()->height()));
        checkBuiltCards(list);
    };

    // A new record first, then c read again: a and b wait below.
    reading = list.startReading();
    const KSRecordPtr added = note();
    list.append(reading, added, false);
    list.append(reading, c, true);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.builtCardAt(1), cardC.data());
    EXPECT_FALSE(list.isExpandedAt(1)) << "the card keeps its state";
    expectBelow({ cardA, cardB });
    {
        SCOPED_TRACE("a waiting card opened");
        cardA->setExpanded(true);
        expectBelow({ cardA, cardB });
    }

    // A reading that starts before that one finished takes rows from both.
    reading = list.startReading();
    list.append(reading, a, false);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.builtCardAt(0), cardA.data());
    {
        SCOPED_TRACE("two readings waiting");
        // The four are a, now listed, and the three still waiting: the added one, c and b.
        ASSERT_TRUE(waitUntil([&] { return list.findChildren<RecordView*>().size() == 4; }));
        RecordView* cardAdded = nullptr;
        for (auto* card : list.findChildren<RecordView*>()) {
            // No row holds this record any more, so its card can be found only among the list's
            // children.
            if (card->record() == added)
                cardAdded = card;
        }
        ASSERT_NE(cardAdded, nullptr);
        // The rows of the interrupted reading come first in their order, then b, which was already
        // waiting from the reading before it.
        expectBelow({ cardAdded, cardC, cardB });
    }
    list.finishReading(reading);
    EXPECT_TRUE(waitUntil([&] { return cardB.isNull() && cardC.isNull(); }));
    expectBelow({});
    EXPECT_EQ(list.findChildren<RecordView*>().size(), 1);
}

TEST_F(RecordListTest, CardsFollowTheWidthOfTheView)
{
    RecordList list;
    list.resize(600, 400);
    list.show();
    const quint64 reading = list.startReading();
    list.append(reading, note(), false);
    list.append(reading, note(), false);
    ASSERT_TRUE(waitUntil([&list] { return list.builtCardAt(1) != nullptr; }));
    EXPECT_EQ(list.viewport()->width(), 600);
    for (const int width : { 420, 800, 600 }) {
        list.resize(width, 400);
        // Checked straight after the resize, without a wait: both cards have to take the new width
        // at once.
        EXPECT_EQ(checkBuiltCards(list).size(), 2u) << "width " << width;
    }

    // Enough rows for the scroll bar narrow the view.
    for (int row = 0; row < 20; ++row)
        list.append(reading, note(), false);
    ASSERT_TRUE(waitUntil([&list] { return list.verticalScrollBar()->isVisible(); }));
    EXPECT_LT(list.viewport()->width(), 600);
    checkBuiltCards(list);
    // With 22 rows the content is taller than the view, so the height is that of the rows alone.
    EXPECT_EQ(list.widget()->height(), rowsHeight(list));
}

TEST_F(RecordListTest, TabGoesDownTheRowsWhicheverOrderTheCardsWereBuiltIn)
{
    RecordList list;
    list.resize(600, 200);
    list.show();
    QApplication::setActiveWindow(&list);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    std::vector<KSRecordPtr> records;
    quint64 reading = list.startReading();
    for (int row = 0; row < 40; ++row) {
        records.push_back(note());
        list.append(reading, records.back(), false);
    }
    list.finishReading(reading);
    ASSERT_TRUE(waitUntil([&list] { return list.builtCardAt(0) != nullptr; }));
    // Built out of order and away from the view, so a focus chain in order of creation would
    // differ from the order of the rows.
    for (const int row : { 30, 20, 25, 39 })
        list.cardAt(row);
    const auto builtRows = [&list] {
        std::vector<int> rows;
        for (int row = 0; row < list.count(); ++row) {
            if (list.builtCardAt(row))
                rows.push_back(row);
        }
        return rows;
    };
    EXPECT_EQ(rowsInFocusOrder(list), builtRows());

    // An opened card's body comes between its header and the next card.
    list.cardAt(20)->setExpanded(true);
    ASSERT_NE(list.cardAt(20)->body(), nullptr);
    EXPECT_EQ(rowsInFocusOrder(list), builtRows());
    list.cardAt(20)->setExpanded(false);

    // The keys themselves, down and back up: every row in turn, a row without a card getting one.
    std::vector<int> everyRow(list.count());
    std::iota(everyRow.begin(), everyRow.end(), 0);
    EXPECT_EQ(
        visitRows(list, list.cardAt(0)->findChild<QWidget*>(QStringLiteral("recordInfoButton")), Qt::Key_Tab),
        everyRow);
    // Walking up starts in the last row, so the same rows are expected from 39 down to 0.
    const std::vector<int> backwards(everyRow.rbegin(), everyRow.rend());
    EXPECT_EQ(visitRows(list, list.cardAt(39)->findChild<QWidget*>(QStringLiteral("expandButton")),
                        Qt::Key_Backtab),
              backwards);

    // A reading in the other order keeps the cards and reorders them.
    reading = list.startReading();
    // Row 0 now holds what was row 39. Kept cards were linked in the old order, so their place in
    // the focus chain has to be turned round as well.
    for (auto record = records.rbegin(); record != records.rend(); ++record)
        list.append(reading, *record, false);
    list.finishReading(reading);
    ASSERT_TRUE(waitUntil([&list] { return list.builtCardAt(39) != nullptr; }));
    EXPECT_EQ(rowsInFocusOrder(list), builtRows());
}

TEST_F(RecordListTest, CardsBuiltBeforeTheListIsShownTakeTheirBodiesIntoTheirPlace)
{
    RecordList list;
    list.resize(600, 400);
    const quint64 reading = list.startReading();
    for (int row = 0; row < 3; ++row)
        list.append(reading, note(), true);
    list.finishReading(reading);
    // Cards made while the list is hidden have a header but no body, even though the rows are
    // open.
    for (const int row : { 2, 0, 1 })
        ASSERT_EQ(list.cardAt(row)->body(), nullptr) << "a card builds its body once shown";

    list.show();
    ASSERT_TRUE(waitUntil([&list] { return list.builtCardAt(2)->body() != nullptr; }));
    QCoreApplication::processEvents();
    // Qt puts a new widget at the end of its window's focus chain. Bodies made this late would
    // follow all the headers, giving extra entries after 0, 1, 2, unless each is moved to its own
    // card.
    EXPECT_EQ(rowsInFocusOrder(list), (std::vector<int> { 0, 1, 2 }));
}

TEST_F(LongRecordListTest, OnlyRowsNearTheViewHaveCardsHoweverFarTheListWasScrolled)
{
    fill(300);
    const int screen = _list.viewport()->height();
    // The rows on show and a screen around them have cards; beyond the cards kept, the nearest.
    const auto expectNearRowsBuilt = [this, screen] {
        const int value = _list.verticalScrollBar()->value();
        const std::vector<int> built = builtRows(_list);
        EXPECT_LE(built.size(), static_cast<std::size_t>(RecordList::kCardsKept));
        for (int row = 0; row < _list.count(); ++row) {
            const QRect card = expectedGeometry(_list, row);
            // Near means touching the range from a screen above the view to a screen below it,
            // three screens in all. The test asks for cards there and limits the total, but leaves
            // open which farther rows keep theirs.
            if (card.bottom() >= value - screen && card.top() <= value + 2 * screen) {
                EXPECT_NE(_list.builtCardAt(row), nullptr) << "row " << row;
            }
        }
    };
    expectNearRowsBuilt();

    // Not one card per row scrolled past.
    EXPECT_LE(scrollDownAndBack(),
              static_cast<std::size_t>(RecordList::kCardsKept + 3 * screen / heightOf(false) + 2));
    expectNearRowsBuilt();
    scrollTo(_list.verticalScrollBar()->maximum());
    expectNearRowsBuilt();
    EXPECT_EQ(_list.builtCardAt(0), nullptr);
    scrollTo(_list.verticalScrollBar()->maximum() / 2);
    expectNearRowsBuilt();
    EXPECT_EQ(_list.builtCardAt(0), nullptr);
    EXPECT_EQ(_list.builtCardAt(299), nullptr);

    // A reading of the same records keeps the cards there are.
    std::vector<QPointer<RecordView>> cards;
    // Rows without a card are noted as null, so the comparison at the end also fails if the
    // reading builds cards that weren't there.
    for (int row = 0; row < _list.count(); ++row)
        cards.emplace_back(_list.builtCardAt(row));
    const quint64 reading = _list.startReading();
    for (const KSRecordPtr& record : _records)
        _list.appendRead(reading, record);
    _list.finishReading(reading);
    settle();
    for (int row = 0; row < _list.count(); ++row)
        EXPECT_EQ(_list.builtCardAt(row), cards[row].data()) << "row " << row;
}

TEST_F(LongRecordListTest, ACardGivenBackComesBackAsItWasLeft)
{
    fill(200);
    const struct
    {
        int row;
        bool expanded;
        bool recordInfo;
        int tab;
    } cases[]
        = { { 1, true, false, 2 }, { 2, false, true, 0 }, { 3, true, true, 0 }, { 4, false, false, 0 } };
    for (const auto& each : cases) {
        RecordView* card = _list.cardAt(each.row);
        if (each.recordInfo)
            card->toggleSecondContainer();
        card->setExpanded(each.expanded);
        // Switching tabs needs the body, so it comes after the card was opened, and cases with tab
        // 0 are left alone.
        if (each.tab > 0)
            tabsOf(card)->setCurrentIndex(each.tab);
    }
    scrollDownAndBack();
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << "row " << each.row);
        scrollTo(_list.verticalScrollBar()->maximum());
        // Makes sure that what is looked at next is a card built again and not the one set up
        // above.
        ASSERT_EQ(_list.builtCardAt(each.row), nullptr);
        // The row knows its height state without a card; otherwise the positions of the rows below
        // it would be wrong.
        EXPECT_EQ(_list.isExpandedAt(each.row), each.expanded);
        scrollTo(expectedGeometry(_list, each.row).top());
        RecordView* card = _list.builtCardAt(each.row);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->expanded(), each.expanded);
        EXPECT_EQ(card->showsRecordInfo(), each.recordInfo);
        EXPECT_EQ(card->geometry(), expectedGeometry(_list, each.row));
        // Tabs are compared for an open card that doesn't show the record info, which of the four
        // cases is row 1 with tab 2.
        if (each.expanded && !each.recordInfo) {
            EXPECT_EQ(tabsOf(card)->currentIndex(), each.tab);
        }
    }
}

TEST_F(LongRecordListTest, ACardInUseIsNotGivenBack)
{
    fill(200);
    const struct
    {
        const char* use;
        std::function<void(RecordView*)> start;
    } uses[] = {
        { "holding the keyboard",
          [](RecordView* card) {
              card->findChild<QWidget*>(QStringLiteral("expandButton"))->setFocus(Qt::TabFocusReason);
          } },
        { "its title in edit", [](RecordView* card) { card->editTitle(); } },
        { "a window of its own open",
          [](RecordView* card) {
              // A tool window is a window of its own yet still a child of the card, so giving the
              // card back would delete the window with it.
              auto* window = new QWidget(card, Qt::Tool);
              window->setAttribute(Qt::WA_DeleteOnClose);
              window->show();
          } },
    };
    for (const auto& use : uses) {
        SCOPED_TRACE(use.use);
        scrollTo(0);
        QPointer<RecordView> card = _list.cardAt(2);
        use.start(card);
        scrollDownAndBack();
        ASSERT_FALSE(card.isNull());
        // The same widget after the whole way down and back, not one rebuilt in the same state.
        EXPECT_EQ(_list.builtCardAt(2), card.data());
        EXPECT_EQ(card->geometry(), expectedGeometry(_list, 2));

        // Once left alone, it goes with the others.
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        // Windows opened from the card are found among its children. Closing one deletes it later
        // through the event loop, so the pointers in this list stay valid during the loop.
        for (auto* window : card->findChildren<QWidget*>()) {
            if (window->isWindow())
                window->close();
        }
        scrollDownAndBack();
        EXPECT_TRUE(card.isNull());
    }
}

TEST_F(LongRecordListTest, TabGoesDownTheRowsThroughCardsGivenBack)
{
    fill(300);
    scrollTo(_list.verticalScrollBar()->maximum());
    // Rows well inside the walk have no card at the start, so Tab has to get them built on the
    // way.
    ASSERT_EQ(_list.builtCardAt(40), nullptr);
    std::vector<int> rows(80);
    std::iota(rows.begin(), rows.end(), 0);
    EXPECT_EQ(visitRows(_list, _list.cardAt(0)->findChild<QWidget*>(QStringLiteral("recordInfoButton")),
                        Qt::Key_Tab, 80),
              rows);
    EXPECT_LE(builtRows(_list).size(), static_cast<std::size_t>(RecordList::kCardsKept))
        << "the cards Tab went through were given back behind it";

    scrollTo(0);
    ASSERT_EQ(_list.builtCardAt(260), nullptr);
    std::vector<int> up(80);
    // Filled from the back, so the vector runs 299, 298 and so on down to 220, the order in which
    // Backtab should reach the rows.
    std::iota(up.rbegin(), up.rend(), 220);
    EXPECT_EQ(visitRows(_list, _list.cardAt(299)->findChild<QWidget*>(QStringLiteral("expandButton")),
                        Qt::Key_Backtab, 80),
              up);
}

TEST_F(UnreadRecordListTest, RecordsAreReadForTheRowsNearTheViewAndLetGoWithTheirCards)
{
    fillUnread(300);
    ASSERT_EQ(_list.count(), 300);
    // The most rows that can touch three screens: all closed, plus two for those cut at the edges.
    // It serves as the limit for the first reading and, with the cards kept, for cards and records
    // later on.
    const int nearView = 3 * _list.viewport()->height() / heightOf(false) + 2;
    ASSERT_EQ(_memory->reads.size(), 1u) << "one reading for the rows near the view";
    EXPECT_LE(_memory->reads.front().size(), nearView);
    EXPECT_EQ(_memory->reads.front().front(), _list.idAt(0));
    EXPECT_NE(_list.builtCardAt(0), nullptr);
    EXPECT_EQ(_list.cardAt(0)->record(), _records[0]);
    EXPECT_EQ(_list.recordAt(299), nullptr);
    // cardAt builds on demand only where the record is there; for a row of index data it returns
    // null, which callers have to expect.
    EXPECT_EQ(_list.cardAt(299), nullptr) << "no card before its record is read";

    const std::size_t most = scrollDownAndBack();
    EXPECT_LE(most, static_cast<std::size_t>(RecordList::kCardsKept + nearView));
    scrollTo(_list.verticalScrollBar()->maximum());
    EXPECT_NE(_list.builtCardAt(299), nullptr);
    EXPECT_EQ(_list.builtCardAt(0), nullptr);
    EXPECT_EQ(_list.recordAt(0), nullptr) << "given back with its card";
    EXPECT_LE(rowsRead(), RecordList::kCardsKept + nearView);
    checkBuiltCards(_list);
}

TEST_F(UnreadRecordListTest, ARowWhoseRecordCannotBeReadLeavesTheList)
{
    fillUnread(40, { 1, 2, 39 });
    // Rows 1 and 2 are near the view and went when their reading gave nothing. Row 39 is
    // unreadable too, but stays listed until the list tries to read it.
    EXPECT_EQ(_list.count(), 38) << "the rows read so far";
    EXPECT_EQ(_list.idAt(1), _records[3]->id());
    checkBuiltCards(_list);
    scrollTo(_list.verticalScrollBar()->maximum());
    EXPECT_EQ(_list.count(), 37);
    // Two rows went above it, so the record made for row 38 is now at 36, the last of 37.
    EXPECT_EQ(_list.idAt(36), _records[38]->id());
    checkBuiltCards(_list);
}

TEST_F(UnreadRecordListTest, AReadingKeepsTheCardsOfTheRowsItListsAgain)
{
    fillUnread(40);
    QPointer<RecordView> card = _list.cardAt(3);
    card->toggleSecondContainer();
    card->setExpanded(true);
    const std::size_t reads = _memory->reads.size();
    readAgain();
    EXPECT_EQ(_list.builtCardAt(3), card.data());
    EXPECT_TRUE(card->showsRecordInfo());
    EXPECT_EQ(_list.recordAt(3), _records[3]);
    // setReader installs a new reader on the same memory, so the count carries on. Had the kept
    // cards lost their records, another entry would have been added.
    EXPECT_EQ(_memory->reads.size(), reads) << "the rows near the view kept their records";
}

TEST_F(UnreadRecordListTest, ARowFirstAppendedWithItsRecordKeepsItsCardWhenListedAsIndexData)
{
    // As the journal does: its first screen comes with records, the same rows later as index data.
    fillUnread(0);
    for (int row = 0; row < 10; ++row) {
        _records.push_back(note());
        _rows.append(IndexRecord::fromRecord(*_records.back()));
        _memory->byId.insert(_records.back()->id(), _records.back());
    }
    const quint64 reading = _list.startReading();
    setReader();
    for (const KSRecordPtr& record : _records)
        _list.appendRead(reading, record);
    _list.finishReading(reading);
    settle();
    QPointer<RecordView> card = _list.cardAt(5);
    card->setExpanded(true);

    // Lists the same ten ids as index data. The row must find its card by the record it stands
    // for, although this time it was appended without one.
    readAgain();
    EXPECT_EQ(_list.builtCardAt(5), card.data());
    EXPECT_TRUE(card->expanded());
}

TEST_F(UnreadRecordListTest, ARowStillToBeReadIsRevealedOnceItsRecordIsRead)
{
    fillUnread(300);
    ASSERT_EQ(_list.recordAt(250), nullptr);
    // The row has neither record nor card yet, so the request has to be remembered until the
    // reading is done; then the card is built, opened and scrolled to.
    _list.reveal(250);
    ASSERT_TRUE(waitUntil([&] { return _list.builtCardAt(250) && _list.isExpandedAt(250); }));
    RecordView* card = _list.builtCardAt(250);
    EXPECT_EQ(card->record(), _records[250]);
    // Waits separately because the scroll may come after the card is built. The card's top edge
    // has to lie within the view; its bottom may not fit.
    ASSERT_TRUE(waitUntil([&] {
        const int value = _list.verticalScrollBar()->value();
        return card->y() >= value && card->y() < value + _list.viewport()->height();
    })) << "scrolled into view";
    checkBuiltCards(_list);
}

TEST_F(UnreadRecordListTest, TabGoesDownTheRowsThroughRowsStillToBeRead)
{
    fillUnread(300);
    scrollTo(_list.verticalScrollBar()->maximum());
    scrollTo(0);
    ASSERT_NE(_list.builtCardAt(0), nullptr);
    // Row 40 has no record, so the walk from 0 to 79 crosses rows that must first be read. The
    // reads run between key presses, while visitRows processes events.
    ASSERT_EQ(_list.recordAt(40), nullptr);
    std::vector<int> rows(80);
    std::iota(rows.begin(), rows.end(), 0);
    EXPECT_EQ(visitRows(_list, _list.cardAt(0)->findChild<QWidget*>(QStringLiteral("recordInfoButton")), Qt::Key_Tab, 80),
              rows);
}
