/*
 * Drives a shown SimpleEditor as a user would, with key presses, mouse clicks and dialog answers,
 * and checks the operations it reports. Most tests follow one path: input reaches the text edit or
 * a toolbar button, the edit changes its document, and the changed signal hands out the whole
 * document as text, which a QSignalSpy records. Part of the work is deferred to the event loop, so
 * events are processed before a report is read. Others look at layout, undo, the clipboard, the
 * size limit for pastes, searching and icon contrast. The clipboard, the paste limit and the theme
 * are shared by the whole process; the limit and the theme are put back afterwards.
 */
#include "core/app/app_logger.h"
#include "core/app/app_themes.h"
#include "core/records/notes_document.h"
#include "ui/modal_dialogs.h"
#include "ui/snackbar_recorder.h"
#include "ui/theme/theme_style.h"
#include "ui/widgets/editor/editor_toolbar.h"
#include "ui/widgets/editor/find_bar.h"
#include "ui/widgets/editor/notes_text_edit.h"
#include "ui/widgets/editor/simple_editor.h"
#include "ui/widgets/layout/flow_layout.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty editor whose
// toolbar is hidden.
class SimpleEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.resize(700, 400);
        editor.show();
        // Key presses, clicks on positions and geometry need a window that is really on screen. A
        // fatal failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        edit()->setFocus();
    }

    NotesTextEdit* edit() { return editor.textEdit(); }
    QToolButton* button(const char* name) { return editor.toolbar()->button(QString::fromLatin1(name)); }

    // Positions count characters from the start of the document, a line break counting as one.
    // Equal values place the cursor without selecting anything.
    void select(int from, int to)
    {
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        // textCursor() returns a copy, so the selection takes effect only when it is set back.
        edit()->setTextCursor(cursor);
    }

    // The last document the editor reported, settling the deferred restyling first.
    std::string lastReported(QSignalSpy& spy)
    {
        QCoreApplication::processEvents();
        // An empty string is not a valid document, so a test that expects a report fails when none
        // came.
        if (spy.isEmpty())
            return {};
        return spy.last().at(0).toString().toStdString();
    }

    SimpleEditor editor { QStringLiteral("record-1") };
};

TEST_F(SimpleEditorTest, ToolbarStartsHiddenAndIsShownWithTheFloatingButton)
{
    EXPECT_FALSE(editor.toolbarShown());
    EXPECT_FALSE(editor.toolbar()->isVisible());
    ASSERT_TRUE(editor.showToolbarButton()->isVisible());
    // The distances are fixed parts of the layout: the button sits 23 pixels from the top and 8
    // from the right edge of the text edit.
    const QRect buttonRect = editor.showToolbarButton()->geometry();
    EXPECT_EQ(buttonRect.top(), 23);
    // QRect::right() is the last column inside the rectangle, hence the extra 1: in an edit 700
    // wide, a button whose right is 691 leaves 700 - 691 - 1 = 8 columns free.
    EXPECT_EQ(edit()->width() - buttonRect.right() - 1, 8);

    QTest::mouseClick(editor.showToolbarButton(), Qt::LeftButton);
    EXPECT_TRUE(editor.toolbarShown());
    EXPECT_TRUE(editor.toolbar()->isVisible());
    EXPECT_FALSE(editor.showToolbarButton()->isVisible());

    QTest::mouseClick(editor.hideToolbarButton(), Qt::LeftButton);
    EXPECT_FALSE(editor.toolbar()->isVisible());
    EXPECT_TRUE(editor.showToolbarButton()->isVisible());
}

