#pragma once

#include <QHash>
#include <QString>

#include <memory>

class KSRecord;

// Records whose last save failed. They stay alive here, with their changes, until a save succeeds,
// and so stay live in their store's registry: listings show these objects instead of the older
// content of their files. UI thread only.
class UnsavedRecords final
{
public:
    static UnsavedRecords& instance();

    void add(const std::shared_ptr<KSRecord>& record);
    void remove(const QString& id);
    std::shared_ptr<KSRecord> find(const QString& id) const;
    bool isEmpty() const { return _records.isEmpty(); }
    QList<std::shared_ptr<KSRecord>> records() const { return _records.values(); }
    // Forgets every record, which also ends their retries.
    void clear() { _records.clear(); }

private:
    UnsavedRecords() = default;
    QHash<QString, std::shared_ptr<KSRecord>> _records;
};
