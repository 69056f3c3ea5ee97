/*
 * Gathers change signals into a set of file names and two flags, then lets one coroutine,
 * _runCatchUp, pass them to the store. Named changes wait for the settle timer; a poll or a moved
 * record directory goes through catchUpNow, which does not wait. Changes that arrive while the
 * coroutine is suspended stay in the shared members, and its loop takes them up in the next round.
 * The store is held weakly, so the watcher keeps it alive only while a method is using it.
 */
#include "core/sync/record_set_watcher.h"

#include "core/app/app_logger.h"
#include "core/store/store.h"
#include "core/sync/entry_file_events.h"

#include <QFileInfo>

#include <utility>

namespace {

const QString kLoggerName = QStringLiteral("Store");

} // namespace

RecordSetWatcher::RecordSetWatcher(std::shared_ptr<Store> store, QObject* parent)
    : QObject(parent)
    , _store(store)
{
    _settleTimer.setSingleShot(true);
    _settleTimer.setInterval(kSettleDelay);
    connect(&_settleTimer, &QTimer::timeout, this, [this] { _runCatchUp(); });
    _afterRebuildTimer.setSingleShot(true);
    _afterRebuildTimer.setInterval(kRebuildRecheck);
    connect(&_afterRebuildTimer, &QTimer::timeout, this, [this] { _runCatchUp(); });
    _pollTimer.setInterval(kPollInterval);
    connect(&_pollTimer, &QTimer::timeout, this, &RecordSetWatcher::_onPoll);
    connect(&_configWatcher, &QFileSystemWatcher::fileChanged, this, &RecordSetWatcher::_onConfigFileChanged);
    _followRecordDirectory();
    _watchConfigFile();
}

RecordSetWatcher::~RecordSetWatcher()
{
    *_alive = false;
}

void RecordSetWatcher::_followRecordDirectory()
{
    const auto store = _store.lock();
    if (!store)
        return;
    // The old events object is disconnected first, so nothing it still emits reaches this watcher,
    // and deleted only from the event loop.
    if (_events) {
        // It may be the sender of the signal being handled.
        _events->disconnect(this);
        _events.release()->deleteLater();
    }
    _events = std::make_unique<EntryFileEvents>(store->recordDirectory());
    connect(_events.get(), &EntryFileEvents::entryFilesChanged, this, &RecordSetWatcher::_onEntryFilesChanged);
    connect(_events.get(), &EntryFileEvents::conflictCopiesChanged, this, &RecordSetWatcher::conflictCopiesChanged);
    connect(_events.get(), &EntryFileEvents::everythingMayHaveChanged, this,
            &RecordSetWatcher::_onEverythingMayHaveChanged);
    if (_events->isWatching())
        _pollTimer.stop();
    else
        _startPolling();
}

void RecordSetWatcher::_startPolling()
{
    // While polling goes on, a further failure returns here, which keeps the warning to one for
    // each spell of polling.
    if (_pollTimer.isActive())
        return;
    getLogger(kLoggerName)
        .warning(QStringLiteral("Cannot follow the changes other programs make to %1 (%2); the record set is "
                                "compared with its files every %3 seconds instead")
                     .arg(_events->recordDirectory(), _events->failure())
                     .arg(kPollInterval.count() / 1000));
    _pollTimer.start();
}

void RecordSetWatcher::_watchConfigFile()
{
    const auto store = _store.lock();
    if (store && !_configWatcher.files().contains(store->configFilePath())
        && QFileInfo::exists(store->configFilePath()))
        _configWatcher.addPath(store->configFilePath());
}

void RecordSetWatcher::_onEntryFilesChanged(const QStringList& filePaths)
{
    for (const QString& path : filePaths)
        _changedFiles.insert(path);
    // Each start sets the delay back to its full length: changes at 0 and 100 ms lead to one
    // catch-up at about 250 ms.
    _settleTimer.start();
}

void RecordSetWatcher::_onEverythingMayHaveChanged()
{
    _compareEverything = true;
    // Kept apart from _compareEverything because catchUpNow sets only that one; this flag lets the
    // report tell a real change from a comparison that was merely asked for.
    _changeNamedNoFile = true;
    if (!_events->isWatching())
        _startPolling();
    _settleTimer.start();
}

void RecordSetWatcher::_onConfigFileChanged(const QString& path)
{
    // A file replaced by a rename is no longer watched; watch the new one.
    if (QFileInfo::exists(path) && !_configWatcher.files().contains(path))
        _configWatcher.addPath(path);
    emit configChanged();
    // The record directory may have moved with it.
    const auto store = _store.lock();
    if (store && store->recordDirectory() != _events->recordDirectory()) {
        _followRecordDirectory();
        catchUpNow();
    }
}

void RecordSetWatcher::_onPoll()
{
    // The watches are set up before the comparison below, so a file changed between the two is
    // still reported by an event. The comparison is needed even on success, for what changed while
    // nothing was watched.
    if (_events->watchAgain()) {
        _pollTimer.stop();
        getLogger(kLoggerName).info(QStringLiteral("Following the changes other programs make to %1 again")
                                        .arg(_events->recordDirectory()));
    }
    catchUpNow();
}

void RecordSetWatcher::catchUpNow()
{
    // The run below takes the waiting names too, so the settle timer has nothing left to start.
    _settleTimer.stop();
    _compareEverything = true;
    _runCatchUp();
}

QCoro::Task<void> RecordSetWatcher::_runCatchUp()
{
    // The running catch-up looks again once it is done.
    if (_running)
        co_return;
    // A copy in the coroutine's own frame, which can still be asked after the watcher is destroyed
    // during a co_await; no member may be touched before that test.
    const std::weak_ptr<bool> alive = _alive;
    _running = true;
    while (_compareEverything || !_changedFiles.isEmpty()) {
        const auto store = _store.lock();
        if (!store || !store->isOpen())
            break;
        // A rebuild, here or in another process, may have read a file before it changed: the
        // changes are kept until it is over.
        if (store->isIndexBuilding() || store->isIndexRebuiltElsewhere()) {
            // Names and flags are not taken yet at this point, so the timer's run finds them
            // unchanged.
            _afterRebuildTimer.start();
            break;
        }
        // 20000 names are still compared one by one; 20001 turn into a walk of the whole set.
        const bool manyFiles = _changedFiles.size() > kMostNamedFiles;
        // The exchange stands before the || so that the flag is reset even when manyFiles alone
        // would decide.
        const bool everything = std::exchange(_compareEverything, false) || manyFiles;
        const bool unnamedChange = std::exchange(_changeNamedNoFile, false) || manyFiles;
        const QStringList named = everything ? QStringList() : QStringList(_changedFiles.cbegin(), _changedFiles.cend());
        // Emptied before the co_await, not after it: names inserted while the store works belong
        // to the next round and would otherwise be lost.
        _changedFiles.clear();
        CatchUpReport report;
        try {
            // Not one conditional expression: GCC 12 mishandles the temporaries of a co_await in one.
            if (everything)
                report = co_await store->catchUp();
            else
                report = co_await store->catchUpFiles(named);
        } catch (const std::exception& e) {
            getLogger(kLoggerName)
                .warning(QStringLiteral("Cannot bring the index up to date with the entry files: %1")
                             .arg(QString::fromUtf8(e.what())));
        }
        if (!alive.lock())
            co_return;
        report.mayHaveChangedElsewhere = everything && unnamedChange;
        emit caughtUp(report);
    }
    _running = false;
}
