/*
 * Checks the rules for putting tags on a record's links and taking them off, and the search for
 * cycles among parent organizations. Manager and ParentOrg may sit on one target at a time, while
 * Member and Link may sit on many. Most tests give a holder some links through addTestLink, which
 * can also build states the rules would not produce, then apply a rule and compare the links as
 * text. Two tables cover single-valued tags and adding to many targets at once. The cycle tests
 * need organizations that are really in the store, so they wait for each store task before going
 * on.
 */
#include "core/records/link_rules.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/util/wait.h"
#include "support/store_fixtures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using ::testing::ElementsAre;
using ::testing::Optional;

namespace {

using link_rules::AddResult;
using link_rules::Target;

// What a holder's links say, one "target:Tag+Tag" per link, in list order.
QStringList described(const KSRecord& holder)
{
    QStringList links;
    for (const KSRecordLinkPtr& link : holder.links())
        links.append(link->_recordId + QLatin1Char(':') + link->_tags.join(QLatin1Char('+')));
    return links;
}

// Updates are suppressed so that editing the links does not start a save; the tests that use this
// holder set up no store.
std::shared_ptr<Person> holder()
{
    auto person = std::make_shared<Person>();
    person->suppressUpdates = true;
    return person;
}

Target person(const QString& id)
{
    return { id, RecordKind::Person, {} };
}

// A tag written "X" stands for the single-valued tag under test, so each row runs once for Manager
// and once for ParentOrg. The after list uses the "target:Tag+Tag" form of described().
struct SingleCase
{
    const char* name;
    QList<std::pair<QString, QStringList>> before; // target id and tags of each link held
    QString choose;                                // empty: clear
    QStringList after;
};

class SingleValuedLinks : public testing::TestWithParam<SingleCase>
{ };

TEST_P(SingleValuedLinks, OneTargetCarriesTheTagAndOtherTagsStay)
{
    const SingleCase& c = GetParam();
    for (const QString& tag : { LinkTag::Manager, LinkTag::ParentOrg }) {
        const auto record = holder();
        for (const auto& [target, tags] : c.before) {
            QStringList withTag;
            for (const QString& t : tags)
                withTag.append(t == QStringLiteral("X") ? tag : t);
            addTestLink(*record, target, RecordKind::Person, withTag);
        }
        // Adding the tag follows the same rule as setting the one target.
        const auto viaAddTag = holder();
        // Has to happen before any rule is applied to record, so that both holders start from the
        // same links.
        viaAddTag->replaceLinks(record->links());
        if (c.choose.isEmpty()) {
            link_rules::clearSingleTarget(*record, tag);
        } else {
            link_rules::setSingleTarget(*record, person(c.choose), tag);
            link_rules::addTag(*viaAddTag, person(c.choose), tag);
        }
        QStringList expected = c.after;
        // This replaces every capital X inside the strings, turning "a:Link+X" into
        // "a:Link+Manager". A row must therefore not use a capital X in a target id or in another
        // tag.
        expected.replaceInStrings(QStringLiteral("X"), tag);
        EXPECT_EQ(described(*record), expected) << c.name << " / " << tag.toStdString();
        // Works for the clearing rows too: with no target left, currentTarget gives a link with an
        // empty id, which equals the empty choose.
        EXPECT_EQ(link_rules::currentTarget(*record, tag)->_recordId, c.choose) << c.name;
        if (!c.choose.isEmpty()) {
            EXPECT_EQ(described(*viaAddTag), expected) << c.name << " / addTag " << tag.toStdString();
        }
    }
}

// A link that loses its last tag is dropped, and one with other tags stays in its place. In the
// row with two earlier targets, a held only the tag and disappears, b keeps Link, and c is
// appended, giving "b:Link", "c:X". When the chosen target already has a link, that link takes the
// tag and no second one is made.
INSTANTIATE_TEST_SUITE_P(
    Table, SingleValuedLinks,
    testing::Values(
        SingleCase { "set on an empty record", {}, "a", { "a:X" } },
        SingleCase { "replace", { { "a", { "X" } } }, "b", { "b:X" } },
        SingleCase { "replace keeps the earlier target's other tag",
                     { { "a", { "Link", "X" } } },
                     "b",
                     { "a:Link", "b:X" } },
        SingleCase { "the chosen target's plain link takes the tag",
                     { { "a", { "X" } }, { "b", { "Link" } } },
                     "b",
                     { "b:Link+X" } },
        SingleCase { "choosing the current one changes nothing", { { "a", { "Member", "X" } } }, "a", { "a:Member+X" } },
        SingleCase { "two earlier targets both lose the tag",
                     { { "a", { "X" } }, { "b", { "X", "Link" } } },
                     "c",
                     { "b:Link", "c:X" } },
        SingleCase { "clear", { { "a", { "X" } } }, "", {} },
        SingleCase { "clear keeps the other tag", { { "a", { "X", "Link" } }, { "b", { "Link" } } }, "", { "a:Link", "b:Link" } }),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "set on an empty
        // record" becomes "set_on_an_empty_record". Names must still differ after this
        // replacement, since duplicates within the suite are rejected.
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
        return name;
    });

