/*
 * Imports a calendar file in two readings. The first keeps a short plan of each item, from which
 * importFile settles record ids, finds duplicates and assigns to-dos to their events; the second
 * reads the file again part by part and imports each item under the id planned for its place.
 * Events bring their attendees, action items and tasks with them, while a to-do whose holder is
 * outside the file is linked to it afterwards. Results and changed records go through one
 * ImportWriter per file, and the maps of people last as long as the object.
 */
#include "core/interop/icalendar_import.h"

#include "core/interop/calendar_records.h"
#include "core/interop/import_file_parts.h"
#include "core/records/link_rules.h"
#include "core/records/meeting_record.h"
#include "core/records/person_record.h"
#include "core/records/task_record.h"

#include <QFileInfo>
#include <QUuid>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <memory>

namespace {

using import_items::atLine;

const QString kMailto = QStringLiteral("mailto:");
const QString kUuidUrn = QStringLiteral("urn:uuid:");

// The record id a UID names when it is one, as an Orlyth export writes it.
std::optional<QString> uuidOf(const QString& uid)
{
    // The prefix is optional and its case does not matter. Formatting the parsed id again gives
    // one spelling, so differences in case or braces do not produce different record ids.
    const QString bare = uid.startsWith(kUuidUrn, Qt::CaseInsensitive) ? uid.mid(kUuidUrn.size()) : uid;
    const QUuid id = QUuid::fromString(bare);
    if (id.isNull())
        return std::nullopt;
    return id.toString(QUuid::WithoutBraces);
}

QString actionItemIdOf(const CalendarTodo& todo, const QString& filePath)
{
    // A UID that is no UUID is hashed into one, so the same action item keeps its id on the next
    // import.
    return uuidOf(todo.uid).value_or(import_items::recordIdFor(todo.uid, filePath, todo.summary));
}

QString nameKey(const QString& first, const QString& last)
{
    // Simplifying removes the space left by an empty part and collapses inner runs: "Ann" and ""
    // give "ann". _personFor has to normalise an attendee's name in the same way for the lookup to
    // match.
    return QStringList { first, last }.join(QLatin1Char(' ')).simplified().toLower();
}

ImportItem itemOf(const QString& id, const KSRecord& record, ImportAction action, int line)
{
    return { id,
             record.type(),
             record.title(),
             action,
             action == ImportAction::Skipped ? QStringLiteral("unchanged") : QString(),
             line };
}

} // namespace

namespace {

// What the first reading keeps of an event or a to-do: enough to name its record and to know the
// items it belongs with, not the item itself.
struct ItemPlan
{
    QString uid;
    QString summary;
    // Also the mark by which the second reading recognises the item, see plannedAt.
    int line = 0;
    std::optional<QDate> day; // an event's start day, absent without a start
    QString relatedTo; // a to-do's parent
    bool actionItem = false; // a to-do an Orlyth export wrote as an action item of its meeting
};

// The two lists keep the order of the file across all parts. An item's index in its list is its
// identity for the rest of the import, so nothing may be removed from them or reordered.
struct CalendarPlan
{
    QList<ItemPlan> events;
    QList<ItemPlan> todos;
    // The to-dos written as action items, whole, by their place among the to-dos: they become part of
    // their meeting's record.
    QHash<qsizetype, CalendarTodo> actionItems;
    QList<CalendarProblem> problems;
};

// The first reading of a calendar file: every item's plan.
using CalendarPlanning = ImportFileParts<CalendarReader, CalendarPlan>;

CalendarPlan planCalendar(CalendarReader& reader, const ImportStop& stop)
{
    CalendarPlan plan;
    while (!stop.requested()) {
        const std::optional<ICalendar> part = reader.nextPart();
        if (!part)
            break;
        for (const CalendarEvent& event : part->events()) {
            // An event without a start is still planned, because leaving it out would shift the
            // index of every later event. importFile reports it.
            const std::optional<QDate> day = event.start ? std::optional(event.start->day) : std::nullopt;
            plan.events.append({ event.uid, event.summary, event.line, day, {}, false });
        }
        for (const CalendarTodo& todo : part->todos()) {
            const bool actionItem = calendar_records::isActionItem(todo);
            // The key is the size before the append below, which is the index this to-do is about
            // to get.
            if (actionItem)
                plan.actionItems.insert(plan.todos.size(), todo);
            plan.todos.append(
                { todo.uid, todo.summary, todo.line, std::nullopt, todo.relatedTo, actionItem });
        }
        plan.problems += part->problems();
    }
    return plan;
}

// Whether the second reading meets the item the first one planned at this place; not when the file
// was changed between the readings (by a sync engine, say).
bool plannedAt(const QList<ItemPlan>& plans, qsizetype index, int line)
{
    // The index check comes first, as a file that has grown yields more items than were planned.
    return index < plans.size() && plans[index].line == line;
}

// A calendar file read again a part at a time, so that only the part being imported is held as items.
using CalendarParts = ImportFileParts<CalendarReader, std::shared_ptr<ICalendar>>;

std::shared_ptr<ICalendar> nextPart(CalendarReader& reader, const ImportStop&)
{
    // Null marks the end of the file. ImportFileParts also returns null after a stop or a read
    // error, so the caller has to check those two before taking null for the end.
    std::optional<ICalendar> part = reader.nextPart();
    return part ? std::make_shared<ICalendar>(std::move(*part)) : nullptr;
}

} // namespace

