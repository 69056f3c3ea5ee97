#pragma once

#include "core/records/record_set.h"

#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// "Record Sets": edits the configuration's list of record sets. The selected record set may be a
// new one that exists only here until "Save".
class RecordSetTab final : public QWidget
{
    Q_OBJECT
public:
    // Asks the user for a directory, starting at the given path; empty when cancelled.
    using DirectoryPicker = std::function<QString(QWidget* parent, const QString& startPath)>;

    explicit RecordSetTab(QWidget* parent = nullptr);

    const RecordSet& selectedRecordSet() const { return _selected; }
    QComboBox* recordSetBox() const { return _recordSetBox; }
    QLineEdit* nameField() const { return _nameField; }
    QLineEdit* pathField() const { return _pathField; }
    QToolButton* pickDirectoryButton() const { return _pickButton; }
    QPushButton* saveButton() const { return _saveButton; }
    QPushButton* createNewButton() const { return _createNewButton; }
    QPushButton* deleteButton() const { return _deleteButton; }
    QLabel* formMessage() const { return _formMessage; }

    // Replaces the platform's directory picker (tests); an empty function restores it.
    static void setDirectoryPicker(DirectoryPicker picker);

private:
    void _loadRecordSets();
    void _fillForm();
    void _onRecordSetChanged(int index);
    void _onPickDirectory();
    void _onSave();
    void _onCreateNew();
    void _onNameChanged(const QString& name);
    QString _proposedFolder(const QString& name) const;
    void _onDelete();
    void _selectFirst();
    void _showMessage(const QString& text);

    RecordSet _selected;
    // The folder proposed for a new record set; it follows the name until the user edits the path.
    QString _proposedPath;
    QComboBox* _recordSetBox;
    QLineEdit* _nameField;
    QLineEdit* _pathField;
    QToolButton* _pickButton;
    QPushButton* _saveButton;
    QPushButton* _createNewButton;
    QPushButton* _deleteButton;
    QLabel* _formMessage;
};
