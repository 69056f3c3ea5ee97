/*
 * Checks that views showing the same record stay in step. A record is opened in the journal and
 * also in the dialog or on the search page, changed through one view, and expected to show in the
 * other at once and in the entry file after the delayed save. This works because the views share
 * one record object, which passes each change on to its cards. A test calls journalCard first,
 * since that shows and activates the window the other views and the key presses need. The stored
 * form is read back through the store, so the checks on it poll until the save has landed.
 */
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/task_record.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "support/settle.h"
#include "ui/frames/journal_frame.h"
#include "ui/frames/record_list.h"
#include "ui/frames/search_frame.h"
#include "ui/record_set_fixture.h"
#include "ui/views/details_tab.h"
#include "ui/views/record_view.h"
#include "ui/widgets/dialogs/record_view_dialog.h"
#include "ui/widgets/editor/notes_text_edit.h"
#include "ui/widgets/editor/simple_editor.h"
#include "ui/widgets/views/notes_view.h"
#include "ui/widgets/views/record_load_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace {

using Json = nlohmann::ordered_json;

// The day the records are seeded on. The journal is not told which day to show, so this has to be
// the one it opens with.
const QDate kDay(2024, 3, 1);

// The journal and the search page side by side in one window, as a user switching pages would
// find them, and the record view dialog over them.
class SharedRecordViewsTest : public RecordSetTest
{
protected:
    void SetUp() override
    {
        RecordSetTest::SetUp();
        _window = std::make_unique<QWidget>();
        _window->resize(2000, 900);
        auto* row = new QHBoxLayout(_window.get());
        _journal = new JournalFrame(_window.get());
        _search = new SearchFrame(std::make_shared<SearchLastQuery>(), _window.get());
        row->addWidget(_journal);
        row->addWidget(_search);
    }

    void TearDown() override
    {
        // The reverse of SetUp: the window and the frames in it go before the base class tears
        // down what they were built on.
        _window.reset();
        RecordSetTest::TearDown();
    }

    // Shows the window (or has the journal read its day again) and returns the journal's card of
    // the record, opened.
    RecordView* journalCard(const KSRecord& record)
    {
        // Set before the journal reads its day, so that the card is built open and has a body to
        // search.
        AppState::instance().setExpandedStatus(record.id(), true);
        QSignalSpy shown(_journal, &JournalFrame::dayShown);
        if (_window->isVisible()) {
            AppState::instance().notifyStoreListeners();
        } else {
            _window->show();
            QApplication::setActiveWindow(_window.get());
            EXPECT_TRUE(QTest::qWaitForWindowActive(_window.get()));
        }
        // The signal may already have come while the window was being activated. Waiting without
        // looking at the count first would then wait for a second one that need not come.
        EXPECT_TRUE(shown.count() > 0 || shown.wait(10000));
        RecordList* list = _journal->recordList();
        for (int row = 0; row < list->count(); ++row) {
            if (list->recordAt(row)->id() == record.id())
                return list->cardAt(row);
        }
        ADD_FAILURE() << "the journal does not list " << record.id().toStdString();
        return nullptr;
    }

    RecordView* openInDialog(const QString& id)
    {
        RecordViewDialog* dialog = RecordViewDialog::show(_window.get(), id);
        QSignalSpy loaded(dialog->content(), &RecordLoadView::loaded);
        // The content may have loaded before the spy was connected, so the loading state is asked
        // first and the signal is awaited only if it is still to come.
        EXPECT_TRUE(!dialog->content()->isLoading() || loaded.wait(10000));
        return dialog->content()->card();
    }

    RecordView* openInSearch(const QString& id)
    {
        // Runs the event loop until the selection has finished, so the selected card is there when
        // it is asked for.
        QCoro::waitFor(_search->_selectRecordView(id));
        return _search->selectedCard();
    }

    enum class Place { Dialog, SearchPage };
    RecordView* openIn(Place place, const QString& id)
    {
        return place == Place::Dialog ? openInDialog(id) : openInSearch(id);
    }

