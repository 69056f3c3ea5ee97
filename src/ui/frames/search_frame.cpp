/*
 * Runs record searches from the field and shows the card of the chosen result beside the list.
 * Searches and record reads are coroutines started through searchLogged and selectLogged, which
 * hold the page by a QPointer because it may be destroyed during an await. What the page shows
 * lives in the shared SearchLastQuery: the handlers and finished searches change it, then _rebuild
 * brings the list, filter box, detail pane and export button in line. _searchGeneration decides
 * which of several overlapping searches may write its answer, and _shownQuestion whether that
 * answer may close the card.
 */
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

#include <algorithm>

namespace {

Logger logger()
{
    return getLogger(QStringLiteral("SearchFrame"));
}

// Nobody awaits these, so they report their own failures; the page keeps what it showed.
QCoro::Task<void> searchLogged(QPointer<SearchFrame> frame, QString query)
{
    // The pointer and the query are parameters taken by value, so the coroutine keeps its own
    // copies and the caller's string may go while the search runs. The page is not touched again
    // after the await.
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

// Members are initialised in the order the class declares them, which matters here: _header must
// exist before it makes _exportButton, and _detail before it becomes the parent of _placeholder
// and _cardArea. A null lastQuery is replaced by a fresh one, so _lastQuery can be dereferenced
// everywhere else without a test.
SearchFrame::SearchFrame(std::shared_ptr<SearchLastQuery> lastQuery, QWidget* parent)
    : QWidget(parent)
    , _lastQuery(lastQuery ? std::move(lastQuery) : std::make_shared<SearchLastQuery>())
    , _header(new FrameHeader(tr("Search"), this))
    , _exportButton(_header->addIconButton(QStringLiteral("file_upload"), tr("Export…")))
    , _field(new SearchField(this))
    , _activeBox(new QCheckBox(tr("Active only"), this))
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
    _activeBox->setToolTip(tr("Search active records; clear it to search archived ones"));
    // Set before the signal is connected, so restoring the filter does not run _rebuild while the
    // page is still being put together.
    _activeBox->setChecked(_lastQuery->active);
    // Changing the filter stores the flag but starts no search. The results on show keep their own
    // resultsArchived flag, so they are still labelled by the filter they were found with until
    // another search finishes.
    connect(_activeBox, &QCheckBox::toggled, this, [this](bool checked) {
        _lastQuery->active = checked;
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
    // The two buttons exclude each other in the group, so this one signal reports both directions:
    // choosing Titles arrives as toggled(false).
    connect(_everythingButton, &QRadioButton::toggled, this, &SearchFrame::_setSearchesEverything);
    connect(_field, &SearchField::searchRequested, this,
            [this](const QString& query) { searchLogged(this, query); });
    connect(_field, &SearchField::cleared, this, &SearchFrame::_clearResults);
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
    _showPlaceholder();

    // What the page showed at the last visit, shown again and brought up to date.
    _field->setText(_lastQuery->text);
    // The restored results count as the answer to this question. If the last visit showed active
    // title hits for "plan", this is { "plan", false, true }; repeating that search gives an equal
    // question, so its answer leaves the restored card open.
    _shownQuestion = { _lastQuery->text, _lastQuery->everything, !_lastQuery->resultsArchived };
    // The text alone is enough to search again, so a visit that found nothing is refreshed too.
    if (!_lastQuery->results.isEmpty() || !_lastQuery->text.isEmpty()) {
        _resultList->setQuery(_lastQuery->text);
        searchLogged(this, _lastQuery->text);
    }
    if (!_lastQuery->selectedId.isEmpty())
        selectLogged(this, _lastQuery->selectedId);
    // Puts the remembered results on show without waiting for the coroutines started above.
    _rebuild();
}

// The focus is set from the event loop, after this show event has been handled. The line edit is
// also the timer's context object, so the call is dropped if the edit is destroyed first.
void SearchFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A search page is for typing: the field takes the keyboard once the page is up.
    QTimer::singleShot(0, _field->lineEdit(),
                       [edit = _field->lineEdit()] { edit->setFocus(Qt::OtherFocusReason); });
}

SearchFrame::~SearchFrame() = default;

// Null while no card is shown; the QPointer also clears itself when the card is destroyed with its
// content widget.
RecordView* SearchFrame::selectedCard() const
{
    return _selectedCard;
}

QString SearchFrame::_getIconForRecordType(const QString& type)
{
    return icons::ligatureForRecordType(type);
}

// Asks the store, then replaces the remembered results if the page still exists and no later
// search or clearing has happened. When the store throws, the exception reaches the awaiting
// caller before the results are touched, but the new text has already been remembered.
QCoro::Task<void> SearchFrame::_performSearch(QString query)
{
    QPointer<SearchFrame> self(this);
    logger().debug(QStringLiteral("Searching for ") + query);
    _lastQuery->text = query;
    // A newer search replaces this one: only the latest may fill the results.
    const quint64 generation = ++_searchGeneration;
    const auto store = AppState::instance().store();
    // Both options are copied before the await, because the user may change them while the search
    // runs; the question recorded afterwards must describe what was really asked.
    const bool activeOnly = _lastQuery->active;
    const bool everything = _lastQuery->everything;
    const int active = activeOnly ? 1 : 0;
    QList<SearchRecord> results;
    QStringList snippets;
    // A full-text hit fills both lists in step, so snippet i belongs to result i. A title search
    // leaves the snippets empty, and _rebuild pads them.
    if (everything) {
        const QList<TextSearchHit> hits = co_await store->searchText(query, active);
        for (const TextSearchHit& hit : hits) {
            results.append({ hit.id, hit.title, hit.type });
            snippets.append(hit.snippet);
        }
    } else {
        results = co_await store->searchRecordsByTitle(query, active);
    }
    // The page is tested first, since the generation is a member and cannot be read once the page
    // is gone. If "pl" takes generation 1 and "pla" takes 2, the answer to 1 finds 2 here and is
    // dropped, whichever arrives first.
    if (!self || generation != _searchGeneration)
        co_return;
    _resultList->setQuery(query);
    const Question question { query, everything, activeOnly };
    const bool newQuestion = question != _shownQuestion;
    _shownQuestion = question;
    // From here the results are read through _lastQuery, as the local lists have been moved from.
    _lastQuery->results = std::move(results);
    _lastQuery->snippets = std::move(snippets);
    _lastQuery->resultsArchived = !activeOnly;
    const auto holdsSelected
        = [this](const SearchRecord& result) { return result.id == _lastQuery->selectedId; };
    // Going from "plan" to "plane" is a new question, so the card closes if its record is not
    // among the new results. A repeated search after a save asks the same question and skips this.
    if (newQuestion && _selectedCard
        && std::none_of(_lastQuery->results.begin(), _lastQuery->results.end(), holdsSelected))
        _clearSelection();
    _rebuild();
    emit resultsShown();
}

// Reads the record and puts a new card for it in the detail pane. Until the card has been made
// nothing is changed, so a missing record or one without a card leaves the previous card and
// selectedId as they were.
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

    // Made without a parent: setWidget below takes ownership of it, and with it of the layout and
    // the card.
    auto* content = new QWidget;
    content->setProperty("orlythRole", QStringLiteral("pageBody"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(card, 0, Qt::AlignTop);
    column->addStretch(1);
    // The card shown before goes with its content.
    _cardArea->setWidget(content);
    _selectedCard = card;
    _lastQuery->selectedId = record->id();
    // Assigning replaces the subscription held for the card shown before, so the page keeps one
    // subscription, for the record on show.
    _selectedRecordSubscription = record->addListener([this] { _onSelectedRecordSaved(); });
    _rebuild();
    emit recordShown();
}

// Repeats the last search because the save may have changed what it finds. The options in force
// now are used, and with no text there is nothing to refresh.
void SearchFrame::_onSelectedRecordSaved()
{
    const QString query = _lastQuery->text;
    if (query.isEmpty())
        return;
    logger().info(QStringLiteral("Re-searching for ") + query);
    searchLogged(this, query);
}

// Leaves the detail pane on the card area; callers must run _rebuild afterwards to bring the
// placeholder back.
void SearchFrame::_clearSelection()
{
    _selectedRecordSubscription = Subscription();
    // takeWidget gives up the scroll area's ownership, so the content has to be deleted here, and
    // the card goes with it. Without a widget it returns null, which delete accepts.
    delete _cardArea->takeWidget();
    _selectedCard = nullptr;
    _lastQuery->selectedId.clear();
}

void SearchFrame::_clearResults()
{
    // A search still running for the text before is dropped.
    ++_searchGeneration;
    _lastQuery->text.clear();
    _lastQuery->results.clear();
    _lastQuery->snippets.clear();
    // The empty text is now the question answered, so typing the former words again counts as a
    // new question.
    _shownQuestion = { QString(), _lastQuery->everything, _lastQuery->active };
    _resultList->setQuery(QString());
    if (_selectedCard)
        _clearSelection();
    _rebuild();
}

void SearchFrame::_showPlaceholder()
{
    _field->setPlaceholder(_lastQuery->everything ? tr("Titles and text") : tr("Titles"));
}

// Acts on a real change only: the mode is remembered first, because _performSearch reads it from
// _lastQuery.
void SearchFrame::_setSearchesEverything(bool everything)
{
    if (_lastQuery->everything == everything)
        return;
    _lastQuery->everything = everything;
    _showPlaceholder();
    // The same words asked the other way; an empty field has nothing to ask.
    const QString query = _field->lineEdit()->text();
    // The field's own text is used, so words typed but not yet searched for are included. Trimming
    // serves the test alone; the search receives the text as typed.
    if (!query.trimmed().isEmpty())
        searchLogged(this, query);
}

// Brings the widgets in line with _lastQuery and may be called at any time, since it compares
// before it sets.
void SearchFrame::_rebuild()
{
    // setChecked emits toggled, whose handler calls _rebuild again; by then the box and the flag
    // agree, so the nesting ends there.
    if (_activeBox->isChecked() != _lastQuery->active)
        _activeBox->setChecked(_lastQuery->active);
    QStringList snippets = _lastQuery->snippets;
    // Gives every result a snippet: three title hits with no snippets become three empty strings,
    // which can then be compared with what the list holds.
    snippets.resize(_lastQuery->results.size());
    if (_resultList->results() != _lastQuery->results || _resultList->snippets() != snippets
        || _resultList->archived() != _lastQuery->resultsArchived)
        _resultList->setResults(_lastQuery->results, snippets, _lastQuery->resultsArchived);
    // The cast gives both branches one type, as a scroll area pointer and a label pointer do not
    // convert to each other.
    _detail->setCurrentWidget(_selectedCard ? static_cast<QWidget*>(_cardArea) : _placeholder);
    _exportButton->setEnabled(!_lastQuery->results.isEmpty());
}

// Exports the results as remembered, not the words now in the field. Ids keep the result order,
// and each record type is listed once, where it first appears: types A, B, A give the kinds A, B.
void SearchFrame::_exportResults()
{
    ExportScope scope;
    for (const SearchRecord& result : _lastQuery->results) {
        scope.ids.append(result.id);
        if (!scope.kinds.contains(result.type))
            scope.kinds.append(result.type);
    }
    const qsizetype count = _lastQuery->results.size();
    scope.description = count == 1 ? tr("1 search result") : tr("%1 search results").arg(count);
    if (!scope.ids.isEmpty())
        interop_actions::exportWithDialog(this, scope);
}
