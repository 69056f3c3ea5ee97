/*
 * Shows the records an owner links under one tag, as a column of person rows or as task cards; the
 * kind given to the constructor decides which. A reading goes through rebuild, which takes the ids
 * afresh from the owner's links and asks the store for each record. Adding and removing change the
 * owner's links and then start a new reading, so the widgets follow the owner instead of being
 * edited in place. Each co_await hands control back to the event loop, so readings can overlap and
 * the view can go meanwhile. For that reason a reading carries a generation number and checks both
 * after it resumes.
 */
#include "ui/widgets/views/linked_records_view.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/records/link_rules.h"
#include "core/records/task_record.h"
#include "core/store/store.h"
#include "ui/frames/record_list.h"
#include "ui/theme/icons.h"
#include "ui/widgets/archived_chip.h"
#include "ui/widgets/dialogs/record_view_dialog.h"
#include "ui/widgets/dialogs/search_record_dialog.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/views/card_heading.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Nobody awaits these, so they report their own failures; the list keeps what it showed.
QCoro::Task<void> rebuildLogged(QPointer<LinkedRecordsView> view, Logger logger)
{
    // The caller drops the returned task, so an exception that left this function would reach
    // nobody. The QPointer parameter lives in the coroutine's own frame and turns null if the view
    // is destroyed.
    try {
        if (view)
            co_await view->rebuild();
    } catch (const std::exception& error) {
        logger.error(QStringLiteral("Reading the list failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> addLogged(QPointer<LinkedRecordsView> view, Logger logger)
{
    try {
        if (view)
            co_await view->add();
    } catch (const std::exception& error) {
        logger.error(QStringLiteral("Adding failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> storeLogged(KSRecordPtr record, Logger logger)
{
    // The record is held by shared pointer in the coroutine frame, so it stays alive until the
    // store has finished, even if the view has gone by then.
    try {
        co_await record->storeForSaving()->storeRecord(record);
    } catch (const std::exception& error) {
        // The two-argument form of arg fills both places in one pass, so a percent sign inside the
        // id or the error text is not taken for another placeholder.
        logger.error(QStringLiteral("Storing record %1 failed: %2")
                         .arg(record->id(), QString::fromUtf8(error.what())));
    }
}

} // namespace

LinkedRecordsKind LinkedRecordsKind::attendees()
{
    // The struct is not a QObject and has no tr of its own, so these sentences are translated in
    // the QObject context, unlike the strings in the view's methods.
    return { QStringLiteral("Attendees"), LinkTag::Attendee, QStringLiteral("MeetingView"), Rows::People,
             QObject::tr("No attendees yet. Press Add to add one.") };
}

LinkedRecordsKind LinkedRecordsKind::members(const QString& loggerName)
{
    return { QStringLiteral("Members"), LinkTag::Member, loggerName, Rows::People,
             QObject::tr("No members yet. Press Add to add one.") };
}

LinkedRecordsKind LinkedRecordsKind::meetingTasks()
{
    return { QStringLiteral("Tasks"), LinkTag::MeetingTask, QStringLiteral("MeetingView"), Rows::TaskCards,
             QObject::tr("No tasks yet. Press Add to add one.") };
}

LinkedRecordsKind LinkedRecordsKind::projectTasks()
{
    return { QStringLiteral("Tasks"), LinkTag::ProjectTask, QStringLiteral("ProjectView"), Rows::TaskCards,
             QObject::tr("No tasks yet. Press Add to add one.") };
}

LinkedRecordsView::LinkedRecordsView(KSRecordPtr owner, LinkedRecordsKind kind, QWidget* parent)
    : QFrame(parent)
    , _owner(std::move(owner))
    , _kind(std::move(kind))
    , _addButton(new QPushButton(tr("Add"), this))
{
    setObjectName(QStringLiteral("linkedRecordsView"));
    setProperty("orlythRole", QStringLiteral("card"));

    QLabel* heading = createCardHeading(_kind.heading, this);
    heading->setObjectName(QStringLiteral("linkedRecordsHeading"));
    _addButton->setObjectName(QStringLiteral("addLinkedRecordButton"));
    _addButton->setProperty("orlythRole", QStringLiteral("textButton"));
    _addButton->setAccessibleName(tr("Add to %1").arg(_kind.heading));
    // Inside a dialog a push button is auto-default unless told otherwise, and Enter pressed in
    // another field could then trigger Add.
    _addButton->setAutoDefault(false);
    _addButton->setCursor(Qt::PointingHandCursor);
    connect(_addButton, &QPushButton::clicked, this,
            [this] { addLogged(this, getLogger(_kind.loggerName)); });

    auto* top = new QHBoxLayout;
    top->addWidget(heading, 1);
    top->addWidget(_addButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addLayout(top);

    // Just one of the two sets of widgets is created, and the pointers of the other stay null.
    // Code that touches _taskList or the people members must first know which kind of rows the
    // view has.
    if (_kind.rows == LinkedRecordsKind::Rows::TaskCards) {
        _taskList = new RecordList(this);
        _taskList->setEmptyText(_kind.emptyText);
        layout->addWidget(_taskList, 1);
    } else {
        _peopleArea = new QScrollArea(this);
        _peopleArea->setFrameShape(QFrame::NoFrame);
        _peopleArea->setWidgetResizable(true);
        _peopleArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget;
        _peopleColumn = new QVBoxLayout(content);
        _peopleColumn->setContentsMargins(0, 0, 0, 0);
        _peopleColumn->setSpacing(0);
        // This stretch stays the last item of the column and pushes the rows to the top.
        // _readPeople relies on it when it works out where to insert.
        _peopleColumn->addStretch(1);
        // The scroll area takes ownership of the content widget. The layout has to be installed
        // before this call, or the content would not become visible.
        _peopleArea->setWidget(content);
        // A child of the scroll area and not an item of the column, so clearing and inserting rows
        // never has to step around it.
        _peopleEmptyState = new EmptyState(_peopleArea);
        _peopleEmptyState->setText(_kind.emptyText);
        layout->addWidget(_peopleArea, 1);
    }

    // Subscribed before the first reading starts, so a change that arrives while that reading
    // waits leads to a newer one. The callback captures the raw this, which is why the
    // subscription is a member of the view.
    _ownerSubscription = _owner->addListener([this] { rebuildLogged(this, getLogger(_kind.loggerName)); });
    // The coroutine runs at once up to its first wait. With no people linked nothing is awaited,
    // so rowsShown is emitted before the constructor returns and before a caller can connect to
    // it.
    rebuildLogged(this, getLogger(_kind.loggerName));
}

// The task list records its cards' expanded flags as it goes.
LinkedRecordsView::~LinkedRecordsView() = default;

QStringList LinkedRecordsView::_linkedIds() const
{
    // A target linked twice (stored before links were merged) is one row.
    return link_rules::targetsWithTag(*_owner, _kind.tag);
}

QStringList LinkedRecordsView::shownPeople() const
{
    return _shownPeople;
}

EmptyState* LinkedRecordsView::emptyState() const
{
    return _taskList ? _taskList->emptyState() : _peopleEmptyState;
}

QList<QPushButton*> LinkedRecordsView::personButtons() const
{
    QList<QPushButton*> buttons;
    for (const auto& row : _peopleRows) {
        // The rows are guarded pointers, so one that was destroyed elsewhere reads as null and is
        // skipped.
        if (row)
            buttons.append(row->findChild<QPushButton*>(QStringLiteral("linkedRecordTitle")));
    }
    return buttons;
}

QCoro::Task<void> LinkedRecordsView::rebuild()
{
    if (_kind.rows == LinkedRecordsKind::Rows::TaskCards)
        co_await _readTasks();
    else
        co_await _readPeople(++_generation);
}

// Works in two stages: first every index row is fetched into a local list, then the widgets are
// replaced with no wait in between. The old rows therefore stay up during the fetch, and also when
// the store throws.
QCoro::Task<void> LinkedRecordsView::_readPeople(quint64 generation)
{
    QPointer<LinkedRecordsView> self(this);
    const auto store = AppState::instance().store();
    QList<std::pair<QString, IndexRecordPtr>> rows;
    // The loop runs over a snapshot of the ids that lives as long as the loop, so a change to the
    // owner's links during a wait does not disturb it.
    for (const QString& id : _linkedIds()) {
        IndexRecordPtr indexRow = co_await store->getIndexRecord(id);
        // The view is tested first because _generation is its member. If reading 1 is still
        // waiting when reading 2 starts, _generation is 2; reading 1 then sees 1 != 2 on resuming
        // and leaves the rows to the newer one.
        if (!self || generation != _generation)
            co_return;
        // A target gone from the index still has its row, so that its link can be removed.
        rows.append({ id, std::move(indexRow) });
    }
    _clearPeople();
    for (const auto& [id, found] : rows) {
        QWidget* row = _personRow(id, found);
        // Inserts just before the closing stretch. Old rows awaiting deletion may still be
        // counted: with two of them plus the stretch, count is 3 and the new row goes to index 2,
        // still ahead of the stretch.
        _peopleColumn->insertWidget(_peopleColumn->count() - 1, row);
        _peopleRows.append(row);
        _shownPeople.append(id);
    }
    _peopleEmptyState->showWhen(_shownPeople.isEmpty());
    emit rowsShown();
}

void LinkedRecordsView::_clearPeople()
{
    for (const auto& row : _peopleRows) {
        if (!row)
            continue;
        // The delete button that started this reading may still be on the stack.
        row->hide();
        // Deletion happens in a later pass of the event loop. The row was hidden first because a
        // hidden widget takes no room in the layout, so old and new rows do not appear together.
        row->deleteLater();
    }
    _peopleRows.clear();
    _shownPeople.clear();
}

QWidget* LinkedRecordsView::_personRow(const QString& id, const IndexRecordPtr& found)
{
    const QString title = found ? found->title() : missingRecordText();
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("linkedRecordRow"));
    // _highlight finds a row again by this property.
    row->setProperty("linkedRecordId", id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);

    auto* open = new QPushButton(title, row);
    // A target gone from the index cannot be opened, but its delete button below stays enabled.
    open->setEnabled(found != nullptr);
    open->setObjectName(QStringLiteral("linkedRecordTitle"));
    open->setProperty("orlythRole", QStringLiteral("listRow"));
    open->setToolTip(title);
    open->setFlat(true);
    open->setAutoDefault(false);
    open->setCursor(Qt::PointingHandCursor);
    // The id is captured by value, because the row outlives the reading that created it.
    connect(open, &QPushButton::clicked, this, [this, id] { RecordViewDialog::show(this, id); });
    line->addWidget(open, 1);
    if (found && !found->active()) {
        // Muted as an archived card's title is: still readable, clearly set apart.
        auto* muted = new QGraphicsOpacityEffect(open);
        muted->setOpacity(0.7);
        // The button takes ownership of the effect. It is set on the title alone, so the chip and
        // the delete button keep their full strength.
        open->setGraphicsEffect(muted);
        line->addWidget(new ArchivedChip(row), 0, Qt::AlignVCenter);
    }

    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("deleteLinkedRecordButton"));
    remove->setProperty("orlythRole", QStringLiteral("iconButton"));
    remove->setIcon(icons::icon(QStringLiteral("delete")));
    remove->setToolTip(tr("Remove"));
    remove->setAccessibleName(tr("Remove %1").arg(title));
    remove->setCursor(Qt::PointingHandCursor);
    connect(remove, &QToolButton::clicked, this, [this, id, title] { removeLinkTo(id, title); });
    line->addWidget(remove);
    return row;
}

QString LinkedRecordsView::missingRecordText()
{
    return tr("(missing record)");
}

// Scrolls to the person's row and focuses its title button. If no row has the id, for instance
// because the reading that would show it has not finished, nothing happens.
void LinkedRecordsView::_highlight(const QString& id)
{
    for (const auto& row : _peopleRows) {
        if (!row || row->property("linkedRecordId").toString() != id)
            continue;
        _peopleArea->ensureWidgetVisible(row);
        if (auto* button = row->findChild<QPushButton*>(QStringLiteral("linkedRecordTitle")))
            button->setFocus(Qt::OtherFocusReason);
    }
}

// Unlike the people, cards are handed to the list one by one as they are read. The list issues the
// generation number and is asked after each wait whether it is still the latest.
QCoro::Task<void> LinkedRecordsView::_readTasks()
{
    QPointer<LinkedRecordsView> self(this);
    const Logger logger = getLogger(_kind.loggerName);
    const auto store = AppState::instance().store();
    const quint64 generation = _taskList->startReading();
    for (const QString& id : _linkedIds()) {
        // Declared outside the try block so that a failed read leaves it null and still passes
        // through the check for a vanished view or an outdated reading.
        KSRecordPtr record;
        try {
            record = co_await store->getRecord(id);
        } catch (const std::exception& error) {
            // An unreadable task gives an empty row; nothing is reported to the user.
            logger.debug(
                QStringLiteral("Task %1 cannot be shown: %2").arg(id, QString::fromUtf8(error.what())));
        }
        if (!self || !_taskList->isLatest(generation))
            co_return;
        // Passes over both a null record left by a failed read and a record that is not a Task,
        // because the cast gives null in either case.
        if (!std::dynamic_pointer_cast<Task>(record))
            continue;
        // A task not named yet is open, so the user can name it.
        const bool expanded = record->title() == QStringLiteral("Task")
            || AppState::instance().getExpandedStatus(record->id());
        _taskList->append(generation, record, expanded);
    }
    _taskList->finishReading(generation);
    if (!_newTaskId.isEmpty()) {
        const int row = _taskList->rowOf(_newTaskId);
        // The id is kept until a reading really contains the task. A reading that ends without it
        // leaves the reveal to the next one.
        if (row >= 0) {
            _taskList->reveal(row, true);
            _newTaskId.clear();
        }
    }
    emit rowsShown();
}

QCoro::Task<void> LinkedRecordsView::add()
{
    if (_kind.rows == LinkedRecordsKind::Rows::TaskCards)
        _addTask();
    else
        co_await _addPerson();
}

QCoro::Task<void> LinkedRecordsView::_addPerson()
{
    QPointer<LinkedRecordsView> self(this);
    const std::optional<SearchRecord> chosen = co_await SearchRecordDialog::show(this, RecordKind::Person);
    // Nothing was chosen, or the view was destroyed while the dialog was open; in both cases the
    // owner stays untouched.
    if (!chosen || !self)
        co_return;
    getLogger(_kind.loggerName).info(QStringLiteral("Selected ID: ") + chosen->id);
    const auto added = link_rules::addTag(*_owner, { chosen->id, chosen->type, {} }, _kind.tag);
    // The tag was already on the link, so no new reading is needed; the existing row is pointed
    // out instead.
    if (added == link_rules::AddResult::AlreadyThere) {
        _highlight(chosen->id);
        showSnackbar(this, tr("%1 is already in %2").arg(chosen->title, _kind.heading));
        co_return;
    }
    co_await rebuild();
}

void LinkedRecordsView::_addTask()
{
    auto task = std::make_shared<Task>();
    auto link = std::make_shared<KSRecordLink>();
    link->_recordId = task->id();
    link->_recordTitle = task->title();
    link->_recordType = RecordKind::Task;
    link->addTag(_kind.tag);
    _owner->addLink(link);
    // Set before the reading below starts, since _readTasks looks for this id when it finishes.
    _newTaskId = task->id();
    // Written before the list reads it, so the reading finds the new task.
    storeLogged(task, getLogger(_kind.loggerName));
    rebuildLogged(this, getLogger(_kind.loggerName));
}

void LinkedRecordsView::removeLinkTo(const QString& recordId, const QString& title)
{
    const link_rules::Removal removal = link_rules::removeTag(*_owner, recordId, _kind.tag);
    // Reads again even if nothing was removed, so a row that no longer matches the owner's links
    // disappears.
    rebuildLogged(this, getLogger(_kind.loggerName));
    if (!removal.changedSomething())
        return;
    // The owner, not the list, is undone: the list may have gone by then.
    showSnackbar(this, tr("Removed %1 from %2").arg(title, _kind.heading), tr("Undo"),
                 [owner = _owner, removal] { link_rules::restore(*owner, removal); });
}
