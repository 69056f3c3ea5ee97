/*
 * Gives the project card its look and its body, a fresh set of tabs for each createContent() call,
 * all bound to the same shared project.
 */
#include "ui/views/project_view.h"

#include "ui/views/project_details_view.h"
#include "ui/widgets/views/linked_records_view.h"
#include "ui/widgets/views/record_tabs.h"

// The base takes a copy of the pointer first; only then is it moved into the member.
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
    // Made without a parent: _rebuildBody() of the base puts it into the card.
    auto* tabs = new RecordTabs;
    tabs->addTab(new ProjectDetailsView(_project), tr("Project"));
    tabs->addTab(new LinkedRecordsView(_project, LinkedRecordsKind::projectTasks()), tr("Tasks"));
    tabs->addNotesTab(_project);
    tabs->addTab(new LinkedRecordsView(_project, LinkedRecordsKind::members(QStringLiteral("ProjectView"))),
                 tr("Members"));
    tabs->addAttachmentsTab(_project);
    tabs->addLinksTab(_project);
    return tabs;
}