ICalendarImport::ICalendarImport(std::shared_ptr<Store> store, bool dryRun)
    : _store(std::move(store))
    , _dryRun(dryRun)
    , _presence(_store)
{ }

QCoro::Task<QList<ImportItem>> ICalendarImport::importFile(QString path)
{
    ImportWriter writes(_store, _dryRun);
    const QString filePath = QFileInfo(path).absoluteFilePath();
    // A first reading names every item's record and finds the items that belong together; a large
    // calendar is read and parsed off the UI thread.
    CalendarPlanning planning(filePath, _stop, planCalendar);
    QFuture<CalendarPlan> firstReading = planning.next();
    CalendarPlan file = co_await firstReading;
    if (!planning.error().isEmpty()) {
        writes.report(import_items::failed(planning.error(), 0));
        co_return co_await writes.finish();
    }
    for (const CalendarProblem& problem : file.problems)
        writes.report(import_items::failed(atLine(problem.line, problem.reason), problem.line));

    // Each item's record, empty for an item that is not imported on its own.
    QStringList eventIds(file.events.size());
    // These lists run parallel to the planned events and are filled below from the to-dos, so that
    // a meeting can be imported in one go with everything that belongs to it.
    QList<QList<CalendarTodo>> actionItems(file.events.size());
    QList<QList<TaskLink>> eventTasks(file.events.size());
    QStringList todoIds(file.todos.size());
    QHash<QString, qsizetype> eventByUid;
    QHash<QString, int> lineOfId;
    for (qsizetype i = 0; i < file.events.size(); ++i) {
        if (_stop.requested())
            co_return co_await writes.finish();
        const ItemPlan& event = file.events[i];
        if (!event.day) {
            writes.report(
                import_items::failed(atLine(event.line, QStringLiteral("the event has no start (DTSTART)")),
                                     event.line, event.summary, RecordKind::Meeting));
            continue;
        }
        // Events without a UID are told apart by their day as well as their title.
        const QString title = event.uid.isEmpty()
            ? QStringLiteral("%1\n%2").arg(event.summary, event.day->toString(Qt::ISODate))
            : event.summary;
        const QString id = co_await _recordIdOf(event.uid, filePath, title, RecordKind::Meeting);
        // Events without a UID that share title and day also get the same id and end here. The id
        // in eventIds stays empty, which makes the second reading pass over the item.
        if (lineOfId.contains(id)) {
            // A changed occurrence of a repeating event carries the UID of the event.
            writes.report({ id, RecordKind::Meeting, event.summary, ImportAction::Skipped,
                            QStringLiteral("an occurrence of the event at line %1, which is imported once")
                                .arg(lineOfId.value(id)),
                            event.line });
            continue;
        }
        lineOfId.insert(id, event.line);
        // An empty UID must stay out of the map, otherwise every to-do without a parent would be
        // taken for a child of that event. Repeated occurrences never get here, so the UID leads
        // to the first event.
        if (!event.uid.isEmpty())
            eventByUid.insert(event.uid, i);
        eventIds[i] = id;
    }
    // To-dos come after all events, so a to-do may stand before its meeting in the file and still
    // find it.
    for (qsizetype i = 0; i < file.todos.size(); ++i) {
        if (_stop.requested())
            co_return co_await writes.finish();
        const ItemPlan& todo = file.todos[i];
        const auto event = eventByUid.constFind(todo.relatedTo);
        // An action item whose meeting is not imported from this file falls through and becomes a
        // task of its own.
        if (todo.actionItem && event != eventByUid.constEnd()) {
            CalendarTodo actionItem = file.actionItems.take(i);
            // From here on the uid holds the final action item id, which _importEvent passes on as
            // it is.
            actionItem.uid = actionItemIdOf(actionItem, filePath);
            actionItems[event.value()].append(std::move(actionItem));
            continue;
        }
        const QString id = co_await _recordIdOf(todo.uid, filePath, todo.summary, RecordKind::Task);
        // The map covers events as well, so a to-do that comes out with the id of an event is
        // refused too. Writing both would put two items into one record.
        if (lineOfId.contains(id)) {
            writes.report(import_items::failed(
                atLine(todo.line,
                       QStringLiteral("the item at line %1 has the same UID").arg(lineOfId.value(id))),
                todo.line, todo.summary, RecordKind::Task));
            continue;
        }
        lineOfId.insert(id, todo.line);
        // The link is stored on the meeting, so it is handed to the event here and
        // _importTodoWithHolder leaves it out.
        if (event != eventByUid.constEnd())
            eventTasks[event.value()].append({ id, todo.summary });
        todoIds[i] = id;
    }
    // What is left are action items without their meeting. The second reading supplies them again
    // as tasks, so these copies can go.
    file.actionItems.clear();

    // The second reading imports the items a part at a time.
    CalendarParts parts(filePath, _stop, nextPart);
    // Both counters run on across the parts and count skipped items too: if the first part holds 3
    // events, the second starts at index 3.
    qsizetype nextEvent = 0;
    qsizetype nextTodo = 0;
    bool changed = false;
    while (!changed) {
        QFuture<std::shared_ptr<ICalendar>> reading = parts.next();
        const std::shared_ptr<ICalendar> part = co_await reading;
        if (_stop.requested())
            co_return co_await writes.finish();
        if (!part)
            break;
        QStringList ids;
        // The bound keeps a file that has grown from reading past the plan: with 5 planned events,
        // 3 done and 4 in this part, only indexes 3 and 4 are looked up. The surplus is noticed
        // below by plannedAt.
        for (qsizetype i = nextEvent; i < std::min(nextEvent + part->events().size(), eventIds.size()); ++i)
            ids.append(eventIds[i]);
        for (qsizetype i = nextTodo; i < std::min(nextTodo + part->todos().size(), todoIds.size()); ++i)
            ids.append(todoIds[i]);
        // Items without a record of their own have an empty id, which is nothing to look up.
        ids.removeAll(QString());
        // Has to come before the items of the part, because _importEvent and _importTodo ask
        // _presence whether loading an existing record is worthwhile.
        co_await _presence.lookUp(std::move(ids));

        for (const CalendarEvent& event : part->events()) {
            if (_stop.requested())
                co_return co_await writes.finish();
            const qsizetype index = nextEvent++;
            if (!plannedAt(file.events, index, event.line)) {
                // From here the planned ids can no longer be matched to items. The flag skips the
                // to-dos of this part and ends the outer loop; what was imported before stays.
                changed = true;
                break;
            }
            // Already reported in the planning loop.
            if (eventIds[index].isEmpty())
                continue;
            co_await _importEventWithPeople(event, eventIds[index], actionItems[index], eventTasks[index],
                                            writes);
            // Each index is visited once, so the data can be released instead of being held until
            // the end of the file.
            actionItems[index].clear();
            eventTasks[index].clear();
        }
        for (const CalendarTodo& todo : part->todos()) {
            if (_stop.requested())
                co_return co_await writes.finish();
            if (changed)
                break;
            const qsizetype index = nextTodo++;
            if (!plannedAt(file.todos, index, todo.line)) {
                changed = true;
                break;
            }
            // An empty id means that the to-do went into its meeting or was refused as a
            // duplicate.
            if (!todoIds[index].isEmpty())
                co_await _importTodoWithHolder(todo, todoIds[index], eventByUid.contains(todo.relatedTo),
                                               writes);
        }
    }
    // A stopped import leaves the counters short, which must not be reported as a changed file.
    if (_stop.requested())
        co_return co_await writes.finish();
    // A read error also leaves the counters short, so it is tested first. The counters catch a
    // file that has shrunk: 10 planned events of which only 8 were met again match at every place
    // and still differ in number.
    if (!parts.error().isEmpty())
        writes.report(import_items::failed(parts.error(), 0));
    else if (changed || nextEvent != file.events.size() || nextTodo != file.todos.size())
        writes.report(import_items::failed(
            QStringLiteral("the file changed while it was imported; import it again"), 0));
    co_return co_await writes.finish();
}

