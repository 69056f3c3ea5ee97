/*
 * Draws daily counts as a grid of shaded squares and turns mouse positions back into days. A day
 * is known by its offset from _first: the offset divided by 7 gives the column, the remainder
 * gives the row. pointOf and dateAt are the two directions of that mapping, so a change to the
 * layout has to be made in both. setCounts fills the array and the busiest count that painting and
 * the hover text read, and _hovered links mouse movement to the outline drawn in paintEvent.
 */
#include "ui/widgets/calendar/activity_picture.h"

#include "core/app/date_time.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int kSquare = 11;
constexpr int kGap = 3;
constexpr int kStep = kSquare + kGap;
constexpr int kLabelHeight = 16;
constexpr int kLevels = 4;

} // namespace

// _counts is sized from _first, so _first must stay declared before it in the class. The + 1 makes
// the range include both end days.
ActivityPicture::ActivityPicture(QDate last, QWidget* parent)
    : QWidget(parent)
    , _first(lists::activityStart(last))
    , _last(last)
    , _counts(static_cast<int>(_first.daysTo(last)) + 1, 0)
{
    setObjectName(QStringLiteral("activityPicture"));
    // Without tracking, move events arrive only while a button is held, and hovering would do
    // nothing.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ActivityPicture::sizeHint() const
{
    // The last, possibly partial, week needs a column too: 364 days between the ends give 364 / 7
    // + 1 = 53 columns.
    const int weeks = static_cast<int>(_first.daysTo(_last)) / 7 + 1;
    return { weeks * kStep, kLabelHeight + 7 * kStep };
}

void ActivityPicture::setCounts(const QList<lists::DayCount>& counts)
{
    // Each call replaces the whole picture: days missing from the new list fall back to 0, and the
    // busiest count is found afresh.
    std::fill(_counts.begin(), _counts.end(), 0);
    _busiest = 0;
    for (const lists::DayCount& day : counts) {
        const qint64 offset = _first.daysTo(day.date);
        // Days outside the shown range are dropped and do not affect the shading scale either.
        if (offset < 0 || offset >= _counts.size())
            continue;
        _counts[offset] = day.records;
        _busiest = std::max(_busiest, day.records);
    }
    update();
}

int ActivityPicture::countOf(QDate date) const
{
    const qint64 offset = _first.daysTo(date);
    return offset >= 0 && offset < _counts.size() ? _counts[offset] : 0;
}

int ActivityPicture::_level(int records) const
{
    if (records <= 0 || _busiest <= 0)
        return 0;
    // Division rounded up, so that a day with one record still gets a shade. With a busiest day of
    // 10, one record gives (4 + 9) / 10 = 1, three give 2 and ten give 4.
    return std::clamp((records * kLevels + _busiest - 1) / _busiest, 1, kLevels);
}

QDate ActivityPicture::dateAt(const QPoint& point) const
{
    if (point.x() < 0 || point.y() < kLabelHeight)
        return {};
    const int week = point.x() / kStep;
    const int weekday = (point.y() - kLabelHeight) / kStep;
    // Points in the 3-pixel gaps belong to no day. For x = 30 the column is 2 and the remainder 2,
    // inside the square; x = 26 leaves 12, which is in the gap.
    if (weekday >= 7 || point.x() % kStep >= kSquare || (point.y() - kLabelHeight) % kStep >= kSquare)
        return {};
    const QDate date = _first.addDays(week * 7 + weekday);
    // The last column may run past _last; those places are empty.
    return date <= _last ? date : QDate();
}

// Does no range check, so the date should lie between _first and _last. Offset 9 is column 1, row
// 2, with its centre at (19, 49).
QPoint ActivityPicture::pointOf(QDate date) const
{
    const qint64 offset = _first.daysTo(date);
    return { static_cast<int>(offset / 7) * kStep + kSquare / 2,
             kLabelHeight + static_cast<int>(offset % 7) * kStep + kSquare / 2 };
}

QString ActivityPicture::describe(QDate date, int records)
{
    const QString count = records == 0 ? tr("No records")
        : records == 1                 ? tr("1 record")
                                       : tr("%1 records").arg(records);
    return tr("%1 on %2").arg(count, date_time::shownDate(date));
}

void ActivityPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QColor accent = colours.color(QPalette::Highlight);
    // The empty squares are the outline colour faintly, so they show on light and dark surfaces.
    QColor empty = colours.color(QPalette::Mid);
    empty.setAlphaF(0.55);

    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    painter.setFont(small);
    painter.setPen(colours.color(QPalette::PlaceholderText));
    for (QDate month(_first.year(), _first.month(), 1); month <= _last; month = month.addMonths(1)) {
        // The first month usually begins before the picture does, and then it gets no label.
        if (month < _first)
            continue;
        painter.drawText(QPoint(pointOf(month).x() - kSquare / 2, kLabelHeight - 4),
                         date_time::formatDate(month, "MMM"));
    }

    painter.setPen(Qt::NoPen);
    for (int offset = 0; offset < _counts.size(); ++offset) {
        const QDate date = _first.addDays(offset);
        const QPoint centre = pointOf(date);
        const QRectF square(centre.x() - kSquare / 2, centre.y() - kSquare / 2, kSquare, kSquare);
        const int level = _level(_counts[offset]);
        QColor fill = accent;
        if (level == 0)
            fill = empty;
        else
            fill.setAlphaF(0.25 + 0.75 * level / kLevels);
        painter.setBrush(fill);
        painter.drawRoundedRect(square, 2, 2);
        if (date == _hovered) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(colours.color(QPalette::Text), 1.2));
            painter.drawRoundedRect(square.adjusted(-1, -1, 1, 1), 2, 2);
            // The pen is put back, or the squares after the hovered one would get an outline too.
            painter.setPen(Qt::NoPen);
        }
    }
}

void ActivityPicture::mouseMoveEvent(QMouseEvent* event)
{
    const QDate date = dateAt(event->position().toPoint());
    // Repaints only when the pointer reaches another day, not on every move.
    if (date != _hovered) {
        _hovered = date;
        setCursor(date.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    // Kept as the widget's tooltip as well, so a tooltip the platform asks for says the same.
    setToolTip(date.isValid() ? describe(date, countOf(date)) : QString());
    if (date.isValid())
        QToolTip::showText(event->globalPosition().toPoint(), toolTip(), this);
    else
        QToolTip::hideText();
}

void ActivityPicture::mousePressEvent(QMouseEvent* event)
{
    const QDate date = dateAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && date.isValid())
        emit dateClicked(date);
    else
        QWidget::mousePressEvent(event);
}

void ActivityPicture::leaveEvent(QEvent* event)
{
    _hovered = QDate();
    update();
    QWidget::leaveEvent(event);
}
