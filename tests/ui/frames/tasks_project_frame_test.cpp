/*
 * Checks the tasks page and the project page, which share CompletedListFrame and therefore one set
 * of helpers for opening a page, reading its titles and switching between open and completed
 * records. A page reads the store asynchronously and emits listShown when its list is up, so tests
 * seed first, open the page and look at rows only after that signal. Other tests follow an added
 * record from the button to its stored copy, and the expanded flags from one page to the next.
 */
#include "core/app/app_state.h"
#include "core/records/meeting_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "support/settle.h"
#include "ui/frames/project_frame.h"
#include "ui/frames/record_list.h"
#include "ui/frames/tasks_frame.h"
#include "ui/record_set_fixture.h"
#include "ui/views/record_view.h"
#include "ui/widgets/flash_highlight.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QDate kDay(2024, 3, 1);

class TasksProjectFrameTest : public RecordSetTest
{
protected:
    // Frame has to derive from CompletedListFrame, whose signal is awaited here. The first list
    // may already be up by the time the window is exposed, so the count is checked before waiting;
    // waiting alone would miss it.
    template<typename Frame> std::unique_ptr<Frame> openPage()
    {
        auto frame = std::make_unique<Frame>();
        QSignalSpy shown(frame.get(), &CompletedListFrame::listShown);
        frame->resize(900, 700);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        EXPECT_TRUE(shown.count() > 0 || shown.wait(10000));
        return frame;
    }

    static QStringList titles(CompletedListFrame& frame)
    {
        QStringList shown;
        for (int row = 0; row < frame.recordList()->count(); ++row)
            shown.append(frame.recordList()->recordAt(row)->title());
        return shown;
    }

    // Clicks 8 pixels in from the right edge, then waits for the new list, so the caller can read
    // titles straight away.
    static void toggleCompleted(CompletedListFrame& frame)
    {
        QSignalSpy shown(&frame, &CompletedListFrame::listShown);
        QTest::mouseClick(frame.completedBox(), Qt::LeftButton, {},
                          QPoint(frame.completedBox()->width() - 8, frame.completedBox()->height() / 2));
        EXPECT_TRUE(shown.wait(10000));
    }

    // The task is first seeded as open, then changed and written at once by storeNow.
    // suppressUpdates is on only during the change, so the returned task behaves normally
    // afterwards.
    static std::shared_ptr<Task> completedTask(const QString& title)
    {
        auto task = seed<Task>(kDay, title);
        task->suppressUpdates = true;
        task->setCompleted(true);
        storeNow(task);
        task->suppressUpdates = false;
        return task;
    }
};

} // namespace

TEST_F(TasksProjectFrameTest, TheTasksPageListsOpenOrCompletedStandaloneTasksOldestFirst)
{
    // Of the five tasks only "First" and "Second" qualify: "Done" is completed, "Archived" is
    // inactive, and "Owned" belongs to the meeting through the link added below.
    seed<Task>(kDay, QStringLiteral("First"));
    completedTask(QStringLiteral("Done"));
    const auto owned = seed<Task>(kDay, QStringLiteral("Owned"));
    seed<Task>(kDay, QStringLiteral("Second"));
    seed<Task>(kDay, QStringLiteral("Archived"), false);
    const auto meeting = seed<Meeting>(kDay, QStringLiteral("Weekly"));
    auto link = std::make_shared<KSRecordLink>();
    link->_recordId = owned->id();
    link->addTag(LinkTag::MeetingTask);
    meeting->suppressUpdates = true;
    meeting->addLink(link);
    storeNow(meeting);

    auto page = openPage<TasksFrame>();
    EXPECT_EQ(titles(*page), (QStringList { "First", "Second" }));
    // Stripes count from 1, so row 0 carries stripe 1 and row 1 stripe 2.
    EXPECT_EQ(page->recordList()->cardAt(0)->stripe(), 1);
    EXPECT_EQ(page->recordList()->cardAt(1)->stripe(), 2);
    toggleCompleted(*page);
    EXPECT_TRUE(page->showCompleted());
    EXPECT_EQ(titles(*page), QStringList { "Done" });
}

TEST_F(TasksProjectFrameTest, ATaskAddedOnTheTasksPageWritesItselfAfterItsSaveDelay)
{
    // Nothing is seeded, so the added task is the only row.
    auto page = openPage<TasksFrame>();
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ASSERT_EQ(page->recordList()->count(), 1);
    RecordView* card = page->recordList()->cardAt(0);
    EXPECT_TRUE(card->expanded());
    const KSRecordPtr task = card->record();
    const auto store = AppState::instance().store();
    // The card is on the page before its record is in the store; the project page, tested below,
    // does it the other way round.
    EXPECT_EQ(waitForTask(store->getRecord(task->id())), nullptr)
        << "nothing is written before the save delay";
    SaveWatch saved(task);
    ASSERT_TRUE(saved.waitFor());
    const KSRecordPtr written = storedCopy(task->id());
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->title(), QStringLiteral("Task"));
    // The page was never given a day, yet the new task must carry the same one that the seeds use.
    EXPECT_EQ(QDate(written->createYear(), written->createMonth(), written->createDay()), kDay);
}

