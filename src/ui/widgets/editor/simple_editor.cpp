/*
 * Stacks a collapsible toolbar, a find bar and the editing area, and exchanges the note with its
 * owner as serialized text. Text goes in through _load(), which mutes reports meanwhile, and comes
 * out through changed() whenever the editing area announces something. A load that fails is logged
 * instead of thrown to the caller. Either the toolbar or the small floating button that brings it
 * back is shown, never both.
 */
#include "ui/widgets/editor/simple_editor.h"

#include "core/app/app_logger.h"
#include "ui/theme/icons.h"
#include "ui/widgets/editor/editor_toolbar.h"
#include "ui/widgets/editor/find_bar.h"
#include "ui/widgets/editor/notes_text_edit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Pixels, measured from the top right corner of the editing area.
constexpr int kShowButtonTop = 23;
constexpr int kShowButtonRight = 8;
constexpr int kShowButtonSize = 28;

} // namespace

// Members are initialised in the order the class declares them, whatever the order here. _edit
// must therefore be declared before _toolbar, _findBar and _showButton, and _toolbarBar before
// _toolbar and _hideButton.
SimpleEditor::SimpleEditor(QString key, QWidget* parent)
    : QWidget(parent)
    , _key(std::move(key))
    , _edit(new NotesTextEdit(this))
    , _toolbarBar(new QWidget(this))
    , _toolbar(new EditorToolbar(_edit, _toolbarBar))
    , _hideButton(new QToolButton(_toolbarBar))
    , _findBar(new FindBar(_edit, this))
    , _showButton(new QToolButton(_edit))
{
    _edit->setObjectName(QStringLiteral("notesTextEdit"));

    _toolbarBar->setObjectName(QStringLiteral("editorToolbarBar"));
    _toolbarBar->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one widget, so the buttons inside do not take on the background.
    _toolbarBar->setStyleSheet(QStringLiteral("#editorToolbarBar { background-color: #E0E0E0; }"));
    _hideButton->setObjectName(QStringLiteral("hideToolbar"));
    _hideButton->setIcon(icons::icon(QStringLiteral("keyboard_arrow_up"), Qt::black, 24));
    _hideButton->setToolTip(tr("Hide the toolbar"));
    _hideButton->setAutoRaise(true);
    auto* barLayout = new QHBoxLayout(_toolbarBar);
    barLayout->setContentsMargins(4, 4, 4, 4);
    barLayout->addWidget(_toolbar, 1);
    barLayout->addWidget(_hideButton, 0, Qt::AlignTop);

    _showButton->setObjectName(QStringLiteral("showToolbar"));
    _showButton->setIcon(icons::icon(QStringLiteral("keyboard_arrow_down"), Qt::black, 20));
    _showButton->setToolTip(tr("Show the formatting toolbar"));
    _showButton->setFixedSize(kShowButtonSize, kShowButtonSize);
    _showButton->setCursor(Qt::ArrowCursor);
    // Half the size as the radius, 14 for 28, makes the button round.
    _showButton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: %1px;"
                       " background-color: rgba(238, 238, 238, 153); }"
                       "QToolButton:hover { background-color: rgba(224, 224, 224, 204); }")
            .arg(kShowButtonSize / 2));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_toolbarBar);
    layout->addWidget(_findBar);
    layout->addWidget(_edit, 1);

    connect(_hideButton, &QToolButton::clicked, this, [this] { setToolbarShown(false); });
    connect(_showButton, &QToolButton::clicked, this, [this] { setToolbarShown(true); });
    connect(_toolbar, &EditorToolbar::searchRequested, _findBar, &FindBar::open);
    connect(_edit, &NotesTextEdit::findRequested, _findBar, &FindBar::open);
    connect(_edit, &NotesTextEdit::changed, this, &SimpleEditor::_report);

    // The show button belongs to no layout, so it has to be moved by hand whenever the editing
    // area changes size.
    _edit->installEventFilter(this);
    setFocusProxy(_edit);
    // Comes last because it shows, hides and places widgets that must all exist by then.
    setToolbarShown(false);
}

void SimpleEditor::setContent(const QString& text)
{
    _load(text, false);
}

void SimpleEditor::showContent(const QString& text)
{
    _load(text, true);
}

void SimpleEditor::_load(const QString& text, bool keepCursor)
{
    // Only showContent() can empty the editor; setContent() with an empty text leaves it as it is.
    if (text.isEmpty() && !keepCursor)
        return;
    _reportChanges = false;
    // The guard turns reporting on again on every way out, also after an exception.
    const auto reportAgain = qScopeGuard([this] { _reportChanges = true; });
    // Both calls parse the text before touching the document, so after a parse error the editor
    // still shows its previous text.
    try {
        if (keepCursor)
            _edit->reloadText(text);
        else
            _edit->loadText(text);
    } catch (const std::exception& e) {
        // The banner gets a sentence; the parser's words go to the log only.
        const Logger logger = getLogger(QStringLiteral("Main"));
        logger.warning(QStringLiteral("Error setting content of %1: %2").arg(_key, QString::fromUtf8(e.what())));
        logger.error(QStringLiteral("The notes of record %1 could not be shown: they are not in the notes format. "
                                    "They are kept unchanged on disk.")
                         .arg(_key));
    }
}

QString SimpleEditor::content() const
{
    return _edit->serialized();
}

void SimpleEditor::setToolbarShown(bool shown)
{
    _toolbarShown = shown;
    _toolbarBar->setVisible(shown);
    _showButton->setVisible(!shown);
    _placeShowButton();
}

bool SimpleEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _edit && event->type() == QEvent::Resize)
        _placeShowButton();
    return QWidget::eventFilter(watched, event);
}

// With an editing area 600 wide, the button's left edge is at 600 - 8 - 28 = 564.
void SimpleEditor::_placeShowButton()
{
    // Floats over the top right corner of the editing area.
    _showButton->move(_edit->width() - kShowButtonRight - kShowButtonSize, kShowButtonTop);
    _showButton->raise();
}

void SimpleEditor::_report()
{
    // Serializes the whole document each time, also after a mere cursor move, so receivers may get
    // the same text repeatedly.
    if (_reportChanges)
        emit changed(_edit->serialized());
}
