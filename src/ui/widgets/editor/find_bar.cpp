/*
 * Searches the target through the target's own cursor: a match becomes its selection, so each
 * further search goes on from the last hit. The Enter key, the arrow buttons and Shift+Enter all
 * end in find(), which keeps no state of its own beyond the field's text. The status label speaks
 * only after a failed search and is cleared by the next search, by a change of the text or by
 * closing the bar.
 */
#include "ui/widgets/editor/find_bar.h"

#include "ui/theme/icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolButton>

namespace {

QToolButton* iconButton(const QString& ligature, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icons::icon(ligature, QColor(), 20));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

FindBar::FindBar(QTextEdit* target, QWidget* parent)
    : QWidget(parent)
    , _target(target)
    , _field(new QLineEdit(this))
    , _status(new QLabel(this))
{
    _field->setPlaceholderText(tr("Find in note"));
    _field->setClearButtonEnabled(true);
    // The filter sees keys before the field does. Shift+Enter has to be caught there, because
    // returnPressed does not tell which modifiers were held.
    _field->installEventFilter(this);
    auto* previous = iconButton(QStringLiteral("arrow_upward"), tr("Previous match"), this);
    auto* next = iconButton(QStringLiteral("arrow_downward"), tr("Next match"), this);
    auto* closeButton = iconButton(QStringLiteral("close"), tr("Close"), this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 4, 2);
    layout->setSpacing(4);
    layout->addWidget(_field, 1);
    layout->addWidget(_status);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(closeButton);

    connect(_field, &QLineEdit::returnPressed, this, [this] { find(); });
    connect(_field, &QLineEdit::textChanged, _status, &QLabel::clear);
    connect(previous, &QToolButton::clicked, this, [this] { find(true); });
    connect(next, &QToolButton::clicked, this, [this] { find(); });
    connect(closeButton, &QToolButton::clicked, this, &FindBar::dismiss);
    hide();
}

void FindBar::open()
{
    // selectedText() puts a paragraph separator between lines. A selection over several lines does
    // not fit the one-line field, so the previous search text stays.
    const QString selected = _target->textCursor().selectedText();
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        _field->setText(selected);
    show();
    _field->setFocus(Qt::ShortcutFocusReason);
    _field->selectAll();
}

void FindBar::dismiss()
{
    hide();
    _status->clear();
    _target->setFocus(Qt::OtherFocusReason);
}

bool FindBar::find(bool backward)
{
    const QString text = _field->text();
    _status->clear();
    if (text.isEmpty())
        return false;
    const QTextDocument::FindFlags flags
        = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    if (_target->find(text, flags))
        return true;
    // Wrap around from the other end.
    const QTextCursor before = _target->textCursor();
    // QTextEdit::find() starts at the cursor and stops at the end of the document, so the second
    // try starts from the far end. If the only match is already selected, this try selects it
    // again and still counts as found.
    QTextCursor wrapped = before;
    wrapped.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
    _target->setTextCursor(wrapped);
    if (_target->find(text, flags))
        return true;
    // The failed second try has moved the cursor to one end; this brings back the user's position
    // and selection.
    _target->setTextCursor(before);
    _status->setText(tr("No matches"));
    return false;
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            dismiss();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers().testFlag(Qt::ShiftModifier)) {
            // Returning true keeps the key from the field, which would otherwise emit
            // returnPressed and search forward again.
            find(true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