TEST_F(TasksProjectFrameTest, ARecordAddedBelowTheVisibleAreaIsScrolledToWithItsTitleReady)
{
    // Twelve records per page are meant to overfill its 700 pixels, so the thirteenth card, at
    // index 12, starts out of view.
    for (int number = 1; number <= 12; ++number) {
        seed<Task>(kDay, QStringLiteral("Task %1").arg(number));
        seed<Project>(kDay, QStringLiteral("Project %1").arg(number));
    }
    auto tasks = openPage<TasksFrame>();
    auto projects = openPage<ProjectFrame>();
    for (CompletedListFrame* page :
         std::initializer_list<CompletedListFrame*> { tasks.get(), projects.get() }) {
        RecordList* list = page->recordList();
        ASSERT_EQ(list->count(), 12);
        QTest::mouseClick(page->addButton(), Qt::LeftButton);
        // Polled because the project page adds its card only after writing the record, while the
        // tasks page has it at once; the loop serves both.
        ASSERT_TRUE(waitUntil([list] { return list->count() == 13; }));
        RecordView* card = list->cardAt(12);
        ASSERT_TRUE(waitUntil([card] { return card->isEditingTitle(); })) << page->objectName().toStdString();
        // The whole default title is selected, so the first key typed replaces it.
        EXPECT_EQ(card->findChild<QLineEdit*>(QStringLiteral("recordTitleEdit"))->selectedText(),
                  card->title());
        EXPECT_NE(card->findChild<FlashHighlight*>(), nullptr);
        QScrollBar* bar = list->verticalScrollBar();
        const int shown = list->viewport()->height();
        // The card's top must not lie above the visible area, and its bottom must fit if it can.
        // With a viewport of 600, a card of 120 has to be fully in view, while of a card of 900
        // only the first 584 pixels must be.
        EXPECT_TRUE(waitUntil([&] {
            return card->y() >= bar->value()
                && card->y() + std::min(card->height(), shown - 16) <= bar->value() + shown;
        })) << "as much of the card in view as fits, its top first";
    }
}

TEST_F(TasksProjectFrameTest, AProjectAddedIsWrittenBeforeItsCardShows)
{
    // A minute outlasts the waits below, so a stored copy found there cannot come from the delayed
    // save.
    KSRecord::setSaveDelay(60s);
    seed<Project>(kDay, QStringLiteral("Old"));
    auto page = openPage<ProjectFrame>();
    EXPECT_EQ(titles(*page), QStringList { "Old" });
    QSignalSpy added(page.get(), &ProjectFrame::projectAdded);
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    ASSERT_TRUE(added.wait(10000));
    ASSERT_EQ(page->recordList()->count(), 2);
    const KSRecordPtr project = page->recordList()->recordAt(1);
    EXPECT_TRUE(page->recordList()->isExpandedAt(1));
    const KSRecordPtr written = storedCopy(project->id());
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->title(), QStringLiteral("Project"));

    // Completed projects only: none has been completed.
    toggleCompleted(*page);
    EXPECT_TRUE(titles(*page).isEmpty());
}

TEST_F(TasksProjectFrameTest, ExpandedFlagsSurviveTogglingTwiceAndLeavingThePage)
{
    const auto first = seed<Task>(kDay, QStringLiteral("First"));
    const auto second = seed<Task>(kDay, QStringLiteral("Second"));
    {
        auto page = openPage<TasksFrame>();
        // Only the second card is expanded before the two toggles, so a flag that is lost or moves
        // to another row shows up.
        page->recordList()->cardAt(1)->setExpanded(true);
        toggleCompleted(*page);
        toggleCompleted(*page);
        ASSERT_EQ(titles(*page), (QStringList { "First", "Second" }));
        EXPECT_FALSE(page->recordList()->isExpandedAt(0));
        EXPECT_TRUE(page->recordList()->isExpandedAt(1));
        // Expanded just before the scope ends and destroys the page, so the next page must find
        // both flags kept outside it.
        page->recordList()->cardAt(0)->setExpanded(true);
    }
    auto page = openPage<TasksFrame>();
    EXPECT_TRUE(page->recordList()->isExpandedAt(0));
    EXPECT_TRUE(page->recordList()->isExpandedAt(1));
    EXPECT_FALSE(page->showCompleted()) << "the page starts with open tasks again";
}

TEST_F(TasksProjectFrameTest, OverlappingReadingsEndWithTheLastOne)
{
    seed<Task>(kDay, QStringLiteral("Open"));
    completedTask(QStringLiteral("Done"));
    auto page = openPage<TasksFrame>();
    QSignalSpy shown(page.get(), &CompletedListFrame::listShown);
    // Three changes without a wait between them start readings that may overlap. The box ends
    // checked, so only the completed task may remain listed.
    page->completedBox()->setChecked(true);
    page->completedBox()->setChecked(false);
    page->completedBox()->setChecked(true);
    // Asks for at least one signal, since overtaken readings may or may not report. settle() then
    // lets a late one arrive, which would show "Open" if it could still win.
    ASSERT_TRUE(waitUntil([&] { return shown.count() >= 1; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(titles(*page), QStringList { "Done" });
}
