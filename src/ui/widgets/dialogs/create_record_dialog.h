#pragma once

#include "core/records/ks_record.h"
#include "ui/widgets/dialogs/rounded_dialog.h"

#include <qcoro/qcorotask.h>

class RecordView;

// A modal dialog that makes a new record of a kind and shows it in its kind's card, opened
// expanded, so the user fills it in; the record saves itself as it is edited. "Close", Escape or
// any other way of closing hands the new record back. Deleted when closed.
class CreateRecordDialog final : public RoundedDialog
{
    Q_OBJECT

public:
    // Throws std::invalid_argument("Unknown record type") for a kind key outside the table.
    CreateRecordDialog(const QString& kind, QWidget* parent);

    // Opens the dialog over the calling screen and completes with the new record once it closes.
    static QCoro::Task<KSRecordPtr> show(QWidget* parent, QString kind);

    // "note", "organization", "person", "meeting" or "task"; throws for any other key.
    static KSRecordPtr _createEmptyRecord(const QString& kind);
    // "Create " and the kind key with its first character in upper case.
    static QString titleFor(const QString& kind);

    const QString& kind() const { return _kind; }
    KSRecordPtr record() const { return _record; }
    RecordView* card() const { return _card; }

private:
    QString _kind;
    KSRecordPtr _record;
    RecordView* _card = nullptr;
};
