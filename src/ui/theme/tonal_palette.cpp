/*
 * Derives a light or dark colour scheme from one seed colour, and measures and adjusts the
 * contrast between two colours. A colour goes from gamma-encoded RGB through linear RGB and XYZ to
 * CIE Lab, where its lightness, hue and chroma can be handled separately. A palette holds just hue
 * and chroma; asking it for a tone runs the conversion backwards at that lightness. The functions
 * share no mutable state, so they need no set order of calls.
 */
#include "ui/theme/tonal_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

using Vec3 = std::array<double, 3>;

// These are the row sums of the RGB-to-XYZ matrix in labOf, so white divides to 1, 1, 1 and comes
// out as L* 100 with no chroma. Change one and the other must follow.
constexpr Vec3 whitePoint = { 0.95047, 1.0, 1.08883 };
// The cube root and the straight segment of the Lab curve meet here: at 216/24389 both give 6/29,
// about 0.2069, so there is no jump in either direction.
constexpr double epsilon = 216.0 / 24389.0;
constexpr double kappa = 24389.0 / 27.0;

double linearized(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double delinearized(double channel)
{
    const double c = std::clamp(channel, 0.0, 1.0);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double labF(double t)
{
    return t > epsilon ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

// Tests the cube rather than f, so it switches branch at the same point as labF and undoes it on
// both sides.
double labInverseF(double f)
{
    const double cubed = f * f * f;
    return cubed > epsilon ? cubed : (116.0 * f - 16.0) / kappa;
}

Vec3 linearRgbOf(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return { linearized(rgb.redF()), linearized(rgb.greenF()), linearized(rgb.blueF()) };
}

// The matrix holds for linear light only, hence the step through linearRgbOf. Alpha plays no part
// in the result.
Vec3 labOf(const QColor& color)
{
    const auto [r, g, b] = linearRgbOf(color);
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / whitePoint[0]);
    const double fy = labF(y / whitePoint[1]);
    const double fz = labF(z / whitePoint[2]);
    return { 116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz) };
}

// Solves the equations of labOf backwards, with a = chroma * cos(hue) and b = chroma * sin(hue).
// The result is left unclamped on purpose: channels below 0 or above 1 are how inGamut recognises
// a colour the screen cannot show.
Vec3 linearRgbFromLch(double lstar, double chroma, double hueDegrees)
{
    const double hue = hueDegrees * std::numbers::pi / 180.0;
    const double fy = (lstar + 16.0) / 116.0;
    const double fx = fy + chroma * std::cos(hue) / 500.0;
    const double fz = fy - chroma * std::sin(hue) / 200.0;
    const double x = labInverseF(fx) * whitePoint[0];
    const double y = labInverseF(fy) * whitePoint[1];
    const double z = labInverseF(fz) * whitePoint[2];
    return { 3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
             0.0556434 * x - 0.2040259 * y + 1.0572252 * z };
}

bool inGamut(const Vec3& rgb)
{
    // Allows for rounding in the matrices, which can push a valid edge colour just past 0 or 1.
    // delinearized clamps that excess away.
    constexpr double tolerance = 1e-6;
    return std::all_of(rgb.begin(), rgb.end(),
                       [](double c) { return c >= -tolerance && c <= 1.0 + tolerance; });
}

QColor colorFromLinear(const Vec3& rgb)
{
    return QColor::fromRgbF(static_cast<float>(delinearized(rgb[0])),
                            static_cast<float>(delinearized(rgb[1])),
                            static_cast<float>(delinearized(rgb[2])));
}

} // namespace

// A negative chroma becomes 0, a grey, which also keeps the search range in tone() from being
// reversed.
TonalPalette::TonalPalette(double hue, double chroma)
    : _hue(hue)
    , _chroma(std::max(chroma, 0.0))
{ }

