#include "ui/views/project_details_view.h"

#include "ui/widgets/description_field.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

ProjectDetailsView::ProjectDetailsView(ProjectPtr project, QWidget* parent)
    : QFrame(parent)
    , _project(std::move(project))
    , _descriptionController(new DescriptionField(
          RecordText::of(_project, &Project::description, &Project::setDescription), kMaxLines, this))
{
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
    layout->addWidget(inner);
    layout->addStretch(1);
}
