#include "ui/shell/window_geometry.h"

#include "core/app/app_config.h"
#include "core/app/app_logger.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

std::chrono::milliseconds quietTime { 2000 };
const QPoint defaultPosition(100, 100);
constexpr int largestWindowSide = 32767;
// Enough of the window's top edge to grab it with the mouse.
const QSize grabArea(120, 40);

Logger logger()
{
    return getLogger(QStringLiteral("Main"));
}

QStringList windowKey(const char* name)
{
    return { QStringLiteral("window"), QString::fromLatin1(name) };
}

// A configuration value as it is written into the log: texts bare, absence as null.
QString describe(const std::optional<nlohmann::ordered_json>& value)
{
    if (!value || value->is_null())
        return QStringLiteral("null");
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    return QString::fromStdString(value->dump());
}

// A saved coordinate or side: a text holding a decimal number of pixels.
std::optional<int> parsePixels(const nlohmann::ordered_json& value, bool allowNegative)
{
    if (!value.is_string())
        return std::nullopt;
    static const QRegularExpression decimal(
        QStringLiteral(R"(^\s*([+-]?)(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    const QString text = QString::fromStdString(value.get<std::string>());
    const auto match = decimal.match(text);
    if (!match.hasMatch() || (!allowNegative && match.captured(1) == QLatin1String("-")))
        return std::nullopt;
    bool ok = false;
    const double pixels = text.trimmed().toDouble(&ok);
    const double smallest = allowNegative ? -largestWindowSide : 1.0;
    if (!ok || !std::isfinite(pixels) || pixels < smallest || pixels > largestWindowSide)
        return std::nullopt;
    return static_cast<int>(std::lround(pixels));
}

// The decimal form of a floating-point number, always with a fractional part: 1280 -> "1280.0".
QString decimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// A position is only used while some screen still shows the window's top edge: a monitor
// unplugged since the last run must not leave the window out of reach.
bool reachable(const QPoint& position)
{
    const QRect grab(position, grabArea);
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(), [&grab](const QScreen* screen) {
        return screen->availableGeometry().intersects(grab);
    });
}

} // namespace

WindowGeometry::WindowGeometry(QObject* parent)
    : QObject(parent)
    , _timer(new QTimer(this))
{
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &WindowGeometry::_save);
    _read();
}

WindowGeometry::~WindowGeometry()
{
    // A pending save is not dropped: the geometry the user left the window at is kept.
    if (_timer->isActive()) {
        _timer->stop();
        try {
            _save();
        } catch (...) { }
    }
    if (_window)
        _window->removeEventFilter(this);
}

void WindowGeometry::setSaveDelay(std::chrono::milliseconds delay)
{
    quietTime = delay;
}

std::chrono::milliseconds WindowGeometry::saveDelay()
{
    return quietTime;
}

void WindowGeometry::attach(QWidget* window, bool isRealWindow)
{
    if (window == _window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    _window->installEventFilter(this);
    if (!_applied) {
        _apply();
        // While the screen has no parent it is its own window; the real one gets the geometry later.
        _applied = isRealWindow;
    }
}

void WindowGeometry::scheduleSave()
{
    _timer->start(quietTime);
}

bool WindowGeometry::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window) {
        // Resizes and moves before the window is shown are the start-up layout, not the user's.
        const bool changed = event->type() == QEvent::Resize || event->type() == QEvent::Move
                             || event->type() == QEvent::WindowStateChange;
        if (changed && _window->isVisible())
            scheduleSave();
        else if (event->type() == QEvent::Close && _timer->isActive()) {
            _timer->stop();
            _save();
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowGeometry::_read()
{
    const auto width = AppConfig::getValue(windowKey("width"));
    const auto height = AppConfig::getValue(windowKey("height"));
    logger().debug(QStringLiteral("Window size: %1 x %2").arg(describe(width), describe(height)));
    if (width && height) {
        const auto parsedWidth = parsePixels(*width, false);
        const auto parsedHeight = parsePixels(*height, false);
        if (parsedWidth && parsedHeight)
            _size = QSize(*parsedWidth, *parsedHeight);
        else
            logger().warning(
                QStringLiteral("Ignoring the saved window size %1 x %2: not a decimal number of pixels")
                    .arg(describe(width), describe(height)));
    }
    const auto x = AppConfig::getValue(windowKey("x"));
    const auto y = AppConfig::getValue(windowKey("y"));
    if (x && y) {
        const auto parsedX = parsePixels(*x, true);
        const auto parsedY = parsePixels(*y, true);
        if (parsedX && parsedY)
            _position = QPoint(*parsedX, *parsedY);
    }
    const auto maximized = AppConfig::getValue(windowKey("maximized"));
    _maximized = maximized && maximized->is_string() && maximized->get<std::string>() == "true";
}

void WindowGeometry::_apply()
{
    if (_size) {
        _window->resize(*_size);
        _window->move(_position && reachable(*_position) ? *_position : defaultPosition);
    }
    if (_maximized)
        _window->setWindowState(_window->windowState() | Qt::WindowMaximized);
}

void WindowGeometry::_save()
{
    if (!_window)
        return;
    const bool maximized = _window->isMaximized() || _window->isFullScreen();
    QList<std::pair<QStringList, QString>> values
        = { { windowKey("maximized"), maximized ? QStringLiteral("true") : QStringLiteral("false") } };
    // The size and place of a maximised window are the screen's; the ones to come back to are kept.
    if (!maximized && !_window->isMinimized()) {
        const QString width = decimalText(_window->width());
        const QString height = decimalText(_window->height());
        logger().debug(QStringLiteral("Window size after 2 seconds: %1 x %2").arg(width, height));
        values.append({ { windowKey("width"), width },
                        { windowKey("height"), height },
                        { windowKey("x"), decimalText(_window->x()) },
                        { windowKey("y"), decimalText(_window->y()) } });
    }
    try {
        AppConfig::setValues(values);
    } catch (const std::exception& error) {
        logger().error(
            QStringLiteral("Cannot save the window size: %1").arg(QString::fromUtf8(error.what())));
    }
}
