/*
 * Supplies the tasks page with its rows and empty texts, and adds new tasks to the list.
 */
#include "ui/frames/tasks_frame.h"

#include "core/lists/record_lists.h"
#include "core/records/task_record.h"
#include "ui/frames/record_list.h"
#include "ui/frames/store_after_save.h"

#include <QTimer>

TasksFrame::TasksFrame(QWidget* parent)
    : CompletedListFrame(tr("Tasks"), QStringLiteral("TasksFrame"), parent)
{
    setObjectName(QStringLiteral("tasksFrame"));
    // Waits for the event loop, so the page is fully constructed when reading starts; it is
    // dropped if the page goes first.
    QTimer::singleShot(0, this, &TasksFrame::startReading);
}

QCoro::Task<QList<IndexRecordPtr>> TasksFrame::listRows(std::shared_ptr<Store> store, bool completed)
{
    co_return co_await lists::standaloneTaskRows(std::move(store), completed);
}

QString TasksFrame::emptyText(bool completed) const
{
    return completed ? tr("No completed tasks.") : tr("No open tasks.");
}

void TasksFrame::_addTaskView()
{
    auto task = std::make_shared<Task>();
    // Through the setter, so the task writes itself even if the user never edits it.
    task->setTitle(QStringLiteral("Task"));
    storeAfterEachSave(task, loggerName(), RecordKind::Task);
    // The row count is the position past the last row, so the card goes to the end.
    recordList()->addNew(task, recordList()->count());
}
