/*
 * Damages a record set or its index on disk in a known way, uses it through a Store, and checks
 * what is reported, what is rebuilt and whether the record files keep their bytes. The usual path
 * is save(), closeStore(), an edit of the files, then reopen(), which puts a new Store in place.
 * Comparing checksums() before and after shows whether the set was touched, and an ErrorWatch
 * collects the log lines from its creation on. Failing writes and crashes come from a
 * FaultyFileEnv handed to reopen().
 */
#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/task_record.h"
#include "core/records/unsaved_records.h"
#include "core/store/index.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "core/util/atomic_file.h"
#include "core/util/file_env.h"
#include "core/util/wait.h"
#include "support/faulty_file_env.h"
#include "support/store_fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <unistd.h>
#include <QRandomGenerator>
#include <QTest>

#include <SQLiteCpp/SQLiteCpp.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

// Every file below the directory with a checksum of its bytes.
QMap<QString, QByteArray> checksums(const QString& directory)
{
    QMap<QString, QByteArray> sums;
    // Hidden files are included, so a stray temporary file would show up as a difference too.
    // Directories are not listed, so an empty folder that appears goes unnoticed here.
    QDirIterator files(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Relative paths as keys make two maps equal only if the same files exist with the same
        // bytes.
        sums.insert(QDir(directory).relativeFilePath(path),
                    QCryptographicHash::hash(readWholeFile(path), QCryptographicHash::Sha1));
    }
    return sums;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    // The bytes are flushed when the QFile is destroyed at the end.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

std::string text(const QString& value)
{
    return value.toStdString();
}

// The error lines logged while it exists.
class ErrorWatch final
{
public:
    // The slot holds its own shared pointer to the list instead of a pointer to this object, so
    // the list lives as long as either of them needs it.
    ErrorWatch()
        : _connection(QObject::connect(&errorNotifier(), &ErrorNotifier::valueChanged,
                                       [lines = _lines](const QString& line) { lines->append(line); }))
    { }
    ~ErrorWatch() { QObject::disconnect(_connection); }
    const QStringList& lines() const { return *_lines; }
    std::string joined() const { return text(_lines->join('\n')); }

private:
    // Must stay declared before _connection: members are initialized in this order, and the
    // connection's lambda copies this pointer.
    std::shared_ptr<QStringList> _lines = std::make_shared<QStringList>();
    QMetaObject::Connection _connection;
};

class DamagedRecordSetTest : public StoreFixture
{
protected:
    void TearDown() override
    {
        // The list of unsaved records is one object for the whole process, so a record left by a
        // failed save would otherwise be found by the next test.
        UnsavedRecords::instance().clear();
        StoreFixture::TearDown();
    }

    // Opens the record set again, as a new start of the application does.
    void reopen(FileEnv& env = FileEnv::standard())
    {
        // The old store goes first, so that the new one finds the files as a closed store leaves
        // them.
        closeStore();
        store = std::make_shared<Store>(setPath, env);
        AppState::instance().setStore(store);
        // An error from init() passes through waitForTask() to the caller, and some tests rely on
        // that. By then the new store is already the current one.
        waitForTask(store->init());
    }

    QStringList dayIds() { return idsOf(waitForTask(store->getRecordsByDate(2024, 5, 1))); }
    QString recordDirectory() const { return setPath + "/records"; }
};

TEST_F(DamagedRecordSetTest, AMissingOrBlankEntryFileIsNamedNeverCreatedAndLeavesTheIndex)
{
    const struct
    {
        const char* name;
        // No value means the file is deleted, which differs from an empty array: that leaves a
        // file of zero bytes.
        std::optional<QByteArray> content;
    } cases[] = {
        { "missing", std::nullopt },
        { "empty", QByteArray() },
        { "spaces", QByteArray(1024, ' ') },
        { "no record line", QByteArray("image:1024:30\n").leftJustified(1024, ' ') },
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.name);
        auto kept = save<Note>("Kept");
        auto damaged = save<Note>("Damaged");
        const QString path = entryPath(*damaged);
        if (damage.content)
            writeBytes(path, *damage.content);
        else
            ASSERT_TRUE(QFile::remove(path));
        // Taken after the damage is done, so the comparison below is with the damaged state and a
        // file recreated by reading would be noticed.
        const auto before = checksums(setPath);

        try {
            waitForTask(store->getRecord(damaged->id()));
            ADD_FAILURE() << "the damaged record loaded";
        } catch (const RecordLoadError& e) {
            EXPECT_THAT(e.what(), HasSubstr(text(damaged->id())));
            EXPECT_THAT(e.what(), HasSubstr("records/note/" + text(damaged->id()) + ".dat"));
        }
        const RecordListing listing = waitForTask(store->listRecordsByDate(2024, 5, 1));
        EXPECT_THAT(idsOf(listing.records), ElementsAre(kept->id()));
        ASSERT_EQ(listing.problems.size(), 1);
        // Cutting off the set's path leaves the part from /records on, which the message has to
        // contain.
        EXPECT_THAT(text(listing.problems.first().message), HasSubstr(text(path.mid(setPath.size()))));
        // The row is looked up only after a load and a listing have both met the damage, so this
        // does not tell which of them removed it.
        EXPECT_FALSE(waitForTask(store->getIndexRecord(damaged->id())));
        EXPECT_EQ(checksums(setPath), before) << "no file was created or changed";

        // All cases share one set and one day. Without this clean-up the next case would list this
        // one's records and its count of one problem would be off.
        for (const auto& id : { kept->id(), damaged->id() })
            waitForTask(store->index()->deleteRecord(id));
        QFile::remove(path);
        QFile::remove(entryPath(*kept));
    }
}

