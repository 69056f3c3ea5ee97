/*
 * Shows the records of one day and moves between days. A move sets the current date, updates the
 * date button and starts a reading; a change of record set starts one too. A reading takes a
 * generation number from the list, shows a first batch of records, then lists the remaining rows
 * unread and has the list read those near the view. After each wait it stops if the page is gone
 * or a newer reading has begun, so an overtaken reading adds no more cards.
 */
#include "ui/frames/journal_frame.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/lists/record_lists.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/store/store.h"
#include "ui/frames/add_record_sheet.h"
#include "ui/frames/frame_header.h"
#include "ui/frames/listed_parts.h"
#include "ui/frames/record_list.h"
#include "ui/frames/store_after_save.h"
#include "ui/widgets/dialogs/calendar_dialog.h"

#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The first factor is 64 bits wide, so the whole product is worked out in 64 bits; the result,
// 86,400,000,000, does not fit in an int.
constexpr qint64 kDayMicros = qint64(24) * 60 * 60 * 1000 * 1000;
// The newest rows of a long day are read first and fill the screen quickly; the rest are listed
// from the index and their records read as they come near the view.
constexpr qsizetype kFirstBatch = 20;

Logger journalLogger()
{
    return getLogger(QStringLiteral("JournalFrame"));
}

// The caller does not wait for this task, so an exception has to be caught here to be seen at all.
QCoro::Task<void> readDayLogged(QPointer<JournalFrame> frame)
{
    try {
        if (frame)
            co_await frame->getRecordsForCurrentDate();
    } catch (const std::exception& e) {
        journalLogger().error(QStringLiteral("Reading the journal failed: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

JournalFrame::JournalFrame(QWidget* parent)
    : QWidget(parent)
    , _currentDate(date_time::LocalDateTime::now())
{
    setObjectName(QStringLiteral("journalFrame"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new FrameHeader(tr("Journal"), this);
    QToolButton* previous
        = _header->addIconButton(QStringLiteral("arrow_back"), tr("Previous day (Alt+Left)"));
    previous->setObjectName(QStringLiteral("previousDayButton"));
    connect(previous, &QToolButton::clicked, this, &JournalFrame::_previousPage);

    _dateButton = new QToolButton(_header);
    _dateButton->setObjectName(QStringLiteral("journalDateButton"));
    _dateButton->setAutoRaise(true);
    _dateButton->setProperty("orlythRole", QStringLiteral("headline"));
    _dateButton->setCursor(Qt::PointingHandCursor);
    _dateButton->setToolTip(tr("Go to a day (Ctrl+G); back to today (Ctrl+T)"));
    connect(_dateButton, &QToolButton::clicked, this, &JournalFrame::_openCalendar);
    _header->addWidget(_dateButton);

    QToolButton* next = _header->addIconButton(QStringLiteral("arrow_forward"), tr("Next day (Alt+Right)"));
    next->setObjectName(QStringLiteral("nextDayButton"));
    connect(next, &QToolButton::clicked, this, &JournalFrame::_nextPage);

    _addButton = _header->addIconButton(QStringLiteral("add"), tr("Add a record"), true);
    _addButton->setObjectName(QStringLiteral("addRecordButton"));
    connect(_addButton, &QToolButton::clicked, this, &JournalFrame::_showAddOptions);
    column->addWidget(_header);

    _list = new RecordList(this);
    _list->setEmptyText(tr("No records on this day. Press + to add one."));
    connect(_list, &RecordList::readingFinished, this, &JournalFrame::dayShown);
    column->addWidget(_list, 1);

    auto bindKey = [this](QKeySequence keys, void (JournalFrame::*action)()) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bindKey(QKeySequence(Qt::ALT | Qt::Key_Left), &JournalFrame::_previousPage);
    bindKey(QKeySequence(Qt::ALT | Qt::Key_Right), &JournalFrame::_nextPage);
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_T), &JournalFrame::_resetToCurrentDate);
    bindKey(QKeySequence(Qt::CTRL | Qt::Key_G), &JournalFrame::_openCalendar);

    _updateDateText();
    _storeSubscription = AppState::instance().addStoreListener([this] { _onStoreUpdated(); });
    journalLogger().debug(QStringLiteral("JournalFrame initialized"));
    // Runs from the event loop, after the constructor has returned, so whoever creates the page
    // can connect to dayShown before the first reading begins.
    QTimer::singleShot(0, this, &JournalFrame::_readDay);
}

// The list records its cards' expanded flags as it goes.
JournalFrame::~JournalFrame() = default;

QString JournalFrame::dateText() const
{
    return date_time::shownDate(_currentDate.date());
}

QCoro::Task<void> JournalFrame::getRecordsForCurrentDate()
{
    QPointer<JournalFrame> self(this);
    const quint64 generation = _list->startReading();
    // Day and store are fixed before the first wait: paging or opening another record set
    // meanwhile changes the page's date and the application's store, but not what this reading
    // asks for.
    const QDate day = _currentDate.date();
    const auto store = AppState::instance().store();
    // The rows past the first screen are index rows: their records are read as they come near the view.
    _list->setRecordReader(store, [store](QList<IndexRecordPtr> part) {
        return listed_parts::reported(store->loadListedRecords(std::move(part)), journalLogger());
    });

    // The newest rows alone first: a day of thousands of records fills the screen before the rest
    // of its rows have been selected.
    const QList<IndexRecordPtr> newest = co_await lists::journalDayRows(store, day, kFirstBatch);
    // The page is tested first because the list belongs to it and must not be touched once the
    // page is gone.
    if (!self || !_list->isLatest(generation))
        co_return;
    const bool firstAppended = co_await _appendPart(store, generation, newest);
    if (!firstAppended)
        co_return;
    // The second query selects the whole day, including the rows already shown. On a day of 50
    // records the first query gives 20 rows and the second 50, of which 30 are left to append.
    QSet<QString> listedIds;
    for (const IndexRecordPtr& row : newest)
        listedIds.insert(row->id());

    QList<IndexRecordPtr> rows = co_await lists::journalDayRows(store, day);
    if (!self || !_list->isLatest(generation))
        co_return;
    // Matching by id does not depend on both queries returning the rows at the same positions, as
    // cutting off the first 20 would.
    rows.removeIf([&listedIds](const IndexRecordPtr& row) { return listedIds.contains(row->id()); });
    for (IndexRecordPtr& row : rows)
        _list->appendUnread(generation, std::move(row));
    journalLogger().debug(
        QStringLiteral("Day %1: %2 records listed").arg(day.toString(Qt::ISODate)).arg(_list->count()));
    // Waits only for the records near the view, so a long day counts as shown while rows further
    // down are still unread.
    co_await _list->readRowsNearView();
    if (!self || !_list->isLatest(generation))
        co_return;
    _list->finishReading(generation);
    journalLogger().debug(
        QStringLiteral("Day %1 shown: %2 records").arg(day.toString(Qt::ISODate)).arg(_list->count()));
}

QCoro::Task<bool> JournalFrame::_appendPart(std::shared_ptr<Store> store, quint64 generation,
                                            QList<IndexRecordPtr> rows)
{
    QPointer<JournalFrame> self(this);
    const RecordListing listing = co_await store->loadListedRecords(std::move(rows));
    if (!self || !_list->isLatest(generation))
        co_return false;
    // Reached only by the latest reading, so an overtaken one neither logs problems nor adds
    // cards.
    lists::logProblems(listing, journalLogger());
    for (const KSRecordPtr& record : listing.records)
        _list->appendRead(generation, record);
    co_return true;
}

void JournalFrame::_readDay()
{
    // Before a record set is open there is nothing to read; the store listener reads once one is.
    if (!AppState::instance().hasStore())
        return;
    readDayLogged(this);
}

void JournalFrame::_previousPage()
{
    _moveTo(date_time::LocalDateTime::fromMicros(_currentDate.microsSinceEpoch - kDayMicros));
}

void JournalFrame::_nextPage()
{
    _moveTo(date_time::LocalDateTime::fromMicros(_currentDate.microsSinceEpoch + kDayMicros));
}

void JournalFrame::_resetToCurrentDate()
{
    _moveTo(date_time::LocalDateTime::now());
}

void JournalFrame::_openCalendar()
{
    // The chosen day arrives later through the signal; this method does not wait for it.
    auto* calendar = CalendarDialog::show(this, _currentDate.date());
    connect(calendar, &CalendarDialog::dayChosen, this, &JournalFrame::showDay);
}

// Adds 43,200,000,000 microseconds to the start of the day. If the clocks went forward an hour
// that night this gives 13:00, and if they went back 11:00, so a step of 24 hours still lands well
// inside the neighbouring day.
void JournalFrame::showDay(QDate day)
{
    // Noon, so that paging by 24 hours never skips or repeats a day around a change of summer time.
    _moveTo(date_time::LocalDateTime::fromMicros(date_time::LocalDateTime::startOfDay(day).microsSinceEpoch
                                                 + kDayMicros / 2));
}

// The date is set first because both the button text and the reading take the day from it. With no
// record set open the date still moves, and the listener reads that day once one opens.
void JournalFrame::_moveTo(date_time::LocalDateTime date)
{
    _currentDate = date;
    _updateDateText();
    _readDay();
}

void JournalFrame::_updateDateText()
{
    _dateButton->setText(dateText());
}

void JournalFrame::_onStoreUpdated()
{
    _readDay();
}

void JournalFrame::_showAddOptions()
{
    auto* sheet = new AddRecordSheet(this);
    connect(sheet, &AddRecordSheet::kindChosen, this, &JournalFrame::_addRecord);
    sheet->open();
}

void JournalFrame::_addRecord(const QString& kind)
{
    const KSRecordPtr record = KSRecord::newRecord(kind);
    if (!record)
        return;
    const QDate day = _currentDate.date();
    // Files the record under the shown day, which need not be today, before saving is set up and
    // the card is added.
    record->setJournalDay(day.year(), day.month(), day.day());
    storeAfterEachSave(record, QStringLiteral("JournalFrame"), kind);
    // The newest record of the day: first in the journal's order.
    _list->addNew(record, 0);
}
