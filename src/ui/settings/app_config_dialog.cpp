/*
 * Builds the configuration dialog with its General, Record Sets and About tabs. A theme choice is
 * applied at once through AppState, so there is nothing to confirm and the dialog has just a Close
 * button. An index rebuild starts in _onBuildIndex, goes on in the coroutine _rebuildIndex, and
 * ends in _showBuildEnd, which puts the row of button, bar and result back in order. The rebuild
 * can outlive the dialog, so its messages go to the window behind it and the tab is reached
 * through a guarded pointer after the wait.
 */
#include "ui/settings/app_config_dialog.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/store/store.h"
#include "ui/settings/index_rebuild.h"
#include "ui/settings/record_set_tab.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

namespace {

Logger logger()
{
    return getLogger(QStringLiteral("AppConfigDialog"));
}

// The role is stored as a dynamic property of the label and is converted from Latin-1, so pass
// plain ASCII names.
QLabel* makeLabel(const QString& text, const char* role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("orlythRole", QString::fromLatin1(role));
    return label;
}

QString indexedText(int records, qint64 elapsedMs)
{
    const QString seconds = QString::number(static_cast<double>(elapsedMs) / 1000.0, 'f', 1);
    return records == 1 ? QStringLiteral("1 record indexed in %1 s").arg(seconds)
                        : QStringLiteral("%1 records indexed in %2 s").arg(records).arg(seconds);
}

} // namespace

GeneralTab::GeneralTab(QWidget* parent)
    : QWidget(parent)
    , _selectedTheme(QStringLiteral("blue"))
    , _themeBox(new QComboBox(this))
    , _buildIndexButton(new QPushButton(QStringLiteral("Build Index"), this))
    , _buildProgress(new QProgressBar(this))
    , _buildResult(new QLabel(this))
{
    // The app's theme replaces the preset "blue" only if it is among the known names; otherwise
    // the box would be asked to select an entry it does not have.
    const QString current = AppState::instance().themeName();
    if (themeNames().contains(current))
        _selectedTheme = current;

    _themeBox->addItems(themeNames());
    _themeBox->setCurrentText(_selectedTheme);
    _themeBox->setAccessibleName(QStringLiteral("Select Theme"));
    _themeBox->setMinimumWidth(260);
    _themeBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _buildIndexButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _buildIndexButton->setCursor(Qt::PointingHandCursor);
    _buildProgress->setObjectName(QStringLiteral("buildIndexProgress"));
    _buildProgress->setAccessibleName(QStringLiteral("Index building"));
    _buildProgress->setFixedWidth(260);
    _buildProgress->setTextVisible(false);
    _buildProgress->hide();
    _buildResult->setObjectName(QStringLiteral("buildIndexResult"));
    _buildResult->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 20, 8, 8);
    layout->setSpacing(12);
    layout->addWidget(makeLabel(QStringLiteral("Select Theme"), "heading", this));
    layout->addWidget(_themeBox);
    layout->addSpacing(16);
    auto* buildRow = new QHBoxLayout;
    buildRow->setSpacing(16);
    buildRow->addWidget(_buildIndexButton);
    buildRow->addWidget(_buildProgress);
    buildRow->addWidget(_buildResult);
    buildRow->addStretch(1);
    layout->addLayout(buildRow);
    layout->addStretch(1);

    // The activated signal comes from a choice by the user, not from setCurrentText, so filling
    // the box above does not switch the theme.
    connect(_themeBox, &QComboBox::activated, this, &GeneralTab::_onThemeChosen);
    connect(_buildIndexButton, &QPushButton::clicked, this, &GeneralTab::_onBuildIndex);
}

void GeneralTab::_onThemeChosen(int index)
{
    const QString name = _themeBox->itemText(index);
    _selectedTheme = name;
    // Caught here because an exception must not leave a slot and pass through Qt's event loop.
    try {
        AppState::instance().setThemeData(name);
    } catch (const std::exception& error) {
        logger().error(
            QStringLiteral("Cannot switch to theme %1: %2").arg(name, QString::fromUtf8(error.what())));
    }
}