// A long day is read by several threads at once; what they found must come back in the index's
// order, each problem with its own record.
TEST_F(DamagedRecordSetTest, ALongDayKeepsTheIndexsOrderAndNamesEachDamagedFile)
{
    std::vector<KSRecordPtr> notes;
    for (int i = 0; i < 150; ++i)
        notes.push_back(save<Note>(QStringLiteral("Note %1").arg(i)));
    // The index's own answer, taken before anything is damaged, serves as the reference for the
    // order.
    QStringList expected = idsOf(waitForTask(store->getIndexRecordsByDate(2024, 5, 1)));
    ASSERT_EQ(expected.size(), 150);
    QStringList damaged;
    // The first and the last position and two between them, so that a slip at either end of the
    // list would show.
    for (const int at : { 0, 17, 70, 149 })
        damaged.append(expected.at(at));
    for (const QString& id : damaged) {
        const auto note = std::find_if(notes.begin(), notes.end(), [&](const auto& n) { return n->id() == id; });
        // One file is emptied and the other three are deleted, so both kinds of damage occur in
        // the same listing.
        if (id == damaged.first())
            writeBytes(entryPath(**note), QByteArray());
        else
            ASSERT_TRUE(QFile::remove(entryPath(**note)));
        // Removing single ids keeps the rest in order, and the plain comparison of lists below
        // therefore checks order as well as content.
        expected.removeOne(id);
    }

    const RecordListing listing = waitForTask(store->listRecordsByDate(2024, 5, 1));
    EXPECT_EQ(idsOf(listing.records), expected);
    QStringList named;
    for (const auto& problem : listing.problems) {
        named.append(problem.id);
        EXPECT_THAT(text(problem.message), HasSubstr(text(problem.id)));
    }
    // Only the set of problems is fixed here; their order is left open, unlike that of the
    // records.
    EXPECT_THAT(named, UnorderedElementsAreArray(damaged));
}

TEST_F(DamagedRecordSetTest, AMissingRecordSetDirectoryIsNotOpenedOrRecreated)
{
    auto note = save<Note>("On the drive");
    closeStore();
    // Renaming the directory stands in for a drive that is not mounted.
    const QString moved = setPath + "-unmounted";
    ASSERT_TRUE(QDir().rename(setPath, moved));

    try {
        reopen();
        FAIL() << "a missing record set was opened";
    } catch (const StoreError& e) {
        EXPECT_THAT(e.what(), HasSubstr("directory " + text(setPath) + " is missing"));
    }
    // A refused open must not leave an empty directory where the set belongs.
    EXPECT_FALSE(QFileInfo::exists(setPath));

    ASSERT_TRUE(QDir().rename(moved, setPath));
    // The second half keeps the set's directory and takes away only the records below it, which
    // must be refused with a message of its own.
    ASSERT_TRUE(QDir(recordDirectory()).removeRecursively());
    try {
        reopen();
        FAIL() << "a record set without its record directory was opened";
    } catch (const StoreError& e) {
        EXPECT_THAT(e.what(), HasSubstr("record directory"));
        EXPECT_THAT(e.what(), HasSubstr("is missing"));
    }
    EXPECT_FALSE(QFileInfo::exists(recordDirectory()));
}

