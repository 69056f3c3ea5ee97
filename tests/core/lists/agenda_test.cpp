/*
 * Checks how due dates, items of meetings and projects, today's meetings and coming birthdays turn
 * into agenda rows. The AgendaTest cases build records in memory and hand them straight to
 * agendaRows, or call the birthday and tick functions directly. The AgendaStoreTest cases save
 * records first, read the rows back through the store, and compare them with literal rows or with
 * what agendaRows gives for the same records. Both routes take their day and zone from options(),
 * so the expected sections and dates are constants. AgendaDatesTest looks one step lower, at the
 * dates taken from a record's stored JSON.
 */
#include "core/lists/agenda.h"
#include "core/records/agenda_dates.h"
#include "core/records/meeting_record.h"
#include "core/records/person_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/store/text_file_system.h"
#include "support/store_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

using lists::AgendaRow;
using lists::AgendaSection;

namespace {

// Berlin's summer time as a fixed rule, so the tests need no zone database.
const QTimeZone kZone(2 * 3600);
// The expectations below are counted from this day: Upcoming ends on 8 May, the last listed
// birthday is 14 May, and 3 May reads as Friday. Moving it means recounting them.
const QDate kToday(2024, 5, 1); // a Wednesday

// Today and the zone are both given, so that the rows depend neither on the machine's clock nor on
// its own zone.
lists::AgendaOptions options()
{
    lists::AgendaOptions agendaOptions;
    agendaOptions.today = kToday;
    agendaOptions.zone = kZone;
    return agendaOptions;
}

// Reads date and time as wall-clock time in kZone. Midnight on 1 May 2024 at UTC+2 is therefore
// the moment 22:00 UTC on 30 April.
qint64 millisAt(QDate date, QTime time)
{
    return QDateTime(date, time, kZone).toMSecsSinceEpoch();
}

std::shared_ptr<Task> dueTask(const QString& title, QDate date, QTime time)
{
    auto task = makeRecord<Task>(title);
    // fromMicros counts in microseconds while millisAt gives milliseconds, hence the factor of
    // 1000.
    task->setDueDate(date_time::LocalDateTime::fromMicros(millisAt(date, time) * 1000));
    return task;
}

// Serves ActionItem and ProjectTask alike, because nameField() gives a writable reference to the
// field that holds the name in either type. The due value is in epoch milliseconds, unlike a
// task's due date, which is set from microseconds.
template<typename Item> Item item(const QString& id, const QString& name, qint64 due, bool complete = false)
{
    Item made;
    made.id = id;
    made.nameField() = name;
    made.dueDate = due;
    made.isComplete = complete;
    return made;
}

// The birthday is passed as text and not as a QDate, so a test can also give a person one that is
// no date, such as "May".
std::shared_ptr<Person> personBornOn(const QString& first, const QString& last, const QString& birthday)
{
    auto person = std::static_pointer_cast<Person>(makePerson(first, last));
    person->suppressUpdates = true;
    person->setBirthday(birthday);
    return person;
}

// Keeps the rows in their order, so comparing the result checks the sorting as well as the
// sections. Ids are left out because the records get theirs when they are made.
QList<std::pair<QString, AgendaSection>> titlesAndSections(const QList<AgendaRow>& rows)
{
    QList<std::pair<QString, AgendaSection>> seen;
    for (const auto& row : rows)
        seen.append({ row.title, row.section });
    return seen;
}

} // namespace

