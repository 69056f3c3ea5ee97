/*
 * Pins what the vCard reader and writer do with exact bytes. A table of small inputs fixes the
 * cards and problems the reader reports, with their line numbers, and randomly damaged cards are
 * sent through reader, writer and reader again. The writer tests look at folding, line ends and
 * escaping, then read the result back to see that nothing changed. CardReader is also run on a
 * device that delivers a few bytes at a time, since its result must not depend on where the input
 * is cut.
 */
#include "core/interop/vcard.h"

#include <QBuffer>
#include <QIODevice>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using ::testing::HasSubstr;

namespace {

// Gives text written with bare \n the CRLF line ends of a vCard. The text ends at the first NUL,
// so input holding one is built as a QByteArray with an explicit length instead.
QByteArray crlf(const char* text)
{
    QByteArray bytes(text);
    bytes.replace("\n", "\r\n");
    return bytes;
}

// The marker text keeps a missing property apart from one that is present but empty.
QString textOf(const vcard::Card& card, const char* name)
{
    const vcard::Property* property = card.first(QString::fromLatin1(name));
    return property ? property->text() : QStringLiteral("<missing>");
}

struct ReaderCase
{
    const char* name;
    QByteArray input;
    int cards;
    // Line and part of the reason of each problem, in order.
    QList<std::pair<int, const char*>> problems;
    // Runs after the number of cards has been asserted, so it may use cards[0] directly when the
    // row expects one. Rows that expect no card leave it empty.
    std::function<void(const QList<vcard::Card>&)> check;
};

TEST(VCardReader, ReadsWhatPhonesAndAddressBooksWrite)
{
    const ReaderCase cases[] = {
        { "folded lines join, a space or a tab removed",
          crlf("BEGIN:VCARD\nVERSION:4.0\nNOTE:one \n two\n\tthree\nEND:VCARD\n"),
          1,
          {},
          [](const QList<vcard::Card>& cards) {
              EXPECT_EQ(cards[0].version, QStringLiteral("4.0"));
              // Just one blank goes with each fold. The space after "one" stands before the break
              // and stays, while the tab before "three" is the fold itself, which gives
              // "twothree".
              EXPECT_EQ(textOf(cards[0], "NOTE"), QStringLiteral("one twothree"));
          } },
        { "a fold inside a UTF-8 sequence",
          QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN:M\xC3\n \xBC") + "ller\nEND:VCARD\n",
          1,
          {},
          [](const QList<vcard::Card>& cards) {
              // The fold falls between C3 and BC, the two bytes of "ü", so lines have to be joined
              // as bytes before the text is decoded.
              EXPECT_EQ(textOf(cards[0], "FN"), QStringLiteral("Müller"));
          } },
        { "2.1 quoted-printable with a charset and a soft line break",
          crlf("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;"
               ";\n"
               "NOTE;ENCODING=QUOTED-PRINTABLE:line one=0D=0Aline two and a soft=\n break\n"
               "TITLE;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:Gr=FC=DFe\nEND:VCARD\n"),
          1,
          {},
          [](const QList<vcard::Card>& cards) {
              const vcard::Property* n = cards[0].first(QStringLiteral("N"));
              ASSERT_NE(n, nullptr);
              // The empty parts after the last name are kept, which makes five components.
              EXPECT_EQ(n->components(),
                        QStringList({ QStringLiteral("Müller"), QStringLiteral("Jürgen"), "", "", "" }));
              // =0D=0A is a real line break in the text. The = at the end of a line is a soft
              // break: it vanishes with its line end, but the space that starts the next line
              // stays, unlike in a fold.
              EXPECT_EQ(textOf(cards[0], "NOTE"), QStringLiteral("line one\r\nline two and a soft break"));
              // The bare QUOTED-PRINTABLE counts as the encoding, and FC and DF are "ü" and "ß" in
              // ISO-8859-1; as UTF-8 they would be invalid.
              EXPECT_EQ(textOf(cards[0], "TITLE"), QStringLiteral("Grüße"));
          } },
        { "grouped properties keep their group",
          crlf("BEGIN:VCARD\nVERSION:3.0\nitem1.EMAIL;type=INTERNET:ann@example.com\n"
               "item1.X-ABLabel:_$!<Other>!$_\nEND:VCARD\n"),
          1,
          {},
          [](const QList<vcard::Card>& cards) {
              const vcard::Property* email = cards[0].first(QStringLiteral("EMAIL"));
              ASSERT_NE(email, nullptr);
              EXPECT_EQ(email->group, QStringLiteral("item1"));
              EXPECT_EQ(email->text(), QStringLiteral("ann@example.com"));
              // Written as X-ABLabel and found as X-ABLABEL, so the case of a property name does
              // not matter. The group is not part of the name either.
              EXPECT_EQ(textOf(cards[0], "X-ABLABEL"), QStringLiteral("_$!<Other>!$_"));
          } },
        { "escaped commas, semicolons, backslashes and line breaks",
          crlf("BEGIN:VCARD\nVERSION:4.0\nNOTE:a\\,b\\;c\\nd\\\\e C:\\temp\nN:O\\;Brien;Pat;;;\nEND:VCARD\n"),
          1,
          {},
          [](const QList<vcard::Card>& cards) {
              EXPECT_EQ(textOf(cards[0], "NOTE"), QStringLiteral("a,b;c\nd\\e C:\\temp"));
              // The value has to be split at bare semicolons before the escapes are removed; the
              // other way round "O;Brien" would fall into two parts.
              EXPECT_EQ(cards[0].first(QStringLiteral("N"))->components().value(0),
                        QStringLiteral("O;Brien"));
          } },
        { "several TEL and EMAIL with types, 2.1's bare ones among them",
          crlf("BEGIN:VCARD\nVERSION:2.1\nTEL;WORK;VOICE:1\nTEL;TYPE=cell:2\nTEL;type=\"HOME,FAX\":3\n"
               "EMAIL;PREF;INTERNET:a@x\nEMAIL;TYPE=work:b@x\nEND:VCARD\n"),
          1,
          {},
          [](const QList<vcard::Card>& cards) {
              const auto tels = cards[0].all(QStringLiteral("TEL"));
              ASSERT_EQ(tels.size(), 3);
              // In version 2.1 a parameter may stand without a name; WORK and VOICE then count as
              // types. Types are compared without regard to case.
              EXPECT_TRUE(tels[0]->hasType(QStringLiteral("work"))
                          && tels[0]->hasType(QStringLiteral("voice")));
              EXPECT_TRUE(tels[1]->hasType(QStringLiteral("CELL")));
              // A quoted list is split at its comma too, and the values keep the case they were
              // written in.
              EXPECT_EQ(tels[2]->parameterValues(QStringLiteral("TYPE")),
                        QStringList({ QStringLiteral("HOME"), QStringLiteral("FAX") }));
              const auto emails = cards[0].all(QStringLiteral("EMAIL"));
              ASSERT_EQ(emails.size(), 2);
              EXPECT_TRUE(emails[0]->hasType(QStringLiteral("pref")));
              EXPECT_EQ(emails[1]->text(), QStringLiteral("b@x"));
          } },
        { "a 2.1 Base64 photo whose lines are not indented, ended by a blank line",
          crlf("BEGIN:VCARD\nVERSION:2.1\nPHOTO;JPEG;ENCODING=BASE64:/9j/4AAQ\nSkZJ\n  "
               "Rg==\n\nFN:Ann\nEND:VCARD\n"),
          1,
          {},
          [](const QList<vcard::Card>& cards) {
              const vcard::Property* photo = cards[0].first(QStringLiteral("PHOTO"));
              ASSERT_NE(photo, nullptr);
              // The bare JPEG must not end up among the encodings.
              EXPECT_EQ(photo->parameterValues(QStringLiteral("ENCODING")),
                        QStringList { QStringLiteral("BASE64") });
              // The value may still hold blanks where lines were joined, so they are removed
              // before comparing; blanks mean nothing in Base64.
              EXPECT_EQ(photo->value.simplified().remove(QLatin1Char(' ')),
                        QStringLiteral("/9j/4AAQSkZJRg=="));
              // The blank line ends the Base64 block. Without that rule FN would be swallowed as
              // more photo data.
              EXPECT_EQ(textOf(cards[0], "FN"), QStringLiteral("Ann"));
          } },
        { "unknown properties are kept",
          crlf("BEGIN:VCARD\nVERSION:3.0\nX-SKYPE;TYPE=work:ann.smith\nEND:VCARD\n"),
          1,
          {},
          [](const QList<vcard::Card>& cards) {
              EXPECT_EQ(textOf(cards[0], "X-SKYPE"), QStringLiteral("ann.smith"));
          } },
        { "a card without END is reported at its BEGIN; the next card is read",
          crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Lost\nBEGIN:VCARD\nVERSION:3.0\nFN:Kept\nEND:VCARD\n"),
          1,
          { { 1, "no END:VCARD before the next card at line 4" } },
          [](const QList<vcard::Card>& cards) {
              // The second BEGIN gives up the open card and starts a new one, so the lost card
              // does not take the next with it.
              EXPECT_EQ(textOf(cards[0], "FN"), QStringLiteral("Kept"));
          } },
        { "a line without a colon breaks its card only",
          crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Bad\nthis is no property\nEND:VCARD\n"
               "BEGIN:VCARD\nVERSION:3.0\nFN:Good\nEND:VCARD\n"),
          1,
          { { 4, "without a colon" } },
          [](const QList<vcard::Card>& cards) {
              // The problem is reported at the bad line, 4, and the rest of that card is passed
              // over until the next BEGIN.
              EXPECT_EQ(textOf(cards[0], "FN"), QStringLiteral("Good"));
          } },
        { "the file ends inside a card",
          crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Cut"),
          0,
          { { 1, "no END:VCARD" } },
          {} },
        { "an empty file", QByteArray(), 0, { { 0, "empty" } }, {} },
        { "only blank lines", QByteArray("\r\n \r\n\n"), 0, { { 0, "empty" } }, {} },
        { "binary garbage",
          QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18),
          0,
          { { 1, "not a vCard" } },
          {} },
        { "broken UTF-8 breaks its card only",
          QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN:Bad \xff\xfe name\nEND:VCARD\n"
                     "BEGIN:VCARD\nVERSION:3.0\nFN:Good\nEND:VCARD\n"),
          1,
          { { 3, "not valid UTF-8 in the FN property" } },
          [](const QList<vcard::Card>& cards) {
              // The line number is that of the property that could not be decoded, here 3, and not
              // that of the card.
              EXPECT_EQ(textOf(cards[0], "FN"), QStringLiteral("Good"));
          } },
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const vcard::ReadResult result = vcard::read(c.input);
        // The counts are asserted because the code below indexes both lists; a wrong count ends
        // the test at this row.
        ASSERT_EQ(result.cards.size(), c.cards);
        ASSERT_EQ(result.problems.size(), c.problems.size());
        for (qsizetype i = 0; i < c.problems.size(); ++i) {
            EXPECT_EQ(result.problems[i].line, c.problems[i].first);
            EXPECT_THAT(result.problems[i].reason.toStdString(), HasSubstr(c.problems[i].second));
        }
        // Calling an empty std::function throws, so rows without a check are skipped here.
        if (c.check)
            c.check(result.cards);
    }
}

