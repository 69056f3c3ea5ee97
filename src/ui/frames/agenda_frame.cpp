#include "ui/frames/agenda_frame.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "ui/frames/agenda_row_view.h"
#include "ui/frames/frame_header.h"
#include "ui/widgets/dialogs/record_view_dialog.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/snackbar.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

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

    _savedTimer->setSingleShot(true);
    _savedTimer->setInterval(50);
    connect(_savedTimer, &QTimer::timeout, this, &AgendaFrame::_startReading);
    _storeSubscription = AppState::instance().addStoreListener([this] {
        _followStore();
        _startReading();
    });
    _followStore();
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

void AgendaFrame::_followStore()
{
    _recordStoredSubscription.reset();
    if (AppState::instance().hasStore())
        _recordStoredSubscription
            = AppState::instance().store()->addRecordStoredListener([this](const KSRecordPtr&) { _onRecordStored(); });
}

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
    if (std::exchange(_stale, false))
        _startReading();
}

void AgendaFrame::_startReading()
{
    // Before a record set is open there is nothing to read; the store listener reads once one is.
    if (!AppState::instance().hasStore())
        return;
    [](QPointer<AgendaFrame> frame) -> QCoro::Task<void> {
        try {
            if (frame)
                co_await frame->readAgenda();
        } catch (const std::exception& error) {
            agendaLogger().error(QStringLiteral("Reading the agenda failed: ") + QString::fromUtf8(error.what()));
        }
    }(this);
}

QCoro::Task<void> AgendaFrame::readAgenda()
{
    QPointer<AgendaFrame> self(this);
    const quint64 generation = ++_generation;
    lists::AgendaOptions options;
    options.today = lists::todayIn(options.zone, date_time::nowMillis());
    const QList<lists::AgendaRow> rows = co_await lists::agenda(AppState::instance().store(), options);
    if (!self || generation != _generation)
        co_return;
    _show(rows, options.today);
    emit agendaShown();
}

void AgendaFrame::_show(const QList<lists::AgendaRow>& rows, QDate today)
{
    // The rows are few (what is due), so the page is built afresh at each reading.
    if (_content)
        _content->deleteLater();
    _content = new QWidget;
    _content->setProperty("orlythRole", QStringLiteral("pageBody"));
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(16, 8, 16, 16);
    _column->setSpacing(6);

    std::optional<lists::AgendaSection> section;
    for (const lists::AgendaRow& row : rows) {
        if (row.section != section) {
            section = row.section;
            auto* title = new QLabel(sectionTitle(row.section), _content);
            title->setObjectName(QStringLiteral("agendaSection"));
            title->setProperty("orlythRole", QStringLiteral("heading"));
            _column->addSpacing(8);
            _column->addWidget(title);
        }
        auto* view = new AgendaRowView(row, today, _content);
        connect(view, &AgendaRowView::ticked, this, [this, row, view] { _tick(row, view); });
        connect(view, &AgendaRowView::openRequested, this, [this, row] { _open(row); });
        _column->addWidget(view);
    }
    _column->addStretch(1);
    _scroll->setWidget(_content);
    _emptyState->showWhen(rows.isEmpty());
}

QList<AgendaRowView*> AgendaFrame::rowViews() const
{
    return _content ? _content->findChildren<AgendaRowView*>() : QList<AgendaRowView*>();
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
    if (!self || !record || !lists::setAgendaRowDone(row, *record, true))
        co_return;
    // The record saves itself, and its save reads the agenda again; until then the row is out of sight.
    if (view)
        view->hide();
    showSnackbar(this, tr("“%1” done").arg(row.title), tr("Undo"), [row, record] {
        // The undo saves at once, and the row comes back with the save's notice.
        if (lists::setAgendaRowDone(row, *record, false))
            record->notifyOnUpdate(true);
    });
}

void AgendaFrame::_open(const lists::AgendaRow& row)
{
    auto* dialog = RecordViewDialog::show(this, row.recordId);
    connect(dialog, &QDialog::finished, this, &AgendaFrame::_startReading);
}
