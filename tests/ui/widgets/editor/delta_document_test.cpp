/*
 * Checks that note texts in the operations format survive being loaded into a QTextDocument and
 * written back, and that the document shows what the operations say. A table of canonical texts
 * goes through load and toText and must come out unchanged; separate tests cover texts that get
 * completed, texts that are refused, the look given to blocks, lists and characters, and edits
 * made through a cursor. Apart from the colour and parser tests, each test fills its own
 * QTextDocument, so cases share no state. After plain cursor edits, restyle is called before the
 * result is compared.
 */
#include "ui/widgets/editor/delta_document.h"
#include "ui/widgets/editor/delta_format.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

namespace {

using Json = DeltaDocument::Json;

// Loads into a fresh document, so what comes back can only have been stored in the document by
// this load. A DeltaFormatError is not caught here and fails the calling test.
QString roundTrip(const QString& text)
{
    QTextDocument document;
    DeltaDocument::load(document, text);
    return DeltaDocument::toText(document);
}

// Parsing and dumping gives a literal one fixed spacing and one spelling of its escapes, so that
// results can be compared as plain strings. Without it, a case could fail merely because its
// literal is laid out differently.
QString canonical(const char* text)
{
    return QString::fromStdString(Json::parse(text).dump());
}

// The name becomes part of a GoogleTest test name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct RoundTripCase
{
    const char* name;
    const char* operations;
};

class DeltaRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

// Holds only for canonical input: text in another form is completed on the way and comes back
// changed, as the test after the table shows.
TEST_P(DeltaRoundTrip, WritesBackTheSameOperations)
{
    const QString original = canonical(GetParam().operations);
    EXPECT_EQ(roundTrip(original).toStdString(), original.toStdString());
}

// An entry must already have the form toText writes: neighbouring text with equal attributes is
// joined and the last operation ends in a line break. Attributes of a line sit on its line break,
// not on its text. Keys and values the editor cannot show, such as a font or the list kind
// "roman", must still come back untouched. Equal embeds side by side stay two operations. The
// block-breaking entries hold characters that QTextDocument uses itself for paragraph ends, frame
// borders and inline objects, so loading them as ordinary text would split lines or lose them.
const RoundTripCase kRoundTripCases[] = {
    { "Empty", R"([{"insert":"\n"}])" },
    { "PlainLines", R"([{"insert":"Hello\nWorld\n"}])" },
    { "EmptyLines", R"([{"insert":"a\n\n\nb\n"}])" },
    { "Bold", R"([{"insert":"a "},{"insert":"bold","attributes":{"bold":true}},{"insert":" b\n"}])" },
    { "Italic", R"([{"insert":"x","attributes":{"italic":true}},{"insert":"\n"}])" },
    { "Underline", R"([{"insert":"x","attributes":{"underline":true}},{"insert":"\n"}])" },
    { "Strike", R"([{"insert":"x","attributes":{"strike":true}},{"insert":"\n"}])" },
    { "InlineCode", R"([{"insert":"x = 1","attributes":{"code":true}},{"insert":"\n"}])" },
    { "Subscript", R"([{"insert":"H"},{"insert":"2","attributes":{"script":"sub"}},{"insert":"O\n"}])" },
    { "Superscript", R"([{"insert":"x"},{"insert":"2","attributes":{"script":"super"}},{"insert":"\n"}])" },
    { "Color", R"([{"insert":"red","attributes":{"color":"#FFF44336"}},{"insert":"\n"}])" },
    { "Background", R"([{"insert":"mark","attributes":{"background":"#80FFEB3B"}},{"insert":"\n"}])" },
    { "Link", R"([{"insert":"site","attributes":{"link":"https://example.org/a?b=c"}},{"insert":"\n"}])" },
    { "InlineCombination",
      R"([{"insert":"all","attributes":{"bold":true,"italic":true,"underline":true,"strike":true,"color":"#FF2196F3","background":"#FFFFFF00"}},{"insert":"\n"}])" },
    { "LinkWithBold",
      R"([{"insert":"go","attributes":{"link":"https://x.y","bold":true}},{"insert":"\n"}])" },
    { "CodeWithScript", R"([{"insert":"n","attributes":{"code":true,"script":"super"}},{"insert":"\n"}])" },
    { "AttributeOrderKept", R"([{"insert":"x","attributes":{"italic":true,"bold":true}},{"insert":"\n"}])" },
    { "Header1", R"([{"insert":"Title"},{"insert":"\n","attributes":{"header":1}},{"insert":"body\n"}])" },
    { "Header2", R"([{"insert":"Sub"},{"insert":"\n","attributes":{"header":2}}])" },
    { "Header3WithBold",
      R"([{"insert":"Small","attributes":{"bold":true}},{"insert":"\n","attributes":{"header":3}}])" },
    { "OrderedList",
      R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"two"},{"insert":"\n","attributes":{"list":"ordered"}}])" },
    { "BulletList",
      R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"after\n"}])" },
    { "CheckList",
      R"([{"insert":"done"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"todo"},{"insert":"\n","attributes":{"list":"unchecked"}}])" },
    { "EmptyListLines", R"([{"insert":"\n\n","attributes":{"list":"bullet"}}])" },
    { "NestedLists",
      R"([{"insert":"1"},{"insert":"\n","attributes":{"list":"ordered"}},{"insert":"1.a"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},{"insert":"2"},{"insert":"\n","attributes":{"list":"ordered"}}])" },
    { "CodeBlock",
      R"([{"insert":"int a;"},{"insert":"\n","attributes":{"code-block":true}},{"insert":"int b;"},{"insert":"\n","attributes":{"code-block":true}}])" },
    { "BlockQuote", R"([{"insert":"quoted"},{"insert":"\n","attributes":{"blockquote":true}}])" },
    { "Indent", R"([{"insert":"in"},{"insert":"\n","attributes":{"indent":2}}])" },
    { "InlineAndLine",
      R"([{"insert":"Big ","attributes":{"italic":true}},{"insert":"link","attributes":{"link":"https://a.b"}},{"insert":"\n","attributes":{"header":1}}])" },
    { "Embed",
      R"([{"insert":"before "},{"insert":{"image":"data:image/png;base64,AAAA"}},{"insert":" after\n"}])" },
    { "EmbedWithAttributes",
      R"([{"insert":{"image":"x.png"},"attributes":{"width":"100","bold":true}},{"insert":"\n"}])" },
    { "SameEmbedTwice", R"([{"insert":{"video":"v"}},{"insert":{"video":"v"}},{"insert":"\n"}])" },
    { "EmbedOnItsOwnLine", R"([{"insert":"a\n"},{"insert":{"divider":true}},{"insert":"\nb\n"}])" },
    { "UnknownAttributes",
      R"([{"insert":"x","attributes":{"font":"serif","size":"large"}},{"insert":"\n","attributes":{"align":"center","header":5}}])" },
    { "ValuesNotUnderstood",
      R"([{"insert":"x","attributes":{"bold":"yes","script":"middle","color":"red"}},{"insert":"\n","attributes":{"list":"roman","indent":1.5}}])" },
    { "InlineAttributesOnLineEnd", R"([{"insert":"a\n","attributes":{"bold":true}}])" },
    { "LineKeysOnText", R"([{"insert":"a","attributes":{"header":1}},{"insert":"\n"}])" },
    { "Characters", R"([{"insert":"tab\there \u00e9\u4e2d\ud83d\ude00 nbsp\u00a0 ls\u2028end\n"}])" },
    { "BlockBreakingCharacters", R"([{"insert":"cr\rps\u2029fr\ufdd0\ufdd1obj\ufffc\n"}])" },
    { "FormattedBlockBreakingCharacter",
      R"([{"insert":"a\rb","attributes":{"bold":true}},{"insert":"\n"}])" },
};

// The lambda replaces the default numeric suffix, so a failing case shows up as
// Documents/DeltaRoundTrip.WritesBackTheSameOperations/Bold and can be picked with a filter by
// that name.
INSTANTIATE_TEST_SUITE_P(Documents, DeltaRoundTrip, ::testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each input differs from the form toText writes, and each result is that form, so a second round
// trip would change nothing more.
TEST(DeltaDocument, CompletesDocumentsThatAreNotInCanonicalForm)
{
    // Two runs without attributes become one, and the missing last line break is added: "a" and
    // "b" give "ab\n".
    EXPECT_EQ(roundTrip(QStringLiteral(R"([{"insert":"a"},{"insert":"b"}])")),
              QStringLiteral(R"([{"insert":"ab\n"}])"));
    // A QTextDocument has at least one block, so an empty list of operations comes back as one
    // empty line.
    EXPECT_EQ(roundTrip(QStringLiteral("[]")), QStringLiteral(R"([{"insert":"\n"}])"));
    // A null and an empty attributes object both count as no attributes, which lets "x" and the
    // line break join into one operation.
    EXPECT_EQ(
        roundTrip(QStringLiteral(R"([{"insert":"x","attributes":null},{"insert":"\n","attributes":{}}])")),
        QStringLiteral(R"([{"insert":"x\n"}])"));
}

// Refusal must be complete: a failed load throws and leaves the earlier contents in place. The
// retain and delete entries are known kinds of operation, but they describe a change and not a
// document, so load refuses them too.
TEST(DeltaDocument, RejectsTextsThatAreNotDocuments)
{
    const char* invalid[] = {
        "",
        "not json",
        R"({"insert":"\n"})",
        "[1]",
        R"([{"foo":1}])",
        R"([{"insert":5}])",
        R"([{"insert":["a"]}])",
        R"([{"retain":3}])",
        R"([{"delete":1}])",
        R"([{"insert":"a","attributes":5}])",
    };
    for (const char* text : invalid) {
        QTextDocument document;
        // Gives the document contents first, since a load that cleared it before finding the error
        // would go unnoticed on an empty one.
        DeltaDocument::load(document, QStringLiteral(R"([{"insert":"kept\n"}])"));
        EXPECT_THROW(DeltaDocument::load(document, QString::fromUtf8(text)), DeltaFormatError) << text;
        // The text has no line break at its end because "kept\n" is a single block, and
        // toPlainText puts breaks only between blocks.
        EXPECT_EQ(document.toPlainText(), QStringLiteral("kept")) << text;
    }
}

// Operations are counted from 1 in the message: the bad one has index 1 in the array and is
// reported as operation 2.
TEST(DeltaDocument, ErrorNamesTheBadOperation)
{
    try {
        DeltaDocument::parse(QStringLiteral(R"([{"insert":"a"},{"x":1}])"));
        // Reached only when parse does not throw; without it the test would pass silently in that
        // case.
        FAIL();
    } catch (const DeltaFormatError& e) {
        EXPECT_STREQ(e.what(), "Operation 2 has none of insert, delete and retain");
    }
}

// The blocks are 0 "Head", 1 "a", 2 "b", 3 "c", 4 "plain bold" and 5 "d"; the block numbers below
// refer to this order.
TEST(DeltaDocument, BuildsLinesAndListsThatShowTheAttributes)
{
    QTextDocument document;
    DeltaDocument::load(
        document,
        canonical(R"([{"insert":"Head"},{"insert":"\n","attributes":{"header":1}},)"
                  R"({"insert":"a"},{"insert":"\n","attributes":{"list":"ordered"}},)"
                  R"({"insert":"b"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},)"
                  R"({"insert":"c"},{"insert":"\n","attributes":{"list":"ordered"}},)"
                  R"({"insert":"plain "},{"insert":"bold","attributes":{"bold":true}},)"
                  R"({"insert":"\n"},)"
                  R"({"insert":"d"},{"insert":"\n","attributes":{"list":"ordered"}}])"));
    // Six line breaks make six blocks: the last break ends line "d" and does not open a seventh.
    // The assertion stops the test here, as the lookups below need these blocks.
    ASSERT_EQ(document.blockCount(), 6);
    const QTextBlock head = document.findBlockByNumber(0);
    EXPECT_EQ(head.blockFormat().headingLevel(), 1);
    EXPECT_GT(head.begin().fragment().charFormat().fontPointSize(), document.defaultFont().pointSizeF());

    QTextList* outer = document.findBlockByNumber(1).textList();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(document.findBlockByNumber(3).textList(), outer) << "numbering continues after a nested item";
    // Item numbers start at 0. The outer list holds blocks 1 and 3, so "c" is item 1, which the
    // reader sees as the second; the nested "b" does not count.
    EXPECT_EQ(outer->itemNumber(document.findBlockByNumber(3)), 1);
    QTextList* nested = document.findBlockByNumber(2).textList();
    ASSERT_NE(nested, nullptr);
    EXPECT_NE(nested, outer);
    // The marker follows the depth: a bullet item at indent 1 gets a circle.
    EXPECT_EQ(nested->format().style(), QTextListFormat::ListCircle);

    const QTextBlock plain = document.findBlockByNumber(4);
    EXPECT_EQ(plain.textList(), nullptr);
    // The iterator steps over runs of equal format, so "plain " is the first fragment and "bold"
    // the second.
    auto fragment = plain.begin();
    EXPECT_EQ(fragment.fragment().charFormat().fontWeight(), QFont::Normal);
    ++fragment;
    EXPECT_EQ(fragment.fragment().charFormat().fontWeight(), QFont::Bold);

    QTextList* restarted = document.findBlockByNumber(5).textList();
    ASSERT_NE(restarted, nullptr);
    EXPECT_NE(restarted, outer) << "a plain line ends the list";
}

// The three letters have different formats and so form three fragments, which the iterator visits
// in order.
TEST(DeltaDocument, ShowsInlineAttributes)
{
    QTextDocument document;
    DeltaDocument::load(
        document,
        canonical(R"([{"insert":"a","attributes":{"italic":true,"color":"#80102030"}},)"
                  R"({"insert":"b","attributes":{"link":"https://l.m","background":"#FF00FF00"}},)"
                  R"({"insert":"c","attributes":{"script":"sub","strike":true,"code":true}},)"
                  R"({"insert":"\n"}])"));
    auto it = document.begin().begin();
    const QTextCharFormat a = it.fragment().charFormat();
    EXPECT_TRUE(a.fontItalic());
    // The text puts alpha first and QColor takes it last: "#80102030" is alpha 0x80 with red 0x10,
    // green 0x20 and blue 0x30.
    EXPECT_EQ(a.foreground().color(), QColor(0x10, 0x20, 0x30, 0x80));
    ++it;
    const QTextCharFormat b = it.fragment().charFormat();
    EXPECT_TRUE(b.isAnchor());
    EXPECT_EQ(b.anchorHref(), QStringLiteral("https://l.m"));
    EXPECT_EQ(b.background().color(), QColor(0, 255, 0));
    ++it;
    const QTextCharFormat c = it.fragment().charFormat();
    EXPECT_EQ(c.verticalAlignment(), QTextCharFormat::AlignSubScript);
    EXPECT_TRUE(c.fontStrikeOut());
    EXPECT_TRUE(c.fontFixedPitch());
}

TEST(DeltaDocument, ColoursAreWrittenAsEightUpperCaseDigits)
{
    // An opaque colour still gets its alpha digits, so red is written as "#FFFF0000".
    EXPECT_EQ(delta::colorText(QColor(255, 0, 0)), QStringLiteral("#FFFF0000"));
    EXPECT_EQ(delta::colorText(QColor(0xab, 0xcd, 0xef, 0x0a)), QStringLiteral("#0AABCDEF"));
    EXPECT_EQ(delta::parseColor(QStringLiteral("#0AABCDEF")), QColor(0xab, 0xcd, 0xef, 0x0a));
    // Six digits are read as an opaque colour, and lower case is accepted on reading although
    // writing gives upper case.
    EXPECT_EQ(delta::parseColor(QStringLiteral("#abcdef")), QColor(0xab, 0xcd, 0xef));
    // Colour names give no value, which is why the table's "color":"red" is kept as an attribute
    // that is not understood.
    EXPECT_FALSE(delta::parseColor(QStringLiteral("red")));
    EXPECT_FALSE(delta::parseColor(QStringLiteral("#GG000000")));
}

// The helpers act on the selection of the given cursor, and each call must update the stored
// attributes and the look together: no restyle follows before the block is checked.
TEST(DeltaDocument, EditingHelpersWriteTheExpectedOperations)
{
    QTextDocument document;
    DeltaDocument::load(document,
                        canonical(R"([{"insert":"Hello world"},{"insert":"\n","attributes":{"header":2}}])"));
    QTextCursor cursor(&document);
    // In "Hello world" the range 6 to 11 is "world"; the range 0 to 5 used later is "Hello"
    // without the space.
    cursor.setPosition(6);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    delta::setInlineAttribute(cursor, "color", delta::colorText(QColor(0, 128, 0)).toStdString());
    delta::setInlineAttribute(cursor, "bold", true);
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    delta::setInlineAttribute(cursor, "italic", true);
    // A null value removes the key. "Hello" then has the same attributes as the space after it, so
    // both are written as one run "Hello ".
    delta::setInlineAttribute(cursor, "italic", nullptr);
    // The selection covers only part of the line, yet a line attribute applies to the whole of it.
    delta::setLineAttribute(cursor, "header", nullptr);
    delta::setLineAttribute(cursor, "list", "bullet");

    // Attributes come out in the order they were set, colour before bold.
    EXPECT_EQ(DeltaDocument::toText(document).toStdString(),
              R"([{"insert":"Hello "},{"insert":"world","attributes":{"color":"#FF008000","bold":true}},)"
              R"({"insert":"\n","attributes":{"list":"bullet"}}])");
    EXPECT_EQ(document.begin().blockFormat().headingLevel(), 0);
    EXPECT_NE(document.begin().textList(), nullptr);
}

// Edits here go through QTextCursor directly, so the attributes must travel with Qt's own
// character and block formats.
TEST(DeltaDocument, TypedTextTakesTheRunAndLineAttributes)
{
    QTextDocument document;
    DeltaDocument::load(document,
                        canonical(R"([{"insert":"ab","attributes":{"bold":true}},)"
                                  R"({"insert":"\n","attributes":{"list":"checked"}}])"));
    QTextCursor cursor(&document);
    cursor.setPosition(2);
    cursor.insertText(QStringLiteral("c"));
    // A new block takes over the formats at the cursor, so the second line is a checked item too
    // and "d" is bold like "abc".
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("d"));
    delta::restyle(document);
    EXPECT_EQ(
        DeltaDocument::toText(document).toStdString(),
        R"([{"insert":"abc","attributes":{"bold":true}},{"insert":"\n","attributes":{"list":"checked"}},)"
        R"({"insert":"d","attributes":{"bold":true}},{"insert":"\n","attributes":{"list":"checked"}}])");
    EXPECT_EQ(document.lastBlock().textList(), document.firstBlock().textList());
}

TEST(DeltaDocument, CopiesAndPastesRangesWithTheirLines)
{
    QTextDocument source;
    DeltaDocument::load(source,
                        canonical(R"([{"insert":"xx "},{"insert":"Head","attributes":{"bold":true}},)"
                                  R"({"insert":"\n","attributes":{"header":1}},{"insert":"tail yy\n"}])"));
    // Positions count a line break as one: "xx " is 0 to 3, "Head" 3 to 7, the break 7 to 8 and
    // "tail" 8 to 12. The range ends before its last line does, so "tail" is copied without a
    // break or line attributes.
    const Json copied = DeltaDocument::operations(source, 3, 12);
    EXPECT_EQ(copied.dump(),
              R"([{"insert":"Head","attributes":{"bold":true}},)"
              R"({"insert":"\n","attributes":{"header":1}},{"insert":"tail"}])");

    QTextDocument target;
    DeltaDocument::load(target,
                        canonical(R"([{"insert":"12"},{"insert":"\n","attributes":{"blockquote":true}}])"));
    QTextCursor cursor(&target);
    cursor.setPosition(1);
    // Inserting between "1" and "2" splits the line. The first half ends with the copied break and
    // becomes a header; the copied "tail" joins "2", whose own break still carries the blockquote.
    DeltaDocument::insert(cursor, copied);
    EXPECT_EQ(DeltaDocument::toText(target).toStdString(),
              R"([{"insert":"1"},{"insert":"Head","attributes":{"bold":true}},)"
              R"({"insert":"\n","attributes":{"header":1}},{"insert":"tail2"},)"
              R"({"insert":"\n","attributes":{"blockquote":true}}])");
}

} // namespace
