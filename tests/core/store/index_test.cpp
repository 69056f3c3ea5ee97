/*
 * Runs Index against a real SQLite file in a temporary directory, covering schema, opening and
 * closing, writes, searches, link queries and threading. Index calls return tasks, and waitForTask
 * runs each one to its end, so a test reads as a plain sequence. A second connection to the same
 * file then counts the stored rows or plants a trigger that makes a write fail. IndexLinksTest
 * adds a small fixed graph of linked records. A query needs init to have run first, and it throws
 * once the index is closed.
 */
#include "core/store/index.h"
#include "core/util/wait.h"
#include "support/store_fixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

namespace {

// The order of the members matters. dbPath is built from dir, so dir must come first, and index
// comes last so that it is destroyed before the temporary directory removes the database file.
class IndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // directory that could not be made.
        ASSERT_TRUE(dir.isValid());
        waitForTask(index.init(dbPath));
    }

    void insert(const IndexRecordPtr& record) { waitForTask(index.insertRecord(record)); }
    IndexRecordPtr insertRow(const IndexRow& row)
    {
        auto record = makeIndexRecord(row);
        insert(record);
        return record;
    }
    int count(const QString& sql) { return DatabaseProbe(dbPath).count(sql); }
    // Uses a writable connection of its own. A trigger created here is stored in the database
    // schema, so it also applies to the writes the index makes through its own connection.
    void execute(const char* sql)
    {
        SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE);
        db.exec(sql);
    }

    QTemporaryDir dir;
    QString dbPath = dir.filePath(QStringLiteral("set.db"));
    Index index;
};

QStringList describeColumns(SQLite::Database& db, const char* table)
{
    SQLite::Statement query(db, std::string("PRAGMA table_info(") + table + ")");
    QStringList columns;
    while (query.executeStep()) {
        columns.append(QStringLiteral("%1 %2%3%4%5")
                           .arg(QString::fromStdString(query.getColumn(1).getString()),
                                QString::fromStdString(query.getColumn(2).getString()),
                                query.getColumn(3).getInt() ? QStringLiteral(" NOT NULL") : QString(),
                                query.getColumn(4).isNull() ? QString()
                                                            : QStringLiteral(" DEFAULT ")
                                        + QString::fromStdString(query.getColumn(4).getString()),
                                query.getColumn(5).getInt()
                                    ? QStringLiteral(" PK%1").arg(query.getColumn(5).getInt())
                                    : QString()));
    }
    return columns;
}

TEST_F(IndexTest, NewDatabaseHasTheSchemaAndUserVersionOne)
{
    SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), 1);
    // Sorting by rowid gives the order of creation, so this list also fixes the order in which the
    // schema is built. The filter leaves out the internal indexes SQLite makes for the text
    // primary keys.
    EXPECT_EQ(DatabaseProbe(dbPath).column(
                  "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"),
              (QStringList { "records", "idx_records_title", "idx_records_type", "idx_records_year_month_day",
                             "links", "idx_links_source_target", "link_tags" }));

    // SQLite does not imply NOT NULL for a text primary key, which is why _id shows PK1 but no NOT
    // NULL.
    EXPECT_EQ(
        describeColumns(db, "records"),
        (QStringList { "_id TEXT PK1", "_path TEXT NOT NULL", "_title TEXT NOT NULL", "_type TEXT NOT NULL",
                       "_createDate INTEGER NOT NULL", "_lastUpdateDate INTEGER NOT NULL",
                       "_createYear INTEGER NOT NULL", "_createMonth INTEGER NOT NULL",
                       "_createDay INTEGER NOT NULL", "_active INTEGER NOT NULL DEFAULT 1" }));
    EXPECT_EQ(describeColumns(db, "links"),
              (QStringList { "_id TEXT PK1", "_sourceId TEXT NOT NULL", "_targetId TEXT NOT NULL",
                             "_targetType TEXT NOT NULL", "_createDate INTEGER NOT NULL" }));
    // PK1 and PK2 form one key over link and tag together, so the table can hold a given tag only
    // once for each link.
    EXPECT_EQ(describeColumns(db, "link_tags"),
              (QStringList { "_linkId TEXT NOT NULL PK1", "_tag TEXT NOT NULL PK2" }));

    // "table", "from" and "to" are SQL keywords and must stay quoted. This checks only that the
    // cascades are declared; ForeignKeysAreNotEnforced below shows that they do not take effect.
    DatabaseProbe probe(dbPath);
    EXPECT_EQ(probe.column("SELECT \"table\" || '.' || \"from\" || '->' || \"to\" || ' ' || on_delete "
                           "FROM pragma_foreign_key_list('links') ORDER BY \"from\""),
              (QStringList { "records._sourceId->_id CASCADE", "records._targetId->_id CASCADE" }));
    EXPECT_EQ(probe.column("SELECT \"table\" || '.' || \"from\" || '->' || \"to\" || ' ' || on_delete "
                           "FROM pragma_foreign_key_list('link_tags')"),
              (QStringList { "links._linkId->_id CASCADE" }));
    EXPECT_EQ(probe.column("SELECT name FROM pragma_index_info('idx_records_year_month_day')"),
              (QStringList { "_createYear", "_createMonth", "_createDay" }));
    EXPECT_EQ(probe.column("SELECT name FROM pragma_index_info('idx_links_source_target')"),
              (QStringList { "_sourceId", "_targetId" }));
    // The index over source and target is unique, so the table holds at most one link from one
    // record to another in the same direction. Several meanings of one link have to be stored as
    // several tags.
    EXPECT_EQ(probe.count(
                  "SELECT \"unique\" FROM pragma_index_list('links') WHERE name = 'idx_links_source_target'"),
              1);
}

