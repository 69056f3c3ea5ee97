#pragma once

#include "ui/interop/import_tally.h"
#include "ui/widgets/dialogs/rounded_dialog.h"

class QListWidget;
class QPushButton;
class QTableWidget;

// What an import would do, before anything is written: per kind, how many records it would create,
// update or skip, and every item it cannot read with its file, line and reason. "Import" accepts,
// "Cancel" rejects; the dialog itself writes nothing.
class ImportPreviewDialog final : public RoundedDialog
{
    Q_OBJECT
public:
    ImportPreviewDialog(const QList<FileImportItem>& items, QWidget* parent);

    QTableWidget* countsTable() const { return _counts; }
    QListWidget* failureList() const { return _failures; }
    QPushButton* importButton() const { return _importButton; }
    QPushButton* cancelButton() const { return _cancelButton; }

private:
    QTableWidget* _counts;
    QListWidget* _failures;
    QPushButton* _importButton;
    QPushButton* _cancelButton;
};
