/*
 * Runs a Store against real files on disk and checks that its index is brought level with entry
 * files that changed without it: between two opens, during a rebuild, after a crash part-way
 * through a save, or while a folder is being replaced. The tests save through the fixture, alter
 * files directly, then compare the report of a catch-up with what index queries and text search
 * return. Some hold a lock or plant a database trigger to stand for another process or a failing
 * row. A change made on disk shows in the index after a catch-up, a rebuild or the watcher has
 * read it.
 */
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/task_record.h"
#include "core/store/entry_files.h"
#include "core/store/index.h"
#include "core/store/index_builder.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "core/sync/record_set_lock.h"
#include "core/sync/record_set_watcher.h"
#include "core/util/atomic_file.h"
#include "core/util/file_env.h"
#include "core/util/wait.h"
#include "support/faulty_file_env.h"
#include "support/store_fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUuid>

#include <gmock/gmock.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

std::string text(const QString& value)
{
    return value.toStdString();
}

class CatchUpTest : public StoreFixture
{
protected:
    // Replaces the fixture's store with a new one on the same folder, closing the old one first so
    // that two stores do not hold the set at once. AppState gets the new store before init runs.
    // The environment is passed by reference, so a test that supplies its own must keep it alive
    // until that store is closed.
    void reopen(FileEnv& env = FileEnv::standard())
    {
        closeStore();
        store = std::make_shared<Store>(setPath, env);
        AppState::instance().setStore(store);
        waitForTask(store->init());
    }

    CatchUpReport catchUp() { return waitForTask(store->catchUp()); }

    // Another program rewrites the record's entry file with a new title.
    void writeOutside(const KSRecord& record, const QString& title, const QString& path = {})
    {
        // The change is made on a copy built from the record's JSON, so the caller's object keeps
        // its title and its idea of the file. Updates are suppressed before setTitle, or changing
        // the title could set off a save through the store and no longer look like another
        // program's write.
        auto copy = KSRecord::getRecord(record.toJson(), record.type());
        copy->suppressUpdates = true;
        copy->setTitle(title);
        TextFileSystem file(path.isEmpty() ? entryPath(record) : path);
        file.addOrUpdateEntry("record", copy->toJson());
    }

    QString indexedTitle(const QString& id)
    {
        // Asks the index and not the file, so a stale row shows its stale title. A missing row
        // gives a marker text, which lets one comparison tell a dropped row from a wrong title.
        const auto row = waitForTask(store->getIndexRecord(id));
        return row ? row->title() : QStringLiteral("<no row>");
    }

    QStringList textHits(const QString& words) { return idsOf(waitForTask(store->searchText(words))); }
    // The date is the one the fixture's records are expected under; the tests rely on it to list
    // what they saved.
    QStringList dayIds() { return idsOf(waitForTask(store->getIndexRecordsByDate(2024, 5, 1))); }
    QString recordDirectory() const { return setPath + "/records"; }
};

