#include "ui/views/project_view.h"

ProjectView::ProjectView(std::shared_ptr<Project> project, bool expanded, QWidget* parent)
    : RecordView(project, expanded, kindLook(), parent)
    , _project(std::move(project))
{ }

RecordKindLook ProjectView::kindLook()
{
    return { QStringLiteral("Project"), QStringLiteral("work"), true };
}
