/*
 * Shows the month of the selected day and lets mouse and keyboard change that day. The month is
 * not stored but derived from _selected, so every move goes through setSelectedDate, which
 * repaints and announces a new day and, if needed, a new month. The owner answers monthChanged by
 * passing counts to setMarks; until they match the shown month, the days are painted without
 * marks. Painting and hit testing share one cell layout, in which a day's index is its number plus
 * the blank cells before the 1st.
 */
#include "ui/widgets/calendar/month_grid.h"

#include "core/app/date_time.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kColumns = 7;
constexpr int kRows = 6;
constexpr int kHeaderHeight = 24;
constexpr int kCellSize = 44;

// The shade of a marked day: more records, stronger, levelling off at ten.
double shadeOf(int records)
{
    // One record gives 0.135, ten or more give 0.45.
    return 0.10 + 0.35 * std::min(records, 10) / 10.0;
}

} // namespace

MonthGrid::MonthGrid(QDate today, QWidget* parent)
    : QWidget(parent)
    , _today(today)
    , _selected(today)
{
    setObjectName(QStringLiteral("monthGrid"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

QSize MonthGrid::sizeHint() const
{
    return { kColumns * kCellSize, kHeaderHeight + kRows * kCellSize };
}

// An invalid date or the day already selected changes nothing and sends no signal.
void MonthGrid::setSelectedDate(QDate date)
{
    if (!date.isValid() || date == _selected)
        return;
    // Taken before _selected changes, because firstOfMonth() is computed from it.
    const QDate oldMonth = firstOfMonth();
    // Set before the signals go out, so that slots asking the grid see the new day and month.
    _selected = date;
    update();
    emit selectedDateChanged(date);
    if (firstOfMonth() != oldMonth)
        emit monthChanged(firstOfMonth());
}

void MonthGrid::setMarks(QDate month, const QHash<QDate, int>& counts)
{
    // Kept with the counts so that paintEvent can tell marks of another month from those of the
    // shown one.
    _marksMonth = month;
    _marks = counts;
    update();
}

int MonthGrid::_leadingBlanks() const
{
    // Qt numbers Monday 1 to Sunday 7, so a month starting on a Wednesday has 2 blanks. At most 6
    // blanks and 31 days make 37 cells, which fit the 42 of the grid.
    return firstOfMonth().dayOfWeek() - 1;
}

QRect MonthGrid::_cellRect(int index) const
{
    // Whole-number division can leave a few unused pixels at the right and bottom edges; dateAt
    // must divide in the same way to hit the painted cells.
    const int cellWidth = width() / kColumns;
    const int cellHeight = (height() - kHeaderHeight) / kRows;
    return { (index % kColumns) * cellWidth, kHeaderHeight + (index / kColumns) * cellHeight, cellWidth, cellHeight };
}

QDate MonthGrid::dateAt(const QPoint& point) const
{
    const int cellWidth = width() / kColumns;
    const int cellHeight = (height() - kHeaderHeight) / kRows;
    // The size checks also guard the divisions below when the widget is very small.
    if (point.y() < kHeaderHeight || cellWidth <= 0 || cellHeight <= 0)
        return {};
    const int index = ((point.y() - kHeaderHeight) / cellHeight) * kColumns + point.x() / cellWidth;
    const int day = index - _leadingBlanks() + 1;
    // At a width of 310 a cell is 44 wide and the columns end at 308. Without the check on x, a
    // point at 309 would give column 7, which is the first day of the next row.
    if (point.x() >= cellWidth * kColumns || day < 1 || day > firstOfMonth().daysInMonth())
        return {};
    return firstOfMonth().addDays(day - 1);
}

// Uses only the day number, so a date of another month gives the place of the same number in the
// shown one.
QPoint MonthGrid::centreOf(QDate date) const
{
    return _cellRect(_leadingBlanks() + date.day() - 1).center();
}

void MonthGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const QColor accent = colours.color(QPalette::Highlight);

    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    painter.setPen(colours.color(QPalette::PlaceholderText));
    const int cellWidth = width() / kColumns;
    for (int column = 0; column < kColumns; ++column) {
        // 1 January 2024 was a Monday, so columns 0 to 6 give the weekday names from Monday to
        // Sunday, cut to two letters.
        painter.drawText(QRect(column * cellWidth, 0, cellWidth, kHeaderHeight), Qt::AlignCenter,
                         date_time::formatDate(QDate(2024, 1, 1 + column), "ddd").left(2));
    }
    painter.setFont(font());

    const QDate first = firstOfMonth();
    for (int day = 1; day <= first.daysInMonth(); ++day) {
        const QDate date = first.addDays(day - 1);
        const QRect cell = _cellRect(_leadingBlanks() + day - 1).adjusted(3, 3, -3, -3);
        const int records = _marksMonth == first ? _marks.value(date) : 0;
        painter.setPen(Qt::NoPen);
        // The selection's fill takes the place of the shade, so a selected day shows its records
        // by the dot alone.
        if (date == _selected) {
            painter.setBrush(accent);
            painter.drawRoundedRect(cell, 8, 8);
        } else if (records > 0) {
            QColor shade = accent;
            shade.setAlphaF(shadeOf(records));
            painter.setBrush(shade);
            painter.drawRoundedRect(cell, 8, 8);
        }
        if (date == _today) {
            painter.setBrush(Qt::NoBrush);
            // On the selected day the outline would vanish in the accent fill, so it takes the
            // highlighted text colour.
            painter.setPen(QPen(date == _selected ? colours.color(QPalette::HighlightedText) : accent, 2));
            painter.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 7, 7);
        }
        const QColor textColour
            = date == _selected ? colours.color(QPalette::HighlightedText) : colours.color(QPalette::Text);
        painter.setPen(textColour);
        // The number sits 6 pixels higher to leave room for the dot, with or without records.
        painter.drawText(cell.adjusted(0, -6, 0, -6), Qt::AlignCenter, QString::number(day));
        if (records > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(date == _selected ? textColour : accent);
            painter.drawEllipse(QPointF(cell.center().x() + 0.5, cell.bottom() - 7.0), 2.5, 2.5);
        }
    }
    if (hasFocus()) {
        // The focus shows on the selected day itself; a thin ring marks that the grid has it.
        painter.setPen(QPen(colours.color(QPalette::Mid), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 8, 8);
    }
}

void MonthGrid::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        setSelectedDate(_selected.addDays(-1));
        return;
    case Qt::Key_Right:
        setSelectedDate(_selected.addDays(1));
        return;
    case Qt::Key_Up:
        setSelectedDate(_selected.addDays(-7));
        return;
    case Qt::Key_Down:
        setSelectedDate(_selected.addDays(7));
        return;
    case Qt::Key_PageUp:
        // addMonths keeps to the length of the target month: a month after 31 January is the last
        // day of February.
        setSelectedDate(_selected.addMonths(-1));
        return;
    case Qt::Key_PageDown:
        setSelectedDate(_selected.addMonths(1));
        return;
    case Qt::Key_Home:
        setSelectedDate(_today);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit dateActivated(_selected);
        return;
    default:
        break;
    }
    const QString text = event->text();
    // Shift is let through, while Ctrl and Alt combinations go on to the base class so that
    // shortcuts keep working.
    if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        emit textTyped(text);
        return;
    }
    QWidget::keyPressEvent(event);
}

void MonthGrid::mousePressEvent(QMouseEvent* event)
{
    const QDate date = dateAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !date.isValid()) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Selects before activating, so a slot on dateActivated finds the grid already on that day.
    // Clicking the selected day again sends dateActivated alone.
    setSelectedDate(date);
    emit dateActivated(date);
}
