#pragma once

#include "ui/widgets/dialogs/rounded_dialog.h"

#include <QString>

class QComboBox;

// The record-set chooser: switches the program to another record set. The store of the chosen set
// opens in the background; the pages that listen for store changes reload once it has opened. If
// it cannot be opened, the error is logged with its path and the previous record set stays current.
class RecordSetDialog final : public RoundedDialog
{
    Q_OBJECT
public:
    explicit RecordSetDialog(QWidget* parent = nullptr);

    QComboBox* recordSetBox() const { return _recordSetBox; }
    const QString& selectedId() const { return _selectedId; }

private:
    void _loadRecordSets();
    void _onRecordSetChanged(int index);

    QComboBox* _recordSetBox;
    QString _selectedId;
};