    // Clicks the card's title, types the new one over it and presses Enter.
    static void renameByKeyboard(RecordView& card, const QString& title)
    {
        QTest::mouseClick(card.findChild<QLabel*>(QStringLiteral("recordTitle")), Qt::LeftButton);
        auto* edit = card.findChild<QLineEdit*>(QStringLiteral("recordTitleEdit"));
        ASSERT_TRUE(card.isEditingTitle());
        // An existing title stays in the editor when it opens, so it is selected for the typing to
        // replace it.
        edit->selectAll();
        QTest::keyClicks(edit, title);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    // Gives null for a closed card or one without a notes view, so callers check the result before
    // using it.
    static NotesTextEdit* notesEdit(RecordView& card)
    {
        auto* notes = card.body() ? card.body()->findChild<NotesView*>() : nullptr;
        return notes ? notes->editor()->textEdit() : nullptr;
    }

    static void typeAtEnd(QWidget* edit, const QString& text)
    {
        edit->setFocus();
        // Ctrl+End goes to the end of the whole text. It is needed because a field refilled from
        // another view keeps its old cursor position.
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

    // The stored form the entry file holds now, read back through the store.
    static Json onDisk(const KSRecord& record)
    {
        const auto file = AppState::instance().store()->loadFile(record);
        const auto entry = file->readEntry(QStringLiteral("record"));
        // A missing entry gives a null value, on which holds() returns false, so a polling test
        // keeps waiting until the entry is there.
        return entry ? Json::parse(entry->toStdString()) : Json();
    }

    static bool holds(const Json& form, const char* key, const QString& text)
    {
        // A search within the text rather than a comparison, because notes are stored as a JSON
        // string with the typed words somewhere inside.
        return form.contains(key) && QString::fromStdString(form[key].get<std::string>()).contains(text);
    }

    // The window owns both frames; the two plain pointers below are valid only while it exists.
    std::unique_ptr<QWidget> _window;
    JournalFrame* _journal = nullptr;
    SearchFrame* _search = nullptr;
};

TEST_F(SharedRecordViewsTest, ARenameInOneViewAndNotesTypedInAnotherBothReachTheFileAndBothViews)
{
    const struct
    {
        const char* name;
        Place other;
        bool renameInJournal;
    } cases[] = {
        { "renamed in the record view dialog, typed in the journal", Place::Dialog, false },
        { "renamed in the journal, typed in the search page", Place::SearchPage, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto note = seed<Note>(kDay, QStringLiteral("Weekly plan"));
        // A QPointer turns null if its card is deleted, so a view rebuilt along the way shows up
        // as a failure and not as a dangling pointer.
        const QPointer<RecordView> inJournal = journalCard(*note);
        ASSERT_TRUE(inJournal);
        const QPointer<RecordView> other = openIn(c.other, note->id());
        ASSERT_TRUE(other);
        ASSERT_EQ(other->record(), inJournal->record()) << "one record object behind both views";
        RecordView& renaming = c.renameInJournal ? *inJournal : *other;
        RecordView& typing = c.renameInJournal ? *other : *inJournal;

        renameByKeyboard(renaming, QStringLiteral("Renamed plan"));
        EXPECT_EQ(typing.title(), QStringLiteral("Renamed plan")) << "shown before any save";
        ASSERT_TRUE(notesEdit(typing) && notesEdit(renaming));
        typeAtEnd(notesEdit(typing), QStringLiteral("typed words"));
        EXPECT_EQ(notesEdit(renaming)->toPlainText(), QStringLiteral("typed words"));

        // Both changes have to be in the same reading of the file. A view saving from a copy of
        // its own would put back the old title or the old notes.
        const auto bothOnDisk = [&] {
            const Json form = onDisk(*note);
            return holds(form, "_title", QStringLiteral("Renamed plan"))
                && holds(form, "notes", QStringLiteral("typed words"));
        };
        EXPECT_TRUE(waitUntil(bothOnDisk));
        // Three save delays leave time for a late save, which could still overwrite one of the
        // changes.
        ASSERT_TRUE(settle(KSRecord::saveDelay() * 3));
        EXPECT_TRUE(bothOnDisk()) << "no later save undid either change";
        for (RecordView* view : { inJournal.data(), other.data() }) {
            EXPECT_EQ(view->title(), QStringLiteral("Renamed plan"));
            EXPECT_EQ(notesEdit(*view)->toPlainText(), QStringLiteral("typed words"));
        }

        // The journal read again keeps its card, which still shows the shared record.
        QSignalSpy shown(_journal, &JournalFrame::dayShown);
        AppState::instance().notifyStoreListeners();
        ASSERT_TRUE(shown.wait(10000));
        // The same card object is expected, not an equal one: reading the day again must not
        // rebuild a card in use. Row 0 is enough because the note is the only one listed.
        EXPECT_EQ(_journal->recordList()->builtCardAt(0), inJournal.data());
        EXPECT_EQ(_journal->recordList()->recordAt(0), note);

        for (auto* dialog : _window->findChildren<RecordViewDialog*>())
            dialog->close();
        // Archiving takes the note out of the day, so the next case finds its own note in row 0.
        // The wait makes sure that this save is over before the next note is seeded.
        note->setActive(false);
        ASSERT_TRUE(waitUntil([&] { return onDisk(*note)["_active"] == 0; }));
        ASSERT_TRUE(settle(KSRecord::saveDelay() * 3));
    }
}

TEST_F(SharedRecordViewsTest, AFieldChangedInAnotherViewIsRefilledWithTheCursorKept)
{
    const auto task = seed<Task>(kDay, QStringLiteral("Review"));
    RecordView* inJournal = journalCard(*task);
    RecordView* inDialog = openInDialog(task->id());
    ASSERT_TRUE(inJournal && inDialog);
    QPlainTextEdit* journalField = inJournal->body()->findChild<DetailsTab*>()->descriptionField();
    QPlainTextEdit* dialogField = inDialog->body()->findChild<DetailsTab*>()->descriptionField();

    typeAtEnd(journalField, QStringLiteral("Read the draft"));
    EXPECT_EQ(dialogField->toPlainText(), QStringLiteral("Read the draft"));

    // The user is at "Read| the draft" in the journal when the dialog adds to the text.
    QTextCursor cursor = journalField->textCursor();
    cursor.setPosition(4);
    journalField->setTextCursor(cursor);
    typeAtEnd(dialogField, QStringLiteral(" twice"));
    EXPECT_EQ(journalField->toPlainText(), QStringLiteral("Read the draft twice"));
    // Refilling the field replaces its text, yet the cursor has to stay after "Read", at position
    // 4.
    EXPECT_EQ(journalField->textCursor().position(), 4);
    // "Read the draft" has 14 characters and " twice" adds 6, which puts the typing cursor at 20.
    EXPECT_EQ(dialogField->textCursor().position(), 20) << "the field typed in is left alone";

    ASSERT_TRUE(waitUntil([&] { return onDisk(*task)["description"] == "Read the draft twice"; }));
}

TEST_F(SharedRecordViewsTest, AReloadedRecordShowsInEveryOpenView)
{
    const auto note = seed<Note>(kDay, QStringLiteral("Before"));
    RecordView* inJournal = journalCard(*note);
    RecordView* inSearch = openInSearch(note->id());
    ASSERT_TRUE(inJournal && inSearch);
    typeAtEnd(notesEdit(*inJournal), QStringLiteral("Draft"));
    // The stored form is the base of the edit below, so the draft must have reached the file
    // first.
    ASSERT_TRUE(waitUntil([&] { return holds(onDisk(*note), "notes", QStringLiteral("Draft")); }));
    QTextCursor cursor = notesEdit(*inJournal)->textCursor();
    cursor.setPosition(2);
    notesEdit(*inJournal)->setTextCursor(cursor);
    // A move of the cursor saves too; let that land first.
    ASSERT_TRUE(settle(KSRecord::saveDelay() * 3));

    // Another program wrote the file.
    Json changed = onDisk(*note);
    changed["_title"] = "After";
    // The notes field is a string that itself contains JSON. Its closing line break does not
    // appear in the plain text checked below.
    changed["notes"] = R"([{"insert":"Draft, edited outside\n"}])";
    const QString written = QString::fromStdString(changed.dump(2));
    // The file is written first and the record then reloaded from the same text, so both agree and
    // the record has no reason to save.
    AppState::instance().store()->loadFile(*note)->addOrUpdateEntry(QStringLiteral("record"), written);
    note->reloadFrom(written);

    for (RecordView* view : { inJournal, inSearch }) {
        EXPECT_EQ(view->title(), QStringLiteral("After"));
        EXPECT_EQ(notesEdit(*view)->toPlainText(), QStringLiteral("Draft, edited outside"));
    }
    // The new text begins with the old one, so position 2, after "Dr", still marks the same place.
    EXPECT_EQ(notesEdit(*inJournal)->textCursor().position(), 2);
    ASSERT_TRUE(settle(KSRecord::saveDelay() * 3));
    // The whole entry is compared, including the order of its keys, which ordered_json keeps.
    // Refilling the editors and restoring the cursor must therefore not cause a save that alters
    // it.
    EXPECT_EQ(onDisk(*note), changed) << "showing the reload writes nothing back";
}

} // namespace
