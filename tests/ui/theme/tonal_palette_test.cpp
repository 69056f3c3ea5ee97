/*
 * Checks that tones built from a seed colour get the lightness asked for and keep the seed's hue,
 * and that schemes derived from a seed keep content well apart from its background in lightness.
 */
#include "ui/theme/tonal_palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double hueDistance(double a, double b)
{
    // Hue is an angle, so the shorter way round counts: 350 and 10 differ by 340, which becomes
    // 20.
    const double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

class TonalPaletteSeeds : public ::testing::TestWithParam<QRgb>
{
};

TEST_P(TonalPaletteSeeds, TonesHaveTheirLightnessAndKeepTheSeedHue)
{
    const QColor seed = QColor::fromRgba(GetParam());
    const TonalPalette palette = TonalPalette::fromColor(seed);
    EXPECT_EQ(palette.tone(0).rgb(), QColor(Qt::black).rgb());
    EXPECT_EQ(palette.tone(100).rgb(), QColor(Qt::white).rgb());
    for (int tone : { 10, 20, 30, 40, 50, 60, 70, 80, 90, 95 }) {
        const QColor color = palette.tone(tone);
        EXPECT_NEAR(lstarOf(color), tone, 1.0) << "tone " << tone;
        const TonalPalette back = TonalPalette::fromColor(color);
        // Near grey, rounding to 8-bit channels can swing the hue widely, so it is compared only
        // where enough chroma is left.
        if (back.chroma() > 20) {
            EXPECT_LT(hueDistance(back.hue(), palette.hue()), 5.0) << "tone " << tone;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ThemeSeeds, TonalPaletteSeeds,
                         ::testing::Values(0xFF2196F3, 0xFF4CAF50, 0xFFF44336, 0xFF9C27B0, 0xFF808080));

TEST(ColorScheme, LightAndDarkSchemesKeepContentReadable)
{
    for (bool dark : { false, true }) {
        const ColorScheme scheme = schemeFromSeed(QColor(0x21, 0x96, 0xF3), dark);
        EXPECT_GE(std::abs(lstarOf(scheme.primary) - lstarOf(scheme.onPrimary)), 50) << dark;
        EXPECT_GE(std::abs(lstarOf(scheme.surface) - lstarOf(scheme.onSurface)), 70) << dark;
        EXPECT_GE(std::abs(lstarOf(scheme.secondaryContainer) - lstarOf(scheme.onSecondaryContainer)), 60)
            << dark;
        // Light schemes need a surface above the middle of the 0 to 100 scale, dark ones not.
        EXPECT_EQ(lstarOf(scheme.surface) > 50, !dark);
    }
    EXPECT_LT(lstarOf(schemeFromSeed(QColor(0x9C, 0x27, 0xB0), false).primary),
              lstarOf(schemeFromSeed(QColor(0x9C, 0x27, 0xB0), true).primary));
}

} // namespace
