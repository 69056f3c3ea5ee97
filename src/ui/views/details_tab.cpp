/*
 * Shows a task's basic values as editable fields and writes each change back at once. _readTask
 * carries values from the task to the fields and is also the callback of _follower; the slots
 * carry them the other way through _follower.edit. The two directions must not feed each other, so
 * the constructor fills the fields before it connects them, and _readTask silences the check box.
 * An invalid duration or a cancelled date choice leaves the task untouched.
 */
#include "ui/views/details_tab.h"

#include "core/app/date_time.h"
#include "core/records/field_rules.h"
#include "ui/theme/icons.h"
#include "ui/views/form_fields.h"
#include "ui/widgets/dialogs/date_picker_dialog.h"
#include "ui/widgets/refill.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using form_fields::createCard;
using form_fields::labelled;
using form_fields::makeBorderless;

constexpr int kDescriptionMaxLines = 20;

QString shownDay(const Task::OptionalDateTime& value)
{
    return value ? date_time::shownDate(value->date()) : QString();
}

// Empty when there is no value; _showCompletedOn hides its label on that.
QString shownTime(const Task::OptionalDateTime& value)
{
    return value ? date_time::shownDateTime(value->toQDateTime()) : QString();
}

} // namespace

// _follower is declared last because its callback runs _readTask, which touches the widgets above
// it. It also takes *_task, so _task has to be set before it.
DetailsTab::DetailsTab(std::shared_ptr<Task> task, QWidget* parent)
    : QWidget(parent)
    , _task(std::move(task))
    , _completed(new QCheckBox(tr("Completed")))
    , _priority(new QComboBox)
    , _dueDate(new QLineEdit)
    , _calendarButton(new QToolButton)
    , _duration(new QLineEdit)
    , _description(new QPlainTextEdit)
    , _completedOn(new QLabel)
    , _follower(*_task, [this] { _readTask(); })
{
    _priority->setFrame(false);
    makeBorderless(_priority);
    // The number is stored as item data, so the priority is read from the data and not from the
    // row index, which need not match it.
    for (int priority = field_rules::kHighestPriority; priority <= field_rules::kLowestPriority; ++priority)
        _priority->addItem(field_rules::priorityLabel(priority), priority);

    _dueDate->setFrame(false);
    makeBorderless(_dueDate);
    _dueDate->setReadOnly(true);
    _calendarButton->setIcon(icons::icon(QStringLiteral("calendar_today"), QColor(), 20));
    _calendarButton->setToolTip(tr("Pick the due date"));
    _calendarButton->setAutoRaise(true);
    auto* dueDateRow = new QWidget;
    auto* dueDateLayout = new QHBoxLayout(dueDateRow);
    dueDateLayout->setContentsMargins(0, 0, 0, 0);
    dueDateLayout->addWidget(_dueDate, 1);
    dueDateLayout->addWidget(_calendarButton);

    _duration->setFrame(false);
    makeBorderless(_duration);
    // Only a hint for on-screen keyboards; other text can still be typed or pasted, and
    // _setDuration filters it.
    _duration->setInputMethodHints(Qt::ImhDigitsOnly);

    _description->setFrameShape(QFrame::NoFrame);
    _description->setTabChangesFocus(true);
    const QFontMetrics metrics(_description->font());
    // The margin counts twice, for top and bottom. With a line spacing of 16 and a document margin
    // of 4 the limit is 20 * 16 + 2 * 4 + 4 = 332 pixels.
    _description->setMaximumHeight(kDescriptionMaxLines * metrics.lineSpacing()
                                   + 2 * static_cast<int>(_description->document()->documentMargin()) + 4);

    QFrame* leftCard = createCard(this);
    auto* leftLayout = new QVBoxLayout(leftCard);
    leftLayout->setContentsMargins(16, 16, 16, 16);
    leftLayout->setSpacing(16);
    leftLayout->addWidget(_completed);
    leftLayout->addWidget(labelled(tr("Priority"), _priority, leftCard));
    leftLayout->addWidget(labelled(tr("Due Date"), dueDateRow, leftCard));
    leftLayout->addWidget(labelled(tr("Estimated Duration (Days)"), _duration, leftCard));

    auto* leftColumn = new QVBoxLayout;
    leftColumn->setSpacing(16);
    leftColumn->addWidget(leftCard);
    leftColumn->addWidget(_completedOn);
    leftColumn->addStretch(1);

    QFrame* rightCard = createCard(this);
    auto* rightLayout = new QVBoxLayout(rightCard);
    rightLayout->setContentsMargins(16, 16, 16, 16);
    rightLayout->addWidget(labelled(tr("Description"), _description, rightCard));
    auto* rightColumn = new QVBoxLayout;
    rightColumn->addWidget(rightCard);
    rightColumn->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addLayout(leftColumn, 1);
    layout->addLayout(rightColumn, 1);

    _readTask();

    connect(_completed, &QCheckBox::toggled, this, &DetailsTab::_setCompleted);
    // activated comes from a user's choice and not from setCurrentIndex, so _readTask can select a
    // row without writing it back.
    connect(_priority, &QComboBox::activated, this, [this](int index) {
        _follower.edit([&] { _task->setPriority(_priority->itemData(index).toInt()); });
    });
    connect(_calendarButton, &QToolButton::clicked, this, &DetailsTab::_pickDueDate);
    connect(_duration, &QLineEdit::textChanged, this, &DetailsTab::_setDuration);
    connect(_description, &QPlainTextEdit::textChanged, this,
            [this] { _follower.edit([this] { _task->setDescription(_description->toPlainText()); }); });
}

