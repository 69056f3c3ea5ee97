#include "core/store/text_file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

class EntryFileTest : public ::testing::Test
{
protected:
    void SetUp() override { QDir().mkpath(QFileInfo(filePath()).absolutePath()); }

    QString filePath() const { return _dir.filePath(QStringLiteral("note/abc.dat")); }

    QByteArray bytes() const
    {
        QFile file(filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QByteArray indexText() const { return bytes().left(1024).trimmed(); }

    void writeRaw(const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(filePath()).absolutePath());
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QTemporaryDir _dir;
};

const QByteArray kSeparator("\n<!*****************!>\n");

TEST_F(EntryFileTest, OpeningAMissingFileCreatesNothingUntilTheFirstChange)
{
    {
        TextFileSystem file(filePath());
        EXPECT_FALSE(file.exists());
        EXPECT_FALSE(file.readEntry(QStringLiteral("record")).has_value());
    }
    EXPECT_FALSE(QFileInfo::exists(filePath()));

    TextFileSystem file(filePath());
    file.appendEntry(QStringLiteral("record"), QStringLiteral("{}"));
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(bytes(), QByteArray("record:1024:25\n").leftJustified(1024, ' ') + kSeparator + "{}");
    EXPECT_THAT(QDir(QFileInfo(filePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                ::testing::ElementsAre("abc.dat"))
        << "no temporary is left beside it";
}

TEST_F(EntryFileTest, AppendUpdateInPlaceAndAppendBehindOtherEntry)
{
    {
        TextFileSystem file(filePath());
        file.appendEntry(QStringLiteral("record"), QStringLiteral("{}"));
    }
    QByteArray expected = QByteArray("record:1024:25\n").leftJustified(1024, ' ') + kSeparator + "{}";
    EXPECT_EQ(bytes().size(), 1049);
    EXPECT_EQ(bytes(), expected);

    {
        TextFileSystem file(filePath());
        EXPECT_EQ(file.readEntry(QStringLiteral("record")), QStringLiteral("{}"));
        file.addOrUpdateEntry(QStringLiteral("record"), QStringLiteral("{\"a\":1}"));
    }
    EXPECT_EQ(bytes().size(), 1054);
    EXPECT_EQ(indexText(), QByteArray("record:1024:30"));

    {
        TextFileSystem file(filePath());
        file.addOrUpdateEntry(QStringLiteral("image"), QStringLiteral("abc"));
        file.addOrUpdateEntry(QStringLiteral("record"), QStringLiteral("{}"));
    }
    EXPECT_EQ(indexText(), QByteArray("record:1080:25\nimage:1054:26"));
    const QByteArray all = bytes();
    EXPECT_EQ(all.size(), 1080 + 25);
    // The first entry stays behind, unreferenced.
    EXPECT_EQ(all.mid(1024, 30), kSeparator + "{\"a\":1}");
    EXPECT_EQ(all.mid(1054, 26), kSeparator + "abc");

    TextFileSystem file(filePath());
    EXPECT_EQ(file.readEntry(QStringLiteral("record")), QStringLiteral("{}"));
    EXPECT_EQ(file.readEntry(QStringLiteral("image")), QStringLiteral("abc"));
}

TEST_F(EntryFileTest, ShorterUpdateKeepsLengthAndNextWriteAppends)
{
    {
        TextFileSystem file(filePath());
        file.addOrUpdateEntry(QStringLiteral("record"), QStringLiteral("0123456789"));
        file.addOrUpdateEntry(QStringLiteral("record"), QStringLiteral("ab"));
    }
    EXPECT_EQ(bytes().size(), 1024 + 23 + 10);
    EXPECT_EQ(indexText(), QByteArray("record:1024:25"));
    {
        TextFileSystem file(filePath());
        EXPECT_EQ(file.readEntry(QStringLiteral("record")), QStringLiteral("ab"));
        file.addOrUpdateEntry(QStringLiteral("record"), QStringLiteral("cd"));
    }
    EXPECT_EQ(indexText(), QByteArray("record:1057:25"));
}

TEST_F(EntryFileTest, ContentRoundTripsByteExact)
{
    const QString cases[] = {
        QStringLiteral("Grüße, 日本語 and emoji 🙂"),
        QString::fromLatin1(kSeparator) + QStringLiteral("inside") + QString::fromLatin1(kSeparator),
        QStringLiteral("line\nbreaks\r\nand\ttabs"),
    };
    for (const QString& content : cases) {
        QFile::remove(filePath());
        {
            TextFileSystem file(filePath());
            file.addOrUpdateEntry(QStringLiteral("record"), content);
        }
        const qint64 byteLength = content.toUtf8().size();
        EXPECT_EQ(indexText(), QByteArray("record:1024:") + QByteArray::number(23 + byteLength));
        EXPECT_EQ(bytes().size(), 1024 + 23 + byteLength);
        TextFileSystem file(filePath());
        EXPECT_EQ(file.readEntry(QStringLiteral("record")), content);
    }
}

TEST_F(EntryFileTest, EmptyNameOrContentIsRefusedAndNothingWritten)
{
    TextFileSystem file(filePath());
    for (const auto& [name, content] : { std::pair { QString(), QStringLiteral("x") },
                                         std::pair { QStringLiteral("record"), QString() } }) {
        try {
            file.addOrUpdateEntry(name, content);
            FAIL() << "expected an argument error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Name and content cannot be empty");
        }
    }
    file.close();
    EXPECT_FALSE(QFileInfo::exists(filePath()));
}

TEST_F(EntryFileTest, IndexOverflowKeepsTheOldBlock)
{
    TextFileSystem file(filePath());
    file.appendEntry(QStringLiteral("record"), QStringLiteral("x"));
    const QByteArray blockBefore = bytes().left(1024);
    EXPECT_THROW(file.appendEntry(QString(1100, QLatin1Char('n')), QStringLiteral("y")), std::out_of_range);
    file.close();
    EXPECT_EQ(bytes().left(1024), blockBefore);
}

TEST_F(EntryFileTest, MalformedIndexLineNamesTheFile)
{
    writeRaw(QByteArray("record:abc:25\n").leftJustified(1024, ' '));
    try {
        TextFileSystem file(filePath());
        FAIL() << "expected an error";
    } catch (const EntryFileError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(filePath()));
    }
}

TEST_F(EntryFileTest, IndexLinesAllowBlanksAndLastDuplicateWins)
{
    writeRaw(QByteArray("record: 1024 : 25\nrecord:1049:24\n\nignored:1:1\n").leftJustified(1024, ' ')
             + kSeparator + "{}" + kSeparator + "x");
    TextFileSystem file(filePath());
    EXPECT_EQ(file.readEntry(QStringLiteral("record")), QStringLiteral("x"));
    EXPECT_FALSE(file.readEntry(QStringLiteral("ignored")).has_value());
}

TEST_F(EntryFileTest, ShortFileIsRepairedBeforeWriting)
{
    writeRaw(QByteArray());
    {
        TextFileSystem file(filePath());
        EXPECT_FALSE(file.readEntry(QStringLiteral("record")).has_value());
        file.addOrUpdateEntry(QStringLiteral("record"), QStringLiteral("{}"));
    }
    EXPECT_EQ(bytes(), QByteArray("record:1024:25\n").leftJustified(1024, ' ') + kSeparator + "{}");
}

// The one-read path of listings must find what an opened file finds, whatever the file holds.
TEST_F(EntryFileTest, ReadingOnceAgreesWithTheOpenedFile)
{
    const auto block = [](const char* lines) { return QByteArray(lines).leftJustified(1024, ' '); };
    const QByteArray large(40'000, 'x');
    const struct
    {
        const char* what;
        std::optional<QByteArray> content;
    } cases[] = {
        { "missing file", std::nullopt },
        { "empty file", QByteArray() },
        { "blank index block", block("") },
        { "one entry", block("record:1024:25\n") + kSeparator + "{}" },
        { "entry behind another",
          block("image:1024:24\nrecord:1048:25\n") + kSeparator + "i" + kSeparator + "{}" },
        { "entry past the first read", block("record:1024:40023\n") + kSeparator + large },
        { "length past the end", block("record:1024:999999999999\n") + kSeparator + "{}" },
        { "large length past the end", block("record:1024:999999999999\n") + kSeparator + large },
        { "offset past the end", block("record:5000:10\n") + kSeparator + "{}" },
        { "offset and length at the limit", block("record:9223372036854775807:9223372036854775807\n") },
        { "entry without separator", block("record:1024:2\n") + "{}" },
        { "no record entry", block("image:1024:24\n") + kSeparator + "i" },
        { "cut inside the index block", QByteArray("record:1024:25\n   ") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(filePath());
        if (c.content)
            writeRaw(*c.content);
        TextFileSystem opened(filePath());
        const auto expected = opened.readEntry(QStringLiteral("record"));
        const auto once = TextFileSystem::readEntryOnce(filePath(), QStringLiteral("record"));
        EXPECT_EQ(once.fileExists, opened.exists());
        ASSERT_EQ(once.entry.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(QString::fromUtf8(*once.entry), *expected);
        }
    }
}

TEST_F(EntryFileTest, ReadingOnceReportsWhatCannotBeRead)
{
    writeRaw(QByteArray("record:abc:25\n").leftJustified(1024, ' '));
    EXPECT_THROW(TextFileSystem::readEntryOnce(filePath(), QStringLiteral("record")), EntryFileError);

    QFile::remove(filePath());
    QDir().mkpath(filePath());
    EXPECT_THROW(TextFileSystem::readEntryOnce(filePath(), QStringLiteral("record")), EntryFileError);
}

} // namespace
