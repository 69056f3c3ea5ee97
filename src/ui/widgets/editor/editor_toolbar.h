#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class NotesTextEdit;
class QComboBox;
class QToolButton;

// The formatting toolbar of the notes editor. Buttons flow in centred rows that wrap, in groups
// separated by dividers: inline formats and colours; the heading style; lists and code block;
// quote and indentation; link, search and the clipboard. Buttons show the format at the cursor.
class EditorToolbar final : public QWidget
{
    Q_OBJECT

public:
    explicit EditorToolbar(NotesTextEdit* edit, QWidget* parent = nullptr);

    // The button with that name ("bold", "ordered", "link"...), for keyboard-free tests and styling.
    QToolButton* button(const QString& name) const { return _buttons.value(name); }
    QComboBox* headingChooser() const { return _heading; }

signals:
    void searchRequested();

private:
    QToolButton* _addButton(const QString& name, const QString& ligature, const QString& toolTip,
                            bool checkable = false);
    void _addDivider();
    void _pickColor(const std::string& key, const QString& title);
    void _editLink();
    void _updateState();

    NotesTextEdit* _edit;
    QHash<QString, QToolButton*> _buttons;
    QComboBox* _heading = nullptr;
};
