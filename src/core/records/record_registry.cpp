/*
 * Maps ids to weak pointers, so that one id leads to one shared object while somebody holds it.
 * adopt prefers the live record, add replaces it, and both store through _insert, which also
 * clears out dead entries.
 */
#include "core/records/record_registry.h"

#include "core/records/ks_record.h"

#include <algorithm>

std::shared_ptr<KSRecord> RecordRegistry::find(const QString& id) const
{
    const auto found = _records.constFind(id);
    // Null also when the entry exists but its record has died.
    return found == _records.constEnd() ? nullptr : found->lock();
}

QList<std::shared_ptr<KSRecord>> RecordRegistry::records() const
{
    QList<std::shared_ptr<KSRecord>> alive;
    for (const auto& weak : _records) {
        if (auto record = weak.lock())
            alive.append(std::move(record));
    }
    return alive;
}

std::shared_ptr<KSRecord> RecordRegistry::adopt(std::shared_ptr<KSRecord> record)
{
    if (!record)
        return record;
    if (auto live = find(record->id()))
        return live;
    _insert(record->id(), record);
    return record;
}

void RecordRegistry::add(const std::shared_ptr<KSRecord>& record)
{
    if (record)
        _insert(record->id(), record);
}

void RecordRegistry::_insert(const QString& id, const std::shared_ptr<KSRecord>& record)
{
    _records.insert(id, record);
    if (_records.size() < _pruneAt)
        return;
    _records.removeIf(
        [](QHash<QString, std::weak_ptr<KSRecord>>::iterator entry) { return entry.value().expired(); });
    // With 100 survivors the next pruning waits for 200 entries; with 10 it waits for 64.
    _pruneAt = std::max<qsizetype>(64, 2 * _records.size());
}