// Attendees are settled before the meeting because its links need their ids. Failures are caught
// at two levels: a failed attendee is reported and left out while the meeting goes on, and a
// failed meeting becomes a failed item while the file goes on.
QCoro::Task<void> ICalendarImport::_importEventWithPeople(CalendarEvent event, QString id,
                                                          QList<CalendarTodo> actionItems,
                                                          QList<TaskLink> tasks, ImportWriter& writes)
{
    QList<Attendance> attendance;
    for (const CalendarAttendee& attendee : event.attendees) {
        try {
            attendance.append(co_await _personFor(attendee, event.line, writes));
        } catch (const std::exception& error) {
            writes.report(import_items::failed(
                atLine(
                    event.line,
                    QStringLiteral("attendee %1: %2").arg(attendee.address, QString::fromUtf8(error.what()))),
                event.line, attendee.name, RecordKind::Person));
        }
    }
    for (Attendance& one : attendance) {
        // New people are handed to the writer ahead of the meeting that links to them.
        if (one.createdPerson)
            co_await writes.add(std::move(*one.createdPerson));
        // An optional that was moved from still holds a value. Clearing it leaves just the person
        // id, which is all that _importEvent uses.
        one.createdPerson.reset();
    }
    ImportedRecord imported;
    try {
        imported = co_await _importEvent(event, id, actionItems, tasks, attendance);
    } catch (const std::exception& error) {
        imported.item = import_items::failed(atLine(event.line, QString::fromUtf8(error.what())), event.line,
                                             event.summary, RecordKind::Meeting);
        // The failed item carries no id by itself; here the record it was meant for is known.
        imported.item.id = id;
    }
    co_await writes.add(std::move(imported));
}