// The first show is skipped because the constructor has already read the task. Spontaneous show
// events come from the window system, as when a minimised window is restored.
void DetailsTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Coming back to the tab shows the task as it is now; the window reappearing changes nothing.
    if (_shownBefore && !event->spontaneous())
        _readTask();
    _shownBefore = true;
}

void DetailsTab::_readTask()
{
    // Without the blocker a task completed in another view would emit toggled here, and
    // _setCompleted would replace its completion date with the current time.
    const QSignalBlocker blockCompleted(_completed);
    _completed->setChecked(_task->completed());
    // A value another program stored outside the offered ones is shown as it is, not as a blank box.
    if (_priority->findData(_task->priority()) < 0)
        _priority->addItem(field_rules::priorityLabel(_task->priority()), _task->priority());
    _priority->setCurrentIndex(_priority->findData(_task->priority()));
    _dueDate->setText(shownDay(_task->dueDate()));
    // A duration of 0 is shown as an empty field, the counterpart of _setDuration storing 0 for
    // empty text.
    refillKeepingCursor(_duration,
                        _task->estimatedDurationDays() != 0 ? QString::number(_task->estimatedDurationDays())
                                                            : QString());
    refillKeepingCursor(_description, _task->description());
    _showCompletedOn();
}

void DetailsTab::_setCompleted(bool completed)
{
    // The flag and its date change in one edit; unticking clears the date.
    _follower.edit([&] {
        _task->setCompleted(completed);
        _task->setCompletedDate(completed ? Task::OptionalDateTime(date_time::LocalDateTime::now())
                                          : std::nullopt);
    });
    _showCompletedOn();
}

void DetailsTab::_pickDueDate()
{
    const QDate initial
        = _task->dueDate() ? _task->dueDate()->date() : date_time::LocalDateTime::now().date();
    const auto picked = DatePickerDialog::pick(this, initial, field_rules::kFirstDueDate, field_rules::kLastDueDate);
    if (!picked)
        return;
    // No time of day is kept from the picker: the due date is stored as the start of the chosen
    // day.
    _follower.edit([&] { _task->setDueDate(date_time::LocalDateTime::startOfDay(*picked)); });
    _dueDate->setText(date_time::shownDate(*picked));
}

void DetailsTab::_setDuration(const QString& text)
{
    // Empty text counts as 0. "12" gives 12 and goes on to the range check; "1.5" makes toInt set
    // whole to false; "-3" parses but fails the range check.
    bool whole = text.isEmpty();
    const int days = whole ? 0 : text.toInt(&whole);
    // Anything that is not a whole number of days in range (such as 1.5 while it is being typed, or
    // -3) keeps the last value.
    if (whole && days >= 0 && days <= field_rules::kMaxDurationDays)
        _follower.edit([&] { _task->setEstimatedDurationDays(days); });
}

void DetailsTab::_showCompletedOn()
{
    const QString date = shownTime(_task->completedDate());
    _completedOn->setText(tr("Completed on: ") + date);
    _completedOn->setVisible(!date.isEmpty());
}
