#pragma once

class QFrame;
class QString;
class QWidget;

// Pieces the record forms share.
namespace form_fields {

// A card in the theme's card colour.
QFrame* createCard(QWidget* parent);
// The field shows no frame; a line under it marks it while it has the keyboard.
void makeBorderless(QWidget* field);
// A small caption above a field, as a labelled text field shows it; the caption is the field's buddy.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent);

} // namespace form_fields
