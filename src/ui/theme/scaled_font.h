#pragma once

#include <QFont>

#include <algorithm>

// The font made `factor` times as large. The application's fonts are sized in pixels, for which
// pointSizeF() answers -1, so scaling the point size would ask for a negative size.
inline QFont scaledFont(QFont font, double factor)
{
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * factor)));
    else
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}