TonalPalette TonalPalette::fromColor(const QColor& color)
{
    const auto [l, a, b] = labOf(color);
    Q_UNUSED(l);
    // atan2 answers between -180 and 180 degrees; negative angles are moved up a turn, so -30
    // becomes 330.
    double hue = std::atan2(b, a) * 180.0 / std::numbers::pi;
    if (hue < 0)
        hue += 360.0;
    return TonalPalette(hue, std::hypot(a, b));
}

QColor TonalPalette::tone(double tone) const
{
    const double lstar = std::clamp(tone, 0.0, 100.0);
    // The two ends are exact black and white whatever the hue, and tones outside 0 to 100 land
    // here after the clamp.
    if (lstar <= 0.0)
        return QColor(0, 0, 0);
    if (lstar >= 100.0)
        return QColor(255, 255, 255);
    Vec3 rgb = linearRgbFromLch(lstar, _chroma, _hue);
    if (inGamut(rgb))
        return colorFromLinear(rgb);
    // Keep hue and tone, give up chroma until the colour fits.
    double low = 0.0;
    double high = _chroma;
    // `low` starts at grey, which fits at any tone, and moves only to a chroma that passed
    // inGamut, so the final colour fits too. Twenty-four halvings narrow a range of 48 to about
    // 0.000003.
    for (int step = 0; step < 24; ++step) {
        const double mid = (low + high) / 2.0;
        if (inGamut(linearRgbFromLch(lstar, mid, _hue)))
            low = mid;
        else
            high = mid;
    }
    return colorFromLinear(linearRgbFromLch(lstar, low, _hue));
}

double lstarOf(const QColor& color)
{
    return labOf(color)[0];
}

// Light and dark use the same palettes and differ only in the tones picked. Content colours sit
// far in tone from the surface they are drawn on, such as 10 on 90 or 90 on 30, and that distance
// is what makes them readable.
ColorScheme schemeFromSeed(const QColor& seed, bool dark)
{
    const TonalPalette seedPalette = TonalPalette::fromColor(seed);
    const double hue = seedPalette.hue();
    // The floor keeps accents vivid for a dull seed: chroma 20 is raised to 48, while 70 stays.
    // The primary colour therefore need not equal the seed.
    const TonalPalette primary(hue, std::max(seedPalette.chroma(), 48.0));
    const TonalPalette secondary(hue, 16.0);
    // The wrap keeps the hue below 360: a seed at 330 gives 390, hence 30.
    const TonalPalette tertiary(std::fmod(hue + 60.0, 360.0), 24.0);
    const TonalPalette neutral(hue, 4.0);
    const TonalPalette neutralVariant(hue, 8.0);
    // Taken from a fixed red, so errors look the same whatever the seed.
    const TonalPalette error = TonalPalette::fromColor(QColor(0xB3, 0x26, 0x1E));

    ColorScheme s;
    if (!dark) {
        s.primary = primary.tone(40);
        s.onPrimary = primary.tone(100);
        s.primaryContainer = primary.tone(90);
        s.onPrimaryContainer = primary.tone(10);
        s.secondary = secondary.tone(40);
        s.onSecondary = secondary.tone(100);
        s.secondaryContainer = secondary.tone(90);
        s.onSecondaryContainer = secondary.tone(10);
        s.tertiary = tertiary.tone(40);
        s.tertiaryContainer = tertiary.tone(90);
        s.error = error.tone(40);
        s.onError = error.tone(100);
        s.errorContainer = error.tone(90);
        s.onErrorContainer = error.tone(10);
        s.background = neutral.tone(99);
        s.onBackground = neutral.tone(10);
        s.surface = neutral.tone(98);
        s.onSurface = neutral.tone(10);
        s.surfaceVariant = neutralVariant.tone(90);
        s.onSurfaceVariant = neutralVariant.tone(30);
        s.surfaceContainerLowest = neutral.tone(100);
        s.surfaceContainerLow = neutral.tone(96);
        s.surfaceContainer = neutral.tone(94);
        s.surfaceContainerHigh = neutral.tone(92);
        s.surfaceContainerHighest = neutral.tone(90);
        s.outline = neutralVariant.tone(50);
        s.outlineVariant = neutralVariant.tone(80);
        s.inverseSurface = neutral.tone(20);
        s.onInverseSurface = neutral.tone(95);
        s.inversePrimary = primary.tone(80);
    } else {
        s.primary = primary.tone(80);
        s.onPrimary = primary.tone(20);
        s.primaryContainer = primary.tone(30);
        s.onPrimaryContainer = primary.tone(90);
        s.secondary = secondary.tone(80);
        s.onSecondary = secondary.tone(20);
        s.secondaryContainer = secondary.tone(30);
        s.onSecondaryContainer = secondary.tone(90);
        s.tertiary = tertiary.tone(80);
        s.tertiaryContainer = tertiary.tone(30);
        s.error = error.tone(80);
        s.onError = error.tone(20);
        s.errorContainer = error.tone(30);
        s.onErrorContainer = error.tone(90);
        s.background = neutral.tone(6);
        s.onBackground = neutral.tone(90);
        s.surface = neutral.tone(6);
        s.onSurface = neutral.tone(90);
        s.surfaceVariant = neutralVariant.tone(30);
        s.onSurfaceVariant = neutralVariant.tone(80);
        s.surfaceContainerLowest = neutral.tone(4);
        s.surfaceContainerLow = neutral.tone(10);
        s.surfaceContainer = neutral.tone(12);
        s.surfaceContainerHigh = neutral.tone(17);
        s.surfaceContainerHighest = neutral.tone(22);
        s.outline = neutralVariant.tone(60);
        s.outlineVariant = neutralVariant.tone(30);
        s.inverseSurface = neutral.tone(90);
        s.onInverseSurface = neutral.tone(20);
        s.inversePrimary = primary.tone(40);
    }
    s.shadow = QColor(0, 0, 0);
    return s;
}

