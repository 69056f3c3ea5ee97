/*
 * Exercises the journal page end to end: records are seeded into a real store, the page is opened
 * on the clock's day, 1 March 2024 unless a test sets another, and it is driven by buttons, keys
 * and menus. A reading ends with dayShown, so andWait wraps an action and returns once that signal
 * has come. Paging away and back is the usual way to force a new reading, which shows what the
 * store holds instead of the cards left on the page. SaveWatch is used where a change must be
 * saved before that.
 */
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "support/scoped_time_zone.h"
#include "support/settle.h"
#include "support/store_fixtures.h"
#include "ui/frames/add_record_sheet.h"
#include "ui/frames/journal_frame.h"
#include "ui/frames/record_list.h"
#include "ui/record_set_fixture.h"
#include "ui/views/note_view.h"
#include "ui/views/record_info.h"
#include "ui/views/record_view.h"
#include "ui/widgets/archived_chip.h"
#include "ui/widgets/calendar/month_grid.h"
#include "ui/widgets/dialogs/calendar_dialog.h"
#include "ui/widgets/flash_highlight.h"
#include "ui/widgets/snackbar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <qcoro/qcorotask.h>

#include <memory>

namespace {

// Helpers that find widgets by object name or type and read the list back as titles or rows, so
// tests can state what the page shows without knowing its layout.
class JournalFrameTest : public RecordSetTest
{
protected:
    // A shown, active journal whose first reading has finished.
    std::unique_ptr<JournalFrame> openJournal()
    {
        auto frame = std::make_unique<JournalFrame>();
        // Connected before show(), since the first reading may finish while the window is still
        // becoming active. The count check below accepts that case, where wait alone would sit out
        // its ten seconds.
        QSignalSpy shown(frame.get(), &JournalFrame::dayShown);
        frame->resize(900, 700);
        frame->show();
        // Keyboard shortcuts such as Ctrl+T need the window to be active.
        QApplication::setActiveWindow(frame.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        EXPECT_TRUE(shown.count() > 0 || shown.wait(10000));
        return frame;
    }

    // Runs the action and waits until the day it leads to is shown.
    static void andWait(JournalFrame& frame, const std::function<void()>& action)
    {
        // A fresh spy counts from zero, so a day shown earlier is not mistaken for this one, and a
        // signal sent during the action itself counts too.
        QSignalSpy shown(&frame, &JournalFrame::dayShown);
        action();
        EXPECT_TRUE(shown.count() > 0 || shown.wait(10000)) << "the day was not shown";
    }

    static void click(JournalFrame& frame, const char* buttonName)
    {
        QTest::mouseClick(frame.findChild<QToolButton*>(QString::fromLatin1(buttonName)), Qt::LeftButton);
    }

    static QStringList shownTitles(const JournalFrame& frame)
    {
        QStringList titles;
        // recordAt gives null for a row whose record has not been read yet, so this suits short
        // days; the test with 300 notes compares ids instead.
        for (int row = 0; row < frame.recordList()->count(); ++row)
            titles.append(frame.recordList()->recordAt(row)->title());
        return titles;
    }

    // Yields -1 when the record is not listed.
    static int rowOf(const JournalFrame& frame, const QString& id)
    {
        return frame.recordList()->rowOf(id);
    }

    static QString headerDate(const JournalFrame& frame)
    {
        return frame.findChild<QToolButton*>(QStringLiteral("journalDateButton"))->text();
    }

    // Opens the add menu and chooses an entry by keyboard.
    static AddRecordSheet* openAddSheet(JournalFrame& frame)
    {
        // The result is null if no sheet opened, so callers assert it before going on.
        click(frame, "addRecordButton");
        return frame.findChild<AddRecordSheet*>();
    }

    // The entry counts from 0 and the first one is taken to be current: 2 presses Down twice and
    // picks the third, "Add Note".
    static void chooseByKeyboard(AddRecordSheet* sheet, int entry)
    {
        auto* entries = sheet->findChild<QListWidget*>();
        for (int step = 0; step < entry; ++step)
            QTest::keyClick(entries, Qt::Key_Down);
        QTest::keyClick(entries, Qt::Key_Return);
    }
};

} // namespace

TEST_F(JournalFrameTest, PagesByDaysNewestFirstAndReturnsToToday)
{
    const QDate today(2024, 3, 1);
    // Seeding order is creation order, so the second note is the newer one and heads the list.
    seed<Note>(today, QStringLiteral("Older"));
    seed<Note>(today, QStringLiteral("Newer"));
    seed<Note>(QDate(2024, 2, 29), QStringLiteral("Leap day"));
    // Stored once as active and again as inactive, so 2 March has a record on file that the page
    // must leave out.
    const auto archived = seed<Note>(QDate(2024, 3, 2), QStringLiteral("Next day"));
    archived->suppressUpdates = true;
    archived->setActive(false);
    storeNow(archived);

    auto frame = openJournal();
    EXPECT_EQ(headerDate(*frame), QStringLiteral("1 Mar 2024"));
    EXPECT_EQ(shownTitles(*frame), (QStringList { QStringLiteral("Newer"), QStringLiteral("Older") }));

    andWait(*frame, [&] { click(*frame, "nextDayButton"); });
    EXPECT_EQ(headerDate(*frame), QStringLiteral("2 Mar 2024"));
    EXPECT_EQ(shownTitles(*frame), QStringList()) << "an inactive record is not listed";

    // Two steps back from 2 March: past 1 March to 29 February, which exists because 2024 is a
    // leap year.
    andWait(*frame, [&] { QTest::keyClick(frame.get(), Qt::Key_Left, Qt::AltModifier); });
    andWait(*frame, [&] { QTest::keyClick(frame.get(), Qt::Key_Left, Qt::AltModifier); });
    EXPECT_EQ(headerDate(*frame), QStringLiteral("29 Feb 2024"));
    EXPECT_EQ(shownTitles(*frame), QStringList { QStringLiteral("Leap day") });

    andWait(*frame, [&] { QTest::keyClick(frame.get(), Qt::Key_T, Qt::ControlModifier); });
    EXPECT_EQ(headerDate(*frame), QStringLiteral("1 Mar 2024"));
    EXPECT_EQ(shownTitles(*frame), (QStringList { QStringLiteral("Newer"), QStringLiteral("Older") }));

    // Ctrl+T came back from a past day above; here it comes back from a future one.
    andWait(*frame, [&] { QTest::keyClick(frame.get(), Qt::Key_Right, Qt::AltModifier); });
    EXPECT_EQ(headerDate(*frame), QStringLiteral("2 Mar 2024"));
    andWait(*frame, [&] { QTest::keyClick(frame.get(), Qt::Key_T, Qt::ControlModifier); });
    EXPECT_EQ(headerDate(*frame), QStringLiteral("1 Mar 2024"));
}

TEST_F(JournalFrameTest, PagingStepsExactlyTwentyFourHoursAcrossDaylightSavingChanges)
{
    // Berlin's rule, so that no zone database is needed.
    const ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    struct Case
    {
        QDate start;
        QTime time;
        const char* next;
    };
    // 31 Mar 2024 has 23 hours and 27 Oct 2024 has 25 in Berlin.
    const QList<Case> cases {
        { QDate(2024, 3, 30), QTime(23, 30), "1 Apr 2024" },
        { QDate(2024, 10, 27), QTime(0, 30), "27 Oct 2024" },
    };
    // 23:30 on 30 March is 22:30 UTC; 24 hours later it is 00:30 summer time on 1 April, so 31
    // March is passed over. 00:30 on 27 October is 22:30 UTC the day before, and 24 hours later
    // local time is 23:30 on the same date.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        setClockTo(c.start, c.time);
        // Opened after the clock is set, so the page starts from this case's moment and not from
        // the previous one's.
        auto frame = openJournal();
        andWait(*frame, [&] { click(*frame, "nextDayButton"); });
        EXPECT_EQ(headerDate(*frame), QString::fromLatin1(c.next));
    }
}