TEST_F(DamagedRecordSetTest, ARecordDirectoryThatGoesAwayWhileOpenTakesNoWritesAndKeepsTheIndex)
{
    auto note = save<Note>("Kept in the index");
    ASSERT_TRUE(QDir().rename(recordDirectory(), recordDirectory() + "-gone"));

    // This record is only built here; storing it is the step under test, and it must fail without
    // creating the directory again.
    auto later = makeRecord<Note>("Written meanwhile");
    EXPECT_THROW(waitForTask(store->storeRecord(later)), StoreError);
    EXPECT_FALSE(QFileInfo::exists(recordDirectory()));

    const RecordListing listing = waitForTask(store->listRecordsByDate(2024, 5, 1));
    EXPECT_THAT(listing.records, IsEmpty());
    ASSERT_EQ(listing.problems.size(), 1);
    // The difference from a single damaged file: there the listing drops the row, but with the
    // whole record directory gone the same unreadable file must not cost the index its entry.
    EXPECT_TRUE(waitForTask(store->getIndexRecord(note->id()))) << "the row stays for when the drive is back";
}

TEST_F(DamagedRecordSetTest, AMissingOrEmptyIndexIsRebuiltWhenTheSetIsOpened)
{
    auto first = save<Note>("First");
    auto second = save<Task>("Second");
    const auto before = checksums(setPath);
    closeStore();
    ASSERT_TRUE(QFile::remove(databasePath()));

    reopen();
    // init() returns while the rebuild is still running, so callers that need the full index have
    // to wait for it.
    EXPECT_TRUE(store->isIndexBuilding());
    IndexBuildStatus last;
    // Each report overwrites the one before, so after the wait this holds the final one.
    const Subscription watch = store->addIndexBuildListener([&](IndexBuildStatus status) { last = status; });
    // The result is the number of records indexed: the note and the task.
    EXPECT_EQ(waitForTask(store->waitForIndexBuild()), 2);
    EXPECT_TRUE(last.finished);
    EXPECT_EQ(last.recordsIndexed, 2);
    EXPECT_FALSE(store->isIndexBuilding());
    EXPECT_THAT(dayIds(), UnorderedElementsAre(first->id(), second->id()));
    EXPECT_EQ(checksums(setPath), before);

    reopen();
    EXPECT_FALSE(store->isIndexBuilding()) << "a filled index is used as it is";
}

TEST_F(DamagedRecordSetTest, ADamagedIndexIsMovedAsideAndRebuiltWithOneNotice)
{
    auto note = save<Note>("Survivor");
    const auto before = checksums(setPath);
    closeStore();
    QByteArray garbage(64 * 1024, '\0');
    for (auto& byte : garbage)
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    // SQLite reads a write-ahead log beside the database as part of it, so the side files are
    // removed and the garbage alone decides what the open finds.
    for (const char* suffix : { "-wal", "-shm" })
        QFile::remove(databasePath() + suffix);
    writeBytes(databasePath(), garbage);
    // Created after the damage and just before the open, so the count of one below covers the open
    // alone.
    ErrorWatch errors;

    reopen();
    ASSERT_EQ(errors.lines().size(), 1) << errors.joined();
    EXPECT_THAT(errors.joined(), HasSubstr("is damaged"));
    EXPECT_THAT(errors.joined(), HasSubstr(text(databasePath())));
    EXPECT_EQ(waitForTask(store->waitForIndexBuild()), 1);
    EXPECT_THAT(dayIds(), ElementsAre(note->id()));
    EXPECT_EQ(checksums(setPath), before);

    // The damaged file is expected beside the new index under its old name with .damaged- and a
    // varying end, hence the pattern.
    const QStringList aside
        = QDir(AppConfig::indexDBDir())
              .entryList({ QFileInfo(databasePath()).fileName() + ".damaged-*" }, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readWholeFile(AppConfig::indexDBDir() + "/" + aside.first()), garbage) << "kept as it was";
}

