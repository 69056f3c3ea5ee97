#include "ui/widgets/snackbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace {

std::chrono::milliseconds snackbarDuration { 4000 };
constexpr int bottomMargin = 24;
constexpr int sideMargin = 24;
constexpr int widestSnackbar = 640;

} // namespace

void showSnackbar(QWidget* anyWidgetInWindow, const QString& text)
{
    if (!anyWidgetInWindow)
        return;
    QWidget* window = anyWidgetInWindow->window();
    const auto shown = window->findChildren<Snackbar*>(Qt::FindDirectChildrenOnly);
    for (Snackbar* older : shown)
        delete older;
    auto* snackbar = new Snackbar(window, text);
    snackbar->show();
    snackbar->raise();
}

Snackbar::Snackbar(QWidget* window, const QString& text)
    : QFrame(window)
    , _label(new QLabel(text, this))
    , _window(window)
{
    setObjectName(QStringLiteral("orlythSnackbar"));
    setProperty("orlythRole", QStringLiteral("snackbar"));
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text);
    _label->setWordWrap(true);
    _label->setProperty("orlythRole", QStringLiteral("snackbarText"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(_label);

    window->installEventFilter(this);
    for (QWidget* kept : window->findChildren<QWidget*>()) {
        if (kept->property(kKeepClearProperty).toBool()) {
            kept->installEventFilter(this);
            _keptClear.append(kept);
        }
    }
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QObject::deleteLater);
    timer->start(snackbarDuration);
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
    if (!_window)
        return;
    const int available = std::max(_window->width() - 2 * sideMargin, 120);
    const int width
        = std::min(available, std::max(widestSnackbar / 2, std::min(widestSnackbar, sizeHint().width())));
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    // Above whatever at the window's bottom must stay readable, such as the error banner.
    int bottom = _window->height();
    for (const QWidget* kept : std::as_const(_keptClear)) {
        if (kept && kept->isVisible())
            bottom = std::min(bottom, kept->mapTo(_window, QPoint(0, 0)).y());
    }
    setGeometry((_window->width() - width) / 2, bottom - height - bottomMargin, width, height);
}