TEST_F(CatchUpTest, FilesAddedChangedOrRemovedByAnotherProgramAreSeenAtTheNextOpen)
{
    auto changed = save<Note>("alpha minutes");
    auto removed = save<Note>("removed note");
    auto kept = save<Task>("kept task");
    auto added = makeRecord<Note>("delta arrivals");
    closeStore();

    // The store is closed while the files change, so nothing running can notice. One file is
    // rewritten, one removed and one added, while the kept task is left alone to show up as the
    // single unchanged file.
    writeOutside(*changed, "bravo minutes");
    ASSERT_TRUE(QFile::remove(entryPath(*removed)));
    TextFileSystem(entryPath(*added)).addOrUpdateEntry("record", added->toJson());

    reopen();
    const CatchUpReport report = catchUp();
    EXPECT_THAT(report.indexed, UnorderedElementsAre(changed->id(), added->id()));
    EXPECT_THAT(report.removed, ElementsAre(removed->id()));
    EXPECT_THAT(report.problems, IsEmpty());
    EXPECT_EQ(report.unchangedFiles, 1);

    EXPECT_THAT(dayIds(), UnorderedElementsAre(changed->id(), kept->id(), added->id()));
    EXPECT_EQ(indexedTitle(changed->id()), "bravo minutes");
    // The text index has to follow the rows: the new word finds the note, and the old word must be
    // gone as well, or a search would still return a title that no longer exists.
    EXPECT_THAT(textHits("bravo"), ElementsAre(changed->id()));
    EXPECT_THAT(textHits("alpha"), IsEmpty());
    EXPECT_THAT(textHits("arrivals"), ElementsAre(added->id()));
    EXPECT_THAT(textHits("removed"), IsEmpty());

    // A second run over the same files must find nothing to do. The three unchanged files are the
    // rewritten note, the added note and the kept task.
    const CatchUpReport again = catchUp();
    EXPECT_FALSE(again.changedAnything());
    EXPECT_EQ(again.unchangedFiles, 3);
}

// A large folder is statted in parts on several threads and compared with the index in one pass
// over both in path order: what differs at either end and at the parts' bounds is found.
TEST_F(CatchUpTest, InAFolderOfManyFilesEveryChangedAddedAndRemovedFileIsFound)
{
    auto model = save<Note>("one of many");
    closeStore();
    QFile modelFile(entryPath(*model));
    ASSERT_TRUE(modelFile.open(QIODevice::ReadOnly));
    const QByteArray modelBytes = modelFile.readAll();
    // Ids of the model's length keep its file's offsets; the first eight digits order them.
    const auto idAt = [&](int number) {
        // The number becomes eight hex digits in front of the rest of the model's id: 16 gives
        // 00000010 and 1500 * 16 = 24000 gives 00005dc0. Zero padding makes the order of names the
        // order of numbers.
        return QStringLiteral("%1").arg(number, 8, 16, QLatin1Char('0')) + model->id().mid(8);
    };
    const auto writeNote = [&](const QString& id) {
        QFile file(recordDirectory() + "/note/" + id + ".dat");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Replacing the id throughout the bytes makes the copy a whole entry file of its own
        // record. The byte array is copied first, so the model stays intact for the next file.
        file.write(QByteArray(modelBytes).replace(model->id().toUtf8(), id.toUtf8()));
    };
    constexpr int kFiles = 1500;
    // Steps of 16 leave free numbers between neighbours, so that a file can later be added between
    // two existing ones.
    for (int i = 1; i <= kFiles; ++i)
        writeNote(idAt(i * 16));
    reopen();
    // The model was indexed when it was saved, so it is not among the 1500 files reported here,
    // though it counts as unchanged further down.
    ASSERT_EQ(catchUp().indexed.size(), kFiles);

    QStringList changed;
    // The first and last files are included, along with neighbours on both sides of 512 and one at
    // 1024, so that a comparison that loses an entry at the edge of a part is caught.
    for (const int i : { 1, 512, 513, 1024, kFiles }) {
        changed.append(idAt(i * 16));
        // Only the file times move, to one second after the epoch; the bytes stay the same. The
        // files must still be reported as indexed, so a difference in the file's state is enough
        // to have it read again.
        const timespec times[2] { { 1, 0 }, { 1, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(recordDirectory() + "/note/" + changed.last() + ".dat"),
                              times, 0),
                  0);
    }
    QStringList removed;
    for (const int i : { 2, 700, kFiles - 1 }) {
        removed.append(idAt(i * 16));
        ASSERT_TRUE(QFile::remove(recordDirectory() + "/note/" + removed.last() + ".dat"));
    }
    QStringList added;
    // Zero sorts before the numbered files, 9601 falls between 9600 and 9616, and 24001 comes
    // after the last one at 24000. This covers an insertion at the start, in the middle and at the
    // end of the numbered run.
    for (const int number : { 0, 600 * 16 + 1, kFiles * 16 + 1 }) {
        added.append(idAt(number));
        writeNote(added.last());
    }

    const CatchUpReport report = catchUp();
    EXPECT_THAT(report.indexed, UnorderedElementsAreArray(changed + added));
    EXPECT_THAT(report.removed, UnorderedElementsAreArray(removed));
    // Of the 1501 files indexed before, five were touched and three removed, which leaves 1493.
    // The added files are new and do not count as unchanged.
    EXPECT_EQ(report.unchangedFiles, kFiles + 1 - changed.size() - removed.size());
    const CatchUpReport again = catchUp();
    EXPECT_FALSE(again.changedAnything());
    // Now the touched and the added files have settled too: 1501 less three removed plus three
    // added is 1501.
    EXPECT_EQ(again.unchangedFiles, kFiles + 1 - removed.size() + added.size());
}