TEST_F(DamagedRecordSetTest, AnIndexLeftOpenWithDamagedPagesFailsItsQuickCheckAndIsRebuilt)
{
    auto note = save<Note>("Survivor");
    // Enough rows to spread the database over more than four pages, which the size check below
    // makes sure of.
    for (int number = 0; number < 40; ++number)
        save<Note>(QStringLiteral("Filler %1").arg(number));
    closeStore();
    QFile database(databasePath());
    ASSERT_TRUE(database.open(QIODevice::ReadWrite));
    ASSERT_GT(database.size(), 4 * 4096);
    // Byte 8192 is the start of the third page. Pages 3 and 4 are overwritten while the first,
    // with the file header, stays whole, so the file still looks like a database when it is
    // opened.
    database.seek(2 * 4096);
    database.write(QByteArray(2 * 4096, '\x5a'));
    database.close();
    // What a session that ended without closing the index leaves beside it.
    writeBytes(databasePath() + "-wal", QByteArray(64, '\0'));
    ErrorWatch errors;

    reopen();
    EXPECT_THAT(errors.joined(), HasSubstr("is damaged"));
    // The survivor and the 40 fillers.
    EXPECT_EQ(waitForTask(store->waitForIndexBuild()), 41);
}

// Zeroes every page of a cleanly closed database file but the first and those named.
void zeroPages(const QString& path, const QList<int>& kept = {})
{
    // Must match the page size of the database, or the writes would straddle pages; 4096 is
    // SQLite's default.
    constexpr int kPageSize = 4096;
    QFile database(path);
    ASSERT_TRUE(database.open(QIODevice::ReadWrite));
    const qint64 pages = database.size() / kPageSize;
    ASSERT_GT(pages, 3);
    // SQLite counts pages from 1, and the first holds the file header and the root of the schema
    // table. It is spared so that the file still opens.
    for (int page = 2; page <= pages; ++page) {
        if (kept.contains(page))
            continue;
        // Page 2 starts at byte 4096. The product is computed in 64 bits, like the file size.
        database.seek(qint64(page - 1) * kPageSize);
        database.write(QByteArray(kPageSize, '\0'));
    }
}

