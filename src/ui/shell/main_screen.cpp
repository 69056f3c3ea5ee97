#include "ui/shell/main_screen.h"

#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "ui/interop/interop_actions.h"
#include "ui/settings/app_config_dialog.h"
#include "ui/settings/record_set_dialog.h"
#include "ui/shell/conflict_notice.h"
#include "ui/shell/navigation_rail.h"
#include "ui/shell/pages.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme_style.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

std::chrono::milliseconds saveDelay { 2000 };
const QPoint restoredPosition(100, 100);
constexpr int largestWindowSide = 32767;

Logger logger()
{
    return getLogger(QStringLiteral("Main"));
}

const QStringList widthKey = { QStringLiteral("window"), QStringLiteral("width") };
const QStringList heightKey = { QStringLiteral("window"), QStringLiteral("height") };

// A configuration value as it is written into the log: texts bare, absence as null.
QString describe(const std::optional<nlohmann::ordered_json>& value)
{
    if (!value || value->is_null())
        return QStringLiteral("null");
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    return QString::fromStdString(value->dump());
}

// A saved side: a text holding a decimal number of pixels that fits a window.
std::optional<int> parseSide(const nlohmann::ordered_json& value)
{
    if (!value.is_string())
        return std::nullopt;
    static const QRegularExpression decimal(QStringLiteral(R"(^\s*\+?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    const QString text = QString::fromStdString(value.get<std::string>());
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double side = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(side) || side < 1.0 || side > largestWindowSide)
        return std::nullopt;
    return static_cast<int>(std::lround(side));
}

// The decimal form of a floating-point number, always with a fractional part: 1280 -> "1280.0".
QString decimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

MainScreen::MainScreen(QWidget* parent)
    : QWidget(parent)
    , _railColumn(new QFrame(this))
    , _rail(new NavigationRail(_railColumn))
    , _settingsButton(nullptr)
    , _recordSetButton(nullptr)
    , _importButton(nullptr)
    , _exportButton(nullptr)
    , _pageHost(new QWidget(this))
    , _pageLayout(new QVBoxLayout(_pageHost))
    , _windowSizeTimer(new QTimer(this))
{
    for (const RailDestination& destination : railDestinations())
        _rail->addDestination(destination.ligature, destination.label);
    _rail->setCurrentIndex(_selectedIndex);
    connect(_rail, &NavigationRail::destinationSelected, this, &MainScreen::_onItemTapped);
    // Made after the destinations, so that the keyboard reaches them in screen order.
    _settingsButton = new QToolButton(_railColumn);
    _recordSetButton = new QToolButton(_railColumn);
    _importButton = new QToolButton(_railColumn);
    _exportButton = new QToolButton(_railColumn);

    const auto setUpAction = [](QToolButton* button, const QString& toolTip) {
        button->setProperty("orlythRole", QStringLiteral("railAction"));
        button->setToolTip(toolTip);
        button->setAccessibleName(toolTip);
        button->setFixedSize(40, 40);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::StrongFocus);
    };
    setUpAction(_settingsButton, QStringLiteral("Settings"));
    setUpAction(_recordSetButton, QStringLiteral("Record Sets"));
    setUpAction(_importButton, QStringLiteral("Import… (Ctrl+I)"));
    setUpAction(_exportButton, QStringLiteral("Export… (Ctrl+E)"));
    _importButton->setAccessibleName(QStringLiteral("Import…"));
    _exportButton->setAccessibleName(QStringLiteral("Export…"));
    _updateActionIcons();
    connect(_settingsButton, &QToolButton::clicked, this, &MainScreen::_showSettingsDialog);
    connect(_recordSetButton, &QToolButton::clicked, this, &MainScreen::_showRecordSetDialog);
    connect(_importButton, &QToolButton::clicked, this, &MainScreen::_importRecords);
    connect(_exportButton, &QToolButton::clicked, this, &MainScreen::_exportRecords);
    connect(&themeStyleNotifier(), &ThemeStyleNotifier::themeApplied, this, &MainScreen::_updateActionIcons);

    _railColumn->setProperty("orlythRole", QStringLiteral("rail"));
    _railColumn->setFixedWidth(96);
    auto* railLayout = new QVBoxLayout(_railColumn);
    railLayout->setContentsMargins(0, 0, 0, 12);
    railLayout->setSpacing(0);
    railLayout->addWidget(_rail, 1);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(4, 0, 4, 0);
    actions->setSpacing(4);
    actions->addWidget(_settingsButton);
    actions->addWidget(_recordSetButton);
    auto* interopActions = new QHBoxLayout;
    interopActions->setContentsMargins(4, 0, 4, 4);
    interopActions->setSpacing(4);
    interopActions->addWidget(_importButton);
    interopActions->addWidget(_exportButton);
    railLayout->addLayout(interopActions);
    railLayout->addLayout(actions);

    auto* divider = new QFrame(this);
    divider->setProperty("orlythRole", QStringLiteral("divider"));
    divider->setFixedWidth(1);

    _pageLayout->setContentsMargins(0, 0, 0, 0);
    _pageLayout->setSpacing(0);
    auto* conflictNotice = new ConflictNotice(_pageHost);
    _pageLayout->addWidget(conflictNotice);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_railColumn);
    layout->addWidget(divider);
    layout->addWidget(_pageHost, 1);

    for (int i = 0; i < railDestinations().size(); ++i) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)), this);
        connect(shortcut, &QShortcut::activated, this, [this, i] { _onItemTapped(i); });
    }

    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this), &QShortcut::activated, this,
            &MainScreen::_importRecords);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this), &QShortcut::activated, this,
            &MainScreen::_exportRecords);

    _page = createPage(_selectedIndex, _pageElements, _pageHost);
    _pageLayout->addWidget(_page);

    _windowSizeTimer->setSingleShot(true);
    connect(_windowSizeTimer, &QTimer::timeout, this, &MainScreen::_saveWindowSize);
    _readSavedWindowSize();
    _attachToWindow();
}

