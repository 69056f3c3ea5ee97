/*
 * Drives the people and organization pages as a user would, by clicking the letter rail, the add
 * button and the create dialog, and compares the listed titles with the seeded records. Filling a
 * list is asynchronous and ends with groupShown, so the helpers open a page or switch its group
 * and return after that signal. The tests cover grouping and order, partial reading of long lists,
 * creating and cancelling, expanded cards, and fast switching. Expanded state passes from one page
 * object to the next through AppState.
 */
#include "core/app/app_state.h"
#include "core/lists/group_lists.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/store/store.h"
#include "core/util/atomic_file.h"
#include "core/util/wait.h"
#include "support/settle.h"
#include "ui/frames/orgs_frame.h"
#include "ui/frames/people_frame.h"
#include "ui/frames/record_list.h"
#include "ui/modal_dialogs.h"
#include "ui/record_set_fixture.h"
#include "ui/shell/navigation_rail.h"
#include "ui/views/org_view.h"
#include "ui/views/person_view.h"
#include "ui/widgets/dialogs/create_record_dialog.h"
#include "ui/widgets/flash_highlight.h"
#include "ui/widgets/outlined_text_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>

#include <memory>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const QDate kDay(2024, 3, 1);

class PeopleOrgsFrameTest : public RecordSetTest
{
protected:
    // Returns a page whose first group has been filled. The spy is set before show(), and its
    // count is checked before wait(), because groupShown may already arrive while the window is
    // being exposed. EXPECT is used since ASSERT works only in functions that return void.
    template<typename Frame> std::unique_ptr<Frame> openPage()
    {
        auto frame = std::make_unique<Frame>();
        QSignalSpy shown(frame.get(), &LetterGroupFrame::groupShown);
        frame->resize(1000, 700);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        EXPECT_TRUE(shown.count() > 0 || shown.wait(10000));
        return frame;
    }

    // The title is built from these as "last, first", so the last name decides the group.
    static std::shared_ptr<Person> person(const QString& first, const QString& last)
    {
        auto record = std::make_shared<Person>();
        record->suppressUpdates = true;
        record->setFirstName(first);
        record->setLastName(last);
        storeNow(record);
        record->suppressUpdates = false;
        return record;
    }

    // Dereferences the record of each row, so it suits short lists only: a row far from the view
    // has a null record.
    static QStringList titles(LetterGroupFrame& frame)
    {
        QStringList shown;
        for (int row = 0; row < frame.recordList()->count(); ++row)
            shown.append(frame.recordList()->recordAt(row)->title());
        return shown;
    }

    // Taps the group in the rail and waits for its cards.
    static void showGroup(LetterGroupFrame& frame, const QString& label)
    {
        // The label must be spelled as in letterGroups(), since indexOf() gives -1 for an unknown
        // one and the result is used as the button index.
        const int index = static_cast<int>(lists::letterGroups().indexOf(label));
        QSignalSpy shown(&frame, &LetterGroupFrame::groupShown);
        QTest::mouseClick(frame.groupRail()->button(index), Qt::LeftButton);
        EXPECT_TRUE(shown.wait(10000));
        EXPECT_EQ(frame.selectedGroup(), index);
    }
};

} // namespace

TEST_F(PeopleOrgsFrameTest, PeopleAreListedUnderTheGroupOfTheirTitlesFirstLetter)
{
    person(QStringLiteral("Wei"), QStringLiteral("Zhang"));
    person(QStringLiteral("Min"), QStringLiteral("Xu"));
    // A last name starting with a digit belongs to none of the groups checked below. The first
    // name starts with N, so the empty "MNO" list also shows that first names do not count.
    person(QStringLiteral("Nine"), QStringLiteral("9ers"));
    person(QStringLiteral("ann"), QStringLiteral("young"));
    person(QStringLiteral("Bo"), QStringLiteral("Adams"));
    // Shares its first letter with Adams but is no person, so the people page must leave it out.
    seed<Organization>(kDay, QStringLiteral("Acme"));

    auto frame = openPage<PeopleFrame>();
    EXPECT_EQ(frame->selectedGroup(), 0);
    EXPECT_EQ(frame->groupRail()->count(), 9);
    EXPECT_EQ(frame->groupRail()->button(8)->text(), QStringLiteral("YZ"));
    EXPECT_THAT(titles(*frame), ElementsAre("Adams, Bo"));
    EXPECT_NE(qobject_cast<PersonView*>(frame->recordList()->cardAt(0)), nullptr);

    const struct
    {
        const char* group;
        // Case is ignored both in grouping and in order: by character code "young" would come
        // after "Zhang", as lower-case letters follow the capitals.
        QStringList titles;
    } cases[] = {
        { "YZ", { "young, ann", "Zhang, Wei" } },
        { "VWX", { "Xu, Min" } },
        { "MNO", {} },
    };
    for (const auto& c : cases) {
        showGroup(*frame, QString::fromLatin1(c.group));
        EXPECT_EQ(titles(*frame), c.titles) << c.group;
    }
}

