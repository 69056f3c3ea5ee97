/*
 * Runs calendar files through ICalendarImport against a real store and checks both the reported
 * items and the records left behind. Files come either from the program's own export or from text
 * written here in the style of another calendar program. Many tests import the same file more than
 * once, since an import has to recognise what an earlier one stored: unchanged entries are
 * skipped, changed ones updated, and no duplicates made. A dry run has to report the same items
 * without writing.
 */
#include "core/interop/icalendar_export.h"
#include "core/interop/icalendar_import.h"
#include "core/records/link_rules.h"
#include "core/records/meeting_record.h"
#include "core/records/notes_document.h"
#include "core/records/person_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/util/atomic_file.h"
#include "support/store_fixtures.h"

#include <QMap>
#include <QTemporaryDir>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

// One meeting of the round trip: the values stored before the export and expected again in the
// imported copy.
struct MeetingCase
{
    QString title;
    QString agenda;
    QString notes;
    QDate day;
    QList<ActionItem> actionItems;
};

// The same for a task. An absent due or completedAt has to stay absent through the export and
// import, not turn into some default time.
struct TaskCase
{
    QString title;
    QString description;
    QString notes;
    int priority = 3;
    std::optional<QDateTime> due;
    bool completed = false;
    std::optional<QDateTime> completedAt;
};

ActionItem actionItem(const QString& name, bool complete, bool priority, const QDateTime& due)
{
    ActionItem item;
    item.actionName = name;
    item.isComplete = complete;
    item.isPriority = priority;
    // Action items hold their due time as milliseconds since the epoch, so it is compared as an
    // exact number after the round trip.
    item.dueDate = due.toMSecsSinceEpoch();
    return item;
}

// Turns a case's time into the form the task record holds, keeping "no time" as no value, so that
// one call serves for both setting and comparing.
std::optional<date_time::LocalDateTime> localOf(const std::optional<QDateTime>& time)
{
    if (!time)
        return std::nullopt;
    return date_time::LocalDateTime::fromQDateTime(*time);
}

// Notes are stored as a formatted document, so they are reduced to plain text before they are
// compared with what a case or a calendar's description says.
QString plain(const QString& notes)
{
    return import_items::plainNotes(notes);
}

// Adds to the store fixture the steps these tests share: writing a calendar, importing it,
// exporting the store and loading a record. Each waits for its task to finish, so a test reads as
// a plain sequence and every step sees what the one before it stored.
class ICalendarImportTest : public StoreFixture
{
protected:
    QString writeFile(const QString& name, QByteArray text)
    {
        // Calendar lines end in CRLF. The text must come in with bare line feeds: a CRLF in it
        // would become CR CR LF.
        text.replace("\n", "\r\n");
        const QString path = files.filePath(name);
        writeFileAtomically(path, text);
        return path;
    }

    QList<ImportItem> import(const QString& path, bool dryRun = false)
    {
        // A new importer for each run, so whatever a second import knows about the first one has
        // to come from the store.
        ICalendarImport run(store, dryRun);
        return waitForTask(run.importFile(path));
    }

    // Exports the meetings and tasks of the store, but not its people. The path is the same on
    // each call, so a later export replaces an earlier one.
    QString exportAll()
    {
        const QString path = files.filePath(QStringLiteral("out.ics"));
        waitForTask(
            exportICalendar(store, { { RecordKind::Meeting, RecordKind::Task }, std::nullopt, false, {} }, path));
        return path;
    }

    template<typename Kind> std::shared_ptr<Kind> load(const QString& id)
    {
        // Gives null when the record is of another kind, so callers that are unsure of it assert
        // the pointer first.
        return std::dynamic_pointer_cast<Kind>(waitForTask(store->getRecord(id)));
    }

    std::shared_ptr<Person> savePerson(const QString& first, const QString& last, const QString& email)
    {
        auto person = std::dynamic_pointer_cast<Person>(makePerson(first, last));
        person->setEmail(email);
        waitForTask(store->storeRecord(person));
        return person;
    }