// An item that an Orlyth export wrote names its record by its own id; any other item's id is derived.
QCoro::Task<QString> ICalendarImport::_recordIdOf(QString uid, QString filePath, QString title, QString kind)
{
    if (const auto own = uuidOf(uid)) {
        const auto row = co_await _store->getIndexRecord(*own);
        // A UUID alone proves nothing, as other calendar programs use them as UIDs too. Only a
        // stored record of the same kind is taken as the item's own, so an event whose UID names a
        // task gets a derived id and leaves the task alone.
        if (row && row->type() == kind)
            co_return *own;
    }
    co_return import_items::recordIdFor(uid, filePath, title);
}

QCoro::Task<void> ICalendarImport::_loadPeople()
{
    // Loaded on the first attendee, so files without attendees never pay for it.
    if (_peopleLoaded)
        co_return;
    const auto people = co_await _store->getRecordsByType(RecordKind::Person);
    for (const KSRecordPtr& record : people) {
        const auto person = std::dynamic_pointer_cast<Person>(record);
        if (!person)
            continue;
        if (!person->email().isEmpty())
            _peopleByEmail.insert(person->email().toLower(), person->id());
        // Two people of the same name share one key, and the one inserted last is found.
        _peopleByName.insert(nameKey(person->firstName(), person->lastName()), person->id());
    }
    // Set only at the end, so that a failed query is repeated for the next attendee.
    _peopleLoaded = true;
}

