/*
 * Gathers the results of an import and writes their records and photos to the store in batches.
 * Items with something to write also enter a queue, unless it is a dry run; flush() empties that
 * queue and marks the items of failed writes as Failed. finish() comes last, as it flushes the
 * rest and gives the items away.
 */
#include "core/interop/import_writer.h"

#include "core/store/store.h"

#include <algorithm>
#include <exception>

ImportWriter::ImportWriter(std::shared_ptr<Store> store, bool dryRun)
    : _store(std::move(store))
    , _dryRun(dryRun)
{ }

void ImportWriter::report(ImportItem item)
{
    _items.append(std::move(item));
}

QCoro::Task<void> ImportWriter::add(ImportedRecord imported)
{
    const bool writes = !_dryRun && (imported.record || !imported.photoBase64.isEmpty());
    _items.append(imported.item);
    if (!writes)
        co_return;
    _queuedIds.insert(imported.item.id);
    // The position is kept rather than a pointer, because _items may move its elements as it
    // grows.
    _itemOfQueued.append(_items.size() - 1);
    _queued.append(std::move(imported));
    if (_queued.size() >= kBatchSize)
        co_await flush();
}

QCoro::Task<void> ImportWriter::writeQueuedRecordOf(QString id)
{
    if (_queuedIds.contains(id))
        co_await flush();
}

QCoro::Task<void> ImportWriter::flush()
{
    if (_queued.isEmpty())
        co_return;
    // The queue is emptied before the first wait, so records added while the store works start a
    // new batch.
    QList<ImportedRecord> queued = std::move(_queued);
    QList<qsizetype> itemOfQueued = std::move(_itemOfQueued);
    _queued.clear();
    _itemOfQueued.clear();
    _queuedIds.clear();

    QList<KSRecordPtr> records;
    // Maps a position in `records` back to the queue: with records at 0 and 2 only, the second
    // result belongs to failures[2].
    QList<qsizetype> queuedOfRecord;
    for (qsizetype i = 0; i < queued.size(); ++i) {
        if (queued[i].record) {
            records.append(queued[i].record);
            queuedOfRecord.append(i);
        }
    }
    QStringList failures(queued.size());
    try {
        const QStringList recordFailures = co_await _store->storeRecords(records);
        for (qsizetype i = 0; i < recordFailures.size(); ++i)
            failures[queuedOfRecord[i]] = recordFailures[i];
    } catch (const std::exception& error) {
        for (const qsizetype i : queuedOfRecord)
            failures[i] = QString::fromUtf8(error.what());
    }
    // A photo goes into the file of a record the index knows, so after the records.
    for (qsizetype i = 0; i < queued.size(); ++i) {
        // An item with a photo but no record still goes through, as its failure text is empty.
        if (!failures[i].isEmpty() || queued[i].photoBase64.isEmpty())
            continue;
        try {
            co_await _store->storeAttachment(queued[i].item.id, queued[i].photoBase64);
        } catch (const std::exception& error) {
            failures[i] = QString::fromUtf8(error.what());
        }
    }
    for (qsizetype i = 0; i < queued.size(); ++i) {
        if (failures[i].isEmpty())
            continue;
        ImportItem& item = _items[itemOfQueued[i]];
        item.action = ImportAction::Failed;
        item.reason = import_items::atLine(item.line, failures[i]);
        _failedIds.insert(item.id);
    }
}

QCoro::Task<QList<ImportItem>> ImportWriter::finish()
{
    co_await flush();
    // Sorting has to wait for the flush, which finds items by their position.
    std::stable_sort(_items.begin(), _items.end(),
                     [](const ImportItem& a, const ImportItem& b) { return a.line < b.line; });
    co_return std::move(_items);
}
