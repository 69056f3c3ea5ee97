#pragma once

#include "core/app/listeners.h"
#include "core/sync/catch_up.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class RecordSetWatcher;
class Store;

// Keeps what the window shows in step with changes other programs make to the current record set:
// catches the index up once the first page is shown, and from then on follows the watched folders.
// A record on screen without changes of its own is read again; one with unsaved changes keeps them
// and its cards raise their notice; one whose file is gone is named in the snackbar. The pages then
// read their lists again.
class OutsideChanges final
{
public:
    explicit OutsideChanges(QWidget* window);
    ~OutsideChanges();
    OutsideChanges(const OutsideChanges&) = delete;
    OutsideChanges& operator=(const OutsideChanges&) = delete;

    RecordSetWatcher* watcher() const { return _watcher.get(); }
    // Catches the index up now: the window calls it once its first page is shown, so neither the
    // first catch-up nor following the folders delays that page. A record set opened later is
    // followed and caught up at once.
    void catchUpNow();

private:
    void _watchCurrentStore();
    QCoro::Task<void> _apply(std::weak_ptr<Store> store, CatchUpReport report);

    QPointer<QWidget> _window;
    std::weak_ptr<Store> _watched;
    std::unique_ptr<RecordSetWatcher> _watcher;
    bool _followed = false;
    Subscription _storeSubscription;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
