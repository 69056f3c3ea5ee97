#include "ui/frames/record_list.h"

#include "core/app/app_state.h"
#include "core/util/freed_memory.h"
#include "ui/views/record_view.h"
#include "ui/views/record_view_factory.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/flash_highlight.h"
#include "ui/widgets/views/record_tabs.h"

#include <QApplication>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

constexpr int kMargin = 8;
constexpr int kScrollDurationMs = 300;
// Cards are built for the visible area and this many screens above and below it...
constexpr int kBuiltScreens = 1;
// ...and given back once further than this: a short scroll back finds them still there.
constexpr int kKeptScreens = 3;

int stripeForRow(int row)
{
    return (row % 2) + 1;
}

// A card's height follows its expanded flag alone (RecordView fixes it).
int cardHeight(bool expanded)
{
    return expanded ? RecordView::kExpandedHeight : RecordView::kCollapsedHeight;
}

bool isTabStop(const QWidget* widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) != 0;
}

// A widget whose focus goes to one of its children: setTabOrder moves its children with it.
bool isCompound(const QWidget* widget)
{
    const QWidget* proxy = widget->focusProxy();
    return proxy && widget->isAncestorOf(proxy);
}

// Appends the tab stops of the run of the focus chain that starts at `start` and stays inside
// `within`, leaving out those already listed and those that move with a listed compound widget.
void collectTabStops(QWidget* start, const QWidget* within, std::vector<QWidget*>& stops)
{
    for (QWidget* widget = start; widget == within || within->isAncestorOf(widget);
         widget = widget->nextInFocusChain()) {
        if (!isTabStop(widget) || std::find(stops.begin(), stops.end(), widget) != stops.end())
            continue;
        const bool moved = std::any_of(stops.begin(), stops.end(), [widget](const QWidget* stop) {
            return isCompound(stop) && stop->isAncestorOf(widget);
        });
        if (!moved)
            stops.push_back(widget);
    }
}

// The card's tab stops in chain order. A card that has not been placed yet is one run from the card
// on; once placed, its stops run from its first one. A body built since (the card expanded, or was
// first shown) is a run of its own at the end of the window's chain.
std::vector<QWidget*> tabStops(RecordView* card, QWidget* firstStop)
{
    std::vector<QWidget*> stops;
    collectTabStops(firstStop ? firstStop : card, card, stops);
    if (QWidget* body = card->body())
        collectTabStops(body, body, stops);
    return stops;
}

// Whether Tab can stop at the widget now, as the window's focus navigation decides it.
bool takesTabNow(const QWidget* widget)
{
    return isTabStop(widget) && widget->isVisible() && widget->isEnabled() && !widget->focusProxy();
}

// The widget Tab (or Shift+Tab) would move the keyboard to from `from`.
QWidget* nextTabStop(QWidget* from, bool forward)
{
    QWidget* widget = from;
    do
        widget = forward ? widget->nextInFocusChain() : widget->previousInFocusChain();
    while (widget != from && !takesTabNow(widget));
    return widget;
}

// The tabs of the card's body, if it shows them.
RecordTabs* tabsOf(const RecordView* card)
{
    QWidget* body = card->body();
    if (!body)
        return nullptr;
    auto* tabs = qobject_cast<RecordTabs*>(body);
    return tabs ? tabs : body->findChild<RecordTabs*>();
}

} // namespace

RecordList::RecordList(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("recordList"));
    setProperty("orlythRole", QStringLiteral("pageBody"));
    setFrameShape(QFrame::NoFrame);
    // The list sizes its content itself: the sum of the row heights, the viewport's width.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    _content = new QWidget;
    _content->setObjectName(QStringLiteral("recordListContent"));
    _content->setProperty("orlythRole", QStringLiteral("pageBody"));
    _content->setAttribute(Qt::WA_StyledBackground);
    setWidget(_content);
    _emptyState = new EmptyState(this);
    _applyContentSize();

    _buildTimer.setSingleShot(true);
    _buildTimer.setInterval(0);
    connect(&_buildTimer, &QTimer::timeout, this, &RecordList::_buildVisibleCards);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &RecordList::_scheduleBuild);
}

