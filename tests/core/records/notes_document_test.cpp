/*
 * Tests the turning of plain text into a stored notes document, a JSON list of insert operations,
 * and the check that tells such a list from other text.
 */
#include "core/records/notes_document.h"

#include <gtest/gtest.h>

namespace {

struct PlainCase
{
    const char* text;
    const char* document;
};

TEST(NotesDocument, PlainTextBecomesADocumentHoldingTheSameText)
{
    // One final line break is added when the text lacks it, so "Call Ann" with and without a line
    // break gives the same document. Empty text stays empty and does not become a document of one
    // blank line.
    const PlainCase cases[] = {
        { "", "" },
        { "Call Ann", R"([{"insert":"Call Ann\n"}])" },
        { "Call Ann\n", R"([{"insert":"Call Ann\n"}])" },
        { "one\r\ntwo", R"([{"insert":"one\ntwo\n"}])" },
        { "say \"hi\" \\ [{x}]", R"([{"insert":"say \"hi\" \\ [{x}]\n"}])" },
        { "Zoë ✓", "[{\"insert\":\"Zoë ✓\\n\"}]" },
    };
    for (const PlainCase& c : cases) {
        const QString document = notes_document::fromPlainText(QString::fromUtf8(c.text));
        EXPECT_EQ(document, QString::fromUtf8(c.document)) << c.text;
        EXPECT_TRUE(notes_document::isDocument(document)) << c.text;
    }
}

TEST(NotesDocument, OnlyListsOfInsertOperationsAreDocuments)
{
    // Empty text counts as a document, and the last case shows that a closing line break is not
    // demanded.
    for (const char* document : { "", "[]", R"([{"insert":"a\n"}])", R"([{"insert":{"image":"x"}},{"insert":"\n"}])",
                                  R"([{"insert":"b","attributes":{"bold":true}}])" })
        EXPECT_TRUE(notes_document::isDocument(QString::fromUtf8(document))) << document;
    for (const char* text : { "plain words", "[{\"insert\":\"cut", "{}", R"([{"nothing":1}])", R"([{"delete":2}])",
                              R"([{"insert":5}])", R"([{"insert":"a","attributes":3}])", "[1]" })
        EXPECT_FALSE(notes_document::isDocument(QString::fromUtf8(text))) << text;
    // A refused list is reported by throwing, and the message counts operations from 1.
    try {
        notes_document::parse(QStringLiteral(R"([{"retain":1}])"));
        FAIL() << "a change operation was taken";
    } catch (const NotesFormatError& e) {
        EXPECT_STREQ(e.what(), "Operation 1 changes a document; stored notes hold insert operations only");
    }
}

} // namespace
