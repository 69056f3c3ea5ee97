#include "core/app/app_logger.h"
#include "ui/widgets/editor/notes_text_edit.h"
#include "ui/widgets/editor/simple_editor.h"
#include "ui/widgets/views/notes_view.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Changes
{
    QStringList texts;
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
    QCoreApplication::processEvents();
    EXPECT_TRUE(changes.texts.isEmpty());
    EXPECT_EQ(view.editor()->key(), QStringLiteral("id-1"));
    EXPECT_EQ(view.editor()->height(), NotesView::kEditorHeight);
    EXPECT_EQ(view.editor()->textEdit()->toPlainText(), QStringLiteral("Note text"));

    NotesTextEdit* edit = view.editor()->textEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("!"));
    ASSERT_FALSE(changes.texts.isEmpty());
    const QString expected = QStringLiteral(
        R"([{"insert":"Note "},{"insert":"text!","attributes":{"italic":true}},{"insert":"\n"}])");
    EXPECT_EQ(changes.texts.last(), expected);
    EXPECT_EQ(view.notes(), expected);
}

TEST(NotesView, EmptyNotesOpenEmptyAndMalformedNotesAreLogged)
{
    Changes changes;
    NotesView empty(QString(), changes.recorder(), QStringLiteral("id-2"));
    EXPECT_TRUE(empty.editor()->textEdit()->toPlainText().isEmpty());
    EXPECT_TRUE(changes.texts.isEmpty());

    NotesView broken(QStringLiteral("{not json"), changes.recorder(), QStringLiteral("id-3"));
    ASSERT_TRUE(errorNotifier().value().has_value());
    EXPECT_TRUE(errorNotifier().value()->contains(QStringLiteral("[Main] Error setting content: ")));
    EXPECT_TRUE(broken.editor()->textEdit()->toPlainText().isEmpty());
    EXPECT_FALSE(broken.editor()->textEdit()->isReadOnly());
    EXPECT_TRUE(changes.texts.isEmpty());
    EXPECT_EQ(broken.notes(), QStringLiteral("{not json")) << "the stored text stays until the next edit";
}

} // namespace