RecordList::~RecordList()
{
    rememberExpandedFlags();
}

quint64 RecordList::startReading()
{
    rememberExpandedFlags();
    // The rows on show become the previous ones, above the rows of a reading that never finished,
    // which are still candidates too; the newest row of an id wins.
    std::vector<Row> previous;
    previous.reserve(_rows.size() + _previousRows.size());
    for (Row& entry : _rows)
        previous.push_back(std::move(entry));
    const int demoted = static_cast<int>(previous.size());
    for (Row& entry : _previousRows) {
        if (!entry.id.isEmpty())
            previous.push_back(std::move(entry));
    }
    _previousRows = std::move(previous);
    _previousById.clear();
    _previousHeight = 0;
    const int previousCount = static_cast<int>(_previousRows.size());
    for (int index = 0; index < previousCount; ++index) {
        // The multi-hash finds the value inserted last first: the older rows go in first.
        const int older = (index + demoted) % previousCount;
        _previousById.insert(_previousRows[older].id, older);
        _previousHeight += _previousRows[older].height;
    }
    _rows.clear();
    _bottoms.clear();
    _rowOfCard.clear();
    _unshownFocusRows.clear();
    _pendingFocus.reset();
    _pendingReveal.reset();
    // Each reading says anew where its records come from.
    _reader = nullptr;
    _readerStore.reset();
    _scheduleBuild();
    return ++_generation;
}

bool RecordList::appendRead(quint64 generation, KSRecordPtr record)
{
    if (!record)
        return false;
    const bool expanded = AppState::instance().getExpandedStatus(record->id());
    return append(generation, std::move(record), expanded);
}

bool RecordList::append(quint64 generation, KSRecordPtr record, bool expanded)
{
    if (!isLatest(generation) || !hasRecordView(record))
        return false;
    std::optional<Row> previous = _takePreviousRow(record->id(), [&record](const Row& candidate) {
        // A record of the same id in another set (a copied folder, after a switch) gets a card of
        // its own: the old card would edit the other set's record.
        return candidate.record && candidate.record->isOfSameSetAs(*record);
    });
    if (previous)
        _pushRow(std::move(*previous));
    else
        _appendRow(std::move(record), expanded);
    return true;
}

void RecordList::setRecordReader(std::shared_ptr<Store> store, RecordReader read)
{
    _readerStore = store;
    _reader = std::move(read);
}

bool RecordList::appendUnread(quint64 generation, IndexRecordPtr row)
{
    if (!isLatest(generation) || !row || !_reader)
        return false;
    std::optional<Row> previous = _takePreviousRow(row->id(), [this](const Row& candidate) {
        return !candidate.store.expired() && !candidate.store.owner_before(_readerStore)
            && !_readerStore.owner_before(candidate.store);
    });
    if (previous) {
        previous->index = std::move(row);
        _pushRow(std::move(*previous));
        return true;
    }
    Row entry;
    entry.id = row->id();
    entry.index = std::move(row);
    entry.store = _readerStore;
    entry.expanded = AppState::instance().getExpandedStatus(entry.id);
    entry.height = cardHeight(entry.expanded);
    _pushRow(std::move(entry));
    return true;
}

QCoro::Task<void> RecordList::readRowsNearView()
{
    std::vector<int> rows = _rowsToRead();
    if (!rows.empty())
        co_await _readRows(std::move(rows));
}

void RecordList::finishReading(quint64 generation)
{
    if (!isLatest(generation))
        return;
    _dropPreviousRows();
    _emptyState->showWhen(_rows.empty());
    freed_memory::returnSoon();
    emit readingFinished();
}

void RecordList::setEmptyText(const QString& text)
{
    _emptyState->setText(text);
    if (text.isEmpty())
        _emptyState->hide();
}

