/*
 * Pins the JSON form of a record set: the exact text written, its round trip, and the rejection of
 * input whose id, name or path is absent or not text.
 */
#include "core/records/record_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

TEST(RecordSetTest, WritesIdNameAndPathInThatOrderAndReadsThemBack)
{
    const RecordSet recordSet { "b1f2c3d4-0000-4000-8000-000000000001", "Wörk", "/home/ann/Documents/work" };
    const auto map = recordSet.toJson();
    EXPECT_EQ(
        map.dump(),
        R"({"id":"b1f2c3d4-0000-4000-8000-000000000001","name":"Wörk","path":"/home/ann/Documents/work"})");
    EXPECT_EQ(RecordSet::fromJson(map), recordSet);
}

TEST(RecordSetTest, AMissingOrNonTextMemberIsNamed)
{
    for (const char* member : { "id", "name", "path" }) {
        auto map = RecordSet { "i", "n", "p" }.toJson();
        map.erase(member);
        try {
            (void)RecordSet::fromJson(map);
            ADD_FAILURE() << member;
        } catch (const std::invalid_argument& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr(std::string("\"") + member + "\""));
        }
        // Assigning puts the erased member back with a number as its value, so the same map now
        // exercises the type check instead of the absence check.
        map[member] = 42;
        EXPECT_THROW((void)RecordSet::fromJson(map), std::invalid_argument) << member;
    }
}

} // namespace
