#include "core/store/store.h"

#include "core/app/app_logger.h"
#include "core/store/db_worker.h"
#include "core/store/entry_files.h"
#include "core/store/index.h"
#include "core/store/index_builder.h"

#include <algorithm>
#include <exception>

namespace {

const QString kLoggerName = QStringLiteral("Store");

QCoro::Task<int> runIndexBuild(QString recordDirectory, IndexPtr index, IndexBuilder::Progress progress,
                               std::function<void(int)> finished)
{
    const Logger logger = getLogger(kLoggerName);
    try {
        co_await index->beginBulkLoad();
        auto pending = co_await IndexBuilder::buildIndex(recordDirectory, index, std::move(progress));
        const int indexed = co_await PendingIndexInserts::waitForAll(pending);
        co_await index->endBulkLoad();
        logger.info(QStringLiteral("Index rebuilt: %1 records indexed").arg(indexed));
        finished(indexed);
        co_return indexed;
    } catch (const std::exception& e) {
        logger.error(
            QStringLiteral("Index rebuild of %1 failed: %2").arg(recordDirectory, QString::fromUtf8(e.what())));
        finished(-1);
        throw;
    }
}

} // namespace

Subscription Store::addIndexBuildListener(std::function<void(IndexBuildStatus)> listener)
{
    return _indexBuildListeners.add(std::move(listener));
}

void Store::_startIndexBuild(std::shared_ptr<Index> index)
{
    _indexBuilding = true;
    const std::weak_ptr<bool> alive = _alive;
    auto progress = [this, alive](int filesRead, int filesFound) {
        if (alive.lock())
            _indexBuildListeners.notify({ filesRead, filesFound, false, 0 });
    };
    auto finished = [this, alive](int indexed) {
        if (!alive.lock())
            return;
        _indexBuilding = false;
        _indexBuildListeners.notify({ 0, 0, true, indexed });
    };
    _indexBuild = std::make_shared<QCoro::Task<int>>(
        runIndexBuild(recordDirectory(), std::move(index), std::move(progress), std::move(finished)));
}

QCoro::Task<int> Store::removeLeftoverTemporaries()
{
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

QCoro::Task<CatchUpReport> Store::catchUp()
{
    if (_indexBuilding)
        co_return CatchUpReport {};
    const Logger logger = getLogger(kLoggerName);
    CatchUpReport report = co_await catchUpWithFiles(recordDirectory(), _requireIndex());
    for (const QString& problem : report.problems)
        logger.error(problem + QStringLiteral("; the index keeps what it last read of the record"));
    if (report.changedAnything())
        logger.info(QStringLiteral("Caught up with the entry files: %1 read again, %2 gone")
                        .arg(report.indexed.size())
                        .arg(report.removed.size()));
    co_return report;
}

QCoro::Task<int> Store::waitForIndexBuild()
{
    auto build = _indexBuild;
    if (!build)
        throw std::logic_error("No index rebuild has been started");
    co_return co_await *build;
}
