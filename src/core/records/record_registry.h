#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class KSRecord;

// The records of one record set that are in memory, by id. It holds them weakly: a record stays
// here while a view, a list or a pending save holds it, and loading its id again yields that same
// object, so every view of a record shares its edits and its saves. Each store has its own, so a
// record of one set is never handed to another. UI thread only.
class RecordRegistry final
{
public:
    RecordRegistry() = default;
    RecordRegistry(const RecordRegistry&) = delete;
    RecordRegistry& operator=(const RecordRegistry&) = delete;

    // The live record of the id, or null.
    std::shared_ptr<KSRecord> find(const QString& id) const;
    // The live record with the record's id when there is one; otherwise the record, now registered.
    std::shared_ptr<KSRecord> adopt(std::shared_ptr<KSRecord> record);
    // Makes the record the live one of its id, in place of any other.
    void add(const std::shared_ptr<KSRecord>& record);
    // Every record still alive.
    QList<std::shared_ptr<KSRecord>> records() const;
    // Entries held, the dead ones not yet pruned included.
    qsizetype entryCount() const { return _records.size(); }

private:
    void _insert(const QString& id, const std::shared_ptr<KSRecord>& record);

    QHash<QString, std::weak_ptr<KSRecord>> _records;
    // Dead entries are dropped when the table has grown to this size, so pruning costs O(1) a record.
    qsizetype _pruneAt = 64;
};