TEST(LinkRules, OfTwoStoredManagersTheNewestIsShownAndNothingIsRewritten)
{
    const auto record = holder();
    // Both links are added directly because setSingleTarget would have taken the tag off the first
    // one. The creation dates, 200 and 100, tell which is newer.
    addTestLink(*record, QStringLiteral("new"), RecordKind::Person, { LinkTag::Manager })->_createDate = 200;
    addTestLink(*record, QStringLiteral("old"), RecordKind::Person, { LinkTag::Manager })->_createDate = 100;
    const QStringList before = described(*record);
    EXPECT_EQ(link_rules::currentTarget(*record, LinkTag::Manager)->_recordId, QStringLiteral("new"));
    EXPECT_EQ(described(*record), before);
    // Clearing takes the field's tag off both, so the older one does not come back.
    link_rules::clearSingleTarget(*record, LinkTag::Manager);
    EXPECT_THAT(described(*record), ElementsAre());
}

// A link without tags matches no tag, and looking for a target does not tidy it away: it is still
// listed as "a:" afterwards.
TEST(LinkRules, NoTargetGivesAnEmptyLink)
{
    const auto record = holder();
    addTestLink(*record, QStringLiteral("a"), RecordKind::Person, {});
    EXPECT_TRUE(link_rules::currentTarget(*record, LinkTag::Manager)->_recordId.isEmpty());
    EXPECT_EQ(described(*record), QStringList { "a:" });
}

TEST(LinkRules, AddingATagTwiceOrToOneselfChangesNothing)
{
    const auto record = holder();
    EXPECT_EQ(link_rules::addTag(*record, person("a"), LinkTag::Member), AddResult::Added);
    EXPECT_EQ(link_rules::addTag(*record, person("a"), LinkTag::Member), AddResult::AlreadyThere);
    // A further tag for a known target goes onto its existing link, so the holder ends with the
    // single link "a:Member+Link" instead of two.
    EXPECT_EQ(link_rules::addTag(*record, person("a"), LinkTag::Link), AddResult::Added);
    // The target is recognised as the holder by its record id. Both calls return SelfLink and
    // leave the list as it was.
    EXPECT_EQ(link_rules::addTag(*record, person(record->id()), LinkTag::Link), AddResult::SelfLink);
    EXPECT_EQ(link_rules::setSingleTarget(*record, person(record->id()), LinkTag::Manager),
              AddResult::SelfLink);
    EXPECT_EQ(described(*record), QStringList { "a:Member+Link" });
}

TEST(LinkRules, AddingAManagerToASecondPersonMovesTheTag)
{
    const auto record = holder();
    EXPECT_EQ(link_rules::addTag(*record, person("a"), LinkTag::Link), AddResult::Added);
    EXPECT_EQ(link_rules::addTag(*record, person("a"), LinkTag::Manager), AddResult::Added);
    // Before this call the holder has "a:Link+Manager". The tag moves to a new link for b, and a
    // keeps its Link. The result is still Added, although a tag was also taken away.
    EXPECT_EQ(link_rules::addTag(*record, person("b"), LinkTag::Manager), AddResult::Added);
    EXPECT_EQ(link_rules::addTag(*record, person("b"), LinkTag::Manager), AddResult::AlreadyThere);
    EXPECT_EQ(described(*record), (QStringList { "a:Link", "b:Manager" }));
}

