/*
 * Seeds a small set of linked records once, then drives the main screen and two record cards
 * through each theme, saving pictures along the way. The records outlive the rounds, while the
 * windows are built anew in each round, after the theme is applied. Signals and window exposure
 * pace the steps: the journal, the search page and the picker are saved once they report their
 * content, the cards once they are exposed. A failed ASSERT leaves the whole test, so the themes
 * still to come get no pictures.
 */
#include "core/app/app_state.h"
#include "core/app/app_themes.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/person_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/util/wait.h"
#include "ui/frames/journal_frame.h"
#include "ui/frames/record_list.h"
#include "ui/frames/search_frame.h"
#include "ui/frames/tasks_frame.h"
#include "ui/modal_dialogs.h"
#include "ui/screenshot_test.h"
#include "ui/shell/main_screen.h"
#include "ui/theme/theme_style.h"
#include "ui/views/meeting_view.h"
#include "ui/views/project_view.h"
#include "ui/views/record_view.h"
#include "ui/widgets/dialogs/search_record_dialog.h"
#include "ui/widgets/editor/simple_editor.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/views/links_view.h"
#include "ui/widgets/views/search_result_list.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

const QDate kDay(2024, 3, 1);

// Writes pictures of the pages, the picker and the record tabs, in every theme, into the
// directory named by ORLYTH_SCREENSHOT_DIR; skipped without it.
class PageScreenshots : public ScreenshotTest
{
protected:
    // Compares the label with the whole tab text, case included. A body that is not a QTabWidget
    // gives a null cast, which the loop condition catches, and an unknown label leaves the current
    // tab as it is. Neither fails the test, so the labels passed in must match the card's own.
    static void selectTab(RecordView& card, const QString& label)
    {
        auto* tabs = qobject_cast<QTabWidget*>(card.body());
        for (int i = 0; tabs && i < tabs->count(); ++i) {
            if (tabs->tabText(i) == label)
                tabs->setCurrentIndex(i);
        }
    }
};

} // namespace

TEST_F(PageScreenshots, SearchPickerLinksMeetingProjectAndTasksInEveryTheme)
{
    // The letters "ab" typed into the search later occur, ignoring case, in Abbott, "Lab results"
    // and "ABC review": one person, one note and one task. They do not occur in "Call the
    // printer".
    const auto ann = seedPerson(QStringLiteral("Ann"), QStringLiteral("Lee"));
    const auto bob = seedPerson(QStringLiteral("Bob"), QStringLiteral("Abbott"));
    const auto lab = seed<Note>(kDay, QStringLiteral("Lab results"));
    seed<Task>(kDay, QStringLiteral("ABC review"));
    seed<Task>(kDay, QStringLiteral("Call the printer"));
    const auto project = seed<Project>(kDay, QStringLiteral("Launch"));
    const auto meeting = seed<Meeting>(kDay, QStringLiteral("Weekly sync"));
    const auto task = seed<Task>(kDay, QStringLiteral("Send the minutes"));
    const auto projectTask = seed<Task>(kDay, QStringLiteral("Book the venue"));
    // The meeting gets one plain link, two attendees and one task, to match the Links, Attendees
    // and Tasks tabs saved below. The project's own task is there for its Tasks tab.
    seedLink(lab, project, LinkTag::Link);
    seedLink(lab, bob, LinkTag::Manager);
    seedLink(meeting, lab, LinkTag::Link);
    seedLink(meeting, ann, LinkTag::Attendee);
    seedLink(meeting, bob, LinkTag::Attendee);
    seedLink(meeting, task, LinkTag::MeetingTask);
    seedLink(project, projectTask, LinkTag::ProjectTask);
    seedLink(project, ann, LinkTag::Member);
    // The expanded state is kept by record id in the AppState singleton, not in a widget, so
    // setting it once before the loop serves the windows built later.
    AppState::instance().setExpandedStatus(task->id(), true);

    for (const QString& theme : themeNames()) {
        applyTheme(*findTheme(theme));
        // Declared before the cards below, so it is destroyed after them when the round ends.
        QWidget root;
        MainScreen* screen = showMainScreen(root, QSize(1400, 900));

        // The journal with an open note and its toolbar.
        auto* journal = qobject_cast<JournalFrame*>(screen->currentPage());
        QSignalSpy dayShown(journal, &JournalFrame::dayShown);
        // QSignalSpy::wait() succeeds only on a further emission, so one that is already counted
        // has to be checked first.
        ASSERT_TRUE(dayShown.count() > 0 || dayShown.wait(10000));
        QTest::qWait(100);
        for (int row = 0; row < journal->recordList()->count(); ++row) {
            if (journal->recordList()->recordAt(row)->id() == lab->id()) {
                journal->recordList()->cardAt(row)->setExpanded(true);
                // Lets the event loop run between expanding the card and looking up its editor,
                // which must exist by the next line.
                QTest::qWait(50);
                journal->recordList()->cardAt(row)->findChild<SimpleEditor*>()->setToolbarShown(true);
            }
        }
        save(root, QStringLiteral("journal_note_") + theme);

        screen->_onItemTapped(1);
        auto* search = qobject_cast<SearchFrame*>(screen->currentPage());
        // The spy has to exist before the keys are sent, as it records nothing emitted earlier.
        QSignalSpy results(search, &SearchFrame::resultsShown);
        QTest::keyClicks(search->searchField()->lineEdit(), QStringLiteral("ab"));
        QTest::keyClick(search->searchField()->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(results.wait(10000));
        QSignalSpy shown(search, &SearchFrame::recordShown);
        SearchResultList* list = search->resultList();
        // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not
        // to the list itself. Items count from 0, so this opens the second one.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        ASSERT_TRUE(shown.wait(10000));
        save(root, QStringLiteral("search_") + theme);

        // The handler is set up before show(), because waitForTask() below does not come back
        // until the dialog is done; reject() is what ends it. The check inside is an EXPECT
        // because a failing ASSERT would return from the lambda before reject().
        whenDialogOpens<SearchRecordDialog>([&](SearchRecordDialog* dialog) {
            QSignalSpy found(dialog, &SearchRecordDialog::resultsShown);
            QTest::keyClicks(dialog->searchField()->lineEdit(), QStringLiteral("e"));
            QTest::keyClick(dialog->searchField()->lineEdit(), Qt::Key_Return);
            EXPECT_TRUE(found.wait(10000));
            save(*dialog, QStringLiteral("picker_") + theme);
            dialog->reject();
        });
        waitForTask(SearchRecordDialog::show(&root));

        screen->_onItemTapped(4);
        save(root, QStringLiteral("tasks_page_") + theme);

        // The card has no parent and is a window of its own, so it needs its own show and wait.
        // Only the width is fixed; the height stays the card's.
        MeetingView meetingCard(meeting, true);
        meetingCard.resize(1000, meetingCard.height());
        meetingCard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&meetingCard));
        selectTab(meetingCard, QStringLiteral("Attendees"));
        save(meetingCard, QStringLiteral("meeting_attendees_") + theme);
        selectTab(meetingCard, QStringLiteral("Tasks"));
        save(meetingCard, QStringLiteral("meeting_tasks_") + theme);
        selectTab(meetingCard, QStringLiteral("Links"));
        save(meetingCard, QStringLiteral("meeting_links_") + theme);

        ProjectView projectCard(project, true);
        projectCard.resize(1000, projectCard.height());
        projectCard.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&projectCard));
        selectTab(projectCard, QStringLiteral("Tasks"));
        save(projectCard, QStringLiteral("project_tasks_") + theme);
    }
}
