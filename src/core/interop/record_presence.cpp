#include "core/interop/record_presence.h"

#include "core/store/index.h"
#include "core/store/store.h"

RecordPresence::RecordPresence(std::shared_ptr<Store> store)
    : _store(std::move(store))
{ }

QCoro::Task<void> RecordPresence::lookUp(QStringList ids)
{
    // Until the answer is complete every id may exist.
    _absent.clear();
    QList<IndexRecordPtr> active;
    try {
        if (!_archivedLoaded) {
            // Every record has a title, so the empty pattern lists every archived one.
            const auto archived = co_await _store->searchRecordsByTitle(QString(), 0);
            for (const auto& row : archived)
                _archived.insert(row.id);
            _archivedLoaded = true;
        }
        active = co_await _store->index()->getRecordsByIds(ids);
    } catch (const std::exception&) {
        co_return;
    }
    QSet<QString> held;
    for (const auto& row : active)
        held.insert(row->id());
    for (const QString& id : ids) {
        if (!held.contains(id) && !_archived.contains(id))
            _absent.insert(id);
    }
}

bool RecordPresence::mayExist(const QString& id) const
{
    return !_absent.contains(id);
}

void RecordPresence::markWritten(const QString& id)
{
    _absent.remove(id);
}
