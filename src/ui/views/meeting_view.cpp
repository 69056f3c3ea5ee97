#include "ui/views/meeting_view.h"

#include "ui/widgets/views/record_tabs.h"

MeetingView::MeetingView(std::shared_ptr<Meeting> meeting, bool expanded, QWidget* parent)
    : RecordView(meeting, expanded, kindLook(), parent)
    , _meeting(std::move(meeting))
{ }

RecordKindLook MeetingView::kindLook()
{
    return { QStringLiteral("Meeting"), QStringLiteral("meeting_room"), true };
}

QWidget* MeetingView::createContent()
{
    auto* tabs = new RecordTabs;
    tabs->addSharedTabs(_meeting);
    return tabs;
}
