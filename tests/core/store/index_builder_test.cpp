/*
 * Tests how the index is rebuilt from the entry files under the records directory. The fixture
 * tests save records through a store, rebuild, and read the database with a probe to compare rows,
 * paths and log lines. The batch tests need no store: they write entry files themselves, run
 * IndexBuilder on an empty index and look at the pending inserts it returns. A build has two
 * steps, as buildIndex hands over the work and a separate wait gives the number of records
 * indexed. Files that cannot be read are left out of that number and do not stop the walk.
 */
#include "core/app/app_logger.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/task_record.h"
#include "core/store/index.h"
#include "core/store/index_builder.h"
#include "core/store/text_file_system.h"
#include "core/util/atomic_file.h"
#include "core/util/wait.h"
#include "support/store_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

namespace {

// Every column but _path, so that saved and rebuilt indexes compare.
struct IndexContent
{
    QStringList records;
    QStringList links;
    QStringList tags;

    // Joins each row into one string, so two indexes compare as plain lists. Sorting by id, or by
    // the joined text for tags, keeps the order of insertion out of the comparison. In SQLite a
    // NULL in any joined column makes the whole string NULL.
    static IndexContent of(const QString& databasePath)
    {
        DatabaseProbe probe(databasePath);
        return {
            probe.column("SELECT _id || '|' || _title || '|' || _type || '|' || _createDate || '|' || "
                         "_lastUpdateDate || '|' || _createYear || '-' || _createMonth || '-' || _createDay "
                         "|| '|' || _active FROM records ORDER BY _id"),
            probe.column("SELECT _id || '|' || _sourceId || '|' || _targetId || '|' || _targetType || '|' || "
                         "_createDate FROM links ORDER BY _id"),
            probe.column("SELECT _linkId || '|' || _tag FROM link_tags ORDER BY 1")
        };
    }
};

class IndexBuilderTest : public StoreFixture
{
protected:
    // Starts the build, waits for its end and returns the number of records indexed.
    int rebuild()
    {
        waitForTask(store->buildIndex());
        return waitForTask(store->waitForIndexBuild());
    }
    QString logText() const { return QString::fromUtf8(readWholeFile(*logFilePath())); }
    QStringList paths() const
    {
        return DatabaseProbe(databasePath()).column("SELECT _path FROM records ORDER BY _path");
    }
};

TEST_F(IndexBuilderTest, ARebuildGivesTheRowsTheSavesGave)
{
    auto person = makePerson("Ann", "Lee");
    waitForTask(store->storeRecord(person));
    auto task = save<Task>("Follow up");
    auto meeting = makeRecord<Meeting>("Weekly");
    addTestLink(*meeting, person->id(), "person", { "Attendee" });
    addTestLink(*meeting, task->id(), "task", { "MeetingTask", "Link" });
    waitForTask(store->storeRecord(meeting));
    auto archived = save<Note>("Archived", QDate(2024, 4, 30), false);
    const IndexContent saved = IndexContent::of(databasePath());
    ASSERT_EQ(saved.records.size(), 4);

    EXPECT_EQ(rebuild(), 4);

    const IndexContent rebuilt = IndexContent::of(databasePath());
    EXPECT_EQ(rebuilt.records, saved.records);
    EXPECT_EQ(rebuilt.links, saved.links);
    EXPECT_EQ(rebuilt.tags, saved.tags);
    EXPECT_THAT(paths(),
                UnorderedElementsAreArray({ "person/" + person->id() + ".dat", "task/" + task->id() + ".dat",
                                            "meeting/" + meeting->id() + ".dat",
                                            "note/" + archived->id() + ".dat" }));
    // The archived note has this date, but the search by date leaves out inactive records.
    EXPECT_THAT(idsOf(waitForTask(store->getRecordsByDate(2024, 4, 30))), ElementsAre());
    EXPECT_EQ(waitForTask(store->getIndexRecord(archived->id()))->active(), false);

    // The store keeps working on the new index, and later saves leave _path empty again.
    waitForTask(store->storeRecord(task));
    EXPECT_EQ(waitForTask(store->getIndexRecord(task->id()))->path(), "");
}

TEST_F(IndexBuilderTest, TheOldContentIsGone)
{
    save<Note>("Kept");
    // This row has no entry file behind it, so a rebuild that kept old rows would leave it in
    // place.
    waitForTask(
        store->index()->insertRecord(makeIndexRecord({ .id = "orphan", .title = "Only in the index" })));

    EXPECT_EQ(rebuild(), 1);
    EXPECT_FALSE(waitForTask(store->getIndexRecord("orphan")));
}

TEST_F(IndexBuilderTest, FilesThatHoldNoRecordAreSkipped)
{
    auto note = save<Note>("Real");
    // An entry file with an empty index block, as older versions left behind a look-up.
    auto ghost = makeRecord<Note>("Ghost");
    writeFileAtomically(store->entryFilePath(*ghost), QByteArray(1024, ' '));
    const QString records = setPath + "/./records";
    writeFileAtomically(records + "/notes.txt", "not an entry file");
    // A directory with the suffix of an entry file: neither it nor the file inside may be taken
    // for a record.
    QDir().mkpath(records + "/note/folder.dat");
    writeFileAtomically(records + "/note/folder.dat/inside.txt", "x");

    EXPECT_EQ(rebuild(), 1);
    EXPECT_EQ(paths(), QStringList { "note/" + note->id() + ".dat" });
}

TEST_F(IndexBuilderTest, AnUnreadableFileIsLoggedByNameAndTheWalkGoesOn)
{
    QStringList ids;
    for (int i = 0; i < 6; ++i)
        ids.append(save<Note>(QStringLiteral("Note %1").arg(i))->id());
    const QString brokenRecord = store->entryFilePath(*waitForTask(store->getIndexRecord(ids[2])));
    {
        // The entry is well placed in the file, but its _id is a number, so reading the record is
        // what fails. The inner scope closes the file before the rebuild.
        TextFileSystem file(brokenRecord);
        file.addOrUpdateEntry("record", "{\"_id\": 42}");
    }
    const QString brokenBlock = setPath + "/./records/note/broken-block.dat";
    // The first line has 14 bytes and the padding 1010, so the index block has its full 1024 bytes
    // and the fault is just the "abc" where the offset belongs.
    writeFileAtomically(brokenBlock, "record:abc:12\n" + QByteArray(1010, ' '));

    EXPECT_EQ(rebuild(), 5);

    ids.removeAt(2);
    EXPECT_THAT(DatabaseProbe(databasePath()).column("SELECT _id FROM records"),
                UnorderedElementsAreArray(ids));
    const std::string log = logText().toStdString();
    EXPECT_THAT(log, HasSubstr("[error] [Store] Cannot index the entry file " + brokenRecord.toStdString()));
    EXPECT_THAT(log,
                HasSubstr("[error] [Store] Cannot index the entry file "
                          + QDir::cleanPath(brokenBlock).toStdString()));
}

TEST_F(IndexBuilderTest, TheWalkLogsEachFileAndRecord)
{
    auto note = save<Note>("Logged");
    rebuild();
    const std::string log = logText().toStdString();
    EXPECT_THAT(log, HasSubstr("[info] [Store] Processing file: note/" + note->id().toStdString() + ".dat"));
    // The newline at the end makes sure that nothing follows the title on its line.
    EXPECT_THAT(log, HasSubstr("[info] [Store] Title: Logged\n"));
    EXPECT_THAT(log, HasSubstr("[info] [Store] Type: note\n"));
    EXPECT_THAT(log, HasSubstr("[debug] [Store] DB Path: " + databasePath().toStdString()));
}

TEST_F(IndexBuilderTest, WaitingWithoutARebuildIsAnError)
{
    EXPECT_THROW(waitForTask(store->waitForIndexBuild()), std::logic_error);
}

TEST(IndexBuilderBatchTest, ManyRecordsGoInBatchesInWalkOrder)
{
    QTemporaryDir dir;
    const QString records = dir.filePath("records");
    // Two full batches and a rest of 7, so the last, partly filled batch has to be sent too.
    const int count = IndexBuilder::kBatchSize * 2 + 7;
    QDir().mkpath(records + "/note");
    for (int i = 0; i < count; ++i) {
        auto note = makeRecord<Note>(QStringLiteral("Note %1").arg(i));
        TextFileSystem file(records + "/note/" + note->id() + ".dat");
        file.addOrUpdateEntry("record", note->toJson());
    }
    auto index = std::make_shared<Index>();
    waitForTask(index->init(dir.filePath("index.db")));

    const auto pending = waitForTask(IndexBuilder::buildIndex(records, index));
    // The builder's task ends with the inserts issued; waitForAll then waits for them and gives
    // their number, so the rows are counted after it.
    EXPECT_EQ(pending->recordsIssued(), count);
    EXPECT_EQ(pending->unreadableFiles(), 0);
    EXPECT_EQ(waitForTask(PendingIndexInserts::waitForAll(pending)), count);
    EXPECT_EQ(DatabaseProbe(dir.filePath("index.db")).count("SELECT count(*) FROM records"), count);
}

// The files are read by several readers at once; the rows still come in the order of the files'
// modification times, and a damaged file in a middle part is skipped and reported alone.
TEST(IndexBuilderBatchTest, ReadersInParallelKeepTheOrderOfModificationTimes)
{
    QTemporaryDir dir;
    const QString records = dir.filePath("records");
    const int count = IndexBuilder::kBatchSize * 3 + 5;
    // Lies in the second of the four batches, so a good batch comes before it and others after it.
    const int damaged = IndexBuilder::kBatchSize + 3;
    QDir().mkpath(records + "/note");
    QStringList titlesOldestFirst;
    QString damagedPath;
    for (int i = 0; i < count; ++i) {
        auto note = makeRecord<Note>(QStringLiteral("Note %1").arg(i));
        const QString path = records + "/note/" + note->id() + ".dat";
        TextFileSystem file(path);
        file.addOrUpdateEntry("record", i == damaged ? QStringLiteral("{\"_id\": 42}") : note->toJson());
        // Newest first in the order made, so neither the order made nor the directory's order holds.
        const timespec times[2] = { { 1'700'000'000 + count - i, 0 }, { 1'700'000'000 + count - i, 0 } };
        // Set after the write, which would renew the time. The first file gets the base plus count
        // and the last one the base plus 1, all a second apart, so prepending the titles lists
        // them oldest first.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        if (i == damaged)
            damagedPath = "note/" + note->id() + ".dat";
        else
            titlesOldestFirst.prepend(note->title());
    }
    auto index = std::make_shared<Index>();
    waitForTask(index->init(dir.filePath("index.db")));
    std::vector<int> progress;

    // The vector has no lock, so the progress calls must come one at a time. The total is already
    // known at the first of them.
    const auto pending = waitForTask(IndexBuilder::buildIndex(records, index, [&](int read, int found) {
        EXPECT_EQ(found, count);
        progress.push_back(read);
    }));

    EXPECT_EQ(pending->recordsIssued(), count - 1);
    EXPECT_EQ(pending->unreadableFiles(), 1);
    ASSERT_EQ(pending->skipped().size(), 1U);
    EXPECT_EQ(pending->skipped()[0].relativePath, damagedPath);
    // Progress counts files read, the damaged one included: it ends at count, while one record
    // fewer is issued.
    EXPECT_THAT(progress, ElementsAre(IndexBuilder::kBatchSize, IndexBuilder::kBatchSize * 2,
                                      IndexBuilder::kBatchSize * 3, count));
    EXPECT_EQ(waitForTask(PendingIndexInserts::waitForAll(pending)), count - 1);
    // Rows added to an empty table get rising rowids, so this is the order of insertion.
    EXPECT_EQ(DatabaseProbe(dir.filePath("index.db")).column("SELECT _title FROM records ORDER BY rowid"),
              titlesOldestFirst);
}

TEST(IndexBuilderBatchTest, AMissingRecordDirectoryGivesAnEmptyIndex)
{
    QTemporaryDir dir;
    auto index = std::make_shared<Index>();
    waitForTask(index->init(dir.filePath("index.db")));
    // A directory that does not exist counts as one without files, not as an error.
    const auto pending = waitForTask(IndexBuilder::buildIndex(dir.filePath("nowhere"), index));
    EXPECT_EQ(waitForTask(PendingIndexInserts::waitForAll(pending)), 0);
}

} // namespace

