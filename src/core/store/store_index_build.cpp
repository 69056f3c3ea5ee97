/*
 * Rebuilds the index from the entry files, replaces a damaged database and catches the index up
 * with files that changed on disk. A rebuild starts in _startIndexBuild, which takes a lock file
 * and hands it to runIndexBuild; that coroutine reports back through callbacks that update the
 * Store and notify its listeners. Other operations consult _indexBuilding: while it is set,
 * catch-ups return an empty report and a repair starts no second build. A repair runs as a stored
 * task that waitForRepair awaits. The build callbacks and the repair test _alive before they touch
 * the Store after a suspension.
 */
#include "core/store/store.h"

#include "core/app/app_logger.h"
#include "core/store/db_worker.h"
#include "core/store/entry_files.h"
#include "core/store/index.h"
#include "core/store/index_builder.h"
#include "core/sync/record_set_lock.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace {

const QString kLoggerName = QStringLiteral("Store");

// Holds the rebuild lock until the rebuild is over, so no other Orlyth process starts one meanwhile.
QCoro::Task<int> runIndexBuild(QString recordDirectory, IndexPtr index, IndexBuilder::Progress progress,
                               std::function<void(int, std::vector<SkippedPath>)> finished,
                               std::shared_ptr<RecordSetLock> rebuildLock)
{
    const Logger logger = getLogger(kLoggerName);
    try {
        co_await index->beginBulkLoad();
        auto pending = co_await IndexBuilder::buildIndex(recordDirectory, index, std::move(progress));
        // buildIndex can return while its inserts are still pending, so they are awaited before
        // the bulk load is ended.
        const int indexed = co_await PendingIndexInserts::waitForAll(pending);
        co_await index->endBulkLoad();
        logger.info(QStringLiteral("Index rebuilt: %1 records indexed").arg(indexed));
        // Released before the callback, which clears _indexBuilding: a listener that then asks
        // isIndexRebuiltElsewhere must not meet this build's own lock.
        rebuildLock.reset();
        finished(indexed, pending->skipped());
        co_return indexed;
    } catch (const std::exception& e) {
        logger.error(
            QStringLiteral("Index rebuild of %1 failed: %2").arg(recordDirectory, QString::fromUtf8(e.what())));
        rebuildLock.reset();
        // Listeners see a failed build as -1 records; whoever awaits the task gets the exception
        // itself.
        finished(-1, {});
        throw;
    }
}

} // namespace

Subscription Store::addIndexBuildListener(std::function<void(IndexBuildStatus)> listener)
{
    return _indexBuildListeners.add(std::move(listener));
}

QString Store::_rebuildLockPath() const
{
    return indexDatabasePath() + QStringLiteral(".rebuild-lock");
}

// Finds out by trying to take the lock; a lock obtained here is dropped again at the end of the
// expression. This process's own build is ruled out first, because its lock would make the attempt
// fail too.
bool Store::isIndexRebuiltElsewhere() const
{
    return !_indexBuilding && !RecordSetLock::tryAcquireFile(_rebuildLockPath());
}

QCoro::Task<void> Store::waitForRebuildElsewhere()
{
    while (isIndexRebuiltElsewhere())
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
}

bool Store::_startIndexBuild(std::shared_ptr<Index> index)
{
    auto rebuildLock = RecordSetLock::tryAcquireFile(_rebuildLockPath());
    if (!rebuildLock) {
        getLogger(kLoggerName)
            .info(QStringLiteral("Another Orlyth process is rebuilding the index %1; it is not rebuilt twice")
                      .arg(indexDatabasePath()));
        return false;
    }
    // Set before the coroutine is created: a QCoro task starts running at once, so a build that
    // ends early must find the flag already set in order to clear it.
    _indexBuilding = true;
    // The build can outlive the Store. An expired pointer tells the callbacks to leave "this"
    // alone.
    const std::weak_ptr<bool> alive = _alive;
    auto progress = [this, alive](int filesRead, int filesFound) {
        if (alive.lock())
            _indexBuildListeners.notify({ filesRead, filesFound, false, 0 });
    };
    auto finished = [this, alive](int indexed, std::vector<SkippedPath> skipped) {
        if (!alive.lock())
            return;
        // State changes come before the notification, so a listener that queries the Store finds
        // the build over. std::exchange clears the damage mark as it is read, which keeps it out
        // of the status of later builds.
        _indexBuilding = false;
        _indexBuildSkipped = std::move(skipped);
        _indexBuildListeners.notify({ 0, 0, true, indexed, std::exchange(_rebuildAfterDamage, false) });
    };
    _indexBuild = std::make_shared<QCoro::Task<int>>(
        runIndexBuild(recordDirectory(), std::move(index), std::move(progress), std::move(finished),
                      std::move(rebuildLock)));
    return true;
}

QCoro::Task<int> Store::removeLeftoverTemporaries()
{
    // Copies both paths, so the job needs nothing from the Store. The leading :: picks the free
    // function over this method, and a negative result is returned as 0.
    auto job = [records = recordDirectory(), path = _path] {
        return std::max(0, ::removeLeftoverTemporaries(path, records));
    };
    co_return co_await DbWorker::instance().run(std::move(job));
}

