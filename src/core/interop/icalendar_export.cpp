/*
 * Streams the chosen records into one calendar file through a QSaveFile, so the target path
 * changes only at the final commit. Each record is loaded and turned into an event or to-dos by
 * calendar_records, collected by ICalendar and written at once. The two helpers ask the store for
 * what a record lacks itself: the names and addresses of a meeting's attendees, and the holder of
 * a task. The opening text has to come before the items and the closing text after them.
 */
#include "core/interop/icalendar_export.h"

#include "core/interop/calendar_records.h"
#include "core/interop/icalendar.h"
#include "core/records/meeting_record.h"
#include "core/records/person_record.h"
#include "core/records/task_record.h"

namespace {

QCoro::Task<QList<CalendarAttendee>> attendeesOf(std::shared_ptr<Store> store, MeetingPtr meeting)
{
    QList<CalendarAttendee> attendees;
    for (const KSRecordLinkPtr& link : meeting->getLinksByTag(LinkTag::Attendee)) {
        // The id address is the fallback: it stays when the record cannot be loaded, is no person
        // or has no email. The import resolves such an address back to the person.
        CalendarAttendee attendee { QString(), QStringLiteral("urn:uuid:") + link->_recordId };
        KSRecordPtr record;
        try {
            record = co_await store->getRecord(link->_recordId);
        } catch (const RecordLoadError&) {
            // The attendee is still named by id.
        }
        if (const auto person = std::dynamic_pointer_cast<Person>(record)) {
            // Trimming drops the space left by a missing part: "Ann" with no last name gives
            // "Ann", not "Ann ".
            attendee.name
                = QStringList { person->firstName(), person->lastName() }.join(QLatin1Char(' ')).trimmed();
            if (!person->email().isEmpty())
                attendee.address = QStringLiteral("mailto:") + person->email();
        }
        attendees.append(attendee);
    }
    co_return attendees;
}

// The meeting or project a task belongs to, projects first.
QCoro::Task<QString> holderOf(std::shared_ptr<Store> store, QString taskId)
{
    const QStringList holderTags { LinkTag::ProjectTask, LinkTag::MeetingTask };
    const auto holders = co_await store->getLinksByTargetIdAndTags(taskId, holderTags);
    QString meetingId;
    for (const auto& holder : holders) {
        if (holder->type() == RecordKind::Project)
            co_return holder->id();
        // The first meeting is only remembered, because a project later in the list still takes
        // precedence. With neither, the result is empty.
        if (holder->type() == RecordKind::Meeting && meetingId.isEmpty())
            meetingId = holder->id();
    }
    co_return meetingId;
}

} // namespace

QCoro::Task<ExportReport> exportICalendar(std::shared_ptr<Store> store, ExportSelection selection,
                                          QString path)
{
    QSaveFile file(path);
    export_selection::openOrThrow(file);
    // Each record's items are written once made, so memory stays that of one record.
    ICalendar calendar;
    export_selection::writeOrThrow(file, calendar.openingText());
    ExportReport report;
    for (const QString& kind : selection.kinds) {
        const QStringList ids = co_await export_selection::selectedIds(store, kind, selection);
        for (const QString& id : ids) {
            const KSRecordPtr record
                = co_await export_selection::selectedRecord(store, id, kind, selection, &report);
            if (const auto meeting = std::dynamic_pointer_cast<Meeting>(record)) {
                const QList<CalendarAttendee> attendees = co_await attendeesOf(store, meeting);
                calendar.addEvent(calendar_records::meetingEvent(*meeting, attendees));
                for (const ActionItem& item : meeting->actionItems())
                    calendar.addTodo(calendar_records::actionItemTodo(item, meeting->id()));
            } else if (const auto task = std::dynamic_pointer_cast<Task>(record)) {
                const QString holder = co_await holderOf(store, task->id());
                calendar.addTodo(calendar_records::taskTodo(*task, holder));
            } else {
                // Nothing was added to the calendar, so nothing is written or counted as exported.
                continue;
            }
            export_selection::writeOrThrow(file, calendar.takeItemsText());
            // Listed only after the write succeeded, since writeOrThrow leaves the loop on
            // failure.
            report.exported.append({ record->id(), kind, path });
        }
    }
    export_selection::writeOrThrow(file, ICalendar::closingText());
    export_selection::commitOrThrow(file);
    co_return report;
}