// Looks for a person from the surest sign to the weakest: own record id, email, then name. Only
// when all three fail is a person built, and returned unsaved in createdPerson for the caller to
// add.
QCoro::Task<ICalendarImport::Attendance> ICalendarImport::_personFor(CalendarAttendee attendee, int line,
                                                                     ImportWriter& writes)
{
    co_await _loadPeople();
    if (const auto own = uuidOf(attendee.address)) {
        const auto row = co_await _store->getIndexRecord(*own);
        if (row && row->type() == RecordKind::Person)
            co_return Attendance { *own, std::nullopt };
    }
    // With an address of another scheme the email stays empty, and only the name can still match.
    const QString email = attendee.address.startsWith(kMailto, Qt::CaseInsensitive)
        ? attendee.address.mid(kMailto.size()).trimmed()
        : QString();
    if (const auto byEmail = _peopleByEmail.constFind(email.toLower());
        !email.isEmpty() && byEmail != _peopleByEmail.constEnd())
        co_return Attendance { byEmail.value(), std::nullopt };
    // The name decides even when the attendee has an email that is not known, so a person with a
    // new address is not created twice.
    QString name = attendee.name.simplified();
    if (const auto byName = _peopleByName.constFind(name.toLower());
        !name.isEmpty() && byName != _peopleByName.constEnd())
        co_return Attendance { byName.value(), std::nullopt };

    // Without a name the part of the email before the @ serves as one, or else the whole address.
    if (name.isEmpty())
        name = email.isEmpty() ? attendee.address : email.section(QLatin1Char('@'), 0, 0);
    if (name.isEmpty())
        throw std::runtime_error("the attendee has neither a name nor an address");
    // The last word becomes the last name: "Mary Ann Smith" splits at index 8 into "Mary Ann" and
    // "Smith". A single word becomes the first name, which a stored person needs.
    const qsizetype space = name.lastIndexOf(QLatin1Char(' '));
    const QString firstName = space < 0 ? name : name.left(space);
    const QString lastName = space < 0 ? QString() : name.mid(space + 1);
    // The email in lower case serves as the UID when there is one, and the name is then ignored.
    // Otherwise the name alone counts; the file path is left empty so that the same attendee gets
    // the same id from any file.
    const QString id
        = import_items::recordIdFor(email.isEmpty() ? QString() : kMailto + email.toLower(), QString(), name);
    OrderedJson form = import_items::newStoredForm(RecordKind::Person);
    form["_id"] = id.toStdString();
    form["firstName"] = firstName.toStdString();
    form["lastName"] = lastName.toStdString();
    form["email"] = email.toStdString();
    const auto person = std::dynamic_pointer_cast<Person>(import_items::recordOf(form, RecordKind::Person));
    person->updateTitleFromNames();
    // Read back from the person so that the form includes what updateTitleFromNames changed.
    form = person->storedMap();
    // A version of this record still waiting in the writer has to be stored first, or the
    // comparison below would use an older state.
    co_await writes.writeQueuedRecordOf(id);
    const KSRecordPtr existing = co_await import_items::existingOfKind(_store, id, RecordKind::Person);
    auto change = import_items::importedChange(existing, form, RecordKind::Person);
    _presence.markWritten(id);
    // Later attendees of this file and of the next files find the new person here, without asking
    // the store again.
    if (!email.isEmpty())
        _peopleByEmail.insert(email.toLower(), id);
    _peopleByName.insert(nameKey(firstName, lastName), id);
    ImportItem item = itemOf(id, *person, change.action, line);
    // Replaces the reason set by itemOf, as the person is not an item of the file itself.
    item.reason = QStringLiteral("an attendee");
    co_return Attendance { id, ImportedRecord { std::move(item), std::move(change.record), QString() } };
}

QCoro::Task<ImportedRecord> ICalendarImport::_importEvent(CalendarEvent event, QString id,
                                                          QList<CalendarTodo> actionItems, QList<TaskLink> tasks,
                                                          QList<Attendance> attendance)
{
    KSRecordPtr existing;
    if (_presence.mayExist(id))
        existing = co_await import_items::existingOfKind(_store, id, RecordKind::Meeting);
    // Starting from the stored form keeps whatever applyEvent does not set, such as links made in
    // the application.
    OrderedJson form = existing ? existing->storedMap() : import_items::newStoredForm(RecordKind::Meeting);
    form["_id"] = id.toStdString();
    calendar_records::applyEvent(form, event);
    // Without action items in the file, those already in the record stay. Otherwise the list is
    // replaced as a whole.
    if (!actionItems.isEmpty()) {
        QList<ActionItem> items;
        for (const CalendarTodo& todo : actionItems)
            items.append(calendar_records::actionItemOf(todo, todo.uid));
        form["actionItems"] = ActionItem::listToJson(items);
    }
    const KSRecordPtr record = import_items::recordOf(form, RecordKind::Meeting);
    QList<link_rules::Target> attendees;
    for (const Attendance& one : attendance)
        attendees.append({ one.personId, RecordKind::Person, QString() });
    link_rules::addTagToAll(*record, attendees, LinkTag::Attendee);
    QList<link_rules::Target> meetingTasks;
    for (const TaskLink& task : tasks)
        meetingTasks.append({ task.id, RecordKind::Task, task.title });
    link_rules::addTagToAll(*record, meetingTasks, LinkTag::MeetingTask);
    // The links were added to the record and not to the form, so the record's own map has to be
    // compared.
    auto change = import_items::importedChange(existing, record->storedMap(), RecordKind::Meeting);
    co_return ImportedRecord { itemOf(id, *record, change.action, event.line), std::move(change.record), QString() };
}

