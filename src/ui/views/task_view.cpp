#include "views/task_view.h"

TaskView::TaskView(std::shared_ptr<Task> task, bool expanded, QWidget* parent)
    : RecordView(task, expanded, kindLook(), parent)
    , _task(std::move(task))
{
}

RecordKindLook TaskView::kindLook()
{
    return { QStringLiteral("Task"), QStringLiteral("task"), true };
}