TEST_F(CatchUpTest, ACrashAtAnyStepOfASaveIsRepairedAtTheNextOpen)
{
    auto note = save<Note>("alpha");
    // One save is run to its end first, to count the steps it takes; the crash points are then
    // chosen from that count and keep fitting if the save gains or loses a step.
    FaultyFileEnv counting;
    reopen(counting);
    note->setEntryFileState(FileState::of(entryPath(*note)));
    note->setTitle("bravo");
    waitForTask(store->storeRecord(note));
    const qint64 steps = counting.stepsTaken();
    // With at least eleven steps, the middle point (5) and the one three before the end (8) are
    // different from the first two points, so the list does not collapse into repeats.
    ASSERT_GT(steps, 10);

    // The last steps are the sync, the rename and the directory sync; the first ones write bytes.
    for (qint64 crashAt : { qint64 { 0 }, qint64 { 1 }, steps / 2, steps - 3, steps - 2, steps - 1, steps }) {
        SCOPED_TRACE(crashAt);
        // Each round begins from a file and a row that both say "before", whatever the previous
        // crash left behind. The assertion below stops the test if that start was not reached.
        writeOutside(*note, "before");
        reopen();
        catchUp();
        ASSERT_EQ(indexedTitle(note->id()), "before");

        FaultyFileEnv env;
        reopen(env);
        // The file was just rewritten behind the note's back. Without taking over its present
        // state, the save would be refused as a clash with another program and the crash would
        // never be exercised.
        note->setEntryFileState(FileState::of(entryPath(*note)));
        note->setTitle("after");
        // Armed after the store is open, so that the failure is meant for the save and not for the
        // opening.
        env.crashAfterSteps(crashAt);
        try {
            waitForTask(store->storeRecord(note));
        } catch (const std::exception&) {
            // The process is gone from here on.
        }

        reopen();
        catchUp();
        // The file decides what is right: the crash may have come before or after the new version
        // took its place, and either title is accepted. It must hold a readable record in both
        // cases, since the result is dereferenced.
        const QString onDisk
            = KSRecord::getRecord(*TextFileSystem(entryPath(*note)).readEntry("record"), "note")->title();
        // The title that did not survive must not be found by a text search either, so rows and
        // search text have to agree on the same version.
        const QString other = onDisk == "after" ? "before" : "after";
        EXPECT_EQ(indexedTitle(note->id()), onDisk);
        EXPECT_THAT(textHits(onDisk), ElementsAre(note->id()));
        EXPECT_THAT(textHits(other), IsEmpty());
    }
}

