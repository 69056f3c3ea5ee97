/*
 * Holds the open store and the current theme for the whole program. The theme is a pointer into
 * the fixed theme table and is never null: it starts from the configuration, and setThemeData
 * moves it. Both updateStore and setThemeData change the state first and run the listeners last,
 * so a listener that reads the state back sees the new values; reset runs none.
 */
#include "core/app/app_state.h"

#include "core/app/app_config.h"
#include "core/store/store.h"

#include <stdexcept>

namespace {
bool platformDark = false;
}

AppState& AppState::instance()
{
    static AppState state;
    return state;
}

AppState::AppState()
    : _theme(&_loadThemeFromConfig())
{ }

void AppState::setPlatformDarkAppearance(bool dark)
{
    platformDark = dark;
}

const ThemeData& AppState::_loadThemeFromConfig()
{
    std::optional<nlohmann::ordered_json> value;
    if (!AppConfig::configFilePath().isEmpty())
        value = AppConfig::getValue({ QStringLiteral("theme") });
    if (value && !value->is_null() && !value->is_string())
        throw std::invalid_argument("The configuration value \"theme\" is not a text");
    if (value && value->is_string()) {
        if (const ThemeData* theme = findTheme(QString::fromStdString(value->get<std::string>())))
            return *theme;
    }
    // Reached when the setting is absent, null or names no known theme. Both names must stay in
    // the theme table, since the result is dereferenced directly.
    return *findTheme(platformDark ? QStringLiteral("dark") : QStringLiteral("blue"));
}

std::shared_ptr<Store> AppState::store() const
{
    if (!_store)
        throw std::logic_error("No store is open yet");
    return _store;
}

QCoro::Task<void> AppState::updateStore()
{
    co_await updateStore(StoreUse::ReadWrite);
}

QCoro::Task<void> AppState::updateStore(StoreUse use)
{
    auto store = std::make_shared<Store>(AppConfig::currentRecordSet().path);
    // The local pointer keeps this store alive while init is suspended, even if reset or another
    // updateStore replaces _store meanwhile.
    _store = store;
    co_await store->init(use);
    _storeListeners.notifyStrict();
}

void AppState::setThemeData(const QString& name)
{
    // Looked up before anything changes, so an unknown name leaves the theme and the store as they
    // were.
    const ThemeData* theme = findTheme(name);
    if (!theme)
        throw std::invalid_argument(QStringLiteral("There is no theme named \"%1\"").arg(name).toStdString());
    _theme = theme;
    if (_store)
        _store->setTheme(name);
    _themeListeners.notifyStrict();
}

Subscription AppState::addStoreListener(std::function<void()> listener)
{
    return _storeListeners.add(std::move(listener));
}

Subscription AppState::addThemeListener(std::function<void()> listener)
{
    return _themeListeners.add(std::move(listener));
}

bool AppState::getExpandedStatus(const QString& recordId) const
{
    return _expandedStatus.value(recordId, false);
}

void AppState::setExpandedStatus(const QString& recordId, bool expanded)
{
    _expandedStatus.insert(recordId, expanded);
}

void AppState::reset()
{
    _store.reset();
    _theme = &_loadThemeFromConfig();
    _expandedStatus.clear();
}
