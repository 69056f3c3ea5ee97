#pragma once

#include "core/records/embedded_item.h"
#include "ui/widgets/views/record_follower.h"

#include <QFrame>
#include <QList>

#include <functional>

class EmptyState;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// One item of a list kept inside a record (a meeting's action items, a project's own tasks), as
// the list editor shows it.
struct EmbeddedRow
{
    QString id;
    bool isComplete = false;
    QString name;
    qint64 dueDate = 0;
    bool isPriority = false;

    template<typename Item> static EmbeddedRow of(const Item& item)
    {
        return { item.id, item.isComplete, item.nameField(), item.dueDate, item.isPriority };
    }
    template<typename Item> Item to() const
    {
        Item item;
        item.id = id;
        item.isComplete = isComplete;
        item.nameField() = name;
        item.dueDate = dueDate;
        item.isPriority = isPriority;
        return item;
    }
};

// Edits a list kept inside a record: a tick, the name, the due date and a priority flag per item;
// "Add", "Remove" (or Delete), and reordering by drag and drop or Ctrl+Up / Ctrl+Down. Every change
// is written through the record's setter at once; a change made in another view of the record
// shows at once. UI thread only.
class EmbeddedItemsView final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmbeddedItemsView)

public:
    enum Column { NameColumn, DueColumn, PriorityColumn };

    using Read = std::function<QList<EmbeddedRow>()>;
    using Write = std::function<void(const QList<EmbeddedRow>&)>;

    EmbeddedItemsView(KSRecord& record, const QString& heading, Read read, Write write,
                      QWidget* parent = nullptr);
    ~EmbeddedItemsView() override;

    // For a record kind's list of items, read and written through its getter and setter.
    template<typename RecordType, typename Item>
    static EmbeddedItemsView* forList(const std::shared_ptr<RecordType>& record, const QString& heading,
                                      const QList<Item>& (RecordType::*getter)() const,
                                      void (RecordType::*setter)(const QList<Item>&), QWidget* parent = nullptr)
    {
        RecordType* held = record.get();
        return new EmbeddedItemsView(
            *record, heading,
            [held, getter] {
                QList<EmbeddedRow> rows;
                for (const Item& item : (held->*getter)())
                    rows.append(EmbeddedRow::of(item));
                return rows;
            },
            [held, setter](const QList<EmbeddedRow>& rows) {
                QList<Item> items;
                for (const EmbeddedRow& row : rows)
                    items.append(row.template to<Item>());
                (held->*setter)(items);
            },
            parent);
    }

    QTreeWidget* tree() const { return _tree; }
    QToolButton* addButton() const { return _addButton; }
    QToolButton* removeButton() const { return _removeButton; }
    // The sentence shown while the list has no items.
    EmptyState* emptyState() const { return _emptyState; }
    // The rows as shown, in order.
    QList<EmbeddedRow> shownRows() const;

    // Adds an item due today and opens its name for typing.
    void addItem();
    void removeCurrent();
    // Moves the current item by `by` places.
    void moveCurrent(int by);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _show();
    void _write();
    QTreeWidgetItem* _itemOf(const EmbeddedRow& row) const;

    Read _read;
    Write _writeRows;
    QTreeWidget* _tree;
    QToolButton* _addButton;
    QToolButton* _removeButton;
    QToolButton* _upButton;
    QToolButton* _downButton;
    EmptyState* _emptyState;
    bool _filling = false;
    RecordFollower _follower;
};
