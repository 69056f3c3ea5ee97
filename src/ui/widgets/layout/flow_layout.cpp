/*
 * Packs items at their size hints into centred rows. One routine, _layoutRows(), both measures and
 * places, so the height promised for a width and the geometry set later break the rows at the same
 * items. The layout owns its items until takeAt() hands them back to the caller.
 */
#include "ui/widgets/layout/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int spacing)
    : QLayout(parent)
{
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt() gives null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // An index out of range gives null, which is how callers walking a QLayout find its end.
    return _items.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return _layoutRows(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // Each item can have a row to itself, so the minimum is the widest by the tallest: 40x20 and
    // 60x10 give 60x20 before margins.
    QSize size;
    for (const QLayoutItem* item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    for (const QLayoutItem* item : _items)
        width += item->sizeHint().width() + spacing();
    // Takes off the gap counted after the last item; without items the sum would be negative,
    // hence the 0.
    width = qMax(0, width - spacing());
    const QMargins margins = contentsMargins();
    return { width + margins.left() + margins.right(),
             heightForWidth(width + margins.left() + margins.right()) };
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    _layoutRows(rect, true);
}

int FlowLayout::_layoutRows(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    QList<QLayoutItem*> row;
    int rowWidth = 0;
    int rowHeight = 0;
    int y = area.y();

    // Closes the current row: places its items if asked, moves y below it and empties the row for
    // the next one.
    const auto placeRow = [&] {
        if (row.isEmpty())
            return;
        if (apply) {
            // Items of 30 and 40 with a gap of 4 take 74, so in an area of 100 they start 13 in. A
            // row wider than the area starts at its left edge.
            int x = area.x() + qMax(0, (area.width() - rowWidth) / 2);
            for (QLayoutItem* item : row) {
                const QSize hint = item->sizeHint();
                item->setGeometry(QRect(QPoint(x, y + (rowHeight - hint.height()) / 2), hint));
                x += hint.width() + gap;
            }
        }
        y += rowHeight + gap;
        row.clear();
        rowWidth = 0;
        rowHeight = 0;
    };

    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        const int widthWithItem = row.isEmpty() ? hint.width() : rowWidth + gap + hint.width();
        // The row is closed only if it holds something, so an item wider than the area still gets
        // a row of its own.
        if (!row.isEmpty() && widthWithItem > area.width())
            placeRow();
        // Worked out again because placeRow() may just have emptied the row.
        rowWidth = row.isEmpty() ? hint.width() : rowWidth + gap + hint.width();
        rowHeight = qMax(rowHeight, hint.height());
        row.append(item);
    }
    placeRow();
    // Each placed row added a gap below itself, so the last one is taken off: two rows of 20 with
    // a gap of 4 move y by 48 and use 44.
    const int used = y == area.y() ? 0 : y - gap - area.y();
    const QMargins margins = contentsMargins();
    return used + margins.top() + margins.bottom();
}
