/*
 * Builds a small form whose fields depend on the record kind and turns its input into a stored
 * record. The constructor makes an empty record of the kind and one text field per caption, and
 * each edit rechecks whether "Create" may be pressed. Accepting copies the trimmed texts into the
 * record, and the coroutine that opened the dialog saves that record after the dialog has
 * finished. The record is shared between dialog and coroutine, so it can be saved when the dialog
 * is gone.
 */
#include "ui/widgets/dialogs/create_record_dialog.h"

#include "core/records/person_record.h"
#include "ui/widgets/dialogs/modal_wait.h"
#include "ui/widgets/outlined_text_field.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int kDialogWidth = 440;
// The box height is this plus one field height per caption: 170 + 2 * 72 = 314 for a person, 170 +
// 72 = 242 for the other kinds.
constexpr int kFixedHeight = 170;
constexpr int kFieldHeight = 72;

// The order is binding: _applyFields() reads the fields by index, so a person's first name must
// stay at 0 and the last name at 1. An unknown key gets the single "Title" caption here and is
// rejected later by _createEmptyRecord().
QStringList captionsFor(const QString& kind)
{
    if (kind == QStringLiteral("person"))
        return { QObject::tr("First Name"), QObject::tr("Last Name") };
    if (kind == QStringLiteral("organization"))
        return { QObject::tr("Name") };
    return { QObject::tr("Title") };
}

} // namespace

KSRecordPtr CreateRecordDialog::_createEmptyRecord(const QString& kind)
{
    static const QStringList kinds
        = { RecordKind::Note, RecordKind::Person, RecordKind::Meeting, RecordKind::Task };
    // Tested apart from the list because the key is spelled out here and mapped to
    // RecordKind::Org, while the listed kinds are passed on unchanged.
    if (kind == QStringLiteral("organization"))
        return KSRecord::newRecord(RecordKind::Org);
    if (kinds.contains(kind))
        return KSRecord::newRecord(kind);
    throw std::invalid_argument("Unknown record type");
}

QString CreateRecordDialog::titleFor(const QString& kind)
{
    if (kind.isEmpty())
        return QStringLiteral("Create ");
    // Only the first character changes, so "meeting" gives "Create Meeting".
    return QStringLiteral("Create ") + kind.left(1).toUpper() + kind.mid(1);
}

CreateRecordDialog::CreateRecordDialog(const QString& kind, QWidget* parent)
    : RoundedDialog(
        QSize(kDialogWidth, kFixedHeight + kFieldHeight * static_cast<int>(captionsFor(kind).size())), parent)
    , _kind(kind)
    , _record(_createEmptyRecord(kind))
{
    setObjectName(QStringLiteral("createRecordDialog"));
    setWindowTitle(titleFor(_kind));
    setAccessibleName(titleFor(_kind));

    auto* title = new QLabel(titleFor(_kind), this);
    title->setObjectName(QStringLiteral("createRecordTitle"));
    title->setProperty("orlythRole", QStringLiteral("dialogTitle"));
    title->setTextFormat(Qt::PlainText);
    contentLayout()->addWidget(title);

    auto* buttons = new QDialogButtonBox(this);
    _cancelButton = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    _cancelButton->setObjectName(QStringLiteral("cancelButton"));
    _cancelButton->setAutoDefault(false);
    _createButton = buttons->addButton(tr("Create"), QDialogButtonBox::AcceptRole);
    _createButton->setObjectName(QStringLiteral("createButton"));
    _createButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The buttons already exist at this point because the lambda uses _createButton; they still
    // come last in the layout, below the stretch.
    for (const QString& caption : captionsFor(_kind)) {
        auto* field = new OutlinedTextField(caption, this);
        connect(field->lineEdit(), &QLineEdit::textChanged, this,
                [this] { _createButton->setEnabled(_fieldsFilled()); });
        contentLayout()->addWidget(field);
        _fields.append(field);
    }
    contentLayout()->addStretch(1);
    contentLayout()->addWidget(buttons);
    _createButton->setEnabled(false);
    setFocusProxy(_fields.first()->lineEdit());
    _fields.first()->lineEdit()->setFocus(Qt::OtherFocusReason);
}

bool CreateRecordDialog::_fieldsFilled() const
{
    // Text of blanks alone counts as empty, in line with the trimming in _applyFields().
    return std::all_of(_fields.begin(), _fields.end(),
                       [](const OutlinedTextField* field) { return !field->text().trimmed().isEmpty(); });
}

void CreateRecordDialog::_applyFields()
{
    // The record's own type decides here, not _kind; index 1 exists because the "person" key
    // yields both a Person and two captions.
    if (auto* person = dynamic_cast<Person*>(_record.get())) {
        person->setFirstName(_fields.at(0)->text().trimmed());
        person->setLastName(_fields.at(1)->text().trimmed());
    } else {
        _record->setTitle(_fields.at(0)->text().trimmed());
    }
}

void CreateRecordDialog::accept()
{
    // Enter reaches the default button even while it waits for the fields.
    if (!_fieldsFilled())
        return;
    _applyFields();
    RoundedDialog::accept();
}

QCoro::Task<KSRecordPtr> CreateRecordDialog::show(QWidget* parent, QString kind)
{
    auto* dialog = new CreateRecordDialog(kind, parent);
    // The dialog deletes itself when it closes; the record outlives it here.
    const KSRecordPtr record = dialog->record();
    const int result = co_await openAndWait(dialog);
    if (result != QDialog::Accepted)
        co_return KSRecordPtr();
    // Saving comes after the dialog has closed; if it throws, the exception reaches the awaiting
    // caller and no record is returned.
    co_await record->save();
    co_return record;
}
