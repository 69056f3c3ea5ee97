/*
 * Lays out a record's facts in a panel of fixed height and fills in the slow parts later. The
 * constructor builds the widgets, then starts two coroutines: one works out on a worker thread
 * whether the text is cut for the search, the other looks up the linked records' titles in the
 * store. Both may finish after the panel is gone, so they check a QPointer before touching it. The
 * links area is a stack of three pages: busy bar, message and list.
 */
#include "ui/views/record_info.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/records/search_text.h"
#include "core/store/store.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace {

constexpr int kHeadingPixelSize = 24;
constexpr int kTextPixelSize = 18;

QFont sizedFont(const QFont& base, int pixelSize)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    return font;
}

// Plain text, so an id or a message that looks like markup is shown as it is; selectable with the
// mouse, so it can be copied.
QLabel* textLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setFont(sizedFont(label->font(), kTextPixelSize));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

RecordInfo::RecordInfo(KSRecordPtr record, QWidget* parent)
    : QWidget(parent)
    , _record(std::move(record))
{
    if (!_record)
        throw std::invalid_argument("The record information panel needs a record");
    _isActive = _record->active();

    setObjectName(QStringLiteral("recordInfo"));
    setFixedHeight(kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto* headingRow = new QHBoxLayout;
    auto* heading = new QLabel(tr("Record Info"), this);
    heading->setFont(sizedFont(heading->font(), kHeadingPixelSize));
    headingRow->addWidget(heading);
    headingRow->addStretch(1);
    _activeBox = new QCheckBox(tr("Active"), this);
    _activeBox->setObjectName(QStringLiteral("activeCheckBox"));
    _activeBox->setFont(sizedFont(_activeBox->font(), kTextPixelSize));
    // Set before the connection, so the initial state does not count as a toggle, which would
    // write to the record.
    _activeBox->setChecked(_isActive);
    connect(_activeBox, &QCheckBox::toggled, this, &RecordInfo::_onActiveToggled);
    headingRow->addWidget(_activeBox);
    column->addLayout(headingRow);

    column->addWidget(textLabel(tr("Record ID: ") + _record->id(), QStringLiteral("recordIdLabel"), this));
    column->addWidget(textLabel(tr("Date Created: ") + date_time::shownDateTimeOfMillis(_record->createDate()),
                                QStringLiteral("dateCreatedLabel"), this));
    column->addWidget(textLabel(tr("Last Updated: ") + date_time::shownDateTimeOfMillis(_record->lastUpdateDate()),
                                QStringLiteral("lastUpdatedLabel"), this));
    _searchCutLabel = textLabel(tr("Only the first %1 MB of this record's text is searchable.")
                                    .arg(search_text::kMaxIndexedBytes / (1024 * 1024)),
                                QStringLiteral("searchCutLabel"), this);
    _searchCutLabel->setWordWrap(true);
    _searchCutLabel->hide();
    column->addWidget(_searchCutLabel);
    column->addWidget(textLabel(tr("Outbound Links:"), QStringLiteral("outboundLinksLabel"), this));

    _linksArea = new QStackedWidget(this);
    _linksArea->setObjectName(QStringLiteral("outboundLinks"));

    _loadingPage = new QWidget(_linksArea);
    auto* loadingLayout = new QVBoxLayout(_loadingPage);
    auto* progress = new QProgressBar(_loadingPage);
    progress->setObjectName(QStringLiteral("linksProgress"));
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(120);
    loadingLayout->addWidget(progress, 0, Qt::AlignCenter);
    _linksArea->addWidget(_loadingPage);

    _messageLabel = textLabel(QString(), QStringLiteral("linksMessage"), _linksArea);
    _messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _messageLabel->setWordWrap(true);
    _linksArea->addWidget(_messageLabel);

    _linksList = new QListWidget(_linksArea);
    _linksList->setObjectName(QStringLiteral("linksList"));
    _linksList->setFont(sizedFont(_linksList->font(), kTextPixelSize));
    _linksList->setSelectionMode(QAbstractItemView::NoSelection);
    _linksList->setFrameShape(QFrame::NoFrame);
    _linksArea->addWidget(_linksList);

    column->addWidget(_linksArea, 1);

    // Made only now: the record is known not to be null, and the callback uses _activeBox, which
    // has to exist.
    _follower.emplace(*_record, [this] { _showActive(); });
    refreshLinks();
    _checkSearchableText();
}

RecordInfo::~RecordInfo() = default;

QCoro::Task<void> RecordInfo::_checkSearchableText()
{
    // The stored map is taken on the UI thread and travels in the job, so the worker does not call
    // the record.
    QPointer<RecordInfo> self(this);
    // The plain text of a huge note takes a while to work out: not on the UI thread.
    auto job = [form = _record->storedMap()] { return search_text::isCut(form); };
    const bool cut = co_await QtConcurrent::run(std::move(job));
    // The panel may have been deleted during the wait; its members are out of reach then.
    if (!self)
        co_return;
    _searchCutLabel->setVisible(cut);
    emit searchableTextChecked();
}

void RecordInfo::_onActiveToggled(bool checked)
{
    // Stored first: _showActive() compares the record with it and then finds nothing to change.
    _isActive = checked;
    _follower->edit([&] { _record->setActive(checked); });
    refreshLinks();
}

void RecordInfo::_showActive()
{
    if (_record->active() == _isActive)
        return;
    _isActive = _record->active();
    const QSignalBlocker blocker(_activeBox);
    _activeBox->setChecked(_isActive);
}

// The loading page goes first because a look-up with nothing to wait for shows its outcome before
// _fetchIndexRecords() returns; in the other order the busy bar would cover it. Each call takes a
// new number: when look-up 1 ends after look-up 2 has begun, 1 no longer matches and its result is
// dropped.
void RecordInfo::refreshLinks()
{
    _showLinksLoading();
    _fetchIndexRecords(++_linksGeneration);
}

QCoro::Task<void> RecordInfo::_fetchIndexRecords(quint64 generation)
{
    QPointer<RecordInfo> self(this);
    // A copy of the pointer in the coroutine's own frame keeps the record alive when the panel
    // goes during a wait.
    const KSRecordPtr record = _record;
    QStringList titles;
    QString error;
    try {
        const auto store = AppState::instance().store();
        const QList<KSRecordLinkPtr> links = record->links();
        for (const auto& link : links) {
            const IndexRecordPtr row = co_await store->getIndexRecord(link->_recordId);
            // Titles gathered from an old list are not shown as the current ones: a changed list
            // ends the look-up with an error.
            if (record->links() != links)
                throw std::runtime_error("The record's links changed while they were being looked up");
            // A link without an index row is left out: three links with one such row missing give
            // two titles.
            if (row)
                titles.append(row->title());
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // self is tested first, since _linksGeneration is read from the panel.
    if (!self || generation != _linksGeneration)
        co_return;
    if (!error.isEmpty())
        _showLinksError(error);
    else
        _showLinks(titles);
}

void RecordInfo::_showLinksLoading()
{
    _linksArea->setCurrentWidget(_loadingPage);
}

void RecordInfo::_showLinksError(const QString& message)
{
    _messageLabel->setText(tr("Error: ") + message);
    _linksArea->setCurrentWidget(_messageLabel);
    emit linksShown();
}

void RecordInfo::_showLinks(const QStringList& titles)
{
    if (titles.isEmpty()) {
        _messageLabel->setText(tr("No links found."));
        _linksArea->setCurrentWidget(_messageLabel);
    } else {
        _linksList->clear();
        _linksList->addItems(titles);
        _linksArea->setCurrentWidget(_linksList);
    }
    emit linksShown();
}
