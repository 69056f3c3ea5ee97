/*
 * Builds the journal day, standalone task and project lists in two steps: rows from the index,
 * then the entry files behind them. Tasks owned by a project or meeting are left out at the row
 * step, so their files are not loaded. Lists split by completion are checked again after loading,
 * because a file can differ from what the index last saw, and such files are handed back to the
 * store. Entries that fail to load are reported in the listing beside the records that did.
 */
#include "core/lists/record_lists.h"

#include "core/app/app_logger.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"

#include <QSet>

#include <optional>

namespace lists {
namespace {

// Shared by the journal day and the standalone tasks, so both use the same links to decide that a
// task is owned.
const QStringList kOwnerTags { LinkTag::ProjectTask, LinkTag::MeetingTask };

// The ids among the task ids that an active project or meeting owns, asked of the index once for
// the whole list.
QCoro::Task<QSet<QString>> ownedTaskIds(const std::shared_ptr<Store>& store, QStringList taskIds)
{
    // A day without tasks needs no ownership query.
    if (taskIds.isEmpty())
        co_return {};
    co_return co_await store->getTargetIdsLinkedWithTags(std::move(taskIds), kOwnerTags);
}

// Only tasks and projects have the flag; nothing is returned for other kinds, which lets the
// caller tell "not completed" from "cannot be completed".
std::optional<bool> completedFlagOf(const KSRecord& record)
{
    if (const auto* task = dynamic_cast<const Task*>(&record))
        return task->completed();
    if (const auto* project = dynamic_cast<const Project*>(&record))
        return project->completed();
    return std::nullopt;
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
    // Removing in place keeps the remaining rows in the order the store gave.
    rows.removeIf([&owned](const IndexRecordPtr& row) { return owned.contains(row->id()); });
    co_return rows;
}

QCoro::Task<RecordListing> standaloneTasks(std::shared_ptr<Store> store, bool completed)
{
    QList<IndexRecordPtr> rows = co_await standaloneTaskRows(store, completed);
    co_return co_await loadCompletedRows(std::move(store), std::move(rows), completed);
}

QCoro::Task<QList<IndexRecordPtr>> standaloneTaskRows(std::shared_ptr<Store> store, bool completed)
{
    ListSelection selection;
    selection.type = RecordKind::Task;
    selection.completed = completed;
    // Here the owner tags go into the selection itself, so no second query is needed as for a
    // journal day.
    selection.ownerTags = kOwnerTags;
    co_return co_await store->getListedRecords(std::move(selection));
}

QCoro::Task<RecordListing> projects(std::shared_ptr<Store> store, bool completed)
{
    QList<IndexRecordPtr> rows = co_await projectRows(store, completed);
    co_return co_await loadCompletedRows(std::move(store), std::move(rows), completed);
}

QCoro::Task<QList<IndexRecordPtr>> projectRows(std::shared_ptr<Store> store, bool completed)
{
    ListSelection selection;
    selection.type = RecordKind::Project;
    selection.completed = completed;
    co_return co_await store->getListedRecords(std::move(selection));
}

QCoro::Task<RecordListing> loadCompletedRows(std::shared_ptr<Store> store, QList<IndexRecordPtr> rows,
                                             bool completed)
{
    RecordListing listing = co_await store->loadListedRecords(std::move(rows));
    QStringList changedFiles;
    listing.records.removeIf([&](const KSRecordPtr& record) {
        // A record without the flag falls back to the requested value and stays. When open tasks
        // are asked for and a loaded task says it is completed, true differs from false and the
        // record is removed.
        if (completedFlagOf(*record).value_or(completed) == completed)
            return false;
        // An edit not saved yet is no news to the index; a file another program wrote is.
        if (!record->isUnsaved())
            changedFiles.append(store->entryFilePath(*record));
        return true;
    });
    // Runs after the filtering, so the stale records are already out of this listing, and the
    // store is given all their files in one call.
    if (!changedFiles.isEmpty())
        co_await store->catchUpFiles(std::move(changedFiles));
    co_return listing;
}

void logProblems(const RecordListing& listing, const Logger& logger)
{
    for (const auto& problem : listing.problems)
        logger.error(problem.message);
}

} // namespace lists
