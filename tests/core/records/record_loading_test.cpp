/*
 * Feeds edited copies of sample records to KSRecord::getRecord and checks what comes out: a
 * record, a RecordFormatError or null. A typical test parses a sample into ordered JSON, drops or
 * changes a member, dumps it back to text and loads that. Successful loads are checked for
 * defaults and conversions, failed ones through loadError for a message that names the member at
 * fault. The fixture fixes the clock and the time zone, because a missing date member is filled in
 * from the time of loading.
 */
#include "core/records/ks_record.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/task_record.h"
#include "record_test_env.h"
#include "sample_records.h"
#include "support/scoped_time_zone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

using testing::HasSubstr;

OrderedJson parsed(const QString& text)
{
    return OrderedJson::parse(text.toStdString());
}

QString textOf(const OrderedJson& map)
{
    return QString::fromStdString(map.dump(2));
}

// Loads the text and returns the error message, or an empty string when it loaded.
std::string loadError(const QString& text, const QString& kind)
{
    // Only a RecordFormatError is caught; another exception would fail the test. A null record,
    // the result for an unknown kind, also ends in the empty string, so callers must pass kinds
    // that exist.
    try {
        (void)KSRecord::getRecord(text, kind);
    } catch (const RecordFormatError& error) {
        return error.what();
    }
    return {};
}

class RecordLoadingTest : public testing::Test
{
protected:
    // The clock function returns microseconds while records hold milliseconds, hence the factor of
    // 1000 here and its absence in the expected dates.
    void SetUp() override
    {
        // The loading day, 2031-01-15 12:00 UTC, differs from every day in the samples.
        date_time::setClock([] { return qint64(1926244800000) * 1000; });
    }
    // The clock is shared state, so the fixed one is taken out before the next test.
    void TearDown() override { date_time::setClock({}); }

    // Built before SetUp and destroyed after TearDown, so the whole test sees UTC whatever zone
    // the machine is in.
    const ScopedTimeZone _zone { "UTC0" };
};

// One edit of the note sample and the check of the record it then loads as.
struct CommonCase
{
    const char* name;
    std::function<void(OrderedJson&)> change;
    std::function<void(const KSRecord&)> check;
};