TEST(LinkRules, RemovingATagKeepsOtherTagsAndUndoPutsBackTheSameLinks)
{
    const auto record = holder();
    addTestLink(*record, QStringLiteral("x"), RecordKind::Person, { LinkTag::Link });
    const QString memberLinkId
        = addTestLink(*record, QStringLiteral("a"), RecordKind::Person, { LinkTag::Member, LinkTag::Link })->_id;
    // A duplicate stored before the rules held: one row in the list, both go with it.
    addTestLink(*record, QStringLiteral("a"), RecordKind::Person, { LinkTag::Member });
    addTestLink(*record, QStringLiteral("y"), RecordKind::Person, { LinkTag::Member });
    const auto before = record->links();
    // The list above holds shared pointers, so its tags could change along with the record. The
    // text cannot, which is why the tags are compared through it and only ids and dates through
    // the pointers.
    const QStringList beforeText = described(*record);

    // The first link to a loses Member but keeps Link, and so stays at index 1 with its id. The
    // second had only Member and is dropped. The other targets are not touched, so y is still a
    // member.
    const auto removal = link_rules::removeTag(*record, QStringLiteral("a"), LinkTag::Member);
    EXPECT_EQ(described(*record), (QStringList { "x:Link", "a:Link", "y:Member" }));
    EXPECT_EQ(record->links().at(1)->_id, memberLinkId);
    EXPECT_THAT(link_rules::targetsWithTag(*record, LinkTag::Member), ElementsAre("y"));

    // Needs the value returned by removeTag. It gives the tag back to the first link and returns
    // the dropped one to its old position, between a and y, with its id and creation date
    // unchanged.
    link_rules::restore(*record, removal);
    EXPECT_EQ(described(*record), beforeText);
    for (qsizetype i = 0; i < before.size(); ++i) {
        EXPECT_EQ(record->links().at(i)->_id, before.at(i)->_id);
        EXPECT_EQ(record->links().at(i)->_createDate, before.at(i)->_createDate);
    }

    // x has only Link, so there is no Member tag to take off and the removal reports that nothing
    // changed.
    EXPECT_FALSE(link_rules::removeTag(*record, QStringLiteral("x"), LinkTag::Member).changedSomething());
    // Removes both restored links to a, whatever tags they carry.
    link_rules::removeAllTags(*record, QStringLiteral("a"));
    EXPECT_EQ(described(*record), (QStringList { "x:Link", "y:Member" }));
}

TEST(LinkRules, LinksWithEmptyTagListsAndManyLinksToOneTarget)
{
    const auto record = holder();
    addTestLink(*record, QStringLiteral("a"), RecordKind::Person, {});
    for (int i = 0; i < 300; ++i)
        addTestLink(*record, QStringLiteral("b"), RecordKind::Person, { LinkTag::Member });
    // The 300 links to b count as one target, so its id is listed once.
    EXPECT_THAT(link_rules::targetsWithTag(*record, LinkTag::Member), ElementsAre("b"));
    link_rules::removeTag(*record, QStringLiteral("b"), LinkTag::Member);
    // All links to b lost their last tag and went. The link to a had no tags to begin with, and it
    // stays because the removal concerned a different target.
    EXPECT_EQ(described(*record), QStringList { "a:" });
}

// The after list must hold both for one call with all targets and for one call per target. The
// added field is the count the single call returns: targets that newly got the tag, without
// repeats, existing members or the holder.
struct ManyCase
{
    const char* name;
    QList<std::pair<QString, QStringList>> before; // target id and tags of each link held
    QStringList targets;                           // "self" is the holder itself
    QStringList after;
    int added;
};

class AddingToMany : public testing::TestWithParam<ManyCase>
{ };

TEST_P(AddingToMany, GivesTheSameLinksAsAddingOneByOne)
{
    const ManyCase& c = GetParam();
    const auto record = holder();
    for (const auto& [target, tags] : c.before)
        addTestLink(*record, target, RecordKind::Person, tags);
    const auto oneByOne = holder();
    oneByOne->replaceLinks(record->links());
    // Takes the record as a parameter because the two holders have different ids. With the id of
    // the wrong holder, "self" would be an ordinary target and would get a link.
    const auto targetsOf = [&](const KSRecord& of) {
        QList<Target> targets;
        for (const QString& id : c.targets)
            targets.append(person(id == QStringLiteral("self") ? of.id() : id));
        return targets;
    };

    EXPECT_EQ(link_rules::addTagToAll(*record, targetsOf(*record), LinkTag::Member), c.added);
    for (const Target& target : targetsOf(*oneByOne))
        link_rules::addTag(*oneByOne, target, LinkTag::Member);
    EXPECT_EQ(described(*record), c.after);
    EXPECT_EQ(described(*oneByOne), c.after);
}

