/*
 * Drives meeting and project cards as real widgets, by click and key press, and compares what they
 * show with what the store holds. The fixture opens a card on a named tab, finds the
 * linked-records list shown there, and reads records back from the store, so a check need not
 * trust the object the card edits. Rows and saves arrive asynchronously, so tests wait on a
 * condition, a rowsShown signal or a save before they look. A list pointer is good for as long as
 * the card's body exists: a test that collapses the card must look the list up again.
 */
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/lists/record_lists.h"
#include "core/records/meeting_record.h"
#include "core/records/person_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "support/settle.h"
#include "ui/frames/project_frame.h"
#include "ui/frames/record_list.h"
#include "ui/modal_dialogs.h"
#include "ui/picker.h"
#include "ui/record_set_fixture.h"
#include "ui/views/agenda_tab.h"
#include "ui/views/meeting_view.h"
#include "ui/views/project_details_view.h"
#include "ui/views/project_view.h"
#include "ui/views/task_view.h"
#include "ui/widgets/archived_chip.h"
#include "ui/widgets/dialogs/search_record_dialog.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/views/embedded_items_view.h"
#include "ui/widgets/views/linked_records_view.h"
#include "ui/widgets/views/search_result_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The records of this file are seeded for this day, and the journal query further down asks for
// the same one, so a task that is absent there is absent because of its owner and not because of
// its date.
const QDate kDay(2024, 3, 1);

// The helpers are static and work from the card they are given, so the fixture carries no state of
// its own from one step to the next.
class MeetingProjectViewTest : public RecordSetTest
{
protected:
    // The card, shown and expanded, on the tab with that label.
    static std::unique_ptr<RecordView> openOn(RecordView* card, const QString& tabLabel)
    {
        // Ownership is taken before anything can fail, since callers pass a bare new.
        std::unique_ptr<RecordView> owned(card);
        owned->resize(900, RecordView::kExpandedHeight);
        owned->show();
        // Input goes to child widgets, so the window must be on screen first. This is EXPECT and
        // not ASSERT because GoogleTest's fatal checks can't be used in a function that returns a
        // value; after a timeout the card is still returned.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(owned.get()));
        // A fatal failure in selectTab leaves that function alone, so the card comes back even
        // when the tab was not found.
        selectTab(*owned, tabLabel);
        return owned;
    }

    // Goes by label because the position differs between cards: "Tasks" is index 3 on a meeting
    // and index 1 on a project.
    static void selectTab(RecordView& card, const QString& tabLabel)
    {
        // Null when the card is collapsed and has no body, or when its body is something other
        // than tabs.
        auto* tabs = qobject_cast<QTabWidget*>(card.body());
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == tabLabel)
                tabs->setCurrentIndex(i);
        }
        // An unknown label leaves the loop without any change, so this comparison is what reports
        // a missing tab.
        ASSERT_EQ(tabs->tabText(tabs->currentIndex()), tabLabel);
    }

    static QStringList tabLabels(RecordView& card)
    {
        auto* tabs = qobject_cast<QTabWidget*>(card.body());
        QStringList labels;
        // The null test sits in the loop condition, so a card without tabs gives an empty list.
        for (int i = 0; tabs && i < tabs->count(); ++i)
            labels.append(tabs->tabText(i));
        return labels;
    }

    // Works on the current tab, so select the tab first. The result is null when that page is
    // another kind of widget.
    static LinkedRecordsView* shownList(RecordView& card)
    {
        auto* tabs = qobject_cast<QTabWidget*>(card.body());
        return tabs ? qobject_cast<LinkedRecordsView*>(tabs->currentWidget()) : nullptr;
    }

    // Adds the person through the list's picker and waits for the rows to show them.
    static void pickPerson(LinkedRecordsView* list, const QString& search)
    {
        // The picker's answer and the spy must both be in place before the click: the click opens
        // the picker, and a spy does not count signals sent before it was made.
        chooseFirstPickerHit(QStringLiteral("person"), search);
        QSignalSpy shown(list, &LinkedRecordsView::rowsShown);
        QTest::mouseClick(list->addButton(), Qt::LeftButton);
        // wait() looks for an emission that comes after it is called, so this relies on the rows
        // being shown after the click has returned.
        EXPECT_TRUE(shown.wait(10000));
    }

    // Reads from the store at each call, so polling with it sees later writes.
    static KSRecordPtr reload(const QString& id) { return storedCopy(id); }

    static QString snackbarText(QWidget& window)
    {
        auto* snackbar = window.findChild<Snackbar*>();
        // Empty text stands for "no snackbar yet", which lets callers poll before one has been
        // made.
        return snackbar ? snackbar->text() : QString();
    }

    // Joins the tags of every link to the target, in link order. Two links tagged Attendee and
    // Link give { "Attendee", "Link" }, and so would one link with both tags. The record must not
    // be null.
    static QStringList linkTags(const KSRecordPtr& record, const QString& targetId)
    {
        QStringList tags;
        for (const auto& link : record->links()) {
            if (link->_recordId == targetId)
                tags += link->_tags;
        }
        return tags;
    }
};

} // namespace

