#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;

// A text field drawn as an outlined box with its caption above the text, as the search field is.
// The line edit carries the caption as its accessible name; a click on the caption focuses it.
class OutlinedTextField final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutlinedTextField)

public:
    OutlinedTextField(const QString& caption, QWidget* parent = nullptr);

    QString caption() const;
    QString text() const;
    QLineEdit* lineEdit() const { return _edit; }

private:
    QLabel* _caption;
    QLineEdit* _edit;
};
