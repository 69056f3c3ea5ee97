/*
 * Runs the store against real files and a real SQLite index in a temporary configuration. The
 * opening tests go through the shared AppState, as start-up does, and look at what lands on disk;
 * the others work on the fixture's own store. A record is saved as an entry file and an index row,
 * queries pick ids from the index and load the records behind them, and the tests compare those
 * results with file bytes, index rows and the log. Store calls are asynchronous, so they are
 * wrapped in waitForTask, which also passes on a failure as an exception.
 */
#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/task_record.h"
#include "core/store/index.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "core/util/atomic_file.h"
#include "core/util/wait.h"
#include "support/store_fixtures.h"
#include "support/temp_config.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

namespace {

using Json = nlohmann::ordered_json;

QByteArray readBytes(const QString& path)
{
    return readWholeFile(path);
}

// Writes the bytes exactly as given, creating parent directories first. The ASSERT needs a void
// function and leaves just this helper when it fails, so the calling test would run on. The file
// is closed when the QFile goes out of scope on return.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QString storeFileOf(const QString& setPath)
{
    return setPath + QStringLiteral("/store.json");
}

// ordered_json keeps members in the order they were parsed, so the list shows the order in the
// file and a comparison with it checks names and order at once.
QStringList keysOf(const Json& object)
{
    QStringList keys;
    for (const auto& item : object.items())
        keys.append(QString::fromStdString(item.key()));
    return keys;
}

// Opening a record set the way the application does at start-up.
class StoreOpenTest : public ::testing::Test
{
protected:
    // AppState is a singleton that outlives a test. The members below are built before SetUp runs,
    // so the reset already happens under the temporary configuration.
    void SetUp() override { AppState::instance().reset(); }
    // Drops the store while the temporary directory still exists, since the members are destroyed
    // after TearDown.
    void TearDown() override { AppState::instance().reset(); }

    // Blocks until the store has been opened. A failure comes out of this call as an exception,
    // which the bad-file test relies on.
    void open() { waitForTask(AppState::instance().updateStore()); }