// One person is added, picked a second time and removed, while a separate plain link to the same
// person has to survive.
TEST_F(MeetingProjectViewTest, AttendeesAreWrittenAtOnceListedOnceAndRemovingTakesOnlyTheirTag)
{
    const auto ann = seedPerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    const auto meeting = seed<Meeting>(kDay, QStringLiteral("Weekly"));
    // A long save delay shows that link edits do not wait for it.
    KSRecord::setSaveDelay(60s);
    auto card = openOn(new MeetingView(meeting, true), QStringLiteral("Attendees"));
    // The whole list is compared, so the order of the tabs is fixed here as well as their names.
    EXPECT_EQ(tabLabels(*card),
              (QStringList { "Notes", "Agenda", "Attendees", "Tasks", "Attachments", "Links" }));
    LinkedRecordsView* attendees = shownList(*card);
    ASSERT_NE(attendees, nullptr);
    EXPECT_TRUE(attendees->shownPeople().isEmpty());

    pickPerson(attendees, QStringLiteral("ann"));
    EXPECT_EQ(attendees->shownPeople(), QStringList { ann->id() });
    // The row shows the family name first: "Ann", "Lee" becomes "Lee, Ann".
    EXPECT_EQ(attendees->personButtons().first()->text(), QStringLiteral("Lee, Ann"));
    EXPECT_TRUE(
        waitUntil([&] { return linkTags(reload(meeting->id()), ann->id()) == QStringList { "Attendee" }; }));

    // A plain link to her made in the links tab.
    auto plain = std::make_shared<KSRecordLink>();
    // This link joins the meeting after the attendee link, which is why "Attendee" comes before
    // "Link" in the tags expected below.
    plain->_recordId = ann->id();
    plain->_recordType = RecordKind::Person;
    plain->addTag(LinkTag::Link);
    meeting->addLink(plain);

    // Picked again: no second row, and the list says why.
    chooseFirstPickerHit(QStringLiteral("person"), QStringLiteral("lee"));
    // pickPerson is not used here because it waits for rows, and this pick should add none. The
    // snackbar is the sign that it has been handled.
    QTest::mouseClick(attendees->addButton(), Qt::LeftButton);
    EXPECT_TRUE(
        waitUntil([&] { return snackbarText(*card) == QStringLiteral("Lee, Ann is already in Attendees"); }));
    EXPECT_EQ(attendees->shownPeople(), QStringList { ann->id() });
    EXPECT_EQ(linkTags(meeting, ann->id()), (QStringList { "Attendee", "Link" }));

    QSignalSpy shown(attendees, &LinkedRecordsView::rowsShown);
    QTest::mouseClick(attendees->findChild<QToolButton*>(QStringLiteral("deleteLinkedRecordButton")),
                      Qt::LeftButton);
    ASSERT_TRUE(shown.wait(10000));
    // A rowsShown signal does not say which change it reports, so the empty list is polled for as
    // well.
    EXPECT_TRUE(waitUntil([&] { return attendees->shownPeople().isEmpty(); }));
    // Both links have the same target. Removal by person id would take the two of them and leave
    // no tags here, so it has to go by tag.
    EXPECT_EQ(linkTags(meeting, ann->id()), QStringList { "Link" });
    EXPECT_TRUE(
        waitUntil([&] { return linkTags(reload(meeting->id()), ann->id()) == QStringList { "Link" }; }));
    EXPECT_EQ(snackbarText(*card), QStringLiteral("Removed Lee, Ann from Attendees"));
}

