/*
 * Checks what record objects do by themselves: the defaults they start with, how titles are
 * derived, how links are kept in order, and when a change leads to a save. Each test builds
 * records directly, calls their setters and reads the state back. The fixture supplies a clock
 * that stands at a known moment and a store whose attempts counter shows whether a save was tried.
 * Links are compared as text, so one expectation covers target, tags and order together.
 */
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "record_test_env.h"
#include "support/scoped_time_zone.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Each call makes a separate link object, so a test can give a record several links to the same
// target.
KSRecordLinkPtr linkTo(const QString& recordId, const QString& tag)
{
    auto link = std::make_shared<KSRecordLink>();
    link->_recordId = recordId;
    link->addTag(tag);
    return link;
}

// Gives "boss/Manager" for one tag and "boss/Link+Member" for two. List order is kept, so a
// comparison also fails when links move.
QStringList targetsOf(const QList<KSRecordLinkPtr>& links)
{
    QStringList targets;
    for (const auto& link : links)
        targets.append(link->_recordId + QLatin1Char('/') + link->_tags.join(QLatin1Char('+')));
    return targets;
}

class KSRecordTest : public RecordTest
{
};

TEST_F(KSRecordTest, NewRecordsHaveTheirKindDefaults)
{
    const std::vector<std::pair<KSRecordPtr, QString>> kinds {
        { std::make_shared<Note>(), "Note" },       { std::make_shared<Task>(), "Task" },
        { std::make_shared<Meeting>(), "Meeting" }, { std::make_shared<Project>(), "Project" },
        { std::make_shared<Person>(), "" },         { std::make_shared<Organization>(), "Organization" },
    };
    // Runs parallel to kinds: entry i here is the type key of record i there, so a new kind has to
    // go into both lists at the same position.
    const QStringList keys { "note", "task", "meeting", "project", "person", "org" };
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto& [record, title] = kinds[i];
        EXPECT_EQ(record->title(), title);
        EXPECT_EQ(record->type(), keys[int(i)]);
        EXPECT_FALSE(record->savePending()) << "defaults must not start a save";
    }
    const auto task = std::make_shared<Task>();
    EXPECT_EQ(task->priority(), 3);
    EXPECT_FALSE(task->completed());
    EXPECT_FALSE(task->dueDate());
    EXPECT_EQ(store->attempts, 0);
}

TEST_F(KSRecordTest, ANewRecordTakesTheClockAndTheLocalDay)
{
    // In a POSIX zone string the sign is reversed: "-12" means twelve hours ahead of UTC. Noon UTC
    // on May 1 is therefore midnight on May 2 locally, which gives the date fields a different day
    // from the timestamp.
    const ScopedTimeZone zone("NZST-12"); // noon UTC is already the next day here
    const auto first = std::make_shared<Note>();
    const auto second = std::make_shared<Note>();
    EXPECT_EQ(first->createDate(), kMay1NoonMillis);
    EXPECT_EQ(first->lastUpdateDate(), kMay1NoonMillis);
    EXPECT_EQ(QDate(first->createYear(), first->createMonth(), first->createDay()), QDate(2024, 5, 2));
    EXPECT_TRUE(first->active());
    EXPECT_TRUE(first->links().isEmpty());
    EXPECT_TRUE(first->path().isEmpty());

    // The 4 opening the third group is the UUID version, and 8, 9, a or b opening the fourth is
    // the variant. The anchors also rule out the braces that QUuid::toString() adds by default.
    static const QRegularExpression uuidV4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuidV4.match(first->id()).hasMatch()) << first->id().toStdString();
    EXPECT_NE(first->id(), second->id());
    const KSRecordLink link;
    EXPECT_TRUE(uuidV4.match(link._id).hasMatch());
    EXPECT_EQ(link._createDate, kMay1NoonMillis);
}

TEST_F(KSRecordTest, AnEmptyTitleIsStoredAsUntitled)
{
    const auto note = std::make_shared<Note>();
    note->setTitle(QString());
    EXPECT_EQ(note->title(), QStringLiteral("Untitled"));
    EXPECT_TRUE(note->savePending());
}

