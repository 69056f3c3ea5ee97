/*
 * Checks that a log stays within its byte limit by moving full files to numbered names, that the
 * oldest lines are dropped, and that errors name the path. Each test writes numbered lines through
 * LogFile into its own temporary directory and reads the files back as raw bytes.
 */
#include "core/app/log_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LogFileTest : public ::testing::Test
{
protected:
    QByteArray content(const QString& path) const
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, just like one without content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QByteArray line(int number) { return QByteArray("[line ") + QByteArray::number(number) + "]\n"; }

    QTemporaryDir _dir;
    QString _path = _dir.filePath(QStringLiteral("orlyth.log"));
};

TEST_F(LogFileTest, RotatesAtTheSizeKeepingTheNewestLinesWhole)
{
    const qint64 maxBytes = 40;
    QByteArray all;
    {
        LogFile log(_path, maxBytes, 3);
        for (int number = 1; number <= 30; ++number) {
            log.append(line(number));
            all += line(number);
        }
    }
    QByteArray kept;
    // Oldest file first, so that joining the parts restores the order of writing.
    for (const char* suffix : { ".3", ".2", ".1", "" }) {
        SCOPED_TRACE(suffix);
        const QByteArray part = content(_path + suffix);
        ASSERT_FALSE(part.isEmpty());
        EXPECT_LE(part.size(), maxBytes);
        EXPECT_TRUE(part.endsWith('\n'));
        kept += part;
    }
    EXPECT_FALSE(QFile::exists(_path + ".4"));
    EXPECT_TRUE(all.endsWith(kept)) << "the four files hold the last lines, in order, unchanged";
    // A file is left only when the next line does not fit, so each of the three full ones holds at
    // least 40 - 10 = 30 bytes.
    EXPECT_GE(kept.size(), 3 * (maxBytes - line(30).size()));
}

TEST_F(LogFileTest, AnExistingFileIsAppendedToAndCountsTowardsItsSize)
{
    const QByteArray earlier = QByteArray("[earlier run]\n").repeated(2);
    {
        QFile file(_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    // 28 earlier bytes plus 9 for the first line make the limit 37: that line just fits, the next
    // one rotates.
    LogFile log(_path, earlier.size() + line(1).size(), 3);
    log.append(line(1));
    EXPECT_EQ(content(_path), earlier + line(1));
    log.append(line(2));
    EXPECT_EQ(content(_path + ".1"), earlier + line(1));
    EXPECT_EQ(content(_path), line(2));
}

TEST_F(LogFileTest, ALineLongerThanTheSizeStillGoesWhole)
{
    LogFile log(_path, 10, 2);
    const QByteArray longLine = QByteArray(50, 'x') + '\n';
    log.append(longLine);
    log.append(line(1));
    EXPECT_EQ(content(_path + ".1"), longLine);
    EXPECT_EQ(content(_path), line(1));
}

TEST_F(LogFileTest, FailuresNameTheFile)
{
    ASSERT_TRUE(QDir().mkpath(_path));
    // The constructor stands outside the try block, so the error has to come from append.
    LogFile log(_path);
    try {
        log.append(line(1));
        FAIL() << "a directory was written to";
    } catch (const LogFileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open the log file " + _path.toStdString() + ": ", 0),
                  0u)
            << e.what();
    }
}

} // namespace