// The list fixes both the order of the buttons and the places of the separators, so adding or
// moving a button means changing it too.
TEST_F(SimpleEditorTest, ToolbarHoldsTheGroupsInOrderAndWraps)
{
    const QStringList expected
        = { "bold",   "italic",     "underline",  "strike", "code",       "subscript", "superscript",
            "color",  "background", "clear",      "|",      "heading",    "|",         "ordered",
            "bullet", "checklist",  "code-block", "|",      "blockquote", "indent",    "outdent",
            "|",      "link",       "search",     "cut",    "copy",       "paste" };
    QLayout* layout = editor.toolbar()->layout();
    QStringList actual;
    // Separators are plain frames and are told by their type, shown as "|"; buttons and the
    // heading chooser are told by their object name.
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        actual << (qobject_cast<QFrame*>(widget) && !qobject_cast<QToolButton*>(widget)
                           && !qobject_cast<QComboBox*>(widget)
                       ? QStringLiteral("|")
                       : widget->objectName());
    }
    EXPECT_EQ(actual, expected);

    QStringList headings;
    for (int i = 0; i < editor.toolbar()->headingChooser()->count(); ++i)
        headings << editor.toolbar()->headingChooser()->itemText(i);
    EXPECT_EQ(headings, QStringList({ "Heading 1", "Heading 2", "Heading 3", "Normal text" }));

    // A narrow bar needs more rows. At 2000 pixels the groups need few of them, and at 200 the
    // height must be more than double that.
    EXPECT_GT(layout->heightForWidth(200), 2 * layout->heightForWidth(2000));
    editor.setToolbarShown(true);
    editor.resize(260, 400);
    // The resize reaches the layout through events, so the buttons have their new places only
    // after this.
    QCoreApplication::processEvents();
    EXPECT_GT(button("paste")->y(), button("bold")->y()) << "rows wrap";
}

// A load by the program must stay silent, or the owner of the editor would take it for an edit by
// the user.
TEST_F(SimpleEditorTest, LoadingReportsNothingAndTypingReportsTheWholeDocument)
{
    QSignalSpy spy(&editor, &SimpleEditor::changed);
    editor.setContent(QStringLiteral(R"([{"insert":"Hi","attributes":{"bold":true}},{"insert":"\n"}])"));
    // Also runs work the load may have deferred, so a late report would be counted as well.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("Hi"));

    QTest::keyClick(edit(), Qt::Key_End);
    EXPECT_EQ(lastReported(spy), R"([{"insert":"Hi","attributes":{"bold":true}},{"insert":"\n"}])")
        << "a move of the cursor reports the document";
    // The text is typed at the end of a bold run and takes over its attributes, giving one run "Hi
    // there".
    QTest::keyClicks(edit(), QStringLiteral(" there"));
    EXPECT_EQ(lastReported(spy), R"([{"insert":"Hi there","attributes":{"bold":true}},{"insert":"\n"}])");

    spy.clear();
    // An empty string is not the same as an empty document, which is written as a single line
    // break: it is ignored, and what was typed stays.
    editor.setContent(QString());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(edit()->toPlainText(), QStringLiteral("Hi there")) << "an empty text keeps the document";
}

// The text is valid JSON, but its operation has no insert, so it fails as a document and not as
// JSON.
TEST_F(SimpleEditorTest, MalformedContentIsLoggedAndLeavesAnEmptyEditableDocument)
{
    QSignalSpy spy(&editor, &SimpleEditor::changed);
    editor.setContent(QStringLiteral(R"([{"nothing":1}])"));
    // The notifier's value is optional and is dereferenced below, so the test must stop here if
    // nothing was logged.
    ASSERT_TRUE(errorNotifier().value().has_value());
    // The banner gets a sentence for the user, never the parser's words.
    EXPECT_TRUE(errorNotifier().value()->contains(QStringLiteral(
        "[Main] The notes of record record-1 could not be shown: they are not in the notes format.")))
        << errorNotifier().value()->toStdString();
    // The parser's messages start with the number of the operation, so this part would show that
    // its text had leaked into the banner.
    EXPECT_FALSE(errorNotifier().value()->contains(QStringLiteral("Operation 1")));
    // A report here would hand out an empty document in place of the notes that could not be read.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(edit()->toPlainText().isEmpty());

    // The editor stays usable after the failure: typing starts a new document, and this one is
    // reported.
    QTest::keyClicks(edit(), QStringLiteral("ok"));
    EXPECT_EQ(lastReported(spy), R"([{"insert":"ok\n"}])");
}