TEST_F(CatchUpTest, ASaveDuringARebuildKeepsTheSavedTitle)
{
    // More files than the rebuild reads between two reports, so a save lands after its file was read
    // and before the rebuild's rows are written.
    auto target = save<Note>("read by the rebuild");
    // The copies are made from the bytes of a saved note with the id swapped, written past the
    // store, so that the folder becomes larger than one batch without running that many saves.
    const QByteArray bytes = readWholeFile(entryPath(*target));
    for (int i = 0; i < IndexBuilder::kBatchSize + 10; ++i) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QByteArray copy = bytes;
        copy.replace(target->id().toUtf8(), id.toUtf8());
        QFile file(recordDirectory() + "/note/" + id + ".dat");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(copy);
    }

    // Holds the save across the callback, since waiting inside the listener would block the
    // rebuild that calls it. It is declared before the subscription and so outlives it. Being
    // empty also tells the listener that no save has been started yet.
    std::optional<QCoro::Task<void>> pendingSave;
    const Subscription during = store->addIndexBuildListener([&](IndexBuildStatus status) {
        // The save starts at the first report that has read some files but is not the final one,
        // and it starts once, even if more reports follow.
        if (!pendingSave && !status.finished && status.filesRead > 0) {
            target->setTitle("saved during the rebuild");
            pendingSave.emplace(store->storeRecord(target));
        }
    });
    waitForTask(store->buildIndex());
    waitForTask(store->waitForIndexBuild());
    // If no report came in between, the race was not produced and the checks below would prove
    // nothing, so the test stops here.
    ASSERT_TRUE(pendingSave);
    waitForTask(std::move(*pendingSave));

    EXPECT_EQ(indexedTitle(target->id()), "saved during the rebuild");
    EXPECT_THAT(textHits("during"), ElementsAre(target->id()));
}

TEST_F(CatchUpTest, AFileThatComesBackIsListedAgainAfterTheNextOpen)
{
    auto stays = save<Note>("Stays");
    auto note = save<Note>("Comes back");
    const QString aside = setPath + "/aside.dat";
    // The file is moved out of the kind folder, not deleted, so the same file can be put back
    // later.
    ASSERT_TRUE(QFile::rename(entryPath(*note), aside));
    // Listing the day notices that the file is gone and leaves it out; the index query that
    // follows shows that the row has been dropped too, without a catch-up.
    const RecordListing listing = waitForTask(store->listRecordsByDate(2024, 5, 1));
    EXPECT_THAT(idsOf(listing.records), ElementsAre(stays->id()));
    EXPECT_THAT(dayIds(), ElementsAre(stays->id())) << "the kind folder is there: the file is gone";

    // A rename keeps the file's content and modification time, so the returning file looks as old
    // as before. It must be indexed again all the same, because its row is gone.
    ASSERT_TRUE(QFile::rename(aside, entryPath(*note)));
    reopen();
    EXPECT_THAT(catchUp().indexed, ElementsAre(note->id()));
    EXPECT_THAT(dayIds(), UnorderedElementsAre(stays->id(), note->id()));
}

TEST_F(CatchUpTest, NamedFilesAreComparedLeavingOutThisProcesssOwnWrites)
{
    auto own = save<Note>("Saved here");
    auto outside = save<Note>("alpha outside");
    auto elsewhere = save<Note>("Indexed elsewhere");
    auto removed = save<Note>("Removed");
    auto task = save<Task>("Task in a folder being replaced");
    // Turns records into their entry file paths and has just those compared, as when a list of
    // changed files is already known.
    const auto named = [&](std::initializer_list<KSRecordPtr> records) {
        QStringList paths;
        for (const auto& record : records)
            paths.append(entryPath(*record));
        return waitForTask(store->catchUpFiles(paths));
    };

    // Another program's write that nothing indexed, another Orlyth process's write that it indexed
    // itself (the full catch-up stands in for it), a removal, and a kind folder missing for a moment.
    writeOutside(*elsewhere, "Indexed elsewhere again");
    // This must run before the other files are changed. A later full catch-up would also index the
    // outside write and drop the removed note, and the named comparison would then have nothing of
    // its own to find.
    catchUp();
    writeOutside(*outside, "bravo outside");
    ASSERT_TRUE(QFile::remove(entryPath(*removed)));
    const QString taskFolder = recordDirectory() + "/task";
    ASSERT_TRUE(QDir().rename(taskFolder, taskFolder + "-moving"));

    // The five files have five different fates: the own save appears in no list, the outside write
    // is indexed, the one already indexed counts as changed elsewhere, the missing one is removed,
    // and the task keeps its row because its whole folder is absent.
    const CatchUpReport report = named({ own, outside, elsewhere, removed, task });
    EXPECT_TRUE(report.namedFilesOnly);
    EXPECT_THAT(report.indexed, ElementsAre(outside->id()));
    EXPECT_THAT(report.changedElsewhere, ElementsAre(elsewhere->id()));
    EXPECT_THAT(report.removed, ElementsAre(removed->id()));
    EXPECT_THAT(textHits("bravo"), ElementsAre(outside->id()));
    EXPECT_EQ(indexedTitle(task->id()), "Task in a folder being replaced");

    // Already dropped: another process did it.
    EXPECT_THAT(named({ removed }).changedElsewhere, ElementsAre(removed->id()));
    own->setTitle("Saved here again");
    waitForTask(store->storeRecord(own));
    // The store knows the state of the file it has just written, so naming that file right after a
    // save reports no change.
    EXPECT_FALSE(named({ own }).changedAnything());
}