// Removes the first of two members and undoes it, then compares the whole stored project with its
// state before the removal.
TEST_F(MeetingProjectViewTest, UndoAfterRemovingAMemberPutsBackTheSameLink)
{
    const auto ann = seedPerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    const auto bo = seedPerson(QStringLiteral("Bo"), QStringLiteral("Berg"));
    const auto project = seed<Project>(kDay, QStringLiteral("Launch"));
    seedLink(project, ann, LinkTag::Member);
    seedLink(project, bo, LinkTag::Member);
    // Taken from the store after both links were seeded, so that two stored forms are compared at
    // the end.
    const QString before = reload(project->id())->toJson();

    auto card = openOn(new ProjectView(project, true), QStringLiteral("Members"));
    LinkedRecordsView* members = shownList(*card);
    // The rows follow the order of the links, Ann and then Bo, so the first delete button below is
    // Ann's.
    ASSERT_TRUE(waitUntil([&] { return members->shownPeople() == QStringList({ ann->id(), bo->id() }); }));
    QTest::mouseClick(members->findChildren<QToolButton*>(QStringLiteral("deleteLinkedRecordButton")).first(),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return members->shownPeople() == QStringList { bo->id() }; }));
    // The removal has to reach the store before the undo. Otherwise the last comparison could pass
    // on the old stored form, with neither change written.
    EXPECT_TRUE(waitUntil([&] { return reload(project->id())->links().size() == 1; }));

    auto* message = card->findChild<Snackbar*>();
    ASSERT_NE(message, nullptr);
    ASSERT_NE(message->actionButton(), nullptr);
    EXPECT_EQ(message->actionButton()->text(), QStringLiteral("Undo"));
    QTest::mouseClick(message->actionButton(), Qt::LeftButton);
    // Ann has to come back in front of Bo, so a link appended at the end would fail here.
    EXPECT_TRUE(waitUntil([&] { return members->shownPeople() == QStringList({ ann->id(), bo->id() }); }));
    // The same links, ids and times, in their places: only the save time differs.
    EXPECT_TRUE(waitUntil([&] {
        auto stored = OrderedJson::parse(reload(project->id())->toJson().toStdString());
        auto expected = OrderedJson::parse(before.toStdString());
        stored.erase("_lastUpdateDate");
        expected.erase("_lastUpdateDate");
        return stored == expected;
    }));
}

// Links whose target has no record must still give a row that can be removed, and must not raise
// an error.
TEST_F(MeetingProjectViewTest, TargetsGoneFromTheIndexShowAsMissingAndCanBeRemoved)
{
    const auto ann = seedPerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    const auto meeting = seed<Meeting>(kDay, QStringLiteral("Weekly"));
    // No record is seeded with this id, so looking it up finds nothing.
    const QString goneId = QStringLiteral("00000000-0000-4000-8000-000000000001");
    meeting->suppressUpdates = true;
    // Each id gets two links, one as attendee and one as meeting task. So the missing id can lose
    // one and keep the other, and a person stands where a task is expected.
    for (const QString& id : { goneId, ann->id() }) {
        auto link = std::make_shared<KSRecordLink>();
        link->_recordId = id;
        link->addTag(LinkTag::Attendee);
        meeting->addLink(link);
        auto task = std::make_shared<KSRecordLink>();
        task->_recordId = id;
        task->addTag(LinkTag::MeetingTask);
        meeting->addLink(task);
    }
    // A link with an empty tag list loads and shows without an error.
    auto untagged = std::make_shared<KSRecordLink>();
    // Ann now has three links, tagged Attendee, MeetingTask and not at all, yet the attendee list
    // below is expected to show her once.
    untagged->_recordId = ann->id();
    meeting->addLink(untagged);
    meeting->suppressUpdates = false;
    // Made before the card opens, so that errors raised while the rows load are counted too.
    QSignalSpy errors(&errorNotifier(), &ErrorNotifier::valueChanged);

    auto card = openOn(new MeetingView(meeting, true), QStringLiteral("Attendees"));
    LinkedRecordsView* attendees = shownList(*card);
    // The missing id was linked first and keeps its place, so the first title and the first delete
    // button below belong to it.
    EXPECT_TRUE(waitUntil([&] { return attendees->shownPeople() == QStringList({ goneId, ann->id() }); }));
    EXPECT_EQ(attendees->personButtons().first()->text(), QStringLiteral("(missing record)"));
    QTest::mouseClick(attendees->findChildren<QToolButton*>(QStringLiteral("deleteLinkedRecordButton")).first(),
                      Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return attendees->shownPeople() == QStringList { ann->id() }; }));
    // The other link to the same missing id stays, because the row removed was the attendee row.
    EXPECT_EQ(linkTags(meeting, goneId), QStringList { "MeetingTask" });

    selectTab(*card, QStringLiteral("Tasks"));
    // Zero is also the count before any row has loaded, so the check below says something only
    // once loading has settled.
    ASSERT_TRUE(settle());
    EXPECT_EQ(shownList(*card)->taskList()->count(), 0) << "a person is no task";
    EXPECT_EQ(errors.count(), 0);
}