// The cases sit in pairs on both sides of a limit. 30 April 23:59:59 is Overdue and one second
// later is Today; 8 May 23:59, seven days on, is still Upcoming and 9 May 00:00 is Later. Days are
// compared, not moments, so a task due at 00:00 today is not overdue.
TEST(AgendaTest, DueDatesFallIntoSectionsByTheirLocalDateAroundMidnight)
{
    const struct
    {
        QDate date;
        QTime time;
        AgendaSection section;
    } cases[] = {
        { QDate(2024, 4, 2), QTime(12, 0), AgendaSection::Overdue },
        { QDate(2024, 4, 30), QTime(23, 59, 59), AgendaSection::Overdue },
        { kToday, QTime(0, 0), AgendaSection::Today },
        { kToday, QTime(23, 59, 59), AgendaSection::Today },
        { QDate(2024, 5, 2), QTime(0, 0), AgendaSection::Upcoming },
        { QDate(2024, 5, 8), QTime(23, 59), AgendaSection::Upcoming },
        { QDate(2024, 5, 9), QTime(0, 0), AgendaSection::Later },
    };
    for (const auto& c : cases) {
        const auto task = dueTask(QStringLiteral("due"), c.date, c.time);
        const auto rows = lists::agendaRows({ task }, {}, {}, {}, options());
        // Leaves the test when the count is wrong, because rows[0] must not be read from an empty
        // list.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].section, c.section) << c.date.toString().toStdString() << " " << c.time.toString().toStdString();
        // The row has to carry the local date. For the case of 1 May 00:00 the UTC date is still
        // 30 April, so a date taken in UTC would fail here.
        EXPECT_EQ(rows[0].date, c.date);
    }
}

TEST(AgendaTest, TheClockSZoneDecidesTheDayOfADueDateNearMidnight)
{
    // 23:30 on 30 April in UTC+2 is 21:30 UTC, but 09:30 on 1 May in UTC+12.
    const auto task = dueTask(QStringLiteral("due"), QDate(2024, 4, 30), QTime(23, 30));
    auto agendaOptions = options();
    EXPECT_EQ(lists::agendaRows({ task }, {}, {}, {}, agendaOptions)[0].section, AgendaSection::Overdue);
    // The task's moment and today's date stay as they were. The new zone alone moves the due day
    // from 30 April to 1 May, and with it the section.
    agendaOptions.zone = QTimeZone(12 * 3600);
    EXPECT_EQ(lists::agendaRows({ task }, {}, {}, {}, agendaOptions)[0].section, AgendaSection::Today);
}

// The first three tasks differ from the open one in a single respect: completed, archived, or
// without a due date. One such difference is enough to keep a task out. The dated ones share day
// and hour, so the date cannot be what drops them.
TEST(AgendaTest, OpenTasksOnlyWithADueDate)
{
    auto done = dueTask(QStringLiteral("done"), kToday, QTime(9, 0));
    done->setCompleted(true);
    auto archived = dueTask(QStringLiteral("archived"), kToday, QTime(9, 0));
    archived->setActive(false);
    auto undated = makeRecord<Task>(QStringLiteral("undated"));
    auto open = dueTask(QStringLiteral("open"), kToday, QTime(9, 0));
    const auto rows = lists::agendaRows({ done, archived, undated, open }, {}, {}, {}, options());
    EXPECT_EQ(idsOf(rows), QStringList { open->id() });
}