RecordView* RecordList::addNew(KSRecordPtr record, int row)
{
    if (!hasRecordView(record))
        return nullptr;
    row = std::clamp(row, 0, count());
    _insertRow(row, std::move(record), true);
    RecordView* card = cardAt(row);
    reveal(row, true);
    return card;
}

void RecordList::reveal(int row, bool editTitle)
{
    if (row < 0 || row >= count())
        return;
    if (!_rows[row].record && _rows[row].index) {
        _pendingReveal = std::make_pair(_rows[row].id, editTitle);
        _readRows({ row });
        return;
    }
    RecordView* card = cardAt(row);
    if (!card)
        return;
    card->setExpanded(true);
    QPointer<RecordView> shown(card);
    // Kept while on its way into view, however far from it the list stands now.
    _revealing = card;
    // After the event loop has run: the content has its new size, and a sheet or dialog that has
    // just closed has handed the keyboard back, so the title edit keeps it.
    QTimer::singleShot(0, this, [this, shown, editTitle] {
        if (!shown)
            return;
        _applyContentSize();
        const int top = shown->y() - kMargin;
        const int bottom = shown->y() + shown->height() + kMargin;
        const int value = verticalScrollBar()->value();
        const int height = viewport()->height();
        // Only as far as needed: the card's top in view, and as much of it as fits.
        if (top < value || (bottom > value + height && top > value))
            _animateScrollTo(std::min(top, std::max(value, bottom - height)));
        FlashHighlight::flash(shown);
        if (_revealing == shown)
            _revealing = nullptr;
        if (editTitle)
            shown->editTitle();
    });
}

int RecordList::rowOf(const QString& recordId) const
{
    for (int row = 0; row < count(); ++row) {
        if (_rows[row].id == recordId)
            return row;
    }
    return -1;
}

void RecordList::_insertRow(int row, KSRecordPtr record, bool expanded)
{
    if (row >= count()) {
        _appendRow(std::move(record), expanded);
        return;
    }
    Row entry;
    entry.id = record->id();
    entry.record = std::move(record);
    // A page that reads its rows' records adds new ones to the set it reads.
    entry.store = _readerStore;
    entry.expanded = expanded;
    entry.height = cardHeight(expanded);
    _rows.insert(_rows.begin() + row, std::move(entry));
    _bottoms.insert(_bottoms.begin() + row, 0);
    // The rows below move down by the new row's height and change stripes.
    _rowOfCard.clear();
    for (int below = row; below < count(); ++below)
        _bottoms[below] = _rowTop(below) + _rows[below].height;
    for (int each = 0; each < count(); ++each) {
        RecordView* card = _rows[each].card;
        if (!card)
            continue;
        _rowOfCard.insert(card, each);
        if (each > row) {
            card->setStripe(stripeForRow(each));
            _placeCard(card, _rowTop(each), _rows[each].height);
        }
    }
    for (int& unshown : _unshownFocusRows) {
        if (unshown >= row)
            ++unshown;
    }
    _previousMoved = _previousMoved || !_previousRows.empty();
    _emptyState->hide();
    _applyContentSize();
    _scheduleBuild();
}

void RecordList::rememberExpandedFlags() const
{
    auto& state = AppState::instance();
    for (int row = 0; row < count(); ++row)
        state.setExpandedStatus(_rows[row].id, isExpandedAt(row));
}

QString RecordList::idAt(int row) const
{
    return _rows.at(row).id;
}

KSRecordPtr RecordList::recordAt(int row) const
{
    return _rows.at(row).record;
}

bool RecordList::isExpandedAt(int row) const
{
    const Row& entry = _rows.at(row);
    return entry.card ? entry.card->expanded() : entry.expanded;
}

RecordView* RecordList::cardAt(int row)
{
    if (auto* card = builtCardAt(row))
        return card;
    if (!_rows.at(row).record)
        return nullptr;
    return _buildCard(row);
}