    QTemporaryDir files;
};

TEST_F(ICalendarImportTest, ExportThenImportGivesTheSameFields)
{
    const auto ann
        = savePerson(QStringLiteral("Ann"), QStringLiteral("Smith"), QStringLiteral("ann@example.com"));
    // Without an e-mail address this attendee cannot be written as a mailto address, yet the
    // import has to find the same person again.
    const auto bo = savePerson(QStringLiteral("Bo"), QStringLiteral("Lee"), QString());
    const QDateTime noon(QDate(2024, 4, 9), QTime(12, 0));
    // The texts hold the characters that iCalendar escapes: commas, semicolons, quotes and line
    // breaks. The last case has notes that begin with "Agenda:" and no agenda; they must come back
    // as notes, with the agenda still empty.
    const QList<MeetingCase> meetings {
        { QStringLiteral("Plan, review; \"Q2\""),
          QStringLiteral("first, second;\nthird"),
          QStringLiteral("Line one\nLine two, with a comma"),
          QDate(2024, 4, 2),
          { actionItem(QStringLiteral("Send minutes"), true, true, noon),
            actionItem(QStringLiteral("Book room"), false, false, noon.addDays(1)) } },
        { QStringLiteral("Empty"), QString(), QString(), QDate(2024, 4, 3), {} },
        { QStringLiteral("Notes only"), QString(), QStringLiteral("Agenda: not one"), QDate(2024, 4, 4), {} },
    };
    // The tasks cover the three priorities, a due time, a completion time with seconds, and one
    // task with no times at all.
    const QList<TaskCase> tasks {
        { QStringLiteral("Write report"), QStringLiteral("Due soon"), QStringLiteral("Draft in the wiki"), 2,
          QDateTime(QDate(2024, 4, 5), QTime(17, 30)), false, std::nullopt },
        { QStringLiteral("Done thing"), QString(), QString(), 1, std::nullopt, true,
          QDateTime(QDate(2024, 4, 3), QTime(10, 0, 5)) },
        { QStringLiteral("Someday"), QString(), QString(), 3, std::nullopt, false, std::nullopt },
    };
    for (const MeetingCase& one : meetings) {
        auto meeting = makeRecord<Meeting>(one.title, one.day);
        meeting->setAgenda(one.agenda);
        meeting->setNotes(notes_document::fromPlainText(one.notes));
        meeting->setActionItems(one.actionItems);
        // Only this meeting gets attendees; the comparison further down picks its expected list by
        // the same title test.
        if (one.title.startsWith(QStringLiteral("Plan"))) {
            link_rules::addTag(*meeting, { ann->id(), RecordKind::Person, QString() }, LinkTag::Attendee);
            link_rules::addTag(*meeting, { bo->id(), RecordKind::Person, QString() }, LinkTag::Attendee);
        }
        waitForTask(store->storeRecord(meeting));
    }
    for (const TaskCase& one : tasks) {
        auto task = makeRecord<Task>(one.title);
        task->setDescription(one.description);
        task->setNotes(notes_document::fromPlainText(one.notes));
        task->setPriority(one.priority);
        task->setDueDate(localOf(one.due));
        task->setCompleted(one.completed);
        task->setCompletedDate(localOf(one.completedAt));
        waitForTask(store->storeRecord(task));
    }

    // UIDs that are not Orlyth's own make the import create new records beside the old ones.
    QByteArray text = readWholeFile(exportAll());
    // The references get the same prefix as the UIDs, so that a copied item still points at
    // another copy and not at the original record.
    text.replace("UID:", "UID:copy-").replace("RELATED-TO:", "RELATED-TO:copy-");
    // Back to bare line feeds, because writeFile adds the carriage returns itself.
    text.replace("\r\n", "\n");
    const QList<ImportItem> items = import(writeFile(QStringLiteral("copy.ics"), text));
    // The copies have new ids, so the titles, which differ between all cases, lead from a case to
    // its copy.
    QHash<QString, QString> idByTitle;
    for (const ImportItem& item : items) {
        EXPECT_EQ(item.action, ImportAction::Created)
            << item.title.toStdString() << item.reason.toStdString();
        idByTitle.insert(item.title, item.id);
    }
    // Three meetings and three tasks give six items: the two attendees are matched to stored
    // people, and the two action items come back inside their meeting instead of as tasks of their
    // own.
    ASSERT_EQ(items.size(), meetings.size() + tasks.size()) << "no person is made for the attendees";

    for (const MeetingCase& one : meetings) {
        SCOPED_TRACE(one.title.toStdString());
        const auto copy = load<Meeting>(idByTitle.value(one.title));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->agenda(), one.agenda);
        EXPECT_EQ(plain(copy->notes()), one.notes);
        EXPECT_EQ(QDate(copy->createYear(), copy->createMonth(), copy->createDay()), one.day);
        ASSERT_EQ(copy->actionItems().size(), one.actionItems.size());
        for (qsizetype i = 0; i < one.actionItems.size(); ++i) {
            const ActionItem& back = copy->actionItems()[i];
            EXPECT_EQ(back.actionName, one.actionItems[i].actionName);
            EXPECT_EQ(back.isComplete, one.actionItems[i].isComplete);
            EXPECT_EQ(back.isPriority, one.actionItems[i].isPriority);
            EXPECT_EQ(back.dueDate, one.actionItems[i].dueDate);
        }
        // Both the people and their order have to match, and the ids are those of the original
        // people, not of copies.
        const QStringList attendees = link_rules::targetsWithTag(*copy, LinkTag::Attendee);
        const QStringList expected = one.title.startsWith(QStringLiteral("Plan"))
            ? QStringList { ann->id(), bo->id() }
            : QStringList();
        EXPECT_EQ(attendees, expected);
    }
    for (const TaskCase& one : tasks) {
        SCOPED_TRACE(one.title.toStdString());
        const auto copy = load<Task>(idByTitle.value(one.title));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->description(), one.description);
        EXPECT_EQ(plain(copy->notes()), one.notes);
        EXPECT_EQ(copy->priority(), one.priority);
        EXPECT_EQ(copy->dueDate(), localOf(one.due));
        EXPECT_EQ(copy->completed(), one.completed);
        EXPECT_EQ(copy->completedDate(), localOf(one.completedAt));
    }
}

