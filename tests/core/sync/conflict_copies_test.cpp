/*
 * Checks, by file name alone and without touching the disk, which names are conflict copies or
 * temporaries of sync engines. Tables of names go through recogniseConflictCopy,
 * recogniseConflictCopyOfFile and the two temporary-name checks, and each case carries the answer
 * expected. Look-alikes matter as much as real copies: a name wrongly recognised would keep a
 * proper entry file from being treated as a record.
 */
#include "core/sync/conflict_copies.h"
#include "core/util/file_env.h"

#include <gtest/gtest.h>

namespace {

const char* kId = "4b1c0f5e-2d7a-4f55-9c1e-0d9a7b3e6a11";

// One file name with the parts expected from it. The record id doubles as the switch between the
// two kinds of case, so a genuine copy must not be listed with an empty id.
struct NameCase
{
    QString fileName;
    // Empty when the name is no conflict copy.
    QString recordId;
    QString engine;
    QString device;
};

// GoogleTest finds this overload by the argument's type and prints the file name for a failing
// case, in place of the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.fileName.toStdString();
}

class ConflictCopyNameTest : public ::testing::TestWithParam<NameCase>
{ };

TEST_P(ConflictCopyNameTest, TheNameGivesTheRecordTheEngineAndTheComputer)
{
    const NameCase& c = GetParam();
    const auto name = recogniseConflictCopy(c.fileName);
    if (c.recordId.isEmpty()) {
        // The streamed part is evaluated only when the expectation fails, that is, when a name was
        // returned, so reading its record id here does not touch an empty result.
        EXPECT_FALSE(name) << "taken for a copy of " << name->recordId.toStdString();
        return;
    }
    ASSERT_TRUE(name);
    EXPECT_EQ(name->recordId, c.recordId);
    EXPECT_EQ(name->engine, c.engine);
    EXPECT_EQ(name->device, c.device);
}

const QString id = QString::fromLatin1(kId);

// Leaves the record id empty, which the test reads as a name that must be rejected.
NameCase notACopy(const QString& fileName)
{
    return { fileName, {}, {}, {} };
}

// The device stays empty for the patterns that name no computer. Where the name has two
// possessives in a row, only the last one belongs to the pattern and the first stays part of the
// device.
INSTANTIATE_TEST_SUITE_P(
    EachEngine, ConflictCopyNameTest,
    ::testing::Values(
        NameCase { id + ".sync-conflict-20261216-002519-6PVUTAB.dat", id, "Syncthing", "6PVUTAB" },
        NameCase { "plain-id.sync-conflict-20270101-235959-ABCDEF7.dat", "plain-id", "Syncthing", "ABCDEF7" },
        NameCase { id + " (Anna's Laptop's conflicted copy 2026-12-16).dat", id, "Dropbox", "Anna's Laptop" },
        NameCase { id + " (conflicted copy 2026-12-16 002519).dat", id, "Nextcloud", "" },
        NameCase { id + " (conflict 2026-12-16 002519).dat", id, "Nextcloud", "" },
        NameCase { id + "_conflict-20261216-002519.dat", id, "ownCloud", "" }));

// Many of these differ from a real copy in one detail, such as a date with seven digits,
// lower-case device letters or a path in front, so that loosening one part of a pattern shows up
// as a failure.
INSTANTIATE_TEST_SUITE_P(
    LookAlikes, ConflictCopyNameTest,
    ::testing::Values(
        // Entry files whose ids merely hold the word.
        notACopy("conflict.dat"), notACopy("my-conflict-notes.dat"), notACopy("a_conflict.dat"),
        notACopy("a (conflict).dat"), notACopy("a (conflicted copy).dat"),
        notACopy("a_conflict-notes.dat"),
        // No id before the engine's suffix, or a hidden one.
        notACopy(".sync-conflict-20261216-002519-6PVUTAB.dat"),
        notACopy(" (conflicted copy 2026-12-16).dat"),
        notACopy("..sync-conflict-20261216-002519-6PVUTAB.dat"),
        // A path, not a name; another extension; a mangled date or device.
        notACopy("note/" + id + ".sync-conflict-20261216-002519-6PVUTAB.dat"),
        notACopy("..\\" + id + ".sync-conflict-20261216-002519-6PVUTAB.dat"),
        notACopy(id + ".sync-conflict-20261216-002519-6PVUTAB.txt"),
        notACopy(id + ".sync-conflict-20261216-002519-6PVUTAB.dat.tmp"),
        notACopy(id + ".sync-conflict-2026121-002519-6PVUTAB.dat"),
        notACopy(id + ".sync-conflict-20261216-002519-6pvutab.dat"),
        notACopy(id + ".dat")));