TEST_F(CatchUpTest, ARebuildInAnotherProcessIsNeitherRepeatedNorRaced)
{
    auto note = save<Note>("Indexed");
    // Another process's rebuild holds the lock beside the index (a second descriptor conflicts as
    // another process's would).
    auto elsewhere = RecordSetLock::tryAcquireFile(store->indexDatabasePath() + ".rebuild-lock");
    ASSERT_TRUE(elsewhere);
    EXPECT_TRUE(store->isIndexRebuiltElsewhere());
    // The refusal has to come before the old index is cleared. The row read on the next line shows
    // that it is still there.
    EXPECT_THROW(waitForTask(store->buildIndex()), StoreError);
    EXPECT_EQ(indexedTitle(note->id()), "Indexed") << "nothing was deleted";
    writeOutside(*note, "Changed meanwhile");
    EXPECT_FALSE(catchUp().changedAnything()) << "the rebuild reads every file anyway";

    // Giving up the lock ends the pretended rebuild. The write that was passed over while it was
    // held must then be found by an ordinary catch-up, so skipping it did not mark it as seen.
    elsewhere.reset();
    EXPECT_FALSE(store->isIndexRebuiltElsewhere());
    EXPECT_THAT(catchUp().indexed, ElementsAre(note->id()));
    waitForTask(store->buildIndex());
    EXPECT_EQ(waitForTask(store->waitForIndexBuild()), 1);
}

TEST_F(CatchUpTest, ARebuildAskedForDuringARebuildFollowsIt)
{
    // Enough notes to keep the first rebuild busy until the second is asked for; the assertion
    // between the two calls confirms that it is still running.
    for (int i = 0; i < 200; ++i)
        save<Note>(QStringLiteral("Note %1").arg(i));
    waitForTask(store->buildIndex());
    ASSERT_TRUE(store->isIndexBuilding());
    waitForTask(store->buildIndex());
    // The wait covers the rebuild that follows as well, and its result is the 200 files of one
    // pass, not 400 for the two together.
    EXPECT_EQ(waitForTask(store->waitForIndexBuild()), 200);
    EXPECT_FALSE(store->isIndexRebuiltElsewhere()) << "the first rebuild's lock is given back";
    EXPECT_EQ(dayIds().size(), 200);
}