TEST_F(JournalFrameTest, AddedNoteGetsTheShownDayAndIsListedThereAfterItsSave)
{
    seed<Note>(QDate(2024, 2, 29), QStringLiteral("Existing one"));
    seed<Note>(QDate(2024, 2, 29), QStringLiteral("Existing two"));
    auto frame = openJournal();
    andWait(*frame, [&] { click(*frame, "previousDayButton"); });

    AddRecordSheet* sheet = openAddSheet(*frame);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->entryTexts(),
              (QStringList { QStringLiteral("Add Person"), QStringLiteral("Add Organization"),
                             QStringLiteral("Add Note"), QStringLiteral("Add Meeting"),
                             QStringLiteral("Add Task"), QStringLiteral("Add Project") }));
    chooseByKeyboard(sheet, 2);

    RecordList* list = frame->recordList();
    // The two seeded notes plus the new one, which is on the page before it has been edited.
    ASSERT_EQ(list->count(), 3);
    auto* card = qobject_cast<NoteView*>(list->cardAt(0));
    ASSERT_NE(card, nullptr) << "the newest record comes first";
    EXPECT_TRUE(card->expanded());
    EXPECT_EQ(card->title(), QStringLiteral("Note"));
    const auto note = card->note();
    EXPECT_EQ(QDate(note->createYear(), note->createMonth(), note->createDay()), QDate(2024, 2, 29));
    // The creation time keeps the clock's day while the journal day follows the page.
    EXPECT_EQ(date_time::localDateOfMillis(note->createDate()), QDate(2024, 3, 1));
    ASSERT_TRUE(waitUntil([card] { return card->isEditingTitle(); })) << "the title is ready to type";
    auto* edit = card->findChild<QLineEdit*>(QStringLiteral("recordTitleEdit"));
    // With the default title selected, the first key typed replaces it, so the result is "Standup
    // notes" and not an extension of "Note".
    EXPECT_EQ(edit->selectedText(), QStringLiteral("Note"));
    EXPECT_NE(card->findChild<FlashHighlight*>(), nullptr);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);

    SaveWatch saves(note);
    QTest::keyClicks(edit, QStringLiteral("Standup notes"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The save has to finish before paging, since the next reading takes the day from the store.
    ASSERT_TRUE(saves.waitFor(1));

    andWait(*frame, [&] { click(*frame, "nextDayButton"); });
    EXPECT_EQ(rowOf(*frame, note->id()), -1);
    andWait(*frame, [&] { click(*frame, "previousDayButton"); });
    EXPECT_EQ(shownTitles(*frame),
              (QStringList { QStringLiteral("Standup notes"), QStringLiteral("Existing two"),
                             QStringLiteral("Existing one") }));
}

TEST_F(JournalFrameTest, RecordAddedAndNeverEditedIsGoneAfterPaging)
{
    auto frame = openJournal();
    AddRecordSheet* sheet = openAddSheet(*frame);
    ASSERT_NE(sheet, nullptr);
    sheet->choose(QStringLiteral("Add Task"));
    // The task is on the page but, without an edit, nothing has saved it, so the next reading of
    // the day cannot find it.
    ASSERT_EQ(shownTitles(*frame), QStringList { QStringLiteral("Task") });

    andWait(*frame, [&] { click(*frame, "nextDayButton"); });
    andWait(*frame, [&] { click(*frame, "previousDayButton"); });
    EXPECT_EQ(shownTitles(*frame), QStringList());
}

TEST_F(JournalFrameTest, ClearingActiveArchivesTheRecordFromItsDayAfterTheNextReading)
{
    const QDate today(2024, 3, 1);
    seed<Note>(today, QStringLiteral("Keep"));
    const auto archived = seed<Note>(today, QStringLiteral("Archive me"));
    auto frame = openJournal();
    RecordView* card = frame->recordList()->cardAt(rowOf(*frame, archived->id()));
    ASSERT_NE(card, nullptr);

    card->findChild<QAction*>(QStringLiteral("recordInfoAction"))->trigger();
    auto* active = card->findChild<QCheckBox*>(QStringLiteral("activeCheckBox"));
    ASSERT_NE(active, nullptr);
    SaveWatch saves(card->record());
    QTest::mouseClick(active, Qt::LeftButton);
    ASSERT_TRUE(saves.waitFor(1));
    EXPECT_EQ(shownTitles(*frame), (QStringList { QStringLiteral("Archive me"), QStringLiteral("Keep") }))
        << "the card stays until the day is read again";

    // Leaving the day and coming back makes the page read it again, this time without the inactive
    // note.
    andWait(*frame, [&] { click(*frame, "nextDayButton"); });
    andWait(*frame, [&] { click(*frame, "previousDayButton"); });
    EXPECT_EQ(shownTitles(*frame), QStringList { QStringLiteral("Keep") });
}

TEST_F(JournalFrameTest, ArchivingFromTheCardMenuMarksTheCardAndUndoBringsTheRecordBack)
{
    const QDate today(2024, 3, 1);
    seed<Note>(today, QStringLiteral("Keep"));
    const auto note = seed<Note>(today, QStringLiteral("Archive me"));
    auto frame = openJournal();
    RecordView* card = frame->recordList()->cardAt(rowOf(*frame, note->id()));
    ASSERT_NE(card, nullptr);
    auto* archive = card->findChild<QAction*>(QStringLiteral("archiveAction"));
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->text(), QStringLiteral("Archive"));
    // isVisibleTo judges the chip relative to the card, so the answer does not depend on whether
    // the card itself is on screen.
    EXPECT_FALSE(card->archivedChip()->isVisibleTo(card));

    SaveWatch saves(note);
    archive->trigger();
    EXPECT_FALSE(note->active());
    EXPECT_TRUE(card->archivedChip()->isVisibleTo(card)) << "marked while it is still listed";
    EXPECT_EQ(archive->text(), QStringLiteral("Restore"));
    ASSERT_TRUE(saves.waitFor(1)) << "saved at once";
    // Searched from the window, because the message must remain usable after the card is gone; the
    // same pointer is clicked below.
    auto* snackbar = frame->window()->findChild<Snackbar*>();
    ASSERT_NE(snackbar, nullptr);
    EXPECT_EQ(snackbar->text(), QStringLiteral("\u201CArchive me\u201D archived"));
    ASSERT_NE(snackbar->actionButton(), nullptr);
    EXPECT_EQ(snackbar->actionButton()->text(), QStringLiteral("Undo"));

    // The card goes with the next reading; the undo does not need it.
    andWait(*frame, [&] { click(*frame, "nextDayButton"); });
    andWait(*frame, [&] { click(*frame, "previousDayButton"); });
    EXPECT_EQ(shownTitles(*frame), QStringList { QStringLiteral("Keep") });
    QTest::mouseClick(snackbar->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(note->active());
    // Saves add up in the watch: archiving was the first, the undo is the second.
    ASSERT_TRUE(saves.waitFor(2));
    andWait(*frame, [&] { click(*frame, "nextDayButton"); });
    andWait(*frame, [&] { click(*frame, "previousDayButton"); });
    EXPECT_EQ(shownTitles(*frame), (QStringList { QStringLiteral("Archive me"), QStringLiteral("Keep") }));
}

TEST_F(JournalFrameTest, TasksOfActiveProjectsAndMeetingsAreLeftOut)
{
    const QDate today(2024, 3, 1);
    seed<Task>(today, QStringLiteral("Loose task"));
    const auto projectTask = seed<Task>(today, QStringLiteral("Project task"));
    const auto meetingTask = seed<Task>(today, QStringLiteral("Meeting task"));
    // The owners lie on 1 February, so they are not on the page themselves and just their tasks
    // are in question.
    const auto project = seed<Project>(QDate(2024, 2, 1), QStringLiteral("Owner project"));
    const auto meeting = seed<Meeting>(QDate(2024, 2, 1), QStringLiteral("Owner meeting"));
    // Each entry pairs an owner with the task it links to and the tag that marks the link as
    // ownership.
    const QList<std::pair<KSRecordPtr, std::pair<KSRecordPtr, QString>>> owners {
        { project, { projectTask, LinkTag::ProjectTask } },
        { meeting, { meetingTask, LinkTag::MeetingTask } },
    };
    for (const auto& [owner, target] : owners) {
        auto link = std::make_shared<KSRecordLink>();
        link->_recordId = target.first->id();
        link->_recordType = RecordKind::Task;
        link->addTag(target.second);
        owner->suppressUpdates = true;
        owner->addLink(link);
        storeNow(owner);
        owner->suppressUpdates = false;
    }

    auto frame = openJournal();
    EXPECT_EQ(shownTitles(*frame), QStringList { QStringLiteral("Loose task") });

    project->suppressUpdates = true;
    project->setActive(false);
    storeNow(project);
    // The page already shows today; Ctrl+T still reads the day again and so notices the archived
    // project.
    andWait(*frame, [&] { QTest::keyClick(frame.get(), Qt::Key_T, Qt::ControlModifier); });
    // The project's task returns once its owner is inactive, whereas the task of the still active
    // meeting stays out. It was seeded after the loose task and so comes first.
    EXPECT_EQ(shownTitles(*frame),
              (QStringList { QStringLiteral("Project task"), QStringLiteral("Loose task") }));
}

TEST_F(JournalFrameTest, RecordsThatCannotBeLoadedAreReportedAndTheRestOfTheDayShown)
{
    const QDate today(2024, 3, 1);
    seed<Note>(today, QStringLiteral("Before"));
    const auto broken = seed<Note>(today, QStringLiteral("Broken"));
    const KSRecordPtr nameless = makePerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    nameless->setJournalDay(today.year(), today.month(), today.day());
    storeNow(nameless);
    // The entry files are rewritten past the store, so the day still lists both records and the
    // page comes upon the damage when it loads them.
    const auto store = AppState::instance().store();
    // Written by another program: a stored form that is not a note, and a person without a first name.
    TextFileSystem(store->entryFilePath(*broken))
        .addOrUpdateEntry(QStringLiteral("record"), QStringLiteral("[]"));
    // The replacement relies on toJson writing a space after the colon; if that text differed,
    // nothing would be replaced and the person would stay whole.
    TextFileSystem(store->entryFilePath(*nameless))
        .addOrUpdateEntry(QStringLiteral("record"),
                          nameless->toJson().replace(R"("firstName": "Ann")", R"("firstName": "")"));

    auto frame = openJournal();
    // The person is listed despite the empty first name, under its stored title; the note whose
    // stored form is an array is the one that must be reported.
    EXPECT_EQ(shownTitles(*frame), (QStringList { QStringLiteral("Lee, Ann"), QStringLiteral("Before") }));
    ASSERT_TRUE(errorNotifier().value());
    EXPECT_TRUE(errorNotifier().value()->contains(broken->id())) << errorNotifier().value()->toStdString();
}

TEST_F(JournalFrameTest, OverlappingReadingsEndWithExactlyTheShownDay)
{
    // Several records a day, tasks among them, so each reading waits several times.
    QStringList expected;
    // Five days, 26 February to 1 March, of three records each.
    for (int offset = -4; offset <= 0; ++offset) {
        const QDate day = QDate(2024, 3, 1).addDays(offset);
        for (int n = 0; n < 3; ++n) {
            const QString title = QStringLiteral("%1 #%2").arg(day.toString(Qt::ISODate)).arg(n);
            if (n % 2 == 0)
                seed<Task>(day, title);
            else
                seed<Note>(day, title);
            // Prepending turns seeding order into the page's newest-first order: #2, #1, #0.
            if (day == QDate(2024, 2, 27))
                expected.prepend(title);
        }
    }
    auto frame = openJournal();

    QSignalSpy shown(frame.get(), &JournalFrame::dayShown);
    // None of these steps waits for its day, so readings can overlap: four back to 26 February,
    // one on to the 27th, today by Ctrl+T, then three back to 27 February.
    for (int step = 0; step < 4; ++step)
        click(*frame, "previousDayButton");
    click(*frame, "nextDayButton");
    QTest::keyClick(frame.get(), Qt::Key_T, Qt::ControlModifier);
    for (int step = 0; step < 3; ++step)
        click(*frame, "previousDayButton");
    // This signal may belong to a day passed on the way, hence the further wait before the checks.
    ASSERT_TRUE(shown.wait(10000));
    // Give any reading still under way every chance to interfere.
    ASSERT_TRUE(settle());

    EXPECT_EQ(headerDate(*frame), QStringLiteral("27 Feb 2024"));
    EXPECT_EQ(shownTitles(*frame), expected);
}

TEST_F(JournalFrameTest, ExpandedFlagsSurvivePagingAndLeavingThePage)
{
    const QDate today(2024, 3, 1);
    const auto opened = seed<Note>(today, QStringLiteral("Opened"));
    const auto closed = seed<Note>(today, QStringLiteral("Closed"));
    {
        // The block ends the first page's life, so what the second page shows must have been kept
        // outside it.
        auto frame = openJournal();
        RecordView* card = frame->recordList()->cardAt(rowOf(*frame, opened->id()));
        EXPECT_FALSE(card->expanded());
        QTest::mouseClick(card->findChild<QToolButton*>(QStringLiteral("expandButton")), Qt::LeftButton);
        EXPECT_TRUE(card->expanded());

        andWait(*frame, [&] { click(*frame, "nextDayButton"); });
        andWait(*frame, [&] { click(*frame, "previousDayButton"); });
        EXPECT_TRUE(frame->recordList()->cardAt(rowOf(*frame, opened->id()))->expanded());
        EXPECT_FALSE(frame->recordList()->cardAt(rowOf(*frame, closed->id()))->expanded());
        // A card opened on this visit is remembered when the page goes.
        frame->recordList()->cardAt(rowOf(*frame, closed->id()))->setExpanded(true);
    }
    auto frame = openJournal();
    // The first flag came through paging; the second was set just before the page was destroyed.
    EXPECT_TRUE(frame->recordList()->cardAt(rowOf(*frame, opened->id()))->expanded());
    EXPECT_TRUE(frame->recordList()->cardAt(rowOf(*frame, closed->id()))->expanded());
}

TEST_F(JournalFrameTest, OpeningARecordSetReadsTheDayAgain)
{
    auto frame = openJournal();
    ASSERT_EQ(shownTitles(*frame), QStringList());
    // Written after the day was read. Updating the store, and not a paging step, is what makes the
    // page read again.
    seed<Note>(QDate(2024, 3, 1), QStringLiteral("Written meanwhile"));

    andWait(*frame, [] { QCoro::waitFor(AppState::instance().updateStore()); });
    EXPECT_EQ(shownTitles(*frame), QStringList { QStringLiteral("Written meanwhile") });
}

TEST_F(JournalFrameTest, ADayLongerThanOneReadIsListedWholeNewestFirst)
{
    const QDate today(2024, 3, 1);
    QStringList newestFirst;
    // Note 299 is created last and heads the list, while Note 0 ends up in row 299.
    for (int number = 0; number < 300; ++number)
        newestFirst.prepend(seed<Note>(today, QStringLiteral("Note %1").arg(number))->id());
    // It belongs to an active project, so it must be missing from the ids on a long day as well.
    const auto owned = seed<Task>(today, QStringLiteral("Owned task"));
    const auto project = seed<Project>(QDate(2024, 2, 1), QStringLiteral("Owner"));
    seedLink(project, owned, LinkTag::ProjectTask);

    auto frame = openJournal();
    QStringList listed;
    for (int row = 0; row < frame->recordList()->count(); ++row)
        listed.append(frame->recordList()->idAt(row));
    EXPECT_EQ(listed, newestFirst);
    EXPECT_EQ(frame->recordList()->recordAt(299), nullptr) << "the far rows' records are read when needed";
    // Scrolling to the end brings row 299 into view, and its card may be built some time later,
    // hence the waiting.
    frame->recordList()->verticalScrollBar()->setValue(frame->recordList()->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&frame] { return frame->recordList()->builtCardAt(299) != nullptr; }));
    EXPECT_EQ(frame->recordList()->recordAt(299)->title(), QStringLiteral("Note 0"));
}

