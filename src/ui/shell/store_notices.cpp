/*
 * Watches the current store and turns its state into messages: progress and results of an index
 * build go to the snackbar, read-only states to showNotice. The store listener leads to
 * _watchCurrentStore(), which subscribes _show() to the builds of a store it has not met before.
 * _watched and _watchedOpen remember what has been reported, since the same store can be announced
 * more than once.
 */
#include "ui/shell/store_notices.h"

#include "core/app/app_state.h"
#include "core/store/store.h"
#include "ui/widgets/snackbar.h"

#include <QLocale>

StoreNotices::StoreNotices(QWidget* window, std::function<void(const QString&)> showNotice)
    : _window(window)
    , _showNotice(std::move(showNotice))
{
    _storeSubscription = AppState::instance().addStoreListener([this] { _watchCurrentStore(); });
    _watchCurrentStore();
}

void StoreNotices::_watchCurrentStore()
{
    if (!AppState::instance().hasStore())
        return;
    auto store = AppState::instance().store();
    // A store first met while still opening is looked at again at the next announcement; one
    // already seen open has nothing new to tell. A store that is gone locks to null and so counts
    // as a different one.
    const bool seenOpen = store == _watched.lock() && _watchedOpen;
    if (seenOpen)
        return;
    if (store != _watched.lock()) {
        _watched = store;
        _buildSubscription = store->addIndexBuildListener([this](IndexBuildStatus status) { _show(status); });
        if (store->isReadOnly())
            _showNotice(QObject::tr("The record set %1 cannot be written. It is open read-only: "
                                    "changes are shown but not saved.")
                            .arg(store->path()));
    }
    // A store still opening says whether it rebuilds its index only once it is open.
    _watchedOpen = store->isOpen();
    if (_watchedOpen && !store->indexReadOnlyReason().isEmpty())
        _showNotice(QObject::tr("%1. The index is open for reading only: your records are shown, but changes "
                                "cannot be saved until it can be written.")
                        .arg(store->indexReadOnlyReason()));
    if (store->isIndexBuilding() && _window)
        showSnackbar(_window, QObject::tr("Rebuilding the index from the entry files…"));
}

void StoreNotices::_show(const IndexBuildStatus& status)
{
    if (!_window)
        return;
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    if (!status.finished) {
        showSnackbar(_window,
                     QObject::tr("Rebuilding the index: %1 of %2 entry files read")
                         .arg(locale.toString(status.filesRead), locale.toString(status.filesFound)));
        return;
    }
    // A negative count gets no message, but the store listeners below are still told.
    if (status.recordsIndexed >= 0 && status.afterDamage)
        showSnackbar(_window, QObject::tr("The index was damaged and has been rebuilt from your records; nothing "
                                          "was lost."));
    else if (status.recordsIndexed >= 0)
        showSnackbar(_window,
                     QObject::tr("Index rebuilt: %1 records").arg(locale.toString(status.recordsIndexed)));
    // This can come back to _watchCurrentStore(), which returns early for a store already seen
    // open.
    AppState::instance().notifyStoreListeners();
}
