/*
 * Builds the tab's widgets once, in the constructor, and ties the completed box to the project in
 * both directions: a toggle is written through the follower, and a change the follower reports is
 * copied back into the box. The description field is bound to the project by a getter and a
 * setter, and the item list is made only for a project that holds items.
 */
#include "ui/views/project_details_view.h"

#include "ui/widgets/description_field.h"
#include "ui/widgets/views/embedded_items_view.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

ProjectDetailsView::ProjectDetailsView(ProjectPtr project, QWidget* parent)
    : QFrame(parent)
    , _project(std::move(project))
    , _descriptionController(new DescriptionField(
          RecordText::of(_project, &Project::description, &Project::setDescription), kMaxLines, this))
    , _completed(new QCheckBox(tr("Completed"), this))
    , _follower(*_project, [this] {
        // Without the blocker setChecked() would emit toggled, and a change that came from the
        // project would be written back to it as an edit.
        const QSignalBlocker blocker(_completed);
        _completed->setChecked(_project->completed());
    })
{
    _completed->setObjectName(QStringLiteral("projectCompletedBox"));
    // Set before the connection below, so showing the stored state writes nothing.
    _completed->setChecked(_project->completed());
    connect(_completed, &QCheckBox::toggled, this,
            [this](bool checked) { _follower.edit([&] { _project->setCompleted(checked); }); });

    setObjectName(QStringLiteral("projectDetailsView"));
    setProperty("orlythRole", QStringLiteral("card"));

    auto* inner = new QFrame(this);
    inner->setProperty("orlythRole", QStringLiteral("card"));
    auto* label = new QLabel(tr("Description"), inner);
    label->setProperty("orlythRole", QStringLiteral("fieldLabel"));
    label->setBuddy(_descriptionController);

    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(12, 8, 12, 8);
    innerLayout->addWidget(label);
    innerLayout->addWidget(_descriptionController);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(_completed);
    layout->addWidget(inner);
    // Only stored items are shown: no screen adds them to a project that has none.
    if (!_project->projectTasks().isEmpty()) {
        auto* tasksCard = new QFrame(this);
        tasksCard->setProperty("orlythRole", QStringLiteral("card"));
        _projectTasks = EmbeddedItemsView::forList(_project, tr("Project Items"), &Project::projectTasks,
                                                   &Project::setProjectTasks, tasksCard);
        auto* tasksLayout = new QVBoxLayout(tasksCard);
        tasksLayout->setContentsMargins(12, 8, 12, 8);
        tasksLayout->addWidget(_projectTasks);
        layout->addWidget(tasksCard, 1);
    }
    // Takes the spare height and keeps the box and the description at the top; a task card shares
    // that height with it.
    layout->addStretch(1);
}