// The order of the arguments does not matter. The result runs from 1 for equal luminance to 21 for
// black on white, 1.05 / 0.05. Alpha is ignored, so flatten a translucent colour with composedOver
// first.
double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel
            = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The background counts as opaque and so is the result. Black at alpha 0.25 over white gives 0 *
// 0.25 + 1 * 0.75 = 0.75 in each channel.
QColor composedOver(const QColor& color, const QColor& background)
{
    const double alpha = color.alphaF();
    const auto mix = [alpha](double top, double bottom) { return top * alpha + bottom * (1.0 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(color.redF(), background.redF())),
                            static_cast<float>(mix(color.greenF(), background.greenF())),
                            static_cast<float>(mix(color.blueF(), background.blueF())));
}

// A colour that already passes comes back untouched, alpha included; otherwise the result is
// opaque and keeps the hue, with chroma reduced where the tone requires it.
QColor withContrast(const QColor& color, const QColor& background, double minimum)
{
    if (contrastRatio(color, background) >= minimum)
        return color;
    const TonalPalette palette = TonalPalette::fromColor(color);
    // The background alone decides the direction, so the search may cross the background's own
    // tone. A colour of tone 90 on a grey of tone 60 with minimum 3 walks down past 60 and stops
    // near 29.
    const double step = lstarOf(background) > 50.0 ? -1.0 : 1.0;
    for (double tone = lstarOf(color); tone >= 0.0 && tone <= 100.0; tone += step) {
        const QColor candidate = palette.tone(tone);
        if (contrastRatio(candidate, background) >= minimum)
            return candidate;
    }
    // Steps of one from a fractional tone can miss the exact end, for instance 0.3 and then -0.7.
    // Black or white is the most this direction offers and is returned without another test, so a
    // minimum beyond its reach is not met.
    return step < 0 ? QColor(Qt::black) : QColor(Qt::white);
}
