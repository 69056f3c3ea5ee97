/*
 * Checks the lists behind the journal, the tasks and the projects: which records they select, in
 * what order, and what they do with records that cannot be loaded. Records are made and saved
 * through the store, and the ids that come back are compared. Some tests change an entry file
 * behind the store's back to see how listing reacts. A further one compares the selection made by
 * the index with loadedRule, which loads the records and filters them afterwards.
 */
#include "core/lists/record_lists.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/store/text_file_system.h"
#include "core/util/atomic_file.h"
#include "core/app/app_state.h"
#include "support/store_fixtures.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

using Json = nlohmann::ordered_json;

class ListsTest : public StoreFixture
{
protected:
    // A record of the kind that links to each target with the tag, saved with the active flag.
    KSRecordPtr saveOwner(const QString& kind, const QString& tag, const QList<KSRecordPtr>& targets,
                          bool active = true)
    {
        KSRecordPtr owner = KSRecord::newRecord(kind);
        owner->suppressUpdates = true;
        // The day that dayIds reads, so an active owner appears in that listing next to its tasks.
        owner->setJournalDay(2024, 5, 1);
        owner->setActive(active);
        for (const auto& target : targets)
            addTestLink(*owner, target->id(), target->type(), { tag });
        waitForTask(store->storeRecord(owner));
        return owner;
    }

    std::shared_ptr<Task> saveTask(const QString& title)
    {
        auto task = makeRecord<Task>(title);
        waitForTask(store->storeRecord(task));
        return task;
    }

    // Replaces the record's stored form in its entry file, as another program might.
    void rewriteStoredForm(const KSRecord& record, const std::function<void(Json&)>& change)
    {
        // Goes straight to the file, past the store, so neither the index nor a record still in
        // memory is told of the change.
        TextFileSystem file(entryPath(record));
        // The JSON type keeps the order of its keys, so the form is written back in its old order
        // apart from what the callback changes.
        Json form = Json::parse(file.readEntry("record")->toStdString());
        change(form);
        file.addOrUpdateEntry("record", QString::fromStdString(form.dump(2)));
        file.close();
    }

    // Gives the raw contents, so that two snapshots can show whether a file was written in
    // between.
    QStringList entryFiles(const QList<KSRecordPtr>& records)
    {
        QStringList contents;
        for (const auto& record : records)
            contents.append(QString::fromUtf8(readWholeFile(entryPath(*record))));
        return contents;
    }

    // Returns the ids in the order of the listing. Its problems are dropped, so tests about
    // records that fail to load call the list function themselves.
    QStringList dayIds() { return idsOf(waitForTask(lists::journalDay(store, QDate(2024, 5, 1))).records); }
    QStringList taskIds(bool completed = false)
    {
        return idsOf(waitForTask(lists::standaloneTasks(store, completed)).records);
    }
};

// The owner's kind, the tag of its link and its active flag decide together. A meeting owns a task
// even through the ProjectTask tag, so tag and kind need not match. A project's Member link and a
// note's plain link own nothing, and an archived owner gives its task back to the list.
TEST_F(ListsTest, OnlyTasksOwnedByAnActiveProjectOrMeetingAreLeftOut)
{
    struct Case
    {
        QString ownerKind;
        QString tag;
        bool ownerActive;
        bool listed;
    };
    const QList<Case> cases {
        { RecordKind::Project, LinkTag::ProjectTask, true, false },
        { RecordKind::Meeting, LinkTag::MeetingTask, true, false },
        { RecordKind::Meeting, LinkTag::ProjectTask, true, false },
        { RecordKind::Project, LinkTag::ProjectTask, false, true },
        { RecordKind::Meeting, LinkTag::MeetingTask, false, true },
        { RecordKind::Project, LinkTag::Member, true, true },
        { RecordKind::Note, LinkTag::Link, true, true },
    };
    QStringList expectedTasks;
    for (const auto& item : cases) {
        // Each case gets a task of its own, so an owner from one case cannot hide the task of
        // another.
        auto task = saveTask(item.ownerKind + " " + item.tag);
        saveOwner(item.ownerKind, item.tag, { task }, item.ownerActive);
        if (item.listed)
            expectedTasks.append(task->id());
    }
    // Owning runs from the owner to the task, not the other way round.
    auto linksOut = makeRecord<Task>("Links to a project itself");
    auto project = save<Project>("Target");
    addTestLink(*linksOut, project->id(), RecordKind::Project, { LinkTag::ProjectTask });
    waitForTask(store->storeRecord(linksOut));
    expectedTasks.append(linksOut->id());

    const RecordListing tasks = waitForTask(lists::standaloneTasks(store, false));
    EXPECT_THAT(idsOf(tasks.records), ElementsAreArray(expectedTasks));
    EXPECT_TRUE(tasks.problems.isEmpty());

    QStringList dayTasks;
    for (const auto& record : waitForTask(lists::journalDay(store, QDate(2024, 5, 1))).records) {
        // The owners share this day, so the tasks have to be picked out. The journal runs newest
        // first and the task list oldest first; prepending turns the order round, which lets both
        // be compared with the same expected list.
        if (record->type() == RecordKind::Task)
            dayTasks.prepend(record->id());
    }
    EXPECT_THAT(dayTasks, ElementsAreArray(expectedTasks)) << "the journal applies the same rule";
}

