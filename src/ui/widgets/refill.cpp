/*
 * Replaces a field's text with its signals blocked, then puts the cursor back, clamped to the new
 * length.
 */
#include "ui/widgets/refill.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>

#include <algorithm>

bool refillKeepingCursor(QLineEdit* field, const QString& text)
{
    if (field->text() == text)
        return false;
    // Blocks until the function returns, so moving the cursor back is silent too.
    const QSignalBlocker blocker(field);
    const int position = field->cursorPosition();
    field->setText(text);
    field->setCursorPosition(std::min<int>(position, text.size()));
    return true;
}

bool refillKeepingCursor(QPlainTextEdit* field, const QString& text)
{
    if (field->toPlainText() == text)
        return false;
    const QSignalBlocker blocker(field);
    // Plain numbers: a cursor would follow the replacement to the start.
    const int anchor = field->textCursor().anchor();
    const int position = field->textCursor().position();
    const int scroll = field->verticalScrollBar()->value();
    field->setPlainText(text);
    QTextCursor after(field->document());
    // The count includes the closing paragraph separator: "abc" counts 4 and its last position is
    // 3.
    const int end = std::max(0, field->document()->characterCount() - 1);
    // The anchor goes first; moving on with KeepAnchor then rebuilds the selection in its old
    // direction.
    after.setPosition(std::min(anchor, end));
    after.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
    field->setTextCursor(after);
    // Comes last, since setting the cursor may scroll it into view.
    field->verticalScrollBar()->setValue(scroll);
    return true;
}
