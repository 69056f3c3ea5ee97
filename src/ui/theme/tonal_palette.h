#pragma once

#include <QColor>

// A hue and chroma held fixed while the tone (CIE L*, 0 = black, 100 = white) varies. Colours that
// fall outside sRGB lose chroma until they fit, so every tone yields a displayable colour.
class TonalPalette final
{
public:
    TonalPalette(double hue, double chroma);
    // The hue and chroma of a colour, in CIE LCh(ab).
    static TonalPalette fromColor(const QColor& color);

    QColor tone(double tone) const;
    double hue() const { return _hue; }
    double chroma() const { return _chroma; }

private:
    double _hue;
    double _chroma;
};

// The colour roles of a light or dark scheme built from one seed colour, Material style.
struct ColorScheme
{
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor tertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor background;
    QColor onBackground;
    QColor surface;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
};

ColorScheme schemeFromSeed(const QColor& seed, bool dark);

// CIE L* of a colour (0 to 100).
double lstarOf(const QColor& color);

// Contrast ratio of two opaque colours after WCAG: 1 (none) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// `color` laid over the opaque `background` by its alpha: the colour the screen shows.
QColor composedOver(const QColor& color, const QColor& background);
// `color` with its tone moved away from `background` just far enough to reach `minimum` contrast.
// Hue and chroma stay, so a theme's accent remains recognisable; a colour that passes is unchanged.
QColor withContrast(const QColor& color, const QColor& background, double minimum);
