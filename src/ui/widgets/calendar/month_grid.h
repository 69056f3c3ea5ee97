#pragma once

#include <QDate>
#include <QHash>
#include <QWidget>

// One month as a grid of days, Monday first: days that hold records carry a dot on a shade that
// deepens with their count, today is outlined and the selected day filled. Keyboard: the arrows
// move by a day or a week, PageUp and PageDown by a month, Home goes to today, Enter opens the
// selected day; a click selects and opens a day. Colours come from the palette.
class MonthGrid final : public QWidget
{
    Q_OBJECT

public:
    explicit MonthGrid(QDate today, QWidget* parent = nullptr);

    QDate selectedDate() const { return _selected; }
    QDate today() const { return _today; }
    // The month on show: the selected day's.
    QDate firstOfMonth() const { return QDate(_selected.year(), _selected.month(), 1); }
    void setSelectedDate(QDate date);
    // The record counts of the shown month's days; days not named hold none.
    void setMarks(QDate firstOfMonth, const QHash<QDate, int>& counts);
    int marksOf(QDate date) const { return _marks.value(date); }
    // The day drawn at that point, or an invalid date outside the month's days.
    QDate dateAt(const QPoint& point) const;
    // The centre of a day of the shown month.
    QPoint centreOf(QDate date) const;

    QSize sizeHint() const override;

signals:
    void selectedDateChanged(QDate date);
    // Another month came on show; its marks are wanted.
    void monthChanged(QDate firstOfMonth);
    void dateActivated(QDate date);
    // Printable text typed on the grid: the start of a date to jump to.
    void textTyped(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect _cellRect(int index) const;
    int _leadingBlanks() const;

    QDate _today;
    QDate _selected;
    QDate _marksMonth;
    QHash<QDate, int> _marks;
};
