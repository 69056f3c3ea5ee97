/*
 * Drives the agenda page through a real store and real clicks, with the clock set to 20 March 2024
 * so that overdue, today and later are known. Records are seeded first, openAgenda shows the page
 * and waits for its reading, and andWait pairs a later action with the reading it causes. Tests
 * compare the rows on the page, and where saving matters they wait on a SaveWatch and read the
 * record back with storedCopy.
 */
#include "core/app/app_state.h"
#include "core/records/meeting_record.h"
#include "core/records/task_record.h"
#include "ui/frames/agenda_frame.h"
#include "ui/frames/agenda_row_view.h"
#include "ui/record_set_fixture.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/snackbar.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Due dates below are offsets from this day, so -1 is 19 March and +30 is 19 April.
const QDate kToday(2024, 3, 20);

class AgendaFrameTest : public RecordSetTest
{
protected:
    void SetUp() override
    {
        RecordSetTest::SetUp();
        setClockTo(kToday);
    }

    std::unique_ptr<AgendaFrame> openAgenda()
    {
        auto frame = std::make_unique<AgendaFrame>();
        QSignalSpy shown(frame.get(), &AgendaFrame::agendaShown);
        frame->resize(800, 600);
        frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        EXPECT_TRUE(shown.wait(10000));
        return frame;
    }

    // Runs the action and waits for the next reading to fill the page.
    static void andWait(AgendaFrame& frame, const std::function<void()>& action)
    {
        // The spy must exist before the action runs, and wait counts signals that arrive once it
        // has started, so the action has to leave its reading to the event loop.
        QSignalSpy shown(&frame, &AgendaFrame::agendaShown);
        action();
        EXPECT_TRUE(shown.wait(10000));
    }

    static QStringList titles(const AgendaFrame& frame)
    {
        QStringList shown;
        for (const AgendaRowView* view : frame.rowViews())
            shown.append(view->row().title);
        return shown;
    }

    // The first match wins, so titles should be unique within a test; null when no row has the
    // title.
    static AgendaRowView* rowTitled(const AgendaFrame& frame, const QString& title)
    {
        for (AgendaRowView* view : frame.rowViews()) {
            if (view->row().title == title)
                return view;
        }
        return nullptr;
    }

    static std::shared_ptr<Task> seedDueTask(const QString& title, QDate due)
    {
        auto task = seed<Task>(QDate(2024, 3, 1), title);
        // Suppressed so that setDueDate schedules no save of its own and storeNow makes the one
        // write. It is lifted afterwards because tests rely on later changes saving themselves.
        task->suppressUpdates = true;
        task->setDueDate(date_time::LocalDateTime::startOfDay(due));
        storeNow(task);
        task->suppressUpdates = false;
        return task;
    }
};

} // namespace

TEST_F(AgendaFrameTest, AnEmptyAgendaSaysSo)
{
    // A task without a due date is on file, so the page is empty by selection and not for lack of
    // records.
    seed<Task>(kToday, QStringLiteral("No due date"));
    auto frame = openAgenda();
    EXPECT_TRUE(frame->rowViews().isEmpty());
    EXPECT_TRUE(frame->emptyState()->isVisible());
    EXPECT_EQ(frame->emptyState()->text(), QStringLiteral("Nothing due. Enjoy the day."));
}

TEST_F(AgendaFrameTest, RowsStandInTheirSectionsAndEmptySectionsAreHidden)
{
    // The later task is seeded before the meeting, so the expected order comes from the sections
    // and not from the seeding.
    seedDueTask(QStringLiteral("Pay rent"), kToday.addDays(-2));
    seedDueTask(QStringLiteral("Plan trip"), kToday.addDays(30));
    seed<Meeting>(kToday, QStringLiteral("Standup"));
    auto frame = openAgenda();
    EXPECT_EQ(frame->sectionTitles(), (QStringList { "Overdue", "Today's meetings", "Later" }));
    EXPECT_EQ(titles(*frame), (QStringList { "Pay rent", "Standup", "Plan trip" }));
    EXPECT_FALSE(frame->emptyState()->isVisible());
    EXPECT_EQ(rowTitled(*frame, "Standup")->tick(), nullptr) << "a meeting is not ticked off";
}

TEST_F(AgendaFrameTest, ALongSectionShowsItsRowsAPartAtATimeAndKeepsWhatWasAskedFor)
{
    // Three more than one part holds, which leaves exactly three behind the button.
    constexpr int kOverdue = AgendaFrame::kRowsAtOnce + 3;
    // Row i is due i + 1 days ago, so the highest number is the oldest and stands first, while
    // "Overdue 00", due yesterday, closes the section.
    for (int i = 0; i < kOverdue; ++i)
        seedDueTask(QStringLiteral("Overdue %1").arg(i, 2, 10, QLatin1Char('0')), kToday.addDays(-1 - i));
    seedDueTask(QStringLiteral("Plan trip"), kToday.addDays(30));
    auto frame = openAgenda();
    // Looked up anew on each call, since the button is expected to go away.
    const auto showMore = [&frame] { return frame->findChild<QPushButton*>(QStringLiteral("agendaShowMore")); };
    QStringList shown = titles(*frame);
    ASSERT_EQ(shown.size(), AgendaFrame::kRowsAtOnce + 1);
    EXPECT_EQ(shown.last(), QStringLiteral("Plan trip")) << "the next section follows the part shown";
    ASSERT_NE(showMore(), nullptr);
    EXPECT_EQ(showMore()->text(), QStringLiteral("Show 3 more of 3"));

    QTest::mouseClick(showMore(), Qt::LeftButton);
    shown = titles(*frame);
    ASSERT_EQ(shown.size(), kOverdue + 1);
    EXPECT_EQ(shown[kOverdue - 1], QStringLiteral("Overdue 00")) << "the overdue rows stay in their order";
    EXPECT_EQ(shown.last(), QStringLiteral("Plan trip"));
    // An object released with deleteLater stays a child until its deferred delete is handled, so
    // findChild could still return it without this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(showMore(), nullptr);

    andWait(*frame, [&frame] { frame->readAgenda(); });
    EXPECT_EQ(titles(*frame).size(), kOverdue + 1) << "a new reading shows as many as were asked for";
}

