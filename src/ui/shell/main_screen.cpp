/*
 * Builds the rail, the action buttons and the page host, then keeps the rail, the shown page and
 * _selectedIndex in step. A rail click or a number shortcut ends in _onItemTapped, which replaces
 * the page through createPage; _pageElements is handed to each of those calls and outlives the
 * pages. Import and export, whether from button, menu or shortcut, run through interop_actions.
 * Resizes are passed to _windowGeometry, which is attached to whichever top-level window currently
 * holds this widget.
 */
#include "ui/shell/main_screen.h"

#include "ui/interop/interop_actions.h"
#include "ui/settings/app_config_dialog.h"
#include "ui/settings/record_set_dialog.h"
#include "ui/shell/conflict_notice.h"
#include "ui/shell/navigation_rail.h"
#include "ui/shell/pages.h"
#include "ui/shell/window_geometry.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme_style.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>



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
    , _windowGeometry(new WindowGeometry(this))
{
    // The order of railDestinations() fixes the index that the rail, the shortcuts and createPage
    // share, so reordering it changes all three together.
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
    setUpAction(_importButton, QStringLiteral("Import… (Ctrl+I; a folder: Ctrl+Shift+I)"));
    setUpAction(_exportButton, QStringLiteral("Export… (Ctrl+E)"));
    // Replaces the name taken from the tooltip, so that a screen reader doesn't read out the
    // shortcuts with it.
    _importButton->setAccessibleName(QStringLiteral("Import…"));
    _exportButton->setAccessibleName(QStringLiteral("Export…"));
    _updateActionIcons();
    connect(_settingsButton, &QToolButton::clicked, this, &MainScreen::_showSettingsDialog);
    connect(_recordSetButton, &QToolButton::clicked, this, &MainScreen::_showRecordSetDialog);
    // Files or a whole folder (a vault of Markdown notes): the choice a file dialog cannot offer at once.
    auto* importMenu = new QMenu(_importButton);
    importMenu->setObjectName(QStringLiteral("importMenu"));
    // The shortcuts are the window's; the menu only shows them.
    importMenu->addAction(tr("Import Files…\tCtrl+I"), this, &MainScreen::_importRecords)
        ->setObjectName(QStringLiteral("importFilesAction"));
    importMenu->addAction(tr("Import a Folder…\tCtrl+Shift+I"), this, &MainScreen::_importFolder)
        ->setObjectName(QStringLiteral("importFolderAction"));
    _importButton->setMenu(importMenu);
    // With InstantPopup a press opens the menu and clicked is not emitted, which is why this
    // button, unlike the other three, has no clicked connection.
    _importButton->setPopupMode(QToolButton::InstantPopup);
    _importButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    connect(_exportButton, &QToolButton::clicked, this, &MainScreen::_exportRecords);
    // Icons are made in a fixed colour, so they have to be made again after each theme change.
    connect(&themeStyleNotifier(), &ThemeStyleNotifier::themeApplied, this, &MainScreen::_updateActionIcons);

    _railColumn->setProperty("orlythRole", QStringLiteral("rail"));
    // Wide enough for a row of two action buttons: 4 + 40 + 4 + 40 + 4 = 92 of the 96 pixels.
    _railColumn->setFixedWidth(96);
    auto* railLayout = new QVBoxLayout(_railColumn);
    railLayout->setContentsMargins(0, 0, 0, 12);
    railLayout->setSpacing(0);
    // In a short window the destinations scroll, so the buttons under them stay in reach.
    auto* railScroll = new QScrollArea(_railColumn);
    railScroll->setFrameShape(QFrame::NoFrame);
    railScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    railScroll->setWidgetResizable(true);
    // The scroll area becomes the rail's parent here. The stretch of 1 given to it below leaves
    // the two button rows at their natural height at the bottom.
    railScroll->setWidget(_rail);
    railLayout->addWidget(railScroll, 1);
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

    // The number keys have consecutive codes, so i = 0 gives Ctrl+1 and i = 6 gives Ctrl+7. The
    // scheme has digits for nine destinations at most.
    for (int i = 0; i < railDestinations().size(); ++i) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)), this);
        connect(shortcut, &QShortcut::activated, this, [this, i] { _onItemTapped(i); });
    }

    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this), &QShortcut::activated, this,
            &MainScreen::_importRecords);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), this), &QShortcut::activated, this,
            &MainScreen::_importFolder);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this), &QShortcut::activated, this,
            &MainScreen::_exportRecords);

    // setCurrentIndex emits nothing, so the first page is made here and not through _onItemTapped.
    // It goes in after the conflict notice and so sits below it.
    _page = createPage(_selectedIndex, _pageElements, _pageHost);
    _pageLayout->addWidget(_page);

    // Covers a parent passed to the constructor; a later change of parent arrives through event().
    _attachToWindow();
}

