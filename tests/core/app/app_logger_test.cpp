/*
 * Checks the logger by writing through getLogger and reading the result back from the log file,
 * from captured stdout and from the signals of errorNotifier(). The log path and the clock are
 * shared by the whole process, so the fixture sets both before a test and clears them after it.
 * With the clock fixed, whole lines can be compared as literals, timestamps included.
 */
#include "core/app/app_logger.h"
#include "core/app/date_time.h"
#include "support/file_tree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _logPath = _dir.filePath(QStringLiteral("orlyth.log"));
        setLogFilePath(_logPath);
        // Built as local time because log lines show local time: the text 09:30:00.123 then holds
        // in whatever zone the test runs.
        const QDateTime at(QDate(2024, 5, 1), QTime(9, 30, 0, 123), Qt::LocalTime);
        _atMicros = at.toMSecsSinceEpoch() * 1000;
        // Reads _extraMicros at each call, so a test can still change the digits after the
        // milliseconds once SetUp is done.
        date_time::setClock([this] { return _atMicros + _extraMicros; });
    }
    void TearDown() override
    {
        // The clock holds a pointer to this fixture, so it must be dropped before the fixture is
        // destroyed.
        date_time::setClock({});
        setLogFilePath({});
    }
    QByteArray logContent() const
    {
        // A file that cannot be opened reads as empty, so the comparison in the test fails and
        // shows it.
        QFile file(_logPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir _dir;
    QString _logPath;
    qint64 _atMicros = 0;
    qint64 _extraMicros = 0;
};

TEST_F(LoggerTest, LineFormatWithAndWithoutMicroseconds)
{
    // 123 ms plus 456 µs print as .123456; with the extra microseconds back at 0 the fraction
    // stops at .123.
    _extraMicros = 456;
    getLogger(QStringLiteral("KSRecord")).info(QStringLiteral("Hello"));
    _extraMicros = 0;
    getLogger(QStringLiteral("Store")).warning(QStringLiteral("Careful"));
    EXPECT_EQ(logContent(),
              QByteArray("[2024-05-01T09:30:00.123456] [info] [KSRecord] Hello\n"
                         "[2024-05-01T09:30:00.123] [warning] [Store] Careful\n"));
}

TEST_F(LoggerTest, LevelsReachFileAndNotifierAsTheyShould)
{
    // The signal carries the whole formatted line first and the bare message second.
    QSignalSpy spy(&errorNotifier(), &ErrorNotifier::valueChanged);
    const Logger logger = getLogger(QStringLiteral("Main"));
    logger.trace(QStringLiteral("hidden"));
    logger.debug(QStringLiteral("debugging"));
    logger.warning(QStringLiteral("warned"));
    EXPECT_EQ(spy.count(), 0);
    logger.error(QStringLiteral("broken ") + QString::number(_atMicros));
    ASSERT_EQ(spy.count(), 1);
    const QString line = spy.at(0).at(0).toString();
    EXPECT_EQ(line,
              QStringLiteral("[2024-05-01T09:30:00.123] [error] [Main] broken ")
                  + QString::number(_atMicros));
    EXPECT_EQ(errorNotifier().value(), line);
    EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("broken ") + QString::number(_atMicros));
    EXPECT_EQ(errorNotifier().message(), spy.at(0).at(1).toString());

    const QByteArray content = logContent();
    // Trace lines do not even reach the file, while debug lines do.
    EXPECT_FALSE(content.contains("hidden"));
    EXPECT_TRUE(content.contains("[debug] [Main] debugging\n"));
    EXPECT_TRUE(content.endsWith(line.toUtf8() + '\n'));
}

TEST_F(LoggerTest, AnUnwritableLogFileIsReportedOnceAndTheConsoleGoesOn)
{
    const QString blocked = _dir.filePath(QStringLiteral("blocked"));
    // Two ways to fail: the parent directory does not exist, or the path itself is a directory.
    for (const QString& path : { _dir.filePath(QStringLiteral("missing-directory/orlyth.log")), blocked }) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(QDir().mkpath(blocked)) << "a directory where the file should be";
        setLogFilePath(path);
        // Taken after mkpath, so the comparison at the end of the pass would show anything that
        // logging created, such as the missing directory.
        const auto before = snapshotTree(_dir.path());
        QSignalSpy spy(&errorNotifier(), &ErrorNotifier::valueChanged);
        const Logger logger = getLogger(QStringLiteral("Store"));

        testing::internal::CaptureStdout();
        logger.info(QStringLiteral("first"));
        logger.info(QStringLiteral("second"));
        logger.error(QStringLiteral("third"));
        const std::string console = testing::internal::GetCapturedStdout();

        ASSERT_EQ(spy.count(), 2) << "the failure once, then the error line";
        const QString report = spy.at(0).at(1).toString();
        EXPECT_TRUE(
            report.startsWith(QStringLiteral("Cannot open the log file ") + path + QStringLiteral(": ")))
            << report.toStdString();
        EXPECT_TRUE(report.endsWith(QStringLiteral("; log lines go to the console only")));
        EXPECT_EQ(logFileFailure(), report);
        EXPECT_EQ(spy.at(1).at(1).toString(), QStringLiteral("third"));
        for (const char* line :
             { "[info] [Store] first\n", "[info] [Store] second\n", "[error] [Store] third\n" })
            EXPECT_NE(console.find(line), std::string::npos) << line;
        EXPECT_EQ(snapshotTree(_dir.path()), before);
    }
    setLogFilePath(_logPath);
    EXPECT_EQ(logFileFailure(), std::nullopt) << "a new path is tried afresh";
    getLogger(QStringLiteral("Main")).info(QStringLiteral("back"));
    EXPECT_TRUE(logContent().endsWith("[info] [Main] back\n"));
}

TEST_F(LoggerTest, LinesWrittenBeforeACrashAreInTheFile)
{
    // The child is a new run of this test, with a temporary directory of its own: it takes the
    // parent's log path from the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the parent finds the variable unset. The child inherits it and must not overwrite it,
    // or it would log into its own directory and leave the parent's file without lines.
    if (!qEnvironmentVariableIsSet("ORLYTH_TEST_CRASH_LOG"))
        qputenv("ORLYTH_TEST_CRASH_LOG", QFile::encodeName(_logPath));
    // _Exit runs no destructors, so a line that the logger still held back for a later flush would
    // be lost here.
    EXPECT_EXIT(
        {
            setLogFilePath(qEnvironmentVariable("ORLYTH_TEST_CRASH_LOG"));
            const Logger logger = getLogger(QStringLiteral("Main"));
            logger.info(QStringLiteral("one"));
            logger.warning(QStringLiteral("two"));
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    qunsetenv("ORLYTH_TEST_CRASH_LOG");
    // The child ran SetUp too and fixed its clock at the same moment, hence the same timestamps.
    EXPECT_EQ(logContent(),
              QByteArray("[2024-05-01T09:30:00.123] [info] [Main] one\n"
                         "[2024-05-01T09:30:00.123] [warning] [Main] two\n"));
}

} // namespace