RecordView* RecordList::builtCardAt(int row) const
{
    return _rows.at(row).card.data();
}

void RecordList::_appendRow(KSRecordPtr record, bool expanded)
{
    Row entry;
    entry.id = record->id();
    entry.record = std::move(record);
    // A reading that reads records of a set appends that set's records: a later reading listing
    // the row as index data keeps its card.
    entry.store = _readerStore;
    entry.expanded = expanded;
    entry.height = cardHeight(expanded);
    _pushRow(std::move(entry));
}

void RecordList::_pushRow(Row entry)
{
    // After the rows of this reading and before those of the previous one, which stay on show
    // until this reading finishes and so move down by the row's height.
    const int row = count();
    _bottoms.push_back(_rowTop(row) + entry.height);
    _previousMoved = _previousMoved || !_previousRows.empty();
    RecordView* card = entry.card;
    _rows.push_back(std::move(entry));
    _emptyState->hide();
    if (card) {
        card->setStripe(stripeForRow(row));
        _rowOfCard.insert(card, row);
        _applyContentSize();
        _placeCard(card, _rowTop(row), _rows[row].height);
        _placeInFocusChain(row);
    }
    // The content grows on the next pass: once for all the rows of a reading, not once per row.
    _scheduleBuild();
}

std::optional<RecordList::Row> RecordList::_takePreviousRow(const QString& id,
                                                           const std::function<bool(const Row&)>& sameSet)
{
    const auto previous = _previousById.find(id);
    if (previous == _previousById.end() || !sameSet(_previousRows[previous.value()]))
        return std::nullopt;
    const int index = previous.value();
    _previousById.erase(previous);
    Row entry = std::move(_previousRows[index]);
    _previousRows[index] = Row();
    _previousHeight -= entry.height;
    return entry;
}

void RecordList::_dropPreviousRows()
{
    for (Row& entry : _previousRows) {
        if (!entry.card)
            continue;
        // A card may be the sender of the event that started this reading: let it go afterwards.
        entry.card->hide();
        entry.card->deleteLater();
    }
    _previousRows.clear();
    _previousById.clear();
    _previousHeight = 0;
    _previousMoved = false;
    _scheduleBuild();
}

int RecordList::_rowTop(int row) const
{
    return row == 0 ? kMargin : _bottoms[row - 1];
}

int RecordList::_contentHeight() const
{
    return _rowTop(count()) + _previousHeight + kMargin;
}

void RecordList::_applyContentSize()
{
    const QSize size(viewport()->width(), std::max(_contentHeight(), viewport()->height()));
    if (_content->size() == size)
        return;
    const bool widthChanged = _content->width() != size.width();
    _content->resize(size);
    if (!widthChanged)
        return;
    for (auto* card : _content->findChildren<RecordView*>(Qt::FindDirectChildrenOnly))
        _placeCard(card, card->y(), card->height());
}

void RecordList::_placeCard(RecordView* card, int top, int height) const
{
    card->setGeometry(kMargin, top, std::max(0, _content->width() - 2 * kMargin), height);
}

void RecordList::_placePreviousCards()
{
    _previousMoved = false;
    int top = _rowTop(count());
    for (const Row& entry : _previousRows) {
        if (entry.id.isEmpty())
            continue;
        if (entry.card)
            _placeCard(entry.card, top, entry.height);
        top += entry.height;
    }
}

