#include "ui/views/project_details_view.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

ProjectDetailsView::ProjectDetailsView(ProjectPtr project, QWidget* parent)
    : QFrame(parent)
    , _project(std::move(project))
    , _descriptionController(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("projectDetailsView"));
    setProperty("orlythRole", QStringLiteral("card"));

    auto* inner = new QFrame(this);
    inner->setProperty("orlythRole", QStringLiteral("card"));
    auto* label = new QLabel(tr("Description"), inner);
    label->setProperty("orlythRole", QStringLiteral("fieldLabel"));
    label->setBuddy(_descriptionController);

    _descriptionController->setObjectName(QStringLiteral("descriptionField"));
    _descriptionController->setAccessibleName(tr("Description"));
    _descriptionController->setFrameShape(QFrame::NoFrame);
    _descriptionController->setTabChangesFocus(true);
    _descriptionController->setPlainText(_project->description());
    const QFontMetrics metrics(_descriptionController->font());
    const QMargins margins = _descriptionController->contentsMargins();
    _descriptionController->setMaximumHeight(
        kMaxLines * metrics.lineSpacing()
        + 2 * static_cast<int>(_descriptionController->document()->documentMargin()) + margins.top()
        + margins.bottom());

    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(12, 8, 12, 8);
    innerLayout->addWidget(label);
    innerLayout->addWidget(_descriptionController);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(inner);
    layout->addStretch(1);

    const auto writeDescription = [this] { _project->setDescription(_descriptionController->toPlainText()); };
    connect(_descriptionController, &QPlainTextEdit::textChanged, this, writeDescription);
    connect(_descriptionController, &QPlainTextEdit::cursorPositionChanged, this, writeDescription);
    connect(_descriptionController, &QPlainTextEdit::selectionChanged, this, writeDescription);
}
