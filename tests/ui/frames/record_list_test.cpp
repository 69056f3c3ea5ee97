#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/search_record.h"
#include "core/store/index_record.h"
#include "ui/frames/record_list.h"
#include "ui/record_set_fixture.h"
#include "ui/views/record_view.h"

#include <QPointer>
#include <QScrollBar>
#include <QTest>

namespace {

class RecordListTest : public RecordSetTest
{
};

KSRecordPtr note()
{
    return std::make_shared<Note>();
}

} // namespace

TEST_F(RecordListTest, OnlyTheLatestReadingFillsTheList)
{
    RecordList list;
    const quint64 first = list.startReading();
    EXPECT_TRUE(list.appendRead(first, note()));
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
        AppState::instance().setExpandedStatus(records.last()->id(), row == 1);
        list.appendRead(reading, records.last());
    }
    ASSERT_TRUE(waitUntil([&list] { return list.verticalScrollBar()->maximum() > 0; }));
    ASSERT_NE(list.builtCardAt(0), nullptr);
    EXPECT_TRUE(list.builtCardAt(1)->expanded());
    EXPECT_EQ(list.builtCardAt(39), nullptr) << "far rows stay placeholders";
    EXPECT_EQ(list.cardAt(0)->stripe(), 1);
    EXPECT_EQ(list.cardAt(1)->stripe(), 2);
    EXPECT_EQ(list.cardAt(2)->stripe(), 1);

    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    EXPECT_TRUE(waitUntil([&list] { return list.builtCardAt(39) != nullptr; }));
    EXPECT_EQ(list.cardAt(39)->stripe(), 2);

    // The flags go to the application state's table when the list is read again.
    list.cardAt(1)->setExpanded(false);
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
    keptCard->toggleSecondContainer();
    ASSERT_TRUE(keptCard->showsRecordInfo());
    QPointer<RecordView> droppedCard = list.cardAt(0);

    // The same records as new objects, as the store loads them, in a new order.
    const auto added = std::make_shared<Note>();
    const auto keptAgain = std::make_shared<Note>();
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
    EXPECT_EQ(keptCard->stripe(), 1);
    EXPECT_EQ(list.cardAt(1)->record(), added);
    EXPECT_EQ(list.cardAt(1)->stripe(), 2);
    EXPECT_TRUE(waitUntil([&] { return droppedCard.isNull(); }));
    EXPECT_EQ(list.findChildren<RecordView*>().size(), 2);
}