TEST_F(ICalendarImportTest, ImportingAnExportAgainChangesNothingAndKeepsTheFormatting)
{
    auto meeting = makeRecord<Meeting>(QStringLiteral("Retro"), QDate(2024, 4, 2));
    // The bold word cannot be expressed in the calendar's plain text. If the import wrote the
    // notes back from the file, the formatting would be lost, which the exact comparison at the
    // end would show.
    const QString formatted
        = QStringLiteral(R"([{"insert":"Went "},{"insert":"well","attributes":{"bold":true}},)"
                         R"({"insert":"\n"}])");
    meeting->setNotes(formatted);
    waitForTask(store->storeRecord(meeting));
    auto task = makeRecord<Task>(QStringLiteral("Follow up"));
    task->setPriority(1);
    waitForTask(store->storeRecord(task));

    const QString path = exportAll();
    // Counted after the records are stored, so that a difference can only come from the imports.
    // From here on the name means this number within the test; the fixture's helpers still use the
    // directory.
    const int files = entryFileCount();
    // The dry run goes first, on the same store as the real one; both must find the records by
    // their ids and see nothing to change.
    for (const bool dryRun : { true, false }) {
        const QList<ImportItem> items = import(path, dryRun);
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0].id, meeting->id());
        EXPECT_EQ(items[1].id, task->id());
        for (const ImportItem& item : items)
            EXPECT_EQ(item.action, ImportAction::Skipped) << item.title.toStdString();
    }
    EXPECT_EQ(entryFileCount(), files);
    EXPECT_EQ(load<Meeting>(meeting->id())->notes(), formatted);
}