TEST_F(AgendaFrameTest, ATickCompletesATaskInPlaceAndUndoOpensItAgain)
{
    const auto task = seedDueTask(QStringLiteral("Call the bank"), kToday);
    seedDueTask(QStringLiteral("Water plants"), kToday);
    auto frame = openAgenda();
    ASSERT_EQ(titles(*frame), (QStringList { "Call the bank", "Water plants" }));

    // Watching starts before the click that causes the save. The count runs on, so the undo below
    // is save 2.
    SaveWatch saves(task);
    andWait(*frame, [&] { QTest::mouseClick(rowTitled(*frame, "Call the bank")->tick(), Qt::LeftButton); });
    EXPECT_EQ(titles(*frame), QStringList { "Water plants" });
    // The page changes the same Task object the test holds.
    EXPECT_TRUE(task->completed());
    ASSERT_TRUE(saves.waitFor(1));
    EXPECT_TRUE(std::static_pointer_cast<Task>(storedCopy(task->id()))->completed());

    auto* message = frame->findChild<Snackbar*>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("“Call the bank” done"));
    ASSERT_NE(message->actionButton(), nullptr);
    andWait(*frame, [&] { QTest::mouseClick(message->actionButton(), Qt::LeftButton); });
    EXPECT_EQ(titles(*frame), (QStringList { "Call the bank", "Water plants" }));
    ASSERT_TRUE(saves.waitFor(2));
    const auto stored = std::static_pointer_cast<Task>(storedCopy(task->id()));
    EXPECT_FALSE(stored->completed());
    EXPECT_FALSE(stored->completedDate().has_value());
}

TEST_F(AgendaFrameTest, ATickCompletesAMeetingSActionItemInItsMeeting)
{
    auto meeting = seed<Meeting>(QDate(2024, 3, 1), QStringLiteral("Weekly sync"));
    ActionItem item;
    item.actionName = QStringLiteral("Send minutes");
    // The item keeps its due date in milliseconds, hence the division of microseconds.
    item.dueDate = date_time::LocalDateTime::startOfDay(kToday.addDays(-1)).microsSinceEpoch / 1000;
    meeting->suppressUpdates = true;
    meeting->setActionItems({ item });
    storeNow(meeting);
    meeting->suppressUpdates = false;
    auto frame = openAgenda();
    AgendaRowView* row = rowTitled(*frame, "Send minutes");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->detailText(), QStringLiteral("due 19 Mar 2024 · meeting “Weekly sync”"));

    SaveWatch saves(meeting);
    andWait(*frame, [&] { QTest::mouseClick(row->tick(), Qt::LeftButton); });
    EXPECT_TRUE(frame->rowViews().isEmpty());
    ASSERT_TRUE(saves.waitFor(1));
    // The tick is saved with the meeting, which holds the item.
    const auto stored = std::static_pointer_cast<Meeting>(storedCopy(meeting->id()));
    ASSERT_EQ(stored->actionItems().size(), 1);
    EXPECT_TRUE(stored->actionItems()[0].isComplete);
}

TEST_F(AgendaFrameTest, SavesMadeElsewhereReachThePageShownOrHidden)
{
    // Without a due date it is absent at first; setting 21 March below brings it in after the task
    // due today.
    const auto undated = seed<Task>(QDate(2024, 3, 1), QStringLiteral("Book flights"));
    const auto other = seedDueTask(QStringLiteral("Water plants"), kToday);
    auto frame = openAgenda();
    ASSERT_EQ(titles(*frame), QStringList { "Water plants" });

    // As a record view dialog or the Tasks page changes the record, which then saves itself.
    andWait(*frame, [&] { undated->setDueDate(date_time::LocalDateTime::startOfDay(kToday.addDays(1))); });
    EXPECT_EQ(titles(*frame), (QStringList { "Water plants", "Book flights" }));
    andWait(*frame, [&] { other->setCompleted(true); });
    EXPECT_EQ(titles(*frame), QStringList { "Book flights" });

    frame->hide();
    // While the page is hidden just the save is awaited; show() must then bring a fresh reading
    // with the new date.
    SaveWatch saves(undated);
    undated->setDueDate(date_time::LocalDateTime::startOfDay(kToday.addDays(-1)));
    ASSERT_TRUE(saves.waitFor(1));
    andWait(*frame, [&] { frame->show(); });
    // "Water plants" is completed by now, so the one open task, due 19 March, leaves a single
    // section.
    EXPECT_EQ(frame->sectionTitles(), QStringList { "Overdue" });
}
