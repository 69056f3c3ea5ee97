/*
 * Checks that an open journal follows what other programs do to the record files, and that unsaved
 * edits are never overwritten without asking. A test seeds notes on a fixed day, opens the
 * journal, changes the files behind its back, and waits until the cards show the result. The
 * outside change is made by writing or removing an entry file directly, or by running the
 * command-line program as a separate process. Notes, the store and the save delay are shared with
 * the page under test, so files are read back from disk to tell what was really saved.
 */
#include "core/app/app_config.h"
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "core/util/wait.h"
#include "ui/frames/journal_frame.h"
#include "ui/frames/record_list.h"
#include "ui/record_set_fixture.h"
#include "ui/shell/follow_outside_changes.h"
#include "ui/shell/outside_changes.h"
#include "ui/views/record_view.h"
#include "ui/widgets/views/outside_change_notice.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace {

// The clock is set to this day, so the journal opens on the day the notes are seeded on.
const QDate kDay(2024, 3, 1);

// A journal in a window that follows the changes other programs make to the record set.
class OutsideChangesTest : public RecordSetTest
{
protected:
    void SetUp() override
    {
        RecordSetTest::SetUp();
        setClockTo(kDay);
    }

    void TearDown() override
    {
        // The delay is shared by the process, and a test that stops early may leave it at five
        // minutes.
        KSRecord::setSaveDelay(std::chrono::milliseconds(20));
        // The window goes before the base fixture takes down the record set its page is showing.
        _window.reset();
        RecordSetTest::TearDown();
    }

    // With follow, as the window once its first page is shown: the index is caught up and the
    // folders followed from then on.
    JournalFrame& openJournal(bool follow = true)
    {
        // A second call within one test deletes the earlier window with its journal, so a
        // reference from the first call must no longer be used.
        _window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(_window.get());
        auto* journal = new JournalFrame(_window.get());
        layout->addWidget(journal);
        _changes = std::make_unique<OutsideChanges>(_window.get());
        // Set up before the window is shown, so that a day shown during show() is counted too.
        QSignalSpy shown(journal, &JournalFrame::dayShown);
        _window->resize(900, 700);
        _window->show();
        EXPECT_TRUE(shown.count() > 0 || shown.wait(10000));
        if (follow)
            catchUpAndFollow(*_changes);
        return *journal;
    }

    // Yields null when the day's list has no such record. The page may rebuild its cards whenever
    // it reads the list again, so callers look the card up each time and do not keep the pointer.
    static RecordView* cardOf(JournalFrame& journal, const QString& id)
    {
        for (int row = 0; row < journal.recordList()->count(); ++row) {
            if (journal.recordList()->recordAt(row)->id() == id)
                return journal.recordList()->cardAt(row);
        }
        return nullptr;
    }

    // Another program replaces the record's entry file with a version under a new title.
    static void writeOutside(const KSRecord& record, const QString& title)
    {
        // Works on a copy made from the record's JSON. The record object the page shares stays as
        // it was and can change only by being read again.
        auto copy = KSRecord::getRecord(record.toJson(), record.type());
        copy->suppressUpdates = true;
        copy->setTitle(title);
        TextFileSystem(AppState::instance().store()->entryFilePath(record))
            .addOrUpdateEntry(QStringLiteral("record"), copy->toJson());
    }

    static QString cliPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../orlyth-cli"); }
    // Tests that need the program skip themselves when it is missing from the folder above the
    // tests.
    static bool cliIsBuilt() { return QFileInfo(cliPath()).isExecutable(); }

    // Runs orlyth-cli as a process of its own on the test's configuration; yields what it printed.
    static QByteArray runCli(QStringList arguments)
    {
        // This home has to exist until the process has finished, since the process finds its
        // configuration through it.
        QTemporaryDir home;
        // The configuration path is the documents folder plus the configuration's name, so its
        // parent is the documents folder. Linked as Documents in the new home, it leads the other
        // process to the same files.
        EXPECT_TRUE(QFile::link(QFileInfo(AppConfig::configPath()).path(), home.filePath(QStringLiteral("Documents"))));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        // Either variable could point the process to the user's real documents folder in place of
        // the one under the new home.
        environment.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        QProcess cli;
        cli.setProcessEnvironment(environment);
        cli.start(cliPath(), QStringList { QStringLiteral("--config"), QStringLiteral("test") } + arguments);
        // This blocks without running the event loop, so the journal reacts to the change only in
        // the test's next wait.
        EXPECT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        return cli.readAllStandardOutput();
    }

