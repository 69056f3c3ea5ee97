#pragma once

#include "records/task_record.h"
#include "views/record_view.h"

// The card of a task.
class TaskView : public RecordView
{
    Q_OBJECT

public:
    explicit TaskView(std::shared_ptr<Task> task, bool expanded = false, QWidget* parent = nullptr);

    static RecordKindLook kindLook();
    std::shared_ptr<Task> task() const { return _task; }

private:
    std::shared_ptr<Task> _task;
};