// Seven items and tasks go in and four rows come out. a2 is already complete, while a3 and p2 sit
// inside archived owners.
TEST(AgendaTest, ItemsOfMeetingsAndProjectsNameTheirOwnerAndArchivedOwnersAreLeftOut)
{
    const qint64 today = millisAt(kToday, QTime(10, 0));
    const qint64 yesterday = millisAt(kToday.addDays(-1), QTime(10, 0));
    // The meeting's own day lies before today, so it adds no Meeting row and the test sees just
    // its action items.
    auto meeting = makeRecord<Meeting>(QStringLiteral("Weekly sync"), QDate(2024, 4, 20));
    meeting->setActionItems({ item<ActionItem>("a1", "Send minutes", yesterday),
                              item<ActionItem>("a2", "Already sent", yesterday, true) });
    auto project = makeRecord<Project>(QStringLiteral("Bridge"));
    project->setProjectTasks({ item<ProjectTask>("p1", "Order steel", today) });
    auto archivedMeeting = makeRecord<Meeting>(QStringLiteral("Old meeting"), QDate(2024, 4, 20));
    archivedMeeting->setActionItems({ item<ActionItem>("a3", "Forgotten", yesterday) });
    archivedMeeting->setActive(false);
    auto archivedProject = makeRecord<Project>(QStringLiteral("Old project"));
    archivedProject->setProjectTasks({ item<ProjectTask>("p2", "Abandoned", today) });
    archivedProject->setActive(false);

    auto linked = dueTask(QStringLiteral("Linked task"), kToday, QTime(8, 0));
    // The link runs from the project to the task and gives the task's row its owner, "Bridge". The
    // row's recordId remains the task's own id.
    addTestLink(*project, linked->id(), RecordKind::Task, { LinkTag::ProjectTask });
    // Archiving a project treats its parts differently. The items stored inside it disappear from
    // the agenda with it, but a linked task is a record of its own and stays listed, with no owner
    // named.
    auto freed = dueTask(QStringLiteral("Task of an archived project"), kToday, QTime(7, 0));
    addTestLink(*archivedProject, freed->id(), RecordKind::Task, { LinkTag::ProjectTask });

    const auto rows = lists::agendaRows({ linked, freed }, { meeting, archivedMeeting },
                                        { project, archivedProject }, {}, options());
    // The loop below reads four rows by index, so the count has to hold first.
    ASSERT_EQ(rows.size(), 4);
    // Overdue comes before Today, and the rows of Today follow their due times of 07:00, 08:00 and
    // 10:00. The row of an item has the meeting's or project's id as recordId, since the item
    // lives inside that record; a task's row has the same id in both places.
    const AgendaRow expected[] = {
        { AgendaSection::Overdue, "a1", lists::AgendaKind::ActionItem, "Send minutes", kToday.addDays(-1),
          "Weekly sync", meeting->id(), false },
        { AgendaSection::Today, freed->id(), RecordKind::Task, "Task of an archived project", kToday, "",
          freed->id(), false },
        { AgendaSection::Today, linked->id(), RecordKind::Task, "Linked task", kToday, "Bridge", linked->id(),
          false },
        { AgendaSection::Today, "p1", lists::AgendaKind::ProjectTask, "Order steel", kToday, "Bridge",
          project->id(), false },
    };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i], expected[i]) << i << " " << rows[i].title.toStdString();
}

// The birthday window is tested at its edge: 14 May, 13 days after today, is in and 15 May is out.
// Ada's birthday is near enough to be named by weekday, while Bo's is given as day and month. The
// birthday "May" yields no row and no error, and yesterday's meeting is dropped instead of
// becoming overdue.
TEST(AgendaTest, TodaysMeetingsAndComingBirthdaysHaveSectionsOfTheirOwn)
{
    auto meetingToday = makeRecord<Meeting>(QStringLiteral("Standup"), kToday);
    auto meetingYesterday = makeRecord<Meeting>(QStringLiteral("Retro"), kToday.addDays(-1));
    auto soon = personBornOn("Ada", "Holt", "1987-05-03");
    auto lastDay = personBornOn("Bo", "Lind", "1990-05-14");
    auto tooFar = personBornOn("Cy", "Moss", "1990-05-15");
    auto unknown = personBornOn("Di", "Ng", "May");
    const auto rows = lists::agendaRows({}, { meetingToday, meetingYesterday }, {},
                                        { soon, lastDay, tooFar, unknown }, options());
    EXPECT_EQ(titlesAndSections(rows),
              (QList<std::pair<QString, AgendaSection>> {
                  { "Standup", AgendaSection::Meeting },
                  { "Ada Holt turns 37 on Friday", AgendaSection::Birthday },
                  { "Bo Lind turns 34 on 14 May", AgendaSection::Birthday },
              }));
}

