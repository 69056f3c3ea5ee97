#pragma once

#include "ui/widgets/dialogs/rounded_dialog.h"

#include <QString>

class QComboBox;
class QPushButton;

// The record-set chooser: switches the program to another record set once the user presses
// "Open" (or Enter); "Cancel" (or Escape) leaves the current one. The store of the chosen set
// opens in the background; the pages that listen for store changes reload once it has opened. If
// it cannot be opened, the error is logged with its path and the previous record set stays current.
class RecordSetDialog final : public RoundedDialog
{
    Q_OBJECT
public:
    explicit RecordSetDialog(QWidget* parent = nullptr);

    QComboBox* recordSetBox() const { return _recordSetBox; }
    QPushButton* openButton() const { return _openButton; }
    QPushButton* cancelButton() const { return _cancelButton; }
    const QString& selectedId() const { return _selectedId; }

private:
    void _loadRecordSets();
    void _onRecordSetChanged(int index);

    QComboBox* _recordSetBox;
    QPushButton* _openButton;
    QPushButton* _cancelButton;
    QString _selectedId;
};
