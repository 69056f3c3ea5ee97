/*
 * Keeps the set of record keys that have conflict copies, filled by a coroutine and announced
 * through changed(). A refresh of an open store and a clear each take a new generation number, and
 * a refresh whose number is no longer the latest drops its result.
 */
#include "core/sync/pending_conflicts.h"

#include "core/app/app_logger.h"
#include "core/store/store.h"
#include "core/sync/conflict_resolver.h"

PendingConflicts& PendingConflicts::instance()
{
    static PendingConflicts pending;
    return pending;
}

bool PendingConflicts::has(const QString& kind, const QString& id) const
{
    return !_records.isEmpty() && _records.contains(ConflictResolver::recordKey(kind, id));
}

QCoro::Task<void> PendingConflicts::refresh(std::shared_ptr<Store> store)
{
    if (!store || !store->isOpen())
        co_return;
    // With two refreshes under way as 1 and 2, the first finds 1 != 2 when it resumes and leaves
    // the set alone, whichever ends first.
    const quint64 generation = ++_generation;
    QSet<QString> records;
    bool failed = false;
    try {
        records = co_await ConflictResolver(store).recordsWithCopies();
    } catch (const std::exception& e) {
        failed = true;
        getLogger(QStringLiteral("Store"))
            .warning(QStringLiteral("Cannot look for conflict copies in %1: %2")
                         .arg(store->recordDirectory(), QString::fromUtf8(e.what())));
    }
    if (failed || generation != _generation)
        co_return;
    getLogger(QStringLiteral("Store"))
        .debug(QStringLiteral("Records with conflict copies in %1: %2").arg(store->recordDirectory()).arg(records.size()));
    _set(std::move(records));
}

void PendingConflicts::clear()
{
    // Makes a refresh still under way stale, so it cannot bring back the records forgotten here.
    ++_generation;
    _set({});
}

void PendingConflicts::_set(QSet<QString> records)
{
    if (records == _records)
        return;
    _records = std::move(records);
    emit changed();
}