// The next birthday is the first one on or after the given day, and the age is the one reached on
// it. Seen from 25 December 2024, a birthday on the 25th counts at once, with 2024 - 1990 = 34.
// One on the 24th has just passed, so it moves to 2025 with age 35.
TEST(AgendaTest, BirthdaysAcrossYearEndsAndOnTheTwentyNinthOfFebruary)
{
    // A birthday on 29 February is kept on the 28th in a year without a leap day. From 20 February
    // 2025 it falls on 28 February 2025 at age 25; from 1 March 2025 that day is past, so the
    // answer is 28 February 2026 at age 26.
    const struct
    {
        const char* birthday;
        QDate today;
        // Empty where the text is no valid date, such as one with month 13. The age beside it is
        // then a filler that is not compared.
        std::optional<QDate> date;
        int age;
    } cases[] = {
        { "1990-01-03", QDate(2024, 12, 25), QDate(2025, 1, 3), 35 },
        { "1990-12-25", QDate(2024, 12, 25), QDate(2024, 12, 25), 34 },
        { "1990-12-24", QDate(2024, 12, 25), QDate(2025, 12, 24), 35 },
        { "2000-02-29", QDate(2025, 2, 20), QDate(2025, 2, 28), 25 },
        { "2000-02-29", QDate(2024, 2, 20), QDate(2024, 2, 29), 24 },
        { "2000-02-29", QDate(2025, 3, 1), QDate(2026, 2, 28), 26 },
        { "2000-02-29", QDate(2028, 2, 29), QDate(2028, 2, 29), 28 },
        { "1990-13-01", QDate(2024, 12, 25), std::nullopt, 0 },
        { "", QDate(2024, 12, 25), std::nullopt, 0 },
    };
    for (const auto& c : cases) {
        const auto next = lists::nextBirthday(QString::fromUtf8(c.birthday), c.today);
        // Both sides must agree on whether there is a date, because *c.date below may not be read
        // from an empty optional.
        ASSERT_EQ(next.has_value(), c.date.has_value()) << c.birthday;
        if (next) {
            EXPECT_EQ(next->date, *c.date) << c.birthday << " " << c.today.toString().toStdString();
            EXPECT_EQ(next->age, c.age) << c.birthday;
        }
    }
}

