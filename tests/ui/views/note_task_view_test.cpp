/*
 * Works note and task cards, and the details page by itself, through key presses, clicks and
 * dialog choices. It compares three things: what the widgets show, what the record object holds,
 * and the JSON in the record's entry file. Tests that read the file wait for a save and then until
 * none is pending, so that they see the last edit. To check reopening, they drop the card, load a
 * second copy of the record and build a new card on that.
 */
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/records/note_record.h"
#include "core/records/task_record.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "support/settle.h"
#include "ui/modal_dialogs.h"
#include "ui/record_set_fixture.h"
#include "ui/views/details_tab.h"
#include "ui/views/note_view.h"
#include "ui/views/task_view.h"
#include "ui/widgets/dialogs/date_picker_dialog.h"
#include "ui/widgets/editor/notes_text_edit.h"
#include "ui/widgets/editor/simple_editor.h"
#include "ui/widgets/views/attachment_view.h"
#include "ui/widgets/views/notes_view.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace {

using Json = nlohmann::ordered_json;

class NoteTaskViewTest : public RecordSetTest
{
protected:
    // The record type is deduced from the argument while the view must be named, as in
    // openCard<TaskView>(task). The caller owns the card.
    template<typename View, typename Kind> std::unique_ptr<View> openCard(std::shared_ptr<Kind> record)
    {
        auto card = std::make_unique<View>(std::move(record), true);
        // Sets the width and leaves the card the height it chose for itself.
        card->resize(1000, card->height());
        card->show();
        QApplication::setActiveWindow(card.get());
        // A widget gets the keyboard focus only in the active window, so being visible is not
        // enough for the typing tests.
        EXPECT_TRUE(QTest::qWaitForWindowActive(card.get()));
        return card;
    }

    // Fetched anew at each call, because collapsing and expanding a card replaces its body. Null
    // while there is no body.
    static QTabWidget* tabs(RecordView& card) { return qobject_cast<QTabWidget*>(card.body()); }

    static QStringList tabTitles(RecordView& card)
    {
        QStringList titles;
        for (int i = 0; i < tabs(card)->count(); ++i)
            titles << tabs(card)->tabText(i);
        return titles;
    }

    // The stored form in the record's entry file, as the store wrote it.
    static Json storedForm(const KSRecord& record)
    {
        TextFileSystem file(AppState::instance().store()->entryFilePath(record));
        const auto entry = file.readEntry(QStringLiteral("record"));
        // A missing entry gives a JSON null, so the comparison that follows fails instead of the
        // parser.
        return entry ? Json::parse(entry->toStdString()) : Json();
    }

    template<typename Kind> static std::shared_ptr<Kind> reload(const KSRecord& record)
    {
        // Null when nothing is stored, and also when the stored record is of another kind, so
        // callers check before use.
        return std::dynamic_pointer_cast<Kind>(storedCopy(record.id()));
    }
};

TEST_F(NoteTaskViewTest, CardsShowTheirTabsStartingWithTheFirst)
{
    auto note = std::make_shared<Note>();
    auto noteCard = openCard<NoteView>(note);
    EXPECT_EQ(tabTitles(*noteCard), QStringList({ "Notes", "Attachments", "Links" }));
    EXPECT_EQ(tabs(*noteCard)->currentIndex(), 0);

    auto task = std::make_shared<Task>();
    auto taskCard = openCard<TaskView>(task);
    EXPECT_EQ(tabTitles(*taskCard), QStringList({ "Details", "Notes", "Attachments", "Links" }));
    // Moves off the first tab, so that index 0 after the two toggles shows a new start and not a
    // tab left as it was.
    tabs(*taskCard)->setCurrentIndex(2);
    taskCard->toggleExpand();
    taskCard->toggleExpand();
    ASSERT_NE(tabs(*taskCard), nullptr);
    EXPECT_EQ(tabs(*taskCard)->currentIndex(), 0) << "a body built afresh starts on its first tab";
    EXPECT_NE(tabs(*taskCard)->widget(0)->findChild<QCheckBox*>(), nullptr);
    EXPECT_TRUE(tabs(*taskCard)->widget(3)->findChild<QLabel*>()->text() == QStringLiteral("Links"));
}

