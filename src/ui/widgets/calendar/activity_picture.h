#pragma once

#include "core/lists/day_marks.h"

#include <QDate>
#include <QVector>
#include <QWidget>

// A year of activity as a picture: one small square per day, a column per week (Monday at the
// top), shaded by how many records the day holds, from activityStart(last) to `last`. Hovering a
// day shows its date and count; a click asks for that day. Colours come from the palette.
class ActivityPicture final : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityPicture(QDate last, QWidget* parent = nullptr);

    QDate first() const { return _first; }
    QDate last() const { return _last; }
    void setCounts(const QList<lists::DayCount>& counts);
    int countOf(QDate date) const;
    // The day drawn at that point, or an invalid date.
    QDate dateAt(const QPoint& point) const;
    // The centre of the day's square, for tests and the keyboard-less user alike.
    QPoint pointOf(QDate date) const;
    // What hovering the day says: "3 records on 14 Mar 2026".
    static QString describe(QDate date, int records);
    QDate hoveredDate() const { return _hovered; }

    QSize sizeHint() const override;

signals:
    void dateClicked(QDate date);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // 0 for no record, 1 to 4 by the day's share of the busiest day.
    int _level(int records) const;

    QDate _first;
    QDate _last;
    QVector<int> _counts; // by day from _first
    int _busiest = 0;
    QDate _hovered;
};
