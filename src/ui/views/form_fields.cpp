/*
 * Builds the card, the borderless look and the captioned field from which the record tabs are put
 * together.
 */
#include "ui/views/form_fields.h"

#include "ui/theme/scaled_font.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace form_fields {

QFrame* createCard(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setProperty("orlythRole", QStringLiteral("card"));
    return card;
}

void makeBorderless(QWidget* field)
{
    // The bottom line takes its 2px even without focus and merely changes colour, so the field
    // does not jump when it gets the keyboard. The selectors match line edits and combo boxes
    // only.
    field->setStyleSheet(
        QStringLiteral("QLineEdit, QComboBox { border: none; border-bottom: 2px solid transparent;"
                       " background: transparent; padding: 4px 0; }"
                       "QLineEdit:focus, QComboBox:focus { border-bottom-color: palette(highlight); }"));
}

QWidget* labelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* caption = new QLabel(label, box);
    caption->setFont(scaledFont(caption->font(), 0.85));
    caption->setForegroundRole(QPalette::PlaceholderText);
    caption->setBuddy(field);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(caption);
    // Adding the field to the layout makes box its parent, so callers may create it without one.
    layout->addWidget(field);
    return box;
}

} // namespace form_fields
