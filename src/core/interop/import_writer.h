#pragma once

#include "core/interop/import_items.h"

#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

class Store;

// An item of an import and what it writes: the record it made (null when it writes none) and a
// photo to attach to that record (empty for none).
struct ImportedRecord
{
    ImportItem item;
    KSRecordPtr record;
    QString photoBase64;
};

// Collects the items of one imported file in the order they come and writes the records they made a
// batch at a time: one trip to the database worker and one index transaction per batch, rather than
// per record. In a dry run it writes nothing. UI thread.
class ImportWriter final
{
public:
    static constexpr qsizetype kBatchSize = 256;

    ImportWriter(std::shared_ptr<Store> store, bool dryRun);

    // An item that writes nothing.
    void report(ImportItem item);
    // Queues the item and its record; a full batch is written.
    QCoro::Task<void> add(ImportedRecord imported);
    // Writes the queued batch when it holds the record of the id, so that the record can be read
    // back as written.
    QCoro::Task<void> writeQueuedRecordOf(QString id);
    // Writes the queued records; the item of one that could not be written fails, saying why.
    QCoro::Task<void> flush();
    // Whether the record of the id was queued and could not be written.
    bool failedToWrite(const QString& id) const { return _failedIds.contains(id); }
    // Writes what is queued and yields every item, in the order of their lines (then as they came).
    QCoro::Task<QList<ImportItem>> finish();

private:
    std::shared_ptr<Store> _store;
    bool _dryRun = false;
    QList<ImportItem> _items;
    // The queued records, with the position of their item in _items.
    QList<ImportedRecord> _queued;
    QList<qsizetype> _itemOfQueued;
    QSet<QString> _queuedIds;
    QSet<QString> _failedIds;
};
