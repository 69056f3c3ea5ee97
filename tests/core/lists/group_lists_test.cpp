/*
 * Checks the lists of people and organizations by groups of letters, and the list of records that
 * link to a given one. The fixture saves records through the store and compares the titles that
 * come back, in order. Groups are passed as an index from 0 to 8, which groupOf looks up from a
 * label such as "YZ".
 */
#include "core/lists/group_lists.h"
#include "core/records/note_record.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "support/store_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class GroupListsTest : public StoreFixture
{
protected:
    KSRecordPtr person(const QString& first, const QString& last, bool active = true)
    {
        auto record = makePerson(first, last);
        // Set before the save, so that an archived person is stored as archived from the start.
        record->setActive(active);
        waitForTask(store->storeRecord(record));
        return record;
    }

    QStringList people(int group) { return titlesOf(waitForTask(lists::peopleOfGroup(store, group))); }
    QStringList orgs(int group) { return titlesOf(waitForTask(lists::orgsOfGroup(store, group))); }

    static QStringList titlesOf(const QList<KSRecordPtr>& records)
    {
        QStringList titles;
        for (const auto& record : records)
            titles.append(record->title());
        return titles;
    }
};

// value() throws for a label that is no group, so a mistyped label fails the test instead of
// asking for some other group.
int groupOf(const char* label)
{
    return lists::letterGroupIndex(QString::fromLatin1(label)).value();
}

} // namespace

// A label has to match as a whole. "XYZ" finds no group although its letters occur in the last
// two.
TEST(LetterGroupsTest, NineGroupsInRailOrderTheLastWithTwoLetters)
{
    EXPECT_EQ(lists::letterGroups(),
              (QStringList { "ABC", "DEF", "GHI", "JKL", "MNO", "PQR", "STU", "VWX", "YZ" }));
    EXPECT_EQ(lists::letterGroupIndex(QStringLiteral("YZ")), 8);
    EXPECT_EQ(lists::letterGroupIndex(QStringLiteral("XYZ")), std::nullopt);
}

// The order goes by first letter, ignoring case, and then by age. "yates, ann" was made third but
// comes first because Y precedes Z; Zhang stands before Zorn as the older record. The archived
// Young is left out, and Zeta Corp shows up among the organizations alone.
TEST_F(GroupListsTest, PeopleAreListedByLetterOfTheGroupThenOldestFirst)
{
    person(QStringLiteral("Wei"), QStringLiteral("Zhang"));
    person(QStringLiteral("Min"), QStringLiteral("Xu"));
    person(QStringLiteral("ann"), QStringLiteral("yates"));
    person(QStringLiteral("Eva"), QStringLiteral("Zorn"));
    person(QStringLiteral("Old"), QStringLiteral("Young"), false);
    save<Organization>(QStringLiteral("Zeta Corp"));

    EXPECT_THAT(people(groupOf("YZ")), ElementsAre("yates, ann", "Zhang, Wei", "Zorn, Eva"));
    EXPECT_THAT(people(groupOf("VWX")), ElementsAre("Xu, Min"));
    EXPECT_THAT(people(groupOf("ABC")), IsEmpty());
    EXPECT_THAT(orgs(groupOf("YZ")), ElementsAre("Zeta Corp"));
}

TEST_F(GroupListsTest, TitlesNotStartingWithALetterFromAToZAreInNoGroup)
{
    // Underscore and percent are wildcards in an SQL LIKE pattern, so they would show up a lookup
    // that takes them as such. The name with a leading space checks that the title's very first
    // character decides.
    for (const char* last : { "7th", "_nderscore", "%Percent", " Space", "\xc3\x84rger" })
        person(QStringLiteral("Max"), QString::fromUtf8(last));
    person(QStringLiteral("Max"), QStringLiteral("Able"));

    QStringList everyone;
    // Goes through all the groups, so a title filed under an unexpected letter would be noticed
    // too.
    for (int group = 0; group < lists::letterGroups().size(); ++group)
        everyone += people(group);
    EXPECT_THAT(everyone, ElementsAre("Able, Max"));
    EXPECT_THAT(titlesOf(waitForTask(lists::recordsOfLetter(store, RecordKind::Person, QLatin1Char('%')))),
                IsEmpty());
}

// Tests the first index past the end and a negative one. The exception has to travel through
// waitForTask to reach the caller.
TEST_F(GroupListsTest, AGroupOutsideTheNineFails)
{
    EXPECT_THROW(waitForTask(lists::peopleOfGroup(store, 9)), std::out_of_range);
    EXPECT_THROW(waitForTask(lists::orgsOfGroup(store, -1)), std::out_of_range);
}

TEST_F(GroupListsTest, ChildrenAreTheActiveRecordsLinkingToTheIdEachOnce)
{
    const auto parent = save<Organization>(QStringLiteral("Parent"));
    // Adds the link before the save, because childrenOf asks the store and not the records in
    // memory.
    const auto linkTo = [&](const KSRecordPtr& record, const QStringList& tags) {
        addTestLink(*record, parent->id(), RecordKind::Org, tags);
        waitForTask(store->storeRecord(record));
    };
    const auto child = makeRecord<Organization>(QStringLiteral("Child"));
    linkTo(child, { LinkTag::ParentOrg });
    const auto note = makeRecord<Note>(QStringLiteral("Plain"));
    linkTo(note, { LinkTag::Link });
    const auto twice = makeRecord<Organization>(QStringLiteral("Twice"));
    // Together with the link that linkTo adds, this record points to the parent twice, under
    // different tags. It still has to be listed once.
    addTestLink(*twice, parent->id(), RecordKind::Org, { LinkTag::Link });
    linkTo(twice, { LinkTag::ParentOrg });
    const auto archived = makeRecord<Organization>(QStringLiteral("Archived"));
    archived->setActive(false);
    linkTo(archived, { LinkTag::ParentOrg });
    save<Organization>(QStringLiteral("Unrelated"));

    const auto children = waitForTask(lists::childrenOf(store, parent->id()));
    EXPECT_THAT(idsOf(children), ::testing::UnorderedElementsAre(child->id(), note->id(), twice->id()));
    // Links count in one direction: the child points to its parent, so it has no children itself.
    EXPECT_THAT(waitForTask(lists::childrenOf(store, child->id())), IsEmpty());
}
