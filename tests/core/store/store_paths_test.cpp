/*
 * Opens record sets through AppState and checks what that does to the files on disk. A test writes
 * store.json or config.json by hand, opens the set, and compares a snapshot of the directory tree
 * or the inode of the file with the state before. Texts that lead out of their directory must be
 * refused with a StoreError and change nothing, and an unchanged store.json must not be written
 * again. AppState is one object shared by the whole process, so it is reset around each test and
 * between the cases of a loop.
 */
#include "core/app/app_config.h"
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/store/store.h"
#include "core/util/atomic_file.h"
#include "core/util/wait.h"
#include "support/file_tree.h"
#include "support/store_fixtures.h"
#include "support/temp_config.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

// Opening record sets whose store.json or config.json hold texts that become paths.
class StorePathTest : public ::testing::Test
{
protected:
    void SetUp() override { AppState::instance().reset(); }
    void TearDown() override { AppState::instance().reset(); }

    void open() { waitForTask(AppState::instance().updateStore()); }
    // The message of the StoreError that opening throws; empty when it opens.
    std::string openFailure()
    {
        // Only StoreError is turned into a message. An exception of another type passes through
        // and fails the test.
        try {
            open();
        } catch (const StoreError& e) {
            return e.what();
        }
        return {};
    }
    QString storeFile() const { return setPath + QStringLiteral("/store.json"); }

    // Must stay above setPath, whose initializer reads the current record set from AppConfig.
    TempConfig config;
    QString setPath = AppConfig::currentRecordSet().path;
};

TEST_F(StorePathTest, ARecordDirLeadingOutOfTheRecordSetIsRefusedAndNothingChanges)
{
    const QString absolute = config.documentsPath() + QStringLiteral("/elsewhere");
    // The absolute path is refused although it lies inside the documents directory. The last text
    // starts inside the set and leaves it only once its ".." parts are worked out, so looking at
    // the beginning of the text is not enough.
    for (const QString& recordDir : { QStringLiteral("../../elsewhere"), QStringLiteral(".."), absolute,
                                      QStringLiteral("./records/../../elsewhere") }) {
        SCOPED_TRACE(recordDir.toStdString());
        AppState::instance().reset();
        nlohmann::ordered_json stored
            = { { "id", "x" }, { "record_dir", recordDir.toStdString() }, { "theme", "green" } };
        writeFileAtomically(storeFile(), QByteArray::fromStdString(stored.dump()));
        // Taken after store.json is written, so the comparison below shows both that the file was
        // not touched and that no directory was made.
        const auto before = snapshotTree(config.documentsPath());

        const std::string message = openFailure();

        EXPECT_THAT(message, HasSubstr("\"record_dir\" in " + storeFile().toStdString()));
        EXPECT_THAT(message,
                    HasSubstr("\"" + recordDir.toStdString() + "\", which leads out of the record set"));
        EXPECT_EQ(snapshotTree(config.documentsPath()), before);
        EXPECT_NE(AppState::instance().themeName(), "green") << "a refused set applies nothing";
    }
}

TEST_F(StorePathTest, ARecordDirInsideTheRecordSetHoldsTheEntryFiles)
{
    // The third text reduces to entries/notes, because ".." cancels "data" and "." stands for the
    // same directory. Only the reduced directory is created by the test.
    const struct
    {
        const char* recordDir;
        const char* directory; // relative to the record set
    } cases[] = {
        { "./records", "records" },
        { "entries", "entries" },
        { "data/../entries/./notes", "entries/notes" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recordDir);
        AppState::instance().reset();
        nlohmann::ordered_json stored = { { "id", "x" }, { "record_dir", c.recordDir }, { "theme", "blue" } };
        writeFileAtomically(storeFile(), QByteArray::fromStdString(stored.dump()));
        // The set has an index by now, so its record directory must be there already.
        QDir().mkpath(setPath + "/" + c.directory);
        open();
        auto note = makeRecord<Note>(QStringLiteral("Inside"));
        waitForTask(AppState::instance().store()->storeRecord(note));
        // An entry file lies in a subdirectory named after the record's type and is named after
        // its id.
        EXPECT_TRUE(QFileInfo::exists(setPath + "/" + c.directory + "/note/" + note->id() + ".dat"));
    }
}