// Archiving a person changes how the row looks, not whether it is there or can be opened.
TEST_F(MeetingProjectViewTest, AnArchivedAttendeeKeepsItsRowMarkedArchived)
{
    const auto ann = seedPerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    const auto bob = seedPerson(QStringLiteral("Bob"), QStringLiteral("Ray"));
    const auto meeting = seed<Meeting>(kDay, QStringLiteral("Weekly"));
    seedLink(meeting, ann, LinkTag::Attendee);
    seedLink(meeting, bob, LinkTag::Attendee);
    // Bob is archived and stored before the card exists, so the rows are built from a person who
    // is already archived.
    bob->suppressUpdates = true;
    bob->setActive(false);
    storeNow(bob);

    auto card = openOn(new MeetingView(meeting, true), QStringLiteral("Attendees"));
    LinkedRecordsView* attendees = shownList(*card);
    ASSERT_TRUE(waitUntil([&] { return attendees->shownPeople().size() == 2; }));
    const auto rows = attendees->findChildren<QWidget*>(QStringLiteral("linkedRecordRow"));
    ASSERT_EQ(rows.size(), 2);
    for (QWidget* row : rows) {
        // Rows are matched to people by the id they carry, not by position.
        const bool archived = row->property("linkedRecordId").toString() == bob->id();
        // Tests both directions: Bob's row must have the chip and Ann's must not.
        EXPECT_EQ(row->findChild<ArchivedChip*>() != nullptr, archived)
            << row->property("linkedRecordId").toString().toStdString();
        EXPECT_TRUE(row->findChild<QPushButton*>(QStringLiteral("linkedRecordTitle"))->isEnabled())
            << "an archived attendee still opens";
    }
}

