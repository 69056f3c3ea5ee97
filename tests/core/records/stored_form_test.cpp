/*
 * Checks that records and their stored JSON agree in both directions. The samples are loaded with
 * KSRecord::getRecord() and written again with toJson(), which must give identical bytes; other
 * tests look at the decoded values, or build a record through its setters and compare the result
 * with a sample. Tests that use setters run on RecordTest, whose clock they move by hand, since
 * the time at each call ends up in the JSON.
 */
#include "core/records/ks_record.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "record_test_env.h"
#include "sample_records.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

namespace {

class StoredFormRoundTripTest : public testing::TestWithParam<samples::Sample>
{
};

TEST_P(StoredFormRoundTripTest, LoadingAndWritingAgainGivesTheSameBytes)
{
    // A rule spelled out in full, one hour ahead of UTC in winter and two in summer, so the result
    // does not depend on the machine's own zone.
    const ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const auto& sample = GetParam();
    const KSRecordPtr record = KSRecord::getRecord(sample.text, sample.kind);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type(), sample.kind);
    // Comparing bytes makes member order, indentation and the choice of escapes part of the
    // contract, not only the values.
    EXPECT_EQ(record->toJson().toUtf8(), sample.text.toUtf8());
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoredFormRoundTripTest, testing::ValuesIn(samples::all()),
                         [](const auto& info) { return info.param.name.toStdString(); });

TEST(StoredFormTest, LoadedValuesAreTheDecodedTexts)
{
    const auto note = std::dynamic_pointer_cast<Note>(KSRecord::getRecord(samples::text("note"), "note"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title(), QString::fromUtf8(R"(Zoë – “plan” "quoted" \ 📎)"));
    EXPECT_EQ(note->notes(), samples::notesValue());
    EXPECT_EQ(note->createDate(), 1714564800000);
    EXPECT_EQ(note->lastUpdateDate(), 1714568400000);
    ASSERT_EQ(note->links().size(), 1);
    const KSRecordLink& link = *note->links().front();
    EXPECT_EQ(link._recordId, QString::fromLatin1(samples::kLinkedRecordId));
    EXPECT_EQ(link._recordTitle, QStringLiteral("Task"));
    EXPECT_EQ(link._recordType, QStringLiteral("task"));
    EXPECT_EQ(link._tags, QStringList({ "MeetingTask", "Link" }));
    // One millisecond later than the note's own createDate(), so a mix-up of the two would show.
    EXPECT_EQ(link._createDate, 1714564800001);

    const auto meeting
        = std::dynamic_pointer_cast<Meeting>(KSRecord::getRecord(samples::text("meeting"), "meeting"));
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->agenda(), QStringLiteral("1. Budget\n2. Hiring"));
    ASSERT_EQ(meeting->actionItems().size(), 1);
    EXPECT_EQ(meeting->actionItems().front().actionName, QStringLiteral("Send minutes"));
    EXPECT_TRUE(meeting->actionItems().front().isPriority);
    EXPECT_EQ(meeting->actionItems().front().dueDate, 1714651200000);

    const auto project
        = std::dynamic_pointer_cast<Project>(KSRecord::getRecord(samples::text("project"), "project"));
    ASSERT_TRUE(project);
    ASSERT_EQ(project->projectTasks().size(), 1);
    EXPECT_EQ(project->projectTasks().front().name, QStringLiteral("Draft"));
    EXPECT_TRUE(project->projectTasks().front().isComplete);
}

TEST(StoredFormTest, TaskDatesAreLocalDateTimes)
{
    const ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const auto task = std::dynamic_pointer_cast<Task>(KSRecord::getRecord(samples::text("task"), "task"));
    ASSERT_TRUE(task);
    ASSERT_TRUE(task->dueDate());
    // The stored text has no offset, so midnight is midnight in the zone set above and not in UTC.
    EXPECT_EQ(task->dueDate()->toQDateTime(), QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::LocalTime));
    ASSERT_TRUE(task->completedDate());
    // QTime holds milliseconds only, so the stored fraction .123456 is checked in two parts: 123
    // here and 456 through microsecondPart().
    EXPECT_EQ(task->completedDate()->toQDateTime(),
              QDateTime(QDate(2024, 5, 2), QTime(9, 30, 15, 123), Qt::LocalTime));
    EXPECT_EQ(task->completedDate()->microsecondPart(), 456);

    const auto open = std::dynamic_pointer_cast<Task>(KSRecord::getRecord(samples::text("openTask"), "task"));
    ASSERT_TRUE(open);
    // A JSON null loads as an empty optional, not as some default date.
    EXPECT_FALSE(open->dueDate());
    EXPECT_FALSE(open->completedDate());
}