QCoro::Task<void> ICalendarImport::_importTodoWithHolder(CalendarTodo todo, QString id, bool holderInFile,
                                                         ImportWriter& writes)
{
    ImportedRecord imported;
    try {
        imported = co_await _importTodo(todo, id);
    } catch (const std::exception& error) {
        imported.item = import_items::failed(atLine(todo.line, QString::fromUtf8(error.what())), todo.line,
                                             todo.summary, RecordKind::Task);
        imported.item.id = id;
    }
    // Copied because the add below moves the result away, while the action and title are still
    // needed.
    const ImportItem item = imported.item;
    co_await writes.add(std::move(imported));
    // A holder in the same file links its tasks itself.
    if (item.action == ImportAction::Failed || todo.relatedTo.isEmpty() || holderInFile)
        co_return;
    // The task is already with the writer here, so a failed link adds a second item and does not
    // undo the first.
    try {
        const TaskLink task { id, item.title };
        if (auto linked = co_await _linkToHolder(todo.relatedTo, task, todo.line, writes))
            co_await writes.add(std::move(*linked));
    } catch (const std::exception& error) {
        writes.report(import_items::failed(atLine(todo.line,
                                                  QStringLiteral("cannot link the task to %1: %2")
                                                      .arg(todo.relatedTo, QString::fromUtf8(error.what()))),
                                           todo.line, todo.summary, RecordKind::Task));
    }
}

QCoro::Task<ImportedRecord> ICalendarImport::_importTodo(CalendarTodo todo, QString id)
{
    KSRecordPtr existing;
    if (_presence.mayExist(id))
        existing = co_await import_items::existingOfKind(_store, id, RecordKind::Task);
    OrderedJson form = existing ? existing->storedMap() : import_items::newStoredForm(RecordKind::Task);
    form["_id"] = id.toStdString();
    calendar_records::applyTodo(form, todo);
    const KSRecordPtr record = import_items::recordOf(form, RecordKind::Task);
    // The form can be compared directly, since unlike in _importEvent nothing was added to the
    // record after it was built.
    auto change = import_items::importedChange(existing, form, RecordKind::Task);
    co_return ImportedRecord { itemOf(id, *record, change.action, todo.line), std::move(change.record), QString() };
}

// A to-do related to a project or meeting of the record set becomes one of its tasks.
QCoro::Task<std::optional<ImportedRecord>> ICalendarImport::_linkToHolder(QString holderUid, TaskLink task,
                                                                          int line, ImportWriter& writes)
{
    // The holder may be a record of this store or one imported earlier from another file, so its
    // own id is tried first and then the id derived from its UID. The caller rules out an empty
    // UID, so the empty path and title do not enter the hash.
    QStringList candidates;
    if (const auto own = uuidOf(holderUid))
        candidates.append(*own);
    candidates.append(import_items::recordIdFor(holderUid, QString(), QString()));
    for (const QString& candidate : candidates) {
        // The holder may have gained another task of this file a moment ago.
        co_await writes.writeQueuedRecordOf(candidate);
        const KSRecordPtr holder = co_await _store->getRecord(candidate);
        if (!holder || (holder->type() != RecordKind::Project && holder->type() != RecordKind::Meeting))
            continue;
        const QString tag
            = holder->type() == RecordKind::Project ? LinkTag::ProjectTask : LinkTag::MeetingTask;
        // The link goes onto a copy, which leaves the holder as it was for the comparison in
        // importedChange.
        const KSRecordPtr linked = import_items::recordOf(holder->storedMap(), holder->type());
        if (link_rules::addTag(*linked, { task.id, RecordKind::Task, task.title }, tag)
            != link_rules::AddResult::Added)
            co_return std::nullopt;
        // The result is a second item, for the holder this time, next to the one already given for
        // the task.
        auto change = import_items::importedChange(holder, linked->storedMap(), holder->type());
        ImportItem item = itemOf(holder->id(), *holder, change.action, line);
        item.reason = QStringLiteral("a new task");
        co_return ImportedRecord { std::move(item), std::move(change.record), QString() };
    }
    // No candidate was a project or meeting, so the task stays imported without a holder.
    co_return std::nullopt;
}
