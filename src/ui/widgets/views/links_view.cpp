/*
 * Fills a table with the records linked to the shown record in either direction, followed by the
 * shown record's own link targets that are gone from the index. _fetchLinks gathers everything
 * into locals across several waits, then moves it into the members in one go and lets _rebuild
 * draw the table from them. A row number is therefore a position in _linkedRecords continued by
 * _missingIds, and idOfRow is the shared way to turn it into an id. Adding and deleting change the
 * record through link_rules and then fetch again, so the table is not patched by hand.
 */
#include "ui/widgets/views/links_view.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/records/link_rules.h"
#include "core/records/link_tag_words.h"
#include "core/store/store.h"
#include "ui/theme/icons.h"
#include "ui/widgets/dialogs/record_view_dialog.h"
#include "ui/widgets/dialogs/search_record_dialog.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/views/card_heading.h"
#include "ui/widgets/views/linked_records_view.h"
#include "ui/widgets/views/reread_when_shown.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order has to agree with the header labels, and the number of entries with the 4 columns the
// constructor gives the table.
enum Column { TitleColumn, TagsColumn, CreatedColumn, ActionsColumn };

Logger logger()
{
    return getLogger(QStringLiteral("LinksView"));
}

// Nobody awaits these, so they report their own failures; the table keeps what it showed.
QCoro::Task<void> fetchLogged(QPointer<LinksView> view)
{
    // Catches what the index queries throw. Failures to load a single linked record do not get
    // this far, because _fetchLinks handles them itself.
    try {
        if (view)
            co_await view->_fetchLinks();
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Reading the links failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> addLogged(QPointer<LinksView> view)
{
    try {
        if (view)
            co_await view->_addLink();
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Adding a link failed: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

LinksView::LinksView(KSRecordPtr record, QWidget* parent)
    : QFrame(parent)
    , _record(std::move(record))
    , _table(new QTableWidget(0, 4, this))
    , _addButton(new QPushButton(tr("Add"), this))
{
    setObjectName(QStringLiteral("linksView"));
    setProperty("orlythRole", QStringLiteral("card"));

    QLabel* heading = createCardHeading(tr("Links"), this);
    heading->setObjectName(QStringLiteral("linksHeading"));
    _addButton->setObjectName(QStringLiteral("addLinkButton"));
    _addButton->setProperty("orlythRole", QStringLiteral("textButton"));
    _addButton->setAutoDefault(false);
    _addButton->setCursor(Qt::PointingHandCursor);
    connect(_addButton, &QPushButton::clicked, this, [this] { addLogged(this); });

    _table->setObjectName(QStringLiteral("linksTable"));
    _table->setHorizontalHeaderLabels({ tr("Title"), tr("Tags"), tr("Created"), tr("Actions") });
    // The title takes the width the other columns leave. Since the horizontal scroll bar is off, a
    // long title is cut with an ellipsis and its tooltip carries the full text.
    _table->horizontalHeader()->setSectionResizeMode(TitleColumn, QHeaderView::Stretch);
    _table->horizontalHeader()->setSectionResizeMode(TagsColumn, QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setSectionResizeMode(CreatedColumn, QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setSectionResizeMode(ActionsColumn, QHeaderView::ResizeToContents);
    _table->verticalHeader()->hide();
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    _table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _table->setWordWrap(false);
    _table->setTextElideMode(Qt::ElideRight);
    // A click opens a record from the title column only, so clicking another cell just selects the
    // row. Activation, for example with Enter, opens it from whichever column is current.
    connect(_table, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == TitleColumn)
            _openRecord(row);
    });
    connect(_table, &QTableWidget::cellActivated, this, [this](int row, int) { _openRecord(row); });
    _emptyState = new EmptyState(_table);
    _emptyState->setText(tr("No links yet. Press Add to link a record."));

    auto* top = new QHBoxLayout;
    top->addWidget(heading);
    top->addStretch(1);
    top->addWidget(_addButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addLayout(top);
    layout->addWidget(_table, 1);

    // Subscribed before the first fetch, so a change made while that fetch waits starts another
    // one.
    _recordSubscription = _record->addListener([this] { fetchLogged(this); });
    // The listener above is set on the shown record alone, while the table also lists records that
    // link here from their own side. This object is handed a second way to start a reading.
    new RereadWhenShown(this, [this] { fetchLogged(this); });
    fetchLogged(this);
}

// Runs in three steps: the linked index rows, then own targets missing from the index, then the
// tags the linked records put on their links to this one. Results stay in locals until the end, so
// a fetch that throws leaves the table as it was.
QCoro::Task<void> LinksView::_fetchLinks()
{
    QPointer<LinksView> self(this);
    const auto store = AppState::instance().store();
    // Copied out of the member because the loops and the log message below use it after waits,
    // when the view may no longer exist.
    const QString id = _record->id();
    // Read before the first co_await: the tab may be gone when it resumes.
    const QList<KSRecordLinkPtr> ownLinks = _record->links();
    QList<IndexRecordPtr> linked = co_await store->getLinksBySourceAndTargetId(id);
    // Own links to records gone from the index are listed too, so that they can be removed; links to
    // archived records stay hidden.
    QStringList missing;
    for (const KSRecordLinkPtr& link : ownLinks) {
        const QString& target = link->_recordId;
        const bool listed = std::any_of(linked.cbegin(), linked.cend(),
                                        [&](const IndexRecordPtr& row) { return row->id() == target; });
        // Suppose the own links point to A, B and B, where A is in linked and B is gone from the
        // index. A is skipped as listed, the first B is looked up and added, and the second B is
        // skipped as already missing, so B gets one row.
        if (!self || listed || missing.contains(target))
            continue;
        if (!co_await store->getIndexRecord(target))
            missing.append(target);
        // Breaks out instead of returning, so that a view that has gone ends at the single check
        // below, which logs it.
        if (!self)
            break;
    }
    // What the other records say about their links here; a record that cannot be read says nothing.
    QHash<QString, QStringList> incoming;
    for (const IndexRecordPtr& row : linked) {
        if (!self)
            break;
        KSRecordPtr other;
        try {
            other = co_await store->getRecord(row->id());
        } catch (const std::exception&) {
        }
        // The record could not be loaded. Its row stays in the table, just without any incoming
        // tags.
        if (!other)
            continue;
        QStringList tags;
        // Kept apart from the tags because a link may carry none. Such a link still has to be
        // recorded, with an empty list, so that tagsText can tell it from no link at all.
        bool linksHere = false;
        for (const KSRecordLinkPtr& link : other->links()) {
            if (link->_recordId != id)
                continue;
            linksHere = true;
            for (const QString& tag : link->_tags) {
                // Several links from the same record are merged into one list that names each tag
                // once, in the order they are met.
                if (!tags.contains(tag))
                    tags.append(tag);
            }
        }
        if (linksHere)
            incoming.insert(row->id(), tags);
    }
    // This check comes after the last wait. From here to the signal nothing suspends, so the
    // members and the table change together and no click can meet a half-updated state.
    if (!self) {
        // The card went while the read ran (another record chosen, a list read again): nothing failed.
        logger().warning(QStringLiteral("Error setting state: the links of %1 are no longer shown").arg(id));
        co_return;
    }
    _linkedRecords = std::move(linked);
    _missingIds = std::move(missing);
    _incomingTags = std::move(incoming);
    _rebuild();
    emit linksShown();
}

KSRecordLinkPtr LinksView::ownLinkTo(const QString& recordId) const
{
    for (const KSRecordLinkPtr& link : _record->links()) {
        if (link->_recordId == recordId)
            return link;
    }
    // Gives callers an unattached link instead of null, so tagsText can read its tags without a
    // test. Changing this object has no effect on the record.
    return std::make_shared<KSRecordLink>();
}

QString LinksView::tagsText(const QString& recordId) const
{
    // With own words X and incoming words Y the result is "X, Y (links here)". An incoming link
    // without words gives "X, (links here)", and a record with neither gives an empty text.
    QStringList parts;
    if (const QString own = link_tag_words::wordsFor(ownLinkTo(recordId)->_tags); !own.isEmpty())
        parts.append(own);
    // A missing entry means the other record does not link here or could not be read, while an
    // entry with an empty list means it links without tags. A plain value lookup would blur the
    // two.
    const auto incoming = _incomingTags.constFind(recordId);
    if (incoming != _incomingTags.constEnd()) {
        const QString words = link_tag_words::wordsFor(incoming.value());
        parts.append(words.isEmpty() ? tr("(links here)") : tr("%1 (links here)").arg(words));
    }
    return parts.join(QStringLiteral(", "));
}

QString LinksView::idOfRow(int row) const
{
    if (row < 0)
        return {};
    if (row < _linkedRecords.size())
        return _linkedRecords.at(row)->id();
    // With 3 linked and 2 missing records, rows 0 to 2 come from the first list. Row 3 gives 0 and
    // row 4 gives 1 in the second list, while row 5 gives 2, which is out of range and yields an
    // empty id.
    const qsizetype missing = row - _linkedRecords.size();
    return missing < _missingIds.size() ? _missingIds.at(missing) : QString();
}

void LinksView::_rebuild()
{
    // Going through zero rows discards the old items and cell widgets, so no delete button
    // survives from an earlier reading.
    _table->setRowCount(0);
    _table->setRowCount(static_cast<int>(_linkedRecords.size() + _missingIds.size()));
    for (int row = 0; row < _table->rowCount(); ++row) {
        // Null from here on means the row stands for a missing record; the title, colour, date and
        // delete button below all depend on it.
        const IndexRecordPtr linked = row < _linkedRecords.size() ? _linkedRecords.at(row) : nullptr;
        const QString linkedId = idOfRow(row);
        // Sets written before links were merged may hold the plain tag on a later link to it.
        const bool plainLink = std::any_of(_record->links().cbegin(), _record->links().cend(),
                                           [&](const KSRecordLinkPtr& link) {
                                               return link->_recordId == linkedId && link->_tags.contains(LinkTag::Link);
                                           });
        const QString titleText = linked ? linked->title() : LinkedRecordsView::missingRecordText();

        auto* title = new QTableWidgetItem(titleText);
        title->setToolTip(linked ? titleText : tr("This record no longer exists; its link can be removed"));
        // The link colour marks rows that _openRecord will open. Missing records get the
        // placeholder colour because it ignores them.
        title->setForeground(palette().color(linked ? QPalette::Link : QPalette::PlaceholderText));
        _table->setItem(row, TitleColumn, title);
        _table->setItem(row, TagsColumn, new QTableWidgetItem(tagsText(linkedId)));
        const QString created = linked ? date_time::shownDateOfMillis(linked->createDate()) : QString();
        _table->setItem(row, CreatedColumn, new QTableWidgetItem(created));

        // A link to a record that is gone can be removed whatever its tags: no screen shows it.
        if (plainLink || !linked) {
            auto* remove = new QToolButton;
            remove->setObjectName(QStringLiteral("deleteLinkButton"));
            remove->setProperty("orlythRole", QStringLiteral("iconButton"));
            remove->setIcon(icons::icon(QStringLiteral("delete")));
            remove->setToolTip(tr("Remove link"));
            remove->setAccessibleName(tr("Remove link to %1").arg(titleText));
            remove->setCursor(Qt::PointingHandCursor);
            // Captures the id and title instead of the row number, since rows are numbered anew on
            // each rebuild.
            connect(remove, &QToolButton::clicked, this,
                    [this, linkedId, titleText] { _deleteLink(linkedId, titleText); });
            _table->setCellWidget(row, ActionsColumn, remove);
        } else {
            auto* blank = new QWidget;
            // The Actions column sizes itself to its contents, so this fixed size keeps it at
            // least 40 wide even when no row has a delete button.
            blank->setFixedSize(40, 24);
            _table->setCellWidget(row, ActionsColumn, blank);
        }
    }
    _emptyState->showWhen(_table->rowCount() == 0);
}

void LinksView::_openRecord(int row)
{
    // Rows from _linkedRecords.size() on belong to missing records and have nothing to open. With
    // 3 linked records, row 3 is the first one ignored.
    if (row < 0 || row >= _linkedRecords.size())
        return;
    RecordViewDialog::show(this, _linkedRecords.at(row)->id());
}

void LinksView::_deleteLink(const QString& recordId, const QString& title)
{
    // The plain link's tag only; what other screens made stays. A gone record's links all go.
    const bool missing = _missingIds.contains(recordId);
    // The choice rests on the missing ids of the last completed reading, which is also what the
    // clicked row was drawn from.
    const link_rules::Removal removal = missing ? link_rules::removeAllTags(*_record, recordId)
                                                : link_rules::removeTag(*_record, recordId, LinkTag::Link);
    fetchLogged(this);
    if (!removal.changedSomething())
        return;
    // Undo captures the record and the removal by value, not the view, so it still works once this
    // card has been closed.
    showSnackbar(this, tr("Removed the link to %1").arg(title), tr("Undo"),
                 [record = _record, removal] { link_rules::restore(*record, removal); });
}

QCoro::Task<void> LinksView::_addLink()
{
    QPointer<LinksView> self(this);
    const std::optional<SearchRecord> chosen = co_await SearchRecordDialog::show(this, {}, _record->id());
    // Nothing was picked, or the card went while the dialog was open; the record is left as it is.
    if (!chosen || !self)
        co_return;
    logger().info(QStringLiteral("Selected ID: ") + chosen->id);
    const auto added = link_rules::addTag(*_record, { chosen->id, chosen->type, {} }, LinkTag::Link);
    if (added == link_rules::AddResult::AlreadyThere) {
        // Points out the existing row. If the link's target is not listed, as with an archived
        // record, no row matches and the message alone tells the user.
        for (int row = 0; row < _table->rowCount(); ++row) {
            if (idOfRow(row) == chosen->id)
                _table->selectRow(row);
        }
        showSnackbar(this, tr("%1 is already linked").arg(chosen->title));
        co_return;
    }
    co_await _fetchLinks();
}