// The wording depends on the distance in days: 0 is today, 1 is tomorrow, 6 still gets a weekday,
// and 7 gets day and month. A weekday would be ambiguous at 7, since 8 May is a Wednesday just as
// today is.
TEST(AgendaTest, BirthdaySentencesSayWhen)
{
    const struct
    {
        QDate on;
        const char* sentence;
    } cases[] = {
        { kToday, "Ada Holt turns 37 today" },
        { kToday.addDays(1), "Ada Holt turns 37 tomorrow" },
        { kToday.addDays(6), "Ada Holt turns 37 on Tuesday" },
        { kToday.addDays(7), "Ada Holt turns 37 on 8 May" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lists::birthdaySentence("Ada Holt", 37, c.on, kToday), QString::fromUtf8(c.sentence));
}

// The rows are taken once and then ticked one after another through the record they name. Two of
// them belong to the same meeting, so ticking the second item must leave the first one ticked.
TEST(AgendaTest, ATickCompletesTheRowSItemAndAnUndoOpensItAgain)
{
    const qint64 due = millisAt(kToday, QTime(10, 0));
    auto meeting = makeRecord<Meeting>(QStringLiteral("Weekly sync"), QDate(2024, 4, 1));
    meeting->setActionItems({ item<ActionItem>("a1", "Send minutes", due), item<ActionItem>("a2", "Book room", due) });
    auto project = makeRecord<Project>(QStringLiteral("Bridge"));
    project->setProjectTasks({ item<ProjectTask>("p1", "Order steel", due) });
    auto task = dueTask(QStringLiteral("Call"), kToday, QTime(9, 0));
    const auto rows = lists::agendaRows({ task }, { meeting }, { project }, {}, options());
    ASSERT_EQ(rows.size(), 4);

    for (const AgendaRow& row : rows) {
        // A row holds an id and not the record, so the caller has to find the record that recordId
        // names. The casts give the three branches one common type, which Meeting, Project and
        // Task share just as their base.
        KSRecord& record = row.recordId == meeting->id() ? static_cast<KSRecord&>(*meeting)
            : row.recordId == project->id()              ? static_cast<KSRecord&>(*project)
                                                         : static_cast<KSRecord&>(*task);
        ASSERT_TRUE(lists::setAgendaRowDone(row, record, true)) << row.title.toStdString();
    }
    EXPECT_TRUE(meeting->actionItems()[0].isComplete && meeting->actionItems()[1].isComplete);
    EXPECT_TRUE(project->projectTasks()[0].isComplete);
    EXPECT_TRUE(task->completed());
    EXPECT_TRUE(task->completedDate().has_value());
    // Completed items and tasks leave the agenda. The meeting is of 1 April, so it adds no row of
    // its own that would keep the list from being empty.
    EXPECT_TRUE(lists::agendaRows({ task }, { meeting }, { project }, {}, options()).isEmpty());

    // The rows from before the ticks can still be used for the undo. The first one is the task,
    // since it is due at 09:00 and the items at 10:00, so it goes together with *task. Opening the
    // task again must clear its completed date as well as the flag.
    ASSERT_TRUE(lists::setAgendaRowDone(rows[0], *task, false));
    EXPECT_FALSE(task->completed());
    EXPECT_FALSE(task->completedDate().has_value());
    AgendaRow missing = rows[1];
    // With an id that matches no item in the meeting, the call has to report false instead of
    // succeeding without a change.
    missing.id = QStringLiteral("gone");
    EXPECT_FALSE(lists::setAgendaRowDone(missing, *meeting, false));
}

// Takes the agenda from a real store. storedAgenda uses the same options() as the in-memory cases,
// so its rows can be compared directly with those of agendaRows.
class AgendaStoreTest : public StoreFixture
{
protected:
    QList<AgendaRow> storedAgenda() { return waitForTask(lists::agenda(store, options())); }

    // Another program rewrites the task's entry file with a new due date.
    void writeDueDateOutside(const Task& task, QDate due)
    {
        // The new date is set on a copy made from the task's JSON. The task in memory keeps its
        // old due date, so that file and memory differ just as they would after an outside change.
        auto copy = std::static_pointer_cast<Task>(KSRecord::getRecord(task.toJson(), task.type()));
        copy->suppressUpdates = true;
        copy->setDueDate(date_time::LocalDateTime::fromMicros(millisAt(due, QTime(9, 0)) * 1000));
        TextFileSystem(entryPath(task)).addOrUpdateEntry("record", copy->toJson());
    }
};

// Works on raw JSON, without building records. The expected values are, in order, the kind, the
// number the date is selected by, the item's id, the name, the priority flag and the birthday
// text.
TEST(AgendaDatesTest, AStoredFormGivesTheDatesTheAgendaSelectsItBy)
{
    using agenda_dates::AgendaDate;
    // A task's due time becomes epoch milliseconds, so one second after the epoch gives 1000. The
    // second form has no _active and still counts as active; an explicit 0 takes the task out, as
    // do a completed flag and a null due date.
    const struct
    {
        const char* form;
        // Empty when the form gives the agenda nothing to select. Of the meeting's four array
        // elements just one is both open and dated, and the bare number 7 is passed over without
        // an error. A person's name is trimmed and joined, and the birthday is selected by month *
        // 100 + day, so 29 February becomes 229.
        std::vector<AgendaDate> dates;
    } cases[] = {
        { R"({"_type": "task", "_active": 1, "completed": false, "dueDate": "1970-01-01T00:00:01Z"})",
          { { agenda_dates::kTask, 1000, "", "", false, "" } } },
        { R"({"_type": "task", "completed": false, "priority": 1, "dueDate": "1970-01-01T00:00:01Z"})",
          { { agenda_dates::kTask, 1000, "", "", true, "" } } },
        { R"({"_type": "task", "_active": 1, "completed": true, "dueDate": "1970-01-01T00:00:01Z"})", {} },
        { R"({"_type": "task", "_active": 0, "completed": false, "dueDate": "1970-01-01T00:00:01Z"})", {} },
        { R"({"_type": "task", "_active": 1, "completed": false, "dueDate": null})", {} },
        { R"({"_type": "meeting", "actionItems": [{"id": "a1", "actionName": "Send", "isComplete": false,
              "dueDate": 5, "isPriority": true}, {"isComplete": true, "dueDate": 6}, {"isComplete": false}, 7]})",
          { { agenda_dates::kItem, 5, "a1", "Send", true, "" } } },
        { R"({"_type": "project", "projectTasks": [{"id": "p1", "name": "Order", "isComplete": false, "dueDate": 8}]})",
          { { agenda_dates::kItem, 8, "p1", "Order", false, "" } } },
        { R"({"_type": "person", "firstName": " Ada ", "lastName": "Holt", "birthday": "1988-02-29"})",
          { { agenda_dates::kBirthday, 229, "", "Ada Holt", false, "1988-02-29" } } },
        { R"({"_type": "person", "birthday": "in May"})", {} },
        { R"({"_type": "note", "dueDate": "1970-01-01T00:00:01Z"})", {} },
        { R"([1, 2])", {} },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(agenda_dates::ofStoredForm(OrderedJson::parse(testCase.form)), testCase.dates) << testCase.form;

    // The second argument counts days, including the first: 27 and 28 February and 1 March give
    // 227, 228 and 301. Key 229 is added because 2025 has no 29 February, and people born on that
    // day are listed on the 28th.
    EXPECT_EQ(agenda_dates::birthdayKeysOf(QDate(2025, 2, 27), 3), (QList<qint64> { 227, 228, 229, 301 }));
    // In a leap year the 29th is a day of its own, so no extra key is added and the second day
    // supplies 229.
    EXPECT_EQ(agenda_dates::birthdayKeysOf(QDate(2024, 2, 28), 2), (QList<qint64> { 228, 229 }));
    // Keys follow the calendar over the end of the year, where 1231 is followed by 101. They do
    // not form a rising range, so a comparison between a first and a last key could not select
    // them.
    EXPECT_EQ(agenda_dates::birthdayKeysOf(QDate(2024, 12, 31), 2), (QList<qint64> { 1231, 101 }));
}