// Formats text by shortcut, compares the exact stored text, then checks that a new card shows the
// same formatting.
TEST_F(NoteTaskViewTest, TypedNotesReachTheEntryFileAndShowFormattedWhenOpenedAgain)
{
    auto note = std::make_shared<Note>();
    SaveWatch saves(note);
    auto card = openCard<NoteView>(note);
    auto* edit = card->findChild<NotesTextEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("Plan"));
    // Typing leaves the caret at the end, so Shift+Home selects "Plan" for the Ctrl+B that
    // follows.
    QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Return);
    // The new line would carry on in bold. This second Ctrl+B turns it off, so "step" is stored
    // without attributes.
    QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("step"));
    // Nothing is selected, so the list applies to the line with the caret, which is "step".
    edit->toggleList(QStringLiteral("bullet"));
    ASSERT_TRUE(saves.waitFor(1));
    // The save just seen may have come before the last edit. Waiting until none is pending makes
    // sure the file has the final text.
    waitUntil([&] { return !note->savePending(); });

    // Bold belongs to the text "Plan", while the list belongs to the newline that ends "step".
    // That last newline was not typed; the stored form adds it.
    const std::string expected = R"([{"insert":"Plan","attributes":{"bold":true}},{"insert":"\nstep"},)"
                                 R"({"insert":"\n","attributes":{"list":"bullet"}}])";
    // The notes are held as a string inside the record's JSON, so this compares text, and the
    // order of keys counts.
    EXPECT_EQ(storedForm(*note)["notes"].get<std::string>(), expected);

    card.reset();
    auto reloaded = reload<Note>(*note);
    ASSERT_NE(reloaded, nullptr);
    auto again = openCard<NoteView>(reloaded);
    auto* shown = again->findChild<NotesTextEdit*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->toPlainText(), QStringLiteral("Plan\nstep"));
    EXPECT_EQ(shown->document()->firstBlock().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    // A block that belongs to no list returns null here, so this shows that the bullet came back.
    EXPECT_NE(shown->document()->lastBlock().textList(), nullptr);
    EXPECT_FALSE(again->findChild<SimpleEditor*>()->toolbarShown()) << "the toolbar starts hidden";
}