// Damaged versions of what phones and address books write: the reader must never fail on them, and
// every card it reads must come back the same through the writer.
TEST(VCardReader, AnyCardItReadsComesBackThroughTheWriter)
{
    // One seed for each version, together covering quoted-printable, Base64 blocks, groups, quoted
    // types, data URIs and folds.
    const QByteArray seeds[] = {
        crlf(
            "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=BCrgen;;;\n"
            "TEL;WORK;VOICE:+49 30 1\nNOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab=\nc\n"
            "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQ\n SkZJRg==\n\nEND:VCARD\n"),
        crlf("BEGIN:VCARD\nVERSION:3.0\nitem1.EMAIL;type=INTERNET;type=pref:a@x\nitem1.X-ABLabel:_$!<Other>!$"
             "_\n"
             "ADR;TYPE=\"work,pref\":;;1 Main St\\, 2nd;Town;;1;Land\nNOTE:x\\ny\\,z\nEND:VCARD\n"),
        crlf("BEGIN:VCARD\nVERSION:4.0\nFN:Zoë\nTEL;VALUE=uri;TYPE=\"voice,cell\":tel:+1\n"
             "PHOTO:data:image/png;base64,iVBORw0KGgo=\nNOTE:long line that goes on and on and on and on and "
             "on\n"
             "  folded here\nEND:VCARD\n"),
    };
    // Characters with a meaning in the syntax, plus a NUL, the first byte of a two-byte UTF-8
    // sequence, a byte that never occurs in UTF-8, and the caret that starts an escape in
    // parameter values.
    const char inserts[] = { '\r', '\n', ' ', ':', ';', '=', '"', ',', '\\', '.', '\0', '\xC3', '\xFF', '^' };
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    QRandomGenerator random(20240501);
    for (int round = 0; round < 3000; ++round) {
        // The rounds take the seeds in turn, so each of the three is damaged 1000 times.
        QByteArray input = seeds[round % std::size(seeds)];
        const int edits = 1 + random.bounded(4);
        for (int e = 0; e < edits; ++e) {
            // bounded needs a range above zero. Four edits remove at most 4 * 8 = 32 bytes, far
            // fewer than any seed has, so the input never becomes empty.
            const qsizetype at = random.bounded(int(input.size()));
            switch (random.bounded(3)) {
            case 0:
                input[at] = inserts[random.bounded(int(std::size(inserts)))];
                break;
            case 1:
                input.insert(at, inserts[random.bounded(int(std::size(inserts)))]);
                break;
            default:
                input.remove(at, 1 + random.bounded(8));
                break;
            }
        }
        // Problems are expected here and not checked. What counts is that reading returns and that
        // the cards it did accept can be written.
        const vcard::ReadResult read = vcard::read(input);
        for (const vcard::Card& card : read.cards) {
            const QByteArray written = vcard::write(card);
            const vcard::ReadResult again = vcard::read(written);
            // From here on the input comes from the writer, so even one problem is a failure.
            ASSERT_TRUE(again.problems.isEmpty()) << again.problems[0].reason.toStdString() << "\n"
                                                  << written.toStdString();
            ASSERT_EQ(again.cards.size(), 1) << written.toStdString();
            const QList<vcard::Property>& back = again.cards[0].properties;
            // Asserted before the loop, which uses one index for both lists.
            ASSERT_EQ(back.size(), card.properties.size()) << written.toStdString();
            for (qsizetype i = 0; i < back.size(); ++i) {
                const vcard::Property& original = card.properties[i];
                EXPECT_EQ(back[i].group, original.group) << written.toStdString();
                EXPECT_EQ(back[i].name, original.name) << written.toStdString();
                // A decoded value may hold a raw line break, for instance from =0D=0A. It cannot
                // stand like that in a line of a card, so the written form differs and the values
                // are not compared.
                const bool hasLineBreak = original.value.contains(QLatin1Char('\r'))
                    || original.value.contains(QLatin1Char('\n'));
                if (!hasLineBreak) {
                    EXPECT_EQ(back[i].value, original.value) << written.toStdString();
                }
            }
        }
    }
}

