#include "core/lists/record_lists.h"

#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/store/store.h"

namespace lists {
namespace {

const QStringList kOwnerTags { LinkTag::ProjectTask, LinkTag::MeetingTask };

QCoro::Task<bool> isOwned(const std::shared_ptr<Store>& store, const QString& taskId)
{
    const auto owners = co_await store->getLinksByTargetIdAndTags(taskId, kOwnerTags);
    co_return !owners.isEmpty();
}

} // namespace

QCoro::Task<QList<KSRecordPtr>> journalDay(std::shared_ptr<Store> store, QDate day)
{
    const QList<KSRecordPtr> records = co_await store->getRecordsByDate(day.year(), day.month(), day.day());
    QList<KSRecordPtr> listed;
    for (const KSRecordPtr& record : records) {
        // GCC 12 cannot compile a co_await inside a condition.
        bool owned = false;
        if (std::dynamic_pointer_cast<Task>(record))
            owned = co_await isOwned(store, record->id());
        if (!owned)
            listed.append(record);
    }
    co_return listed;
}

QCoro::Task<QList<KSRecordPtr>> standaloneTasks(std::shared_ptr<Store> store, bool completed)
{
    const QList<KSRecordPtr> records = co_await store->getRecordsByType(RecordKind::Task);
    QList<KSRecordPtr> listed;
    for (const KSRecordPtr& record : records) {
        const auto task = std::dynamic_pointer_cast<Task>(record);
        if (!task || task->completed() != completed)
            continue;
        const bool owned = co_await isOwned(store, task->id());
        if (!owned)
            listed.append(record);
    }
    co_return listed;
}

QCoro::Task<QList<KSRecordPtr>> projects(std::shared_ptr<Store> store, bool completed)
{
    const QList<KSRecordPtr> records = co_await store->getRecordsByType(RecordKind::Project);
    QList<KSRecordPtr> listed;
    for (const KSRecordPtr& record : records) {
        const auto project = std::dynamic_pointer_cast<Project>(record);
        if (project && project->completed() == completed)
            listed.append(record);
    }
    co_return listed;
}

} // namespace lists