// In the row with duplicates, b gets a new link, a takes Member on the link it has, "self" is
// skipped, and the second b and a find the tag in place. That makes 2 added, with a still first
// because its link was there before. Where a target has several links, a tag on any of them counts
// as present; otherwise the first link takes it, even one with no tags.
INSTANTIATE_TEST_SUITE_P(
    LinkRules, AddingToMany,
    testing::Values(
        ManyCase { "new links in order", {}, { "a", "b", "c" }, { "a:Member", "b:Member", "c:Member" }, 3 },
        ManyCase { "already members stay as they are",
                   { { "a", { "Member" } }, { "b", { "Link", "Member" } } },
                   { "b", "c", "a" },
                   { "a:Member", "b:Link+Member", "c:Member" },
                   1 },
        ManyCase { "the first link to a target takes the tag",
                   { { "x", { "Link" } }, { "a", {} }, { "a", { "Link" } } },
                   { "a" },
                   { "x:Link", "a:Member", "a:Link" },
                   1 },
        ManyCase { "a tag on a later link to the target counts",
                   { { "a", { "Link" } }, { "a", { "Member" } } },
                   { "a" },
                   { "a:Link", "a:Member" },
                   0 },
        ManyCase { "duplicates within the batch and the holder itself",
                   { { "a", { "Link" } } },
                   { "b", "a", "self", "b", "a" },
                   { "a:Link+Member", "b:Member" },
                   2 },
        ManyCase { "nothing to add", { { "a", { "Link" } } }, {}, { "a:Link" }, 0 }),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
        return name;
    });

// Both additions count, so the result is 2 although one link remains: b takes the tag from a,
// whose link then has no tags and is dropped.
TEST(LinkRules, AddingAManagerToManyLeavesTheLastOne)
{
    const auto record = holder();
    EXPECT_EQ(link_rules::addTagToAll(*record, { person("a"), person("b") }, LinkTag::Manager), 2);
    EXPECT_EQ(described(*record), QStringList { "b:Manager" });
}

class ParentCycles : public StoreFixture
{
protected:
    // The parent link is set before the record is stored, so the stored organization already
    // carries it. A chain is built from the top down, because a child needs the id of its parent.
    std::shared_ptr<Organization> org(const QString& title, const std::shared_ptr<Organization>& parent = {})
    {
        auto organization = makeRecord<Organization>(title);
        if (parent)
            link_rules::setSingleTarget(*organization, { parent->id(), RecordKind::Org, {} }, LinkTag::ParentOrg);
        waitForTask(store->storeRecord(organization));
        return organization;
    }

    // Gives the message explaining why the parent is refused, or nullopt when the choice would
    // close no cycle.
    std::optional<QString> cycle(const std::shared_ptr<Organization>& child, const QString& parentId)
    {
        return waitForTask(link_rules::parentCycle(store, child, parentId));
    }
};

TEST_F(ParentCycles, ItselfItsChildAndItsGrandchildAreRefused)
{
    // Builds the chain Initech, Northwind, Acme from child to parent, with Globex outside it.
    const auto acme = org(QStringLiteral("Acme"));
    const auto northwind = org(QStringLiteral("Northwind"), acme);
    const auto initech = org(QStringLiteral("Initech"), northwind);
    const auto globex = org(QStringLiteral("Globex"));

    EXPECT_THAT(cycle(acme, acme->id()), Optional(QStringLiteral("Acme cannot be its own parent organization")));
    EXPECT_THAT(cycle(acme, northwind->id()), Optional(QStringLiteral("Northwind is already a child of Acme")));
    // Initech reaches Acme by way of Northwind, so the message names the organization in between;
    // a direct child gets the shorter form.
    EXPECT_THAT(cycle(acme, initech->id()),
                Optional(QStringLiteral("Initech is already a child of Acme, through Northwind")));
    EXPECT_EQ(cycle(acme, globex->id()), std::nullopt);
    // Initech is already below Acme, so placing it directly under Acme closes no cycle. An id that
    // is not in the store is not reported as one either.
    EXPECT_EQ(cycle(initech, acme->id()), std::nullopt);
    EXPECT_EQ(cycle(acme, QStringLiteral("no-such-record")), std::nullopt);
}

TEST_F(ParentCycles, ACycleAlreadyStoredElsewhereEndsTheWalk)
{
    auto a = org(QStringLiteral("A"));
    const auto b = org(QStringLiteral("B"), a);
    // A is stored a second time because the loop needs both ids: B had to be created with A as its
    // parent before A could point back to B.
    link_rules::setSingleTarget(*a, { b->id(), RecordKind::Org, {} }, LinkTag::ParentOrg);
    waitForTask(store->storeRecord(a));
    const auto c = org(QStringLiteral("C"));
    // The parents of A run A, B, A and so on without meeting C, so the search has to stop by
    // itself. The loop does not involve C and is not reported as a reason to refuse.
    EXPECT_EQ(cycle(c, a->id()), std::nullopt);
}

} // namespace