class StoredFormWriteTest : public RecordTest
{
};

// The same bytes come out when the record is built through its setters instead of being loaded.
TEST_F(StoredFormWriteTest, ATaskBuiltThroughItsSettersWritesTheSampleForm)
{
    const ScopedTimeZone zone("UTC0");
    auto task = std::make_shared<Task>();
    // The task already exists, so its _createDate stays at noon, while the link made next gets
    // 1714564800001 as in the sample.
    clockMillis = 1714564800001;
    auto link = std::make_shared<KSRecordLink>();
    link->_recordId = QString::fromLatin1(samples::kLinkedRecordId);
    link->_recordTitle = QStringLiteral("Task");
    link->_recordType = QStringLiteral("task");
    link->addTag(LinkTag::MeetingTask);
    link->addTag(LinkTag::Link);
    // The repeated tag must not be written twice; the sample lists two tags.
    link->addTag(LinkTag::MeetingTask);

    // One hour after noon: the setters below must leave this value in _lastUpdateDate.
    clockMillis = 1714568400000;
    task->addLink(link);
    task->setCompleted(true);
    task->setDueDate(date_time::LocalDateTime::startOfDay(QDate(2024, 3, 1)));
    task->setNotes(samples::notesValue());
    task->setPriority(2);
    const auto completedAt = date_time::LocalDateTime::fromQDateTime(
        QDateTime(QDate(2024, 5, 2), QTime(9, 30, 15, 123), Qt::LocalTime));
    // The missing 456 microseconds are added to the count since the epoch, as QTime cannot carry
    // them.
    task->setCompletedDate(date_time::LocalDateTime::fromMicros(completedAt.microsSinceEpoch + 456));
    task->setEstimatedDurationDays(4);
    task->setDescription(QStringLiteral("Ship it 🚀"));
    // The eight changes above are expected to reach the store as two saves, not as one for each
    // setter.
    ASSERT_TRUE(waitUntil([&] { return store->stored.size() == 2; }));

    QString written = task->toJson();
    // Ids are made anew on each run, so both are swapped for the sample's before comparing.
    written.replace(task->id(), QStringLiteral("0b6f7c1e-3a4d-4f5e-9a8b-1c2d3e4f5a6b"));
    written.replace(link->_id, QStringLiteral("9d8c7b6a-5f4e-4d3c-8b2a-1f0e9d8c7b6a"));
    EXPECT_EQ(written.toUtf8(), samples::text("task").toUtf8());
}

TEST_F(StoredFormWriteTest, ANewRecordWritesItsDefaults)
{
    const ScopedTimeZone zone("UTC0");
    // The clock stands still in this test, which is why the creation and update dates below are
    // equal.
    const auto note = std::make_shared<Note>();
    const QString expected = QStringLiteral(R"json({
  "_id": "%1",
  "_title": "Note",
  "_type": "note",
  "_path": "",
  "_createDate": 1714564800000,
  "_lastUpdateDate": 1714564800000,
  "_createYear": 2024,
  "_createMonth": 5,
  "_createDay": 1,
  "_active": 1,
  "_links": [],
  "notes": ""
})json")
                                 .arg(note->id());
    EXPECT_EQ(note->toJson(), expected);
}

TEST(StoredFormTest, APersonWithoutFirstNameCannotBeWritten)
{
    QString text = samples::text("person");
    // replace() leaves the text as it is when the pattern is not found, so the pattern must follow
    // the sample's spacing exactly.
    text.replace(QStringLiteral(R"("firstName": "Ann")"), QStringLiteral(R"("firstName": "")"));
    const KSRecordPtr nameless = KSRecord::getRecord(text, "person");
    // Loading accepts the empty first name; only writing refuses it.
    ASSERT_TRUE(nameless);
    try {
        (void)nameless->toJson();
        FAIL() << "expected an error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "First name is required");
    }

    // An empty last name is allowed, so this text must come back unchanged.
    QString firstNameOnly = samples::text("person");
    firstNameOnly.replace(QStringLiteral(R"("lastName": "Smith")"), QStringLiteral(R"("lastName": "")"));
    const KSRecordPtr person = KSRecord::getRecord(firstNameOnly, "person");
    ASSERT_TRUE(person);
    EXPECT_EQ(person->toJson(), firstNameOnly);
}

} // namespace
