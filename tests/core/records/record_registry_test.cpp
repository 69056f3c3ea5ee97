/*
 * Checks that one id has one live object: whoever loads a record that is still held gets that same
 * object. The first tests work on a RecordRegistry alone, where adopt prefers the live record
 * already known, add replaces it, and neither keeps a record alive. The others go through a store
 * on disk and check that its ways of loading share the objects, that a released record is read
 * again from its file, and that two stores with equal ids stay apart.
 */
#include "core/app/app_config.h"
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/record_registry.h"
#include "core/records/task_record.h"
#include "support/store_fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<Note> noteWithId(const QString& id)
{
    // Loading an edited stored form gives a second object with a chosen id, since a new Note
    // brings its own. The static cast fits because the kind is fixed to "note".
    OrderedJson form = std::make_shared<Note>()->storedMap();
    form["_id"] = id.toStdString();
    return std::static_pointer_cast<Note>(KSRecord::getRecord(QString::fromStdString(form.dump()), "note"));
}

TEST(RecordRegistry, HandsOutTheLiveRecordOfAnIdUntilNothingHoldsIt)
{
    RecordRegistry registry;
    auto first = std::make_shared<Note>();
    const QString id = first->id();
    EXPECT_EQ(registry.adopt(first), first);

    EXPECT_EQ(registry.adopt(noteWithId(id)), first) << "a copy loaded later gives way";
    EXPECT_EQ(registry.find(id), first);

    // After the reset only the registry could still hold the note, so an expired pointer shows
    // that it does not.
    const std::weak_ptr<KSRecord> gone = first;
    first.reset();
    EXPECT_TRUE(gone.expired()) << "the registry holds no record alive";
    EXPECT_FALSE(registry.find(id));
    const auto second = noteWithId(id);
    EXPECT_EQ(registry.adopt(second), second);

    // A record written is the one its file holds, so it takes over the id.
    const auto written = noteWithId(id);
    // The record called second is still held here, so adopt would have returned it; add puts the
    // new one in its place.
    registry.add(written);
    EXPECT_EQ(registry.find(id), written);
    EXPECT_FALSE(registry.adopt(nullptr));
}

TEST(RecordRegistry, DeadEntriesAreDroppedAsTheTableGrows)
{
    RecordRegistry registry;
    const auto kept = std::make_shared<Note>();
    registry.add(kept);
    for (int record = 0; record < 10000; ++record)
        registry.adopt(std::make_shared<Note>());
    // Each Note of the loop dies at the end of its statement. Without clearing, the table would
    // hold 10001 entries; the one live record must survive the clearing.
    EXPECT_LT(registry.entryCount(), 200);
    EXPECT_EQ(registry.find(kept->id()), kept);
}

class StoreRegistryTest : public StoreFixture
{
};

TEST_F(StoreRegistryTest, EveryLoadOfAHeldRecordGivesTheSameObject)
{
    const auto saved = save<Note>("Written in this session");
    // Only the id is kept, so the task just saved is released and has to come back through a load.
    const QString loadedId = save<Task>("Loaded")->id();
    const KSRecordPtr loaded = waitForTask(store->getRecord(loadedId));
    ASSERT_TRUE(loaded);

    for (const KSRecordPtr& held : { KSRecordPtr(saved), loaded }) {
        SCOPED_TRACE(held->title().toStdString());
        EXPECT_EQ(waitForTask(store->getRecord(held->id())), held);
        EXPECT_TRUE(waitForTask(store->getRecordsByDate(2024, 5, 1)).contains(held));
        // The list holds exactly one record, because the two saved ones differ in type.
        EXPECT_EQ(waitForTask(store->getRecordsByType(held->type())), QList<KSRecordPtr> { held });
        const auto rows = waitForTask(store->getIndexRecordsByDate(2024, 5, 1));
        EXPECT_TRUE(waitForTask(store->loadListedRecords(rows)).records.contains(held));
    }
}

TEST_F(StoreRegistryTest, ALoadAfterEveryHolderHasGoneReadsTheFileAfresh)
{
    const QString id = save<Note>("On disk")->id();
    std::weak_ptr<KSRecord> gone;
    {
        const KSRecordPtr loaded = waitForTask(store->getRecord(id));
        // Without this the new title would start a timed save, which would keep the record alive
        // and write the title to the file.
        loaded->suppressUpdates = true;
        loaded->setTitle("Changed in memory, never saved");
        gone = loaded;
    }
    ASSERT_TRUE(gone.expired());
    const KSRecordPtr fresh = waitForTask(store->getRecord(id));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->title(), "On disk");
    EXPECT_EQ(waitForTask(store->getRecordsByDate(2024, 5, 1)), QList<KSRecordPtr> { fresh });
}

TEST_F(StoreRegistryTest, ARecordOfAnotherSetWithTheSameIdIsNeverHandedOut)
{
    // The second set is a copy of the first's folder: the same ids in both.
    const auto original = save<Note>("In the first set");
    const StorePtr firstSet = store;
    const QString copyPath = QDir::cleanPath(setPath + "/../copied-set");
    QDirIterator files(setPath, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // Cuts the set's folder off the front: with /a/set, the file /a/set/x/n.json goes to
        // x/n.json below the copy. QFile::copy creates no folders, so mkpath comes first.
        const QString target = copyPath + file.mid(setPath.size());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        ASSERT_TRUE(QFile::copy(file, target));
    }
    const RecordSet copied { QUuid::createUuid().toString(QUuid::WithoutBraces), "Copy", copyPath };
    // The new set is entered and made current first, since updateStore takes no argument and goes
    // by the configuration.
    AppConfig::setRecordSet(copied);
    AppConfig::setCurrentRecordSet(copied.id);
    waitForTask(AppState::instance().updateStore());
    const StorePtr secondSet = AppState::instance().store();
    // The copied set's index has to be complete before the date query below relies on it.
    waitForTask(secondSet->waitForIndexBuild());

    const KSRecordPtr inSecond = waitForTask(secondSet->getRecord(original->id()));
    ASSERT_TRUE(inSecond);
    EXPECT_NE(inSecond, original);
    EXPECT_FALSE(inSecond->isOfSameSetAs(*original));
    EXPECT_EQ(waitForTask(secondSet->getRecordsByDate(2024, 5, 1)), QList<KSRecordPtr> { inSecond });
    EXPECT_EQ(waitForTask(firstSet->getRecord(original->id())), original) << "each set keeps its own";
}

} // namespace