MainScreen::~MainScreen()
{
    // A pending save is not dropped: the size the user left the window at is kept.
    if (_windowSizeTimer->isActive()) {
        _windowSizeTimer->stop();
        try {
            _saveWindowSize();
        } catch (...) { }
    }
    if (_window)
        _window->removeEventFilter(this);
}

void MainScreen::setWindowSizeSaveDelay(std::chrono::milliseconds delay)
{
    saveDelay = delay;
}

std::chrono::milliseconds MainScreen::windowSizeSaveDelay()
{
    return saveDelay;
}

void MainScreen::_onItemTapped(int index)
{
    if (index < 0 || index >= railDestinations().size())
        return;
    _rail->setCurrentIndex(index);
    if (index == _selectedIndex && _page)
        return;
    _selectedIndex = index;
    const bool pageHadFocus = _page && _page->isAncestorOf(QApplication::focusWidget());
    delete _page;
    _page = createPage(index, _pageElements, _pageHost);
    _pageLayout->addWidget(_page);
    _page->show();
    if (pageHadFocus || !QApplication::focusWidget())
        _rail->button(index)->setFocus();
}

void MainScreen::_showSettingsDialog()
{
    auto* dialog = new AppConfigDialog(this);
    dialog->open();
}

void MainScreen::_showRecordSetDialog()
{
    auto* dialog = new RecordSetDialog(this);
    dialog->open();
}

void MainScreen::_importRecords()
{
    interop_actions::chooseAndImport(this);
}

void MainScreen::_exportRecords()
{
    interop_actions::exportWithDialog(this, ExportScope {});
}

void MainScreen::onWindowResize()
{
    _windowSizeTimer->start(saveDelay);
}

bool MainScreen::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        _attachToWindow();
    return QWidget::event(event);
}

bool MainScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window) {
        // Resizes before the window is shown are the start-up layout, not the user's.
        if (event->type() == QEvent::Resize && _window->isVisible())
            onWindowResize();
        else if (event->type() == QEvent::Close && _windowSizeTimer->isActive()) {
            _windowSizeTimer->stop();
            _saveWindowSize();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainScreen::_readSavedWindowSize()
{
    const auto width = AppConfig::getValue(widthKey);
    const auto height = AppConfig::getValue(heightKey);
    logger().debug(QStringLiteral("Window size: %1 x %2").arg(describe(width), describe(height)));
    if (!width || !height)
        return;
    const auto parsedWidth = parseSide(*width);
    const auto parsedHeight = parseSide(*height);
    if (!parsedWidth || !parsedHeight) {
        logger().warning(
            QStringLiteral("Ignoring the saved window size %1 x %2: not a decimal number of pixels")
                .arg(describe(width), describe(height)));
        return;
    }
    _savedSize = QSize(*parsedWidth, *parsedHeight);
}

void MainScreen::_attachToWindow()
{
    QWidget* window = this->window();
    if (window == _window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    _window->installEventFilter(this);
    if (_savedSize && !_savedSizeApplied) {
        _window->resize(*_savedSize);
        _window->move(restoredPosition);
        // While the screen has no parent it is its own window; the real one gets the size later.
        _savedSizeApplied = window != this;
    }
}

void MainScreen::_saveWindowSize()
{
    if (!_window)
        return;
    const QSize size = _window->size();
    const QString width = decimalText(size.width());
    const QString height = decimalText(size.height());
    logger().debug(QStringLiteral("Window size after 2 seconds: %1 x %2").arg(width, height));
    try {
        AppConfig::setValue(widthKey, width);
        AppConfig::setValue(heightKey, height);
    } catch (const std::exception& error) {
        logger().error(
            QStringLiteral("Cannot save the window size: %1").arg(QString::fromUtf8(error.what())));
    }
}

void MainScreen::_updateActionIcons()
{
    const ThemeColors colors = themeColors(appliedTheme());
    _settingsButton->setIcon(icons::icon(QStringLiteral("settings"), colors.railUnselected));
    _recordSetButton->setIcon(icons::icon(QStringLiteral("folder"), colors.railUnselected));
    _importButton->setIcon(icons::icon(QStringLiteral("file_download"), colors.railUnselected));
    _exportButton->setIcon(icons::icon(QStringLiteral("file_upload"), colors.railUnselected));
}
