#include "ui/frames/search_frame.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/store/store.h"
#include "ui/frames/frame_header.h"
#include "ui/interop/interop_actions.h"
#include "ui/theme/icons.h"
#include "ui/views/record_view.h"
#include "ui/views/record_view_factory.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/views/search_result_list.h"

#include <QToolButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

Logger logger()
{
    return getLogger(QStringLiteral("SearchFrame"));
}

// Nobody awaits these, so they report their own failures; the page keeps what it showed.
QCoro::Task<void> searchLogged(QPointer<SearchFrame> frame, QString query)
{
    try {
        if (frame)
            co_await frame->_performSearch(std::move(query));
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Search failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> selectLogged(QPointer<SearchFrame> frame, QString recordId)
{
    try {
        if (frame)
            co_await frame->_selectRecordView(std::move(recordId));
    } catch (const std::exception& error) {
        logger().error(
            QStringLiteral("Cannot show record %1: %2").arg(recordId, QString::fromUtf8(error.what())));
    }
}

} // namespace

SearchFrame::SearchFrame(std::shared_ptr<SearchLastQuery> lastQuery, QWidget* parent)
    : QWidget(parent)
    , _lastQuery(lastQuery ? std::move(lastQuery) : std::make_shared<SearchLastQuery>())
    , _header(new FrameHeader(tr("Search"), this))
    , _exportButton(_header->addIconButton(QStringLiteral("file_upload"), tr("Export…")))
    , _field(new SearchField(this))
    , _activeBox(new QCheckBox(tr("Active"), this))
    , _titlesButton(new QRadioButton(tr("Titles"), this))
    , _everythingButton(new QRadioButton(tr("Everything"), this))
    , _resultList(new SearchResultList(this))
    , _detail(new QStackedWidget(this))
    , _placeholder(new QLabel(tr("Select a record to view details"), _detail))
    , _cardArea(new QScrollArea(_detail))
{
    setObjectName(QStringLiteral("searchFrame"));
    _exportButton->setObjectName(QStringLiteral("exportResultsButton"));
    _exportButton->setEnabled(false);
    connect(_exportButton, &QToolButton::clicked, this, &SearchFrame::_exportResults);

    _activeBox->setObjectName(QStringLiteral("activeFilterBox"));
    _activeBox->setChecked(_active);
    connect(_activeBox, &QCheckBox::toggled, this, [this](bool checked) {
        _active = checked;
        _rebuild();
    });
    _titlesButton->setObjectName(QStringLiteral("searchTitlesButton"));
    _everythingButton->setObjectName(QStringLiteral("searchEverythingButton"));
    _titlesButton->setToolTip(tr("Find records whose title holds the text"));
    _everythingButton->setToolTip(
        tr("Find records holding every word, in titles, notes, descriptions, agendas and people's details"));
    auto* scope = new QButtonGroup(this);
    scope->addButton(_titlesButton);
    scope->addButton(_everythingButton);
    (_lastQuery->everything ? _everythingButton : _titlesButton)->setChecked(true);
    connect(_everythingButton, &QRadioButton::toggled, this, &SearchFrame::_setSearchesEverything);
    connect(_field, &SearchField::searchRequested, this,
            [this](const QString& query) { searchLogged(this, query); });
    connect(_field, &SearchField::downPressed, _resultList, &SearchResultList::focusFirstRow);
    connect(_resultList, &SearchResultList::recordChosen, this,
            [this](const SearchRecord& record) { selectLogged(this, record.id); });

    auto* searchColumn = new QWidget(this);
    searchColumn->setObjectName(QStringLiteral("searchColumn"));
    auto* columnLayout = new QVBoxLayout(searchColumn);
    columnLayout->setContentsMargins(8, 8, 8, 8);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(_field);
    auto* options = new QHBoxLayout;
    options->setContentsMargins(0, 4, 0, 0);
    options->setSpacing(12);
    options->addWidget(_titlesButton);
    options->addWidget(_everythingButton);
    options->addStretch(1);
    options->addWidget(_activeBox);
    columnLayout->addLayout(options);
    columnLayout->addSpacing(8);
    columnLayout->addWidget(_resultList, 1);

    auto* divider = new QFrame(this);
    divider->setProperty("orlythRole", QStringLiteral("divider"));
    divider->setFixedWidth(1);

    _detail->setObjectName(QStringLiteral("searchDetail"));
    _detail->setProperty("orlythRole", QStringLiteral("pageBody"));
    _detail->setAttribute(Qt::WA_StyledBackground);
    _placeholder->setObjectName(QStringLiteral("searchPlaceholder"));
    _placeholder->setAlignment(Qt::AlignCenter);
    _placeholder->setWordWrap(true);
    _cardArea->setObjectName(QStringLiteral("searchCardArea"));
    _cardArea->setProperty("orlythRole", QStringLiteral("pageBody"));
    _cardArea->setFrameShape(QFrame::NoFrame);
    _cardArea->setWidgetResizable(true);
    _cardArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _detail->addWidget(_placeholder);
    _detail->addWidget(_cardArea);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(searchColumn, 1);
    row->addWidget(divider);
    row->addWidget(_detail, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_header);
    layout->addLayout(row, 1);

    setFocusProxy(_field->lineEdit());
    _rebuild();
}

void SearchFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A search page is for typing: the field takes the keyboard once the page is up.
    QTimer::singleShot(0, _field->lineEdit(),
                       [edit = _field->lineEdit()] { edit->setFocus(Qt::OtherFocusReason); });
}

