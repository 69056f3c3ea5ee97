/*
 * Checks the entry file format byte by byte: a 1024-byte index block of name:offset:length lines
 * padded with spaces, then the entries, each behind a separator. Tests either write through
 * TextFileSystem and compare the raw file, or write raw bytes and read them through it. Offsets
 * count from the start of the file and lengths include the separator. Besides the layout they
 * cover old and damaged files, refused changes that must leave the file as it was, and the static
 * one-read functions, which have to agree with an opened file.
 */
#include "core/store/text_file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

class EntryFileTest : public ::testing::Test
{
protected:
    // Creates the note directory but not the file, so each test starts with a missing entry file.
    void SetUp() override { QDir().mkpath(QFileInfo(filePath()).absolutePath()); }

    QString filePath() const { return _dir.filePath(QStringLiteral("note/abc.dat")); }

    // Reads the file from disk, past any TextFileSystem object. If it cannot be opened the check
    // fails without stopping the test, and the result is empty.
    QByteArray bytes() const
    {
        QFile file(filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Cuts off the padding and the last line break, leaving the index lines alone.
    QByteArray indexText() const { return bytes().left(1024).trimmed(); }

    // Replaces the whole file, so a test can set up layouts that the class itself would not write.
    void writeRaw(const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(filePath()).absolutePath());
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Removed with its contents when the fixture is destroyed, so tests do not see each other's
    // files.
    QTemporaryDir _dir;
};

// Spelled out here instead of taken from TextFileSystem, so that a change to the separator on disk
// makes these tests fail. It is 23 bytes long, which all lengths below include: "{}" is listed as
// 25.
const QByteArray kSeparator("\n<!*****************!>\n");

TEST_F(EntryFileTest, OpeningAMissingFileCreatesNothingUntilTheFirstChange)
{
    {
        TextFileSystem file(filePath());
        EXPECT_FALSE(file.exists());
        EXPECT_FALSE(file.readEntry(QStringLiteral("record")).has_value());
    }
    // Opening, reading and closing together have left no file behind.
    EXPECT_FALSE(QFileInfo::exists(filePath()));

    TextFileSystem file(filePath());
    file.appendEntry(QStringLiteral("record"), QStringLiteral("{}"));
    EXPECT_TRUE(file.exists());
    // The first entry starts right behind the index block at 1024, and its length is 23 for the
    // separator plus 2 for the content.
    EXPECT_EQ(bytes(), QByteArray("record:1024:25\n").leftJustified(1024, ' ') + kSeparator + "{}");
    // Hidden files are listed too, so a temporary with a leading dot would be noticed.
    EXPECT_THAT(QDir(QFileInfo(filePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                ::testing::ElementsAre("abc.dat"))
        << "no temporary is left beside it";
}

TEST_F(EntryFileTest, EveryChangeLaysOutOnlyTheNamedEntriesInIndexOrder)
{
    {
        TextFileSystem file(filePath());
        file.appendEntry(QStringLiteral("record"), QStringLiteral("{}"));
    }
    EXPECT_EQ(bytes(), QByteArray("record:1024:25\n").leftJustified(1024, ' ') + kSeparator + "{}");

    {
        TextFileSystem file(filePath());
        EXPECT_EQ(file.readEntry(QStringLiteral("record")), QStringLiteral("{}"));
        // The record grows to 30 bytes, which puts the image at 1054. When the record shrinks back
        // to 25, the image has to move to 1049 and its index line has to follow.
        file.addOrUpdateEntry(QStringLiteral("record"), QStringLiteral("{\"a\":1}"));
        file.addOrUpdateEntry(QStringLiteral("image"), QStringLiteral("abc"));
        file.addOrUpdateEntry(QStringLiteral("record"), QStringLiteral("{}"));
    }
    EXPECT_EQ(bytes(),
              QByteArray("record:1024:25\nimage:1049:26\n").leftJustified(1024, ' ') + kSeparator + "{}"
                  + kSeparator + "abc");

    // A new object reads the index from disk, so nothing remembered from the writes can hide an
    // error.
    TextFileSystem file(filePath());
    EXPECT_EQ(file.readEntry(QStringLiteral("record")), QStringLiteral("{}"));
    EXPECT_EQ(file.readEntry(QStringLiteral("image")), QStringLiteral("abc"));
}

// Deleted words must not stay readable on disk, whichever entry shrinks and whatever layout the
// file had before.
TEST_F(EntryFileTest, NoChangeLeavesEarlierBytesBehind)
{
    // These 22 bytes plus the separator make 45, the distance by which the old layouts below shift
    // whatever follows.
    const QByteArray secret("words the user deleted");
    // In the second case the image lies before the record although the index names the record
    // first. After the change the data follows the index: record at 1024, image at 1049.
    const struct
    {
        const char* name;
        QByteArray before;
        QString entry;
        QString content;
        QByteArray after;
    } cases[] = {
        { "the only entry shrinks",
          QByteArray("record:1024:45\n").leftJustified(1024, ' ') + kSeparator + secret, QStringLiteral("record"),
          QStringLiteral("ab"), QByteArray("record:1024:25\n").leftJustified(1024, ' ') + kSeparator + "ab" },
        { "an earlier version between two entries",
          QByteArray("record:1094:25\nimage:1069:25\n").leftJustified(1024, ' ') + kSeparator + secret
              + kSeparator + "im" + kSeparator + "{}",
          QStringLiteral("image"), QStringLiteral("jpg"),
          QByteArray("record:1024:25\nimage:1049:26\n").leftJustified(1024, ' ') + kSeparator + "{}" + kSeparator
              + "jpg" },
        { "unreferenced bytes of an older writer",
          QByteArray("record:1069:25\n").leftJustified(1024, ' ') + kSeparator + secret + kSeparator + "{}",
          QStringLiteral("image"), QStringLiteral("x"),
          QByteArray("record:1024:25\nimage:1049:24\n").leftJustified(1024, ' ') + kSeparator + "{}" + kSeparator
              + "x" },
        { "bytes after the last entry",
          QByteArray("record:1024:25\n").leftJustified(1024, ' ') + kSeparator + "{}" + secret,
          QStringLiteral("record"), QStringLiteral("[]"),
          QByteArray("record:1024:25\n").leftJustified(1024, ' ') + kSeparator + "[]" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRaw(c.before);
        {
            // The scope closes the file before its bytes are compared.
            TextFileSystem file(filePath());
            file.addOrUpdateEntry(c.entry, c.content);
        }
        EXPECT_EQ(bytes(), c.after);
        // Also looks for the deleted words directly, in case an expected layout above should ever
        // contain them.
        EXPECT_FALSE(bytes().contains(secret));
    }
}

// An entry read by the index block reads the same after another entry is written, whatever the
// older file looked like.
TEST_F(EntryFileTest, OldLayoutsReadTheSameAfterARewrite)
{
    const QByteArray tail = kSeparator + "{\"t\":1}";
    // In the first layout the entries overlap: image covers the first three letters, record five
    // letters from the seventh on, and photo asks for 999 bytes where 10 are left. In the last
    // layout the record points into the index block itself.
    const QByteArray layouts[] = {
        // An entry inside the index block's padding, one without its separator, one cut short by the
        // end of the file.
        QByteArray("record:1030:5\nimage:1024:3\nphoto:1040:999\n").leftJustified(1024, ' ') + "abcdefghijklmno"
            + "pqrstuvwxyz",
        QByteArray("image:1024:2\nrecord:1026:30\n").leftJustified(1024, ' ') + "xy" + tail,
        QByteArray("record:0:6\n").leftJustified(1024, ' '),
    };
    for (const QByteArray& layout : layouts) {
        writeRaw(layout);
        // Holds what the old layout gives for each name, including no value at all, as the measure
        // for the rewritten file.
        std::vector<std::pair<QString, std::optional<QString>>> before;
        {
            TextFileSystem file(filePath());
            for (const auto& [name, location] : file.index())
                before.emplace_back(name, file.readEntry(name));
            // Adding an unrelated entry lays out the whole file anew, so the old entries move as
            // well.
            file.addOrUpdateEntry(QStringLiteral("added"), QStringLiteral("new"));
        }
        TextFileSystem file(filePath());
        for (const auto& [name, content] : before)
            EXPECT_EQ(file.readEntry(name), content) << name.toStdString();
        EXPECT_EQ(file.readEntry(QStringLiteral("added")), QStringLiteral("new"));
    }
}

TEST_F(EntryFileTest, ContentRoundTripsByteExact)
{
    // The second text starts and ends with the separator itself. It comes back whole only if
    // entries are found by offset and length, and if no more than the leading separator is taken
    // off.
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
        // Lengths in the file count UTF-8 bytes and not QChars: "Grüße" has five characters but
        // takes seven bytes.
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
    // One pair has an empty name, the other empty content; both must give the same message.
    for (const auto& [name, content] : { std::pair { QString(), QStringLiteral("x") },
                                         std::pair { QStringLiteral("record"), QString() } }) {
        try {
            file.addOrUpdateEntry(name, content);
            FAIL() << "expected an argument error";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Name and content cannot be empty");
        }
    }
    // Closing must not write anything either, so the check for the file comes after it.
    file.close();
    EXPECT_FALSE(QFileInfo::exists(filePath()));
}

TEST_F(EntryFileTest, IndexOverflowKeepsTheOldFile)
{
    TextFileSystem file(filePath());
    file.appendEntry(QStringLiteral("record"), QStringLiteral("x"));
    const QByteArray before = bytes();
    // The name alone is longer than the 1024 bytes of the index block, so its line cannot fit.
    EXPECT_THROW(file.appendEntry(QString(1100, QLatin1Char('n')), QStringLiteral("y")), std::out_of_range);
    // The refused entry must not disturb the object's own index, so the earlier entry still reads
    // through the same object.
    EXPECT_EQ(file.readEntry(QStringLiteral("record")), QStringLiteral("x"));
    file.close();
    EXPECT_EQ(bytes(), before);
}

TEST_F(EntryFileTest, MalformedIndexLineNamesTheFile)
{
    // The offset is not a number. The error comes from the constructor, before an entry is asked
    // for.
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
    // The second record line points to 1024 + 25 = 1049, where the separator and "x" take 24
    // bytes. The line after the blank one must not give an entry.
    writeRaw(QByteArray("record: 1024 : 25\nrecord:1049:24\n\nignored:1:1\n").leftJustified(1024, ' ')
             + kSeparator + "{}" + kSeparator + "x");
    TextFileSystem file(filePath());
    EXPECT_EQ(file.readEntry(QStringLiteral("record")), QStringLiteral("x"));
    EXPECT_FALSE(file.readEntry(QStringLiteral("ignored")).has_value());
}

TEST_F(EntryFileTest, AnyWhitespaceMayPadTheIndex)
{
    // A no-break space and the ASCII controls after the last line, then the usual spaces.
    writeRaw(QByteArray("record:1024:24\n\xC2\xA0\t\r\v\f\n").leftJustified(1024, ' ') + kSeparator + "x");
    TextFileSystem file(filePath());
    EXPECT_EQ(file.readEntry(QStringLiteral("record")), QStringLiteral("x"));
    const auto once = TextFileSystem::readEntriesOnce(filePath(), { QStringLiteral("record") });
    EXPECT_EQ(once.entries.front(), QByteArray("x"));
}

TEST_F(EntryFileTest, ShortFileIsRepairedBeforeWriting)
{
    // An empty file has no index block at all. It reads as a file without entries, and the first
    // write has to add the full 1024 bytes so that the offset is right.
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
    // Pads index lines to a full block. leftJustified does not shorten longer text, so the lines
    // have to stay below 1024 bytes.
    const auto block = [](const char* lines) { return QByteArray(lines).leftJustified(1024, ' '); };
    // With the separator this makes an entry of 40023 bytes, so a record behind it starts at 1024
    // + 40023 = 41047.
    const QByteArray large(40'000, 'x');
    // The cases vary where the entry lies and how far its index line can be believed. In the one
    // at the limit both numbers are the largest signed 64-bit value, so adding offset and length
    // would overflow. In the last one the file ends before offset 1024.
    const struct
    {
        const char* what;
        // No value means that no file is created, which differs from an empty file: fileExists has
        // to tell them apart.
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
        { "record behind an image past the first read",
          block("image:1024:40023\nrecord:41047:25\n") + kSeparator + large + kSeparator + "{}" },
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
        // Stops the test on a mismatch, because the value is used right after it.
        ASSERT_EQ(once.entry.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(QString::fromUtf8(*once.entry), *expected);
        }
        // Results come back in the order of the names asked for, whatever the order in the index;
        // some cases list the record first, others the image.
        const QStringList names { QStringLiteral("image"), QStringLiteral("record") };
        const auto both = TextFileSystem::readEntriesOnce(filePath(), names);
        EXPECT_EQ(both.fileExists, opened.exists());
        ASSERT_EQ(both.entries.size(), 2U);
        for (qsizetype i = 0; i < names.size(); ++i) {
            const auto expectedEntry = opened.readEntry(names.at(i));
            const auto& entry = both.entries.at(static_cast<size_t>(i));
            ASSERT_EQ(entry.has_value(), expectedEntry.has_value()) << names.at(i).toStdString();
            if (expectedEntry) {
                EXPECT_EQ(QString::fromUtf8(*entry), *expectedEntry);
            }
        }
    }
}

TEST_F(EntryFileTest, ReadingOnceReportsWhatCannotBeRead)
{
    // A broken index line is an error here too and must not pass for a missing entry.
    writeRaw(QByteArray("record:abc:25\n").leftJustified(1024, ' '));
    EXPECT_THROW(TextFileSystem::readEntryOnce(filePath(), QStringLiteral("record")), EntryFileError);

    QFile::remove(filePath());
    // Creates a directory under the name of the entry file. Something exists at the path but
    // cannot be read as a file, so it must not be reported as missing.
    QDir().mkpath(filePath());
    EXPECT_THROW(TextFileSystem::readEntryOnce(filePath(), QStringLiteral("record")), EntryFileError);
}

// A file over the limit is refused by both readers before anything is read (it is sparse here, so a
// whole read would be seen as all spaces), and no change makes a file over the limit.
TEST_F(EntryFileTest, FilesOverTheSizeLimitAreNeitherReadNorWritten)
{
    writeRaw(QByteArray("record:1024:25\n").leftJustified(1024, ' ') + kSeparator + "{}");
    {
        // Grows the file to one byte over the limit without writing that much data.
        QFile file(filePath());
        ASSERT_TRUE(file.resize(TextFileSystem::kMaxFileSize + 1));
    }
    // Gives the message of the refusal, or "nothing" if the call went through, so that a missing
    // refusal shows up as a readable mismatch.
    const auto refusal = [&](const std::function<void()>& read) {
        try {
            read();
        } catch (const EntryFileError& e) {
            return std::string(e.what());
        }
        return std::string("nothing");
    };
    const std::string expected = "larger than 64 MB";
    EXPECT_THAT(refusal([&] { TextFileSystem::readEntryOnce(filePath(), QStringLiteral("record")); }),
                ::testing::HasSubstr(expected));
    EXPECT_THAT(refusal([&] { TextFileSystem file(filePath()); }), ::testing::HasSubstr(expected));

    writeRaw(QByteArray("record:1024:25\n").leftJustified(1024, ' ') + kSeparator + "{}");
    const QByteArray before = bytes();
    TextFileSystem file(filePath());
    // The content alone is as large as the limit, so the index block and separators push the file
    // over it. The string takes twice that in memory, as a QChar has two bytes.
    const QString tooLarge(TextFileSystem::kMaxFileSize, QLatin1Char('x'));
    EXPECT_THAT(refusal([&] { file.addOrUpdateEntry(QStringLiteral("image"), tooLarge); }),
                ::testing::HasSubstr("would be larger than 64 MB"));
    // After the refusal the object still reads the old record, and once it is closed the file has
    // its old bytes.
    EXPECT_EQ(file.readEntry(QStringLiteral("record")), QStringLiteral("{}"));
    file.close();
    EXPECT_EQ(bytes(), before);
}

} // namespace