RecordView* RecordList::_buildCard(int row)
{
    const Row& entry = _rows.at(row);
    // Record info is switched on in an open card, so it does not open one that was closed.
    RecordView* card = createRecordView(entry.record, entry.expanded || entry.recordInfo, _content);
    if (!card)
        return nullptr;
    if (entry.recordInfo) {
        card->toggleSecondContainer();
        card->setExpanded(entry.expanded);
    }
    card->setStripe(stripeForRow(row));
    connect(card, &RecordView::expandedChanged, this, [this, card] { _cardHeightChanged(card); });
    _rows[row].card = card;
    _rowOfCard.insert(card, row);
    // The content may not have grown to a row appended in this pass yet.
    _applyContentSize();
    _placeCard(card, _rowTop(row), _rows[row].height);
    // Shown now rather than on the next pass, so the card can be used at once.
    card->show();
    if (RecordTabs* tabs = _rows[row].tab > 0 ? tabsOf(card) : nullptr)
        tabs->setCurrentIndex(_rows[row].tab);
    _placeInFocusChain(row);
    emit cardBuilt(card);
    return card;
}

void RecordList::_cardHeightChanged(RecordView* card)
{
    const int height = cardHeight(card->expanded());
    const auto found = _rowOfCard.constFind(card);
    if (found == _rowOfCard.constEnd()) {
        // A card of the previous reading, shown below the rows read so far.
        for (Row& entry : _previousRows) {
            if (entry.card == card) {
                _previousHeight += height - entry.height;
                entry.height = height;
            }
        }
    } else {
        // The rows from this one down move; those above stay where they are.
        const int changed = found.value();
        const int delta = height - _rows[changed].height;
        _rows[changed].height = height;
        for (int row = changed; row < count(); ++row) {
            _bottoms[row] += delta;
            if (RecordView* built = _rows[row].card)
                _placeCard(built, _rowTop(row), _rows[row].height);
        }
        // Its body was built or dropped.
        _placeInFocusChain(changed);
    }
    _placePreviousCards();
    _applyContentSize();
    _scheduleBuild();
}

void RecordList::_placeInFocusChain(int row)
{
    Row& entry = _rows[row];
    RecordView* card = entry.card;
    const std::vector<QWidget*> stops = tabStops(card, entry.firstStop);
    if (stops.empty())
        return;
    // Cards are built in any order as the list scrolls, each at the end of the window's focus
    // chain: Tab must still go down the rows, so the card goes after the nearest card above it,
    // or right after the list itself.
    QWidget* previous = this;
    for (int above = row - 1; above >= 0; --above) {
        const Row& other = _rows[above];
        if (!other.card || !other.firstStop)
            continue;
        for (QWidget* widget = other.firstStop; other.card->isAncestorOf(widget);
             widget = widget->nextInFocusChain()) {
            if (isTabStop(widget))
                previous = widget;
        }
        break;
    }
    for (QWidget* stop : stops) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    entry.firstStop = stops.front();
    // A card builds its body when first shown: it comes into the chain then.
    if (!card->isVisible())
        _unshownFocusRows.push_back(row);
}

void RecordList::_scheduleBuild()
{
    if (!_buildTimer.isActive())
        _buildTimer.start();
}

void RecordList::_buildVisibleCards()
{
    _applyContentSize();
    if (_previousMoved)
        _placePreviousCards();
    if (isVisible() && !_unshownFocusRows.empty()) {
        const std::vector<int> rows = std::exchange(_unshownFocusRows, {});
        for (int row : rows) {
            if (_rows[row].card)
                _placeInFocusChain(row);
        }
    }

    const auto [first, last] = _rowsNearView();
    for (int row = first; row < last; ++row) {
        if (!_rows[row].card && _rows[row].record)
            _buildCard(row);
    }
    if (_rowReads == 0) {
        if (std::vector<int> unread = _rowsToRead(); !unread.empty())
            _readRows(std::move(unread));
    }
    const int viewportHeight = viewport()->height();
    const int value = verticalScrollBar()->value();
    // A hidden list keeps its cards: it is not being scrolled, and they are what it shows again.
    if (isVisible())
        _giveBackFarCards(value - kKeptScreens * viewportHeight, value + (kKeptScreens + 1) * viewportHeight);
}