TEST_F(IndexTest, ReopeningKeepsTheRows)
{
    insertRow({ .id = "a", .title = "Kept" });
    // The first index is closed before a second one opens the same file, so the row found below
    // comes from disk and not from the memory of the first.
    waitForTask(index.close());
    Index reopened;
    waitForTask(reopened.init(dbPath));
    const auto record = waitForTask(reopened.getRecord("a"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title(), "Kept");
}

TEST(IndexOpenTest, AFileThatIsNotADatabaseIsRefusedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("set.db");
    // This makes 15 * 200 = 3000 bytes, more than the 100 bytes of a SQLite file header. An empty
    // file would not do, since SQLite takes that for a new database.
    const QByteArray content = QByteArray("not a database\n").repeated(200);
    {
        // The inner scope closes the file, which flushes its content before init opens the same
        // path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    Index index;
    try {
        waitForTask(index.init(path));
        FAIL() << "init accepted a file that is not a database";
    } catch (const IndexError& e) {
        EXPECT_THAT(e.what(), HasSubstr(path.toStdString()));
    }
    EXPECT_FALSE(index.isOpen());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
}

TEST(IndexOpenTest, UseBeforeInitAndAfterCloseFails)
{
    QTemporaryDir dir;
    Index index;
    // Call and wait sit in one expression, so the check holds whether the exception is thrown by
    // the call itself or while its task is awaited.
    EXPECT_THROW(waitForTask(index.getRecord("x")), std::logic_error);
    waitForTask(index.init(dir.filePath("set.db")));
    waitForTask(index.close());
    // isOpen stays true after close, so it cannot tell a caller whether queries will still be
    // answered. The use before init throws the same exception type, and the word "closed" in the
    // message identifies this case.
    EXPECT_TRUE(index.isOpen());
    try {
        waitForTask(index.getRecord("x"));
        FAIL() << "a closed index answered";
    } catch (const std::logic_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("closed"));
    }
}

TEST_F(IndexTest, SavingTwiceKeepsOneRowPerRecordLinkAndTag)
{
    // The same record object, with the same link objects, is inserted twice. One link has 1 tag
    // and the other has 2, so 3 tag rows are expected and not 6.
    auto record = makeIndexRecord({ .id = "m", .title = "Meeting", .type = "meeting" });
    addTestLink(*record, "p1", "person", { "Attendee" });
    addTestLink(*record, "t1", "task", { "MeetingTask", "Link" });
    insert(record);
    insert(record);

    EXPECT_EQ(count("SELECT count(*) FROM records"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM links"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM link_tags"), 3);
    EXPECT_EQ(
        count(
            "SELECT count(*) FROM links WHERE _sourceId = 'm' AND _targetId = 't1' AND _targetType = 'task'"),
        1);
}

// The two write paths are insertRecords for a batch and insertRecord for a single record. Each
// gets an id and a title outside ASCII, and both rows must then be found through every kind of
// lookup used here.
TEST_F(IndexTest, TextsBeyondAsciiAreWrittenAsTheyAreByBothWritePaths)
{
    const QString title = QStringLiteral("Café straße 日本 😀");
    auto batched = makeIndexRecord({ .id = QStringLiteral("bätch"), .title = title });
    addTestLink(*batched, QStringLiteral("zïel"), "person", { "Attendee" });
    auto single = makeIndexRecord({ .id = QStringLiteral("éinzeln"), .title = title });
    EXPECT_EQ(waitForTask(index.insertRecords({ batched })).inserted, 1);
    insert(single);

    for (const QString& id : { QStringLiteral("bätch"), QStringLiteral("éinzeln") }) {
        const auto row = waitForTask(index.getRecord(id));
        ASSERT_TRUE(row) << id.toStdString();
        EXPECT_EQ(row->title(), title);
    }
    EXPECT_EQ(DatabaseProbe(dbPath).column("SELECT _targetId FROM links"),
              QStringList { QStringLiteral("zïel") });
    EXPECT_THAT(idsOf(waitForTask(index.searchRecordsByTitle(QStringLiteral("straße"), 1))),
                UnorderedElementsAre(QStringLiteral("bätch"), QStringLiteral("éinzeln")));
    // The words "cafe" and "日本" are not neighbours in the title, and the title has "é" where the
    // search has "e". searchText therefore matches words separately and ignores the accent, where
    // the title search above looks for one connected piece of text.
    EXPECT_THAT(idsOf(waitForTask(index.searchText(QStringLiteral("cafe 日本"), 1, 10, 2000))),
                UnorderedElementsAre(QStringLiteral("bätch"), QStringLiteral("éinzeln")));
}

TEST_F(IndexTest, RemovedLinksGoButTheirTagsStay)
{
    auto record = makeIndexRecord({ .id = "m", .title = "Meeting" });
    const auto kept = addTestLink(*record, "p1", "person", { "Attendee", "Link" });
    const auto dropped = addTestLink(*record, "p2", "person", { "Attendee" });
    insert(record);

    // A new record with the same id "m" stands for the edited version. It carries only one of the
    // two links, so inserting it has to remove the other link's row.
    auto changed = makeIndexRecord({ .id = "m", .title = "Meeting" });
    changed->suppressUpdates = true;
    // The kept link loses its "Link" tag in memory, yet 2 tag rows are expected for it below, and
    // the dropped link still has its 1. Inserting a record adds tag rows but removes none, so
    // link_tags alone does not tell which tags are current.
    kept->_tags = QStringList { "Attendee" };
    changed->addLink(kept);
    insert(changed);

    EXPECT_EQ(DatabaseProbe(dbPath).column("SELECT _targetId FROM links"), QStringList { "p1" });
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM link_tags WHERE _linkId = '%1'").arg(dropped->_id)),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM link_tags WHERE _linkId = '%1'").arg(kept->_id)), 2);
}

