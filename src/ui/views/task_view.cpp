/*
 * Builds a task's card from RecordView plus a tabbed body.
 */
#include "ui/views/task_view.h"

#include "ui/views/details_tab.h"
#include "ui/widgets/views/record_tabs.h"

// Bases are initialised before members, so RecordView reads task before it is moved into _task.
TaskView::TaskView(std::shared_ptr<Task> task, bool expanded, QWidget* parent)
    : RecordView(task, expanded, kindLook(), parent)
    , _task(std::move(task))
{ }

RecordKindLook TaskView::kindLook()
{
    return { QStringLiteral("Task"), QStringLiteral("task"), true };
}

QWidget* TaskView::createContent()
{
    auto* tabs = new RecordTabs;
    tabs->addTab(new DetailsTab(_task), tr("Details"));
    tabs->addSharedTabs(_task);
    return tabs;
}
