/*
 * Shows a list of either open or completed records, switched by a box in the header. readList()
 * first fetches index rows, then lets the list load full records through readRecords() as cards
 * come near the view. Loaded records are followed, so one whose completion no longer matches the
 * list starts a new reading. The list's generation number makes an overtaken reading stop after
 * each wait.
 */
#include "ui/frames/completed_list_frame.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/lists/record_lists.h"
#include "ui/frames/frame_header.h"
#include "ui/frames/listed_parts.h"
#include "ui/frames/record_list.h"

#include <QCheckBox>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Runs a reading that nobody awaits and logs its failure. The arguments are taken by value to live
// as long as the coroutine; with its own copy of the logger name it can still log after the frame
// is gone.
QCoro::Task<void> readLogged(QPointer<CompletedListFrame> frame, std::function<QCoro::Task<void>()> read,
                             QString loggerName)
{
    try {
        if (frame)
            co_await read();
    } catch (const std::exception& error) {
        getLogger(loggerName)
            .error(QStringLiteral("Reading the list failed: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

CompletedListFrame::CompletedListFrame(const QString& title, const QString& loggerName, QWidget* parent)
    : QWidget(parent)
    , _loggerName(loggerName)
    , _header(new FrameHeader(title, this))
    , _completedBox(new QCheckBox(tr("Completed"), _header))
    , _list(new RecordList(this))
{
    _completedBox->setObjectName(QStringLiteral("completedBox"));
    // The text stands before the box.
    _completedBox->setLayoutDirection(Qt::RightToLeft);
    // Set before the connection below, so the initial state starts no reading.
    _completedBox->setChecked(_showCompleted);
    connect(_completedBox, &QCheckBox::toggled, this, [this](bool checked) {
        // When _toggleShowCompleted() sets the box itself, the two already agree and the signal is
        // ignored; otherwise the change would toggle back.
        if (checked != _showCompleted)
            readLogged(
                this, [this] { return _toggleShowCompleted(); }, _loggerName);
    });
    _header->addWidget(_completedBox);
    _addButton = _header->addIconButton(QStringLiteral("add"), tr("Add"), true);
    _addButton->setObjectName(QStringLiteral("addRecordButton"));
    connect(_addButton, &QToolButton::clicked, this, [this] { addRecord(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_header);
    column->addWidget(_list, 1);

    // The constructor reads nothing itself; a reading comes from startReading(), the box or this
    // store notice.
    _storeSubscription = AppState::instance().addStoreListener([this] { _onStoreUpdated(); });
}

// The list records its cards' expanded flags as it goes.
CompletedListFrame::~CompletedListFrame() = default;

// The flag changes first and the box follows if it differs, so this works the same whether the
// user clicked the box or code called it.
QCoro::Task<void> CompletedListFrame::_toggleShowCompleted()
{
    _showCompleted = !_showCompleted;
    if (_completedBox->isChecked() != _showCompleted)
        _completedBox->setChecked(_showCompleted);
    co_await readList();
}

void CompletedListFrame::_onStoreUpdated()
{
    startReading();
}

void CompletedListFrame::startReading()
{
    // Before a record set is open there is nothing to read; the store listener reads once one is.
    if (!AppState::instance().hasStore())
        return;
    readLogged(
        this, [this] { return readList(); }, _loggerName);
}

QCoro::Task<void> CompletedListFrame::readList()
{
    QPointer<CompletedListFrame> self(this);
    const quint64 generation = _list->startReading();
    // Store and completed state are fixed for the whole reading, and the record reader below gets
    // the same pair, so later cards match the rows listed here.
    const auto store = AppState::instance().store();
    const bool completed = _showCompleted;
    QList<IndexRecordPtr> rows = co_await listRows(store, completed);
    if (!self || !_list->isLatest(generation))
        co_return;
    // Cleared only once the new rows have arrived; until then the records on show are still
    // followed. Both containers go together, or records read again would be skipped as already
    // followed.
    _recordSubscriptions.clear();
    _followed.clear();
    // The rows hold index data; the records are read as their cards come near the view.
    _list->setRecordReader(store, [self, store, completed](QList<IndexRecordPtr> part) {
        return readRecords(self, store, std::move(part), completed);
    });
    for (IndexRecordPtr& row : rows)
        _list->appendUnread(generation, std::move(row));
    // This waits too, so a newer reading may have begun meanwhile and the checks are repeated
    // before the list is finished.
    co_await _list->readRowsNearView();
    if (!self || !_list->isLatest(generation))
        co_return;
    _list->setEmptyText(emptyText(_showCompleted));
    _list->finishReading(generation);
    emit listShown();
}

QCoro::Task<RecordListing> CompletedListFrame::readRecords(QPointer<CompletedListFrame> frame,
                                                          std::shared_ptr<Store> store, QList<IndexRecordPtr> rows,
                                                          bool completed)
{
    // Copied before the wait, during which the frame may be deleted.
    const QString loggerName = frame ? frame->_loggerName : QString();
    // The records that could not be read reach the error banner, and leave the list.
    const RecordListing listing = co_await listed_parts::reported(
        lists::loadCompletedRows(std::move(store), std::move(rows), completed), getLogger(loggerName));
    // The listing is returned even when the frame has gone; only the following of its records is
    // left out.
    if (frame) {
        for (const KSRecordPtr& record : listing.records)
            frame->_followCompletion(record);
    }
    co_return listing;
}

void CompletedListFrame::_followCompletion(const KSRecordPtr& record)
{
    // A record read again after its card was given back is followed once.
    if (!completionOf(*record) || _followed.contains(record->id()))
        return;
    _followed.insert(record->id());
    // The listener holds the record weakly, so following it does not keep it in memory. While open
    // records are shown, one that becomes completed no longer equals _showCompleted and the list
    // is read again; other changes start no reading.
    _recordSubscriptions.push_back(record->addListener([this, held = std::weak_ptr<KSRecord>(record)] {
        const KSRecordPtr saved = held.lock();
        if (saved && completionOf(*saved) != _showCompleted)
            startReading();
    }));
}