    // Reads the entry file itself, past the store and the shared record, to see what is really
    // saved. The record entry has to be present, as its value is used unchecked.
    static QString titleOnDisk(const KSRecord& record)
    {
        TextFileSystem file(AppState::instance().store()->entryFilePath(record));
        return KSRecord::getRecord(*file.readEntry(QStringLiteral("record")), record.type())->title();
    }

    std::unique_ptr<OutsideChanges> _changes;

private:
    std::unique_ptr<QWidget> _window;
};

} // namespace

TEST_F(OutsideChangesTest, ACardWithoutChangesOfItsOwnShowsTheOtherProgramsVersion)
{
    const auto note = seed<Note>(kDay, QStringLiteral("Written here"));
    JournalFrame& journal = openJournal();
    ASSERT_TRUE(waitUntil([&] { return cardOf(journal, note->id()); }));

    writeOutside(*note, QStringLiteral("Written elsewhere"));
    EXPECT_TRUE(waitUntil([&] {
        // The card can be missing for a moment while the page reads its list again, hence the null
        // check.
        RecordView* card = cardOf(journal, note->id());
        return card && card->title() == QStringLiteral("Written elsewhere");
    }));
    // The test holds the same object as the page, so its title changes without the test doing
    // anything.
    EXPECT_EQ(note->title(), QStringLiteral("Written elsewhere")) << "the shared record was read again";
    // Nothing was unsaved here, so the new version is taken over without a question.
    EXPECT_FALSE(note->isChangedOutside());
    EXPECT_EQ(titleOnDisk(*note), QStringLiteral("Written elsewhere"));
}

TEST_F(OutsideChangesTest, AChangeMadeBeforeTheFoldersAreFollowedIsReadByTheFirstCatchUpAndLaterOnesByTheWatch)
{
    const auto note = seed<Note>(kDay, QStringLiteral("Written here"));
    JournalFrame& journal = openJournal(false);
    ASSERT_TRUE(waitUntil([&] { return cardOf(journal, note->id()); }));
    // Nothing watches the folders yet, so the next write can be noticed only by the catch-up.
    EXPECT_EQ(_changes->watcher(), nullptr);

    writeOutside(*note, QStringLiteral("Written before the catch-up"));
    catchUpAndFollow(*_changes);
    EXPECT_TRUE(waitUntil([&] {
        RecordView* card = cardOf(journal, note->id());
        return card && card->title() == QStringLiteral("Written before the catch-up");
    }));
    // Written after the catch-up has finished, so this version has to arrive through the watcher.
    writeOutside(*note, QStringLiteral("Written after it"));
    EXPECT_TRUE(waitUntil([&] {
        RecordView* card = cardOf(journal, note->id());
        return card && card->title() == QStringLiteral("Written after it");
    }));
}