// Puts the row into its busy state, then starts the rebuild and returns without waiting for it.
// The button stays disabled until _showBuildEnd, so this tab cannot start a second rebuild
// meanwhile.
void GeneralTab::_onBuildIndex()
{
    // The main window shows the messages: the dialog may be gone when the rebuild ends.
    QWidget* dialog = window();
    // Without a parent the dialog itself is the only window left to take the messages.
    QWidget* messageTarget = dialog->parentWidget() ? dialog->parentWidget()->window() : dialog;
    _buildIndexButton->setEnabled(false);
    _buildResult->hide();
    // Busy until the rebuild has counted the entry files, then files read of files found.
    _buildProgress->setRange(0, 0);
    _buildProgress->show();
    if (AppState::instance().hasStore()) {
        // The listener uses this tab, so its subscription is kept in a member and dropped in
        // _showBuildEnd.
        _buildSubscription
            = AppState::instance().store()->addIndexBuildListener([this](IndexBuildStatus status) {
                  // Until files have been found the bar keeps its busy range of 0 to 0. With 200
                  // found and 50 read it then stands at a quarter.
                  if (status.finished || status.filesFound <= 0)
                      return;
                  _buildProgress->setRange(0, status.filesFound);
                  _buildProgress->setValue(status.filesRead);
              });
    }
    // The returned task is dropped on purpose: a QCoro task starts at once and runs to its end
    // without an owner.
    _rebuildIndex(QPointer<QWidget>(messageTarget));
}

// Runs on after the dialog has closed; the brief messages go to the main window.
QCoro::Task<void> GeneralTab::_rebuildIndex(QPointer<QWidget> messageTarget)
{
    // The tab may be deleted during the wait. After it, members may be touched only if this
    // pointer is still set.
    QPointer<GeneralTab> self(this);
    QElapsedTimer clock;
    clock.start();
    // Stays empty when the rebuild throws, which _showBuildEnd takes as having no result to show.
    std::optional<int> recordsIndexed;
    try {
        recordsIndexed = co_await rebuildCurrentIndex(messageTarget);
    } catch (const std::exception&) {
        // Logged, or told in a brief message, by the rebuild.
    }
    // The time covers the whole wait for the rebuild, not just the reading of files.
    if (self)
        _showBuildEnd(recordsIndexed, clock.elapsed());
}

// Undoes the busy state of _onBuildIndex after success and failure alike, so the button can be
// used again in either case.
void GeneralTab::_showBuildEnd(std::optional<int> recordsIndexed, qint64 elapsedMs)
{
    // Dropped first, so that no late status changes the bar.
    _buildSubscription.reset();
    _buildProgress->hide();
    _buildIndexButton->setEnabled(true);
    // Without a count the result label stays hidden, as _onBuildIndex left it.
    if (!recordsIndexed)
        return;
    _buildResult->setText(indexedText(*recordsIndexed, elapsedMs));
    _buildResult->show();
}

AboutTab::AboutTab(QWidget* parent)
    : QScrollArea(parent)
{
    // Lets the content follow the width of the tab, so that the wrapped texts reflow instead of
    // needing a horizontal scroll bar.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(8, 20, 8, 8);
    layout->setSpacing(10);
    layout->addWidget(makeLabel(QStringLiteral("About This App"), "heading", content));
    layout->addSpacing(4);
    layout->addWidget(makeLabel(QStringLiteral("Privacy Statement"), "subheading", content));
    auto* privacy
        = new QLabel(QStringLiteral("Everything you keep in Orlyth (your journal, tasks, projects and address "
                                    "book) is stored in files in the folders you choose on this computer, and "
                                    "nowhere else. Orlyth has no account, sends nothing over the network and "
                                    "collects nothing about you. Your data leaves this computer only when you "
                                    "export it, or copy or sync its folder yourself."),
                     content);
    privacy->setWordWrap(true);
    layout->addWidget(privacy);
    layout->addSpacing(4);
    layout->addWidget(makeLabel(QStringLiteral("Acknowledgments"), "subheading", content));
    auto* thanks = new QLabel(
        QStringLiteral("This app is made possible thanks to the following open-source dependencies:"),
        content);
    thanks->setWordWrap(true);
    layout->addWidget(thanks);
    layout->addWidget(_buildDependenciesList());
    layout->addStretch(1);
    // Called once the layout is complete; the scroll area takes ownership of the content.
    setWidget(content);
}

