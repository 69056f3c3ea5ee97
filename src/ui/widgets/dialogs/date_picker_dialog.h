#pragma once

#include <QDate>
#include <QDialog>

#include <optional>

class QCalendarWidget;

// A modal date picker: a calendar limited to [first, last] with OK and Cancel.
class DatePickerDialog final : public QDialog
{
    Q_OBJECT

public:
    DatePickerDialog(const QDate& initial, const QDate& first, const QDate& last, QWidget* parent = nullptr);

    QCalendarWidget* calendar() const { return _calendar; }
    QDate selectedDate() const;

    // Opens the dialog and waits; the picked date, or nothing when the user cancelled.
    static std::optional<QDate> pick(QWidget* parent, const QDate& initial, const QDate& first,
                                     const QDate& last);

private:
    QCalendarWidget* _calendar;
};
