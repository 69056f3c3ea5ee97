/*
 * Follows a change of a record on its way to the store. A setter starts a timer, and the save that
 * runs when it fires writes the state of that moment; link edits save at once; savePendingNow
 * writes what still waits or has failed. Listeners added with addListener are told after a
 * successful save and not after a failed one, which goes to the error log. The RecordingStore
 * counts attempts, keeps the stored texts and can be made slow or failing. Saves finish in the
 * event loop, so the tests wait for them with waitUntil.
 */
#include "core/app/app_logger.h"
#include "core/records/note_record.h"
#include "core/records/person_record.h"
#include "core/records/task_record.h"
#include "core/records/unsaved_records.h"
#include "core/util/wait.h"
#include "record_test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;

// Adds to RecordTest a collector for error log lines and a count of listener calls, shared by the
// notes a test creates with newNote.
class RecordSaveTest : public RecordTest
{
protected:
    void SetUp() override
    {
        RecordTest::SetUp();
        // The lambda holds this, and the notifier is not part of the fixture, so the connection is
        // kept in order to be cut in TearDown.
        _errorConnection = QObject::connect(&errorNotifier(), &ErrorNotifier::valueChanged,
                                            [this](const QString& line) { errors.append(line); });
    }
    void TearDown() override
    {
        QObject::disconnect(_errorConnection);
        RecordTest::TearDown();
    }

    // The subscription is stored in the fixture, so the counting goes on until the test ends.
    // Listeners added this way hear of saves, unlike those of addChangeListener, which hear of
    // changes.
    std::shared_ptr<Note> newNote()
    {
        auto note = std::make_shared<Note>();
        _subscriptions.push_back(note->addListener([this] { ++notified; }));
        return note;
    }

    static QString notesIn(const QString& storedForm)
    {
        return QString::fromStdString(
            OrderedJson::parse(storedForm.toStdString())["notes"].get<std::string>());
    }

    int notified = 0;
    QStringList errors;

private:
    std::vector<Subscription> _subscriptions;
    QMetaObject::Connection _errorConnection;
};

TEST_F(RecordSaveTest, ABurstOfChangesIsSavedOnceWithTheStateWhenTheTimerFires)
{
    const auto note = newNote();
    // The number of timers started is read from the log, which goes to standard output.
    testing::internal::CaptureStdout();
    note->setNotes(QStringLiteral("a"));
    note->setTitle(QStringLiteral("Plan"));
    note->setNotes(QStringLiteral("ab"));
    const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());
    // Later changes of the burst neither restart nor add a timer.
    EXPECT_EQ(log.count(QStringLiteral("Timer starting")), 1);
    EXPECT_THAT(log.toStdString(), HasSubstr("[info] [KSRecord] Timer starting for Note for object Note"));
    EXPECT_TRUE(note->savePending());
    EXPECT_EQ(store->attempts, 0);

    // Moved on after the changes, so that lastUpdateDate shows the time of the save and not that
    // of the edits.
    clockMillis += 2000;
    ASSERT_TRUE(waitUntil([&] { return !store->stored.isEmpty(); }));
    EXPECT_EQ(notesIn(store->stored.front()), QStringLiteral("ab"));
    EXPECT_THAT(store->stored.front().toStdString(), HasSubstr("\"_title\": \"Plan\""));
    EXPECT_EQ(note->lastUpdateDate(), clockMillis);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(note->savePending());

    // The next change after the save starts a new burst.
    note->setNotes(QStringLiteral("abc"));
    ASSERT_TRUE(waitUntil([&] { return store->stored.size() == 2; }));
    EXPECT_EQ(notesIn(store->stored.back()), QStringLiteral("abc"));
    EXPECT_EQ(store->attempts, 2);
    EXPECT_EQ(notified, 2);
}

TEST_F(RecordSaveTest, ALinkEditSavesAtOnceAndThePendingTimedSaveStillHappens)
{
    const auto note = newNote();
    note->setNotes(QStringLiteral("draft"));
    ASSERT_TRUE(note->savePending());

    auto link = std::make_shared<KSRecordLink>();
    link->_recordId = QStringLiteral("target");
    link->addTag(LinkTag::Link);
    note->addLink(link);
    ASSERT_TRUE(waitUntil([&] { return store->stored.size() == 1; }));
    EXPECT_EQ(notesIn(store->stored.front()), QStringLiteral("draft"));
    EXPECT_THAT(store->stored.front().toStdString(), HasSubstr("\"_recordId\": \"target\""));
    // The draft text is already written, yet the timer goes on and will save once more.
    EXPECT_TRUE(note->savePending());

    ASSERT_TRUE(waitUntil([&] { return store->stored.size() == 2; }));
    EXPECT_EQ(notified, 2);

    // Nothing is there to remove, but the call still saves.
    note->removeLink(QStringLiteral("nothing linked"));
    ASSERT_TRUE(waitUntil([&] { return store->stored.size() == 3; }));
}

