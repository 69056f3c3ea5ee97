#include "ui/frames/record_list.h"

#include "core/app/app_state.h"
#include "ui/views/record_view.h"
#include "ui/views/record_view_factory.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kRowSpacing = 0;
constexpr int kScrollDurationMs = 300;

int stripeForRow(int row)
{
    return (row % 2) + 1;
}

} // namespace

RecordList::RecordList(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("recordList"));
    setProperty("orlythRole", QStringLiteral("pageBody"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    _content = new QWidget;
    _content->setObjectName(QStringLiteral("recordListContent"));
    _content->setProperty("orlythRole", QStringLiteral("pageBody"));
    _content->setAttribute(Qt::WA_StyledBackground);
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(8, 8, 8, 8);
    _column->setSpacing(kRowSpacing);
    _column->addStretch(1);
    setWidget(_content);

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
    // Rows of a reading that never finished are still candidates; the newest row of an id wins.
    for (Row& entry : _rows)
        _previousRows.push_back(std::move(entry));
    _rows.clear();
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
    if (!_reuseRow(record))
        _appendRow(std::move(record), expanded);
    return true;
}

void RecordList::finishReading(quint64 generation)
{
    if (!isLatest(generation))
        return;
    _dropPreviousRows();
    emit readingFinished();
}

RecordView* RecordList::appendNew(KSRecordPtr record)
{
    if (!hasRecordView(record))
        return nullptr;
    _appendRow(std::move(record), true);
    return cardAt(count() - 1);
}

void RecordList::rememberExpandedFlags() const
{
    auto& state = AppState::instance();
    for (int row = 0; row < count(); ++row)
        state.setExpandedStatus(_rows[row].record->id(), isExpandedAt(row));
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
    return _buildCard(row);
}

RecordView* RecordList::builtCardAt(int row) const
{
    return _rows.at(row).card.data();
}

void RecordList::_appendRow(KSRecordPtr record, bool expanded)
{
    Row entry;
    entry.record = std::move(record);
    entry.expanded = expanded;
    entry.slot = new QWidget(_content);
    entry.slot->setFixedHeight(expanded ? RecordView::kExpandedHeight : RecordView::kCollapsedHeight);
    _insertRow(std::move(entry));
}

void RecordList::_insertRow(Row entry)
{
    // After the rows of this reading and before those of the previous one, which stay on show
    // until this reading finishes.
    // Showing a row in a shown list lays out every row at once; with the layout off, the layout
    // runs once for all the rows of a reading, when the event loop next gets to it.
    _column->setEnabled(false);
    _column->insertWidget(count(), entry.slot);
    entry.slot->show();
    _column->setEnabled(true);
    if (entry.card)
        entry.card->setStripe(stripeForRow(count()));
    _rows.push_back(std::move(entry));
    _scheduleBuild();
}

bool RecordList::_reuseRow(const KSRecordPtr& record)
{
    const auto previous = std::find_if(_previousRows.rbegin(), _previousRows.rend(),
                                       [&](const Row& entry) { return entry.record->id() == record->id(); });
    if (previous == _previousRows.rend())
        return false;
    Row entry = std::move(*previous);
    _previousRows.erase(std::next(previous).base());
    _column->removeWidget(entry.slot);
    _insertRow(std::move(entry));
    return true;
}

void RecordList::_dropPreviousRows()
{
    for (Row& entry : _previousRows) {
        // A card may be the sender of the event that started this reading: let it go afterwards.
        _column->removeWidget(entry.slot);
        entry.slot->hide();
        entry.slot->deleteLater();
    }
    _previousRows.clear();
}

RecordView* RecordList::_buildCard(int row)
{
    Row& entry = _rows.at(row);
    RecordView* card = createRecordView(entry.record, entry.expanded, _content);
    if (!card)
        return nullptr;
    card->setStripe(stripeForRow(row));
    connect(card, &RecordView::expandedChanged, this, &RecordList::_scheduleBuild);

    QWidget* placeholder = entry.slot;
    const int index = _column->indexOf(placeholder);
    _column->insertWidget(index, card);
    _column->removeWidget(placeholder);
    delete placeholder;
    // Shown now rather than on the layout's next pass, so the card can be used at once.
    card->show();
    entry.slot = card;
    entry.card = card;
    emit cardBuilt(card);
    return card;
}

void RecordList::_scheduleBuild()
{
    if (!_buildTimer.isActive())
        _buildTimer.start();
}

void RecordList::_buildVisibleCards()
{
    // Rows have fixed heights, so their positions follow without a layout pass. Cards are built
    // for the visible area and one screen above and below it.
    const int viewportHeight = viewport()->height();
    const int top = verticalScrollBar()->value() - viewportHeight;
    const int bottom = verticalScrollBar()->value() + 2 * viewportHeight;
    int y = _column->contentsMargins().top();
    for (int row = 0; row < count() && y <= bottom; ++row) {
        const int height = _rows[row].slot->minimumHeight();
        if (!_rows[row].card && y + height >= top)
            _buildCard(row);
        y += height + _column->spacing();
    }
}

void RecordList::scrollToBottom()
{
    QTimer::singleShot(0, this, [this] {
        _content->layout()->activate();
        _content->resize(_content->width(), std::max(_content->sizeHint().height(), viewport()->height()));
        QScrollBar* bar = verticalScrollBar();
        if (_scrollAnimation)
            _scrollAnimation->stop();
        auto* animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(kScrollDurationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(bar->value());
        animation->setEndValue(bar->maximum());
        _scrollAnimation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void RecordList::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    _scheduleBuild();
}

void RecordList::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    _scheduleBuild();
}
