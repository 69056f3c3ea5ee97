/*
 * Checks what NotesView displays and what it passes to its change callback for three kinds of
 * stored notes: a valid document, an empty string, and text that does not parse as a document.
 * Each test gives the view a recorder that appends every reported text to a list, so an empty list
 * means nothing was reported. Tests that send keys or clicks first show the view and wait until
 * its window is exposed.
 */
#include "core/app/app_logger.h"
#include "core/records/notes_document.h"
#include "ui/widgets/editor/notes_text_edit.h"
#include "ui/widgets/editor/simple_editor.h"
#include "ui/widgets/views/notes_view.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Changes
{
    QStringList texts;
    // The returned function captures this object by address, so declare Changes before the view
    // that uses it: locals are destroyed in reverse order, and the list then outlives the view.
    NotesView::ChangeFunction recorder()
    {
        return [this](const QString& text) { texts << text; };
    }
};

TEST(NotesView, LoadsTheNotesWithoutReportingAndHandsEveryChangeOn)
{
    Changes changes;
    NotesView view(
        QStringLiteral(
            R"([{"insert":"Note "},{"insert":"text","attributes":{"italic":true}},{"insert":"\n"}])"),
        changes.recorder(), QStringLiteral("id-1"));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Runs events still queued after loading, so that a report arriving late would also fail the
    // next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(changes.texts.isEmpty());
    EXPECT_EQ(view.editor()->key(), QStringLiteral("id-1"));
    EXPECT_EQ(view.editor()->height(), NotesView::kEditorHeight);
    EXPECT_EQ(view.editor()->textEdit()->toPlainText(), QStringLiteral("Note text"));

    NotesTextEdit* edit = view.editor()->textEdit();
    edit->setFocus();
    // Ctrl+End puts the cursor right after the italic "text", so the typed "!" must join that run
    // and give "text!", not a fourth insert.
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("!"));
    ASSERT_FALSE(changes.texts.isEmpty());
    const QString expected = QStringLiteral(
        R"([{"insert":"Note "},{"insert":"text!","attributes":{"italic":true}},{"insert":"\n"}])");
    EXPECT_EQ(changes.texts.last(), expected);
    EXPECT_EQ(view.notes(), expected);
}

TEST(NotesView, EmptyNotesOpenEmptyAndEditable)
{
    Changes changes;
    NotesView empty(QString(), changes.recorder(), QStringLiteral("id-2"));
    EXPECT_TRUE(empty.editor()->textEdit()->toPlainText().isEmpty());
    EXPECT_FALSE(empty.showsPlainText());
    EXPECT_FALSE(empty.editor()->textEdit()->isReadOnly());
    EXPECT_TRUE(changes.texts.isEmpty());
}

// Notes another program wrote as text, or damaged: shown as they are, never blanked or replaced
// until the user converts them.
TEST(NotesView, NotesThatAreNoDocumentShowAsPlainTextUntilConverted)
{
    const QString wroteByScript = QStringLiteral("Call Ann\nabout the {harbour} plans");
    // The second sample starts like a document but breaks off inside a string, leaving its array
    // unclosed.
    for (const QString& stored : { wroteByScript, QStringLiteral(R"([{"insert":"cut off)") }) {
        // Created before the view so that errors raised while loading are counted too.
        QSignalSpy errors(&errorNotifier(), &ErrorNotifier::valueChanged);
        Changes changes;
        NotesView view(stored, changes.recorder(), QStringLiteral("id-3"));
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_EQ(errors.count(), 0);
        EXPECT_TRUE(view.showsPlainText());
        EXPECT_TRUE(view.plainTextNotice()->isVisible());
        EXPECT_TRUE(view.convertButton()->isVisible());
        NotesTextEdit* edit = view.editor()->textEdit();
        EXPECT_EQ(edit->toPlainText(), stored);
        EXPECT_TRUE(edit->isReadOnly());

        // Moving about and typing write nothing.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("xyz"));
        EXPECT_TRUE(changes.texts.isEmpty());
        EXPECT_EQ(view.notes(), stored);

        QTest::mouseClick(view.convertButton(), Qt::LeftButton);
        // Exactly one report per conversion; stopping here on failure also keeps first() off an
        // empty list.
        ASSERT_EQ(changes.texts.size(), 1);
        EXPECT_EQ(changes.texts.first(), notes_document::fromPlainText(stored));
        EXPECT_FALSE(view.showsPlainText());
        EXPECT_FALSE(view.plainTextNotice()->isVisible());
        // The pointer was fetched before the click, so conversion has to keep the same editor
        // widget.
        EXPECT_FALSE(edit->isReadOnly());
        EXPECT_EQ(edit->toPlainText(), stored);
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("!"));
        EXPECT_EQ(edit->toPlainText(), stored + QStringLiteral("!"));
        EXPECT_EQ(view.notes(), changes.texts.last());
    }
}

} // namespace
