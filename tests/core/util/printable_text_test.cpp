/*
 * Checks how text is made fit to show: printable replaces what cannot be displayed, and elided
 * also limits lines and characters.
 */
#include "core/util/printable_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintableTextTest, ControlAndNonPrintableCharactersAreReplaced)
{
    const QString r(QChar(0xFFFD));
    // A run of control characters becomes one replacement mark, while the two invalid bytes are
    // already two marks after decoding and both stay. Line feeds survive, CRLF shrinks to one, and
    // a tab turns into a space.
    const struct
    {
        QString text;
        QString shown;
    } cases[] = {
        { QStringLiteral("plain text, ünïcödé"), QStringLiteral("plain text, ünïcödé") },
        { QStringLiteral("two\nlines"), QStringLiteral("two\nlines") },
        { QStringLiteral("crlf\r\nand\ttab"), QStringLiteral("crlf\nand tab") },
        { QStringLiteral("bell\a and escape \x1b[31mred"), "bell" + r + " and escape " + r + "[31mred" },
        { QString::fromUtf8("bytes \x01\x02\x03\x7f\xc2\x80 end"), "bytes " + r + " end" },
        { QString::fromUtf8(QByteArray("nul\0here", 8)), "nul" + r + "here" },
        { QString::fromUtf8("invalid \xff\xfe utf-8"), "invalid " + r + r + " utf-8" },
        { QString::fromUtf8("right\xe2\x80\xaeto left"), "right" + r + "to left" },
        { QString::fromUtf8("emoji \xf0\x9f\x98\x80 kept"),
          QString::fromUtf8("emoji \xf0\x9f\x98\x80 kept") },
        { QString(QChar(0xD800)) + QStringLiteral("lone surrogate"), r + "lone surrogate" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(printable_text::printable(c.text), c.shown);
    }
}

TEST(PrintableTextTest, ElidedKeepsAFewLinesAndCharacters)
{
    const QString ellipsis(QChar(0x2026));
    // The ellipsis comes on top of the limit: 30 characters cut to 10 give 11. A cut at 5 leaves
    // "word " and the trailing space goes before the ellipsis. The emoji takes two UTF-16 units,
    // so a limit of 4 after abc would split it, and it is dropped whole.
    const struct
    {
        QString text;
        int maxLines;
        int maxCharacters;
        QString shown;
    } cases[] = {
        { QStringLiteral("short"), 3, 20, QStringLiteral("short") },
        { QStringLiteral("a\nb\nc"), 3, 20, QStringLiteral("a\nb\nc") },
        { QStringLiteral("a\nb\nc\nd\ne"), 3, 20, "a\nb\nc" + ellipsis },
        { QString(30, QLatin1Char('x')), 3, 10, QString(10, QLatin1Char('x')) + ellipsis },
        { QStringLiteral("word \x01\x02 word"), 1, 5, QString("word") + ellipsis },
        { QString::fromUtf8("abc\xf0\x9f\x98\x80"), 1, 4, "abc" + ellipsis },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(printable_text::elided(c.text, c.maxLines, c.maxCharacters), c.shown);
    }
}

} // namespace
