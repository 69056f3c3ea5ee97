#pragma once

#include "core/records/meeting_record.h"
#include "ui/views/record_view.h"

// The card of a meeting; its body has the tabs "Notes", "Agenda", "Attendees", "Tasks",
// "Attachments" and "Links".
class MeetingView : public RecordView
{
    Q_OBJECT

public:
    explicit MeetingView(std::shared_ptr<Meeting> meeting, bool expanded = false, QWidget* parent = nullptr);

    static RecordKindLook kindLook();
    std::shared_ptr<Meeting> meeting() const { return _meeting; }

protected:
    QWidget* createContent() override;

private:
    std::shared_ptr<Meeting> _meeting;
};
