#include "ui/settings/app_config_dialog.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "ui/settings/index_rebuild.h"
#include "ui/settings/record_set_tab.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

namespace {

Logger logger()
{
    return getLogger(QStringLiteral("AppConfigDialog"));
}

QLabel* makeLabel(const QString& text, const char* role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("orlythRole", QString::fromLatin1(role));
    return label;
}

// Runs on after the dialog has closed; the brief messages go to the main window.
QCoro::Task<void> rebuildIndex(QPointer<QWidget> messageTarget, QPointer<QPushButton> button)
{
    try {
        co_await rebuildCurrentIndex(messageTarget);
    } catch (const std::exception&) {
        // Logged, or told in a brief message, by the rebuild.
    }
    if (button)
        button->setEnabled(true);
}

} // namespace

GeneralTab::GeneralTab(QWidget* parent)
    : QWidget(parent)
    , _selectedTheme(QStringLiteral("blue"))
    , _themeBox(new QComboBox(this))
    , _buildIndexButton(new QPushButton(QStringLiteral("Build Index"), this))
{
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

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 20, 8, 8);
    layout->setSpacing(12);
    layout->addWidget(makeLabel(QStringLiteral("Select Theme"), "heading", this));
    layout->addWidget(_themeBox);
    layout->addSpacing(16);
    layout->addWidget(_buildIndexButton);
    layout->addStretch(1);

    connect(_themeBox, &QComboBox::activated, this, &GeneralTab::_onThemeChosen);
    connect(_buildIndexButton, &QPushButton::clicked, this, &GeneralTab::_onBuildIndex);
}

void GeneralTab::_onThemeChosen(int index)
{
    const QString name = _themeBox->itemText(index);
    _selectedTheme = name;
    try {
        AppState::instance().setThemeData(name);
    } catch (const std::exception& error) {
        logger().error(
            QStringLiteral("Cannot switch to theme %1: %2").arg(name, QString::fromUtf8(error.what())));
    }
}

void GeneralTab::_onBuildIndex()
{
    // The main window shows the messages: the dialog may be gone when the rebuild ends.
    QWidget* dialog = window();
    QWidget* messageTarget = dialog->parentWidget() ? dialog->parentWidget()->window() : dialog;
    _buildIndexButton->setEnabled(false);
    rebuildIndex(QPointer<QWidget>(messageTarget), QPointer<QPushButton>(_buildIndexButton));
}

AboutTab::AboutTab(QWidget* parent)
    : QScrollArea(parent)
{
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
        = new QLabel(QStringLiteral("We value your privacy. This app does not collect, store, or share any "
                                    "personal data. All data remains on your device."),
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
    setWidget(content);
}

QStringList AboutTab::dependencyNames()
{
    return {
        QStringLiteral("Qt 6 Core"),
        QStringLiteral("Qt 6 GUI"),
        QStringLiteral("Qt 6 Widgets"),
        QStringLiteral("Qt 6 Concurrent"),
        QStringLiteral("QCoro"),
        QStringLiteral("SQLite"),
        QStringLiteral("SQLiteCpp"),
        QStringLiteral("JSON for Modern C++ (nlohmann/json)"),
        QStringLiteral("Material Icons font"),
        QStringLiteral("Qt 6 Test (development)"),
        QStringLiteral("GoogleTest (development)"),
        QStringLiteral("GoogleMock (development)"),
        QStringLiteral("Google Benchmark (development)"),
        QStringLiteral("CMake (development)"),
        QStringLiteral("Ninja (development)"),
    };
}

QWidget* AboutTab::_buildDependenciesList()
{
    auto* list = new QWidget(this);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(8, 4, 0, 0);
    layout->setSpacing(4);
    for (const QString& name : dependencyNames()) {
        auto* line = makeLabel(QStringLiteral("- ") + name, "acknowledgement", list);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(line);
    }
    return list;
}

AppConfigDialog::AppConfigDialog(QWidget* parent)
    : RoundedDialog(QSize(800, 600), parent)
    , _tabs(new QTabWidget(this))
    , _general(new GeneralTab(_tabs))
    , _recordSets(new RecordSetTab(_tabs))
    , _about(new AboutTab(_tabs))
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
}
