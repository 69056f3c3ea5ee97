#include "core/app/app_logger.h"
#include "core/app/date_time.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _logPath = _dir.filePath(QStringLiteral("orlyth.log"));
        setLogFilePath(_logPath);
        const QDateTime at(QDate(2024, 5, 1), QTime(9, 30, 0, 123), Qt::LocalTime);
        _atMicros = at.toMSecsSinceEpoch() * 1000;
        date_time::setClock([this] { return _atMicros + _extraMicros; });
    }
    void TearDown() override
    {
        date_time::setClock({});
        setLogFilePath({});
    }
    QByteArray logContent() const
    {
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

    const QByteArray content = logContent();
    EXPECT_FALSE(content.contains("hidden"));
    EXPECT_TRUE(content.contains("[debug] [Main] debugging\n"));
    EXPECT_TRUE(content.endsWith(line.toUtf8() + '\n'));
}

TEST_F(LoggerTest, UnwritableLogFileReachesTheCaller)
{
    setLogFilePath(_dir.filePath(QStringLiteral("missing-directory/orlyth.log")));
    EXPECT_THROW(getLogger(QStringLiteral("Main")).info(QStringLiteral("x")), LogFileError);
}

} // namespace