TEST_F(RecordSaveTest, APendingSaveKeepsItsRecordAliveUntilItHasRun)
{
    auto note = std::make_shared<Note>();
    const std::weak_ptr<Note> watcher = note;
    note->setNotes(QStringLiteral("left the screen"));
    note.reset();
    // The test has let go of its pointer, so it is the waiting save that holds the note.
    EXPECT_FALSE(watcher.expired());

    ASSERT_TRUE(waitUntil([&] { return store->stored.size() == 1; }));
    EXPECT_EQ(notesIn(store->stored.front()), QStringLiteral("left the screen"));
    // The release may come a little after the store has the text, so it is waited for separately.
    EXPECT_TRUE(waitUntil([&] { return watcher.expired(); }));
}

TEST_F(RecordSaveTest, ChangesStillWaitingForTheirTimerAreSavedWhenTheProgramEnds)
{
    const auto note = newNote();
    const auto other = newNote();
    note->setNotes(QStringLiteral("last words"));
    other->setTitle(QStringLiteral("Renamed"));
    ASSERT_TRUE(note->savePending() && other->savePending());

    waitForTask(KSRecord::savePendingNow());
    ASSERT_EQ(store->stored.size(), 2);
    // The records are written in the order in which they were changed.
    EXPECT_EQ(notesIn(store->stored.front()), QStringLiteral("last words"));
    EXPECT_THAT(store->stored.back().toStdString(), HasSubstr("\"_title\": \"Renamed\""));
    EXPECT_FALSE(note->savePending());

    // Their timers find nothing left to write.
    QTest::qWait(static_cast<int>(KSRecord::saveDelay().count()) * 3);
    EXPECT_EQ(store->attempts, 2);
    waitForTask(KSRecord::savePendingNow());
    EXPECT_EQ(store->attempts, 2);
}

TEST_F(RecordSaveTest, AFailedSaveWaitingForItsRetryIsTriedOnceMoreWhenTheProgramEnds)
{
    // A minute is far longer than the test should take, so the automatic retry stays out of the
    // count.
    KSRecord::setRetryDelay(std::chrono::milliseconds(60000));
    const auto failed = newNote();
    const auto failedAndEdited = newNote();
    store->failure = "disk full";
    failed->setTitle(QStringLiteral("Written at the end"));
    failedAndEdited->setTitle(QStringLiteral("First words"));
    ASSERT_TRUE(waitUntil([&] { return failed->isUnsaved() && failedAndEdited->isUnsaved(); }));
    // This record now has both a failed save and a newly changed title, and still must be tried
    // only once.
    failedAndEdited->setTitle(QStringLiteral("Last words"));
    const int attemptsBefore = store->attempts;

    store->failure.reset();
    waitForTask(KSRecord::savePendingNow());
    EXPECT_EQ(store->attempts, attemptsBefore + 2) << "one attempt each";
    ASSERT_EQ(store->stored.size(), 2);
    // Joined, because the order of the two saves is not part of the check.
    EXPECT_THAT(store->stored.join(QString()).toStdString(), HasSubstr("Written at the end"));
    EXPECT_THAT(store->stored.join(QString()).toStdString(), HasSubstr("Last words"));
    EXPECT_FALSE(failed->isUnsaved());
    EXPECT_FALSE(failedAndEdited->isUnsaved());
    // The delay is static and would apply to later tests too, so the long one must not stay.
    KSRecord::setRetryDelay(std::chrono::milliseconds(1000));
}

TEST_F(RecordSaveTest, AFailedSaveIsNotTriedAtTheEndInASetOpenedAfterIt)
{
    KSRecord::setRetryDelay(std::chrono::milliseconds(60000));
    const auto failed = newNote();
    store->failure = "disk full";
    failed->setTitle(QStringLiteral("Meant for the first set"));
    ASSERT_TRUE(waitUntil([&] { return failed->isUnsaved(); }));

    auto other = std::make_shared<RecordingStore>();
    // Both the fixture and the application change over, so the failed save belongs to a store that
    // is no longer the open one.
    store = other;
    AppState::instance().setStore(other);
    waitForTask(KSRecord::savePendingNow());
    EXPECT_EQ(other->attempts, 0);
    // The collection of unsaved records is shared; left there, the note could carry over into
    // another test.
    UnsavedRecords::instance().clear();
    KSRecord::setRetryDelay(std::chrono::milliseconds(1000));
}