// One task moves from Today to Upcoming, then to Overdue, and finally off the agenda. The rows are
// read again after each change, so a stale index entry from the step before would show.
TEST_F(AgendaStoreTest, TheAgendaFollowsADueDateChangedByASaveOrByAnotherProgram)
{
    auto task = dueTask(QStringLiteral("Call the bank"), kToday, QTime(9, 0));
    waitForTask(store->storeRecord(task));
    EXPECT_EQ(titlesAndSections(storedAgenda()),
              (QList<std::pair<QString, AgendaSection>> { { "Call the bank", AgendaSection::Today } }));

    task->setDueDate(date_time::LocalDateTime::fromMicros(millisAt(kToday.addDays(2), QTime(9, 0)) * 1000));
    waitForTask(store->storeRecord(task));
    EXPECT_EQ(titlesAndSections(storedAgenda()),
              (QList<std::pair<QString, AgendaSection>> { { "Call the bank", AgendaSection::Upcoming } }));

    // As the watcher handles it: the index catches up with the file, the record in memory is read again.
    writeDueDateOutside(*task, kToday.addDays(-3));
    waitForTask(store->catchUpFiles({ entryPath(*task) }));
    // The task in memory still says 3 May while its file says 28 April, which is why the store
    // must name it here. Without the reload that follows, the task would still hold the old date
    // when it is saved again below.
    EXPECT_EQ(waitForTask(store->liveRecordsChangedOutside()), QStringList { task->id() });
    waitForTask(store->reloadRecord(task));
    EXPECT_EQ(titlesAndSections(storedAgenda()),
              (QList<std::pair<QString, AgendaSection>> { { "Call the bank", AgendaSection::Overdue } }));

    task->setCompleted(true);
    waitForTask(store->storeRecord(task));
    EXPECT_TRUE(storedAgenda().isEmpty());
}

