#include "core/sync/entry_file_scan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using ::testing::ElementsAre;
using ::testing::Field;

namespace {

void writeFile(const QString& path)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// A folder of many files is statted in parts on several threads; the paths must still come whole and
// in the byte order the index keeps its file states in, across folders whose names differ in a
// character that sorts around "/".
TEST(EntryFileScanTest, EveryEntryFileIsListedOnceInTheByteOrderOfItsPath)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString root = directory.path();
    std::vector<std::string> expected { "a-b/x.dat", "a.dat", "a/x.dat", "ab.dat" };
    for (int i = 1500; i > 0; --i)
        expected.push_back(
            QStringLiteral("note/%1.dat").arg(i * 7919 % 100000, 5, 10, QLatin1Char('0')).toStdString());
    for (const std::string& path : expected)
        writeFile(root + QLatin1Char('/') + QString::fromStdString(path));
    writeFile(root + "/note/not-an-entry.txt");
    ASSERT_TRUE(QDir().mkpath(root + "/note/folder.dat"));
    ASSERT_TRUE(QFile::link(root + "/a.dat", root + "/note/link.dat"));

    std::vector<SkippedPath> skipped;
    const std::vector<ScannedFile> files = scanEntryFiles(root, &skipped);

    std::sort(expected.begin(), expected.end());
    std::vector<std::string> listed;
    for (const ScannedFile& file : files)
        listed.push_back(file.relativePath);
    EXPECT_EQ(listed, expected);
    EXPECT_THAT(skipped, ElementsAre(Field(&SkippedPath::relativePath, QStringLiteral("note/folder.dat")),
                                     Field(&SkippedPath::relativePath, QStringLiteral("note/link.dat"))));
}

} // namespace