TEST_F(ListsTest, ArchivingTheOwnerListsItsTasksAgainAndRestoringItTakesThemBack)
{
    auto standalone = saveTask("Standalone");
    auto first = saveTask("First of the meeting");
    auto second = saveTask("Second of the meeting");
    KSRecordPtr meeting = saveOwner(RecordKind::Meeting, LinkTag::MeetingTask, { first, second });
    EXPECT_THAT(taskIds(), ElementsAre(standalone->id()));
    EXPECT_THAT(dayIds(), ElementsAre(meeting->id(), standalone->id()));

    // Saving the meeting is enough to change what is listed for its tasks. The tasks themselves
    // are neither changed nor saved again.
    meeting->setActive(false);
    waitForTask(store->storeRecord(meeting));
    EXPECT_THAT(taskIds(), ElementsAre(standalone->id(), first->id(), second->id()));
    // The same three tasks in reverse, because the journal runs newest first. The meeting is
    // archived and therefore missing from its own day.
    EXPECT_THAT(dayIds(), ElementsAre(second->id(), first->id(), standalone->id()));

    meeting->setActive(true);
    waitForTask(store->storeRecord(meeting));
    EXPECT_THAT(taskIds(), ElementsAre(standalone->id())) << "restoring the owner takes its tasks back";
    EXPECT_THAT(dayIds(), ElementsAre(meeting->id(), standalone->id()));
}

TEST_F(ListsTest, TasksByCompletedFlagOldestFirst)
{
    auto open1 = makeRecord<Task>("Open 1");
    auto done1 = makeRecord<Task>("Done 1");
    auto open2 = makeRecord<Task>("Open 2");
    auto ownedDone = makeRecord<Task>("Owned and done");
    auto archived = makeRecord<Task>("Archived");
    // Made last but placed on a day in 2023. It is still expected after "Done 1", which shows that
    // the journal day has no say in the order.
    auto done2 = makeRecord<Task>("Done 2", QDate(2023, 1, 1));
    for (const auto& task : { done1, ownedDone, done2 })
        task->setCompleted(true);
    archived->setActive(false);
    // Saved out of their creation order: the list follows creation, not the order of saving.
    for (const auto& task : { done2, open2, ownedDone, archived, done1, open1 })
        waitForTask(store->storeRecord(task));
    // This task is completed too, yet it must not appear among the completed ones, since an active
    // project owns it.
    saveOwner(RecordKind::Project, LinkTag::ProjectTask, { ownedDone });
    save<Note>("Not a task");

    EXPECT_THAT(taskIds(false), ElementsAre(open1->id(), open2->id()));
    EXPECT_THAT(taskIds(true), ElementsAre(done1->id(), done2->id()));
}

TEST_F(ListsTest, ProjectsByCompletedFlagOldestFirst)
{
    auto open1 = makeRecord<Project>("Open 1");
    auto done = makeRecord<Project>("Done");
    auto open2 = makeRecord<Project>("Open 2", QDate(2022, 2, 2));
    auto archived = makeRecord<Project>("Archived");
    archived->setActive(false);
    for (const auto& project : { open2, archived, done, open1 })
        waitForTask(store->storeRecord(project));
    // No screen completes a project; its stored form does, while the project is not in memory
    // (a live record is listed as it is in memory).
    const QString doneId = done->id();
    rewriteStoredForm(*done, [](Json& form) { form["completed"] = true; });
    // Gives up the test's own reference, so that the project can leave memory. The id was copied
    // beforehand because the check at the end still needs it.
    done.reset();
    save<Task>("Not a project");

    EXPECT_THAT(idsOf(waitForTask(lists::projects(store, false)).records),
                ElementsAre(open1->id(), open2->id()));
    EXPECT_THAT(idsOf(waitForTask(lists::projects(store, true)).records), ElementsAre(doneId));
}