int rootPageOf(const QString& databasePath, const char* table)
{
    SQLite::Database db(databasePath.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement root(db, "SELECT rootpage FROM sqlite_master WHERE name = ?");
    root.bind(1, table);
    // -1 stands for a table that is not found. No page has that number, so zeroPages() would then
    // keep nothing but the first page.
    return root.executeStep() ? root.getColumn(0).getInt() : -1;
}

TEST_F(DamagedRecordSetTest, ADamageFoundByAQueryIsRepairedInTheFileThatHoldsIt)
{
    const struct
    {
        const char* where;
        bool searchDatabase;
    } cases[] = {
        // A cleanly closed index is not checked page by page: its first query at the open finds it.
        { "index, found at the open", false },
        // The search database opens (its state table is whole) and the first search finds it.
        { "search database, found by a search", true },
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.where);
        for (int number = 0; number < 40; ++number)
            save<Note>(QStringLiteral("Filler %1").arg(number));
        // The two files swap roles between the cases: one is damaged, and the other must come
        // through without being moved aside.
        const QString damaged
            = damage.searchDatabase ? Index::searchDatabasePathFor(databasePath()) : databasePath();
        const QString healthy
            = damage.searchDatabase ? databasePath() : Index::searchDatabasePathFor(databasePath());
        closeStore();
        // The root page is looked up while the arguments are evaluated, before the first page is
        // zeroed. Keeping that page is enough only while the table fits into it.
        zeroPages(damaged, damage.searchDatabase ? QList<int> { rootPageOf(damaged, "bulk_load") } : QList<int> {});
        // Declared before the subscription, so the list outlives the listener that refers to it.
        QList<IndexBuildStatus> builds;
        // reopen() would not do here: it runs init() at once, and in the first case the damage is
        // found right there, before a listener could be added.
        store = std::make_shared<Store>(setPath);
        const Subscription subscription
            = store->addIndexBuildListener([&builds](IndexBuildStatus status) { builds.append(status); });
        AppState::instance().setStore(store);
        waitForTask(store->init());
        if (damage.searchDatabase) {
            try {
                // The search that meets the damage fails with an error naming the file; the repair
                // runs apart from it and is awaited below.
                waitForTask(store->searchText("Filler"));
                ADD_FAILURE() << "the damaged search database answered";
            } catch (const IndexDamagedError& e) {
                EXPECT_THAT(e.what(), HasSubstr(text(damaged)));
                EXPECT_THAT(e.what(), HasSubstr("search database"));
            }
        }
        waitForTask(store->waitForRepair());

        EXPECT_EQ(dayIds().size(), 40);
        // The same search that failed before must now find every filler, which shows that the
        // texts were indexed again and not only the rows.
        EXPECT_EQ(waitForTask(store->searchText("Filler")).size(), 40);
        ASSERT_FALSE(builds.isEmpty());
        // afterDamage tells this rebuild from one started for an absent or empty index.
        EXPECT_TRUE(builds.last().finished && builds.last().afterDamage);
        EXPECT_EQ(builds.last().recordsIndexed, 40);
        const QDir indexes(AppConfig::indexDBDir());
        EXPECT_EQ(indexes.entryList({ QFileInfo(damaged).fileName() + ".damaged-*" }, QDir::Files).size(), 1);
        EXPECT_TRUE(indexes.entryList({ QFileInfo(healthy).fileName() + ".damaged-*" }, QDir::Files).isEmpty())
            << "the sound file is not blamed";

        closeStore();
        // Clears the ground for the next case. The index files go as well, and init() is then
        // expected to open the set without its record directory, unlike in
        // AMissingRecordSetDirectoryIsNotOpenedOrRecreated, where the index was left alone.
        QDir(setPath + "/records").removeRecursively();
        for (const QString& name : indexes.entryList(QDir::Files))
            QFile::remove(indexes.filePath(name));
        store = std::make_shared<Store>(setPath);
        AppState::instance().setStore(store);
        waitForTask(store->init());
    }
}