// Looks at every tab of a task with all its fields filled, and expects no save, no change to the
// record and no change to the file.
TEST_F(NoteTaskViewTest, OpeningARecordNeverSavesIt)
{
    auto seeded = std::make_shared<Task>();
    Json form = Json::parse(seeded->toJson().toStdString());
    // Italic text and a heading give the editor formatting that it must load without counting it
    // as an edit.
    form["notes"]
        = R"([{"insert":"Kept","attributes":{"italic":true}},{"insert":"\n","attributes":{"header":2}}])";
    form["dueDate"] = "2024-05-07T00:00:00.000";
    form["estimatedDurationDays"] = 4;
    form["description"] = "Text";
    seeded->fromJson(QString::fromStdString(form.dump(2)));
    storeNow(seeded);
    QFile entryFile(AppState::instance().store()->entryFilePath(*seeded));
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const QByteArray bytesBefore = entryFile.readAll();
    // Closed here so that it can be opened again at the end and read from the start.
    entryFile.close();

    auto loaded = reload<Task>(*seeded);
    ASSERT_NE(loaded, nullptr);
    const QString formBefore = loaded->toJson();
    // The watch is on the loaded copy and made before the card, so a save caused by building the
    // card is counted.
    SaveWatch saves(loaded);
    auto card = openCard<TaskView>(loaded);
    // Each page is brought up in turn, since showing a page fills its fields and that could pass
    // for an edit.
    for (int i = 0; i < tabs(*card)->count(); ++i) {
        tabs(*card)->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(card->findChild<NotesTextEdit*>()->toPlainText(), QStringLiteral("Kept"));
    EXPECT_EQ(card->findChild<DetailsTab*>()->dueDateField()->text(), QStringLiteral("7 May 2024"));
    // Two toggles bring the card back to where it was.
    card->toggleSecondContainer();
    card->toggleSecondContainer();
    // A save set off by opening would run only after the delay, so a count of zero proves nothing
    // until that time has passed.
    ASSERT_TRUE(settle(KSRecord::saveDelay()));
    EXPECT_EQ(saves.count(), 0);
    EXPECT_FALSE(loaded->savePending());
    EXPECT_EQ(loaded->toJson(), formBefore);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(entryFile.readAll(), bytesBefore);
}

TEST_F(NoteTaskViewTest, DetailsOfANewTask)
{
    auto task = std::make_shared<Task>();
    DetailsTab details(task);
    details.show();
    EXPECT_FALSE(details.completedBox()->isChecked());
    EXPECT_EQ(details.completedBox()->text(), QStringLiteral("Completed"));
    EXPECT_EQ(details.priorityBox()->currentText(), QStringLiteral("3 – Low"));
    EXPECT_EQ(details.priorityBox()->count(), 3);
    EXPECT_TRUE(details.dueDateField()->text().isEmpty());
    EXPECT_TRUE(details.dueDateField()->isReadOnly());
    EXPECT_TRUE(details.durationField()->text().isEmpty());
    EXPECT_TRUE(details.descriptionField()->toPlainText().isEmpty());
    // A child of a hidden window also reports that it is not visible, so this check depends on the
    // show() above.
    EXPECT_FALSE(details.completedOnLabel()->isVisible());
    for (const char* label : { "Priority", "Due Date", "Estimated Duration (Days)", "Description" }) {
        bool found = false;
        // Finds labels by their text, so the layout can change without breaking the test.
        for (const QLabel* shown : details.findChildren<QLabel*>())
            found = found || shown->text() == QLatin1String(label);
        EXPECT_TRUE(found) << label;
    }
}

TEST_F(NoteTaskViewTest, CompletingStampsTheDateAndUntickingClearsIt)
{
    // The clock is set before the tick, as the completion time and the label below are taken from
    // it.
    setClockTo(QDate(2024, 3, 5), QTime(14, 30));
    auto task = std::make_shared<Task>();
    DetailsTab details(task);
    details.show();
    // The click lands 5 pixels from the left, on the box itself. The default is the middle of the
    // widget, which may lie beyond the clickable part when the widget is wide.
    QTest::mouseClick(details.completedBox(), Qt::LeftButton, {},
                      QPoint(5, details.completedBox()->height() / 2));
    EXPECT_TRUE(task->completed());
    ASSERT_TRUE(task->completedDate().has_value());
    EXPECT_EQ(task->completedDate()->date(), QDate(2024, 3, 5));
    EXPECT_TRUE(details.completedOnLabel()->isVisible());
    EXPECT_EQ(details.completedOnLabel()->text(), QStringLiteral("Completed on: 5 Mar 2024, 14:30"));

    details.completedBox()->click();
    EXPECT_FALSE(task->completed());
    EXPECT_FALSE(task->completedDate().has_value());
    EXPECT_FALSE(details.completedOnLabel()->isVisible());
}

TEST_F(NoteTaskViewTest, EstimatedDurationKeepsOnlyWholeNumbers)
{
    auto task = std::make_shared<Task>();
    DetailsTab details(task);
    details.show();
    QLineEdit* field = details.durationField();
    // One key press and the number the task must hold right after it.
    struct Step
    {
        const char* key;
        int stored;
    };
    // The keys add up in the same field: "1" stores 1, then "2" makes the text "12" and stores 12.
    const Step typing[] = { { "1", 1 }, { "2", 12 } };
    for (const Step& step : typing) {
        QTest::keyClicks(field, QString::fromLatin1(step.key));
        EXPECT_EQ(task->estimatedDurationDays(), step.stored) << step.key;
    }
    field->clear();
    // An empty field is stored as 0.
    EXPECT_EQ(task->estimatedDurationDays(), 0);
    // The "1" is stored first; the rest of "1.5" leaves the number at 1, while the field keeps the
    // text as typed.
    QTest::keyClicks(field, QStringLiteral("1.5"));
    EXPECT_EQ(task->estimatedDurationDays(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("1.5"));
    field->clear();
    QTest::keyClicks(field, QStringLiteral("7"));
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(task->estimatedDurationDays(), 7);
}

TEST_F(NoteTaskViewTest, ComingBackToTheDetailsShowsTheTaskAsItIs)
{
    auto task = std::make_shared<Task>();
    auto card = openCard<TaskView>(task);
    auto* details = card->findChild<DetailsTab*>();
    QTest::keyClicks(details->durationField(), QStringLiteral("1.5"));
    EXPECT_EQ(details->durationField()->text(), QStringLiteral("1.5"));
    // Leaving the tab and coming back fills the field from the task again, so "1.5" becomes "1".
    // The card's body stays, so details is still valid.
    tabs(*card)->setCurrentIndex(1);
    tabs(*card)->setCurrentIndex(0);
    EXPECT_EQ(details->durationField()->text(), QStringLiteral("1"));
    EXPECT_EQ(task->estimatedDurationDays(), 1);
    EXPECT_FALSE(task->completed());
}

TEST_F(NoteTaskViewTest, DueDateComesFromThePickerWithinItsRange)
{
    setClockTo(QDate(2024, 3, 5));
    auto task = std::make_shared<Task>();
    DetailsTab details(task);
    details.show();

    // The handler must be set before the click that opens the dialog. The results are read
    // straight after the click with no further wait.
    whenDialogOpens<DatePickerDialog>([](DatePickerDialog* dialog) {
        EXPECT_EQ(dialog->calendar()->minimumDate(), QDate(2000, 1, 1));
        EXPECT_EQ(dialog->calendar()->maximumDate(), QDate(2100, 1, 1));
        EXPECT_EQ(dialog->calendar()->selectedDate(), QDate(2024, 3, 5)) << "starts on today";
        dialog->calendar()->setSelectedDate(QDate(2024, 5, 7));
        dialog->accept();
    });
    QTest::mouseClick(details.calendarButton(), Qt::LeftButton);
    EXPECT_EQ(details.dueDateField()->text(), QStringLiteral("7 May 2024"));
    ASSERT_TRUE(task->dueDate().has_value());
    // The picker gives a day, which is stored as midnight at its start, without a time zone.
    EXPECT_EQ(date_time::toIsoText(*task->dueDate()), QStringLiteral("2024-05-07T00:00:00.000"));

    whenDialogOpens<DatePickerDialog>([](DatePickerDialog* dialog) {
        EXPECT_EQ(dialog->calendar()->selectedDate(), QDate(2024, 5, 7)) << "starts on the due date";
        // A new date is chosen and the dialog then cancelled: the choice must reach neither the
        // field nor the task.
        dialog->calendar()->setSelectedDate(QDate(2025, 1, 1));
        dialog->reject();
    });
    QTest::mouseClick(details.calendarButton(), Qt::LeftButton);
    EXPECT_EQ(details.dueDateField()->text(), QStringLiteral("7 May 2024"));
    EXPECT_EQ(task->dueDate()->date(), QDate(2024, 5, 7));
}

TEST_F(NoteTaskViewTest, DetailsAreStoredAndShownWhenTheCardIsOpenedAgain)
{
    auto task = std::make_shared<Task>();
    SaveWatch saves(task);
    auto card = openCard<TaskView>(task);
    auto* details = card->findChild<DetailsTab*>();
    ASSERT_NE(details, nullptr);
    // activated reports a user's choice and is not sent when code sets the index, so the test
    // emits it. Index 0 is stored as priority 1.
    emit details->priorityBox()->activated(0);
    QTest::keyClicks(details->durationField(), QStringLiteral("5"));
    QTest::keyClicks(details->descriptionField(), QStringLiteral("Write it down"));
    details->completedBox()->click();
    ASSERT_TRUE(saves.waitFor(1));
    waitUntil([&] { return !task->savePending(); });

    const Json form = storedForm(*task);
    EXPECT_EQ(form["priority"], 1);
    EXPECT_EQ(form["estimatedDurationDays"], 5);
    EXPECT_EQ(form["description"], "Write it down");
    EXPECT_EQ(form["completed"], true);
    // Only the type is checked here; the exact time is checked through the label at the end.
    EXPECT_TRUE(form["completedDate"].is_string());
    // No due date was chosen. The key must still be in the stored form, holding null.
    EXPECT_TRUE(form["dueDate"].is_null());

    card.reset();
    auto reloaded = reload<Task>(*task);
    ASSERT_NE(reloaded, nullptr);
    auto again = openCard<TaskView>(reloaded);
    auto* shown = again->findChild<DetailsTab*>();
    EXPECT_EQ(shown->priorityBox()->currentText(), QStringLiteral("1 – High"));
    EXPECT_EQ(shown->durationField()->text(), QStringLiteral("5"));
    EXPECT_EQ(shown->descriptionField()->toPlainText(), QStringLiteral("Write it down"));
    EXPECT_TRUE(shown->completedBox()->isChecked());
    // This test sets no clock itself, so the expected time rests on the one the shared fixture
    // starts with.
    EXPECT_EQ(shown->completedOnLabel()->text(), QStringLiteral("Completed on: 1 Mar 2024, 10:00"));
}

} // namespace
