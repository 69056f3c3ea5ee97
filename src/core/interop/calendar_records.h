#pragma once

#include "core/interop/icalendar.h"
#include "core/records/ks_record.h"

#include <QString>

class Meeting;
class Task;
struct ActionItem;

// How meetings and tasks map onto calendar items and back. Pure: the importer and exporter do the
// store work around it.
namespace calendar_records {

// Orlyth's fields that other programs have no property for.
inline const QString kAgendaProperty = QStringLiteral("X-ORLYTH-AGENDA");
inline const QString kNotesProperty = QStringLiteral("X-ORLYTH-NOTES");
inline const QString kActionItemProperty = QStringLiteral("X-ORLYTH-ACTION-ITEM");

// Task priority 1 (highest) to 3 onto the calendar's 1 to 9, and back (0, undefined, is 3).
int calendarPriority(int priority);
int taskPriority(int calendarPriority);

// A meeting as an all-day event on its journal day; the attendees are given by the caller.
CalendarEvent meetingEvent(const Meeting& meeting, const QList<CalendarAttendee>& attendees);
CalendarTodo actionItemTodo(const ActionItem& item, const QString& meetingId);
// relatedTo: the id of the meeting or project the task belongs to, or empty.
CalendarTodo taskTodo(const Task& task, const QString& relatedTo);

// Whether the to-do is one of a meeting's action items that an export wrote.
bool isActionItem(const CalendarTodo& todo);

// Fills the members of a meeting's stored form from an event: title, journal day, agenda and notes
// (the description, and whatever of the event has no field: its time, its recurrence rule). The
// form's other members (links, action items) are left as they are.
void applyEvent(OrderedJson& form, const CalendarEvent& event);
// Fills the members of a task's stored form from a to-do.
void applyTodo(OrderedJson& form, const CalendarTodo& todo);
// An action item from a to-do; its id is the given one.
ActionItem actionItemOf(const CalendarTodo& todo, const QString& id);

} // namespace calendar_records
