/*
 * Checks how an IndexRecord is built, either from a full record with fromRecord or from JSON text
 * with fromJson, and what toJson writes back. The copy is compared with its source and then
 * edited, to show that an index record never starts a save. The two ways of building it differ on
 * an empty title: fromRecord fills one in, fromJson keeps it empty.
 */
#include "../records/record_test_env.h"
#include "../records/sample_records.h"
#include "core/records/note_record.h"
#include "core/records/person_record.h"
#include "core/store/index_record.h"

#include <gtest/gtest.h>

namespace {

class IndexRecordTest : public RecordTest
{
};

TEST_F(IndexRecordTest, FromRecordCopiesTheCommonFieldsAndTheSameLinksWithoutSaving)
{
    const KSRecordPtr note = KSRecord::getRecord(samples::text("note"), "note");
    ASSERT_TRUE(note);
    const IndexRecordPtr copy = IndexRecord::fromRecord(*note);
    EXPECT_EQ(copy->toMap(), note->toMap());
    ASSERT_EQ(copy->links().size(), 1);
    EXPECT_EQ(copy->links().front(), note->links().front()); // the same link object

    // Both edits come after the copy is made, and the event loop then runs for 100 ms, so a
    // delayed save would have time to show up in the store's counter.
    copy->setActive(false);
    copy->addLink(std::make_shared<KSRecordLink>());
    QTest::qWait(100);
    EXPECT_FALSE(copy->savePending());
    EXPECT_EQ(store->attempts, 0);
}

TEST_F(IndexRecordTest, FromRecordGivesAnEmptyTitleTheUntitledTitle)
{
    const auto person = std::make_shared<Person>();
    EXPECT_EQ(IndexRecord::fromRecord(*person)->title(), QStringLiteral("Untitled"));
}

TEST_F(IndexRecordTest, FromJsonReadsTheCommonPartWithoutTheTitleRuleAndWritesItCompact)
{
    auto map = OrderedJson::parse(samples::text("person").toStdString());
    map["_title"] = "";
    const IndexRecordPtr record = IndexRecord::fromJson(QString::fromStdString(map.dump(2)));
    EXPECT_EQ(record->title(), QString());
    EXPECT_EQ(record->type(), QStringLiteral("person"));
    EXPECT_EQ(record->links().front()->_tags, QStringList({ "MeetingTask", "Link" }));

    // The expected text is the input without the keys only a person has. The input was indented by
    // 2 and dump() here is not, so comparing strings also covers spacing and key order.
    OrderedJson common = map;
    for (const char* key : { "firstName", "lastName", "middleName", "workTitle", "company", "email",
                             "workPhone", "mobilePhone", "website", "birthday", "notes" })
        common.erase(key);
    EXPECT_EQ(record->toJson().toStdString(), common.dump());

    EXPECT_THROW(IndexRecord::fromJson(QStringLiteral("{}")), RecordFormatError);
}

} // namespace