TEST_F(ICalendarImportTest, ACalendarProgramsEventsBecomeMeetingsWithTheirPeople)
{
    const auto ann
        = savePerson(QStringLiteral("Ann"), QStringLiteral("Smith"), QStringLiteral("ann@example.com"));
    const auto project = makeRecord<Project>(QStringLiteral("Launch"));
    waitForTask(store->storeRecord(project));
    // Four entries: a weekly event, a moved occurrence of it with the same UID, an event without a
    // start, and a to-do that refers to a stored project. The first attendee's address differs
    // from the stored one in case and the name is shortened, so the match has to go by address,
    // ignoring case. The second attendee is unknown to the store.
    const QByteArray text
        = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Example//Calendar//EN\n"
          "BEGIN:VEVENT\nUID:sync@example.com\nDTSTAMP:20240301T101700Z\nSUMMARY:Team sync\n"
          "DTSTART:20240310T233000Z\nRRULE:FREQ=WEEKLY;COUNT=10;BYDAY=SU\n"
          "DESCRIPTION:Bring the numbers.\n"
          "ATTENDEE;CN=A. Smith:mailto:ANN@example.com\n"
          "ATTENDEE;CN=Carl Gustav Jung:mailto:carl@example.org\nEND:VEVENT\n"
          "BEGIN:VEVENT\nUID:sync@example.com\nDTSTAMP:20240301T101700Z\n"
          "RECURRENCE-ID:20240317T233000Z\nSUMMARY:Team sync (moved)\n"
          "DTSTART:20240318T003000Z\nEND:VEVENT\n"
          "BEGIN:VEVENT\nUID:broken@example.com\nDTSTAMP:20240301T101700Z\nSUMMARY:No start\n"
          "END:VEVENT\n"
          "BEGIN:VTODO\nUID:slides@example.com\nDTSTAMP:20240301T101700Z\nSUMMARY:Slides\n"
          "RELATED-TO:"
        + project->id().toLatin1() + "\nEND:VTODO\nEND:VCALENDAR\n";
    const QString path = writeFile(QStringLiteral("work.ics"), text);
    const int files = entryFileCount();

    // The preview runs before anything is imported, so the store still lacks the new records when
    // it is made.
    const QList<ImportItem> preview = import(path, true);
    EXPECT_EQ(entryFileCount(), files) << "a dry run writes nothing";
    const QList<ImportItem> items = import(path);
    ASSERT_EQ(items.size(), 6);
    ASSERT_EQ(preview.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(preview[i].action, items[i].action) << i;
        // This holds for records that are yet to be created, too: the id has to be the same in
        // both runs, so one drawn at random for each run would fail here.
        EXPECT_EQ(preview[i].id, items[i].id) << i;
    }
    // Six items come from four entries: the unknown attendee is created ahead of the meeting that
    // links to it, and the project is reported after the to-do that was added to it. The last word
    // of the attendee's name becomes the last name, the words before it the first name.
    EXPECT_EQ(items[0].kind, RecordKind::Person);
    EXPECT_EQ(items[0].title, QStringLiteral("Jung, Carl Gustav"));
    EXPECT_EQ(items[0].action, ImportAction::Created);
    EXPECT_EQ(items[1].kind, RecordKind::Meeting);
    EXPECT_EQ(items[1].action, ImportAction::Created);
    EXPECT_EQ(items[2].action, ImportAction::Skipped);
    EXPECT_THAT(items[2].reason.toStdString(), HasSubstr("occurrence of the event at line 4"));
    EXPECT_EQ(items[3].action, ImportAction::Failed);
    EXPECT_EQ(items[3].reason, QStringLiteral("line 21: the event has no start (DTSTART)"));
    EXPECT_EQ(items[4].kind, RecordKind::Task);
    EXPECT_EQ(items[4].action, ImportAction::Created);
    EXPECT_EQ(items[5].id, project->id());
    EXPECT_EQ(items[5].action, ImportAction::Updated);

    const auto meeting = load<Meeting>(items[1].id);
    ASSERT_TRUE(meeting);
    // The expected day and time are worked out in the machine's zone, so the test holds anywhere.
    // One hour east of UTC, for example, 23:30 on 10 March is 00:30 on 11 March, and the meeting
    // belongs to the 11th.
    const QDateTime start = QDateTime(QDate(2024, 3, 10), QTime(23, 30), Qt::UTC).toLocalTime();
    EXPECT_EQ(QDate(meeting->createYear(), meeting->createMonth(), meeting->createDay()), start.date());
    // A meeting has no field for the time of day or the recurrence rule, so both are kept as
    // paragraphs after the description.
    EXPECT_EQ(plain(meeting->notes()),
              QStringLiteral("Bring the numbers.\n\nTime: %1\n\nRepeats: FREQ=WEEKLY;COUNT=10;BYDAY=SU")
                  .arg(start.toString(QStringLiteral("HH:mm"))));
    // The attendees keep the order of the file: first the person who was already stored, then the
    // one just created.
    EXPECT_EQ(link_rules::targetsWithTag(*meeting, LinkTag::Attendee),
              (QStringList { ann->id(), items[0].id }));
    const auto carl = load<Person>(items[0].id);
    ASSERT_TRUE(carl);
    EXPECT_EQ(carl->email(), QStringLiteral("carl@example.org"));
    // The link is checked on the project's side: the to-do names the project, and the project's
    // record gains the tag for the task.
    EXPECT_EQ(link_rules::targetsWithTag(*load<Project>(project->id()), LinkTag::ProjectTask),
              QStringList { items[4].id });

    const QList<ImportItem> again = import(path);
    for (const ImportItem& item : again) {
        // The event without a start fails again on every import, as no record stands for it;
        // everything else is now known and unchanged.
        if (item.line != 21) {
            EXPECT_EQ(item.action, ImportAction::Skipped) << item.title.toStdString();
        }
    }
    // The person stored at the start and the one from the first import, with no second copy after
    // the repeat.
    EXPECT_EQ(waitForTask(store->listRecordsByType(RecordKind::Person)).records.size(), 2);
}