// Saves the kinds of record the agenda draws on, along with some that must stay out. An index kept
// up to date save by save and one filled in a single pass over the files have to give equal rows
// in every field, not just equal titles.
TEST_F(AgendaStoreTest, AnIndexRebuiltFromTheFilesGivesTheSameAgenda)
{
    const qint64 yesterday = millisAt(kToday.addDays(-1), QTime(10, 0));
    // Due on 10 May, two days after the last Upcoming day, so the task lands in Later.
    auto linked = dueTask(QStringLiteral("Linked task"), kToday.addDays(9), QTime(8, 0));
    waitForTask(store->storeRecord(linked));
    waitForTask(store->storeRecord(dueTask(QStringLiteral("Pay rent"), kToday, QTime(8, 0))));
    auto done = dueTask(QStringLiteral("Done"), kToday, QTime(8, 0));
    done->setCompleted(true);
    waitForTask(store->storeRecord(done));
    auto meeting = makeRecord<Meeting>(QStringLiteral("Weekly sync"), QDate(2024, 4, 20));
    meeting->setActionItems({ item<ActionItem>("a1", "Send minutes", yesterday) });
    waitForTask(store->storeRecord(meeting));
    auto archived = makeRecord<Meeting>(QStringLiteral("Old meeting"), QDate(2024, 4, 20));
    archived->setActionItems({ item<ActionItem>("a2", "Forgotten", yesterday) });
    archived->setActive(false);
    waitForTask(store->storeRecord(archived));
    auto project = makeRecord<Project>(QStringLiteral("Bridge"));
    project->setProjectTasks({ item<ProjectTask>("p1", "Order steel", yesterday) });
    // The task was stored before its project existed. The owner in its row must therefore come
    // from this link, which is saved later.
    addTestLink(*project, linked->id(), RecordKind::Task, { LinkTag::ProjectTask });
    waitForTask(store->storeRecord(project));
    save<Meeting>(QStringLiteral("Standup"), kToday);
    waitForTask(store->storeRecord(personBornOn("Ada", "Holt", "1987-05-03")));
    // 15 August lies outside the window of coming birthdays, so this person is saved but adds no
    // row.
    waitForTask(store->storeRecord(personBornOn("Cy", "Moss", "1990-08-15")));

    const QList<AgendaRow> saved = storedAgenda();
    EXPECT_EQ(titlesAndSections(saved),
              (QList<std::pair<QString, AgendaSection>> { { "Order steel", AgendaSection::Overdue },
                                                          { "Send minutes", AgendaSection::Overdue },
                                                          { "Pay rent", AgendaSection::Today },
                                                          { "Standup", AgendaSection::Meeting },
                                                          { "Linked task", AgendaSection::Later },
                                                          { "Ada Holt turns 37 on Friday", AgendaSection::Birthday } }));
    EXPECT_EQ(saved[4].owner, QStringLiteral("Bridge"));

    // Both calls are awaited before the agenda is read again, so that the second reading cannot
    // meet a half-filled index.
    waitForTask(store->buildIndex());
    waitForTask(store->waitForIndexBuild());
    EXPECT_EQ(storedAgenda(), saved);
}

// agendaRows over the records in memory sets the standard, and the store has to reach the same
// rows from its index.
TEST_F(AgendaStoreTest, TheIndexAloneGivesTheRowsTheRuleGivesOverTheRecords)
{
    const qint64 yesterday = millisAt(kToday.addDays(-1), QTime(10, 0));
    auto task = dueTask(QStringLiteral("Call the bank"), kToday, QTime(9, 0));
    // A task holds its priority as a number and an action item as a flag. Both have to arrive as
    // the one priority flag of a row.
    task->setPriority(1);
    waitForTask(store->storeRecord(task));
    auto meeting = makeRecord<Meeting>(QStringLiteral("Standup"), kToday);
    auto urgent = item<ActionItem>("a1", "Send minutes", yesterday);
    urgent.isPriority = true;
    meeting->setActionItems({ urgent });
    // A meeting link names an owner just as a project link does, so the task's row is expected to
    // show "Standup".
    addTestLink(*meeting, task->id(), RecordKind::Task, { LinkTag::MeetingTask });
    waitForTask(store->storeRecord(meeting));
    auto project = makeRecord<Project>(QStringLiteral("Bridge"));
    project->setProjectTasks({ item<ProjectTask>("p1", "Order steel", yesterday) });
    waitForTask(store->storeRecord(project));
    auto person = personBornOn("Ada", "Holt", "1987-05-01");
    waitForTask(store->storeRecord(person));

    const QList<AgendaRow> expected = lists::agendaRows({ task }, { meeting }, { project }, { person }, options());
    EXPECT_EQ(titlesAndSections(expected),
              (QList<std::pair<QString, AgendaSection>> { { "Order steel", AgendaSection::Overdue },
                                                          { "Send minutes", AgendaSection::Overdue },
                                                          { "Call the bank", AgendaSection::Today },
                                                          { "Standup", AgendaSection::Meeting },
                                                          { "Ada Holt turns 37 today", AgendaSection::Birthday } }));
    // Index 2 is the bank task, the first row of Today after the two overdue items.
    EXPECT_EQ(expected[2].owner, QStringLiteral("Standup"));
    EXPECT_TRUE(expected[1].priority && expected[2].priority);
    // No entry file is read: the rows stand without them.
    for (const KSRecordPtr& record : QList<KSRecordPtr> { task, meeting, project, person })
        ASSERT_TRUE(QFile::remove(entryPath(*record)));
    EXPECT_EQ(storedAgenda(), expected);
}
