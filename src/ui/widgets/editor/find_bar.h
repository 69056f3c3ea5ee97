#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QTextEdit;

// A one-line bar that finds text in a text edit: Enter finds the next match, Shift+Enter the
// previous one, both wrapping around; Escape closes the bar and returns to the text.
class FindBar final : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(QTextEdit* target, QWidget* parent = nullptr);

    // Shows the bar with the field focused, filled with the selected text if there is some.
    void open();
    void dismiss();
    // Selects the next (or previous) match in the target; false when there is none.
    bool find(bool backward = false);

    QLineEdit* field() const { return _field; }
    QLabel* status() const { return _status; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTextEdit* _target;
    QLineEdit* _field;
    QLabel* _status;
};
