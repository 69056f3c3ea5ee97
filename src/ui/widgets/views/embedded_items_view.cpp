/*
 * Edits a list held inside a record, with the tree as the working copy. _show brings rows from the
 * record through _read; in the other direction, user edits and the add, remove and move methods
 * end in _write, which collects shownRows and passes the whole list to _writeRows inside
 * _follower.edit. _filling is true while code rearranges the tree, so half-finished states are not
 * written. _show leaves a tree that already matches untouched, which keeps the selection and an
 * open editor.
 */
#include "ui/widgets/views/embedded_items_view.h"

#include "core/app/date_time.h"
#include "ui/theme/icons.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/views/card_heading.h"

#include <QLabel>

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// Values the tree carries without drawing them: the id sits in the name column, the exact due time
// in the due column.
constexpr int kIdRole = Qt::UserRole;
constexpr int kDueMillisRole = Qt::UserRole + 1;

// Due dates in the program's medium format, picked in a calendar.
class DueDateDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        // The due cell holds a QDate, not text, so it can be formatted here and edited as a date.
        if (value.metaType().id() == QMetaType::QDate)
            return date_time::shownDate(value.toDate());
        return QStyledItemDelegate::displayText(value, locale);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        // The base class picks the editor by the value's type, a QDateEdit for a QDate. Other
        // editors pass through unchanged.
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* dateEdit = qobject_cast<QDateEdit*>(editor)) {
            dateEdit->setCalendarPopup(true);
            dateEdit->setDisplayFormat(QString::fromLatin1(date_time::kShownDate));
        }
        return editor;
    }
};

QToolButton* iconButton(const QString& name, const QString& icon, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setProperty("orlythRole", QStringLiteral("iconButton"));
    button->setIcon(icons::icon(icon));
    button->setToolTip(tip);
    // The button shows only an icon, so the tip also serves as its name for screen readers.
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

qint64 startOfDayMillis(const QDate& day)
{
    // Microseconds to milliseconds: 1,700,000,000,000,000 becomes 1,700,000,000,000.
    return date_time::LocalDateTime::startOfDay(day).microsSinceEpoch / 1000;
}

} // namespace

