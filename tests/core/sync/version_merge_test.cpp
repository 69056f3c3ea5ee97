/*
 * Checks mergeVersions, which takes a common base, the current version and a copy, and yields
 * either a merged record or the names of the clashing fields. The helpers build small records that
 * differ only in title, notes, links and change date, so each test controls exactly what each side
 * changed. Whole fields are covered first, then links through a table of cases, where a target is
 * the unit that merges or clashes.
 */
#include "core/sync/version_merge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The _id follows from the target, so two links to one target differ in their tags alone.
OrderedJson link(const std::string& target, const std::vector<std::string>& tags)
{
    return { { "_id", "link-" + target }, { "_recordId", target }, { "_title", target },
             { "_type", "person" },       { "_description", "" },  { "_tags", tags },
             { "_createDate", 1 } };
}

// The shared _id makes the results versions of one record. The member order matters too: a test
// expects _id first and notes last after a merge.
OrderedJson form(const std::string& title, const std::string& notes, OrderedJson links = OrderedJson::array(),
                 qint64 changed = 100)
{
    return { { "_id", "n1" }, { "_title", title }, { "_type", "note" }, { "_path", "" },
             { "_lastUpdateDate", changed }, { "_links", std::move(links) }, { "notes", notes } };
}

// Like the other two readers below, this goes straight through merged, so a test must first have
// asserted that a merge exists.
std::string titleOf(const VersionMerge& merge)
{
    return merge.merged->at("_title").get<std::string>();
}

std::string notesOf(const VersionMerge& merge)
{
    return merge.merged->at("notes").get<std::string>();
}

std::vector<std::string> linkTargets(const VersionMerge& merge)
{
    std::vector<std::string> targets;
    for (const auto& each : merge.merged->at("_links"))
        targets.push_back(each.at("_recordId").get<std::string>());
    return targets;
}

TEST(VersionMergeTest, EachSideKeepsTheFieldsOnlyItChanged)
{
    const OrderedJson base = form("plan", "draft", OrderedJson::array(), 100);
    const VersionMerge merge = mergeVersions(base, form("plan v2", "draft", OrderedJson::array(), 300),
                                             form("plan", "draft, reviewed", OrderedJson::array(), 200));
    ASSERT_TRUE(merge.merged);
    EXPECT_EQ(titleOf(merge), "plan v2");
    EXPECT_EQ(notesOf(merge), "draft, reviewed");
    // Both sides moved the date on from 100, to 300 and 200, yet that is no clash: the later one
    // stands, and the date appears in neither taken list.
    EXPECT_EQ(merge.merged->at("_lastUpdateDate").get<qint64>(), 300);
    EXPECT_THAT(merge.takenFromCurrent, ElementsAre("_title"));
    EXPECT_THAT(merge.takenFromCopy, ElementsAre("notes"));
    EXPECT_THAT(merge.clashing, IsEmpty());
    // The stored form keeps its members in their order.
    EXPECT_EQ(merge.merged->begin().key(), "_id");
    EXPECT_EQ((--merge.merged->end()).key(), "notes");
}

TEST(VersionMergeTest, TwoEditsOfOneTextAreAClashNeverWovenTogether)
{
    // The title changed only in the copy and could merge alone, but one clashing field is enough
    // to leave merged empty. Only notes is named as clashing.
    const VersionMerge merge
        = mergeVersions(form("plan", "draft"), form("plan", "draft, ours"), form("plan v2", "draft, theirs"));
    EXPECT_FALSE(merge.merged);
    EXPECT_THAT(merge.clashing, ElementsAre("notes"));

    // The same change on both sides is agreement, so the value is kept and credited to neither
    // side.
    const VersionMerge same = mergeVersions(form("plan", "draft"), form("plan", "final"), form("plan", "final"));
    ASSERT_TRUE(same.merged);
    EXPECT_EQ(notesOf(same), "final");
    EXPECT_THAT(same.takenFromCurrent, IsEmpty());
    EXPECT_THAT(same.takenFromCopy, IsEmpty());
}

struct LinkCase
{
    const char* name;
    OrderedJson base;
    OrderedJson current;
    OrderedJson copy;
    // Absent for a clash.
    std::optional<std::vector<std::string>> merged;
};

class LinkMergeTest : public ::testing::TestWithParam<LinkCase>
{ };

TEST_P(LinkMergeTest, LinksMergeOneTargetAtATime)
{
    const LinkCase& c = GetParam();
    const VersionMerge merge = mergeVersions(form("t", "n", c.base), form("t", "n", c.current), form("t", "n", c.copy));
    // In a clash there is no merged record to read, so the case ends before linkTargets would need
    // one.
    if (!c.merged) {
        EXPECT_FALSE(merge.merged);
        EXPECT_THAT(merge.clashing, ElementsAre("_links"));
        return;
    }
    ASSERT_TRUE(merge.merged);
    // The order counts as well: base [a], current [a, b] and copy [a, c] must give a, b, c.
    EXPECT_EQ(linkTargets(merge), *c.merged);
}

const OrderedJson a = link("a", { "Link" });
const OrderedJson b = link("b", { "Link" });
const OrderedJson c = link("c", { "Attendee" });
// Both variants keep the target a, so they stand for edits of the same link. This one adds a tag
// to Link, the next replaces Link.
const OrderedJson aRetagged = link("a", { "Link", "Member" });
const OrderedJson aOtherTag = link("a", { "Manager" });

// Each case lists base, current, copy and the expected targets. A removal wins over an untouched
// link, but clashes with a retagged one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkMergeTest,
    ::testing::Values(LinkCase { "added on both sides", OrderedJson::array({ a }), OrderedJson::array({ a, b }),
                                 OrderedJson::array({ a, c }), std::vector<std::string> { "a", "b", "c" } },
                      LinkCase { "removed on one side", OrderedJson::array({ a, b }), OrderedJson::array({ a, b }),
                                 OrderedJson::array({ b }), std::vector<std::string> { "b" } },
                      LinkCase { "retagged on one side, another added on the other", OrderedJson::array({ a }),
                                 OrderedJson::array({ aRetagged }), OrderedJson::array({ a, c }),
                                 std::vector<std::string> { "a", "c" } },
                      LinkCase { "removed on one side, retagged on the other", OrderedJson::array({ a }),
                                 OrderedJson::array({}), OrderedJson::array({ aRetagged }), std::nullopt },
                      LinkCase { "retagged differently on both", OrderedJson::array({ a }),
                                 OrderedJson::array({ aRetagged }), OrderedJson::array({ aOtherTag }), std::nullopt }),
    [](const ::testing::TestParamInfo<LinkCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so spaces and
        // commas are replaced one for one. The names must also stay distinct.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::replace(name.begin(), name.end(), ',', '_');
        return name;
    });

} // namespace
