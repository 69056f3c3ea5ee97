/*
 * Stacks a caption label over a frameless line edit inside one frame. Caption and text are read
 * from these child widgets, so there is no second copy to keep in step.
 */
#include "ui/widgets/outlined_text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

OutlinedTextField::OutlinedTextField(const QString& caption, QWidget* parent)
    : QFrame(parent)
    , _caption(new QLabel(caption, this))
    , _edit(new QLineEdit(this))
{
    setProperty("orlythRole", QStringLiteral("outlinedField"));
    _caption->setProperty("orlythRole", QStringLiteral("fieldLabel"));
    _caption->setBuddy(_edit);
    _edit->setFrame(false);
    _edit->setAccessibleName(caption);
    // Focus given to the frame goes on to the line edit, so callers can treat the whole field as
    // one input.
    setFocusProxy(_edit);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 12, 4);
    column->setSpacing(0);
    column->addWidget(_caption);
    column->addWidget(_edit);
}

QString OutlinedTextField::caption() const
{
    return _caption->text();
}

QString OutlinedTextField::text() const
{
    return _edit->text();
}
