#include "ui/views/meeting_view.h"

MeetingView::MeetingView(std::shared_ptr<Meeting> meeting, bool expanded, QWidget* parent)
    : RecordView(meeting, expanded, kindLook(), parent)
    , _meeting(std::move(meeting))
{ }

RecordKindLook MeetingView::kindLook()
{
    return { QStringLiteral("Meeting"), QStringLiteral("meeting_room"), true };
}
