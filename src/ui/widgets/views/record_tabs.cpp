/*
 * Creates the tabs that record cards share; addTab() makes the tab widget the parent of each view,
 * so the returned pointers are not the caller's to delete.
 */
#include "ui/widgets/views/record_tabs.h"

#include "ui/widgets/views/attachment_view.h"
#include "ui/widgets/views/links_view.h"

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

LinksView* RecordTabs::addLinksTab(KSRecordPtr record)
{
    auto* view = new LinksView(std::move(record));
    addTab(view, tr("Links"));
    return view;
}