// Follows the agenda text and two action items from typing through reordering to storage, then
// opens the stored copy in a second card.
TEST_F(MeetingProjectViewTest, TheAgendaTabEditsTheAgendaAndTheActionItems)
{
    const auto meeting = seed<Meeting>(kDay, QStringLiteral("Weekly"));
    auto card = openOn(new MeetingView(meeting, true), QStringLiteral("Agenda"));
    auto* agenda = qobject_cast<AgendaTab*>(qobject_cast<QTabWidget*>(card->body())->currentWidget());
    ASSERT_NE(agenda, nullptr);

    agenda->agendaField()->setFocus();
    QTest::keyClicks(agenda->agendaField(), QStringLiteral("Budget; hiring"));
    EmbeddedItemsView* items = agenda->actionItems();
    for (const QString& name : { QStringLiteral("Send minutes"), QStringLiteral("Book room") }) {
        QTest::mouseClick(items->addButton(), Qt::LeftButton);
        // The add button puts the focus in an editor for the new item's name. The test types into
        // whatever has the focus, so the window must still be active here.
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    QTreeWidget* tree = items->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // The order is still "Send minutes", "Book room". Priority goes to the second and completion
    // to the first, so the flags read back later show whether each moved with its item.
    tree->topLevelItem(1)->setCheckState(EmbeddedItemsView::PriorityColumn, Qt::Checked);
    tree->topLevelItem(0)->setCheckState(EmbeddedItemsView::NameColumn, Qt::Checked);
    // "Book room" first, by keyboard.
    tree->setCurrentItem(tree->topLevelItem(1));
    tree->setFocus();
    // Ctrl+Up moves the current row from index 1 to 0. "Send minutes" is then at index 1 and gets
    // the due date set on the next line.
    QTest::keyClick(tree, Qt::Key_Up, Qt::ControlModifier);
    tree->topLevelItem(1)->setData(EmbeddedItemsView::DueColumn, Qt::EditRole, QDate(2024, 3, 8));

    // Reads the store again at each call. A null result stays null through the cast, so the polls
    // test for it.
    const auto stored = [&] { return std::static_pointer_cast<Meeting>(reload(meeting->id())); };
    // The due date was the last edit. Waiting for it together with the text and the item count
    // avoids stopping at a save made halfway through.
    ASSERT_TRUE(waitUntil([&] {
        const auto m = stored();
        return m && m->agenda() == QStringLiteral("Budget; hiring") && m->actionItems().size() == 2
            && date_time::localDateOfMillis(m->actionItems().at(1).dueDate) == QDate(2024, 3, 8);
    }));
    const QList<ActionItem> saved = stored()->actionItems();
    EXPECT_EQ(saved.at(0).actionName, QStringLiteral("Book room"));
    EXPECT_TRUE(saved.at(0).isPriority);
    EXPECT_FALSE(saved.at(0).isComplete);
    EXPECT_EQ(saved.at(1).actionName, QStringLiteral("Send minutes"));
    EXPECT_TRUE(saved.at(1).isComplete);
    EXPECT_FALSE(saved.at(1).isPriority);

    // Shown again: the same, and Delete removes the current item.
    card.reset();
    // The new card gets a fresh stored copy and not the meeting edited above, so what it shows has
    // come through the store.
    auto reopened = openOn(new MeetingView(stored(), true), QStringLiteral("Agenda"));
    auto* again = reopened->findChild<AgendaTab*>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->agendaField()->toPlainText(), QStringLiteral("Budget; hiring"));
    QTreeWidget* shownTree = again->actionItems()->tree();
    ASSERT_EQ(shownTree->topLevelItemCount(), 2);
    EXPECT_EQ(shownTree->topLevelItem(0)->text(EmbeddedItemsView::NameColumn), QStringLiteral("Book room"));
    // Delete works on the current row. Row 0 is "Book room", so "Send minutes" is the one that
    // must remain.
    shownTree->setCurrentItem(shownTree->topLevelItem(0));
    shownTree->setFocus();
    QTest::keyClick(shownTree, Qt::Key_Delete);
    EXPECT_TRUE(waitUntil([&] {
        const auto m = stored();
        return m && m->actionItems().size() == 1
            && m->actionItems().first().actionName == QStringLiteral("Send minutes");
    }));
}

// Adds a task from the meeting, renames it, and checks that its card survives a reread of the list
// and that its open or collapsed state survives a rebuild of the tab.
TEST_F(MeetingProjectViewTest, MeetingTasksOpenWhileUnnamedAndReopenAsTheyWereLeft)
{
    const auto meeting = seed<Meeting>(kDay, QStringLiteral("Weekly"));
    auto card = openOn(new MeetingView(meeting, true), QStringLiteral("Tasks"));
    LinkedRecordsView* tasks = shownList(*card);
    ASSERT_NE(tasks, nullptr);

    // Made before the add click and kept, as its running count is used again after the meeting has
    // been saved.
    QSignalSpy shown(tasks, &LinkedRecordsView::rowsShown);
    QTest::mouseClick(tasks->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tasks->taskList()->count() == 1; }));
    RecordView* taskCard = tasks->taskList()->cardAt(0);
    EXPECT_NE(qobject_cast<TaskView*>(taskCard), nullptr);
    EXPECT_TRUE(taskCard->expanded());
    // A task without a name shows its kind as its title.
    EXPECT_EQ(taskCard->title(), QStringLiteral("Task"));
    EXPECT_TRUE(waitUntil([&] { return taskCard->isEditingTitle(); })) << "ready to be named";
    const QString taskId = taskCard->record()->id();
    // There is no wait here: once the row is shown, the link and the task must already be in the
    // store.
    EXPECT_EQ(linkTags(reload(meeting->id()), taskId), QStringList { "MeetingTask" });
    ASSERT_NE(reload(taskId), nullptr) << "the task is written at once";

    // A rename keeps the card; the meeting's next save reads the list again with the same card.
    taskCard->setTitle(QStringLiteral("Send minutes"));
    // The watch is made after the rename, so it relies on the save running later than the setter.
    SaveWatch taskSaved(taskCard->record());
    ASSERT_TRUE(taskSaved.waitFor());
    taskCard->setExpanded(false);
    SaveWatch meetingSaved(meeting);
    meeting->setTitle(QStringLiteral("Weekly sync"));
    ASSERT_TRUE(meetingSaved.waitFor());
    // The count runs from before the add click, so two means that the rows were shown again after
    // the first time.
    EXPECT_TRUE(waitUntil([&] { return shown.count() >= 2; }));
    // Compares pointers: the list must keep the card it has, not build an equal one.
    EXPECT_EQ(tasks->taskList()->cardAt(0), taskCard);

    // The tab goes with the meeting's body and comes back: the card as it was left, collapsed,
    // then open.
    card->setExpanded(false);
    card->setExpanded(true);
    // The rebuilt body has a new list widget. The pointer in tasks belongs to the old body and
    // must not be used from here on, hence the repeated calls to shownList.
    selectTab(*card, QStringLiteral("Tasks"));
    // A spy on the new list can be made only after the tab is selected, so this counts on the rows
    // arriving later than the selection.
    QSignalSpy reshown(shownList(*card), &LinkedRecordsView::rowsShown);
    ASSERT_TRUE(reshown.wait(10000));
    ASSERT_EQ(shownList(*card)->taskList()->count(), 1);
    EXPECT_FALSE(shownList(*card)->taskList()->isExpandedAt(0));
    EXPECT_EQ(shownList(*card)->taskList()->recordAt(0)->title(), QStringLiteral("Send minutes"));

    // A collapsed card could be mere default, so the second round leaves it open and expects it to
    // come back open.
    shownList(*card)->taskList()->cardAt(0)->setExpanded(true);
    card->setExpanded(false);
    card->setExpanded(true);
    selectTab(*card, QStringLiteral("Tasks"));
    QSignalSpy reshownOpen(shownList(*card), &LinkedRecordsView::rowsShown);
    ASSERT_TRUE(reshownOpen.wait(10000));
    EXPECT_TRUE(shownList(*card)->taskList()->isExpandedAt(0));
}