std::pair<int, int> RecordList::_rowsNearView() const
{
    const int viewportHeight = viewport()->height();
    const int value = verticalScrollBar()->value();
    const int top = value - kBuiltScreens * viewportHeight;
    const int bottom = value + (kBuiltScreens + 1) * viewportHeight;
    const int first = static_cast<int>(std::lower_bound(_bottoms.begin(), _bottoms.end(), top) - _bottoms.begin());
    int last = first;
    while (last < count() && _rowTop(last) <= bottom)
        ++last;
    return { first, last };
}

std::vector<int> RecordList::_rowsToRead() const
{
    std::vector<int> rows;
    const auto [first, last] = _rowsNearView();
    for (int row = first; row < last; ++row) {
        if (!_rows[row].record && _rows[row].index)
            rows.push_back(row);
    }
    return rows;
}

QCoro::Task<void> RecordList::_readRows(std::vector<int> rows)
{
    QPointer<RecordList> self(this);
    const quint64 generation = _generation;
    QList<IndexRecordPtr> wanted;
    QSet<QString> wantedIds;
    for (const int row : rows) {
        wanted.append(_rows[row].index);
        wantedIds.insert(_rows[row].id);
    }
    const RecordReader read = _reader;
    ++_rowReads;
    RecordListing listing;
    try {
        listing = co_await read(std::move(wanted));
    } catch (const std::exception&) {
        // The reader reports its failures; the rows leave the list rather than be asked for again.
    }
    if (!self)
        co_return;
    --_rowReads;
    if (isLatest(generation)) {
        QHash<QString, KSRecordPtr> readById;
        for (const KSRecordPtr& record : listing.records)
            readById.insert(record->id(), record);
        // From the bottom, so that a row leaving the list moves none of those still to be looked at.
        for (int row = count() - 1; row >= 0; --row) {
            Row& entry = _rows[row];
            if (entry.record || !entry.index || !wantedIds.contains(entry.id))
                continue;
            KSRecordPtr record = readById.value(entry.id);
            if (record && hasRecordView(record))
                entry.record = std::move(record);
            else
                _removeRow(row);
        }
        if (_pendingFocus) {
            const auto [id, next] = *std::exchange(_pendingFocus, std::nullopt);
            const int row = rowOf(id);
            if (row >= 0 && _rows[row].record)
                _focusRow(row, next);
        }
        if (_pendingReveal && wantedIds.contains(_pendingReveal->first)) {
            const auto [id, editTitle] = *std::exchange(_pendingReveal, std::nullopt);
            const int row = rowOf(id);
            if (row >= 0 && _rows[row].record)
                reveal(row, editTitle);
        }
    }
    _scheduleBuild();
}

void RecordList::_removeRow(int row)
{
    const int height = _rows[row].height;
    _rows.erase(_rows.begin() + row);
    _bottoms.erase(_bottoms.begin() + row);
    for (int below = row; below < count(); ++below)
        _bottoms[below] -= height;
    // The rows below move up by its height and change stripes.
    _rowOfCard.clear();
    for (int each = 0; each < count(); ++each) {
        RecordView* card = _rows[each].card;
        if (!card)
            continue;
        _rowOfCard.insert(card, each);
        if (each >= row) {
            card->setStripe(stripeForRow(each));
            _placeCard(card, _rowTop(each), _rows[each].height);
        }
    }
    for (int& unshown : _unshownFocusRows) {
        if (unshown > row)
            --unshown;
    }
    _previousMoved = _previousMoved || !_previousRows.empty();
    _applyContentSize();
    _scheduleBuild();
}

void RecordList::_giveBackFarCards(int keepTop, int keepBottom)
{
    // A menu or a dialog may be running an event loop of its own inside a card's handler.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    auto alive = static_cast<int>(_rowOfCard.size());
    if (alive <= kCardsKept)
        return;
    // The furthest first, by their distance from the kept area.
    std::vector<std::pair<int, int>> far;
    for (auto built = _rowOfCard.cbegin(); built != _rowOfCard.cend(); ++built) {
        const int row = built.value();
        const int distance = std::max(keepTop - _bottoms[row], _rowTop(row) - keepBottom);
        if (distance > 0)
            far.emplace_back(distance, row);
    }
    std::sort(far.begin(), far.end(), std::greater<>());
    for (const auto& [distance, row] : far) {
        if (alive <= kCardsKept)
            break;
        if (!_isInUse(_rows[row].card)) {
            _giveBackCard(row);
            --alive;
        }
    }
}

