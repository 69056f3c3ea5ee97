/*
 * Changes real files in a temporary directory and checks which paths EntryFileEvents reports, and
 * when it asks for a full look instead. The fixture creates one kind folder with one entry file
 * before a test constructs its watcher. The tests then pass a change to eventsAfter, which
 * listens, runs the change, waits for signals and returns what was told. Changes come after the
 * watcher exists, so a reported path stems from the change under test.
 */
#include "core/sync/entry_file_events.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using ::testing::Contains;

namespace {

// Replaces what the file held. The file is closed when the helper returns, so a rename that
// follows sees the complete bytes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class EntryFileEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(notes()));
        writeFile(notes() + "/A.dat", "first");
    }

    QString records() const { return _dir.filePath("records"); }
    QString notes() const { return records() + "/note"; }

    // The paths named by the events that follow the change, and whether they asked for a full look.
    std::pair<QStringList, bool> eventsAfter(EntryFileEvents& events, const std::function<void()>& change)
    {
        // The spies must exist before the change runs, and they last for one call, so signals from
        // an earlier change are not counted again.
        QSignalSpy named(&events, &EntryFileEvents::entryFilesChanged);
        QSignalSpy everything(&events, &EntryFileEvents::everythingMayHaveChanged);
        change();
        // Gives the first signal up to about two seconds in steps of 10 ms. If none comes, the
        // result is an empty list and false.
        for (int waited = 0; waited < 2000 && named.isEmpty() && everything.isEmpty(); waited += 10)
            QTest::qWait(10);
        // The rest of the burst.
        QTest::qWait(50);
        QStringList paths;
        for (const auto& arguments : named)
            paths += arguments.first().toStringList();
        return { paths, !everything.isEmpty() };
    }

private:
    QTemporaryDir _dir;
};

} // namespace

TEST_F(EntryFileEventsTest, NamesEveryWayAnEntryFileChanges)
{
    EntryFileEvents events(records());
    ASSERT_TRUE(events.isWatching()) << events.failure().toStdString();
    const QString a = notes() + "/A.dat";
    const struct
    {
        const char* what;
        std::function<void()> change;
        QString named;
    } cases[] = {
        { "written in place", [&] { writeFile(a, "second"); }, a },
        { "renamed into place",
          [&] {
              writeFile(notes() + "/.B.dat.1-x.tmp", "new");
              QFile::rename(notes() + "/.B.dat.1-x.tmp", notes() + "/B.dat");
          },
          notes() + "/B.dat" },
        { "removed", [&] { QFile::remove(a); }, a },
    };
    // One watcher serves the cases in order: A.dat must still exist for the first, and is removed
    // only by the last.
    for (const auto& change : cases) {
        SCOPED_TRACE(change.what);
        const auto [paths, everything] = eventsAfter(events, change.change);
        EXPECT_THAT(paths, Contains(change.named));
        EXPECT_TRUE(paths.filter(".tmp").isEmpty()) << "a temporary is no entry file";
        EXPECT_FALSE(everything);
    }
}

TEST_F(EntryFileEventsTest, AKindFolderThatArrivesNamesItsFilesAndIsFollowed)
{
    EntryFileEvents events(records());
    ASSERT_TRUE(events.isWatching());
    // A sync engine moves in a whole folder at once.
    const QString tasks = records() + "/task";
    ASSERT_TRUE(QDir().mkpath(records() + "/.incoming"));
    writeFile(records() + "/.incoming/T.dat", "task");
    // T.dat is already inside when the folder appears under its new name, so nothing is written in
    // task itself and the file must be found by looking into the folder.
    const auto arrived = eventsAfter(events, [&] { QDir().rename(records() + "/.incoming", tasks); });
    EXPECT_THAT(arrived.first, Contains(tasks + "/T.dat"));
    const auto written = eventsAfter(events, [&] { writeFile(tasks + "/U.dat", "task"); });
    EXPECT_THAT(written.first, Contains(tasks + "/U.dat"));
}

TEST_F(EntryFileEventsTest, AKindFolderRemovedAsksForAFullLook)
{
    EntryFileEvents events(records());
    ASSERT_TRUE(events.isWatching());
    EXPECT_TRUE(eventsAfter(events, [&] { QDir(notes()).removeRecursively(); }).second);
    EXPECT_TRUE(events.isWatching()) << "the record directory is still followed";
}

TEST_F(EntryFileEventsTest, AMissingRecordDirectoryCannotBeFollowed)
{
    EntryFileEvents events(records() + "-missing");
    EXPECT_FALSE(events.isWatching());
    EXPECT_FALSE(events.failure().isEmpty());
}

TEST_F(EntryFileEventsTest, ASyncEnginesFilesAreNoEntryFilesButItsConflictCopiesAreTold)
{
    EntryFileEvents events(records());
    ASSERT_TRUE(events.isWatching()) << events.failure().toStdString();
    // eventsAfter does not listen for this signal, so it needs its own spy, in place before the
    // change.
    QSignalSpy copies(&events, &EntryFileEvents::conflictCopiesChanged);
    const QString copy = notes() + "/A.sync-conflict-20261216-002519-6PVUTAB.dat";
    const auto [named, everything] = eventsAfter(events, [&] {
        writeFile(notes() + "/.syncthing.A.dat.tmp", "pulling");
        writeFile(notes() + "/.~A.dat", "pulling");
        QFile::rename(notes() + "/.syncthing.A.dat.tmp", copy);
        // The one entry file, last, so that the wait ends after the engine's files.
        writeFile(notes() + "/A.dat", "winner");
    });
    // The whole list is compared, so a temporary, the conflict copy or a second mention of A.dat
    // would fail here.
    EXPECT_EQ(named, QStringList { notes() + "/A.dat" });
    EXPECT_FALSE(everything);
    EXPECT_FALSE(copies.isEmpty());
}
