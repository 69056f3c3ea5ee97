/*
 * Turns typing, Enter and button clicks into search requests. Each edit by the user restarts a
 * single-shot timer, and the request is sent when it runs out; Enter and the button stop the timer
 * and send at once. The request carries the text the field holds at that moment, not the text that
 * started the timer.
 */
#include "ui/widgets/search_field.h"

#include "ui/theme/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by all search fields and read at each edit, so a new value applies from the next key
// typed.
std::chrono::milliseconds gTypingPause { 200 };

} // namespace

std::chrono::milliseconds SearchField::typingPause()
{
    return gTypingPause;
}

void SearchField::setTypingPause(std::chrono::milliseconds pause)
{
    gTypingPause = pause;
}

SearchField::SearchField(QWidget* parent)
    : QFrame(parent)
    , _label(new QLabel(tr("Search"), this))
    , _edit(new QLineEdit(this))
    , _button(new QToolButton(this))
{
    setObjectName(QStringLiteral("searchField"));
    setProperty("orlythRole", QStringLiteral("outlinedField"));

    _label->setProperty("orlythRole", QStringLiteral("fieldLabel"));
    _edit->setObjectName(QStringLiteral("searchEdit"));
    _edit->setFrame(false);
    _edit->setAccessibleName(tr("Search"));
    _edit->setPlaceholderText(tr("Titles"));
    _label->setBuddy(_edit);

    _button->setObjectName(QStringLiteral("searchButton"));
    _button->setProperty("orlythRole", QStringLiteral("iconButton"));
    _button->setToolTip(tr("Search"));
    _button->setAccessibleName(tr("Search"));
    _button->setIconSize(QSize(24, 24));
    _button->setFixedSize(40, 40);
    _button->setCursor(Qt::PointingHandCursor);
    // Drawn in the palette's text colour, so it follows the theme.
    _button->setIcon(icons::icon(QStringLiteral("search")));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(_edit, 1);
    row->addWidget(_button);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 4, 4);
    column->setSpacing(0);
    column->addWidget(_label);
    column->addLayout(row);

    // Key presses go to the focused line edit and not to this frame, so the down arrow has to be
    // caught there.
    _edit->installEventFilter(this);
    // Starting a running timer begins the wait again: with 200 ms, keys at 0, 150 and 300 ms give
    // one request at about 500 ms.
    _typingTimer.setSingleShot(true);
    connect(&_typingTimer, &QTimer::timeout, this, [this] { emit searchRequested(_edit->text()); });
    // textEdited is emitted for the user's edits only, so setText() starts no search.
    connect(_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.isEmpty()) {
            // Without this, a search still waiting from the previous key would be requested with
            // an empty text after cleared().
            _typingTimer.stop();
            emit cleared();
        } else {
            _typingTimer.start(gTypingPause);
        }
    });
    const auto searchNow = [this] {
        // Drops the waiting request, which would otherwise repeat this search a moment later.
        _typingTimer.stop();
        emit searchRequested(_edit->text());
    };
    connect(_edit, &QLineEdit::returnPressed, this, searchNow);
    connect(_button, &QToolButton::clicked, this, searchNow);
}

QString SearchField::text() const
{
    return _edit->text();
}

void SearchField::setText(const QString& text)
{
    _edit->setText(text);
}

void SearchField::setPlaceholder(const QString& text)
{
    _edit->setPlaceholderText(text);
}

bool SearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _edit && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        emit downPressed();
        // The key is used up here, so the line edit does not see it.
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
