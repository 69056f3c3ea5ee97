#pragma once

#include "core/records/ks_record.h"
#include "ui/widgets/views/notes_view.h"

#include <QTabWidget>

#include <memory>

class AttachmentsView;
class LinksView;

// The tab bar of a record card's body with the tabs every kind shares: "Notes", "Attachments"
// and "Links". Kind views add their own tabs before or between them. A new RecordTabs shows its
// first tab, so a body built afresh starts on it.
class RecordTabs final : public QTabWidget
{
    Q_OBJECT

public:
    explicit RecordTabs(QWidget* parent = nullptr);

    // For any record kind with notes() and setNotes().
    template<typename RecordType> NotesView* addNotesTab(std::shared_ptr<RecordType> record)
    {
        NotesView* view = NotesView::forRecord(std::move(record));
        addTab(view, tr("Notes"));
        return view;
    }
    AttachmentsView* addAttachmentsTab(KSRecordPtr record);
    LinksView* addLinksTab(KSRecordPtr record);
    // "Notes", "Attachments" and "Links", in that order: the last tabs of every kind.
    template<typename RecordType> void addSharedTabs(const std::shared_ptr<RecordType>& record)
    {
        addNotesTab(record);
        addAttachmentsTab(record);
        addLinksTab(record);
    }
};
