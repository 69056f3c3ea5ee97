#pragma once

#include "core/interop/icalendar.h"
#include "core/interop/import_items.h"
#include "core/interop/import_writer.h"
#include "core/interop/record_presence.h"
#include "core/store/store.h"

#include <QHash>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

// Imports iCalendar files into a store. An event becomes a meeting on its local day, its attendees
// the people of that email or name (a person is created when none matches); a to-do becomes a task,
// or an action item of its meeting when an Orlyth export wrote it as one. Ids follow from the UIDs
// (or the file and the title), so a second import of the same file updates the records instead of
// adding new ones. An item that fails never stops the others. With dryRun nothing is written and
// the items say what an import would do. UI thread; asynchronous. One object per import run:
// people made for one file are found by the next.
class ICalendarImport final
{
public:
    ICalendarImport(std::shared_ptr<Store> store, bool dryRun);

    // The items in the order of the file; never throws for one item's failure.
    QCoro::Task<QList<ImportItem>> importFile(QString path);

    // Stops the import before its next item once the stop is requested.
    void setStop(ImportStop stop) { _stop = std::move(stop); }

private:
    struct Attendance
    {
        QString personId;
        std::optional<ImportedRecord> createdPerson;
    };
    struct TaskLink
    {
        QString id;
        QString title;
    };

    QCoro::Task<QString> _recordIdOf(QString uid, QString filePath, QString title, QString kind);
    QCoro::Task<void> _loadPeople();
    QCoro::Task<Attendance> _personFor(CalendarAttendee attendee, int line, ImportWriter& writes);
    QCoro::Task<ImportedRecord> _importEvent(CalendarEvent event, QString id, QList<CalendarTodo> actionItems,
                                             QList<TaskLink> tasks, QList<Attendance> attendance);
    // Imports the event after finding or making its attendees; the items of both go to `writes`.
    QCoro::Task<void> _importEventWithPeople(CalendarEvent event, QString id, QList<CalendarTodo> actionItems,
                                             QList<TaskLink> tasks, ImportWriter& writes);
    // Imports the to-do and makes it a task of the project or meeting it is related to, unless that
    // holder is in the same file; the items go to `writes`.
    QCoro::Task<void> _importTodoWithHolder(CalendarTodo todo, QString id, bool holderInFile, ImportWriter& writes);
    QCoro::Task<ImportedRecord> _importTodo(CalendarTodo todo, QString id);
    QCoro::Task<std::optional<ImportedRecord>> _linkToHolder(QString holderUid, TaskLink task, int line,
                                                             ImportWriter& writes);

    std::shared_ptr<Store> _store;
    bool _dryRun = false;
    ImportStop _stop;
    RecordPresence _presence;
    bool _peopleLoaded = false;
    // People by email and by name ("First Last"), both in lower case, with those this run made.
    QHash<QString, QString> _peopleByEmail;
    QHash<QString, QString> _peopleByName;
};