TEST_F(PeopleOrgsFrameTest, AGroupReadsTheRecordsNearTheViewAndLeavesOutOneThatCannotBeRead)
{
    const auto store = AppState::instance().store();
    QList<KSRecordPtr> people;
    for (int i = 0; i < 200; ++i) {
        auto record = std::make_shared<Person>();
        record->suppressUpdates = true;
        record->setFirstName(QStringLiteral("Ann%1").arg(i));
        record->setLastName(QStringLiteral("Abbot"));
        people.append(record);
    }
    // Joining the returned strings makes a failed assertion print their text. The batch has to be
    // stored before the next line, which replaces the file of one stored person.
    ASSERT_EQ(waitForTask(store->storeRecords(people)).join(QString()), QString());
    writeFileAtomically(store->entryFilePath(*people[1]), "not a record");

    auto frame = openPage<PeopleFrame>();
    RecordList* list = frame->recordList();
    EXPECT_EQ(list->count(), 199) << "the person whose file cannot be read leaves the list";
    // Person 1 is gone, so row 1 is person 2. Plain text order would have put "Ann10" there
    // instead.
    EXPECT_EQ(list->idAt(1), people[2]->id());
    // Compares pointers, not content: the row must hand back the same object that was stored
    // above.
    EXPECT_EQ(list->recordAt(0), people[0]);
    EXPECT_EQ(list->recordAt(198), nullptr) << "far from the view, a row is its index data alone";
}

TEST_F(PeopleOrgsFrameTest, ANewRecordShowsOpenInItsOwnGroupAndTinted)
{
    seed<Organization>(kDay, QStringLiteral("Acme"));
    auto orgs = openPage<OrgsFrame>();
    auto people = openPage<PeopleFrame>();
    // Each typed string goes into the dialog field of the same position: one for an organization,
    // two for a person. Both pages start on group 0 and the new records belong elsewhere, so the
    // page has to change its group by itself. The lower-case "lovelace" still lands in "JKL".
    const struct
    {
        LetterGroupFrame* frame;
        QStringList typed;
        const char* group;
        QStringList titles;
    } cases[] = {
        { orgs.get(), { "Zulu Works" }, "YZ", { "Zulu Works" } },
        { people.get(), { "Ada", "lovelace" }, "JKL", { "lovelace, Ada" } },
    };
    for (const auto& c : cases) {
        // Set up before the click on the add button, which is what opens the dialog.
        whenDialogOpens<CreateRecordDialog>([&](CreateRecordDialog* dialog) {
            for (qsizetype index = 0; index < c.typed.size(); ++index)
                QTest::keyClicks(dialog->fields().at(index)->lineEdit(), c.typed.at(index));
            QTest::keyClick(dialog, Qt::Key_Enter);
        });
        // Created after openPage() has used up the first groupShown, so the wait below is for the
        // showing that follows the new record.
        QSignalSpy shown(c.frame, &LetterGroupFrame::groupShown);
        QTest::mouseClick(c.frame->addButton(), Qt::LeftButton);
        ASSERT_TRUE(shown.wait(10000));
        EXPECT_EQ(lists::letterGroups().at(c.frame->selectedGroup()), QString::fromLatin1(c.group));
        EXPECT_EQ(titles(*c.frame), c.titles);
        // The new record is the only row of its group, hence row 0. Expansion and highlight are
        // polled, as they may come after groupShown.
        EXPECT_TRUE(waitUntil([&] {
            return c.frame->recordList()->isExpandedAt(0)
                && c.frame->recordList()->cardAt(0)->findChild<FlashHighlight*>() != nullptr;
        }));
    }
}

