/*
 * Turns an export's selection into record ids and then into loaded records of one kind, and wraps
 * the QSaveFile steps so that a failure becomes an exception. selectedIds works from index rows;
 * selectedRecord and selectedRecords load entries and check kind and day again on what was loaded.
 * A record that fails to load goes into the caller's report, which must be non-null and outlive
 * the coroutine. The file steps run open, write, commit.
 */
#include "core/interop/export_selection.h"

#include "core/util/atomic_file.h"

#include <QHash>

namespace export_selection {

namespace {

[[noreturn]] void throwWriteError(const QSaveFile& file)
{
    throw FileWriteError(
        QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()).toStdString());
}

} // namespace

// The arguments are taken by value so that the coroutine's frame owns them across each co_await.
QCoro::Task<QStringList> selectedIds(std::shared_ptr<Store> store, QString kind, ExportSelection selection)
{
    QStringList ids;
    // An id list settles the result alone; day and archived are not consulted in this branch.
    if (!selection.ids.isEmpty()) {
        // The active rows in one look-up; only the ids it does not find (archived or gone) are asked one by one.
        const auto activeRows = co_await store->index()->getRecordsByIds(selection.ids);
        QHash<QString, QString> activeTypes;
        for (const auto& row : activeRows)
            activeTypes.insert(row->id(), row->type());
        // Walking the given ids rather than the rows keeps their order and their repeats: a, b, a
        // gives a twice when both are of the kind.
        for (const QString& id : selection.ids) {
            auto type = activeTypes.constFind(id);
            if (type == activeTypes.cend()) {
                const auto row = co_await store->getIndexRecord(id);
                if (row && row->type() == kind)
                    ids.append(id);
            } else if (*type == kind) {
                ids.append(id);
            }
        }
        co_return ids;
    }
    if (selection.day) {
        const QDate day = *selection.day;
        const auto rows = co_await store->getIndexRecordsByDate(day.year(), day.month(), day.day());
        for (const auto& row : rows) {
            if (row->type() == kind)
                ids.append(row->id());
        }
    } else {
        const auto rows = co_await store->index()->getRecordsByType(kind);
        for (const auto& row : rows)
            ids.append(row.id);
    }
    // Archived rows follow the active ones and are not narrowed to the day here; that waits for
    // the loaded record.
    if (selection.archived) {
        const auto archived = co_await store->searchRecordsByTitle(QString(), 0);
        for (const auto& row : archived) {
            if (row.type == kind)
                ids.append(row.id);
        }
    }
    co_return ids;
}

QCoro::Task<KSRecordPtr> selectedRecord(std::shared_ptr<Store> store, QString id, QString kind,
                                        ExportSelection selection, ExportReport* report)
{
    KSRecordPtr record;
    try {
        record = co_await store->getRecord(id);
    } catch (const RecordLoadError& error) {
        report->problems.append({ id, QString::fromUtf8(error.what()) });
    }
    // A failed load left the pointer null, so it leaves by the same exit as a record of another
    // kind.
    if (!record || record->type() != kind)
        co_return KSRecordPtr();
    if (selection.day
        && QDate(record->createYear(), record->createMonth(), record->createDay()) != *selection.day)
        co_return KSRecordPtr();
    co_return record;
}

QCoro::Task<QList<KSRecordPtr>> selectedRecords(std::shared_ptr<Store> store, QStringList ids, QString kind,
                                                ExportSelection selection, ExportReport* report)
{
    QList<IndexRecordPtr> rows;
    rows.reserve(ids.size());
    // The rows carry just the id and kind, which spares an index query.
    for (const QString& id : ids)
        rows.append(IndexRecord::fromRow(id, {}, {}, kind, 0, 0, 0, 0, 0, true));
    RecordListing listing = co_await store->loadListedRecords(std::move(rows));
    // Appended, so one report can gather the problems of several batches.
    report->problems.append(listing.problems);
    QList<KSRecordPtr> records;
    records.reserve(listing.records.size());
    for (KSRecordPtr& record : listing.records) {
        if (record->type() != kind)
            continue;
        if (selection.day
            && QDate(record->createYear(), record->createMonth(), record->createDay()) != *selection.day)
            continue;
        records.append(std::move(record));
    }
    co_return records;
}

void openOrThrow(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly))
        throwWriteError(file);
}

void writeOrThrow(QSaveFile& file, const QByteArray& bytes)
{
    // A short write counts as a failure too: 1000 of 4096 bytes accepted throws.
    if (file.write(bytes) != bytes.size())
        throwWriteError(file);
}

// The target file keeps its old content until this succeeds.
void commitOrThrow(QSaveFile& file)
{
    if (!file.commit())
        throwWriteError(file);
}

} // namespace export_selection
