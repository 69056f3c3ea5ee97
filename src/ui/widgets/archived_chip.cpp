/*
 * Measures and draws a small outlined label, as a widget of its own or straight onto another
 * painter. Both ways go through sizeFor and paint, which shrink the same base font with chipFont,
 * so the outline fits the text.
 */
#include "ui/widgets/archived_chip.h"

#include <QPainter>

namespace {

constexpr double kMutedShare = 0.3;
constexpr double kChipFontScale = 0.85;
constexpr int kPadding = 8;
constexpr int kChipHeightExtra = 6;

// A Qt font is sized in pixels or in points and the unset one reads -1, so only the one in use is
// scaled. Pixel sizes are cut to whole numbers, at least 9: 12 becomes 10, and 10 gives 8, raised
// to 9.
QFont chipFont(const QFont& base)
{
    QFont font = base;
    if (base.pixelSize() > 0)
        font.setPixelSize(std::max(9, static_cast<int>(base.pixelSize() * kChipFontScale)));
    else if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * kChipFontScale);
    return font;
}

} // namespace

ArchivedChip::ArchivedChip(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("archivedChip"));
    setAccessibleName(text());
    setToolTip(tr("This record is archived: it is left out of the journal and the active lists"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString ArchivedChip::text()
{
    return tr("Archived");
}

QColor ArchivedChip::muted(const QColor& text, const QColor& background)
{
    // Black (0) on white (1) gives 0.3 per channel.
    const auto mix = [](double from, double to) { return from + (to - from) * kMutedShare; };
    return QColor::fromRgbF(static_cast<float>(mix(text.redF(), background.redF())),
                            static_cast<float>(mix(text.greenF(), background.greenF())),
                            static_cast<float>(mix(text.blueF(), background.blueF())));
}

QSize ArchivedChip::sizeFor(const QFont& base)
{
    const QFontMetrics metrics(chipFont(base));
    return { metrics.horizontalAdvance(text()) + 2 * kPadding, metrics.height() + kChipHeightExtra };
}

void ArchivedChip::paint(QPainter& painter, const QRect& rect, const QColor& color, const QFont& base)
{
    const QSize size = sizeFor(base);
    // QRect::right() is the last column inside the rect, hence the + 1.
    const QRect chip(rect.right() - size.width() + 1, rect.top() + (rect.height() - size.height()) / 2,
                     size.width(), size.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    const double radius = size.height() / 2.0;
    // Half a pixel inwards, the 1-wide outline falls on whole pixels and stays inside the chip.
    painter.drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.setFont(chipFont(base));
    painter.drawText(chip, Qt::AlignCenter, text());
    painter.restore();
}

QSize ArchivedChip::sizeHint() const
{
    return sizeFor(font());
}

void ArchivedChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, rect(), palette().color(foregroundRole()), font());
}