// The selection of "world" stays in place through all the clicks, so each button acts on the same
// word or on its line.
TEST_F(SimpleEditorTest, ToolbarFormatsWriteTheExpectedOperations)
{
    QSignalSpy spy(&editor, &SimpleEditor::changed);
    editor.setToolbarShown(true);
    QTest::keyClicks(edit(), QStringLiteral("Hello world"));
    select(6, 11);
    QTest::mouseClick(button("bold"), Qt::LeftButton);
    // The second click takes the first one back, so no italic key is left in the report and the
    // button is not checked.
    QTest::mouseClick(button("italic"), Qt::LeftButton);
    QTest::mouseClick(button("italic"), Qt::LeftButton);
    QTest::mouseClick(button("superscript"), Qt::LeftButton);
    EXPECT_TRUE(button("bold")->isChecked());
    EXPECT_FALSE(button("italic")->isChecked());

    QComboBox* heading = editor.toolbar()->headingChooser();
    // QComboBox sends activated only for a choice by the user, not for a change made in code, so
    // the test emits it. Index 1 is "Heading 2" and index 3 is "Normal text".
    emit heading->activated(1);
    EXPECT_EQ(lastReported(spy),
              R"([{"insert":"Hello "},{"insert":"world","attributes":{"bold":true,"script":"super"}},)"
              R"({"insert":"\n","attributes":{"header":2}}])");
    EXPECT_EQ(heading->currentText(), QStringLiteral("Heading 2"));

    emit heading->activated(3);
    // A new check list item starts unchecked, and one click on indent adds "indent":1 beside it.
    QTest::mouseClick(button("checklist"), Qt::LeftButton);
    QTest::mouseClick(button("indent"), Qt::LeftButton);
    EXPECT_EQ(lastReported(spy),
              R"([{"insert":"Hello "},{"insert":"world","attributes":{"bold":true,"script":"super"}},)"
              R"({"insert":"\n","attributes":{"list":"unchecked","indent":1}}])")
        << "normal text removes the header";

    QTest::mouseClick(button("code-block"), Qt::LeftButton);
    // Clearing removes the bold and script of the selected word but leaves the attribute of the
    // line, so code-block is still there. With the indent gone too, both runs are alike and are
    // written as one.
    QTest::mouseClick(button("clear"), Qt::LeftButton);
    QTest::mouseClick(button("outdent"), Qt::LeftButton);
    EXPECT_EQ(lastReported(spy),
              R"([{"insert":"Hello world"},{"insert":"\n","attributes":{"code-block":true}}])")
        << "a code block replaces the list";
}

