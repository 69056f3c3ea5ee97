#pragma once

#include "ui/frames/completed_list_frame.h"

// The tasks page: the open or the completed tasks that belong to no active project or meeting,
// oldest first. A task added here is written by its own first save, about 2 seconds after its
// title is set, and again after each save.
class TasksFrame final : public CompletedListFrame
{
    Q_OBJECT

public:
    explicit TasksFrame(QWidget* parent = nullptr);

    QCoro::Task<void> _fetchAllTasks() { return readList(); }
    void _addTaskView();

protected:
    QCoro::Task<QList<IndexRecordPtr>> listRows(std::shared_ptr<Store> store, bool completed) override;
    void addRecord() override { _addTaskView(); }
    QString emptyText(bool completed) const override;
};
