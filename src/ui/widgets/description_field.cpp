/*
 * Binds a plain-text editor to a record's text: user edits go out through the follower's edit(),
 * and the follower's callback reads the text back in.
 */
#include "ui/widgets/description_field.h"

#include "ui/widgets/refill.h"

// _text must stay declared before _follower, which takes its record from it.
DescriptionField::DescriptionField(RecordText text, int maxLines, QWidget* parent)
    : QPlainTextEdit(parent)
    , _text(std::move(text))
    , _follower(*_text.record, [this] { refillKeepingCursor(this, _text.read()); })
{
    setObjectName(QStringLiteral("descriptionField"));
    setAccessibleName(tr("Description"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    // Filled before the signals are connected, so the first text is not written back.
    setPlainText(_text.read());
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    setMaximumHeight(maxLines * metrics.lineSpacing() + 2 * static_cast<int>(document()->documentMargin())
                     + margins.top() + margins.bottom());

    const auto writeText = [this] { _follower.edit([this] { _text.write(toPlainText()); }); };
    connect(this, &QPlainTextEdit::textChanged, this, writeText);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, writeText);
    connect(this, &QPlainTextEdit::selectionChanged, this, writeText);
}
