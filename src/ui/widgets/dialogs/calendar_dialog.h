#pragma once

#include "ui/widgets/dialogs/rounded_dialog.h"

#include <QDate>
#include <qcoro/qcorotask.h>

class ActivityPicture;
class MonthGrid;
class QLabel;
class QLineEdit;

// The month calendar of the journal: the month of the shown day with the days that hold records
// marked, a field that jumps to a typed date ("2026-03-14", "14 Mar", "last friday"), and the year
// of activity below. Enter or a click on a day, or a click on the picture, chooses that day and
// closes the dialog. The marks come from the index, one grouped query per month shown.
class CalendarDialog final : public RoundedDialog
{
    Q_OBJECT

public:
    CalendarDialog(QDate shown, QDate today, QWidget* parent);

    // Opens the dialog over the calling screen and returns at once.
    static CalendarDialog* show(QWidget* parent, QDate shown);

    MonthGrid* grid() const { return _grid; }
    QLineEdit* typedDate() const { return _typed; }
    ActivityPicture* picture() const { return _picture; }
    QLabel* monthTitle() const { return _monthTitle; }

signals:
    void dayChosen(QDate date);
    // The marks of the month on show, and the picture's counts, have been read.
    void marksShown();
    void activityShown();

private:
    void _choose(QDate date);
    void _showMonth(QDate firstOfMonth);
    void _typedDateEdited(const QString& text);
    QCoro::Task<void> _readMarks(QDate firstOfMonth);
    QCoro::Task<void> _readActivity();

    MonthGrid* _grid;
    QLabel* _monthTitle;
    QLineEdit* _typed;
    ActivityPicture* _picture;
    quint64 _marksGeneration = 0;
};
