/*
 * Keeps at most one record per id in a single process-wide hash.
 */
#include "core/records/unsaved_records.h"

#include "core/records/ks_record.h"

UnsavedRecords& UnsavedRecords::instance()
{
    static UnsavedRecords records;
    return records;
}

void UnsavedRecords::add(const std::shared_ptr<KSRecord>& record)
{
    // Adding a record under an id already present replaces the earlier entry.
    _records.insert(record->id(), record);
}

void UnsavedRecords::remove(const QString& id)
{
    _records.remove(id);
}

std::shared_ptr<KSRecord> UnsavedRecords::find(const QString& id) const
{
    // An unknown id gives a null pointer.
    return _records.value(id);
}