// With nothing selected there is no text to format, so the choice has to be kept at the cursor
// until the next character is typed. Pressing the keys again ends it, and "c" is plain.
TEST_F(SimpleEditorTest, FormatChosenWithoutSelectionAppliesToTypedText)
{
    QSignalSpy spy(&editor, &SimpleEditor::changed);
    QTest::keyClicks(edit(), QStringLiteral("a"));
    QTest::keyClick(edit(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(edit(), QStringLiteral("b"));
    QTest::keyClick(edit(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(edit(), QStringLiteral("c"));
    EXPECT_EQ(lastReported(spy),
              R"([{"insert":"a"},{"insert":"b","attributes":{"bold":true}},{"insert":"c\n"}])");
}

TEST_F(SimpleEditorTest, ColoursFromThePickerAreStoredWithAlphaInUpperCase)
{
    QSignalSpy spy(&editor, &SimpleEditor::changed);
    QTest::keyClicks(edit(), QStringLiteral("ab"));
    select(0, 1);
    // The answer is arranged before the click, because the click is what opens the dialog.
    whenDialogOpens<QColorDialog>([](QColorDialog* dialog) {
        // The alpha of 0x80 goes to the front of the stored text, giving "#80ABCDEF".
        dialog->setCurrentColor(QColor(0xab, 0xcd, 0xef, 0x80));
        dialog->accept();
    });
    QTest::mouseClick(button("color"), Qt::LeftButton);
    select(1, 2);
    whenDialogOpens<QColorDialog>([](QColorDialog* dialog) {
        // An opaque colour is stored with its alpha as well, as "#FFFF0000".
        dialog->setCurrentColor(QColor(255, 0, 0));
        dialog->accept();
    });
    QTest::mouseClick(button("background"), Qt::LeftButton);
    EXPECT_EQ(lastReported(spy),
              R"([{"insert":"a","attributes":{"color":"#80ABCDEF"}},)"
              R"({"insert":"b","attributes":{"background":"#FFFF0000"}},{"insert":"\n"}])");
    // Checks the look in addition to the stored text: the first fragment must be drawn in the same
    // half-transparent colour.
    EXPECT_EQ(edit()->document()->begin().begin().fragment().charFormat().foreground().color(),
              QColor(0xab, 0xcd, 0xef, 0x80));
}

TEST_F(SimpleEditorTest, LinkAsksForTheAddress)
{
    QSignalSpy spy(&editor, &SimpleEditor::changed);
    QTest::keyClicks(edit(), QStringLiteral("see docs"));
    select(4, 8);
    whenDialogOpens<QInputDialog>([](QInputDialog* dialog) {
        // The spaces around the address must be gone in the stored link.
        dialog->setTextValue(QStringLiteral(" https://docs.example "));
        dialog->accept();
    });
    QTest::mouseClick(button("link"), Qt::LeftButton);
    EXPECT_EQ(
        lastReported(spy),
        R"([{"insert":"see "},{"insert":"docs","attributes":{"link":"https://docs.example"}},{"insert":"\n"}])");

    // With the cursor inside the link, an empty address removes it.
    select(6, 6);
    // Position 6 lies inside "docs", which spans 4 to 8. The dialog opens with the link found
    // there, and the removal covers the whole link although nothing is selected.
    whenDialogOpens<QInputDialog>([](QInputDialog* dialog) {
        EXPECT_EQ(dialog->textValue(), QStringLiteral("https://docs.example"));
        dialog->setTextValue(QString());
        dialog->accept();
    });
    QTest::mouseClick(button("link"), Qt::LeftButton);
    EXPECT_EQ(lastReported(spy), R"([{"insert":"see docs\n"}])");

    // Cancelling changes nothing.
    whenDialogOpens<QInputDialog>([](QInputDialog* dialog) { dialog->reject(); });
    QTest::mouseClick(button("link"), Qt::LeftButton);
    // The spy is not cleared, so this holds both when cancelling reports nothing and when it
    // reports the same text again.
    EXPECT_EQ(lastReported(spy), R"([{"insert":"see docs\n"}])");
}

// The lines become 0 "Title", 1 "a", 2 "b" and 3 "c"; the block numbers below refer to them.
TEST_F(SimpleEditorTest, EnterAndBackspaceFollowListsAndHeaders)
{
    QSignalSpy spy(&editor, &SimpleEditor::changed);
    editor.setContent(QStringLiteral(R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}}])"));
    QTest::keyClick(edit(), Qt::Key_End);
    QTest::keyClick(edit(), Qt::Key_Return);
    QTest::keyClicks(edit(), QStringLiteral("a"));
    edit()->toggleList(QStringLiteral("ordered"));
    // Enter in an item that holds text opens the next item. After "b" it is pressed twice: the
    // first press opens an empty item, and the second turns that item into a normal line, where
    // "c" goes.
    QTest::keyClick(edit(), Qt::Key_Return);
    QTest::keyClicks(edit(), QStringLiteral("b"));
    QTest::keyClick(edit(), Qt::Key_Return);
    QTest::keyClick(edit(), Qt::Key_Return);
    QTest::keyClicks(edit(), QStringLiteral("c"));
    EXPECT_EQ(lastReported(spy),
              R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},)"
              R"({"insert":"a"},{"insert":"\n","attributes":{"list":"ordered"}},)"
              R"({"insert":"b"},{"insert":"\n","attributes":{"list":"ordered"}},)"
              R"({"insert":"c\n"}])")
        << "Enter after a header starts normal text; Enter on an empty item ends the list";

    // Backspace at the start of an item takes the list away before joining lines.
    QTextCursor cursor = edit()->textCursor();
    // Puts the cursor right before "b", the start of the second item.
    cursor.setPosition(edit()->document()->findBlockByNumber(2).position());
    edit()->setTextCursor(cursor);
    QTest::keyClick(edit(), Qt::Key_Backspace);
    // Only the list attribute is gone and the line is still separate. "b" and "c" now both lack
    // attributes, which is why they share one operation.
    EXPECT_EQ(lastReported(spy),
              R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},)"
              R"({"insert":"a"},{"insert":"\n","attributes":{"list":"ordered"}},)"
              R"({"insert":"b\nc\n"}])");
    EXPECT_EQ(edit()->document()->findBlockByNumber(2).textList(), nullptr);
    EXPECT_EQ(edit()->document()->findBlockByNumber(0).blockFormat().headingLevel(), 1);
    // The item typed after the header must not have kept the bold look of a heading.
    EXPECT_EQ(edit()->document()->findBlockByNumber(1).begin().fragment().charFormat().fontWeight(),
              QFont::Normal);
}

