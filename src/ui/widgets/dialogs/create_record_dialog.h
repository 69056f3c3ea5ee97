#pragma once

#include "core/records/ks_record.h"
#include "ui/widgets/dialogs/rounded_dialog.h"

#include <QList>
#include <qcoro/qcorotask.h>

class OutlinedTextField;
class QPushButton;

// A modal dialog that asks for what a new record of a kind needs to be stored (a person's first
// and last names, any other kind's name) and makes the record from it. "Create" (Enter) stores
// the record and hands it back; it waits until every field holds text. "Cancel", Escape or any
// other way of closing stores nothing and hands back nothing. Deleted when closed.
class CreateRecordDialog final : public RoundedDialog
{
    Q_OBJECT

public:
    // Throws std::invalid_argument("Unknown record type") for a kind key outside the table.
    CreateRecordDialog(const QString& kind, QWidget* parent);

    // Opens the dialog over the calling screen and completes once it closes: with the new record,
    // stored, after "Create"; with null otherwise.
    static QCoro::Task<KSRecordPtr> show(QWidget* parent, QString kind);

    // "note", "organization", "person", "meeting" or "task"; throws for any other key.
    static KSRecordPtr _createEmptyRecord(const QString& kind);
    // "Create " and the kind key with its first character in upper case.
    static QString titleFor(const QString& kind);

    const QString& kind() const { return _kind; }
    // The record the dialog fills in; it holds the fields' texts once "Create" was chosen.
    KSRecordPtr record() const { return _record; }
    // In order: the first one has the keyboard when the dialog opens.
    const QList<OutlinedTextField*>& fields() const { return _fields; }
    QPushButton* createButton() const { return _createButton; }
    QPushButton* cancelButton() const { return _cancelButton; }

    void accept() override;

private:
    bool _fieldsFilled() const;
    void _applyFields();

    QString _kind;
    KSRecordPtr _record;
    QList<OutlinedTextField*> _fields;
    QPushButton* _createButton = nullptr;
    QPushButton* _cancelButton = nullptr;
};
