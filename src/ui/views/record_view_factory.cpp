/*
 * Picks the card widget for a record by its runtime class. createRecordView tries one cast after
 * another and builds the card of the first class that matches, while hasRecordView tests the same
 * six classes without building a widget. A new record class has to be added to both, or the answer
 * and the card will disagree.
 */
#include "ui/views/record_view_factory.h"

#include "ui/views/meeting_view.h"
#include "ui/views/note_view.h"
#include "ui/views/org_view.h"
#include "ui/views/person_view.h"
#include "ui/views/project_view.h"
#include "ui/views/task_view.h"

RecordView* createRecordView(const KSRecordPtr& record, bool expanded, QWidget* parent)
{
    if (auto task = std::dynamic_pointer_cast<Task>(record))
        return new TaskView(std::move(task), expanded, parent);
    if (auto project = std::dynamic_pointer_cast<Project>(record))
        return new ProjectView(std::move(project), expanded, parent);
    if (auto person = std::dynamic_pointer_cast<Person>(record))
        return new PersonView(std::move(person), expanded, parent);
    if (auto organization = std::dynamic_pointer_cast<Organization>(record))
        return new OrgView(std::move(organization), expanded, parent);
    if (auto note = std::dynamic_pointer_cast<Note>(record))
        return new NoteView(std::move(note), expanded, parent);
    if (auto meeting = std::dynamic_pointer_cast<Meeting>(record))
        return new MeetingView(std::move(meeting), expanded, parent);
    // A null record ends here too, since casting an empty pointer gives an empty pointer.
    return nullptr;
}

bool hasRecordView(const KSRecordPtr& record)
{
    return std::dynamic_pointer_cast<Task>(record) || std::dynamic_pointer_cast<Project>(record)
        || std::dynamic_pointer_cast<Person>(record) || std::dynamic_pointer_cast<Organization>(record)
        || std::dynamic_pointer_cast<Note>(record) || std::dynamic_pointer_cast<Meeting>(record);
}