TEST_F(ListsTest, JournalDayIsNewestFirstWithoutOwnedTasksAndOtherDays)
{
    auto note = makeRecord<Note>("Note");
    auto owned = makeRecord<Task>("Owned");
    auto task = makeRecord<Task>("Standalone");
    auto otherDay = makeRecord<Note>("Next day", QDate(2024, 5, 2));
    auto archived = makeRecord<Note>("Archived");
    archived->setActive(false);
    // Saved in a different order from the one they were made in. The expected lists follow the
    // making: the project is the newest, then the standalone task, the owned task and the note.
    for (const auto& record : QList<KSRecordPtr> { task, otherDay, note, archived, owned })
        waitForTask(store->storeRecord(record));
    KSRecordPtr project = saveOwner(RecordKind::Project, LinkTag::ProjectTask, { owned });

    EXPECT_THAT(dayIds(), ElementsAre(project->id(), task->id(), note->id()));
    // The store's own listing of a day knows no rule about owners. The owned task appears here
    // between the standalone task and the note, so its absence above is the work of journalDay.
    const RecordListing all = waitForTask(store->listRecordsByDate(2024, 5, 1));
    EXPECT_THAT(idsOf(all.records), ElementsAre(project->id(), task->id(), owned->id(), note->id()))
        << "every active record of the day";
    EXPECT_THAT(idsOf(waitForTask(lists::journalDay(store, QDate(2024, 5, 3))).records), ElementsAre());
}

// One damaged record must not spoil the list. An empty firstName still loads, while a person
// without that field and a task without notes do not. Those two are reported as problems with
// their ids, and the other records are listed as usual.
TEST_F(ListsTest, RecordsThatCannotBeLoadedAreNamedAndTheRestListed)
{
    auto before = save<Note>("Before");
    KSRecordPtr nameless = makePerson("Ann", "Lee");
    KSRecordPtr broken = makePerson("Bob", "Ray");
    for (const auto& person : { nameless, broken }) {
        // Puts both people on the day that is listed below, together with the note and the tasks.
        person->setJournalDay(2024, 5, 1);
        waitForTask(store->storeRecord(person));
    }
    KSRecordPtr brokenTask = save<Task>("Broken task");
    auto task = save<Task>("After");
    rewriteStoredForm(*nameless, [](Json& form) { form["firstName"] = ""; });
    rewriteStoredForm(*broken, [](Json& form) { form.erase("firstName"); });
    rewriteStoredForm(*brokenTask, [](Json& form) { form.erase("notes"); });
    const QList<KSRecordPtr> odd { nameless, broken, brokenTask };
    // Taken after the damage is done, so the comparison at the end shows just what listing did to
    // the files.
    const QStringList filesBefore = entryFiles(odd);

    const RecordListing day = waitForTask(lists::journalDay(store, QDate(2024, 5, 1)));
    EXPECT_THAT(idsOf(day.records), ElementsAre(task->id(), nameless->id(), before->id()))
        << "a person without a first name still loads";
    ASSERT_EQ(day.problems.size(), 2);
    // The problems run newest first like the records. The broken task was made after the broken
    // person, so it comes first.
    EXPECT_EQ(day.problems[0].id, brokenTask->id());
    EXPECT_EQ(day.problems[1].id, broken->id());
    EXPECT_THAT(day.problems[1].message.toStdString(), HasSubstr(broken->id().toStdString()));
    // The message has to say which field is missing as well as which record it concerns, so that
    // the entry can be found and mended.
    EXPECT_THAT(day.problems[1].message.toStdString(), HasSubstr("firstName"));

    const RecordListing tasks = waitForTask(lists::standaloneTasks(store, false));
    EXPECT_THAT(idsOf(tasks.records), ElementsAre(task->id()));
    ASSERT_EQ(tasks.problems.size(), 1);
    // The task list reports the broken task but not the broken person, which is of another kind.
    EXPECT_EQ(tasks.problems[0].id, brokenTask->id());

    EXPECT_EQ(entryFiles(odd), filesBefore) << "listing never writes an entry file";
    EXPECT_TRUE(waitForTask(store->getIndexRecord(broken->id()))) << "its index row stays";
}

// What the tasks and projects pages listed before the index knew the completed flag: every active
// record of the kind loaded from its entry file, filtered on the loaded record.
QStringList loadedRule(const std::shared_ptr<Store>& store, const QString& kind, bool completed)
{
    const RecordListing all = waitForTask(store->listRecordsByType(kind));
    QStringList ids;
    for (const KSRecordPtr& record : all.records) {
        const auto task = std::dynamic_pointer_cast<Task>(record);
        const auto project = std::dynamic_pointer_cast<Project>(record);
        // Works for tasks and projects alone: when the record is no task, it is taken to be a
        // project without a further check.
        if ((task ? task->completed() : project->completed()) != completed)
            continue;
        // An answer that is not empty means that an owner links to the task under one of the two
        // tags, so the task is left out. Projects skip this step because no such rule applies to
        // them.
        if (task && !waitForTask(store->getTargetIdsLinkedWithTags({ task->id() },
                                                                    { LinkTag::ProjectTask, LinkTag::MeetingTask }))
                         .isEmpty())
            continue;
        ids.append(record->id());
    }
    return ids;
}