TEST_F(CatchUpTest, AChangeSeenDuringARebuildIsReadOnceTheRebuildIsOver)
{
    auto note = save<Note>("Before the rebuild");
    RecordSetWatcher watcher(store);
    auto elsewhere = RecordSetLock::tryAcquireFile(store->indexDatabasePath() + ".rebuild-lock");
    ASSERT_TRUE(elsewhere);
    writeOutside(*note, "Changed during the rebuild");
    // Waits twice the settle delay while events are processed, so the watcher has had time to act
    // on the change and has held back because of the lock, not because it was still waiting.
    QTest::qWait(2 * RecordSetWatcher::kSettleDelay.count());
    EXPECT_EQ(indexedTitle(note->id()), "Before the rebuild") << "the rebuild is not raced";

    elsewhere.reset();
    // Nothing touches the file after the lock is released, so the watcher has to come back to the
    // change by itself. Polling allows up to ten seconds, as the moment it does so is not fixed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return indexedTitle(note->id()) == "Changed during the rebuild"; }, 10000));
}

TEST_F(CatchUpTest, AMissingKindFolderIsNotAnEmptyOne)
{
    auto note = save<Note>("In a folder being replaced");
    auto task = save<Task>("Elsewhere");
    const QString noteFolder = recordDirectory() + "/note";
    // Renaming the folder makes all its files vanish at once, as happens while another program
    // swaps it for a new one. The files still exist under the other name.
    ASSERT_TRUE(QDir().rename(noteFolder, noteFolder + "-moving"));

    const RecordListing listing = waitForTask(store->listRecordsByDate(2024, 5, 1));
    EXPECT_THAT(idsOf(listing.records), ElementsAre(task->id()));
    // The listing cannot show the note, but it says so with one problem instead of passing the
    // shorter list off as complete. The catch-up likewise removes nothing, and the row outlives
    // the gap.
    EXPECT_EQ(listing.problems.size(), 1);
    EXPECT_THAT(catchUp().removed, IsEmpty());
    EXPECT_THAT(dayIds(), UnorderedElementsAre(note->id(), task->id()));

    ASSERT_TRUE(QDir().rename(noteFolder + "-moving", noteFolder));
    EXPECT_THAT(idsOf(waitForTask(store->getRecordsByDate(2024, 5, 1))),
                UnorderedElementsAre(note->id(), task->id()));
}

TEST_F(CatchUpTest, AnEmptyRecordDirIsRefusedRatherThanReadAsNoRecords)
{
    save<Note>("Listed");
    closeStore();
    // Written while the store is closed, so the next open is the first to read it. An empty
    // directory name taken at face value would point away from the records, and their rows could
    // then be dropped as removed.
    writeFileAtomically(setPath + "/store.json", R"({"id":"x","record_dir":"","theme":"blue"})");
    try {
        reopen();
        FAIL() << "an empty record_dir was accepted";
    } catch (const StoreError& e) {
        EXPECT_THAT(e.what(), HasSubstr("\"record_dir\""));
        EXPECT_THAT(e.what(), HasSubstr("is empty"));
    }
}

TEST_F(CatchUpTest, ADamagedFileIsReportedOnceKeepsItsLastGoodRowAndIsReadAgainOnceItChanges)
{
    auto note = save<Note>("last good");
    QFile file(entryPath(*note));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is cut down to a single line with no record after it, so that reading the entry
    // fails although the file exists.
    file.write("record:1024:4000\n");
    file.close();

    const CatchUpReport first = catchUp();
    ASSERT_EQ(first.problems.size(), 1);
    EXPECT_THAT(text(first.problems.first()), HasSubstr(text(entryPath(*note))));
    EXPECT_EQ(indexedTitle(note->id()), "last good");
    // The file is still damaged, but it has not changed since it was reported. Its state is
    // remembered, which keeps the same problem from being repeated at each catch-up.
    EXPECT_THAT(catchUp().problems, IsEmpty());

    // The damaged file is removed first, so that writeOutside makes a new one and does not have to
    // update content that cannot be read.
    ASSERT_TRUE(QFile::remove(entryPath(*note)));
    writeOutside(*note, "written whole");
    EXPECT_THAT(catchUp().indexed, ElementsAre(note->id()));
    EXPECT_EQ(indexedTitle(note->id()), "written whole");
}