TEST_F(IndexTest, ForeignKeysAreNotEnforced)
{
    auto source = makeIndexRecord({ .id = "s", .title = "Source" });
    // No record "missing" ever exists, and "t" is inserted only after the link to it. Enforced
    // foreign keys would refuse both, but records have to be storable in any order.
    addTestLink(*source, "missing", "note", { "Link" });
    addTestLink(*source, "t", "note", { "Link" });
    insert(source);
    insertRow({ .id = "t", .title = "Target" });
    insertRow({ .id = "t", .title = "Target again" });

    EXPECT_EQ(count("SELECT count(*) FROM links WHERE _sourceId = 's'"), 2);
    // The link rows go without any cascade, so deleteRecord has to delete them itself. The two tag
    // rows stay, whereas the declared cascade from links would have removed them if it were in
    // force.
    waitForTask(index.deleteRecord("s"));
    EXPECT_EQ(count("SELECT count(*) FROM links"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM link_tags"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM records"), 1);
}

TEST_F(IndexTest, DayListingIsActiveOnlyNewestFirst)
{
    insertRow({ .id = "old", .title = "Old", .createDate = 100 });
    insertRow({ .id = "new", .title = "New", .createDate = 300 });
    insertRow({ .id = "mid", .title = "Mid", .createDate = 200 });
    insertRow({ .id = "archived", .title = "Archived", .createDate = 400, .active = false });
    // This row has the latest createDate of all but a different day. It is missing from the
    // listing below because the day is taken from the stored year, month and day columns and not
    // worked out from createDate.
    insertRow({ .id = "other", .title = "Other day", .createDate = 500, .day = 2 });

    // Rows that name no date fall on 2024-05-01. The optional fourth argument is a limit applied
    // after sorting, so 2 keeps "new" and "mid" and drops "old".
    EXPECT_THAT(idsOf(waitForTask(index.getRecordsByDate(2024, 5, 1))), ElementsAre("new", "mid", "old"));
    EXPECT_THAT(idsOf(waitForTask(index.getRecordsByDate(2024, 5, 1, 2))), ElementsAre("new", "mid"));
    // A lookup by id ignores the active flag, unlike the listings, so an archived record can still
    // be opened. An unknown id gives a null pointer and no exception.
    const auto archived = waitForTask(index.getRecord("archived"));
    ASSERT_TRUE(archived);
    EXPECT_FALSE(archived->active());
    EXPECT_EQ(archived->createDate(), 400);
    EXPECT_EQ(archived->createDay(), 1);
    EXPECT_FALSE(waitForTask(index.getRecord("nobody")));
}