// The order here is the order on the page, where each entry becomes one line. Entries that end in
// "(development)" are shown with that suffix.
QStringList AboutTab::dependencyNames()
{
    return {
        QStringLiteral("Qt 6 Core"),
        QStringLiteral("Qt 6 GUI"),
        QStringLiteral("Qt 6 Widgets"),
        QStringLiteral("Qt 6 Concurrent"),
        QStringLiteral("Qt 6 Network"),
        QStringLiteral("QCoro"),
        QStringLiteral("SQLite"),
        QStringLiteral("SQLiteCpp"),
        QStringLiteral("JSON for Modern C++ (nlohmann/json)"),
        QStringLiteral("libical"),
        QStringLiteral("Material Icons font"),
        QStringLiteral("Qt 6 Test (development)"),
        QStringLiteral("GoogleTest (development)"),
        QStringLiteral("GoogleMock (development)"),
        QStringLiteral("Google Benchmark (development)"),
        QStringLiteral("CMake (development)"),
        QStringLiteral("Ninja (development)"),
        QStringLiteral("Clang and libFuzzer (development)"),
        QStringLiteral("Syncthing (development)"),
        QStringLiteral("vobject and icalendar for Python (development)"),
    };
}

// The list is created as a child of the tab and moves to the content widget when the caller adds
// it to the layout there.
QWidget* AboutTab::_buildDependenciesList()
{
    auto* list = new QWidget(this);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(8, 4, 0, 0);
    layout->setSpacing(4);
    for (const QString& name : dependencyNames()) {
        auto* line = makeLabel(QStringLiteral("- ") + name, "acknowledgement", list);
        // Lets the user select a name with the mouse and copy it.
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(line);
    }
    return list;
}

// The tab widget is the parent of the three pages, so it must be initialized before them. C++
// initializes members in the order of their declaration, not of this list; keep that in mind when
// moving members in the class.
AppConfigDialog::AppConfigDialog(QWidget* parent)
    : RoundedDialog(QSize(800, 600), parent)
    , _tabs(new QTabWidget(this))
    , _general(new GeneralTab(_tabs))
    , _recordSets(new RecordSetTab(_tabs))
    , _about(new AboutTab(_tabs))
    , _closeButton(new QPushButton(QStringLiteral("Close"), this))
{
    setWindowTitle(QStringLiteral("App Configuration"));
    setAccessibleName(QStringLiteral("App Configuration"));
    auto* title = makeLabel(QStringLiteral("App Configuration"), "dialogTitle", this);
    _tabs->setDocumentMode(true);
    _tabs->addTab(_general, QStringLiteral("General"));
    _tabs->addTab(_recordSets, QStringLiteral("Record Sets"));
    _tabs->addTab(_about, QStringLiteral("About"));
    contentLayout()->addWidget(title);
    contentLayout()->addWidget(_tabs, 1);
    _closeButton->setObjectName(QStringLiteral("closeButton"));
    // Keeps Enter pressed elsewhere in the dialog from choosing this button.
    _closeButton->setAutoDefault(false);
    // Closing has no accepted outcome: the dialog ends with reject, as with Escape, and this does
    // not take back a theme already chosen.
    connect(_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_closeButton);
    contentLayout()->addLayout(buttons);
}