TEST_F(CatchUpTest, ASaveNeverReplacesAFileAnotherProgramChangedOrRemoved)
{
    auto note = save<Note>("mine");
    writeOutside(*note, "theirs");
    note->setTitle("mine again");
    // The note still carries the file state of its own save, which no longer matches the disk. The
    // save must fail before writing, so the other program's title is what remains in the file.
    EXPECT_THROW(waitForTask(store->storeRecord(note)), EntryFileChangedError);
    EXPECT_EQ(KSRecord::getRecord(*TextFileSystem(entryPath(*note)).readEntry("record"), "note")->title(),
              "theirs");

    // A removal is treated like a change: writing the file again would bring back a record that
    // someone deleted. The error text has to tell the two cases apart.
    ASSERT_TRUE(QFile::remove(entryPath(*note)));
    try {
        waitForTask(store->storeRecord(note));
        FAIL() << "a removed file was written again";
    } catch (const EntryFileChangedError& e) {
        EXPECT_THAT(e.what(), HasSubstr("removed by another program"));
    }
    EXPECT_FALSE(QFileInfo::exists(entryPath(*note)));
}

TEST_F(CatchUpTest, SavesOfOneRecordQueuedTogetherDoNotTakeEachOtherForAnotherProgram)
{
    auto note = save<Note>("first");
    note->setTitle("second");
    // Both saves are asked for before either is waited for. The second must be checked against the
    // file the first one leaves, not against the state from before, or it would be refused as
    // another program's change.
    auto firstSave = store->storeRecord(note);
    note->setTitle("third");
    auto secondSave = store->storeRecord(note);
    waitForTask(std::move(firstSave));
    waitForTask(std::move(secondSave));
    EXPECT_EQ(indexedTitle(note->id()), "third");
}