// Splits written bytes into lines without their CRLF and checks the line ends on the way. A bare
// LF shows up as a line without a final CR, a stray CR as one left inside a line.
QList<QByteArray> physicalLinesOf(const QByteArray& bytes)
{
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    QList<QByteArray> lines = bytes.split('\n');
    // The bytes end with a line end, so split gives an empty last piece that is not a line.
    lines.removeLast();
    for (QByteArray& line : lines) {
        EXPECT_TRUE(line.endsWith('\r')) << "a line ends without CRLF";
        line.chop(1);
        EXPECT_FALSE(line.contains('\r'));
    }
    return lines;
}

TEST(VCardWriter, FoldsAt75OctetsWithoutSplittingACharacter)
{
    // Characters of one octet, a mixture, and four-octet characters alone. The last cannot fill a
    // continuation line: after the leading space, 74 octets hold at most 18 of them, or 72 octets.
    for (const QString& text :
         { QString(200, QLatin1Char('x')), QStringLiteral("Grüße aus Köln, ✓ 😀 ").repeated(12),
           QStringLiteral("😀").repeated(40) }) {
        vcard::Card card;
        card.properties.append(vcard::property(QStringLiteral("NOTE"), vcard::escapeText(text)));
        const QByteArray bytes = vcard::write(card);
        const QList<QByteArray> lines = physicalLinesOf(bytes);
        // Without folding there would be just four lines: BEGIN, VERSION, NOTE and END.
        ASSERT_GT(lines.size(), 4);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The limit leaves out the line end, which physicalLinesOf has already removed, but it
            // counts the space that starts a continuation line.
            EXPECT_LE(lines[i].size(), 75);
            QStringDecoder decoder(QStringConverter::Utf8);
            decoder.decode(lines[i]);
            EXPECT_FALSE(decoder.hasError()) << "line " << i << " splits a character";
        }
        const vcard::ReadResult read = vcard::read(bytes);
        ASSERT_EQ(read.cards.size(), 1);
        // The mixed text has many spaces, also at its end, so a fold that added or dropped a blank
        // would show here.
        EXPECT_EQ(read.cards[0].first(QStringLiteral("NOTE"))->text(), text);
    }
}