QCoro::Task<void> Store::_afterIndexRecreated()
{
    getLogger(kLoggerName)
        .warning(QStringLiteral("The index %1 or its search database was deleted; it is built again "
                                "from the entry files")
                     .arg(indexDatabasePath()));
    if (!_indexBuilding)
        _startIndexBuild(_requireIndex());
    co_return;
}

void Store::_repairDamage(DamagedDatabase which, const QString& message)
{
    // Damage reported during a repair is dropped, as the repair under way ends in a fresh index.
    if (_repairing)
        return;
    _repairing = true;
    _repair = std::make_shared<QCoro::Task<void>>(_moveAsideAndRebuild(which, message));
}

// Closes the index, moves the damaged file aside, opens a new index at the same path and starts a
// rebuild. The message is taken by value because the coroutine can outlive the caller's string.
QCoro::Task<void> Store::_moveAsideAndRebuild(DamagedDatabase which, QString message)
{
    const std::weak_ptr<bool> alive = _alive;
    const QString databasePath = indexDatabasePath();
    const QString searchPath = Index::searchDatabasePathFor(databasePath);
    try {
        if (_index && _index->isOpen())
            co_await _index->close();
        if (!alive.lock())
            co_return;
        _moveDamagedDatabaseAside(which == DamagedDatabase::Index ? databasePath : searchPath, message);
        // Derived from the same entry files, the search database is filled again with the index.
        if (which == DamagedDatabase::Index)
            Index::removeDatabaseFiles(searchPath, QStringLiteral("search database"));
        auto index = _newIndex();
        co_await index->init(databasePath);
        if (!alive.lock())
            co_return;
        // True only if this repair started the build itself, not if one was already running or
        // another process holds the lock.
        _rebuildAfterDamage = !_indexBuilding && _startIndexBuild(index);
    } catch (...) {
        // Cleared on failure as well, so that a later report of damage can start a new repair.
        if (alive.lock())
            _repairing = false;
        throw;
    }
    _repairing = false;
}

QCoro::Task<void> Store::waitForRepair()
{
    if (!_repair)
        co_return;
    try {
        co_await *_repair;
    } catch (const std::exception& e) {
        throw StoreError(QStringLiteral("The index was damaged and could not be rebuilt: %1")
                             .arg(QString::fromUtf8(e.what()))
                             .toStdString());
    }
    // The repair task ends once the rebuild has been started, so the build is awaited separately.
    // If it fails, its exception passes through without being wrapped in a StoreError.
    if (_indexBuilding)
        co_await waitForIndexBuild();
}

QCoro::Task<CatchUpReport> Store::catchUp()
{
    if (!_mayCatchUp())
        co_return CatchUpReport {};
    CatchUpReport report;
    QString unwritable;
    try {
        report = co_await catchUpWithFiles(recordDirectory(), _requireIndex());
    } catch (const IndexUnwritableError& e) {
        // An index that cannot be written is no failure for the caller, who gets an empty report
        // while the reason goes to the log.
        unwritable = QString::fromUtf8(e.what());
    }
    _logCatchUp(report, unwritable);
    co_return report;
}

QCoro::Task<CatchUpReport> Store::catchUpFiles(QStringList filePaths)
{
    if (!_mayCatchUp())
        co_return CatchUpReport {};
    auto writtenHere = [writer = _entryWriter()](const QString& filePath, const FileState& state) {
        return writer->wroteLast(filePath, state);
    };
    CatchUpReport report;
    QString unwritable;
    try {
        report = co_await catchUpWithNamedFiles(recordDirectory(), _requireIndex(), std::move(filePaths),
                                                writtenHere);
        // Set after the await, since the assignment above replaces the whole report.
        report.namedFilesOnly = true;
    } catch (const IndexUnwritableError& e) {
        unwritable = QString::fromUtf8(e.what());
    }
    _logCatchUp(report, unwritable);
    co_return report;
}

// An index open for reading only cannot take what it would find; it shows what it last read.
bool Store::_mayCatchUp() const
{
    return !_indexBuilding && !isIndexRebuiltElsewhere() && _requireIndex()->readOnlyReason().isEmpty();
}

void Store::_logCatchUp(const CatchUpReport& report, const QString& unwritable) const
{
    const Logger logger = getLogger(kLoggerName);
    if (!unwritable.isEmpty())
        logger.warning(unwritable + QStringLiteral("; what other programs changed in the entry files is shown once "
                                                   "the index can be written"));
    for (const QString& problem : report.problems)
        logger.error(problem + QStringLiteral("; the index keeps what it last read of the record"));
    if (!report.indexed.isEmpty() || !report.removed.isEmpty())
        logger.info(QStringLiteral("Caught up with the entry files: %1 read again, %2 gone")
                        .arg(report.indexed.size())
                        .arg(report.removed.size()));
}

QCoro::Task<int> Store::waitForIndexBuild()
{
    // Keeps the awaited task alive even if a new build replaces _indexBuild in the meantime.
    auto build = _indexBuild;
    if (!build)
        throw std::logic_error("No index rebuild has been started");
    co_return co_await *build;
}
