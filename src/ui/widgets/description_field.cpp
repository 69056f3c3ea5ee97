#include "ui/widgets/description_field.h"

DescriptionField::DescriptionField(const QString& text, int maxLines,
                                   std::function<void(const QString&)> write, QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("descriptionField"));
    setAccessibleName(tr("Description"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setPlainText(text);
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    setMaximumHeight(maxLines * metrics.lineSpacing() + 2 * static_cast<int>(document()->documentMargin())
                     + margins.top() + margins.bottom());

    const auto writeText = [this, write = std::move(write)] { write(toPlainText()); };
    connect(this, &QPlainTextEdit::textChanged, this, writeText);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, writeText);
    connect(this, &QPlainTextEdit::selectionChanged, this, writeText);
}