TEST_F(OutsideChangesTest, ACardWithUnsavedChangesAsksAndDoesWhatTheChoiceSays)
{
    // One round per button, with the title the card and the file should end up with.
    const struct
    {
        const char* button;
        QString shownAfter;
        QString onDiskAfter;
    } choices[] = {
        { "Reload", QStringLiteral("Theirs"), QStringLiteral("Theirs") },
        { "Keep mine", QStringLiteral("Mine"), QStringLiteral("Mine") },
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.button);
        const auto note = seed<Note>(kDay, QStringLiteral("Before"));
        JournalFrame& journal = openJournal();
        ASSERT_TRUE(waitUntil([&] { return cardOf(journal, note->id()); }));
        // The change waits for its timed save while the other program writes.
        KSRecord::setSaveDelay(std::chrono::minutes(5));
        // Edited through the card as a user would, which leaves the record with a change not yet
        // on disk.
        cardOf(journal, note->id())->setTitle(QStringLiteral("Mine"));
        writeOutside(*note, QStringLiteral("Theirs"));

        // The conflict is marked on the record itself, and the card's notice follows from it.
        ASSERT_TRUE(waitUntil([&] { return note->isChangedOutside(); }));
        // The page reads its list again meanwhile; the card it shows is looked up each time.
        const auto notice = [&]() -> OutsideChangeNotice* {
            RecordView* card = cardOf(journal, note->id());
            return card ? card->findChild<OutsideChangeNotice*>() : nullptr;
        };
        const auto shownTitle = [&] {
            RecordView* card = cardOf(journal, note->id());
            return card ? card->title() : QString();
        };
        EXPECT_TRUE(waitUntil([&] { return notice() && notice()->isVisible(); }));
        EXPECT_EQ(titleOnDisk(*note), QStringLiteral("Theirs")) << "nothing is written before the choice";
        // The card still shows the user's own title while the question is open, although the file
        // holds the other one.
        EXPECT_TRUE(waitUntil([&] { return shownTitle() == QStringLiteral("Mine"); }));

        ASSERT_TRUE(notice());
        QPushButton* button = QString::fromLatin1(choice.button) == QStringLiteral("Reload")
            ? notice()->reloadButton()
            : notice()->keepMineButton();
        QTest::mouseClick(button, Qt::LeftButton);
        // The choice has to settle the conflict on the record and hide the notice. The card must
        // exist for this to count, as a missing card proves nothing.
        EXPECT_TRUE(waitUntil([&] { return !note->isChangedOutside() && notice() && !notice()->isVisible(); }));
        // The save delay is still five minutes, so "Mine" gets to the disk through the choice and
        // not through the timed save.
        EXPECT_TRUE(waitUntil([&] { return titleOnDisk(*note) == choice.onDiskAfter; }));
        EXPECT_TRUE(waitUntil([&] { return shownTitle() == choice.shownAfter; }));
        KSRecord::setSaveDelay(std::chrono::milliseconds(20));
        // Takes this round's note off the page, so the next round starts with an empty day.
        QFile::remove(AppState::instance().store()->entryFilePath(*note));
        ASSERT_TRUE(waitUntil([&] { return !cardOf(journal, note->id()); }));
    }
}

TEST_F(OutsideChangesTest, ARecordRemovedByAnotherProgramLeavesThePage)
{
    const auto gone = seed<Note>(kDay, QStringLiteral("Removed elsewhere"));
    const auto kept = seed<Note>(kDay, QStringLiteral("Kept"));
    JournalFrame& journal = openJournal();
    ASSERT_TRUE(waitUntil([&] { return cardOf(journal, gone->id()) && cardOf(journal, kept->id()); }));

    ASSERT_TRUE(QFile::remove(AppState::instance().store()->entryFilePath(*gone)));
    // Both conditions are checked in one moment, so a list that is briefly empty while being read
    // does not pass.
    EXPECT_TRUE(waitUntil([&] { return !cardOf(journal, gone->id()) && cardOf(journal, kept->id()); }));
    // The record must leave the index as well as the page, or searches would still find it.
    EXPECT_FALSE(waitForTask(AppState::instance().store()->getIndexRecord(gone->id())));
}