TEST_F(KSRecordTest, SuppressedUpdatesDoNotSave)
{
    const auto note = std::make_shared<Note>();
    // Has to come before the first setter, because an ordinary setter call marks the record as
    // waiting to be saved.
    note->suppressUpdates = true;
    note->setTitle(QStringLiteral("quiet"));
    note->setActive(false);
    note->addLink(linkTo("a", LinkTag::Link));
    note->removeLink("a");
    note->setLink(linkTo("b", LinkTag::Manager));
    note->setNotes(QStringLiteral("{}"));
    const auto person = std::make_shared<Person>();
    person->suppressUpdates = true;
    person->setFirstName(QStringLiteral("Ada"));
    person->setLastName(QStringLiteral("Holt"));
    // Runs the event loop for a while, so a save that was merely deferred would have had time to
    // show up in the counter.
    QTest::qWait(100);
    EXPECT_FALSE(note->savePending());
    EXPECT_FALSE(person->savePending());
    // Suppression holds back the save but not the title, which is still rebuilt from the names.
    EXPECT_EQ(person->title(), QStringLiteral("Holt, Ada"));
    EXPECT_EQ(store->attempts, 0);
}

TEST_F(KSRecordTest, LinkOperationsCompareRecordIdsAndTagsExactly)
{
    const auto person = std::make_shared<Person>();
    person->addLink(linkTo("boss", LinkTag::Link));
    person->addLink(linkTo("peer", LinkTag::Link));
    person->addLink(linkTo("boss", LinkTag::Attendee));
    person->addLink(linkTo("Boss", LinkTag::Manager));

    // setLink replaces every link to the same record, whatever its tags, and appends.
    person->setLink(linkTo("boss", LinkTag::Manager));
    EXPECT_EQ(targetsOf(person->links()), QStringList({ "peer/Link", "Boss/Manager", "boss/Manager" }));
    EXPECT_EQ(targetsOf(person->getLinksByTag(LinkTag::Manager)),
              QStringList({ "Boss/Manager", "boss/Manager" }));
    // With two matching links the earlier one in the list is returned, and "Boss" now stands
    // before the re-added "boss".
    EXPECT_EQ(person->getLinkByTag(LinkTag::Manager)->_recordId, QStringLiteral("Boss"));

    person->removeLink("peer");
    EXPECT_EQ(targetsOf(person->links()), QStringList({ "Boss/Manager", "boss/Manager" }));

    // No match gives a non-null blank link, so callers can read its id without a null check. The
    // blank link is not added to the record, whose count stays at 2.
    const KSRecordLinkPtr none = person->getLinkByTag(LinkTag::ParentOrg);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->_recordId.isEmpty());
    EXPECT_TRUE(none->_tags.isEmpty());
    EXPECT_EQ(person->links().size(), 2);
    EXPECT_TRUE(person->getLinksByTag(QStringLiteral("manager")).isEmpty());
}

TEST_F(KSRecordTest, RemoveLinkDropsEveryLinkToTheRecord)
{
    const auto meeting = std::make_shared<Meeting>();
    meeting->addLink(linkTo("ann", LinkTag::Attendee));
    meeting->addLink(linkTo("task", LinkTag::MeetingTask));
    meeting->addLink(linkTo("ann", LinkTag::Link));
    meeting->removeLink("ann");
    EXPECT_EQ(targetsOf(meeting->links()), QStringList({ "task/MeetingTask" }));
}

// The form is "Last, First", with the comma only when both names are present. The title is rebuilt
// on each change, so the order in which the names are set makes no difference, and the middle name
// plays no part.
TEST_F(KSRecordTest, APersonTitleFollowsTheNames)
{
    const auto person = std::make_shared<Person>();
    person->setLastName(QStringLiteral("Smith"));
    EXPECT_EQ(person->title(), QStringLiteral("Smith"));
    person->setFirstName(QStringLiteral("Ann"));
    EXPECT_EQ(person->title(), QStringLiteral("Smith, Ann"));
    person->setLastName(QString());
    EXPECT_EQ(person->title(), QStringLiteral("Ann"));
    person->setFirstName(QString());
    EXPECT_EQ(person->title(), QString()); // not "Untitled"

    const auto other = std::make_shared<Person>();
    other->setFirstName(QStringLiteral("Ann"));
    other->setLastName(QStringLiteral("Smith"));
    EXPECT_EQ(other->title(), QStringLiteral("Smith, Ann"));
    other->setMiddleName(QStringLiteral("B."));
    EXPECT_EQ(other->title(), QStringLiteral("Smith, Ann"));
}

TEST_F(KSRecordTest, ListenersRunInOrderUntilTheirSubscriptionGoes)
{
    const auto note = std::make_shared<Note>();
    QStringList calls;
    Subscription first = note->addListener([&] { calls.append("first"); });
    // The subscription has to be kept in a variable even though nothing reads it: dropping it
    // would end the listening, as the reset of the first one shows.
    const Subscription second = note->addListener([&] { calls.append("second"); });
    note->notifyListeners();
    first.reset();
    note->notifyListeners();
    EXPECT_EQ(calls, QStringList({ "first", "second", "second" }));
}

} // namespace