SearchFrame::~SearchFrame() = default;

RecordView* SearchFrame::selectedCard() const
{
    return _selectedCard;
}

QString SearchFrame::_getIconForRecordType(const QString& type)
{
    return icons::ligatureForRecordType(type);
}

QCoro::Task<void> SearchFrame::_performSearch(QString query)
{
    QPointer<SearchFrame> self(this);
    logger().debug(QStringLiteral("Searching for ") + query);
    _lastQuery->text = query;
    const auto store = AppState::instance().store();
    const int active = _active ? 1 : 0;
    QList<SearchRecord> results;
    QStringList snippets;
    if (_lastQuery->everything) {
        const QList<TextSearchHit> hits = co_await store->searchText(query, active);
        for (const TextSearchHit& hit : hits) {
            results.append({ hit.id, hit.title, hit.type });
            snippets.append(hit.snippet);
        }
    } else {
        results = co_await store->searchRecordsByTitle(query, active);
    }
    if (!self)
        co_return;
    _resultList->setQuery(query);
    _results = std::move(results);
    _snippets = std::move(snippets);
    _rebuild();
    emit resultsShown();
}

QCoro::Task<void> SearchFrame::_selectRecordView(QString recordId)
{
    QPointer<SearchFrame> self(this);
    const auto store = AppState::instance().store();
    KSRecordPtr record = co_await store->getRecord(recordId);
    if (!self)
        co_return;
    if (!record) {
        logger().warning(QStringLiteral("Record %1 is no longer in the record set").arg(recordId));
        co_return;
    }
    RecordView* card = createRecordView(record, true);
    if (!card)
        co_return;

    auto* content = new QWidget;
    content->setProperty("orlythRole", QStringLiteral("pageBody"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(card, 0, Qt::AlignTop);
    column->addStretch(1);
    // The card shown before goes with its content.
    _cardArea->setWidget(content);
    _selectedCard = card;
    _selectedRecordSubscription = record->addListener([this] { _onSelectedRecordSaved(); });
    _rebuild();
    emit recordShown();
}

void SearchFrame::_onSelectedRecordSaved()
{
    const QString query = _lastQuery->text;
    if (query.isEmpty())
        return;
    logger().info(QStringLiteral("Re-searching for ") + query);
    searchLogged(this, query);
}

void SearchFrame::_setSearchesEverything(bool everything)
{
    if (_lastQuery->everything == everything)
        return;
    _lastQuery->everything = everything;
    // The same words asked the other way; an empty field has nothing to ask.
    const QString query = _field->lineEdit()->text();
    if (!query.trimmed().isEmpty())
        searchLogged(this, query);
}

void SearchFrame::_rebuild()
{
    if (_activeBox->isChecked() != _active)
        _activeBox->setChecked(_active);
    QStringList snippets = _snippets;
    snippets.resize(_results.size());
    if (_resultList->results() != _results || _resultList->snippets() != snippets)
        _resultList->setResults(_results, snippets);
    _detail->setCurrentWidget(_selectedCard ? static_cast<QWidget*>(_cardArea) : _placeholder);
    _exportButton->setEnabled(!_results.isEmpty());
}

void SearchFrame::_exportResults()
{
    ExportScope scope;
    for (const SearchRecord& result : _results) {
        scope.ids.append(result.id);
        if (!scope.kinds.contains(result.type))
            scope.kinds.append(result.type);
    }
    scope.description = _results.size() == 1 ? tr("1 search result") : tr("%1 search results").arg(_results.size());
    if (!scope.ids.isEmpty())
        interop_actions::exportWithDialog(this, scope);
}
