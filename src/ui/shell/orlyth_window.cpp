#include "ui/shell/orlyth_window.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "ui/frames/journal_frame.h"
#include "ui/shell/application_icon.h"
#include "ui/shell/error_banner.h"
#include "ui/shell/main_screen.h"
#include "ui/theme/theme_style.h"

#include <QLocale>
#include <QShortcut>
#include <QVBoxLayout>

QCoro::Task<Orlyth*> Orlyth::create()
{
    // Reads store.json and applies the set's theme at once, then opens the index on the database
    // worker while the window loads that theme and its fonts.
    QCoro::Task<void> storeOpening = AppState::instance().updateStore();
    auto* root = new Orlyth();
    QPointer<Orlyth> guard(root);
    try {
        co_await std::move(storeOpening);
        root->_showMainScreen();
    } catch (...) {
        delete guard.data();
        throw;
    }
    co_return root;
}

Orlyth::Orlyth()
    : _layout(new QVBoxLayout(this))
    , _banner(new ErrorBanner(this))
    , _storeNotices(this, [this](const QString& notice) { _showError(notice, notice); })
    , _outsideChanges(this)
{
    setWindowTitle(QStringLiteral("Orlyth"));
    // The banner takes a row of its own under the main screen: laid over it, it hid the rail's
    // buttons and the bottom of every page while it showed.
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    _layout->addWidget(_banner);
    _banner->hide();
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    resize(1280, 800);
    applyTheme(AppState::instance().themeData());
    _themeSubscription = AppState::instance().addThemeListener([this] { _onThemeChanged(); });
    connect(&errorNotifier(), &ErrorNotifier::valueChanged, this, &Orlyth::_showError);
    connect(_banner, &ErrorBanner::closeRequested, this, &Orlyth::_closeErrorView);
    // Closing the window is how the program ends, so quitting goes through the same saves.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, &QWidget::close);
    // Reported while the configuration loaded, before there was a window to show it.
    if (const auto failure = logFileFailure())
        _showError(*failure, *failure);
}

Orlyth::~Orlyth() = default;

void Orlyth::_showMainScreen()
{
    _mainScreen = new MainScreen(this);
    _layout->insertWidget(0, _mainScreen, 1);
    // Once the journal is on screen, what other programs changed while Orlyth was closed is read and
    // the windows take their icon: neither delays the first page.
    if (auto* journal = _mainScreen->findChild<JournalFrame*>())
        connect(journal, &JournalFrame::dayShown, this, &Orlyth::_onFirstPageShown, Qt::SingleShotConnection);
    else
        _onFirstPageShown();
}

void Orlyth::_onFirstPageShown()
{
    _outsideChanges.catchUpNow();
    setApplicationIcon();
}

void Orlyth::_onThemeChanged()
{
    applyTheme(AppState::instance().themeData());
}

void Orlyth::_showError(const QString& line, const QString& message)
{
    _errorText = line;
    _banner->showError(message);
}

void Orlyth::_closeErrorView()
{
    _errorText.reset();
    _banner->hide();
}