// A header changes both the attribute and the look, and the look is applied later as a separate
// change to the document. Undo has to take back both in one step.
TEST_F(SimpleEditorTest, UndoTakesBackEditsTogetherWithTheirLook)
{
    QSignalSpy spy(&editor, &SimpleEditor::changed);
    QTest::keyClicks(edit(), QStringLiteral("Title"));
    // Lets the deferred restyling run between the edits, as it does between the actions of a user.
    QCoreApplication::processEvents();
    edit()->setHeader(1);
    QCoreApplication::processEvents();
    // The first undo removes the header and its bold look, and leaves the typed text.
    QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(lastReported(spy), R"([{"insert":"Title\n"}])");
    EXPECT_EQ(edit()->document()->firstBlock().begin().fragment().charFormat().fontWeight(), QFont::Normal);
    QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(lastReported(spy), R"([{"insert":"\n"}])") << "undo goes on past the restyled text";
    // Redo brings back the two steps in order: first the typed text, then the header with its
    // look.
    QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(edit(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(lastReported(spy), R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}}])");
    EXPECT_EQ(edit()->document()->firstBlock().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST_F(SimpleEditorTest, ClickingACheckBoxTicksTheItem)
{
    QSignalSpy spy(&editor, &SimpleEditor::changed);
    editor.setContent(
        QStringLiteral(R"([{"insert":"todo"},{"insert":"\n","attributes":{"list":"unchecked"}}])"));
    QCoreApplication::processEvents();
    const QTextBlock block = edit()->document()->firstBlock();
    // A cursor made from a block stands at its start, so its rectangle marks the left edge of the
    // text in viewport coordinates.
    QTextCursor cursor(block);
    const QRect textStart = edit()->cursorRect(cursor);
    // The box is drawn left of the text, so the click goes 10 pixels to that side. It is sent to
    // the viewport because that is the widget of a scroll area that gets the mouse events.
    QTest::mouseClick(edit()->viewport(), Qt::LeftButton, {},
                      QPoint(textStart.left() - 10, textStart.center().y()));
    EXPECT_EQ(lastReported(spy), R"([{"insert":"todo"},{"insert":"\n","attributes":{"list":"checked"}}])");
    // The same distance to the right lands on the text and must leave the tick as it is.
    QTest::mouseClick(edit()->viewport(), Qt::LeftButton, {},
                      QPoint(textStart.left() + 10, textStart.center().y()));
    EXPECT_EQ(lastReported(spy), R"([{"insert":"todo"},{"insert":"\n","attributes":{"list":"checked"}}])")
        << "a click on the text only moves the cursor";
}

TEST_F(SimpleEditorTest, CopyAndPasteKeepTheFormatting)
{
    QSignalSpy spy(&editor, &SimpleEditor::changed);
    editor.setContent(
        QStringLiteral(R"([{"insert":"x "},{"insert":"bold","attributes":{"bold":true}},{"insert":"\n"}])"));
    editor.setToolbarShown(true);
    // In "x bold" the range 2 to 6 is the bold word.
    select(2, 6);
    QTest::mouseClick(button("copy"), Qt::LeftButton);
    // Pasting at the start puts the bold copy before the plain "x ", so the result shows that
    // neither run took over the format of the other.
    select(0, 0);
    QTest::mouseClick(button("paste"), Qt::LeftButton);
    EXPECT_EQ(lastReported(spy),
              R"([{"insert":"bold","attributes":{"bold":true}},{"insert":"x "},)"
              R"({"insert":"bold","attributes":{"bold":true}},{"insert":"\n"}])");
    // Cutting the four pasted characters brings back the document as it was loaded.
    select(0, 4);
    QTest::mouseClick(button("cut"), Qt::LeftButton);
    EXPECT_EQ(lastReported(spy),
              R"([{"insert":"x "},{"insert":"bold","attributes":{"bold":true}},{"insert":"\n"}])");
}

// Pastes through the clipboard, as Ctrl+V does.
void pasteIntoEditor(NotesTextEdit* edit, const QString& text, bool formatted)
{
    // Not deleted here: the clipboard takes ownership of the data in setMimeData.
    auto* data = new QMimeData;
    if (formatted) {
        // Formatted data is one insert under the editor's own type, with no plain text beside it.
        // The paste therefore has to read the operations, and the limit is checked on that path as
        // well.
        nlohmann::ordered_json operations = nlohmann::ordered_json::array();
        operations.push_back({ { "insert", text.toStdString() } });
        data->setData(NotesTextEdit::kMimeType, QByteArray::fromStdString(operations.dump()));
    } else {
        data->setText(text);
    }
    QApplication::clipboard()->setMimeData(data);
    edit->paste();
}

// The size that counts is the UTF-8 text left after the selection is replaced plus the pasted
// text, without the line break that ends the document.
TEST_F(SimpleEditorTest, APasteThatWouldMakeTheNotesTooLargeIsRefusedWithAMessage)
{
    // The limit is static and applies to every editor in the process, so the destructor puts the
    // usual value back however the test ends.
    struct Limit
    {
        explicit Limit(qsizetype bytes) { NotesTextEdit::setMaxTextBytes(bytes); }
        ~Limit() { NotesTextEdit::setMaxTextBytes(notes_document::kMaxTextBytes); }
    } limit(10);
    // With a limit of 10, "abc" leaves room for 7 bytes. "ééé é" is 5 characters but 4 * 2 + 1 = 9
    // bytes, so 3 + 9 = 12 is too much. With 1 to 3 selected only "a" remains, and 1 + 9 = 10
    // fits. The doubled backslash leaves an escape for the JSON parser, so "ab\\nc" is loaded as
    // two lines of 4 bytes in all, with room for 6 more.
    const struct
    {
        const char* name;
        const char* notes;
        int selectFrom;
        int selectTo;
        const char* pasted;
        bool formatted;
        bool accepted;
    } cases[] = {
        { "up to the limit", "abc", 3, 3, "1234567", false, true },
        { "one byte over", "abc", 3, 3, "12345678", false, false },
        { "formatted, up to the limit", "abc", 3, 3, "1234567", true, true },
        { "formatted, one byte over", "abc", 3, 3, "12345678", true, false },
        { "bytes count, not characters", "abc", 3, 3, "ééé é", false, false },
        { "the selection it replaces is left out", "abc", 1, 3, "123456789", false, true },
        { "a line break of the notes is one byte", "ab\\nc", 4, 4, "123456", false, true },
        { "a line break of the notes is one byte, one over", "ab\\nc", 4, 4, "1234567", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The notes are put into the JSON text as they stand, so they must not hold quotes or
        // other characters that need escaping there.
        editor.setContent(QStringLiteral(R"([{"insert":"%1\n"}])").arg(QString::fromUtf8(c.notes)));
        select(c.selectFrom, c.selectTo);
        const QString before = edit()->toPlainText();
        // Made anew for each case, so the count below covers this paste alone.
        SnackbarRecorder messages;
        pasteIntoEditor(edit(), QString::fromUtf8(c.pasted), c.formatted);
        QCoreApplication::processEvents();
        if (c.accepted) {
            EXPECT_TRUE(edit()->toPlainText().contains(QString::fromUtf8(c.pasted)));
            EXPECT_TRUE(messages.texts.isEmpty());
        } else {
            // A paste that is too long is not cut to fit; the text stays as it was, and one
            // message appears.
            EXPECT_EQ(edit()->toPlainText(), before) << "nothing of it is pasted";
            EXPECT_EQ(messages.texts.size(), 1);
        }
    }
}

TEST_F(SimpleEditorTest, TheNotesLimitIs32MegabytesOfText)
{
    // Makes sure the usual limit is in force, as the test above lowers it for a while.
    ASSERT_EQ(NotesTextEdit::maxTextBytes(), notes_document::kMaxTextBytes);
    SnackbarRecorder messages;
    // The editor is empty and each "a" takes one byte, so this is exactly one byte over the limit.
    pasteIntoEditor(edit(), QString(notes_document::kMaxTextBytes + 1, u'a'), false);
    EXPECT_TRUE(edit()->toPlainText().isEmpty());
    EXPECT_EQ(messages.texts,
              QStringList { QStringLiteral("Not pasted: the notes would hold more than 32 MB of text") });
}

// In "one two one" the matches start at 0 and 8. Each Return searches on from the current match,
// so the third one comes back to the first.
TEST_F(SimpleEditorTest, SearchFindsTextInTheNote)
{
    editor.setContent(QStringLiteral(R"([{"insert":"one two one\n"}])"));
    editor.setToolbarShown(true);
    QTest::mouseClick(button("search"), Qt::LeftButton);
    ASSERT_TRUE(editor.findBar()->isVisible());
    QTest::keyClicks(editor.findBar()->field(), QStringLiteral("one"));
    QTest::keyClick(editor.findBar()->field(), Qt::Key_Return);
    EXPECT_EQ(edit()->textCursor().selectionStart(), 0);
    QTest::keyClick(editor.findBar()->field(), Qt::Key_Return);
    EXPECT_EQ(edit()->textCursor().selectionStart(), 8);
    QTest::keyClick(editor.findBar()->field(), Qt::Key_Return);
    EXPECT_EQ(edit()->textCursor().selectionStart(), 0) << "wraps around";
    // Replaces the search text at once, without key presses, and find() then tells by its result
    // that nothing matched.
    editor.findBar()->field()->setText(QStringLiteral("three"));
    EXPECT_FALSE(editor.findBar()->find());
    EXPECT_FALSE(editor.findBar()->status()->text().isEmpty());
    // Escape is pressed in the search field, where the focus is while searching, and must close
    // the whole bar.
    QTest::keyClick(editor.findBar()->field(), Qt::Key_Escape);
    EXPECT_FALSE(editor.findBar()->isVisible());
}

} // namespace

// The toolbar's bar stays light grey in every theme, so its icons must stay dark on it.
TEST(SimpleEditorThemeTest, ToolbarIconsStandOutFromTheBarInEveryTheme)
{
    for (const QString& name : themeNames()) {
        // Applied before the editor is created, so that the editor is built and painted entirely
        // under this theme.
        applyTheme(*findTheme(name));
        SimpleEditor editor(QStringLiteral("record-1"));
        editor.resize(700, 400);
        editor.setToolbarShown(true);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        // The colour behind the buttons belongs to the parent of the toolbar, so that widget is
        // grabbed as the picture to measure.
        QWidget* bar = editor.toolbar()->parentWidget();
        const QImage image = bar->grab().toImage();
        // The pixel near the corner lies outside the buttons and stands for the bar itself.
        // Lightness runs from 0 to 255.
        const int background = image.pixelColor(1, 1).lightness();
        // Every button's glyph differs clearly from the bar somewhere.
        int faintest = 255;
        for (QToolButton* button : editor.toolbar()->findChildren<QToolButton*>()) {
            // Button positions are relative to their own parent, so they are mapped to the bar,
            // whose picture is being read.
            const QRect box(button->mapTo(bar, QPoint(0, 0)), button->size());
            // The largest difference from the bar inside one button. On a bar of lightness 230, a
            // glyph whose darkest pixel is 60 gives 170.
            int strongest = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x)
                    strongest
                        = std::max(strongest, std::abs(image.pixelColor(x, y).lightness() - background));
            }
            // Keeps the smallest of these values, so a single faint icon fails the theme even when
            // the others stand out.
            faintest = std::min(faintest, strongest);
        }
        EXPECT_GT(faintest, 120) << name.toStdString();
    }
    // The theme holds for the whole application, so a fixed one is set again for tests that run
    // later.
    applyTheme(*findTheme(QStringLiteral("blue")));
}
