/*
 * Translates meetings, tasks and action items into calendar events and to-dos, and reads them back
 * into stored JSON forms or an ActionItem. What the standard calendar fields cannot hold travels
 * in the extras as named properties, which the reading side looks up again. The two directions
 * depend on each other: the agenda heading, the priority numbers and the property names written by
 * one are what the other recognises. The apply functions overwrite members of a form the caller
 * supplies and leave the rest of it alone.
 */
#include "core/interop/calendar_records.h"

#include "core/app/date_time.h"
#include "core/interop/import_items.h"
#include "core/records/meeting_record.h"
#include "core/records/stored_form.h"
#include "core/records/task_record.h"

#include <QDateTime>

namespace calendar_records {

namespace {

// Written by meetingEvent and matched by applyEvent, so a changed text would leave the agenda of
// earlier exports inside the notes on import.
const QString kAgendaHeading = QStringLiteral("Agenda:\n");

QString extraOf(const QList<std::pair<QString, QString>>& extras, const QString& name)
{
    for (const auto& [key, value] : extras) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Tells a property that is present but empty from one that is absent, which extraOf cannot do as
// it returns an empty string for both.
bool hasExtra(const QList<std::pair<QString, QString>>& extras, const QString& name)
{
    return std::any_of(extras.begin(), extras.end(), [&](const auto& extra) {
        return extra.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

QString joined(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            kept.append(part);
    }
    return kept.join(QStringLiteral("\n\n"));
}

CalendarTime calendarTimeOf(const date_time::LocalDateTime& value)
{
    const QDateTime local = value.toQDateTime();
    return { local.date(), local };
}

// A day without a time becomes the start of that day in local time.
QDateTime localTimeOf(const CalendarTime& time)
{
    return time.localTime ? *time.localTime : time.day.startOfDay();
}

OrderedJson isoTextOrNull(const std::optional<QDateTime>& local)
{
    if (!local)
        return nullptr;
    return stored_form::text(date_time::toIsoText(date_time::LocalDateTime::fromQDateTime(*local)));
}

// A missing member and one that is not a string, such as null, both give an empty string.
QString storedText(const OrderedJson& form, const char* key)
{
    const auto found = form.find(key);
    return found != form.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                     : QString();
}

} // namespace

// The values are chosen to survive the way back through taskPriority: 1 stays 1, 2 goes out as 5
// and returns as 2, and 3 goes out as 9 and returns as 3.
int calendarPriority(int priority)
{
    switch (priority) {
    case 1:
        return 1;
    case 2:
        return 5;
    default:
        return 9;
    }
}

int taskPriority(int calendarPriority)
{
    if (calendarPriority >= 1 && calendarPriority <= 4)
        return 1;
    if (calendarPriority == 5)
        return 2;
    return 3;
}

CalendarEvent meetingEvent(const Meeting& meeting, const QList<CalendarAttendee>& attendees)
{
    CalendarEvent event;
    event.uid = meeting.id();
    event.summary = meeting.title();
    const QString notes = import_items::plainNotes(meeting.notes());
    // The agenda goes out twice: in the description, where other programs can show it, and as a
    // property, from which applyEvent restores it exactly.
    event.description
        = meeting.agenda().isEmpty() ? notes : joined({ kAgendaHeading + meeting.agenda(), notes });
    if (!meeting.agenda().isEmpty())
        event.extras.append({ kAgendaProperty, meeting.agenda() });
    event.start = CalendarTime { QDate(meeting.createYear(), meeting.createMonth(), meeting.createDay()),
                                 std::nullopt };
    event.attendees = attendees;
    return event;
}

CalendarTodo actionItemTodo(const ActionItem& item, const QString& meetingId)
{
    CalendarTodo todo;
    todo.uid = item.id;
    todo.summary = item.actionName;
    const QDateTime due = QDateTime::fromMSecsSinceEpoch(item.dueDate);
    todo.due = CalendarTime { due.date(), due };
    // An ordinary item gets 0, the calendar's undefined priority, and actionItemOf reads 1 to 4
    // back as a priority item.
    todo.priority = item.isPriority ? 1 : 0;
    todo.completed = item.isComplete;
    todo.relatedTo = meetingId;
    todo.extras.append({ kActionItemProperty, QStringLiteral("TRUE") });
    return todo;
}

CalendarTodo taskTodo(const Task& task, const QString& relatedTo)
{
    CalendarTodo todo;
    todo.uid = task.id();
    todo.summary = task.title();
    todo.description = task.description();
    if (task.dueDate())
        todo.due = calendarTimeOf(*task.dueDate());
    todo.priority = calendarPriority(task.priority());
    todo.completed = task.completed();
    if (task.completedDate())
        todo.completedAt = task.completedDate()->toQDateTime();
    todo.relatedTo = relatedTo;
    if (const QString notes = import_items::plainNotes(task.notes()); !notes.isEmpty())
        todo.extras.append({ kNotesProperty, notes });
    return todo;
}

bool isActionItem(const CalendarTodo& todo)
{
    // The marker alone is not enough: without a related id there is no meeting to attach the item
    // to.
    return !todo.relatedTo.isEmpty() && hasExtra(todo.extras, kActionItemProperty);
}

void applyEvent(OrderedJson& form, const CalendarEvent& event)
{
    using stored_form::text;
    form["_title"] = text(event.summary.isEmpty() ? QStringLiteral("Meeting") : event.summary);
    if (event.start) {
        form["_createYear"] = event.start->day.year();
        form["_createMonth"] = event.start->day.month();
        form["_createDay"] = event.start->day.day();
    }
    QString description = event.description;
    // An event without the property leaves the form's existing agenda untouched, while an empty
    // property clears it.
    if (hasExtra(event.extras, kAgendaProperty)) {
        const QString agenda = extraOf(event.extras, kAgendaProperty);
        form["agenda"] = text(agenda);
        // The agenda written into the description for other programs is not part of the notes.
        if (description.startsWith(kAgendaHeading + agenda)) {
            // Cuts off the heading and agenda, then the blank line that joined put after them:
            // "Agenda:\nBudget\n\nBring figures" leaves "Bring figures". If another program has
            // edited that opening text, the description is kept whole.
            description = description.mid(kAgendaHeading.size() + agenda.size());
            while (description.startsWith(QLatin1Char('\n')))
                description.remove(0, 1);
        }
    }
    // The start time and recurrence rule have no member in the form, so they are kept as readable
    // lines under the description, for example "Time: 09:30".
    QStringList notes { description };
    if (event.start && event.start->localTime)
        notes.append(
            QStringLiteral("Time: %1").arg(event.start->localTime->toString(QStringLiteral("HH:mm"))));
    if (!event.recurrenceRule.isEmpty())
        notes.append(QStringLiteral("Repeats: %1").arg(event.recurrenceRule));
    form["notes"] = text(import_items::notesFromPlainText(storedText(form, "notes"), joined(notes)));
}

void applyTodo(OrderedJson& form, const CalendarTodo& todo)
{
    using stored_form::text;
    form["_title"] = text(todo.summary.isEmpty() ? QStringLiteral("Task") : todo.summary);
    form["description"] = text(todo.description);
    form["completed"] = todo.completed;
    // A to-do without a due date writes null, which clears a date the form already had.
    form["dueDate"] = isoTextOrNull(todo.due ? std::optional(localTimeOf(*todo.due)) : std::nullopt);
    form["priority"] = taskPriority(todo.priority);
    // A completion time on a to-do that is not completed is dropped, so the form never holds a
    // date that contradicts its flag.
    form["completedDate"] = isoTextOrNull(todo.completed ? todo.completedAt : std::nullopt);
    // Notes change only if the to-do carries the property. taskTodo omits it for empty notes, so
    // such a to-do leaves the form's notes as they are.
    if (hasExtra(todo.extras, kNotesProperty))
        form["notes"] = text(import_items::notesFromPlainText(storedText(form, "notes"),
                                                              extraOf(todo.extras, kNotesProperty)));
}

ActionItem actionItemOf(const CalendarTodo& todo, const QString& id)
{
    ActionItem item;
    item.id = id;
    item.actionName = todo.summary;
    item.isComplete = todo.completed;
    // Without a due date the item keeps the default of its dueDate member.
    if (todo.due)
        item.dueDate = localTimeOf(*todo.due).toMSecsSinceEpoch();
    item.isPriority = todo.priority >= 1 && todo.priority <= 4;
    return item;
}

} // namespace calendar_records
