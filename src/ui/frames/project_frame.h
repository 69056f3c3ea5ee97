#pragma once

#include "ui/frames/completed_list_frame.h"

// The projects page: the open or the completed projects, oldest first. A project added here is
// written at once, before its card shows. A project completed or reopened on its card leaves the
// list once it is saved.
class ProjectFrame final : public CompletedListFrame
{
    Q_OBJECT

public:
    explicit ProjectFrame(QWidget* parent = nullptr);

    QCoro::Task<void> _fetchAllProjects() { return readList(); }
    QCoro::Task<void> _addProject();

signals:
    void projectAdded();

protected:
    QCoro::Task<QList<IndexRecordPtr>> listRows(std::shared_ptr<Store> store, bool completed) override;
    void addRecord() override;
    QString emptyText(bool completed) const override;
    std::optional<bool> completionOf(const KSRecord& record) const override;
};