// _follower is declared last in the class, so _read and _tree exist before its callback can run
// and outlast it on destruction. The functions built by forList hold a plain pointer to the
// record, which must therefore outlive the view.
EmbeddedItemsView::EmbeddedItemsView(KSRecord& record, const QString& heading, Read read, Write write,
                                     QWidget* parent)
    : QFrame(parent)
    , _read(std::move(read))
    , _writeRows(std::move(write))
    , _tree(new QTreeWidget(this))
    , _addButton(iconButton(QStringLiteral("addItemButton"), QStringLiteral("add"), tr("Add an item"), this))
    , _removeButton(
          iconButton(QStringLiteral("removeItemButton"), QStringLiteral("delete"), tr("Remove the item (Delete)"), this))
    , _upButton(iconButton(QStringLiteral("moveItemUpButton"), QStringLiteral("arrow_upward"),
                           tr("Move the item up (Ctrl+Up)"), this))
    , _downButton(iconButton(QStringLiteral("moveItemDownButton"), QStringLiteral("arrow_downward"),
                             tr("Move the item down (Ctrl+Down)"), this))
    , _follower(record, [this] { _show(); })
{
    setObjectName(QStringLiteral("embeddedItemsView"));
    QLabel* title = createCardHeading(heading, this);
    title->setObjectName(QStringLiteral("embeddedItemsHeading"));

    _tree->setObjectName(QStringLiteral("embeddedItemsTree"));
    _tree->setAccessibleName(heading);
    _tree->setHeaderLabels({ tr("Done / Name"), tr("Due"), tr("Priority") });
    _tree->setRootIsDecorated(false);
    _tree->setUniformRowHeights(true);
    _tree->setSelectionMode(QAbstractItemView::SingleSelection);
    _tree->setDragDropMode(QAbstractItemView::InternalMove);
    _tree->setDefaultDropAction(Qt::MoveAction);
    _tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::SelectedClicked);
    // The tree does not take ownership of a column delegate, so it is made the parent to have the
    // delegate deleted with it.
    _tree->setItemDelegateForColumn(DueColumn, new DueDateDelegate(_tree));
    _tree->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    _tree->header()->setSectionResizeMode(DueColumn, QHeaderView::ResizeToContents);
    _tree->header()->setSectionResizeMode(PriorityColumn, QHeaderView::ResizeToContents);
    // Otherwise the priority column would take up spare width in place of the name column.
    _tree->header()->setStretchLastSection(false);
    _tree->installEventFilter(this);
    _emptyState = new EmptyState(_tree);
    _emptyState->setText(tr("No items yet. Press + to add one."));
    const auto updateEmptyState = [this] { _emptyState->showWhen(_tree->topLevelItemCount() == 0); };
    connect(_tree->model(), &QAbstractItemModel::rowsInserted, this, updateEmptyState);
    connect(_tree->model(), &QAbstractItemModel::rowsRemoved, this, updateEmptyState);
    connect(_tree->model(), &QAbstractItemModel::modelReset, this, updateEmptyState);

    auto* top = new QHBoxLayout;
    top->addWidget(title, 1);
    for (QToolButton* button : { _upButton, _downButton, _removeButton, _addButton })
        top->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(top);
    layout->addWidget(_tree, 1);

    connect(_addButton, &QToolButton::clicked, this, &EmbeddedItemsView::addItem);
    connect(_removeButton, &QToolButton::clicked, this, &EmbeddedItemsView::removeCurrent);
    connect(_upButton, &QToolButton::clicked, this, [this] { moveCurrent(-1); });
    connect(_downButton, &QToolButton::clicked, this, [this] { moveCurrent(1); });
    // Fires for a tick as well as for a finished name or date edit, so all three are saved through
    // this one connection.
    connect(_tree, &QTreeWidget::itemChanged, this, [this] { _write(); });
    // A drop removes the dragged row after inserting its copy: write once the move is whole.
    connect(_tree->model(), &QAbstractItemModel::rowsRemoved, this, [this] {
        // Removals made by this class run with _filling set and write for themselves, so only a
        // drop gets past this test. The zero timer waits until control is back in the event loop.
        if (!_filling)
            QTimer::singleShot(0, this, [this] { _write(); });
    });
    _show();
    // With an empty list _show finds nothing to change and no model signal fires, so the first
    // state must be set by hand.
    updateEmptyState();
}

EmbeddedItemsView::~EmbeddedItemsView()
{
    // The tree empties its model as it goes, after this view's members are gone.
    disconnect(_tree->model(), nullptr, this, nullptr);
}

QTreeWidgetItem* EmbeddedItemsView::_itemOf(const EmbeddedRow& row) const
{
    auto* item = new QTreeWidgetItem;
    // ItemIsDropEnabled is left out, so a dragged row can land between rows but not inside one,
    // and the list stays flat.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsUserCheckable
                   | Qt::ItemIsDragEnabled);
    // The data is set before the item joins a tree, so itemChanged does not fire for it.
    item->setData(NameColumn, kIdRole, row.id);
    item->setCheckState(NameColumn, row.isComplete ? Qt::Checked : Qt::Unchecked);
    item->setText(NameColumn, row.name);
    // The visible cell holds just the day; the full time is kept beside it so that shownRows can
    // give it back unchanged.
    item->setData(DueColumn, kDueMillisRole, row.dueDate);
    item->setData(DueColumn, Qt::EditRole, date_time::localDateOfMillis(row.dueDate));
    item->setCheckState(PriorityColumn, row.isPriority ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(PriorityColumn, tr("Priority item"));
    return item;
}

QList<EmbeddedRow> EmbeddedItemsView::shownRows() const
{
    QList<EmbeddedRow> rows;
    for (int i = 0; i < _tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = _tree->topLevelItem(i);
        EmbeddedRow row;
        row.id = item->data(NameColumn, kIdRole).toString();
        row.isComplete = item->checkState(NameColumn) == Qt::Checked;
        row.name = item->text(NameColumn);
        row.dueDate = item->data(DueColumn, kDueMillisRole).toLongLong();
        // A changed date keeps the stored time when the day is the same.
        const QDate day = item->data(DueColumn, Qt::EditRole).toDate();
        // With 4 May 15:30 stored, choosing 5 May gives the start of 5 May. The stored value
        // itself is not updated, so going back to 4 May gives 15:30 again unless the tree was
        // refilled in between. An invalid date also keeps the stored value.
        if (day.isValid() && day != date_time::localDateOfMillis(row.dueDate))
            row.dueDate = startOfDayMillis(day);
        row.isPriority = item->checkState(PriorityColumn) == Qt::Checked;
        rows.append(row);
    }
    return rows;
}

