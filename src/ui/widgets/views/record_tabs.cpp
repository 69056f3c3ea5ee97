#include "ui/widgets/views/record_tabs.h"

#include "ui/widgets/views/attachment_view.h"
#include "ui/widgets/views/card_heading.h"

#include <QLabel>
#include <QVBoxLayout>

RecordTabs::RecordTabs(QWidget* parent)
    : QTabWidget(parent)
{
    setDocumentMode(true);
}

AttachmentsView* RecordTabs::addAttachmentsTab(KSRecordPtr record)
{
    auto* view = new AttachmentsView(std::move(record));
    addTab(view, tr("Attachments"));
    return view;
}

QWidget* RecordTabs::addLinksTab(KSRecordPtr)
{
    auto* card = new QFrame;
    card->setProperty("orlythRole", QStringLiteral("card"));
    QLabel* heading = createCardHeading(tr("Links"), card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(heading);
    layout->addStretch(1);
    addTab(card, tr("Links"));
    return card;
}
