#pragma once

#include "core/interop/export_selection.h"
#include "ui/widgets/dialogs/rounded_dialog.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// The records an export starts from: the whole record set, or chosen ones (one card, a search's
// results) with the kinds among them.
struct ExportScope
{
    QStringList ids;
    QStringList kinds;
    QString description; // what the chosen records are, for the dialog's heading

    bool wholeSet() const { return ids.isEmpty(); }
};

// Asks how to export: the format (only those that hold a kind of the scope), one kind or all, for
// the whole set also one journal day and whether archived records are included, and the
// destination (a file, or a folder for Markdown). "Export" accepts; the dialog itself writes nothing.
class ExportDialog final : public RoundedDialog
{
    Q_OBJECT
public:
    ExportDialog(ExportScope scope, QWidget* parent);

    QString format() const;
    ExportSelection selection() const;
    QString destination() const;

    QComboBox* formatBox() const { return _formatBox; }
    QComboBox* kindBox() const { return _kindBox; }
    QCheckBox* dayBox() const { return _dayBox; }
    QDateEdit* dayEdit() const { return _dayEdit; }
    QCheckBox* archivedBox() const { return _archivedBox; }
    QLineEdit* destinationEdit() const { return _destinationEdit; }
    QPushButton* chooseButton() const { return _chooseButton; }
    QPushButton* exportButton() const { return _exportButton; }
    QPushButton* cancelButton() const { return _cancelButton; }

private:
    QStringList _kindsOf(const QString& format) const;
    void _onFormatChosen();
    void _updateExportButton();
    QCoro::Task<void> _chooseDestination();
    QString _defaultDestination() const;

    ExportScope _scope;
    QString _suggestedDestination;
    QComboBox* _formatBox;
    QComboBox* _kindBox;
    QCheckBox* _dayBox;
    QDateEdit* _dayEdit;
    QCheckBox* _archivedBox;
    QLineEdit* _destinationEdit;
    QPushButton* _chooseButton;
    QPushButton* _exportButton;
    QPushButton* _cancelButton;
};
