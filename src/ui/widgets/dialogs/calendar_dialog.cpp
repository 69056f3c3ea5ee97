/*
 * Builds a dialog in which a month grid, a typed date and a picture of the year all end in
 * _choose(). The grid's selected date is the shared state: the arrow buttons and the typed text
 * only move it, and when the grid reports another month, _showMonth() sets the title and starts
 * reading that month's marks. Marks and activity are read by coroutines that nobody waits for, so
 * the dialog can be on screen before they are filled in.
 */
#include "ui/widgets/dialogs/calendar_dialog.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/app/typed_date.h"
#include "core/lists/day_marks.h"
#include "ui/theme/icons.h"
#include "ui/widgets/calendar/activity_picture.h"
#include "ui/widgets/calendar/month_grid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QSize kBoxSize(820, 600);

Logger calendarLogger()
{
    return getLogger(QStringLiteral("CalendarDialog"));
}

QToolButton* monthButton(const QString& ligature, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icons::icon(ligature, parent->palette().color(QPalette::WindowText)));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

CalendarDialog::CalendarDialog(QDate shown, QDate today, QWidget* parent)
    : RoundedDialog(kBoxSize, parent)
    , _grid(new MonthGrid(today, this))
    , _monthTitle(new QLabel(this))
    , _typed(new QLineEdit(this))
    , _picture(new ActivityPicture(today, this))
{
    setObjectName(QStringLiteral("calendarDialog"));
    setWindowTitle(tr("Go to a day"));
    // The monthChanged connection is made further down, so a change of month caused here goes
    // unheard; the constructor calls _showMonth() itself near its end.
    _grid->setSelectedDate(shown);
    _monthTitle->setProperty("orlythRole", QStringLiteral("headline"));

    auto* previous = monthButton(QStringLiteral("arrow_back"), tr("Previous month (PageUp)"), this);
    auto* next = monthButton(QStringLiteral("arrow_forward"), tr("Next month (PageDown)"), this);
    // addMonths() clamps to the last day of a shorter month: from 31 March this goes to 28
    // February (29 in a leap year), and the next button then leads to 28 March, not back to the
    // 31st.
    connect(previous, &QToolButton::clicked, this, [this] { _grid->setSelectedDate(_grid->selectedDate().addMonths(-1)); });
    connect(next, &QToolButton::clicked, this, [this] { _grid->setSelectedDate(_grid->selectedDate().addMonths(1)); });
    _typed->setObjectName(QStringLiteral("typedDate"));
    _typed->setPlaceholderText(tr("Type a date: 2026-03-14, 14 Mar, last friday"));
    _typed->setClearButtonEnabled(true);

    auto* header = new QHBoxLayout;
    header->addWidget(previous);
    header->addWidget(_monthTitle);
    header->addWidget(next);
    header->addStretch(1);
    header->addWidget(_typed, 1);

    auto* hint = new QLabel(tr("Arrows move by a day, PageUp and PageDown by a month, Home goes to today, "
                               "Enter opens the day."),
                            this);
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);

    auto* pictureTitle = new QLabel(tr("The last twelve months"), this);
    pictureTitle->setProperty("orlythRole", QStringLiteral("title"));

    auto* gridRow = new QHBoxLayout;
    gridRow->addStretch(1);
    gridRow->addWidget(_grid);
    gridRow->addStretch(1);
    _grid->setFixedSize(_grid->sizeHint());

    auto* layout = contentLayout();
    layout->addLayout(header);
    layout->addLayout(gridRow);
    layout->addWidget(hint);
    layout->addSpacing(8);
    layout->addWidget(pictureTitle);
    layout->addWidget(_picture, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(_grid, &MonthGrid::monthChanged, this, &CalendarDialog::_showMonth);
    connect(_grid, &MonthGrid::dateActivated, this, &CalendarDialog::_choose);
    // Text typed while the grid has the focus is carried over to the field and parsed at once; the
    // focus moves too, so the following keys land there directly.
    connect(_grid, &MonthGrid::textTyped, this, [this](const QString& text) {
        _typed->setFocus(Qt::OtherFocusReason);
        _typed->insert(text);
        _typedDateEdited(_typed->text());
    });
    connect(_typed, &QLineEdit::textEdited, this, &CalendarDialog::_typedDateEdited);
    connect(_typed, &QLineEdit::returnPressed, this, [this] {
        // Text that is no date makes Enter do nothing. Otherwise the grid's selection is chosen,
        // which _typedDateEdited() moved as the text changed.
        if (parseTypedDate(_typed->text(), _grid->today()))
            _choose(_grid->selectedDate());
    });
    connect(_picture, &ActivityPicture::dateClicked, this, &CalendarDialog::_choose);

    _showMonth(_grid->firstOfMonth());
    _readActivity();
    _grid->setFocus(Qt::OtherFocusReason);
}

// open() does not block, so the caller gets the dialog back in time to connect to dayChosen().
CalendarDialog* CalendarDialog::show(QWidget* parent, QDate shown)
{
    auto* dialog = new CalendarDialog(shown, date_time::localDateOfMillis(date_time::nowMillis()), parent);
    dialog->open();
    return dialog;
}

void CalendarDialog::_choose(QDate date)
{
    // Emitted before accept(), so listeners have the day before the dialog reports that it
    // finished.
    emit dayChosen(date);
    accept();
}

void CalendarDialog::_showMonth(QDate firstOfMonth)
{
    _monthTitle->setText(date_time::formatDate(firstOfMonth, "MMMM yyyy"));
    _readMarks(firstOfMonth);
}

void CalendarDialog::_typedDateEdited(const QString& text)
{
    // Half-typed text that is no date yet leaves the selection where it was.
    if (const auto date = parseTypedDate(text, _grid->today()))
        _grid->setSelectedDate(*date);
}

QCoro::Task<void> CalendarDialog::_readMarks(QDate firstOfMonth)
{
    if (!AppState::instance().hasStore())
        co_return;
    QPointer<CalendarDialog> self(this);
    // Paging from March to April while March is still being read gives April the higher number, so
    // March's late result no longer matches and is dropped.
    const quint64 generation = ++_marksGeneration;
    QList<lists::DayCount> days;
    try {
        days = co_await lists::monthMarks(AppState::instance().store(), firstOfMonth.year(), firstOfMonth.month());
    } catch (const std::exception& error) {
        // The dialog may have been destroyed during the wait, so this path uses none of its
        // members.
        calendarLogger().error(QStringLiteral("Reading the month's marks failed: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    // Only the month still on show takes its marks.
    if (!self || generation != _marksGeneration)
        co_return;
    QHash<QDate, int> counts;
    for (const lists::DayCount& day : days)
        counts.insert(day.date, day.records);
    _grid->setMarks(firstOfMonth, counts);
    emit marksShown();
}

QCoro::Task<void> CalendarDialog::_readActivity()
{
    if (!AppState::instance().hasStore())
        co_return;
    QPointer<CalendarDialog> self(this);
    QList<lists::DayCount> days;
    try {
        days = co_await lists::dayCounts(AppState::instance().store(), _picture->first(), _picture->last());
    } catch (const std::exception& error) {
        calendarLogger().error(QStringLiteral("Reading the year's activity failed: ")
                               + QString::fromUtf8(error.what()));
        co_return;
    }
    // The constructor starts this read just once, so unlike the marks it needs no generation, only
    // the check that the dialog still exists.
    if (!self)
        co_return;
    _picture->setCounts(days);
    emit activityShown();
}