TEST_F(RecordLoadingTest, CommonMembersFollowTheLoadingRules)
{
    // The explicit reference return type matters: without it the lambda would return a copy of the
    // link, and the edits would not reach the map.
    const auto link = [](OrderedJson& map) -> OrderedJson& { return map["_links"][0]; };
    const std::vector<CommonCase> cases {
        { "_active 1 is active", [](auto& m) { m["_active"] = 1; },
          [](const KSRecord& r) { EXPECT_TRUE(r.active()); } },
        { "_active 0 is inactive", [](auto& m) { m["_active"] = 0; },
          [](const KSRecord& r) { EXPECT_FALSE(r.active()); } },
        { "_active true is inactive", [](auto& m) { m["_active"] = true; },
          [](const KSRecord& r) { EXPECT_FALSE(r.active()); } },
        { "_active \"1\" is inactive", [](auto& m) { m["_active"] = "1"; },
          [](const KSRecord& r) { EXPECT_FALSE(r.active()); } },
        { "absent _active is active", [](auto& m) { m.erase("_active"); },
          [](const KSRecord& r) { EXPECT_TRUE(r.active()); } },
        { "_createDay as decimal text", [](auto& m) { m["_createDay"] = "7"; },
          [](const KSRecord& r) { EXPECT_EQ(r.createDay(), 7); } },
        { "_createDate as decimal text", [](auto& m) { m["_createDate"] = "-1714564800123"; },
          [](const KSRecord& r) { EXPECT_EQ(r.createDate(), -1714564800123); } },
        { "absent _createYear is the loading year", [](auto& m) { m.erase("_createYear"); },
          [](const KSRecord& r) {
              // Each date member falls back by itself: the year comes from the clock, while the
              // month stays the sample's 5.
              EXPECT_EQ(r.createYear(), 2031);
              EXPECT_EQ(r.createMonth(), 5);
          } },
        { "absent dates are the loading time",
          [](auto& m) {
              m.erase("_createDate");
              m.erase("_lastUpdateDate");
          },
          [](const KSRecord& r) {
              // The clock's 1926244800000000 microseconds come out as 1926244800000 milliseconds.
              EXPECT_EQ(r.createDate(), 1926244800000);
              EXPECT_EQ(r.lastUpdateDate(), 1926244800000);
          } },
        { "duplicate tags collapse",
          [&](auto& m) {
              link(m)["_tags"] = { "Link", "Link", "Member", "Link" };
          },
          [](const KSRecord& r) {
              // The first occurrence fixes the order: Link, Link, Member, Link becomes Link,
              // Member.
              EXPECT_EQ(r.links().front()->_tags, QStringList({ "Link", "Member" }));
          } },
        { "absent link members are the defaults",
          [&](auto& m) {
              link(m).erase("_tags");
              link(m).erase("_description");
              // A link's date takes decimal text too, as the record's own dates do.
              link(m)["_createDate"] = "1714564800002";
          },
          [](const KSRecord& r) {
              EXPECT_TRUE(r.links().front()->_tags.isEmpty());
              EXPECT_EQ(r.links().front()->_createDate, 1714564800002);
          } },
        { "absent _links is no links", [](auto& m) { m.erase("_links"); },
          [](const KSRecord& r) { EXPECT_TRUE(r.links().isEmpty()); } },
        { "an empty _title stays empty", [](auto& m) { m["_title"] = ""; },
          [](const KSRecord& r) { EXPECT_EQ(r.title(), QString()); } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Parsed anew for each case, so that one edit cannot carry over into the next.
        OrderedJson map = parsed(samples::text("note"));
        testCase.change(map);
        const KSRecordPtr record = KSRecord::getRecord(textOf(map), "note");
        ASSERT_TRUE(record);
        testCase.check(*record);
    }
}

struct BrokenCase
{
    // The text expected right after "Member " in the message, quotes included. Some cases add "of
    // a link" to tell a link's member from the record's own member of the same name.
    const char* member;
    std::function<void(OrderedJson&)> change;
};

TEST_F(RecordLoadingTest, AWrongCommonMemberFailsNamingIt)
{
    // Integers may come as numbers or as decimal text, but 7.5, true and "seven" are neither. A
    // whole number can fail as well: 100000000000 does not fit in 32 bits and is refused as a
    // year.
    const std::vector<BrokenCase> cases {
        { "\"_id\"", [](auto& m) { m.erase("_id"); } },
        { "\"_title\"", [](auto& m) { m["_title"] = 5; } },
        { "\"_type\"", [](auto& m) { m.erase("_type"); } },
        { "\"_path\"", [](auto& m) { m["_path"] = nullptr; } },
        { "\"_createDay\"", [](auto& m) { m["_createDay"] = 7.5; } },
        { "\"_createDay\"", [](auto& m) { m["_createDay"] = "seven"; } },
        { "\"_createMonth\"", [](auto& m) { m["_createMonth"] = true; } },
        { "\"_createYear\"", [](auto& m) { m["_createYear"] = 100000000000LL; } },
        { "\"_lastUpdateDate\"", [](auto& m) { m["_lastUpdateDate"] = "12 May"; } },
        { "\"_links\"", [](auto& m) { m["_links"] = OrderedJson::object(); } },
        { "\"_links\" holds an element that is not an object", [](auto& m) { m["_links"][0] = "link"; } },
        { "\"_recordId\" of a link", [](auto& m) { m["_links"][0].erase("_recordId"); } },
        { "\"_title\" of a link", [](auto& m) { m["_links"][0]["_title"] = 1; } },
        { "\"_tags\" of a link",
          [](auto& m) {
              m["_links"][0]["_tags"] = { "Link", 3 };
          } },
        { "\"_createDate\" of a link", [](auto& m) { m["_links"][0]["_createDate"] = 1.5; } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.member);
        OrderedJson map = parsed(samples::text("note"));
        testCase.change(map);
        EXPECT_THAT(loadError(textOf(map), "note"), HasSubstr(std::string("Member ") + testCase.member));
    }
}

TEST_F(RecordLoadingTest, KindMembersAreRequiredOrOptionalAsTabled)
{
    // Members that must be present, by sample name and not by kind; a sample without an entry
    // makes at() throw. The empty set of meeting says that each of its own members is optional.
    const std::map<QString, std::set<std::string>> required {
        { "note", { "notes" } },
        { "task", { "completed", "notes", "priority" } },
        { "openTask", { "completed", "notes", "priority" } },
        { "meeting", {} },
        { "project", { "notes" } },
        { "person",
          { "firstName", "lastName", "middleName", "workTitle", "company", "email", "workPhone",
            "mobilePhone", "website", "birthday", "notes" } },
        { "org", { "notes" } },
    };
    for (const samples::Sample& sample : samples::all()) {
        const OrderedJson full = parsed(sample.text);
        // The loop takes "_links" as the last of the common members: the flag turns on there, and
        // just the members after it are tested. This rests on OrderedJson keeping the order of the
        // text.
        bool kindMember = false;
        for (const auto& [key, value] : full.items()) {
            if (!kindMember) {
                kindMember = key == "_links";
                continue;
            }
            SCOPED_TRACE(sample.name.toStdString() + "." + key);
            const std::string expected = "Member \"" + key + "\"";

            // First probe, the member left out: an optional one must load without error, a
            // required one must be reported as missing.
            OrderedJson without = full;
            without.erase(key);
            const std::string error = loadError(textOf(without), sample.kind);
            if (required.at(sample.name).contains(key))
                EXPECT_THAT(error, HasSubstr(expected + " is missing"));
            else
                EXPECT_EQ(error, "");

            OrderedJson wrongType = full;
            // Second probe, an empty object, which no kind member accepts: even an optional member
            // must be refused when it is present but of the wrong type.
            wrongType[key] = OrderedJson::object();
            EXPECT_THAT(loadError(textOf(wrongType), sample.kind), HasSubstr(expected));
        }
    }
}

TEST_F(RecordLoadingTest, MissingOptionalMembersLoadAsDefaults)
{
    OrderedJson task = parsed(samples::text("task"));
    for (const char* key : { "dueDate", "completedDate", "estimatedDurationDays", "description" })
        task.erase(key);
    // Zero is not kept as a priority; it loads as 3.
    task["priority"] = 0;
    // The dynamic cast gives null for a record of another class, which the assertion then catches.
    const auto loadedTask = std::dynamic_pointer_cast<Task>(KSRecord::getRecord(textOf(task), "task"));
    ASSERT_TRUE(loadedTask);
    EXPECT_FALSE(loadedTask->dueDate());
    EXPECT_FALSE(loadedTask->completedDate());
    EXPECT_EQ(loadedTask->estimatedDurationDays(), 0);
    EXPECT_EQ(loadedTask->description(), QString());
    EXPECT_EQ(loadedTask->priority(), 3);

    OrderedJson meeting = parsed(samples::text("meeting"));
    for (const char* key : { "agenda", "notes", "actionItems" })
        meeting.erase(key);
    const auto loadedMeeting
        = std::dynamic_pointer_cast<Meeting>(KSRecord::getRecord(textOf(meeting), "meeting"));
    ASSERT_TRUE(loadedMeeting);
    EXPECT_EQ(loadedMeeting->agenda(), QString());
    EXPECT_EQ(loadedMeeting->notes(), QString());
    EXPECT_TRUE(loadedMeeting->actionItems().isEmpty());
}

TEST_F(RecordLoadingTest, EmbeddedItemsNeedEveryMember)
{
    OrderedJson meeting = parsed(samples::text("meeting"));
    // The meeting may lack its actionItems altogether, but an item that is there must be complete.
    meeting["actionItems"][0].erase("isPriority");
    EXPECT_THAT(loadError(textOf(meeting), "meeting"), HasSubstr("Member \"isPriority\" of an action item"));

    OrderedJson project = parsed(samples::text("project"));
    project["projectTasks"][0]["dueDate"] = "tomorrow";
    EXPECT_THAT(loadError(textOf(project), "project"), HasSubstr("Member \"dueDate\" of a project task"));

    // Parsed again, so that the bad date above cannot be what fails the load.
    project = parsed(samples::text("project"));
    // An element that is not an object has no member to name, so the message names the list that
    // holds it.
    project["projectTasks"][0] = "Draft";
    EXPECT_THAT(loadError(textOf(project), "project"), HasSubstr("Member \"projectTasks\""));
}

TEST_F(RecordLoadingTest, ATaskDateThatDoesNotParseFailsTheLoad)
{
    OrderedJson task = parsed(samples::text("task"));
    task["dueDate"] = "next Friday";
    EXPECT_THAT(loadError(textOf(task), "task"), HasSubstr("Member \"dueDate\" is not a valid date"));

    task = parsed(samples::text("task"));
    // The record's own _createDate holds numbers of this size, but a task's dates do not accept a
    // number.
    task["completedDate"] = 1714564800000;
    EXPECT_THAT(loadError(textOf(task), "task"), HasSubstr("Member \"completedDate\""));
}

TEST_F(RecordLoadingTest, TextThatIsNotAJsonObjectFails)
{
    // Empty text counts as broken JSON, while a list is valid JSON of the wrong shape and gets a
    // message of its own.
    EXPECT_THAT(loadError(QStringLiteral("{\"_id\": "), "note"), HasSubstr("not valid JSON"));
    EXPECT_THAT(loadError(QString(), "note"), HasSubstr("not valid JSON"));
    EXPECT_THAT(loadError(QStringLiteral("[1, 2]"), "note"), HasSubstr("not a JSON object"));
}

TEST_F(RecordLoadingTest, OnlyTheSixKindKeysMakeRecords)
{
    // An unknown kind gives null and no exception. The keys are matched by exact spelling: "Note"
    // fails where "note" works, and the key "org" differs from the class name Organization.
    EXPECT_EQ(KSRecord::getRecord(samples::text("org"), "organization"), nullptr);
    EXPECT_EQ(KSRecord::getRecord(samples::text("note"), "Note"), nullptr);
    const KSRecordPtr org = KSRecord::getRecord(samples::text("org"), "org");
    ASSERT_TRUE(org);
    EXPECT_EQ(org->className(), QStringLiteral("Organization"));
}

} // namespace