TEST_F(StorePathTest, ARecordSetIdLeadingOutOfTheIndexDirectoryIsRefusedAndNothingChanges)
{
    // Unique, so that a file the fault would create outside the temporary directory is recognised.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // This is where the first id below would put its database if it were joined to the index
    // directory unchecked.
    const QString outsidePath = AppConfig::indexDBDir() + "/../../../" + unique + ".db";
    const QString setDirectory = config.documentsPath() + QStringLiteral("/sets/bad");
    // "sub/" followed by a name would stay below the index directory and is refused all the same,
    // as is the empty id. An id has to be usable as a plain file name.
    for (const QString& id : { QStringLiteral("../../../") + unique, QStringLiteral("sub/") + unique,
                               QStringLiteral(".."), QString() }) {
        SCOPED_TRACE(id.toStdString());
        AppState::instance().reset();
        nlohmann::ordered_json configJson = AppConfig::config();
        configJson["recordSets"] = { RecordSet { id, QStringLiteral("Bad"), setDirectory }.toJson() };
        configJson["currentRecordSet"] = id.toStdString();
        writeFileAtomically(AppConfig::configFilePath(), QByteArray::fromStdString(configJson.dump(2)));
        // Loading makes AppConfig take over the file just written. The snapshot follows it, so
        // only what opening the set does is compared.
        waitForTask(AppConfig::load(QStringLiteral("test")));
        const auto before = snapshotTree(config.documentsPath());

        const std::string message = openFailure();

        EXPECT_THAT(message,
                    HasSubstr("The record set id \"" + id.toStdString() + "\" in "
                              + AppConfig::configFilePath().toStdString()
                              + " cannot name an index database"));
        EXPECT_EQ(snapshotTree(config.documentsPath()), before) << "not even the set's directory is made";
        EXPECT_FALSE(QFileInfo::exists(outsidePath));
        QFile::remove(outsidePath);
    }
}

TEST_F(StorePathTest, OpeningASetLeavesAnUnchangedStoreFileAlone)
{
    // The first text has a key called "extra" and the second a null theme. Both must come through
    // byte for byte.
    for (const char* stored : { R"({"id":"x","record_dir":"./records","theme":"red","extra":[1]})",
                                R"({"id":"x","record_dir":"./records","theme":null})" }) {
        SCOPED_TRACE(stored);
        AppState::instance().reset();
        writeFileAtomically(storeFile(), stored);
        // Replacing a file with a new one of equal content changes the inode but not the bytes, so
        // comparing content alone would miss a needless rewrite.
        const quint64 inode = inodeOf(storeFile());

        open();

        EXPECT_EQ(inodeOf(storeFile()), inode) << "store.json was rewritten";
        EXPECT_EQ(readWholeFile(storeFile()), QByteArray(stored));
    }
}

TEST_F(StorePathTest, ChoosingTheSetsOwnThemeAgainWritesNothing)
{
    open();
    AppState::instance().setThemeData(QStringLiteral("red"));
    const quint64 inode = inodeOf(storeFile());
    const QByteArray bytes = readWholeFile(storeFile());
    EXPECT_THAT(bytes.toStdString(), HasSubstr(R"("theme":"red")"));

    AppState::instance().setThemeData(QStringLiteral("red"));
    EXPECT_EQ(inodeOf(storeFile()), inode);

    // A different theme does reach the file, which shows that the unchanged inode above comes from
    // the equal value and not from setThemeData having stopped writing.
    AppState::instance().setThemeData(QStringLiteral("green"));
    EXPECT_THAT(readWholeFile(storeFile()).toStdString(), HasSubstr(R"("theme":"green")"));
}

} // namespace
