/*
 * Holds a label that cuts its text to the room it has against a plain QLabel: heights must match
 * for each font and text, the empty text included, while the minimum width stays 0. A second test
 * resizes one label and changes its font to see that the cut text and the height hint follow.
 */
#include "ui/widgets/elided_label.h"

#include <gtest/gtest.h>

namespace {

struct HeightCase
{
    int pixelSize;
    QString text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HeightCase.
void PrintTo(const HeightCase& c, std::ostream* os)
{
    *os << c.pixelSize << " px, \"" << c.text.toStdString() << '"';
}

class ElidedLabelHeight : public ::testing::TestWithParam<HeightCase>
{
};

// The label measures its line itself; it must stand as tall as a plain label of the same text
// and font, or every card header would move.
TEST_P(ElidedLabelHeight, IsAsTallAsAPlainLabelOfTheSameLine)
{
    QFont font;
    font.setPixelSize(GetParam().pixelSize);
    ElidedLabel elided;
    elided.setFocusPolicy(Qt::TabFocus);
    elided.setFont(font);
    elided.setText(GetParam().text);
    QLabel plain(GetParam().text);
    // QLabel would otherwise guess the format from the text, and rich text is measured
    // differently.
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(font);

    EXPECT_EQ(elided.sizeHint().height(), plain.sizeHint().height());
    EXPECT_EQ(elided.minimumSizeHint().height(), plain.minimumSizeHint().height());
    EXPECT_EQ(elided.minimumSizeHint().width(), 0) << "it never asks for width";
}

INSTANTIATE_TEST_SUITE_P(
    FontsAndTexts, ElidedLabelHeight,
    ::testing::Values(HeightCase { 20, QStringLiteral("Note 12 of the day") }, HeightCase { 20, QString() },
                      HeightCase { 13, QStringLiteral("Quarterly plan") }, HeightCase { 13, QString() },
                      HeightCase { 14, QStringLiteral("gjpq ÄÖ") }, HeightCase { 11, QStringLiteral("Plan") },
                      HeightCase { 20, QStringLiteral("日本語のノート") }));

TEST(ElidedLabel, FollowsItsTextAndFont)
{
    ElidedLabel label;
    label.resize(40, 20);
    label.setText(QStringLiteral("A title too long for forty pixels"));
    const QString cut = label.shownText();
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    label.resize(2000, 20);
    EXPECT_EQ(label.shownText(), label.text()) << "a wider label shows more";

    const int before = label.sizeHint().height();
    QFont larger = label.font();
    larger.setPixelSize(40);
    label.setFont(larger);
    EXPECT_GT(label.sizeHint().height(), before);
}

} // namespace