TEST_F(DamagedRecordSetTest, ADamageMetBySaveIsRepairedAndTheRebuiltIndexHoldsTheSavedRecord)
{
    for (int number = 0; number < 5; ++number)
        save<Note>(QStringLiteral("Filler %1").arg(number));
    closeStore();
    const QString searchDatabase = Index::searchDatabasePathFor(databasePath());
    {
        // The full-text index's state record: the open and the listings never read it, a save does.
        SQLite::Database db(searchDatabase.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("UPDATE texts_index_data SET block = x'ffffffffffffffffffffffffffffffff' WHERE id = 10");
    }
    reopen();
    // The listing still works, which shows that the damage has not been met before the save.
    ASSERT_EQ(dayIds().size(), 5);
    QList<IndexBuildStatus> builds;
    const Subscription subscription
        = store->addIndexBuildListener([&builds](IndexBuildStatus status) { builds.append(status); });

    // The save itself must not fail: the entry file is written, and the trouble with the index
    // only starts a repair.
    auto saved = save<Note>("Saved meanwhile");
    EXPECT_TRUE(QFileInfo::exists(entryPath(*saved)));
    // The repair may still be preparing or already be rebuilding at this moment, so either state
    // counts.
    EXPECT_TRUE(store->isRepairingDamage() || store->isIndexBuilding()) << "no repair was started";
    waitForTask(store->waitForRepair());

    ASSERT_FALSE(builds.isEmpty());
    EXPECT_TRUE(builds.last().finished && builds.last().afterDamage);
    // Five fillers and the note saved when the damage was met: the rebuild reads the files, so it
    // picks up the new one too.
    EXPECT_EQ(builds.last().recordsIndexed, 6);
    ASSERT_TRUE(waitForTask(store->getIndexRecord(saved->id())));
    EXPECT_THAT(idsOf(waitForTask(store->searchText("meanwhile"))), ElementsAre(saved->id()));
    EXPECT_EQ(QDir(AppConfig::indexDBDir())
                  .entryList({ QFileInfo(searchDatabase).fileName() + ".damaged-*" }, QDir::Files)
                  .size(),
              1);
}

TEST_F(DamagedRecordSetTest, TheTemporaryOfASaveCutShortIsRemovedAtTheNextOpen)
{
    auto note = save<Note>("Kept");
    closeStore();
    const QString path = entryPath(*note);
    const QByteArray saved = readWholeFile(path);
    // Put where a save would write its temporary file, beside an entry file that is still whole.
    writeBytes(temporaryPathFor(path), "half a save");
    // What a session killed while it had the index open leaves beside it.
    writeBytes(databasePath() + "-wal", QByteArray());

    reopen();
    EXPECT_EQ(waitForTask(store->getRecord(note->id()))->title(), "Kept");
    // Hidden files are listed too, so the entry file must be the only thing left in the folder.
    EXPECT_THAT(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
                ElementsAre(QFileInfo(path).fileName()));
    EXPECT_EQ(readWholeFile(path), saved);
}

TEST_F(DamagedRecordSetTest, AnIndexDeletedWhileOpenIsRecreatedByTheNextSave)
{
    auto first = save<Note>("Before");
    // On Unix this removes the name only; a connection that is still open keeps working on the
    // nameless file. The next save has to notice that the path is empty.
    ASSERT_TRUE(QFile::remove(databasePath()));

    auto second = save<Note>("After");
    EXPECT_TRUE(QFileInfo::exists(databasePath()));
    waitForTask(store->waitForIndexBuild());
    EXPECT_THAT(dayIds(), UnorderedElementsAre(first->id(), second->id()));
    // Counted in the file now at that path and not through the store, so rows written to the
    // deleted file would not pass.
    EXPECT_EQ(DatabaseProbe(databasePath()).count("SELECT count(*) FROM records"), 2);
}

// chmod does not keep root from writing, so the read-only folders below cannot be made as root.
#define SKIP_AS_ROOT()                                                                                        \
    if (::geteuid() == 0)                                                                                  \
    GTEST_SKIP() << "running as root, whom a folder without write permission does not stop"

TEST_F(DamagedRecordSetTest, AReadOnlyRecordSetOpensListsAndRefusesSavesByName)
{
    // GTEST_SKIP returns from the function it stands in, so this has to be in the test body itself
    // and before anything is set up.
    SKIP_AS_ROOT();
    auto note = save<Note>("Readable");
    closeStore();
    // Read once from the note folder and given back to all three folders at the end, so that they
    // can be cleaned up.
    const auto permissions = QFile::permissions(recordDirectory() + "/note");
    // Read and execute permission remain: the folders can be listed and entered, but no file can
    // be created, renamed or removed in them.
    for (const QString& folder : { setPath, recordDirectory(), recordDirectory() + "/note" })
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const auto before = checksums(setPath);

    reopen();
    EXPECT_TRUE(store->isReadOnly());
    EXPECT_THAT(dayIds(), ElementsAre(note->id()));
    auto loaded = waitForTask(store->getRecord(note->id()));
    ASSERT_TRUE(loaded);
    // Keeps setTitle() from starting a save of its own, so the explicit storeRecord() below is the
    // only attempt.
    loaded->suppressUpdates = true;
    loaded->setTitle("Changed");
    EXPECT_THROW(waitForTask(store->storeRecord(loaded)), std::exception);
    EXPECT_EQ(checksums(setPath), before) << "nothing in the set was written";

    for (const QString& folder : { setPath, recordDirectory(), recordDirectory() + "/note" })
        QFile::setPermissions(folder, permissions);
}

// Replaces a check that failed before anything was written: here the entry file's write itself fails.
TEST_F(DamagedRecordSetTest, AFailingEntryWriteLeavesTheIndexAlone)
{
    FaultyFileEnv env;
    // The set is opened and the first note saved while writes still work; the failure is switched
    // on afterwards.
    reopen(env);
    auto kept = save<Note>("Kept title");
    env.failWrites = true;

    // Two situations are tried: a record the index has never seen, and one whose row already
    // exists and must keep its old title.
    auto fresh = std::make_shared<Note>();
    fresh->suppressUpdates = true;
    fresh->setTitle("Never written");
    EXPECT_THROW(waitForTask(store->storeRecord(fresh)), std::exception);
    kept->suppressUpdates = true;
    kept->setTitle("Changed while the disk is full");
    EXPECT_THROW(waitForTask(store->storeRecord(kept)), std::exception);

    env.failWrites = false;
    EXPECT_FALSE(waitForTask(store->getIndexRecord(fresh->id())));
    const auto row = waitForTask(store->getIndexRecord(kept->id()));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title(), "Kept title");
    // The title search is asked separately, since a changed row and a changed search entry would
    // be two different slips.
    EXPECT_TRUE(waitForTask(store->searchRecordsByTitle("Changed", 1)).empty());
}

