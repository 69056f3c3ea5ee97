#pragma once

#include "core/app/app_themes.h"
#include "core/app/listeners.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class Store;
enum class StoreUse;

// The one application-wide object: the open store of the current record set, the current colour
// theme, the remembered expanded flags of record cards, and the store and theme listeners.
// UI thread only.
class AppState final
{
public:
    static AppState& instance();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The current store; throws std::logic_error before any store has been set.
    std::shared_ptr<Store> store() const;
    bool hasStore() const { return static_cast<bool>(_store); }
    // Opens the store of the configuration's current record set and makes it current, then runs
    // the store listeners.
    QCoro::Task<void> updateStore();
    QCoro::Task<void> updateStore(StoreUse use);
    // Makes an already made store current without opening it (start-up of tools and tests).
    void setStore(std::shared_ptr<Store> store) { _store = std::move(store); }

    const ThemeData& themeData() const { return *_theme; }
    const QString& themeName() const { return _theme->name; }
    // Throws std::invalid_argument for a name that is not a theme.
    void setThemeData(const QString& name);

    // Told when another store becomes current, and when the current one's index has been rebuilt.
    [[nodiscard]] Subscription addStoreListener(std::function<void()> listener);
    // Runs the store listeners, so that what is shown is read again.
    void notifyStoreListeners() { _storeListeners.notify(); }
    [[nodiscard]] Subscription addThemeListener(std::function<void()> listener);

    bool getExpandedStatus(const QString& recordId) const;
    void setExpandedStatus(const QString& recordId, bool expanded);

    // Told by the UI before first use; the core cannot ask the platform itself.
    static void setPlatformDarkAppearance(bool dark);

    // Forgets the store, the theme choice and the flags; for tests that need a clean state.
    void reset();

private:
    AppState();
    static const ThemeData& _loadThemeFromConfig();

    std::shared_ptr<Store> _store;
    const ThemeData* _theme;
    QHash<QString, bool> _expandedStatus;
    ListenerList<> _storeListeners;
    ListenerList<> _themeListeners;
};
