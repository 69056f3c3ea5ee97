/*
 * Fills a note and a task in memory, builds an open card for each and passes it to the fixture's
 * save under the name of its picture. Updates stay suppressed while the records are filled. Both
 * cards are 1000 pixels wide and keep the height they choose themselves. The test does not compare
 * the pictures with anything; they are there to be looked at.
 */
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/task_record.h"
#include "ui/screenshot_test.h"
#include "ui/theme/theme_style.h"
#include "ui/views/note_view.h"
#include "ui/views/task_view.h"
#include "ui/widgets/editor/notes_text_edit.h"
#include "ui/widgets/editor/simple_editor.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <memory>

namespace {

// Writes pictures of a note with formatted notes and of a task's details into the directory
// named by ORLYTH_SCREENSHOT_DIR; skipped without it.
class Screenshots : public ScreenshotTest
{
};

TEST_F(Screenshots, NoteWithFormattedNotesAndTaskDetails)
{
    auto note = std::make_shared<Note>();
    note->suppressUpdates = true;
    note->setTitle(QStringLiteral("Weekly planning"));
    // The pieces join into one JSON array of text runs. Inline formats such as bold or link sit on
    // the text itself, while block formats such as header, list or blockquote sit on the line
    // break that ends the line: "Release plan" is a heading because of the run after it. In these
    // raw strings \n stays a JSON escape. The indented bullet stands between two ordered items, so
    // the picture also shows how the numbering goes on after it.
    note->setNotes(QStringLiteral(
        R"([{"insert":"Release plan"},{"insert":"\n","attributes":{"header":1}},)"
        R"({"insert":"The "},{"insert":"beta","attributes":{"bold":true}},{"insert":" ships on "},)"
        R"({"insert":"Friday","attributes":{"italic":true,"underline":true}},{"insert":"; see the "},)"
        R"({"insert":"checklist","attributes":{"link":"https://example.org/checklist"}},{"insert":" and "},)"
        R"({"insert":"risks","attributes":{"color":"#FFD32F2F","background":"#FFFFF59D"}},{"insert":".\n"},)"
        R"({"insert":"Open points"},{"insert":"\n","attributes":{"header":3}},)"
        R"({"insert":"Freeze the schema"},{"insert":"\n","attributes":{"list":"checked"}},)"
        R"({"insert":"Translate the settings dialog"},{"insert":"\n","attributes":{"list":"unchecked"}},)"
        R"({"insert":"Call the printer"},{"insert":"\n","attributes":{"list":"ordered"}},)"
        R"({"insert":"Ask for the quote"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},)"
        R"({"insert":"Book the room"},{"insert":"\n","attributes":{"list":"ordered"}},)"
        R"({"insert":"H"},{"insert":"2","attributes":{"script":"sub"}},{"insert":"O and x"},)"
        R"({"insert":"2","attributes":{"script":"super"}},{"insert":", "},{"insert":"old","attributes":{"strike":true}},)"
        R"({"insert":", "},{"insert":"inline code","attributes":{"code":true}},{"insert":"\n"},)"
        R"({"insert":"Measure twice, cut once."},{"insert":"\n","attributes":{"blockquote":true}},)"
        R"({"insert":"make release"},{"insert":"\n","attributes":{"code-block":true}}])"));
    // The card has to be built open, as the editor looked up below is part of its body.
    NoteView noteCard(note, true);
    noteCard.resize(1000, noteCard.height());
    noteCard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&noteCard));
    // The toolbar is switched on once the window is exposed and before the picture is taken, so
    // that it appears in it.
    noteCard.findChild<SimpleEditor*>()->setToolbarShown(true);
    save(noteCard, QStringLiteral("note_formatted_notes"));

    auto task = std::make_shared<Task>();
    task->suppressUpdates = true;
    task->setTitle(QStringLiteral("Prepare the release notes"));
    task->setPriority(1);
    task->setDueDate(date_time::LocalDateTime::startOfDay(QDate(2024, 3, 15)));
    task->setEstimatedDurationDays(3);
    // The description is plain text, so here \n is a real line break and not an escape inside
    // JSON.
    task->setDescription(QStringLiteral("Collect the changes since the last release,\ngroup them by area and "
                                        "ask the team to review the draft."));
    task->setCompleted(true);
    // The due date is fixed, but the completion date is taken from the clock, so it depends on
    // when the test runs.
    task->setCompletedDate(date_time::LocalDateTime::now());
    TaskView taskCard(task, true);
    taskCard.resize(1000, taskCard.height());
    // Unlike the note's card, this one is handed over without being shown first.
    save(taskCard, QStringLiteral("task_details"));
}

} // namespace
