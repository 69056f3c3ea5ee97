/*
 * Reads the agenda asynchronously and rebuilds the page's rows from the result. Store changes,
 * saves, closed record dialogs and the first turn of the event loop all lead to _startReading(),
 * which runs readAgenda() and logs its failures. A generation counter lets only the latest reading
 * reach _show(). _show() replaces _rows and the widgets together, because the "Show more" buttons
 * index into _rows.
 */
#include "ui/frames/agenda_frame.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/util/freed_memory.h"
#include "ui/frames/agenda_row_view.h"
#include "ui/frames/frame_header.h"
#include "ui/widgets/dialogs/record_view_dialog.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/snackbar.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

Logger agendaLogger()
{
    return getLogger(QStringLiteral("AgendaFrame"));
}

} // namespace

AgendaFrame::AgendaFrame(QWidget* parent)
    : QWidget(parent)
    , _scroll(new QScrollArea(this))
    , _emptyState(new EmptyState(_scroll))
    , _savedTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("agendaFrame"));
    auto* header = new FrameHeader(tr("Agenda"), this);
    _scroll->setProperty("orlythRole", QStringLiteral("pageBody"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _emptyState->setText(tr("Nothing due. Enjoy the day."));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(_scroll, 1);

    // Each start() restarts the single shot, so the reading comes 50 ms after the last save of a
    // burst.
    _savedTimer->setSingleShot(true);
    _savedTimer->setInterval(50);
    connect(_savedTimer, &QTimer::timeout, this, &AgendaFrame::_startReading);
    // Another store may have been opened, so the save listener is moved to it before reading.
    _storeSubscription = AppState::instance().addStoreListener([this] {
        _followStore();
        _startReading();
    });
    _followStore();
    // The first reading waits for the event loop, so the code creating the page can finish and
    // connect to agendaShown first.
    QTimer::singleShot(0, this, &AgendaFrame::_startReading);
}

AgendaFrame::~AgendaFrame() = default;

QString AgendaFrame::sectionTitle(lists::AgendaSection section)
{
    switch (section) {
    case lists::AgendaSection::Overdue:
        return tr("Overdue");
    case lists::AgendaSection::Today:
        return tr("Today");
    case lists::AgendaSection::Meeting:
        return tr("Today's meetings");
    case lists::AgendaSection::Upcoming:
        return tr("Next 7 days");
    case lists::AgendaSection::Later:
        return tr("Later");
    case lists::AgendaSection::Birthday:
        return tr("Birthdays");
    }
    return {};
}

// Drops the subscription to the former store first; with no store open the page simply follows
// none.
void AgendaFrame::_followStore()
{
    _recordStoredSubscription.reset();
    if (AppState::instance().hasStore())
        _recordStoredSubscription
            = AppState::instance().store()->addRecordStoredListener([this](const KSRecordPtr&) { _onRecordStored(); });
}

// A hidden page does no reading of its own for a save; it only notes that its rows are out of
// date.
void AgendaFrame::_onRecordStored()
{
    if (isVisible())
        _savedTimer->start();
    else
        _stale = true;
}

void AgendaFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Reads the flag and clears it in one step, so showing the page again without a save in
    // between does not read again.
    if (std::exchange(_stale, false))
        _startReading();
}

void AgendaFrame::_startReading()
{
    // Before a record set is open there is nothing to read; the store listener reads once one is.
    if (!AppState::instance().hasStore())
        return;
    // The frame is a parameter, not a capture: parameters are copied into the coroutine, while
    // captures would be gone with the temporary lambda at the first suspension. Nobody awaits this
    // task, so exceptions are caught and logged here, and the page keeps the rows it had.
    [](QPointer<AgendaFrame> frame) -> QCoro::Task<void> {
        try {
            if (frame)
                co_await frame->readAgenda();
        } catch (const std::exception& error) {
            agendaLogger().error(QStringLiteral("Reading the agenda failed: ") + QString::fromUtf8(error.what()));
        }
    }(this);
}

// Takes a new generation number before suspending. If reading 2 starts while reading 1 waits,
// reading 1 finds the counter at 2 and leaves without showing anything or emitting agendaShown.
QCoro::Task<void> AgendaFrame::readAgenda()
{
    QPointer<AgendaFrame> self(this);
    const quint64 generation = ++_generation;
    lists::AgendaOptions options;
    // The day is fixed once per reading, so the rows and their "due today" texts agree even when
    // midnight passes meanwhile.
    options.today = lists::todayIn(options.zone, date_time::nowMillis());
    const QList<lists::AgendaRow> rows = co_await lists::agenda(AppState::instance().store(), options);
    // The pointer is tested first, since _generation is a member and the page may have been
    // deleted during the wait.
    if (!self || generation != _generation)
        co_return;
    _show(rows, options.today);
    freed_memory::returnSoon();
    emit agendaShown();
}

