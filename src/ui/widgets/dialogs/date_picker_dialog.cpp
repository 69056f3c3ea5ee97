/*
 * Shows a calendar in a dialog and returns the day the user settles on. The constructor limits the
 * calendar and wires its signals, and the static entry point runs the dialog in a nested event
 * loop and reads the selection before the dialog goes out of scope.
 */
#include "ui/widgets/dialogs/date_picker_dialog.h"

#include "ui/theme/theme_style.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QTextCharFormat>
#include <QVBoxLayout>

DatePickerDialog::DatePickerDialog(const QDate& initial, const QDate& first, const QDate& last,
                                   QWidget* parent)
    : QDialog(parent)
    , _calendar(new QCalendarWidget(this))
{
    setWindowTitle(tr("Select date"));
    setModal(true);
    _calendar->setDateRange(first, last);
    // An initial date outside the range moves to the nearer end: with 1 to 31 March, 5 April
    // selects 31 March. The first date must not lie after the last.
    _calendar->setSelectedDate(qBound(first, initial, last));
    _calendar->setGridVisible(false);
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The toolkit's pure red for weekends is too faint on dark themes.
    QTextCharFormat weekend;
    weekend.setForeground(themeColors(appliedTheme()).weekendText);
    for (const Qt::DayOfWeek day : { Qt::Saturday, Qt::Sunday })
        _calendar->setWeekdayTextFormat(day, weekend);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click or Enter on a day picks it.
    connect(_calendar, &QCalendarWidget::activated, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_calendar);
    layout->addWidget(buttons);
}

QDate DatePickerDialog::selectedDate() const
{
    return _calendar->selectedDate();
}

std::optional<QDate> DatePickerDialog::pick(QWidget* parent, const QDate& initial, const QDate& first,
                                            const QDate& last)
{
    DatePickerDialog dialog(initial, first, last, parent);
    // The calendar always has a selection, so only the result code tells a picked day from a
    // cancelled dialog.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedDate();
}