TEST_F(IndexTest, KindListingsAreActiveOnlyOldestFirst)
{
    insertRow({ .id = "t2", .title = "Write report", .type = "task", .createDate = 200 });
    insertRow({ .id = "t1", .title = "Call Bob", .type = "task", .createDate = 100 });
    insertRow({ .id = "t3", .title = "Report archive", .type = "task", .createDate = 50, .active = false });
    insertRow({ .id = "n1", .title = "Report note", .type = "note", .createDate = 10 });

    const auto tasks = waitForTask(index.getRecordsByType("task"));
    EXPECT_THAT(idsOf(tasks), ElementsAre("t1", "t2"));
    EXPECT_EQ(tasks.first(), (SearchRecord { "t1", "Call Bob", "task" }));
    // The pattern goes to LIKE as the caller wrote it. "%report%" finds "Write report", while
    // "report" without wildcards would have to equal the whole title. "Report archive" is inactive
    // and "Report note" has another type, so neither appears.
    EXPECT_THAT(idsOf(waitForTask(index.getRecordsByTypeAndTitle("%report%", "task"))), ElementsAre("t2"));
    EXPECT_THAT(idsOf(waitForTask(index.getRecordsByTypeAndTitle("report", "task"))), ElementsAre());
    // The zero character counts as part of the pattern. If the text were cut there, "%report"
    // would be left, and that matches "Write report".
    EXPECT_THAT(
        idsOf(waitForTask(index.getRecordsByTypeAndTitle(QStringLiteral("%report") + QChar(0), "task"))),
        ElementsAre());
}