void AgendaFrame::_show(const QList<lists::AgendaRow>& rows, QDate today)
{
    // Built afresh at each reading; a long section builds only the rows it shows.
    if (_content)
        _content->deleteLater();
    _content = new QWidget;
    _content->setProperty("orlythRole", QStringLiteral("pageBody"));
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(16, 8, 16, 16);
    _column->setSpacing(6);
    _rows = rows;
    _today = today;

    // Each pass takes one run of neighbouring rows with the same section: Overdue, Overdue, Today
    // gives [0, 2) and [2, 3). The rows must arrive grouped by section, or a section would get its
    // title twice.
    for (qsizetype first = 0; first < _rows.size();) {
        const lists::AgendaSection section = _rows[first].section;
        qsizetype end = first;
        while (end < _rows.size() && _rows[end].section == section)
            ++end;
        auto* title = new QLabel(sectionTitle(section), _content);
        title->setObjectName(QStringLiteral("agendaSection"));
        title->setProperty("orlythRole", QStringLiteral("heading"));
        _column->addSpacing(8);
        _column->addWidget(title);
        _addSection(first, end);
        first = end;
    }
    _column->addStretch(1);
    _scroll->setWidget(_content);
    _emptyState->showWhen(rows.isEmpty());
}

void AgendaFrame::_addSection(qsizetype first, qsizetype end)
{
    // Tens of thousands of overdue items would be as many widgets and no help to read.
    const int section = static_cast<int>(_rows[first].section);
    // A section the user has expanded keeps its larger count; any other starts at kRowsAtOnce. Of
    // 120 rows, 50 are shown first and the button offers 50 more of 70.
    const qsizetype shownEnd = std::min(end, first + _shownInSection.value(section, kRowsAtOnce));
    for (qsizetype index = first; index < shownEnd; ++index)
        _column->addWidget(_rowView(_rows[index]));
    if (shownEnd == end)
        return;
    const auto moreText = [](qsizetype left) {
        return tr("Show %1 more of %2").arg(std::min<qsizetype>(kRowsAtOnce, left)).arg(QLocale().toString(left));
    };
    auto* more = new QPushButton(moreText(end - shownEnd), _content);
    more->setObjectName(QStringLiteral("agendaShowMore"));
    // The button carries its own position: next moves on with each click, while first and end
    // stay. With 120 rows the first click shows rows 50 to 99 and leaves "20 more of 20"; the
    // second shows the rest and removes the button.
    connect(more, &QPushButton::clicked, this, [this, more, moreText, section, first, next = shownEnd, end]() mutable {
        const qsizetype partEnd = std::min(end, next + kRowsAtOnce);
        // New rows go in at the button's index, which pushes it down and keeps them in order above
        // it.
        int at = _column->indexOf(more);
        for (; next < partEnd; ++next)
            _column->insertWidget(at++, _rowView(_rows[next]));
        // Remembered outside the widgets, so the section stays expanded when the next reading
        // rebuilds the page.
        _shownInSection.insert(section, next - first);
        if (next == end) {
            more->hide();
            more->deleteLater();
        } else {
            more->setText(moreText(end - next));
        }
    });
    _column->addWidget(more, 0, Qt::AlignLeft);
}

AgendaRowView* AgendaFrame::_rowView(const lists::AgendaRow& row)
{
    auto* view = new AgendaRowView(row, _today, _content);
    // The handlers copy the row, since _rows can be replaced while a tick is still being carried
    // out.
    connect(view, &AgendaRowView::ticked, this, [this, row, view] { _tick(row, view); });
    connect(view, &AgendaRowView::openRequested, this, [this, row] { _open(row); });
    return view;
}

QList<AgendaRowView*> AgendaFrame::rowViews() const
{
    // In the column's order: rows shown later by "Show more" stand above the sections after theirs.
    QList<AgendaRowView*> views;
    // Before the first reading there is no column, and the result is empty. Titles, spacings and
    // buttons fail the cast and are passed over.
    for (int index = 0; _column && index < _column->count(); ++index) {
        if (auto* view = qobject_cast<AgendaRowView*>(_column->itemAt(index)->widget()))
            views.append(view);
    }
    return views;
}

QStringList AgendaFrame::sectionTitles() const
{
    QStringList titles;
    if (!_content)
        return titles;
    for (const QLabel* label : _content->findChildren<QLabel*>(QStringLiteral("agendaSection")))
        titles.append(label->text());
    return titles;
}

// The row comes by value and the view as a QPointer because both are used after a suspension, when
// a new reading may have deleted the view.
QCoro::Task<void> AgendaFrame::_tick(lists::AgendaRow row, QPointer<AgendaRowView> view)
{
    QPointer<AgendaFrame> self(this);
    KSRecordPtr record;
    try {
        // The live record, so a view of it open elsewhere shows the tick.
        record = co_await AppState::instance().store()->getRecord(row.recordId);
    } catch (const std::exception& error) {
        agendaLogger().error(QStringLiteral("Reading the record of “%1” failed: %2")
                                 .arg(row.title, QString::fromUtf8(error.what())));
    }
    // A failed read leaves record null; then, or when setAgendaRowDone() reports false, the row
    // stays in sight and no snackbar appears.
    if (!self || !record || !lists::setAgendaRowDone(row, *record, true))
        co_return;
    // The record saves itself, and its save reads the agenda again; until then the row is out of sight.
    if (view)
        view->hide();
    // The undo captures its own copies of row and record and not the page, so it does not depend
    // on the page still being there.
    showSnackbar(this, tr("“%1” done").arg(row.title), tr("Undo"), [row, record] {
        // The undo saves at once, and the row comes back with the save's notice.
        if (lists::setAgendaRowDone(row, *record, false))
            record->notifyOnUpdate(true);
    });
}

void AgendaFrame::_open(const lists::AgendaRow& row)
{
    auto* dialog = RecordViewDialog::show(this, row.recordId);
    // Reads again however the dialog ended, as the record may have been changed in it.
    connect(dialog, &QDialog::finished, this, &AgendaFrame::_startReading);
}
