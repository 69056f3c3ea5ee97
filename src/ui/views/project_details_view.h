#pragma once

#include "core/records/project_record.h"
#include "ui/widgets/views/record_follower.h"

#include <QFrame>

class EmbeddedItemsView;
class QCheckBox;
class QPlainTextEdit;

// The "Project" tab: the project's "Completed" box and its description in a field of at most 14
// lines, and the project's own list of tasks when it holds any. Every change of the field, and
// every move of its cursor, sets the description through the project's setter; a change made in
// another view of the project shows at once.
class ProjectDetailsView final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectDetailsView)

public:
    static constexpr int kMaxLines = 14;

    explicit ProjectDetailsView(ProjectPtr project, QWidget* parent = nullptr);

    QPlainTextEdit* descriptionField() const { return _descriptionController; }
    QCheckBox* completedBox() const { return _completed; }
    // Null when the project holds no items of its own.
    EmbeddedItemsView* projectTasks() const { return _projectTasks; }

private:
    ProjectPtr _project;
    QPlainTextEdit* _descriptionController;
    QCheckBox* _completed;
    EmbeddedItemsView* _projectTasks = nullptr;
    RecordFollower _follower;
};
