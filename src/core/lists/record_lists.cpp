#include "core/lists/record_lists.h"

#include "core/app/app_logger.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"

#include <QSet>

namespace lists {
namespace {

const QStringList kOwnerTags { LinkTag::ProjectTask, LinkTag::MeetingTask };

// Leaves out the tasks that an active project or meeting owns, asking the index once for the
// whole list; other records pass.
QCoro::Task<RecordListing> withoutOwnedTasks(std::shared_ptr<Store> store, RecordListing listing)
{
    QStringList taskIds;
    for (const KSRecordPtr& record : listing.records) {
        if (std::dynamic_pointer_cast<Task>(record))
            taskIds.append(record->id());
    }
    if (taskIds.isEmpty())
        co_return listing;
    const QSet<QString> owned = co_await store->getTargetIdsLinkedWithTags(taskIds, kOwnerTags);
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
    RecordListing listing = co_await store->listRecordsByDate(day.year(), day.month(), day.day());
    co_return co_await withoutOwnedTasks(std::move(store), std::move(listing));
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
