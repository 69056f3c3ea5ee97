#include "ui/views/project_view.h"

#include "ui/widgets/views/record_tabs.h"

ProjectView::ProjectView(std::shared_ptr<Project> project, bool expanded, QWidget* parent)
    : RecordView(project, expanded, kindLook(), parent)
    , _project(std::move(project))
{ }

RecordKindLook ProjectView::kindLook()
{
    return { QStringLiteral("Project"), QStringLiteral("work"), true };
}

QWidget* ProjectView::createContent()
{
    auto* tabs = new RecordTabs;
    tabs->addSharedTabs(_project);
    return tabs;
}
