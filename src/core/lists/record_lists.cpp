#include "core/lists/record_lists.h"

#include "core/app/app_logger.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"

#include <QSet>

namespace lists {
namespace {

const QStringList kOwnerTags { LinkTag::ProjectTask, LinkTag::MeetingTask };

// The ids among the task ids that an active project or meeting owns, asked of the index once for
// the whole list.
QCoro::Task<QSet<QString>> ownedTaskIds(const std::shared_ptr<Store>& store, QStringList taskIds)
{
    if (taskIds.isEmpty())
        co_return {};
    co_return co_await store->getTargetIdsLinkedWithTags(std::move(taskIds), kOwnerTags);
}

// Leaves out the tasks that an active project or meeting owns; other records pass.
QCoro::Task<RecordListing> withoutOwnedTasks(std::shared_ptr<Store> store, RecordListing listing)
{
    QStringList taskIds;
    for (const KSRecordPtr& record : listing.records) {
        if (std::dynamic_pointer_cast<Task>(record))
            taskIds.append(record->id());
    }
    const QSet<QString> owned = co_await ownedTaskIds(store, std::move(taskIds));
    listing.records.removeIf([&owned](const KSRecordPtr& record) { return owned.contains(record->id()); });
    co_return listing;
}

template<typename Kind> void keepCompleted(RecordListing& listing, bool completed)
{
    listing.records.removeIf([completed](const KSRecordPtr& record) {
        const auto kind = std::dynamic_pointer_cast<Kind>(record);
        return !kind || kind->completed() != completed;
    });
}

} // namespace

QCoro::Task<RecordListing> journalDay(std::shared_ptr<Store> store, QDate day)
{
    QList<IndexRecordPtr> rows = co_await journalDayRows(store, day);
    co_return co_await store->loadListedRecords(std::move(rows));
}

QCoro::Task<QList<IndexRecordPtr>> journalDayRows(std::shared_ptr<Store> store, QDate day, int newest)
{
    QList<IndexRecordPtr> rows
        = co_await store->getIndexRecordsByDate(day.year(), day.month(), day.day(), newest);
    QStringList taskIds;
    for (const IndexRecordPtr& row : rows) {
        if (row->type() == RecordKind::Task)
            taskIds.append(row->id());
    }
    // Owned tasks are left out before their entry files are read.
    const QSet<QString> owned = co_await ownedTaskIds(store, std::move(taskIds));
    rows.removeIf([&owned](const IndexRecordPtr& row) { return owned.contains(row->id()); });
    co_return rows;
}

QCoro::Task<RecordListing> standaloneTasks(std::shared_ptr<Store> store, bool completed)
{
    RecordListing listing = co_await store->listRecordsByType(RecordKind::Task);
    keepCompleted<Task>(listing, completed);
    co_return co_await withoutOwnedTasks(std::move(store), std::move(listing));
}

QCoro::Task<RecordListing> projects(std::shared_ptr<Store> store, bool completed)
{
    RecordListing listing = co_await store->listRecordsByType(RecordKind::Project);
    keepCompleted<Project>(listing, completed);
    co_return listing;
}

void logProblems(const RecordListing& listing, const Logger& logger)
{
    for (const auto& problem : listing.problems)
        logger.error(problem.message);
}

} // namespace lists