TEST_F(OutsideChangesTest, AnEditFromTheCommandLineBesideTheAppLosesNeitherChange)
{
    if (!cliIsBuilt())
        GTEST_SKIP() << "orlyth-cli is not built beside the tests";
    const auto note = seed<Note>(kDay, QStringLiteral("Before"));
    JournalFrame& journal = openJournal();
    ASSERT_TRUE(waitUntil([&] { return cardOf(journal, note->id()); }));

    // Counts the saves of this note from here on; the number waited for is a running total, so the
    // second save is waited for with 2.
    const SaveWatch saves(note);
    note->setNotes(QStringLiteral(R"([{"insert":"Typed in the app\n"}])"));
    // The text has to be on disk before the other process reads the file, or that process would
    // edit the older version.
    ASSERT_TRUE(saves.waitFor(1));

    runCli({ QStringLiteral("edit"), note->id(), QStringLiteral("--title"), QStringLiteral("From the command line") });

    EXPECT_TRUE(waitUntil([&] {
        RecordView* card = cardOf(journal, note->id());
        return card && card->title() == QStringLiteral("From the command line");
    }));
    // The other process changed the title alone, so the text typed here must survive the reading
    // of its version.
    EXPECT_EQ(note->notes(), QStringLiteral(R"([{"insert":"Typed in the app\n"}])"));

    note->setNotes(QStringLiteral(R"([{"insert":"Typed again\n"}])"));
    ASSERT_TRUE(saves.waitFor(2));
    // The second save builds on the version just read and is therefore no conflict.
    EXPECT_FALSE(note->isChangedOutside());
    TextFileSystem file(AppState::instance().store()->entryFilePath(*note));
    const auto onDisk = KSRecord::getRecord(*file.readEntry(QStringLiteral("record")), QStringLiteral("note"));
    // The file ends with the title from outside and the latest text from the app, so neither save
    // undid the other.
    EXPECT_EQ(onDisk->title(), QStringLiteral("From the command line"));
    EXPECT_EQ(std::static_pointer_cast<Note>(onDisk)->notes(), QStringLiteral(R"([{"insert":"Typed again\n"}])"));
}

TEST_F(OutsideChangesTest, ARecordAddedFromTheCommandLineAppearsOnTheOpenDay)
{
    if (!cliIsBuilt())
        GTEST_SKIP() << "orlyth-cli is not built beside the tests";
    seed<Note>(kDay, QStringLiteral("Already there"));
    JournalFrame& journal = openJournal();
    // Waits until the page has listed the first note, so the new one can appear only by an update
    // of an open page.
    ASSERT_TRUE(waitUntil([&] { return journal.recordList()->count() == 1; }));

    runCli({ QStringLiteral("add"), QStringLiteral("note"), QStringLiteral("--title"), QStringLiteral("Added beside"),
             QStringLiteral("--day"), kDay.toString(Qt::ISODate) });
    // The other process gives the new record its id, which the test does not know, so the title is
    // searched for.
    EXPECT_TRUE(waitUntil([&] {
        for (int row = 0; row < journal.recordList()->count(); ++row) {
            if (journal.recordList()->recordAt(row)->title() == QStringLiteral("Added beside"))
                return true;
        }
        return false;
    }));
}

TEST_F(OutsideChangesTest, AFileRewrittenInPlaceIsReadAgain)
{
    const auto note = seed<Note>(kDay, QStringLiteral("Written here"));
    JournalFrame& journal = openJournal();
    ASSERT_TRUE(waitUntil([&] { return cardOf(journal, note->id()); }));

    // A copy over the file (as `cp` does) keeps its inode and name: only the write tells.
    const QString path = AppState::instance().store()->entryFilePath(*note);
    const QString elsewhere = path + QStringLiteral(".elsewhere");
    // Copies the whole file first, so that the version copied back differs only in its record
    // entry.
    ASSERT_TRUE(QFile::copy(path, elsewhere));
    {
        auto copy = KSRecord::getRecord(note->toJson(), note->type());
        copy->suppressUpdates = true;
        copy->setTitle(QStringLiteral("Copied over"));
        TextFileSystem(elsewhere).addOrUpdateEntry(QStringLiteral("record"), copy->toJson());
    }
    QFile source(elsewhere);
    QFile target(path);
    // Truncating the existing file and writing into it keeps the same file under the same name;
    // nothing is renamed or created at that path.
    ASSERT_TRUE(source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly | QIODevice::Truncate));
    target.write(source.readAll());
    // Closing writes out what is still buffered, so the complete content is there before the wait
    // begins.
    target.close();
    EXPECT_TRUE(waitUntil([&] {
        RecordView* card = cardOf(journal, note->id());
        return card && card->title() == QStringLiteral("Copied over");
    }));
}