// A program that ends after its save (the command line) says the change was lost instead of
// promising a retry that nobody would make.
TEST_F(DamagedRecordSetTest, WithoutRetriesAFailedSaveSaysTheChangeWasNotSaved)
{
    FaultyFileEnv env;
    reopen(env);
    auto note = save<Note>("Saved once");
    env.failWrites = true;
    // A setting shared by all records. It is set back right after the save and ahead of the
    // ASSERT, which would leave the test early on failure.
    KSRecord::setRetriesFailedSaves(false);
    ErrorWatch errors;
    note->setTitle("Changed while the disk is full");
    note->suppressUpdates = false;
    // Unlike storeRecord(), save() does not pass the error on; it ends up in the log, where the
    // ErrorWatch collects it.
    waitForTask(note->save());
    KSRecord::setRetriesFailedSaves(true);

    ASSERT_EQ(errors.lines().size(), 1);
    EXPECT_THAT(errors.joined(), HasSubstr("The change was not saved: record Changed while the disk is full ("
                                           + note->id().toStdString() + ") could not be written"));
    EXPECT_THAT(errors.joined(), Not(HasSubstr("again")));
    // With no retry to come, the record must not be kept as waiting either.
    EXPECT_FALSE(note->isUnsaved());
    EXPECT_FALSE(UnsavedRecords::instance().find(note->id()));
}

TEST_F(DamagedRecordSetTest, AFailedSaveIsKeptShownAndRetriedUntilItLands)
{
    // Makes the retry come almost at once; the usual second is put back at the end because the
    // setting is shared by all records.
    KSRecord::setRetryDelay(std::chrono::milliseconds(1));
    FaultyFileEnv env;
    reopen(env);
    auto note = save<Note>("Saved once");
    const QByteArray saved = readWholeFile(entryPath(*note));

    env.failWrites = true;
    ErrorWatch errors;
    // Saved here rather than by the timer, which would land in whichever set a later test opens.
    note->setTitle("Changed while the disk is full");
    note->suppressUpdates = false;
    waitForTask(note->save());
    EXPECT_TRUE(note->isUnsaved());
    ASSERT_EQ(errors.lines().size(), 1);
    EXPECT_THAT(errors.joined(), HasSubstr("Changed while the disk is full"));
    EXPECT_EQ(readWholeFile(entryPath(*note)), saved) << "nothing half-written";
    // This compares pointers: while the change is unsaved, the store must hand out the very object
    // that holds it and not a copy read from the older file.
    EXPECT_EQ(waitForTask(store->getRecord(note->id())), note) << "lists show the unsaved object";
    const RecordListing listing = waitForTask(store->listRecordsByDate(2024, 5, 1));
    ASSERT_EQ(listing.records.size(), 1);
    EXPECT_EQ(listing.records.first(), note);

    env.failWrites = false;
    // The wait runs the event loop, which lets the retry happen; no further save() is called here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !note->isUnsaved(); }, 5000));
    EXPECT_FALSE(UnsavedRecords::instance().find(note->id()));
    // A new store with the standard file access, so the title below can only come from the disk.
    // The different pointer checked there confirms it.
    reopen();
    auto reread = waitForTask(store->getRecord(note->id()));
    ASSERT_TRUE(reread);
    EXPECT_NE(reread, note);
    EXPECT_EQ(reread->title(), "Changed while the disk is full");
    KSRecord::setRetryDelay(std::chrono::milliseconds(1000));
}