bool RecordList::_isInUse(const RecordView* card) const
{
    if (card == _revealing || card->isEditingTitle() || card->record()->isUnsaved())
        return true;
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == card || card->isAncestorOf(focus)))
        return true;
    if (card->findChild<FlashHighlight*>())
        return true;
    const auto children = card->findChildren<QWidget*>();
    return std::any_of(children.begin(), children.end(),
                       [](const QWidget* child) { return child->isWindow() && child->isVisible(); });
}

void RecordList::_giveBackCard(int row)
{
    Row& entry = _rows[row];
    RecordView* card = entry.card;
    entry.expanded = card->expanded();
    entry.recordInfo = card->showsRecordInfo();
    const RecordTabs* tabs = tabsOf(card);
    entry.tab = tabs ? tabs->currentIndex() : 0;
    entry.card = nullptr;
    entry.firstStop = nullptr;
    _rowOfCard.remove(card);
    // A row of index data lets its record go with the card; it is read again when needed.
    if (entry.index)
        entry.record.reset();
    disconnect(card, nullptr, this, nullptr);
    // Hidden at once, so it leaves the focus chain's reach; deleted once this event is done.
    card->hide();
    card->deleteLater();
}

int RecordList::_rowOfWidget(const QWidget* widget) const
{
    while (widget && widget->parentWidget() != _content)
        widget = widget->parentWidget();
    const auto* card = qobject_cast<const RecordView*>(widget);
    return card ? _rowOfCard.value(card, -1) : -1;
}

bool RecordList::focusNextPrevChild(bool next)
{
    // Leaving a card, the keyboard goes to the next row's card (the previous row's going back),
    // whether that row has a card yet or not.
    QWidget* focus = QApplication::focusWidget();
    const int row = focus ? _rowOfWidget(focus) : -1;
    const int target = next ? row + 1 : row - 1;
    if (row < 0 || target < 0 || target >= count() || _rows[row].card->isAncestorOf(nextTabStop(focus, next)))
        return QScrollArea::focusNextPrevChild(next);
    if (!_rows[target].record && _rows[target].index) {
        // Its record is on its way: the keyboard goes to its card once it is built.
        _pendingFocus = std::make_pair(_rows[target].id, next);
        _readRows({ target });
        return true;
    }
    return _focusRow(target, next) || QScrollArea::focusNextPrevChild(next);
}

bool RecordList::_focusRow(int row, bool next)
{
    RecordView* card = cardAt(row);
    if (!card)
        return false;
    std::vector<QWidget*> stops = tabStops(card, _rows[row].firstStop);
    std::erase_if(stops, [](const QWidget* stop) { return !stop->isVisible() || !stop->isEnabled(); });
    if (stops.empty())
        return false;
    QWidget* stop = next ? stops.front() : stops.back();
    stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    ensureWidgetVisible(stop);
    return true;
}

// Over 300 ms with an ease-out curve.
void RecordList::_animateScrollTo(int value)
{
    QScrollBar* bar = verticalScrollBar();
    if (_scrollAnimation)
        _scrollAnimation->stop();
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(kScrollDurationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(std::clamp(value, bar->minimum(), bar->maximum()));
    _scrollAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void RecordList::resizeEvent(QResizeEvent* event)
{
    // Also called when the viewport alone changes size, as the vertical scroll bar comes and goes.
    QScrollArea::resizeEvent(event);
    _applyContentSize();
    _scheduleBuild();
}

void RecordList::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    _scheduleBuild();
}
