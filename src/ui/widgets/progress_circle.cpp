/*
 * Draws an arc whose start angle a timer advances. The timer runs from the show event to the hide
 * event, so a hidden circle asks for no repaints.
 */
#include "ui/widgets/progress_circle.h"

#include <QPainter>
#include <QPen>

namespace {

// A full turn takes 30 steps of 33 ms, about one second.
constexpr int kStepDegrees = 12;
constexpr int kFrameMs = 33;
constexpr int kArcDegrees = 270;
constexpr int kStrokeWidth = 4;

} // namespace

ProgressCircle::ProgressCircle(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("progressCircle"));
    setAccessibleName(tr("Loading"));
    setFixedSize(sizeHint());
    _timer.setInterval(kFrameMs);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // The remainder wraps 348 round to 0. Painting negates the angle, which makes the arc turn
        // clockwise.
        _angle = (_angle + kStepDegrees) % 360;
        update();
    });
}

void ProgressCircle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), kStrokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen is centred on the arc's line, so without an inset half the stroke would be clipped
    // at the widget's edge.
    const int inset = kStrokeWidth;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise.
    painter.drawArc(box, -_angle * 16, kArcDegrees * 16);
}

void ProgressCircle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _timer.start();
}

void ProgressCircle::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _timer.stop();
}
