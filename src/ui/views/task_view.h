#pragma once

#include "core/records/task_record.h"
#include "ui/views/record_view.h"

// The card of a task; its body has the tabs "Details", "Notes", "Attachments" and "Links".
class TaskView : public RecordView
{
    Q_OBJECT

public:
    explicit TaskView(std::shared_ptr<Task> task, bool expanded = false, QWidget* parent = nullptr);

    static RecordKindLook kindLook();
    std::shared_ptr<Task> task() const { return _task; }

protected:
    QWidget* createContent() override;

private:
    std::shared_ptr<Task> _task;
};