TEST_F(DamagedRecordSetTest, AFileHoldingAnotherKindOrIdIsNamedNotDropped)
{
    auto task = save<Task>("A task");
    auto note = save<Note>("A note");
    // A sync tool put the task's content into the note's file.
    writeBytes(entryPath(*note), readWholeFile(entryPath(*task)));
    const auto before = checksums(setPath);

    const RecordListing listing = waitForTask(store->listRecordsByDate(2024, 5, 1));
    // The file holds a valid task, but under the note's name. The task must be listed once, from
    // its own file, and the note reported as a problem.
    EXPECT_THAT(idsOf(listing.records), ElementsAre(task->id()));
    ASSERT_EQ(listing.problems.size(), 1);
    EXPECT_THAT(text(listing.problems.first().message), HasSubstr(text(note->id())));
    EXPECT_THAT(text(listing.problems.first().message), HasSubstr("holds the task record"));

    ErrorWatch errors;
    waitForTask(store->buildIndex());
    // A rebuild goes by the files and must apply the same check: of two files only the task's
    // counts, and the other is named in the log.
    EXPECT_EQ(waitForTask(store->waitForIndexBuild()), 1);
    EXPECT_THAT(errors.joined(), HasSubstr("records/note/" + text(note->id()) + ".dat"));
    EXPECT_EQ(checksums(setPath), before);
}

// A crash at any moment of a rewrite leaves the old record or the new one, and a rebuilt index that
// agrees with the file.
TEST_F(DamagedRecordSetTest, ACrashAtAnyStepOfARewriteLeavesTheOldOrTheNewRecord)
{
    const QString shortTitle = "Short";
    // 300 characters against 5, so that the entry grows in one direction and shrinks in the other.
    const QString longTitle = QString("Long ").repeated(60);
    FaultyFileEnv env;
    reopen(env);
    for (const auto& [from, to] :
         { std::pair { shortTitle, longTitle }, std::pair { longTitle, shortTitle } }) {
        SCOPED_TRACE(text(from.left(5) + " to " + to.left(5)));
        auto note = save<Note>(from);
        const QString path = entryPath(*note);
        const QByteArray before = readWholeFile(path);
        note->setTitle(to);

        bool completed = false;
        // The crash moves one step later each round: after 0 steps, after 1, and so on. The first
        // round in which the save gets through without a crash ends the loop, so every step in
        // between has been tried.
        for (qint64 steps = 0; !completed; ++steps) {
            // The round before may have left either version, so each one starts again from the old
            // bytes.
            writeBytes(path, before);
            // The file as the record was read from it: the save replaces this version.
            note->setEntryFileState(FileState::of(path));
            // Clears the last round's crash before the next one is set up.
            env.restart();
            env.crashAfterSteps(steps);
            try {
                waitForTask(store->storeRecord(note));
            } catch (const SimulatedCrash&) { }
            // Asked before restart(), which resets the state for the reads that follow.
            completed = !env.crashed();
            env.restart();

            // Reads the entry straight from the file, without the store, to see what a new start
            // would find.
            TextFileSystem file(path);
            const auto entry = file.readEntry("record");
            ASSERT_TRUE(entry) << steps;
            const QString title = KSRecord::getRecord(*entry, "note")->title();
            ASSERT_TRUE(title == from || title == to) << steps;
            if (completed) {
                EXPECT_EQ(title, to);
            }
            // A rebuild is slow next to a rewrite; a sample of the crash points shows the index follows.
            if (completed || steps % 97 == 0) {
                // A crash may leave the temporary file behind. Once it is cleared away, only the
                // entry file may remain.
                waitForTask(store->removeLeftoverTemporaries());
                EXPECT_THAT(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
                            ElementsAre(QFileInfo(path).fileName()))
                    << steps;
                waitForTask(store->buildIndex());
                // One record, because the first direction's file is deleted before the second
                // begins. Rounds 0, 97, 194 and so on are sampled, and the last one as well.
                ASSERT_EQ(waitForTask(store->waitForIndexBuild()), 1) << steps;
                EXPECT_EQ(waitForTask(store->getIndexRecord(note->id()))->title(), title) << steps;
            }
        }
        // Leaves the folder empty for the other direction, whose checks expect a single file and a
        // single indexed record.
        QFile::remove(path);
    }
}

} // namespace