TEST_F(RecordSaveTest, AnImmediateSaveMayRunWhileATimedSaveWaitsForTheStore)
{
    // Keeps a save inside the store for 100 ms, which leaves time for further changes while it
    // runs.
    store->delay = std::chrono::milliseconds(100);
    const auto note = newNote();
    note->setNotes(QStringLiteral("one"));
    ASSERT_TRUE(waitUntil([&] { return store->attempts == 1; })); // the timed save is in the store
    note->setNotes(QStringLiteral("two"));
    note->addLink(std::make_shared<KSRecordLink>());
    // Checked without running the event loop in between: addLink reaches the store within the call
    // itself.
    EXPECT_EQ(store->attempts, 2);

    // Three saves: the timed one for "one", the immediate one for the link and the timed one for
    // "two".
    ASSERT_TRUE(waitUntil([&] { return store->stored.size() == 3; }));
    // Each save writes the state the record has when the store serialises it.
    EXPECT_EQ(notesIn(store->stored.back()), QStringLiteral("two"));
    EXPECT_EQ(notified, 3);
}

TEST_F(RecordSaveTest, APersonWithoutBothNamesIsNotSavedAndListenersAreNotTold)
{
    auto person = std::make_shared<Person>();
    int personNotified = 0;
    const Subscription subscription = person->addListener([&] { ++personNotified; });
    person->setFirstName(QStringLiteral("Ann"));

    testing::internal::CaptureStdout();
    // The timer runs out and clears the pending state even though nothing is saved.
    ASSERT_TRUE(waitUntil([&] { return !person->savePending(); }));
    QTest::qWait(10);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_THAT(log, HasSubstr("[info] [KSRecord] Person must have first and last name"));
    EXPECT_EQ(store->attempts, 0);
    EXPECT_EQ(personNotified, 0);
    EXPECT_EQ(person->firstName(), QStringLiteral("Ann"));

    // The last name completes the person, and the save takes in the first name as well, which had
    // stayed in memory.
    person->setLastName(QStringLiteral("Smith"));
    ASSERT_TRUE(waitUntil([&] { return store->stored.size() == 1; }));
    EXPECT_EQ(personNotified, 1);
    EXPECT_THAT(store->stored.front().toStdString(), HasSubstr("\"_title\": \"Smith, Ann\""));
}

TEST_F(RecordSaveTest, AFailingStoreLogsAnErrorAndTheRecordKeepsItsChanges)
{
    store->failure = "disk full";
    const auto note = newNote();
    note->setTitle(QStringLiteral("Minutes"));
    note->setNotes(QStringLiteral("kept"));
    ASSERT_TRUE(waitUntil([&] { return store->attempts == 1; }));
    // The attempt may be counted before the failure is reported, so the error line gets a wait of
    // its own.
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }));
    EXPECT_THAT(errors.front().toStdString(),
                HasSubstr("[error] [KSRecord] Failed to save record Minutes: disk full"));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(note->notes(), QStringLiteral("kept"));

    // Nothing retries by itself; the next change saves again.
    store->failure.reset();
    note->setNotes(QStringLiteral("kept and more"));
    ASSERT_TRUE(waitUntil([&] { return store->stored.size() == 1; }));
    EXPECT_EQ(store->attempts, 2);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(RecordSaveTest, ASaveWithoutAnOpenStoreIsLoggedNotThrown)
{
    AppState::instance().setStore(nullptr);
    const auto note = newNote();
    // A link edit saves at once, so there is no timer to wait for.
    note->addLink(std::make_shared<KSRecordLink>());
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }));
    EXPECT_THAT(errors.front().toStdString(), HasSubstr("Failed to save record Note"));
    EXPECT_EQ(notified, 0);
}

TEST_F(RecordSaveTest, ASaveDueAfterARecordSetSwitchGoesToTheRecordsOwnSet)
{
    const auto note = newNote();
    note->setNotes(QStringLiteral("mine"));
    auto otherSet = std::make_shared<RecordingStore>();
    // Weak, so that watching the store does not keep it alive.
    const std::weak_ptr<RecordingStore> ownSet = store;
    AppState::instance().setStore(otherSet);
    // The application and the fixture have now both let go of the first store, so the save that
    // still waits needs its own hold on it until it has written.
    store.reset();

    clockMillis += 2000;
    ASSERT_TRUE(waitUntil([&] { return ownSet.expired(); }));
    EXPECT_EQ(otherSet->attempts, 0);
    // One notification and no attempt in the other set together show that the save went to the
    // first.
    EXPECT_EQ(notified, 1);
}

TEST_F(RecordSaveTest, IndexCopiesAreNeverWritten)
{
    // A plain KSRecord, not one of the kinds, plays the index copy: nothing is written for it, yet
    // its listeners are told.
    auto copy = std::make_shared<KSRecord>();
    int copyNotified = 0;
    const Subscription subscription = copy->addListener([&] { ++copyNotified; });
    copy->setTitle(QStringLiteral("copy"));
    ASSERT_TRUE(waitUntil([&] { return copyNotified == 1; }));
    EXPECT_EQ(store->attempts, 0);
}

} // namespace