// Runs the same comparison in three states of the index: kept up by the saves, rebuilt from the
// files, and made anew after an older layout was found. The cases combine the completed flag, the
// archived flag and the state of an owner.
TEST_F(ListsTest, TheIndexSelectsWhatLoadingEveryRecordSelected)
{
    struct Case
    {
        const char* title;
        QString kind;
        bool completed;
        bool active;
        QString ownerKind; // empty: not owned
        bool ownerActive;
    };
    const QList<Case> cases {
        { "open", RecordKind::Task, false, true, {}, true },
        { "done", RecordKind::Task, true, true, {}, true },
        { "archived open", RecordKind::Task, false, false, {}, true },
        { "archived done", RecordKind::Task, true, false, {}, true },
        { "open of a project", RecordKind::Task, false, true, RecordKind::Project, true },
        { "done of a meeting", RecordKind::Task, true, true, RecordKind::Meeting, true },
        { "open of an archived project", RecordKind::Task, false, true, RecordKind::Project, false },
        { "done of an archived meeting", RecordKind::Task, true, true, RecordKind::Meeting, false },
        { "open project", RecordKind::Project, false, true, {}, true },
        { "done project", RecordKind::Project, true, true, {}, true },
        { "archived done project", RecordKind::Project, true, false, {}, true },
    };
    for (const auto& item : cases) {
        KSRecordPtr record = KSRecord::newRecord(item.kind);
        record->suppressUpdates = true;
        record->setTitle(QString::fromUtf8(item.title));
        record->setJournalDay(2024, 5, 1);
        record->setActive(item.active);
        if (auto task = std::dynamic_pointer_cast<Task>(record))
            task->setCompleted(item.completed);
        else
            std::static_pointer_cast<Project>(record)->setCompleted(item.completed);
        waitForTask(store->storeRecord(record));
        if (!item.ownerKind.isEmpty())
            saveOwner(item.ownerKind,
                      item.ownerKind == RecordKind::Project ? LinkTag::ProjectTask : LinkTag::MeetingTask,
                      { record }, item.ownerActive);
    }

    const auto check = [&](const char* when) {
        for (const bool completed : { false, true }) {
            SCOPED_TRACE(std::string(when) + (completed ? ", completed" : ", open"));
            const QStringList tasks = idsOf(waitForTask(lists::standaloneTaskRows(store, completed)));
            EXPECT_EQ(tasks, loadedRule(store, RecordKind::Task, completed));
            // Two empty lists would also be equal, so the size is checked as well. For the open
            // tasks the two are "open" and "open of an archived project".
            EXPECT_EQ(tasks.size(), 2) << "the standalone one and the one of an archived owner";
            const QStringList projects = idsOf(waitForTask(lists::projectRows(store, completed)));
            EXPECT_EQ(projects, loadedRule(store, RecordKind::Project, completed));
            // The open ones include the active owner of a task.
            EXPECT_EQ(projects.size(), completed ? 1 : 2);
        }
    };
    check("as saved");

    // The first check used flags written by the saves. This build has to find the same flags in
    // the entry files.
    waitForTask(store->buildIndex());
    waitForTask(store->waitForIndexBuild());
    check("after a rebuild");

    // A search database of an earlier layout has no flags: it is made anew and filled.
    closeStore();
    {
        // The store is closed before this connection opens the file, and the surrounding braces
        // close the connection again before a new store opens it.
        SQLite::Database search(Index::searchDatabasePathFor(databasePath()).toStdString(),
                                SQLite::OPEN_READWRITE);
        search.exec("DROP TABLE completed");
        // user_version is a number that SQLite keeps in the database file for the application's
        // own use. Opening the store must notice the old number and fill the flags again, or the
        // check below would find no table to select from.
        search.exec("PRAGMA user_version = 7");
    }
    store = std::make_shared<Store>(setPath);
    // The fixture's store has been replaced, so the application state is given the new one too and
    // does not go on holding the closed one.
    AppState::instance().setStore(store);
    waitForTask(store->init());
    waitForTask(store->waitForIndexBuild());
    check("after an open that found an older layout");
}

TEST_F(ListsTest, ATaskCompletedElsewhereMovesToTheCompletedOnceReadAgain)
{
    auto task = saveTask("Done in another program");
    const QString id = task->id();
    rewriteStoredForm(*task, [](Json& form) { form["completed"] = true; });
    // Without a copy in memory, the completed flag has to come from the entry file.
    task.reset();

    // The test neither saves the task nor asks the store to catch up. Asking for the open tasks
    // comes first and has to leave the changed task out; the completed list asked for afterwards
    // must then contain it.
    EXPECT_THAT(taskIds(false), ElementsAre()) << "its entry file is what counts";
    EXPECT_THAT(taskIds(true), ElementsAre(id)) << "the index has caught up with the file";
}

} // namespace
