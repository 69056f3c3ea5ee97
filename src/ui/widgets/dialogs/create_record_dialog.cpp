#include "ui/widgets/dialogs/create_record_dialog.h"

#include "ui/views/record_view.h"
#include "ui/views/record_view_factory.h"
#include "ui/widgets/dialogs/modal_wait.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QSize kDialogBox(860, 760);

} // namespace

KSRecordPtr CreateRecordDialog::_createEmptyRecord(const QString& kind)
{
    static const QStringList kinds
        = { RecordKind::Note, RecordKind::Person, RecordKind::Meeting, RecordKind::Task };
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
    return QStringLiteral("Create ") + kind.left(1).toUpper() + kind.mid(1);
}

CreateRecordDialog::CreateRecordDialog(const QString& kind, QWidget* parent)
    : RoundedDialog(kDialogBox, parent)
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

    auto* scrollArea = new QScrollArea(this);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    _card = createRecordView(_record, true, content);
    if (_card) {
        column->addWidget(_card);
        column->addStretch(1);
    } else {
        auto* unknown = new QLabel(QStringLiteral("Unknown record type"), content);
        unknown->setAlignment(Qt::AlignCenter);
        column->addWidget(unknown, 1);
    }
    scrollArea->setWidget(content);
    contentLayout()->addWidget(scrollArea, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(tr("Close"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    contentLayout()->addWidget(buttons);
}

QCoro::Task<KSRecordPtr> CreateRecordDialog::show(QWidget* parent, QString kind)
{
    auto* dialog = new CreateRecordDialog(kind, parent);
    // However the dialog closes, the record it made is handed back.
    const KSRecordPtr record = dialog->record();
    co_await openAndWait(dialog);
    co_return record;
}