TEST_F(CatchUpTest, ARowThatCannotBeWrittenAfterItsFileWasIsStillASaveAndIsRepairedAtTheNextOpen)
{
    auto note = save<Note>("before");
    {
        // A second connection plants the trigger, and the block closes it before the save, so it
        // does not hold the database while the store writes.
        SQLite::Database db(text(databasePath()), SQLite::OPEN_READWRITE);
        db.exec("CREATE TRIGGER refuse BEFORE INSERT ON records BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    note->setTitle("after");
    // No exception is expected: the file is written first and counts as the save, while the row
    // can be rebuilt from it. The next lines show the file ahead of the index.
    waitForTask(store->storeRecord(note));
    EXPECT_EQ(KSRecord::getRecord(*TextFileSystem(entryPath(*note)).readEntry("record"), "note")->title(), "after");
    EXPECT_EQ(indexedTitle(note->id()), "before");

    closeStore();
    {
        SQLite::Database db(text(databasePath()), SQLite::OPEN_READWRITE);
        db.exec("DROP TRIGGER refuse");
    }
    reopen();
    EXPECT_THAT(catchUp().indexed, ElementsAre(note->id()));
    EXPECT_EQ(indexedTitle(note->id()), "after");
    // The repair replaces the old row and does not add a second one for the same id.
    EXPECT_EQ(DatabaseProbe(databasePath()).count("SELECT count(*) FROM records"), 1);
}

TEST_F(CatchUpTest, ABatchOfSavesRefusesOnlyTheFileAnotherProgramChangedAndKeepsARowThatFailedASave)
{
    auto changedOutside = save<Note>("mine");
    writeOutside(*changedOutside, "theirs");
    changedOutside->setTitle("mine again");
    auto first = makeRecord<Note>("first");
    auto rowRefused = makeRecord<Note>("row refused");
    auto last = makeRecord<Note>("last");
    {
        SQLite::Database db(text(databasePath()), SQLite::OPEN_READWRITE);
        // The condition limits the refusal to one title, so the rows of the other records in the
        // batch can be written and the failure stays confined to one of them.
        db.exec("CREATE TRIGGER refuse BEFORE INSERT ON records WHEN NEW._title = 'row refused' "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    std::vector<QString> stored;
    const Subscription told = store->addRecordStoredListener(
        [&](const KSRecordPtr& record) { stored.push_back(record->title()); });

    // The batch's writes share the record set's lock: a lock of its own per file would wait for the first.
    const QStringList failures
        = waitForTask(store->storeRecords({ first, changedOutside, rowRefused, last }));
    // The result has one text per record in the order given, and an empty text means saved. A
    // refusal in second place must not stop the third and fourth.
    ASSERT_EQ(failures.size(), 4);
    EXPECT_TRUE(failures[0].isEmpty());
    EXPECT_THAT(text(failures[1]), HasSubstr("changed by another program"));
    EXPECT_TRUE(failures[2].isEmpty()) << "its file is written, so it is saved";
    EXPECT_TRUE(failures[3].isEmpty());
    EXPECT_EQ(KSRecord::getRecord(*TextFileSystem(entryPath(*changedOutside)).readEntry("record"), "note")->title(),
              "theirs");
    EXPECT_EQ(indexedTitle(first->id()), "first");
    EXPECT_EQ(indexedTitle(last->id()), "last");
    // Unlike a record that had been saved before, this one has no older row to fall back on, so
    // the index does not know it until the next catch-up.
    EXPECT_EQ(indexedTitle(rowRefused->id()), "<no row>");
    // Listeners hear of the records whose files were written, in batch order. The one without a
    // row is included and the refused one is not.
    EXPECT_THAT(stored, ElementsAre("first", "row refused", "last"));

    // Saved again one by one, each record's file is the one it last wrote.
    last->setTitle("last again");
    waitForTask(store->storeRecord(last));
    EXPECT_EQ(indexedTitle(last->id()), "last again");

    closeStore();
    {
        SQLite::Database db(text(databasePath()), SQLite::OPEN_READWRITE);
        db.exec("DROP TRIGGER refuse");
    }
    reopen();
    // Two files are ahead of the index: the other program's version that was refused an overwrite,
    // and the note whose row failed. The first and last notes were indexed when saved and are not
    // read again.
    EXPECT_THAT(catchUp().indexed, UnorderedElementsAre(changedOutside->id(), rowRefused->id()));
    EXPECT_EQ(indexedTitle(rowRefused->id()), "row refused");
    EXPECT_EQ(indexedTitle(changedOutside->id()), "theirs");
}

TEST_F(CatchUpTest, OnlyTemporariesNoWriterHoldsAreSwept)
{
    auto note = save<Note>("Saved");
    const QString noteFolder = recordDirectory() + "/note";
    // One name is built by the function the store's own atomic writes are named after, the other
    // imitates a sync engine's; both files sit in the same kind folder, so the name alone
    // separates them.
    const QString ours = temporaryPathFor(entryPath(*note));
    const QString syncEngines = noteFolder + "/.syncthing." + note->id() + ".dat.tmp";
    for (const QString& path : { ours, syncEngines })
        writeFileAtomically(path, "half a write");

    {
        // Holding the set's lock stands for a writer at work. The sweep must then remove nothing,
        // because deleting the temporary before it is renamed would lose that write.
        const auto writing = RecordSetLock::acquire(setPath);
        ASSERT_TRUE(writing);
        EXPECT_EQ(waitForTask(store->removeLeftoverTemporaries()), 0);
        EXPECT_TRUE(QFileInfo::exists(ours)) << "a write in flight keeps its temporary";
    }
    // With the lock free, the own temporary is a leftover and goes. The count is one, as the sync
    // engine's file is not this program's to delete.
    EXPECT_EQ(waitForTask(store->removeLeftoverTemporaries()), 1);
    EXPECT_FALSE(QFileInfo::exists(ours));
    EXPECT_TRUE(QFileInfo::exists(syncEngines));
}

} // namespace
