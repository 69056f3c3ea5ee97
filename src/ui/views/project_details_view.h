#pragma once

#include "core/records/project_record.h"

#include <QFrame>

class QPlainTextEdit;

// The "Project" tab: the project's description in a field of at most 14 lines. Every change of
// the field, and every move of its cursor, sets the description through the project's setter;
// a change made in another view of the project shows at once.
class ProjectDetailsView final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectDetailsView)

public:
    static constexpr int kMaxLines = 14;

    explicit ProjectDetailsView(ProjectPtr project, QWidget* parent = nullptr);

    QPlainTextEdit* descriptionField() const { return _descriptionController; }

private:
    ProjectPtr _project;
    QPlainTextEdit* _descriptionController;
};