// Hands over a few bytes at a time, as a pipe or a slow disk may.
class TrickleDevice final : public QIODevice
{
public:
    explicit TrickleDevice(QByteArray bytes)
        : _bytes(std::move(bytes))
    {
        // Opened here, so that a reader can be given the device as soon as it exists.
        open(QIODevice::ReadOnly);
    }
    // A sequential device has no size or position to rely on, so the reader has to go on reading
    // until nothing more comes.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 size) override
    {
        // The smallest of what is asked for, seven bytes and what is left. Ten bytes are handed
        // over as 7, then 3, then 0.
        const qint64 count = std::min({ size, qint64(7), qint64(_bytes.size() - _position) });
        std::copy_n(_bytes.constData() + _position, count, data);
        _position += count;
        return count;
    }
    // QIODevice requires this method; the device is for reading, so writing fails.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray _bytes;
    // Index of the next byte to hand over. It never passes the size, because readData takes no
    // more than what is left.
    qsizetype _position = 0;
};

// Reads until the reader has nothing more and flattens cards and problems, in order, into text
// lines, so that one comparison covers everything. The reader is used up afterwards. A property
// without a group starts with a dot, as in "3 .FN=Edge".
QStringList summaryOf(vcard::CardReader& reader)
{
    QStringList summary;
    while (const std::optional<vcard::ReadItem> item = reader.next()) {
        if (!item->card) {
            summary.append(QStringLiteral("problem %1: %2").arg(item->problem.line).arg(item->problem.reason));
            continue;
        }
        summary.append(QStringLiteral("card %1 %2").arg(item->card->line).arg(item->card->version));
        // The three texts are put in by a single arg call, so a percent sign in a name or value is
        // not taken for a place marker.
        for (const vcard::Property& property : item->card->properties)
            summary.append(QStringLiteral("%1 %2.%3=%4").arg(property.line).arg(property.group, property.name,
                                                              property.value));
    }
    return summary;
}