void EmbeddedItemsView::_show()
{
    const QList<EmbeddedRow> rows = _read();
    // Order counts: the same items in another sequence are a difference and cause a refill.
    const bool same = [&] {
        const QList<EmbeddedRow> shown = shownRows();
        if (shown.size() != rows.size())
            return false;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const EmbeddedRow& a = shown.at(i);
            const EmbeddedRow& b = rows.at(i);
            if (a.id != b.id || a.isComplete != b.isComplete || a.name != b.name || a.dueDate != b.dueDate
                || a.isPriority != b.isPriority)
                return false;
        }
        return true;
    }();
    if (same)
        return;
    // Must be read before clear(), which deletes the items. The selection is carried over by id
    // because the row may have moved.
    const QString currentId = _tree->currentItem() ? _tree->currentItem()->data(NameColumn, kIdRole).toString()
                                                   : QString();
    // Keeps anything the refill triggers from being written back to the record.
    _filling = true;
    _tree->clear();
    for (const EmbeddedRow& row : rows) {
        QTreeWidgetItem* item = _itemOf(row);
        _tree->addTopLevelItem(item);
        if (row.id == currentId)
            _tree->setCurrentItem(item);
    }
    _filling = false;
}

void EmbeddedItemsView::_write()
{
    if (_filling)
        return;
    // Collected before the edit begins, so the setter gets one complete snapshot of the list, not
    // just the changed row.
    const QList<EmbeddedRow> rows = shownRows();
    _follower.edit([&] { _writeRows(rows); });
}

void EmbeddedItemsView::addItem()
{
    EmbeddedRow row;
    row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.dueDate = startOfDayMillis(date_time::LocalDateTime::now().date());
    _filling = true;
    QTreeWidgetItem* item = _itemOf(row);
    _tree->addTopLevelItem(item);
    _filling = false;
    // Saved before the name is typed, so the item is in the record even if the user leaves the
    // editor. Finishing the name then causes a second write through itemChanged.
    _write();
    _tree->setCurrentItem(item);
    _tree->scrollToItem(item);
    _tree->setFocus();
    _tree->editItem(item, NameColumn);
}

void EmbeddedItemsView::removeCurrent()
{
    QTreeWidgetItem* item = _tree->currentItem();
    if (!item)
        return;
    _filling = true;
    // Deleting an item also takes it out of the tree, and rowsRemoved fires during the delete.
    // _filling suppresses the delayed write, leaving the single one below.
    delete item;
    _filling = false;
    _write();
}

void EmbeddedItemsView::moveCurrent(int by)
{
    QTreeWidgetItem* item = _tree->currentItem();
    if (!item)
        return;
    const int from = _tree->indexOfTopLevelItem(item);
    const int to = from + by;
    // With three items, moving the last one down gives 3, which is out of range, so nothing is
    // moved or written.
    if (to < 0 || to >= _tree->topLevelItemCount())
        return;
    _filling = true;
    _tree->takeTopLevelItem(from);
    // `to` is the final position, so it needs no correction for the removed row. Moving A down in
    // A, B, C leaves B, C, and inserting at 1 gives B, A, C.
    _tree->insertTopLevelItem(to, item);
    _filling = false;
    // Taking the item out made another row current, so a repeated Ctrl+Down would move the wrong
    // item without this.
    _tree->setCurrentItem(item);
    _write();
}

bool EmbeddedItemsView::eventFilter(QObject* watched, QEvent* event)
{
    // While a name or date is being edited its editor has the keys, not the tree.
    if (watched == _tree && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete) {
            removeCurrent();
            // Returning true keeps the key from the tree's own handling.
            return true;
        }
        // The modifiers must be exactly Ctrl; with Shift added, the key goes to the tree as usual.
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            moveCurrent(key->key() == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