TEST_F(IndexBuilderTest, AnEntryWhoseBytesAreNotUtf8IsIndexedAsTheJournalReadsIt)
{
    auto note = save<Note>("Cafe");
    QByteArray entry = note->toJson().toUtf8();
    // A lone E9 byte is "é" in Latin-1 but not valid UTF-8. The search text must match the spacing
    // toJson writes; otherwise nothing is replaced and the title checks below fail.
    entry.replace("\"_title\": \"Cafe\"", "\"_title\": \"Caf\xE9\"");
    // The block names the entry, its offset and its length in bytes. Padding it to 1024 puts the
    // entry exactly at the offset given.
    QByteArray file = "record:1024:" + QByteArray::number(entry.size()) + "\n";
    file.append(QByteArray(1024 - file.size(), ' ')).append(entry);
    writeFileAtomically(store->entryFilePath(*note), file);
    // Out of memory, so that the load reads the file.
    const QString id = note->id();
    note.reset();

    EXPECT_EQ(rebuild(), 1);
    const QString replaced = QStringLiteral("Caf") + QChar(QChar::ReplacementCharacter);
    EXPECT_EQ(waitForTask(store->getIndexRecord(id))->title(), replaced);
    EXPECT_EQ(waitForTask(store->getRecord(id))->title(), replaced);
}