TEST_F(ICalendarImportTest, ToDosOfOneProjectWrittenTogetherAllBecomeItsTasks)
{
    const auto project = makeRecord<Project>(QStringLiteral("Launch"));
    waitForTask(store->storeRecord(project));
    QByteArray text = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Example//Calendar//EN\n";
    for (const char* summary : { "Slides", "Budget", "Venue" })
        text += "BEGIN:VTODO\nUID:" + QByteArray(summary) + "@example.com\nDTSTAMP:20240301T101700Z\nSUMMARY:"
            + summary + "\nRELATED-TO:" + project->id().toLatin1() + "\nEND:VTODO\n";
    text += "END:VCALENDAR\n";
    const QList<ImportItem> items = import(writeFile(QStringLiteral("launch.ics"), text));
    ASSERT_EQ(items.size(), 6);
    QStringList taskIds;
    for (const ImportItem& item : items) {
        EXPECT_NE(item.action, ImportAction::Failed) << item.reason.toStdString();
        if (item.kind == RecordKind::Task)
            taskIds.append(item.id);
    }
    // Each to-do adds a link to the same project record. If an update started from the project as
    // it was before the import, it would overwrite the links added by the others and only some of
    // the tasks would be left. The order has to be that of the items.
    EXPECT_EQ(link_rules::targetsWithTag(*load<Project>(project->id()), LinkTag::ProjectTask), taskIds);
}