TEST_F(PeopleOrgsFrameTest, CancellingTheCreateDialogListsNothingNew)
{
    auto frame = openPage<PeopleFrame>();
    // Both fields are filled in, so Escape alone is what keeps the person from being created.
    whenDialogOpens<CreateRecordDialog>([](CreateRecordDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create Person"));
        QTest::keyClicks(dialog->fields().at(0)->lineEdit(), QStringLiteral("Ann"));
        QTest::keyClicks(dialog->fields().at(1)->lineEdit(), QStringLiteral("Abbot"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(frame->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    ASSERT_TRUE(settle());
    // The page is already on "ABC", but the click reads the group again, so an "Abbot, Ann" stored
    // by mistake would show up.
    showGroup(*frame, QStringLiteral("ABC"));
    EXPECT_THAT(titles(*frame), IsEmpty());
}

TEST_F(PeopleOrgsFrameTest, ExpandedCardsAreKeptAcrossGroupsAndVisits)
{
    const auto acme = seed<Organization>(kDay, QStringLiteral("Acme"));
    seed<Organization>(kDay, QStringLiteral("Delta"));
    {
        // The inner block is the first visit: the page is destroyed at its end. Acme is expanded,
        // found expanded on return, then collapsed; Delta is expanded and left so.
        auto frame = openPage<OrgsFrame>();
        frame->recordList()->cardAt(0)->setExpanded(true);
        showGroup(*frame, QStringLiteral("DEF"));
        EXPECT_THAT(titles(*frame), ElementsAre("Delta"));
        frame->recordList()->cardAt(0)->setExpanded(true);
        showGroup(*frame, QStringLiteral("ABC"));
        EXPECT_TRUE(frame->recordList()->isExpandedAt(0));
        frame->recordList()->cardAt(0)->setExpanded(false);
        showGroup(*frame, QStringLiteral("DEF"));
    }
    // Asked of AppState after the page is gone, so the collapse was recorded outside the widgets.
    EXPECT_FALSE(AppState::instance().getExpandedStatus(acme->id()));
    auto frame = openPage<OrgsFrame>();
    EXPECT_FALSE(frame->recordList()->isExpandedAt(0));
    showGroup(*frame, QStringLiteral("DEF"));
    EXPECT_TRUE(frame->recordList()->isExpandedAt(0)) << "kept when the page went";
}

TEST_F(PeopleOrgsFrameTest, SwitchingGroupsQuicklyEndsWithTheLastGroupOnly)
{
    for (const char* last : { "Abbot", "Baker", "Carter", "Dunn", "Evans", "Young", "Zeller" })
        person(QStringLiteral("Kim"), QString::fromLatin1(last));
    auto frame = openPage<PeopleFrame>();
    // Abbot, Baker and Carter make up group 0; Dunn and Evans are in group 1, Young and Zeller in
    // group 8.
    ASSERT_EQ(frame->recordList()->count(), 3);

    QSignalSpy shown(frame.get(), &LetterGroupFrame::groupShown);
    // Nothing is awaited between the clicks, so they overtake the readings they start. Group 8
    // comes up twice on purpose: its earlier reading must be dropped too, although it is for the
    // group that wins in the end.
    for (int group : { 1, 0, 8, 1, 8 })
        QTest::mouseClick(frame->groupRail()->button(group), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown.count() >= 1; }));
    // Gives a surplus groupShown time to arrive before the exact count is checked.
    ASSERT_TRUE(settle());
    EXPECT_EQ(shown.count(), 1) << "only the last reading fills the list";
    EXPECT_EQ(frame->selectedGroup(), 8);
    EXPECT_THAT(titles(*frame), ElementsAre("Young, Kim", "Zeller, Kim"));
}