    // Must stay the first member: members are initialised in declaration order, and the two paths
    // below are read from AppConfig while this configuration is in place.
    TempConfig config;
    QString setPath = AppConfig::currentRecordSet().path;
    // The index database lies in its own directory, named after the id of the record set, and not
    // beside store.json.
    QString databasePath = AppConfig::indexDBDir() + "/" + AppConfig::currentRecordSetId() + ".db";
};

TEST_F(StoreOpenTest, ANewRecordSetGetsStoreFileRecordDirectoryAndIndex)
{
    open();

    const QByteArray text = readBytes(storeFileOf(setPath));
    const Json stored = Json::parse(text.toStdString());
    EXPECT_EQ(keysOf(stored), (QStringList { "id", "record_dir", "theme" }));
    // Parsing and dumping again gives the same bytes only if the file has no extra whitespace.
    EXPECT_EQ(QByteArray::fromStdString(stored.dump()), text) << "store.json is compact JSON";
    EXPECT_EQ(stored["id"].get<std::string>().size(), 36u);
    EXPECT_EQ(stored["record_dir"], "./records");
    EXPECT_EQ(stored["theme"], "blue");
    EXPECT_TRUE(QFileInfo(setPath + "/records").isDir());

    // Stops here when the file is missing, so that the probe is not pointed at a path that does
    // not exist.
    ASSERT_TRUE(QFileInfo::exists(databasePath));
    DatabaseProbe probe(databasePath);
    // SQLite reports 0 for a database whose user_version was never set, so 1 shows that the schema
    // step ran.
    EXPECT_EQ(probe.count("PRAGMA user_version"), 1);
    EXPECT_EQ(probe.count("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 3);
    EXPECT_TRUE(AppState::instance().store()->index()->isOpen());
}

TEST_F(StoreOpenTest, TheThemeOfTheStoreFileIsApplied)
{
    // The cases differ in the "theme" member. A known name is applied and kept; a missing member
    // leaves the current purple but stores blue; null leaves both the current theme and the file
    // as they were; an unknown name turns both into blue.
    const struct
    {
        const char* storeFile;
        const char* currentTheme;
        const char* storedTheme; // null: the "theme" member stays as it was
    } cases[] = {
        { R"({"id":"x","record_dir":"./records","theme":"green","extra":[1,{"a":2}]})", "green", "green" },
        { R"({"id":"x","record_dir":"./records","extra":true})", "purple", "blue" },
        { R"({"id":"x","theme":null,"record_dir":"./records"})", "purple", nullptr },
        { R"({"id":"x","record_dir":"./records","theme":"pink"})", "blue", "blue" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.storeFile);
        // Without the reset the next round would start with the store and theme of the previous
        // case.
        AppState::instance().reset();
        // Purple is in none of the files, so a result of purple means the current theme was left
        // alone, while blue means the fallback was applied.
        AppState::instance().setThemeData("purple");
        writeBytes(storeFileOf(setPath), c.storeFile);

        open();

        EXPECT_EQ(AppState::instance().themeName(), c.currentTheme);
        const Json before = Json::parse(c.storeFile);
        const Json after = Json::parse(readBytes(storeFileOf(setPath)).toStdString());
        if (c.storedTheme) {
            EXPECT_EQ(after["theme"], c.storedTheme);
            Json expected = before;
            // Assigning to an existing key keeps its place, and a new key goes to the end. For the
            // second case the expected order is therefore id, record_dir, extra, theme.
            expected["theme"] = c.storedTheme;
            EXPECT_EQ(after.dump(), expected.dump()) << "other members and their order are kept";
        } else {
            EXPECT_EQ(after.dump(), before.dump());
        }
    }
}

TEST_F(StoreOpenTest, AnUnknownThemeIsLoggedAsAWarning)
{
    // Neither id nor record_dir is given, and the record set still has to open without an
    // exception.
    writeBytes(storeFileOf(setPath), R"({"theme":"pink"})");
    open();
    const QString log = QString::fromUtf8(readBytes(*logFilePath()));
    EXPECT_THAT(log.toStdString(), HasSubstr("[warning] [Store] Unknown theme \"pink\""));
}

TEST_F(StoreOpenTest, BadFilesAreReportedByNameAndLeftAlone)
{
    // The closing brace is missing, so the parser reaches the end of the text inside the object.
    const QByteArray notJson = "{\"theme\": \"green\"";
    const struct
    {
        const char* name;
        QString badFile;
        QByteArray content;
        // The path the error message has to contain, so that a user can tell which file is bad.
        QString namedPath;
    } cases[] = {
        { "store.json not JSON", storeFileOf(setPath), notJson, storeFileOf(setPath) },
        { "store.json not an object", storeFileOf(setPath), "[1, 2]", storeFileOf(setPath) },
        { "store.json theme a number", storeFileOf(setPath), R"({"theme":3})", storeFileOf(setPath) },
        { "records is a file", setPath + "/records", "a file", setPath + "/records" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty record set. The records path may be a directory or a
        // plain file by now, and the two kinds need different calls to remove them.
        QFile::remove(storeFileOf(setPath));
        QFile::remove(databasePath);
        QDir(setPath + "/records").removeRecursively();
        QFile::remove(setPath + "/records");
        writeBytes(c.badFile, c.content);
        try {
            open();
            // ADD_FAILURE, unlike FAIL, does not return, so the remaining cases still run.
            ADD_FAILURE() << "the store opened";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.namedPath.toStdString()));
        }
        // A failed opening must not replace the user's file with defaults.
        EXPECT_EQ(readBytes(c.badFile), c.content);
        QFile::remove(c.badFile);
    }
}

TEST_F(StoreOpenTest, ARecordSetDirectoryThatCannotBeCreatedIsNamed)
{
    // A plain file stands where a parent directory is needed. Creating a directory below it fails
    // whatever rights the user has, which a read-only directory would not guarantee.
    const QString blocker = config.documentsPath() + "/plain-file";
    writeBytes(blocker, "x");
    Store store(blocker + "/set");
    try {
        waitForTask(store.init());
        FAIL() << "init succeeded";
    } catch (const StoreError& e) {
        EXPECT_THAT(e.what(), HasSubstr((blocker + "/set").toStdString()));
    }
}

using StoreTest = StoreFixture;

TEST_F(StoreTest, SavingWritesTheEntryFileThenTheIndexRow)
{
    auto note = save<Note>("Standup");

    const QString path = entryPath(*note);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(store->entryFilePath(*note), path);
    TextFileSystem file(path);
    EXPECT_EQ(file.readEntry("record"), note->toJson());
    // Closed before the store goes back to the same entry file.
    file.close();

    const auto row = waitForTask(store->getIndexRecord(note->id()));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title(), "Standup");
    EXPECT_EQ(row->type(), "note");
    EXPECT_EQ(row->path(), "");

    // Comparing shared pointers compares addresses, so this checks for the same object and not
    // just for equal content.
    auto loaded = waitForTask(store->getRecord(note->id()));
    EXPECT_EQ(loaded, note) << "a record in memory is the one every load returns";
    // Once nothing holds it, a load builds it from the entry file.
    const QString id = note->id();
    // Id and JSON are copied out first because both pointers have to go: either one alone would
    // keep the record in memory, and the load below would not reach the file.
    const QString json = note->toJson();
    loaded.reset();
    note.reset();
    loaded = waitForTask(store->getRecord(id));
    ASSERT_TRUE(std::dynamic_pointer_cast<Note>(loaded));
    EXPECT_EQ(loaded->toJson(), json);
    EXPECT_FALSE(waitForTask(store->getRecord("no-such-id")));
}

// Refused while the stored form is made, before any write; a failing write is tested with the
// damaged record sets.
TEST_F(StoreTest, APersonWithoutAFirstNameIsRefusedBeforeTheIndexIsTouched)
{
    const auto nameless = makePerson("", "Smith");
    EXPECT_THROW(waitForTask(store->storeRecord(nameless)), std::exception);
    EXPECT_FALSE(waitForTask(store->getIndexRecord(nameless->id())));
}

TEST_F(StoreTest, AnIdThatWouldLeaveTheRecordDirectoryIsRefused)
{
    // Starts from the JSON of a valid note, so that the id is the one thing wrong with the record.
    auto escaping = Json::parse(std::make_shared<Note>()->toJson().toStdString());
    // Seen from a directory such as records/note, two steps up is the record set directory itself,
    // which is where escaped.dat is looked for below.
    escaping["_id"] = "../../escaped";
    auto record = KSRecord::getRecord(QString::fromStdString(escaping.dump()), "note");
    EXPECT_THROW(waitForTask(store->storeRecord(record)), std::invalid_argument);
    EXPECT_FALSE(QFileInfo::exists(setPath + "/escaped.dat"));
    EXPECT_FALSE(waitForTask(store->getIndexRecord("../../escaped")));
}

TEST_F(StoreTest, DayAndKindListingsLoadActiveRecords)
{
    // Three active records share this day. The archived note is left out because it is inactive,
    // the next one because of its date.
    const QDate day(2024, 5, 1);
    auto first = save<Note>("First", day);
    auto task = save<Task>("Task", day);
    save<Note>("Archived", day, false);
    save<Note>("Next day", day.addDays(1));
    auto last = save<Note>("Last", day);
    auto olderTask = save<Task>("Other day task", day.addDays(-3));

    const auto records = waitForTask(store->getRecordsByDate(2024, 5, 1));
    // Within a day the record saved last comes first.
    EXPECT_THAT(idsOf(records), ElementsAre(last->id(), task->id(), first->id()));
    EXPECT_TRUE(std::dynamic_pointer_cast<Task>(records[1]));

    // The other task was saved later but is dated 28 April, so it comes second: the date goes
    // before the order of saving.
    EXPECT_THAT(idsOf(waitForTask(store->getRecordsByType("task"))),
                ElementsAre(task->id(), olderTask->id()));
    EXPECT_THAT(idsOf(waitForTask(store->getRecordsByType("meeting"))), ElementsAre());
}

TEST_F(StoreTest, TitleSearches)
{
    auto lab = save<Note>("Lab");
    auto abc = save<Task>("ABC");
    auto abacus = save<Note>("Abacus", QDate(2024, 5, 1), false);
    save<Note>("xyz");

    // The text matches anywhere in the title and without regard to case, so "ab" finds both "Lab"
    // and "ABC". The inactive "Abacus" shows up only when 0 is passed, as in the next check.
    EXPECT_THAT(idsOf(waitForTask(store->searchRecordsByTitle("ab"))), ElementsAre(abc->id(), lab->id()));
    EXPECT_THAT(idsOf(waitForTask(store->searchRecordsByTitle("ab", 0))), ElementsAre(abacus->id()));
    // This call takes the SQL pattern itself, wildcards included. "ABC" drops out as a task,
    // "Abacus" as inactive and "xyz" because it has no a.
    EXPECT_THAT(waitForTask(store->getRecordsByTypeAndTitle("%a%", "note")),
                ElementsAre(SearchRecord { lab->id(), "Lab", "note" }));
}

TEST_F(StoreTest, LinksInBothDirectionsWithAndWithoutTags)
{
    // The links form a small graph: the meeting points to the person and the task, and the note
    // points to the meeting.
    auto person = makePerson("Ann", "Lee");
    waitForTask(store->storeRecord(person));
    auto task = save<Task>("Follow up");
    auto meeting = makeRecord<Meeting>("Weekly");
    addTestLink(*meeting, person->id(), "person", { "Attendee" });
    addTestLink(*meeting, task->id(), "task", { "MeetingTask" });
    waitForTask(store->storeRecord(meeting));
    auto note = makeRecord<Note>("Minutes");
    addTestLink(*note, meeting->id(), "meeting", { "Link" });
    waitForTask(store->storeRecord(note));

    EXPECT_THAT(
        idsOf(waitForTask(store->getLinksBySourceAndTargetId(person->id(), QStringLiteral("Attendee")))),
        ElementsAre(meeting->id()));
    // Without a tag both directions count: person and task are targets of the meeting, the note is
    // a source.
    EXPECT_THAT(idsOf(waitForTask(store->getLinksBySourceAndTargetId(meeting->id()))),
                UnorderedElementsAre(person->id(), task->id(), note->id()));
    EXPECT_THAT(idsOf(waitForTask(store->getLinksBySourceAndTargetId(meeting->id(), QStringLiteral("Link")))),
                ElementsAre(note->id()));
    EXPECT_THAT(idsOf(waitForTask(store->getLinksByTargetId(meeting->id()))), ElementsAre(note->id()));
    // One matching tag is enough; the link to the task carries MeetingTask but not ProjectTask.
    EXPECT_THAT(
        idsOf(waitForTask(store->getLinksByTargetIdAndTags(task->id(), { "ProjectTask", "MeetingTask" }))),
        ElementsAre(meeting->id()));

    // The link itself does not change. Once its source is stored as inactive, the source is no
    // longer listed.
    meeting->setActive(false);
    waitForTask(store->storeRecord(meeting));
    EXPECT_THAT(
        idsOf(waitForTask(store->getLinksByTargetIdAndTags(task->id(), { "ProjectTask", "MeetingTask" }))),
        ElementsAre());
}

TEST_F(StoreTest, AListedRecordWhoseFileIsGoneIsDroppedFromTheIndex)
{
    auto kept = save<Note>("Kept");
    auto gone = save<Note>("Gone");
    // The test still holds this record in memory, yet the listing has to go by the missing file.
    ASSERT_TRUE(QFile::remove(entryPath(*gone)));

    EXPECT_THAT(idsOf(waitForTask(store->getRecordsByDate(2024, 5, 1))), ElementsAre(kept->id()));

    const QString log = QString::fromUtf8(readBytes(*logFilePath()));
    EXPECT_THAT(log.toStdString(),
                HasSubstr(("[info] [Store] File does not exist for record: " + gone->id()).toStdString()));
    EXPECT_FALSE(waitForTask(store->getIndexRecord(gone->id())));
    EXPECT_FALSE(QFileInfo::exists(entryPath(*gone))) << "reading never creates a file";
}

TEST_F(StoreTest, ARecordThatCannotBeLoadedFailsAloneAndByName)
{
    auto good = save<Note>("Good");
    auto broken = save<Note>("Broken");
    {
        // The entry file itself stays well formed and just its content is no JSON, so the failure
        // comes from building the record. The scope closes the file before the listing.
        TextFileSystem file(entryPath(*broken));
        file.addOrUpdateEntry("record", "{ this is not json");
    }

    EXPECT_THAT(idsOf(waitForTask(store->getRecordsByDate(2024, 5, 1))), ElementsAre(good->id()));
    ASSERT_TRUE(errorNotifier().value());
    EXPECT_THAT(errorNotifier().value()->toStdString(), HasSubstr(broken->id().toStdString()));
    EXPECT_TRUE(waitForTask(store->getIndexRecord(broken->id()))) << "its index row stays";

    try {
        // Asked for by id, the same record throws, whereas the listing above skipped it and
        // reported the error.
        waitForTask(store->getRecord(broken->id()));
        FAIL() << "the broken record loaded";
    } catch (const RecordLoadError& e) {
        EXPECT_THAT(e.what(), HasSubstr(broken->id().toStdString()));
    }
}

// Bytes that are not UTF-8 are shown as U+FFFD and said to be there; the file keeps them until
// the user saves the record.
TEST_F(StoreTest, BytesThatAreNotUtf8StayOnDiskUntilASave)
{
    auto note = save<Note>("Plain");
    const QString id = note->id();
    const QString path = entryPath(*note);
    QByteArray entry = note->toJson().toUtf8();
    // Neither byte is valid UTF-8 here: 0xE9 would have to be followed by continuation bytes, and
    // 0xFF never occurs. Each becomes one U+FFFD in the title.
    entry.replace("\"Plain\"", "\"Caf\xe9 \xff\"");
    const QByteArray separator(TextFileSystem::kSeparator, TextFileSystem::kSeparatorSize);
    // Built by hand because addOrUpdateEntry takes a QString, which cannot carry such bytes
    // through. The length in the index line covers the separator as well as the entry.
    const QByteArray bytes = QByteArray("record:1024:" + QByteArray::number(separator.size() + entry.size()) + "\n")
                                 .leftJustified(1024, ' ')
        + separator + entry;
    // Released so that the next load has to read the file instead of returning this object.
    note.reset();
    writeBytes(path, bytes);
    // The file was changed without the store, so the store catches up before it is asked for the
    // listing.
    waitForTask(store->catchUp());

    const auto listed = waitForTask(store->getRecordsByDate(2024, 5, 1));
    ASSERT_EQ(listed.size(), 1);
    auto loaded = waitForTask(store->getRecord(id));
    // The listing still holds the record, so loading it by id gives the same object.
    EXPECT_EQ(loaded, listed.first());
    EXPECT_TRUE(loaded->hasUnreadableCharacters());
    EXPECT_EQ(loaded->title(), QStringLiteral("Caf\uFFFD \uFFFD"));
    EXPECT_EQ(readBytes(path), bytes) << "loading and listing leave the bytes alone";
    EXPECT_THAT(QString::fromUtf8(readBytes(*logFilePath())).toStdString(),
                HasSubstr(("[warning] [Store] The entry file " + path + " of record " + id
                           + " holds bytes that are not UTF-8")
                              .toStdString()));

    int saveStateChanges = 0;
    const Subscription subscription = loaded->addSaveStateListener([&] { ++saveStateChanges; });
    loaded->suppressUpdates = true;
    loaded->setTitle(QStringLiteral("Café"));
    waitForTask(loaded->save());
    EXPECT_FALSE(loaded->hasUnreadableCharacters());
    EXPECT_EQ(saveStateChanges, 1);
    // After the save the file holds proper UTF-8: the stray byte is gone and é is stored as C3 A9.
    EXPECT_FALSE(readBytes(path).contains("\xff"));
    EXPECT_TRUE(readBytes(path).contains("Caf\xc3\xa9"));
}

TEST_F(StoreTest, AttachmentsAreTheImageEntry)
{
    auto person = makePerson("Ann", "Lee");
    waitForTask(store->storeRecord(person));
    auto note = save<Note>("No picture");
    const int files = entryFileCount();

    // An unknown id is no error: the call finishes, creates no entry file and leaves nothing to
    // read back.
    waitForTask(store->storeAttachment("unknown-id", "aGVsbG8="));
    EXPECT_EQ(entryFileCount(), files);
    EXPECT_FALSE(waitForTask(store->getAttachment("unknown-id")));

    waitForTask(store->storeAttachment(person->id(), "aGVsbG8="));
    EXPECT_EQ(waitForTask(store->getAttachment(person->id())), QString("aGVsbG8="));
    // Image and record share one entry file, so adding the image rewrites the file around the
    // record.
    EXPECT_EQ(store->loadFile(*person)->readEntry("record"), person->toJson())
        << "the record entry is intact";
    EXPECT_FALSE(waitForTask(store->getAttachment(note->id())));
}

} // namespace