TEST_F(ICalendarImportTest, ManyItemsAgainAreUpdatedOrSkippedArchivedOnesToo)
{
    // More events and to-dos than are looked up at once, so that every look-up but the first comes
    // after records were written.
    constexpr int kItems = 300;
    // Two calendars made with different titles differ in just two entries, the last event and the
    // first to-do. The UIDs depend only on the index, so the second file refers to the same
    // records as the first.
    const auto calendarWith = [](const QString& changedTitle) {
        ICalendar calendar;
        for (int i = 0; i < kItems; ++i) {
            CalendarEvent event;
            event.uid = QStringLiteral("event-%1@test").arg(i);
            event.summary = i == kItems - 1 ? changedTitle : QStringLiteral("Review %1").arg(i);
            event.start = CalendarTime { QDate(2024, 1, 1).addDays(i % 30), std::nullopt };
            calendar.addEvent(event);
            CalendarTodo todo;
            todo.uid = QStringLiteral("todo-%1@test").arg(i);
            todo.summary = i == 0 ? changedTitle : QStringLiteral("Follow up %1").arg(i);
            calendar.addTodo(todo);
        }
        return calendar.text();
    };
    const QString path = files.filePath(QStringLiteral("many.ics"));
    writeFileAtomically(path, calendarWith(QStringLiteral("First")));
    const QList<ImportItem> first = import(path);
    ASSERT_EQ(first.size(), 2 * kItems);
    for (const ImportItem& item : first)
        ASSERT_EQ(item.action, ImportAction::Created) << item.title.toStdString();

    // The kind is needed beside the title because "First" is the title of both a meeting and a
    // task. An empty id means that nothing was found.
    const auto idOf = [&first](const QString& kind, const QString& title) {
        const auto item = std::find_if(first.cbegin(), first.cend(), [&](const ImportItem& one) {
            return one.kind == kind && one.title == title;
        });
        return item == first.cend() ? QString() : item->id;
    };
    const QString archivedId = idOf(RecordKind::Meeting, QStringLiteral("Review 1"));
    const QString changedEvent = idOf(RecordKind::Meeting, QStringLiteral("First"));
    const QString changedTodo = idOf(RecordKind::Task, QStringLiteral("First"));
    ASSERT_FALSE(archivedId.isEmpty() || changedEvent.isEmpty() || changedTodo.isEmpty());
    // This meeting's entry is the same in both files, so the second import has no reason to touch
    // it; it must neither be made active again nor be created anew because it is archived.
    const auto archived = load<Meeting>(archivedId);
    archived->setActive(false);
    waitForTask(store->storeRecord(archived));

    writeFileAtomically(path, calendarWith(QStringLiteral("Second")));
    const QList<ImportItem> again = import(path);
    ASSERT_EQ(again.size(), 2 * kItems);
    QMap<QString, ImportAction> actions;
    for (const ImportItem& item : again)
        actions.insert(item.id, item.action);
    // As many ids as items: no record is reported twice, so no two entries were matched to the
    // same one.
    ASSERT_EQ(actions.size(), 2 * kItems);
    // Failed is the fallback for an id that is not in the map, so a missing record fails the check
    // instead of passing for a skipped one.
    EXPECT_EQ(actions.value(archivedId, ImportAction::Failed), ImportAction::Skipped);
    EXPECT_EQ(actions.value(changedEvent, ImportAction::Failed), ImportAction::Updated);
    EXPECT_EQ(actions.value(changedTodo, ImportAction::Failed), ImportAction::Updated);
    // 600 items less the two with a new title leave 598 that are skipped.
    EXPECT_EQ(std::count(actions.cbegin(), actions.cend(), ImportAction::Skipped), 2 * kItems - 2);
    EXPECT_FALSE(load<Meeting>(archivedId)->active());
}

TEST_F(ICalendarImportTest, AFileThatIsNoCalendarIsOneFailedItemAndWritesNothing)
{
    const int files = entryFileCount();
    // The refusal has to arrive as a failed item with its reason; an exception leaving the import
    // would end the test here.
    const QList<ImportItem> items = import(writeFile(QStringLiteral("empty.ics"), QByteArray()));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].action, ImportAction::Failed);
    EXPECT_EQ(items[0].reason, QStringLiteral("the file is empty"));
    EXPECT_EQ(entryFileCount(), files);
}

} // namespace
