#include "core/records/search_snippet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The snippet with its marks as [ and ], so cases read easily.
std::string snippetOf(const char* words, const std::string& text)
{
    std::string shown = SearchSnippet(QString::fromUtf8(words)).of(text).toStdString();
    for (char& c : shown) {
        if (c == '\x02')
            c = '[';
        else if (c == '\x03')
            c = ']';
    }
    return shown;
}

// "w1 w2 … wN".
std::string numberedWords(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? " w" : "w") + std::to_string(i);
    return text;
}

TEST(SearchSnippetTest, TwelveWordsAroundTheFirstHitWithEllipsesWhereTheTextGoesOn)
{
    const std::string text = numberedWords(40);
    const struct
    {
        const char* words;
        const char* snippet;
    } cases[] = {
        { "w1", "[w1] w2 w3 w4 w5 w6 w7 w8 w9 [w10] [w11] [w12]…" },
        { "w3", "w1 w2 [w3] w4 w5 w6 w7 w8 w9 w10 w11 w12…" },
        { "w20", "…w15 w16 w17 w18 w19 [w20] w21 w22 w23 w24 w25 w26…" },
        { "w40", "…w29 w30 w31 w32 w33 w34 w35 w36 w37 w38 w39 [w40]" },
        { "w37", "…w29 w30 w31 w32 w33 w34 w35 w36 [w37] w38 w39 w40" },
        // A prefix matches, and every hit inside the snippet is marked, not only the first.
        { "w2", "w1 [w2] w3 w4 w5 w6 w7 w8 w9 w10 w11 w12…" },
        { "w3 w5", "w1 w2 [w3] w4 [w5] w6 w7 w8 w9 w10 w11 w12…" },
        { "W3", "w1 w2 [w3] w4 w5 w6 w7 w8 w9 w10 w11 w12…" },
        // No hit in the text (the title matched): its first words.
        { "absent", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12…" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(snippetOf(c.words, text), c.snippet) << c.words;
}

// What follows the last word is kept when the snippet reaches the end of the text.
TEST(SearchSnippetTest, TheSnippetKeepsTheTextBetweenItsWords)
{
    const struct
    {
        const char* words;
        const char* text;
        const char* snippet;
    } cases[] = {
        { "numbers", "Quarterly budget numbers\n", "Quarterly budget [numbers]\n" },
        { "bud", "Ask about the budget, then budgeting.", "Ask about the [budget], then [budgeting]." },
        { "a-b", "x a-b y", "x [a]-[b] y" },
        { "here", "  (here)  ", "[here])  " },
        { "long", "before -------------------------------------------------------- long",
          "before … [long]" },
        { "x", "", "" },
        { "x", " -- ! ", "" },
        // Only whole words start with the words searched for.
        { "get", "budget together get", "budget together [get]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(snippetOf(c.words, c.text), c.snippet) << c.text;
}

TEST(SearchSnippetTest, CaseAndDiacriticsAsideLikeTheIndexAndMultiByteTextStaysWhole)
{
    const struct
    {
        const char* words;
        const char* text;
        const char* snippet;
    } cases[] = {
        { "cafe", "Un Café crème", "Un [Café] crème" },
        { "CAFÉ", "un cafe", "un [cafe]" },
        { "straße", "Die STRASSE, die Straße", "Die STRASSE, die [Straße]" },
        { "日本", "東京は日本の首都 日本語", "東京は日本の首都 [日本語]" },
        { "😀", "a 😀 b", "a 😀 b" },
        { "ελλ", "Ωραία ΕΛΛΆΔΑ", "Ωραία [ΕΛΛΆΔΑ]" },
        // A combining accent is part of its word, and taken away like a precomposed one.
        { "cafe", "cafe\u0301 noir", "[cafe\u0301] noir" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(snippetOf(c.words, c.text), c.snippet) << c.text;

    // The window never starts or ends inside a character: twelve words of three-byte letters.
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += i == 15 ? "見つけた " : "語 ";
    const QString snippet = SearchSnippet(QStringLiteral("見")).of(text);
    EXPECT_FALSE(snippet.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(snippet.toStdString(), "…語 語 語 語 語 \x02見つけた\x03 語 語 語 語 語 語…");
}

TEST(SearchSnippetTest, AHugeTextWithAHitInEveryWordGivesTheSameSnippetAsAShortOne)
{
    std::string huge;
    for (int i = 0; i < 200000; ++i)
        huge += "kiwi ";
    EXPECT_EQ(snippetOf("kiwi", huge), "[kiwi] [kiwi] [kiwi] [kiwi] [kiwi] [kiwi] [kiwi] [kiwi] [kiwi] [kiwi] [kiwi] [kiwi]…");
}

} // namespace
