#include "ui/shell/outside_changes.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/store/store.h"
#include "core/sync/pending_conflicts.h"
#include "core/sync/record_set_watcher.h"
#include "core/util/freed_memory.h"
#include "ui/widgets/snackbar.h"

#include <QTimer>

#include <utility>

OutsideChanges::OutsideChanges(QWidget* window)
    : _window(window)
{
    _storeSubscription = AppState::instance().addStoreListener([this] { _watchCurrentStore(); });
    _watchCurrentStore();
}

OutsideChanges::~OutsideChanges()
{
    *_alive = false;
}

void OutsideChanges::_watchCurrentStore()
{
    // Until the first catch-up is asked for, the folders are not followed: adding a watch costs the
    // kernel a look at every file of the folder, which the first page should not wait for. The
    // catch-up, which follows the watches, sees what changed meanwhile.
    if (!_followed || !AppState::instance().hasStore())
        return;
    auto store = AppState::instance().store();
    if (store == _watched.lock() || !store->isOpen())
        return;
    _watched = store;
    _watcher = std::make_unique<RecordSetWatcher>(store);
    PendingConflicts::instance().clear();
    PendingConflicts::instance().refresh(store);
    QObject::connect(_watcher.get(), &RecordSetWatcher::conflictCopiesChanged, _watcher.get(),
                     [weakStore = std::weak_ptr<Store>(store)] {
                         PendingConflicts::instance().refresh(weakStore.lock());
                     });
    QObject::connect(_watcher.get(), &RecordSetWatcher::caughtUp, _watcher.get(),
                     [this, weakStore = std::weak_ptr<Store>(store)](const CatchUpReport& report) {
                         _apply(weakStore, report);
                     });
    QObject::connect(_watcher.get(), &RecordSetWatcher::configChanged, _watcher.get(),
                     [weakStore = std::weak_ptr<Store>(store)] {
                         const auto watched = weakStore.lock();
                         if (!watched)
                             return;
                         try {
                             watched->reloadConfig();
                         } catch (const std::exception& e) {
                             getLogger(QStringLiteral("Store"))
                                 .warning(QStringLiteral("Cannot read %1 again: %2")
                                              .arg(watched->configFilePath(), QString::fromUtf8(e.what())));
                         }
                     });
    QTimer::singleShot(0, _watcher.get(), [watcher = _watcher.get()] { watcher->catchUpNow(); });
}

void OutsideChanges::catchUpNow()
{
    if (!std::exchange(_followed, true)) {
        _watchCurrentStore();
        return;
    }
    if (_watcher)
        _watcher->catchUpNow();
}

QCoro::Task<void> OutsideChanges::_apply(std::weak_ptr<Store> weakStore, CatchUpReport report)
{
    const std::weak_ptr<bool> alive = _alive;
    const auto store = weakStore.lock();
    if (!store)
        co_return;
    const Logger logger = getLogger(QStringLiteral("Store"));
    // A whole comparison held a table of every entry file for a moment.
    if (!report.namedFilesOnly)
        freed_memory::returnSoon();
    QStringList changed = report.indexed;
    QStringList changedByOthers;
    // A catch-up of named files (one follows each of the app's own saves) compared each of them
    // already; a whole comparison, or a named file that could not be read, leaves a live record's
    // file to look at here.
    // A whole comparison runs at the open, at each poll and after lost events: names may have come
    // or gone unseen.
    if (!report.namedFilesOnly)
        PendingConflicts::instance().refresh(store);
    if (!report.namedFilesOnly || !report.problems.isEmpty()) {
        changedByOthers = co_await store->liveRecordsChangedOutside();
        if (!alive.lock())
            co_return;
    }
    changedByOthers += report.changedElsewhere;
    for (const QString& id : changedByOthers) {
        if (!changed.contains(id))
            changed.append(id);
    }
    if (changed.isEmpty() && report.removed.isEmpty() && !report.mayHaveChangedElsewhere)
        co_return;
    for (const QString& id : changed) {
        const KSRecordPtr live = store->liveRecords().find(id);
        if (!live)
            continue;
        if (live->savePending() || live->isUnsaved() || live->isChangedOutside()) {
            live->markChangedOutside();
            continue;
        }
        try {
            co_await store->reloadRecord(live);
        } catch (const std::exception& e) {
            logger.warning(QStringLiteral("Cannot read record %1 again: %2").arg(id, QString::fromUtf8(e.what())));
        }
        if (!alive.lock())
            co_return;
    }
    QStringList removedTitles;
    for (const QString& id : report.removed) {
        if (const KSRecordPtr live = store->liveRecords().find(id))
            removedTitles.append(QStringLiteral("“%1”").arg(live->title()));
    }
    if (!removedTitles.isEmpty() && _window)
        showSnackbar(_window, QObject::tr("Removed by another program: %1").arg(removedTitles.join(QStringLiteral(", "))));
    if (AppState::instance().hasStore() && AppState::instance().store() == store)
        AppState::instance().notifyStoreListeners();
}
