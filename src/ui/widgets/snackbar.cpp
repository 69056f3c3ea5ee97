/*
 * Shows a message strip as a direct child of a top-level window and places it near the bottom
 * edge. showSnackbar() removes the strips already there and builds the new one, whose constructor
 * starts the timer that ends it. The strip filters the events of the window and of the widgets it
 * must not cover, and each relevant change runs _place() again.
 */
#include "ui/widgets/snackbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

std::chrono::milliseconds snackbarDuration { 4000 };
constexpr int bottomMargin = 24;
constexpr int sideMargin = 24;
constexpr int widestSnackbar = 640;

} // namespace

void showSnackbar(QWidget* anyWidgetInWindow, const QString& text)
{
    // The empty action is what makes this a plain message without a button.
    showSnackbar(anyWidgetInWindow, text, {}, {});
}

void showSnackbar(QWidget* anyWidgetInWindow, const QString& text, const QString& actionText,
                  std::function<void()> action)
{
    if (!anyWidgetInWindow)
        return;
    QWidget* window = anyWidgetInWindow->window();
    // Strips are parented to the window itself, so looking at its direct children is enough. They
    // are deleted at once so that two never overlap.
    const auto shown = window->findChildren<Snackbar*>(Qt::FindDirectChildrenOnly);
    for (Snackbar* older : shown)
        delete older;
    auto* snackbar = new Snackbar(window, text, actionText, std::move(action));
    snackbar->show();
    snackbar->raise();
}

Snackbar::Snackbar(QWidget* window, const QString& text, const QString& actionText,
                   std::function<void()> action)
    : QFrame(window)
    , _label(new QLabel(text, this))
    , _window(window)
{
    setObjectName(QStringLiteral("orlythSnackbar"));
    setProperty("orlythRole", QStringLiteral("snackbar"));
    setAttribute(Qt::WA_StyledBackground);
    setAccessibleName(text);
    _label->setWordWrap(true);
    _label->setProperty("orlythRole", QStringLiteral("snackbarText"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(_label, 1);
    if (action) {
        _actionButton = new QPushButton(actionText, this);
        _actionButton->setObjectName(QStringLiteral("snackbarAction"));
        _actionButton->setProperty("orlythRole", QStringLiteral("snackbarAction"));
        _actionButton->setFlat(true);
        // In a dialog, an auto-default button could be pressed by an Enter meant for something
        // else.
        _actionButton->setAutoDefault(false);
        _actionButton->setCursor(Qt::PointingHandCursor);
        connect(_actionButton, &QPushButton::clicked, this, [this, action = std::move(action)] {
            // Disabled before the action runs, so a second click cannot run it again.
            _actionButton->setEnabled(false);
            action();
            hide();
            deleteLater();
        });
        layout->addWidget(_actionButton);
    } else {
        // A plain message never stands in the way of a click.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    window->installEventFilter(this);
    // The widgets are gathered once, here; one that gets the property later is not avoided by this
    // message.
    for (QWidget* kept : window->findChildren<QWidget*>()) {
        if (kept->property(kKeepClearProperty).toBool()) {
            kept->installEventFilter(this);
            _keptClear.append(kept);
        }
    }
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QObject::deleteLater);
    // Longer than a plain message, so there is time to reach the button (5 s in the product).
    timer->start(_actionButton ? snackbarDuration + std::chrono::milliseconds(1000) : snackbarDuration);
    _place();
}

QString Snackbar::text() const
{
    return _label->text();
}

void Snackbar::setDisplayDuration(std::chrono::milliseconds duration)
{
    snackbarDuration = duration;
}

std::chrono::milliseconds Snackbar::displayDuration()
{
    return snackbarDuration;
}

bool Snackbar::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A layout request may mean that the window's content has moved without the window changing
    // its size.
    if (watched == _window && (type == QEvent::Resize || type == QEvent::LayoutRequest))
        _place();
    else if (watched != _window
             && (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move
                 || type == QEvent::Resize))
        _place();
    return QFrame::eventFilter(watched, event);
}

void Snackbar::_place()
{
    // The pointer clears itself when the window is destroyed.
    if (!_window)
        return;
    const int available = std::max(_window->width() - 2 * sideMargin, 120);
    // The width follows the text between 320 and 640, but never exceeds what the window leaves. In
    // a window 1000 wide, hints of 200 and 900 give 320 and 640; a window 300 wide gives 252.
    const int width
        = std::min(available, std::max(widestSnackbar / 2, std::min(widestSnackbar, sizeHint().width())));
    // The wrapped text decides the height; where the layout reports none for this width, the plain
    // hint serves.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    // Above whatever at the window's bottom must stay readable, such as the error banner.
    int bottom = _window->height();
    for (const QWidget* kept : std::as_const(_keptClear)) {
        // Entries become null when their widget is destroyed. Of the visible ones the highest top
        // edge counts: in a window 600 high with a banner at 560, a strip 44 high is placed at 560
        // - 44 - 24 = 492.
        if (kept && kept->isVisible())
            bottom = std::min(bottom, kept->mapTo(_window, QPoint(0, 0)).y());
    }
    setGeometry((_window->width() - width) / 2, bottom - height - bottomMargin, width, height);
}
