/*
 * Builds the card of a meeting by giving the base class its look and, in createContent, the tabs
 * of its body.
 */
#include "ui/views/meeting_view.h"

#include "ui/views/agenda_tab.h"
#include "ui/widgets/views/linked_records_view.h"
#include "ui/widgets/views/record_tabs.h"

// Bases are initialised before members, so the base is given the pointer before the parameter is
// moved away.
MeetingView::MeetingView(std::shared_ptr<Meeting> meeting, bool expanded, QWidget* parent)
    : RecordView(meeting, expanded, kindLook(), parent)
    , _meeting(std::move(meeting))
{ }

RecordKindLook MeetingView::kindLook()
{
    return { QStringLiteral("Meeting"), QStringLiteral("meeting_room"), true };
}

// Needs _meeting, which is set only after the base constructor has finished.
QWidget* MeetingView::createContent()
{
    auto* tabs = new RecordTabs;
    tabs->addNotesTab(_meeting);
    tabs->addTab(new AgendaTab(_meeting), tr("Agenda"));
    tabs->addTab(new LinkedRecordsView(_meeting, LinkedRecordsKind::attendees()), tr("Attendees"));
    tabs->addTab(new LinkedRecordsView(_meeting, LinkedRecordsKind::meetingTasks()), tr("Tasks"));
    tabs->addAttachmentsTab(_meeting);
    tabs->addLinksTab(_meeting);
    return tabs;
}