TEST_F(IndexTest, TitleSearchUsesLikeAndTheActiveFlag)
{
    insertRow({ .id = "lab", .title = "Lab" });
    insertRow({ .id = "abc", .title = "ABC", .type = "org" });
    insertRow({ .id = "xyz", .title = "xyz" });
    insertRow({ .id = "old", .title = "Abandoned", .active = false });
    insertRow({ .id = "pct", .title = "100% done" });

    // Results are sorted by title, so "ABC" comes before "Lab" although it was inserted later. An
    // active value of 0 selects only inactive rows, not both kinds. Wildcards in the text keep
    // their LIKE meaning: "a_c" finds "ABC", and "0%d" finds "100% done", which does not contain
    // those three characters in a row. The text with SQL in it is only searched for. Cut at its
    // zero character, the last text would be "ab" and would find two rows.
    const struct
    {
        QString text;
        int active;
        QStringList ids;
    } cases[] = {
        { "ab", 1, { "abc", "lab" } },
        { "ab", 0, { "old" } },
        { "", 1, { "pct", "abc", "lab", "xyz" } },
        { "a_c", 1, { "abc" } },
        { "0%d", 1, { "pct" } },
        { "'; DROP TABLE records; --", 1, {} },
        { QStringLiteral("ab") + QChar(0) + QStringLiteral("x"), 1, {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idsOf(waitForTask(index.searchRecordsByTitle(c.text, c.active))), c.ids)
            << c.text.toStdString() << " active " << c.active;
    }
}

TEST_F(IndexTest, RecordsByIdsAreTheActiveOnes)
{
    insertRow({ .id = "a", .title = "A" });
    insertRow({ .id = "b", .title = "B", .active = false });
    insertRow({ .id = "c", .title = "C" });

    EXPECT_TRUE(waitForTask(index.getRecordsByIds({})).isEmpty());
    // The inactive "b" and the unknown "zz" are left out without an error, so the result can be
    // shorter than the request. The order of the result is not fixed.
    EXPECT_THAT(idsOf(waitForTask(index.getRecordsByIds({ "c", "b", "a", "zz" }))),
                UnorderedElementsAre("a", "c"));

    // 1201 ids are more than the 999 bound parameters that older SQLite builds allow by default.
    // The only id that exists comes last, so a list cut short would lose it.
    QStringList many;
    for (int i = 0; i < 1200; ++i)
        many.append(QStringLiteral("missing-%1").arg(i));
    many.append("a");
    EXPECT_THAT(idsOf(waitForTask(index.getRecordsByIds(many))), ElementsAre("a"));
}

// Gives the link tests one shared graph. Every record has a different createDate, so the tests
// that check order have exactly one right answer, and the inactive "archived" makes a query that
// forgets the active flag return one source too many.
class IndexLinksTest : public IndexTest
{
protected:
    void SetUp() override
    {
        // The base SetUp opens the index and has to run before the first insert.
        IndexTest::SetUp();
        // meeting -> ann (Attendee), meeting -> task1 (MeetingTask), project -> task2 (ProjectTask),
        // project -> ann (Member), bob -> ann (Manager), archived -> ann (Attendee), note -> meeting (Link)
        auto meeting
            = makeIndexRecord({ .id = "meeting", .title = "Meeting", .type = "meeting", .createDate = 30 });
        addTestLink(*meeting, "ann", "person", { "Attendee" });
        addTestLink(*meeting, "task1", "task", { "MeetingTask" });
        auto project
            = makeIndexRecord({ .id = "project", .title = "Project", .type = "project", .createDate = 20 });
        addTestLink(*project, "task2", "task", { "ProjectTask" });
        addTestLink(*project, "ann", "person", { "Member" });
        auto bob = makeIndexRecord({ .id = "bob", .title = "Bob", .type = "person", .createDate = 10 });
        addTestLink(*bob, "ann", "person", { "Manager" });
        auto archived = makeIndexRecord(
            { .id = "archived", .title = "Old", .type = "meeting", .createDate = 5, .active = false });
        addTestLink(*archived, "ann", "person", { "Attendee" });
        auto note = makeIndexRecord({ .id = "note", .title = "Note", .createDate = 40 });
        addTestLink(*note, "meeting", "meeting", { "Link" });
        for (const auto& record : { meeting, project, bob, archived, note })
            insert(record);
        // The targets go in after the links that name them and carry no links themselves, since a
        // link is stored with its source record.
        insertRow({ .id = "ann", .title = "Ann", .type = "person", .createDate = 1 });
        insertRow({ .id = "task1", .title = "Task 1", .type = "task", .createDate = 2 });
        insertRow({ .id = "task2", .title = "Task 2", .type = "task", .createDate = 3 });
    }
};

TEST_F(IndexLinksTest, SourcesOfATarget)
{
    EXPECT_THAT(idsOf(waitForTask(index.getLinksByTargetId("ann"))),
                UnorderedElementsAre("meeting", "project", "bob"));
    // "note" has only an outgoing link. Asking for the sources that point to it therefore gives
    // nothing.
    EXPECT_THAT(idsOf(waitForTask(index.getLinksByTargetId("note"))), ElementsAre());
}

TEST_F(IndexLinksTest, LinkedInEitherDirectionWithAndWithoutTag)
{
    // Both directions end up in one list, sorted by the createDate of the record at the other end:
    // ann 1, task1 2, note 40. The first two are targets of "meeting", and the last is a source
    // that points to it.
    EXPECT_THAT(idsOf(waitForTask(index.getLinksBySourceAndTargetId("meeting", std::nullopt))),
                ElementsAre("ann", "task1", "note"));
    EXPECT_THAT(idsOf(waitForTask(index.getLinksBySourceAndTargetId("ann", std::nullopt))),
                ElementsAre("bob", "project", "meeting"));
    // The tag filter works in both directions as well. The one Attendee link is found from "ann"
    // as its target and from "meeting" as its source.
    EXPECT_THAT(idsOf(waitForTask(index.getLinksBySourceAndTargetId("ann", QStringLiteral("Attendee")))),
                ElementsAre("meeting"));
    EXPECT_THAT(idsOf(waitForTask(index.getLinksBySourceAndTargetId("meeting", QStringLiteral("Attendee")))),
                ElementsAre("ann"));
    EXPECT_THAT(idsOf(waitForTask(index.getLinksBySourceAndTargetId("meeting", QStringLiteral("Nothing")))),
                ElementsAre());
}

TEST_F(IndexLinksTest, SourcesThroughAnyOfTheTags)
{
    const QStringList taskTags { "ProjectTask", "MeetingTask" };
    EXPECT_THAT(idsOf(waitForTask(index.getLinksByTargetIdAndTags("task1", taskTags))),
                ElementsAre("meeting"));
    EXPECT_THAT(idsOf(waitForTask(index.getLinksByTargetIdAndTags("task2", taskTags))),
                ElementsAre("project"));
    // One matching tag is enough. "bob" comes in through Manager and "meeting" through Attendee,
    // while "project" is linked only as Member. An empty tag list, as in the next check, matches
    // nothing, whereas std::nullopt in getLinksBySourceAndTargetId means no filter at all.
    EXPECT_THAT(idsOf(waitForTask(index.getLinksByTargetIdAndTags("ann", { "Attendee", "Manager" }))),
                ElementsAre("bob", "meeting"));
    EXPECT_THAT(idsOf(waitForTask(index.getLinksByTargetIdAndTags("ann", {}))), ElementsAre());
}

TEST_F(IndexLinksTest, TargetsOfAWholeListLinkedThroughAnyOfTheTags)
{
    const QStringList taskTags { "ProjectTask", "MeetingTask" };
    // Each record added here tests one rule. task3 has only an inactive source, task4 is itself
    // the source of its link and not the target, and task5 loses its link when "gone" is deleted,
    // so none of the three may be returned.
    auto archived = makeIndexRecord(
        { .id = "old project", .title = "Old", .type = "project", .createDate = 6, .active = false });
    addTestLink(*archived, "task3", "task", { "ProjectTask" });
    auto ownsItself = makeIndexRecord({ .id = "task4", .title = "Task 4", .type = "task", .createDate = 7 });
    addTestLink(*ownsItself, "project", "project", { "ProjectTask" });
    auto gone = makeIndexRecord({ .id = "gone", .title = "Gone", .type = "project", .createDate = 8 });
    addTestLink(*gone, "task5", "task", { "ProjectTask" });
    // The quote, the backslash and the brackets have to survive the way the id list is handed to
    // SQLite. No record with this id is ever inserted, so a target is reported because of the link
    // alone.
    const QString oddId = QStringLiteral("odd \"id\\ [x]");
    auto odd = makeIndexRecord({ .id = "odd owner", .title = "Odd", .type = "meeting", .createDate = 9 });
    addTestLink(*odd, oddId, "task", { "MeetingTask" });
    for (const auto& record : { archived, ownsItself, gone, odd })
        insert(record);
    waitForTask(index.deleteRecord("gone"));

    const QStringList tasks { "task1", "task2", "task3", "task4", "task5", oddId, "no such task" };
    EXPECT_EQ(waitForTask(index.getTargetIdsLinkedWithTags(tasks, taskTags)),
              (QSet<QString> { "task1", "task2", oddId }));
    // task2 drops out because its only link is tagged ProjectTask.
    EXPECT_EQ(waitForTask(index.getTargetIdsLinkedWithTags(tasks, { "MeetingTask" })),
              (QSet<QString> { "task1", oddId }));
    // "ann" is reached by two matching links but appears once, as the result is a set. "bob" is
    // only the source of the Manager link, so he is not returned.
    EXPECT_EQ(waitForTask(index.getTargetIdsLinkedWithTags({ "ann", "bob" }, { "Attendee", "Manager" })),
              (QSet<QString> { "ann" }));
    EXPECT_TRUE(waitForTask(index.getTargetIdsLinkedWithTags(tasks, {})).isEmpty());
    EXPECT_TRUE(waitForTask(index.getTargetIdsLinkedWithTags({}, taskTags)).isEmpty());
}

TEST_F(IndexLinksTest, AListOfAHundredThousandTargetsIsOneQuery)
{
    // A hundred thousand ids exceed the 32766 bound parameters SQLite allows by default, so a
    // query with one parameter for each id would fail. The only linked id is again the last.
    QStringList ids;
    for (int i = 0; i < 100000; ++i)
        ids.append(QStringLiteral("unlinked-%1").arg(i));
    ids.append("task2");
    EXPECT_EQ(waitForTask(index.getTargetIdsLinkedWithTags(ids, { "ProjectTask", "MeetingTask" })),
              (QSet<QString> { "task2" }));
}

TEST_F(IndexTest, AFailingInsertLeavesThePreviousRowsOfThatRecord)
{
    auto record = makeIndexRecord({ .id = "r", .title = "First" });
    addTestLink(*record, "x", "note", { "Link" });
    insert(record);
    // RAISE(ABORT) undoes just the statement that fired the trigger. Rows that earlier statements
    // wrote for the same record go away only if insertRecord runs all of them in one transaction,
    // which is what this test depends on.
    execute("CREATE TRIGGER refuse BEFORE INSERT ON link_tags WHEN NEW._tag = 'Bad' "
            "BEGIN SELECT RAISE(ABORT, 'refused tag'); END");

    auto changed = makeIndexRecord({ .id = "r", .title = "Second" });
    addTestLink(*changed, "y", "note", { "Bad" });
    EXPECT_THROW(insert(changed), std::exception);

    EXPECT_EQ(waitForTask(index.getRecord("r"))->title(), "First");
    EXPECT_EQ(DatabaseProbe(dbPath).column("SELECT _targetId FROM links"), QStringList { "x" });
}

TEST_F(IndexTest, ABatchRollsBackOnlyTheRecordThatFails)
{
    execute("CREATE TRIGGER refuse BEFORE INSERT ON link_tags WHEN NEW._tag = 'Bad' "
            "BEGIN SELECT RAISE(ABORT, 'refused tag'); END");
    auto good = makeIndexRecord({ .id = "good", .title = "Good" });
    addTestLink(*good, "x", "note", { "Link" });
    auto bad = makeIndexRecord({ .id = "bad", .title = "Bad" });
    // The tags include one the trigger accepts and one it refuses, so the record fails partway
    // through. The count of 1 tag row below is the one of "good"; nothing of "bad" may be left.
    addTestLink(*bad, "y", "note", { "Link", "Bad" });
    auto last = makeIndexRecord({ .id = "last", .title = "Last" });

    // Unlike insertRecord, the batch does not throw for a bad record. It notes a failure that
    // names the record and carries on, so "last" is stored although it follows the failing one.
    const auto report = waitForTask(index.insertRecords({ good, bad, last }));
    EXPECT_EQ(report.inserted, 2);
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_THAT(report.failures.first().toStdString(), HasSubstr("bad"));
    EXPECT_EQ(DatabaseProbe(dbPath).column("SELECT _id FROM records ORDER BY _id"),
              (QStringList { "good", "last" }));
    EXPECT_EQ(DatabaseProbe(dbPath).column("SELECT _targetId FROM links"), QStringList { "x" });
    EXPECT_EQ(count("SELECT count(*) FROM link_tags"), 1);
}

// Notes the current thread right after each await, when the coroutine has just been resumed; the
// query results themselves are ignored. The index is taken by reference and has to outlive the
// returned task.
QCoro::Task<QList<QThread*>> threadsAfterAwaits(Index& index)
{
    QList<QThread*> threads;
    co_await index.getRecord("a");
    threads.append(QThread::currentThread());
    co_await index.searchRecordsByTitle("a", 1);
    threads.append(QThread::currentThread());
    co_return threads;
}

TEST_F(IndexTest, CallsRunInIssueOrderAndResumeInTheCallingThread)
{
    // Issued without waiting: the last write wins because the worker keeps the order.
    std::vector<QCoro::Task<void>> writes;
    for (int i = 0; i < 50; ++i)
        writes.push_back(
            index.insertRecord(makeIndexRecord({ .id = "a", .title = QStringLiteral("v%1").arg(i) })));
    // None of the fifty writes to the same id has been waited for. This read is issued behind
    // them, so it has to see the last one, "v49" from i = 49.
    const auto record = waitForTask(index.getRecord("a"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title(), "v49");

    const auto threads = waitForTask(threadsAfterAwaits(index));
    EXPECT_THAT(threads,
                ElementsAre(QCoreApplication::instance()->thread(), QCoreApplication::instance()->thread()));
}

} // namespace