// Works for files of any type: the marker is cut out and the extension kept, so a marked report
// with .pdf gives report.pdf, and README without an extension stays README. A name with a leading
// dot is rejected even though it has a full marker.
TEST(ConflictCopyOfFileTest, AnyFilesCopyNamesTheFileItIsASecondVersionOf)
{
    const struct
    {
        QString fileName;
        // Empty when the name is no conflict copy.
        QString originalName;
        QString engine;
        QString device;
    } cases[] = {
        { "report.sync-conflict-20261216-002519-6PVUTAB.pdf", "report.pdf", "Syncthing", "6PVUTAB" },
        { "README.sync-conflict-20261216-002519-ABCDEF7", "README", "Syncthing", "ABCDEF7" },
        { "My report (Anna's conflicted copy 2026-12-16).docx", "My report.docx", "Dropbox", "Anna" },
        { "photo (conflicted copy 2026-12-16 002519).jpg", "photo.jpg", "Nextcloud", "" },
        { "scan_conflict-20261216-002519.png", "scan.png", "ownCloud", "" },
        { "conflict-resolution.pdf", "", "", "" },
        { ".report.sync-conflict-20261216-002519-6PVUTAB.pdf", "", "", "" },
        { "report.pdf", "", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        const auto copy = recogniseConflictCopyOfFile(c.fileName);
        if (c.originalName.isEmpty()) {
            EXPECT_FALSE(copy);
            continue;
        }
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->originalName, c.originalName);
        EXPECT_EQ(copy->engine, c.engine);
        EXPECT_EQ(copy->device, c.device);
    }
}

// The two flags are separate because own temporaries are a subset: the table has names that are
// temporary but not own, and none that are own but not temporary.
struct TemporaryCase
{
    QString fileName;
    bool temporary;
    bool own;
};

void PrintTo(const TemporaryCase& c, std::ostream* os)
{
    *os << c.fileName.toStdString();
}

class TemporaryNameTest : public ::testing::TestWithParam<TemporaryCase>
{ };

TEST_P(TemporaryNameTest, SyncEnginesTemporariesAreNeitherEntryFilesNorOursToRemove)
{
    const TemporaryCase& c = GetParam();
    EXPECT_EQ(isTemporaryFileName(c.fileName), c.temporary);
    EXPECT_EQ(isOwnTemporaryFileName(c.fileName), c.own);
}

// Position counts: the engine's marker at the start makes a temporary, while the same marker
// inside x~syncthing~.dat does not. The extension .tmp alone is not enough either, as x.tmp shows.
INSTANTIATE_TEST_SUITE_P(
    Names, TemporaryNameTest,
    ::testing::Values(TemporaryCase { ".x.dat.1234-0000abcd.tmp", true, true },
                      TemporaryCase { ".syncthing.x.dat.tmp", true, false },
                      TemporaryCase { "~syncthing~x.dat.tmp", true, false },
                      TemporaryCase { ".~x.dat", true, false }, TemporaryCase { ".~lock.x.dat#", true, false },
                      TemporaryCase { "x.dat", false, false }, TemporaryCase { "x~syncthing~.dat", false, false },
                      TemporaryCase { "x.tmp", false, false }));

// Ties the function that makes temporary names to the one that recognises them. If they drifted
// apart, leftovers would no longer be swept.
TEST(TemporaryPathTest, OurTemporariesAreOwnTemporaries)
{
    const QString path = temporaryPathFor(QStringLiteral("/set/records/note/x.dat"));
    // Takes the part after the last slash, since the check is on a name and not on a path.
    const QString name = path.section(QLatin1Char('/'), -1);
    EXPECT_TRUE(isOwnTemporaryFileName(name)) << name.toStdString();
}

} // namespace