TEST_F(JournalFrameTest, TheDateOrCtrlGOpensTheMonthCalendarWhoseChosenDayIsShown)
{
    setClockTo(QDate(2024, 3, 1));
    seed<Note>(QDate(2024, 2, 10), QStringLiteral("Long ago"));
    auto frame = openJournal();
    // Looks just for a visible dialog: one already closed may linger as a child of the page, and
    // the test opens the calendar twice.
    auto openCalendar = [&frame]() -> CalendarDialog* {
        for (auto* calendar : frame->findChildren<CalendarDialog*>()) {
            if (calendar->isVisible())
                return calendar;
        }
        return nullptr;
    };

    click(*frame, "journalDateButton");
    CalendarDialog* calendar = openCalendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->grid()->selectedDate(), QDate(2024, 3, 1));
    // Page Up moves from 1 March to 1 February, and nine steps right reach 10 February.
    QTest::keyClick(calendar->grid(), Qt::Key_PageUp);
    for (int step = 0; step < 9; ++step)
        QTest::keyClick(calendar->grid(), Qt::Key_Right);
    andWait(*frame, [&] { QTest::keyClick(calendar->grid(), Qt::Key_Return); });
    EXPECT_EQ(headerDate(*frame), QStringLiteral("10 Feb 2024"));
    EXPECT_EQ(shownTitles(*frame), QStringList { QStringLiteral("Long ago") });
    // The first dialog must be gone here, or the second lookup could return it in place of the new
    // one.
    ASSERT_TRUE(waitUntil([&] { return openCalendar() == nullptr; }));

    // Paging from the chosen day steps one day, as from any other.
    andWait(*frame, [&] { click(*frame, "nextDayButton"); });
    EXPECT_EQ(headerDate(*frame), QStringLiteral("11 Feb 2024"));

    // The shortcut reaches the window once it is active again after the dialog.
    QApplication::setActiveWindow(frame.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QTest::keyClick(frame.get(), Qt::Key_G, Qt::ControlModifier);
    calendar = openCalendar();
    ASSERT_NE(calendar, nullptr);
    // The calendar opens on the day the page shows, reached by paging, not on the day chosen last.
    EXPECT_EQ(calendar->grid()->selectedDate(), QDate(2024, 2, 11));
    calendar->reject();
}
