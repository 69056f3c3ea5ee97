/*
 * Checks how a record set's name is turned into a folder name, and how a number keeps that folder
 * apart from those that exist or are already taken.
 */
#include "core/app/record_set_folder.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(RecordSetFolderTest, NamesBecomeOneSafePathSegment)
{
    const struct
    {
        const char* name;
        const char* folder;
    } cases[] = {
        { "Work", "Work" },
        { "  Client   ACME  ", "Client ACME" },
        { "../../etc", "etc" },
        { "a/b\\c:d*e?f\"g<h>i|j", "a-b-c-d-e-f-g-h-i-j" },
        { ".hidden", "hidden" },
        { "tab\there\nline", "tab-here-line" },
        { "ends with dots...", "ends with dots" },
        { "Journal 2026 — Zürich", "Journal 2026 — Zürich" },
        { "", "Record Set" },
        { "...", "Record Set" },
        { "///", "Record Set" },
    };
    // Names with nothing usable left, such as "..." or "///", fall back to "Record Set" instead of
    // an empty segment.
    for (const auto& c : cases)
        EXPECT_EQ(safeFolderName(QString::fromUtf8(c.name)), QString::fromUtf8(c.folder)) << c.name;
    // Longer names are cut to 64 characters.
    EXPECT_EQ(safeFolderName(QString(200, u'x')).size(), 64);
}

TEST(RecordSetFolderTest, AFolderOnDiskOrInUseGetsANumber)
{
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString base = parent.filePath(QStringLiteral("Work"));
    EXPECT_EQ(recordSetFolderFor(QStringLiteral("Work"), parent.path(), {}), base);
    QDir().mkpath(base);
    EXPECT_EQ(recordSetFolderFor(QStringLiteral("Work"), parent.path(), {}), base + QStringLiteral(" 2"));
    // "Work" is on disk and "Work 2" is only in the list of used folders; its trailing slash must
    // not hide the match, so 3 is next.
    EXPECT_EQ(recordSetFolderFor(QStringLiteral("Work"), parent.path(), { base + QStringLiteral(" 2/") }),
              base + QStringLiteral(" 3"));
}