// A task linked from a meeting or project is listed under that owner, and returns to the general
// lists when the owner is archived.
TEST_F(MeetingProjectViewTest, OwnedTasksLeaveTheListsUntilTheirOwnerIsArchived)
{
    const auto meeting = seed<Meeting>(kDay, QStringLiteral("Weekly"));
    const auto project = seed<Project>(kDay, QStringLiteral("Launch"));
    const auto free = seed<Task>(kDay, QStringLiteral("Free"));
    const auto meetingTask = seed<Task>(kDay, QStringLiteral("Of the meeting"));
    const auto projectTask = seed<Task>(kDay, QStringLiteral("Of the project"));
    seedLink(meeting, meetingTask, LinkTag::MeetingTask);
    seedLink(project, projectTask, LinkTag::ProjectTask);
    // Keeps the order of the query, so the comparisons of whole lists below check order as well.
    const auto titles = [](const QList<KSRecordPtr>& records) {
        QStringList shown;
        for (const auto& record : records)
            shown.append(record->title());
        return shown;
    };
    const auto store = AppState::instance().store();
    // Three tasks were seeded, and the two that have an owner must be left out.
    EXPECT_EQ(titles(waitForTask(lists::standaloneTasks(store, false)).records), QStringList { "Free" });
    EXPECT_FALSE(titles(waitForTask(lists::journalDay(store, kDay)).records).contains("Of the meeting"));

    // The change is made to the meeting alone; its task is not touched.
    meeting->suppressUpdates = true;
    meeting->setActive(false);
    storeNow(meeting);
    // The project is still active, so "Of the project" stays out while the meeting's task comes
    // in.
    EXPECT_EQ(titles(waitForTask(lists::standaloneTasks(store, false)).records),
              (QStringList { "Free", "Of the meeting" }));
    EXPECT_TRUE(titles(waitForTask(lists::journalDay(store, kDay)).records).contains("Of the meeting"));
}