MainScreen::~MainScreen() = default;

void MainScreen::setWindowSizeSaveDelay(std::chrono::milliseconds delay)
{
    WindowGeometry::setSaveDelay(delay);
}

std::chrono::milliseconds MainScreen::windowSizeSaveDelay()
{
    return WindowGeometry::saveDelay();
}

void MainScreen::_onItemTapped(int index)
{
    if (index < 0 || index >= railDestinations().size())
        return;
    // Comes before the early return and is needed for the shortcuts: a clicked button has already
    // checked itself, but a shortcut leaves the rail untouched.
    _rail->setCurrentIndex(index);
    if (index == _selectedIndex && _page)
        return;
    _selectedIndex = index;
    // Has to be read before the delete, which takes the focus away from anything inside the page.
    // It is false when nothing has the focus.
    const bool pageHadFocus = _page && _page->isAncestorOf(QApplication::focusWidget());
    // The deletion is immediate and also takes the old page out of _pageLayout, so the two pages
    // never share the column. _onItemTapped must therefore not be called from a handler of the
    // page itself.
    delete _page;
    _page = createPage(index, _pageElements, _pageHost);
    _pageLayout->addWidget(_page);
    _page->show();
    // Focus that was lost with the old page goes to the chosen destination, so the keyboard still
    // has a starting point. Focus held elsewhere, for example on the settings button, stays where
    // it is.
    if (pageHadFocus || !QApplication::focusWidget())
        _rail->button(index)->setFocus();
}

void MainScreen::_showSettingsDialog()
{
    // open() returns at once, so the dialog must outlive this call: it is on the heap, with this
    // screen as its parent.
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

void MainScreen::_importFolder()
{
    interop_actions::chooseFolderAndImport(this);
}

void MainScreen::_exportRecords()
{
    interop_actions::exportWithDialog(this, ExportScope {});
}

void MainScreen::onWindowResize()
{
    _windowGeometry->scheduleSave();
}

bool MainScreen::event(QEvent* event)
{
    // By the time ParentChange arrives, window() already gives the new top-level window. The event
    // still goes on to QWidget.
    if (event->type() == QEvent::ParentChange)
        _attachToWindow();
    return QWidget::event(event);
}

void MainScreen::_attachToWindow()
{
    QWidget* window = this->window();
    // The second argument is false only when this screen is itself the top-level window; inside
    // Orlyth it is true.
    _windowGeometry->attach(window, window != this);
}

void MainScreen::_updateActionIcons()
{
    // Needs all four buttons, so the constructor calls it only after creating them.
    const ThemeColors colors = themeColors(appliedTheme());
    _settingsButton->setIcon(icons::icon(QStringLiteral("settings"), colors.railUnselected));
    _recordSetButton->setIcon(icons::icon(QStringLiteral("folder"), colors.railUnselected));
    _importButton->setIcon(icons::icon(QStringLiteral("file_download"), colors.railUnselected));
    _exportButton->setIcon(icons::icon(QStringLiteral("file_upload"), colors.railUnselected));
}