TEST(VCardReader, ReadsTheSameWhereverTheInputIsCutIntoBlocks)
{
    // Longer than the 64 KiB block this test assumes, so the note cannot fit into one block even
    // before it is folded.
    const QByteArray longNote = QByteArray("x").repeated(70'000);
    QByteArray folded = "NOTE:";
    for (qsizetype at = 0; at < longNote.size(); at += 70)
        folded += (at ? "\r\n " : "") + longNote.mid(at, 70);
    // A CRLF whose CR ends the first block of the reader and whose LF begins the next.
    QByteArray straddling = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Edge\r\nNOTE:";
    // The padding fills the text up to 65535 bytes, which puts the CR at index 65535, the last
    // byte of the first block, and the LF at 65536.
    const QByteArray padding = QByteArray("y").repeated(64 * 1024 - straddling.size() - 1);
    straddling += padding + "\r\nEND:VCARD\r\n";
    // The search starts at 40, the length of the text before the padding, to skip the CRs of the
    // earlier lines.
    ASSERT_EQ(straddling.indexOf('\r', 40), 64 * 1024 - 1);

    const struct
    {
        const char* name;
        QByteArray input;
        QStringList expected;
    } cases[] = {
        { "line ends of every kind, a BOM, 2.1 soft breaks and a bare Base64 block",
          "\xEF\xBB\xBF" "BEGIN:VCARD\rVERSION:2.1\nN:Holt;Ada\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=\r\n=3Db\r\n"
          "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/\r\nAAAA\r\n\r\nEND:VCARD\r\n\r\nBEGIN:VCARD",
          { "card 1 2.1", "3 .N=Holt;Ada", "4 .NOTE=a=b", "6 .PHOTO=/9j/AAAA",
            "problem 11: the card has no END:VCARD" } },
        { "a folded line longer than a block",
          "BEGIN:VCARD\nVERSION:4.0\n" + folded + "\r\nFN:After\r\nEND:VCARD",
          { "card 1 4.0", "3 .NOTE=" + QString::fromLatin1(longNote), "1003 .FN=After" } },
        { "a CRLF split between two blocks", straddling,
          { "card 1 3.0", "3 .FN=Edge", "4 .NOTE=" + QString::fromLatin1(padding) } },
        { "nothing but blanks", " \r\n\t\n", { "problem 0: the file is empty" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // QBuffer needs a byte array it may change, and the cases are const, so it gets a copy
        // that lives as long as the buffer.
        QByteArray bytes = c.input;
        QBuffer whole(&bytes);
        whole.open(QIODevice::ReadOnly);
        vcard::CardReader fromBlocks(whole);
        EXPECT_EQ(summaryOf(fromBlocks), c.expected);
        // The same expected lines as for the buffer, now with line ends, folds and soft breaks cut
        // at many more places.
        TrickleDevice trickle(c.input);
        vcard::CardReader fromTrickle(trickle);
        EXPECT_EQ(summaryOf(fromTrickle), c.expected);
    }
}

TEST(VCardWriter, EscapesTextAndComponents)
{
    // CRLF, a lone LF and a lone CR each become a single \n escape, so the kind of line end is not
    // kept.
    EXPECT_EQ(vcard::escapeText(QStringLiteral("a\\b,c;d\ne\r\nf\rg")),
              QStringLiteral("a\\\\b\\,c\\;d\\ne\\nf\\ng"));
    // Semicolons inside a part are escaped and those between parts are not; the empty last part
    // still leaves its separator.
    EXPECT_EQ(vcard::joinComponents({ QStringLiteral("O;Brien"), QStringLiteral("Pat, Jr."), QString() }),
              QStringLiteral("O\\;Brien;Pat\\, Jr.;"));

    const QString tricky = QStringLiteral("one, two; three\\four\nfive");
    vcard::Card card;
    card.properties.append(vcard::property(QStringLiteral("NOTE"), vcard::escapeText(tricky)));
    card.properties.append(vcard::property(
        QStringLiteral("N"), vcard::joinComponents({ QStringLiteral("O;Brien"), QStringLiteral("Pat") })));
    // This value has not gone through escapeText and holds a raw line break. The writer has to
    // encode it, or "b" would start a line of its own.
    card.properties.append(vcard::property(QStringLiteral("X-RAW"), QStringLiteral("a\nb")));
    card.properties.append(vcard::property(
        QStringLiteral("TEL"), QStringLiteral("1"),
        { { QStringLiteral("TYPE"), { QStringLiteral("a:b"), QStringLiteral("say \"hi\"") } } }));
    const QByteArray bytes = vcard::write(card);
    EXPECT_TRUE(bytes.startsWith("BEGIN:VCARD\r\nVERSION:4.0\r\n"));
    EXPECT_TRUE(bytes.endsWith("END:VCARD\r\n"));
    // A colon would end the parameters, so such a value is quoted. A double quote cannot stand
    // inside quotes and is written as ^' instead.
    EXPECT_TRUE(bytes.contains("TEL;TYPE=\"a:b\",\"say ^'hi^'\":1\r\n")) << bytes.constData();
    // Called for its checks of the line ends; the lines themselves are not needed.
    physicalLinesOf(bytes);

    const vcard::ReadResult read = vcard::read(bytes);
    ASSERT_EQ(read.cards.size(), 1);
    const vcard::Card& back = read.cards[0];
    EXPECT_EQ(back.first(QStringLiteral("NOTE"))->text(), tricky);
    EXPECT_EQ(back.first(QStringLiteral("N"))->components(),
              QStringList({ QStringLiteral("O;Brien"), QStringLiteral("Pat") }));
    EXPECT_EQ(back.first(QStringLiteral("X-RAW"))->text(), QStringLiteral("a\nb"));
    // The reader undoes both the quotes and the caret escapes, and keeps the two values apart.
    EXPECT_EQ(back.first(QStringLiteral("TEL"))->parameterValues(QStringLiteral("TYPE")),
              QStringList({ QStringLiteral("a:b"), QStringLiteral("say \"hi\"") }));
}

} // namespace