// Walks one project card through its description, a new task and a new member, checking which tag
// each tab gives its links.
TEST_F(MeetingProjectViewTest, ProjectTabsDescriptionTasksAndMembers)
{
    const auto ann = seedPerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    const auto project = seed<Project>(kDay, QStringLiteral("Launch"));
    auto card = openOn(new ProjectView(project, true), QStringLiteral("Project"));
    EXPECT_EQ(tabLabels(*card),
              (QStringList { "Project", "Tasks", "Notes", "Members", "Attachments", "Links" }));

    // Even a click without typing writes the description through the setter.
    auto* details
        = qobject_cast<ProjectDetailsView*>(qobject_cast<QTabWidget*>(card->body())->currentWidget());
    ASSERT_NE(details, nullptr);
    SaveWatch saves(project);
    // The click goes to the viewport because that is the child widget that receives the mouse in a
    // Qt text edit.
    QTest::mouseClick(details->descriptionField()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(saves.waitFor(1));
    QTest::keyClicks(details->descriptionField(), QStringLiteral("Ship it"));
    ASSERT_TRUE(waitUntil([&] {
        return reload(project->id())
            && std::static_pointer_cast<Project>(reload(project->id()))->description()
            == QStringLiteral("Ship it");
    }));

    selectTab(*card, QStringLiteral("Tasks"));
    LinkedRecordsView* tasks = shownList(*card);
    QTest::mouseClick(tasks->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tasks->taskList()->count() == 1; }));
    // The same kind of list tags its links MeetingTask on a meeting card, so the tag depends on
    // the card it belongs to.
    EXPECT_EQ(linkTags(project, tasks->taskList()->recordAt(0)->id()), QStringList { "ProjectTask" });

    selectTab(*card, QStringLiteral("Members"));
    LinkedRecordsView* members = shownList(*card);
    EXPECT_EQ(members->kind().heading, QStringLiteral("Members"));
    pickPerson(members, QStringLiteral("ann"));
    EXPECT_EQ(members->shownPeople(), QStringList { ann->id() });
    EXPECT_EQ(linkTags(project, ann->id()), QStringList { "Member" });
}

// Completes a project on its card inside the frame and follows the effect on the frame's list.
TEST_F(MeetingProjectViewTest, AProjectCompletedOnItsCardLeavesTheOpenList)
{
    const auto project = seed<Project>(kDay, QStringLiteral("Launch"));
    ProjectFrame frame;
    frame.resize(1000, 800);
    frame.show();
    // The row comes first, its card once its record has been read.
    ASSERT_TRUE(waitUntil([&] { return frame.recordList()->count() == 1 && frame.recordList()->builtCardAt(0); }));
    RecordView* card = frame.recordList()->cardAt(0);
    card->setExpanded(true);
    // The body is built when the card expands, so the details page has to be waited for before it
    // is used.
    ASSERT_TRUE(waitUntil([&] { return card->findChild<ProjectDetailsView*>() != nullptr; }));
    auto* details = card->findChild<ProjectDetailsView*>();
    EXPECT_EQ(details->projectTasks(), nullptr) << "no own items, no list";
    // The box must be visible before it can take the focus and the key press.
    ASSERT_TRUE(waitUntil([&] { return details->completedBox()->isVisible(); }));
    details->completedBox()->setFocus();
    QTest::keyClick(details->completedBox(), Qt::Key_Space);
    // Read from the seeded object with no wait or reload, so the tick has to reach it during the
    // key press itself.
    EXPECT_TRUE(project->completed());
    // The row has left the list, so card and details are not used after this.
    EXPECT_TRUE(waitUntil([&] { return frame.recordList()->count() == 0; }));
    EXPECT_TRUE(std::static_pointer_cast<Project>(reload(project->id()))->completed());

    // This is the frame's own box, not the one on the card. Ticking it brings completed projects
    // into the list.
    QTest::mouseClick(frame.completedBox(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return frame.recordList()->count() == 1; }));
}

// Destroys a card right after its tab is selected, for a list of tasks and for a list of people.
TEST_F(MeetingProjectViewTest, ClosingTheCardWhileRowsLoadTouchesNothingThatHasGone)
{
    const auto meeting = seed<Meeting>(kDay, QStringLiteral("Weekly"));
    auto link = std::make_shared<KSRecordLink>();
    link->_recordId = seed<Task>(kDay, QStringLiteral("Task of it"))->id();
    link->addTag(LinkTag::MeetingTask);
    meeting->suppressUpdates = true;
    meeting->addLink(link);
    meeting->suppressUpdates = false;
    for (const char* tab : { "Tasks", "Attendees" }) {
        auto card = openOn(new MeetingView(meeting, true), QString::fromLatin1(tab));
        // Nothing has waited for the rows, so loading may still be under way. The settle that
        // follows lets it finish with the card already gone.
        card.reset();
        ASSERT_TRUE(settle());
    }
    // The meeting outlives both cards, and an ordinary edit must still lead to a save.
    SaveWatch saves(meeting);
    meeting->setTitle(QStringLiteral("Renamed"));
    EXPECT_TRUE(saves.waitFor());
}
