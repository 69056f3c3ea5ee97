#pragma once

#include "core/records/project_record.h"
#include "ui/views/record_view.h"

// The card of a project; its body has the tabs "Project", "Tasks", "Notes", "Members",
// "Attachments" and "Links".
class ProjectView : public RecordView
{
    Q_OBJECT

public:
    explicit ProjectView(std::shared_ptr<Project> project, bool expanded = false, QWidget* parent = nullptr);

    static RecordKindLook kindLook();
    std::shared_ptr<Project> project() const { return _project; }

protected:
    QWidget* createContent() override;

private:
    std::shared_ptr<Project> _project;
};
