/*
 * Runs title searches against the store and closes with the hit the user picks. The search field's
 * signals start a coroutine that queries the store and fills the result list, and choosing a row
 * stores the hit and accepts the dialog. Searches can overlap, so a shared generation counter
 * decides which one may still touch the list. The static entry point copies the choice out while
 * the dialog exists, then returns it once the wait is over.
 */
#include "ui/widgets/dialogs/search_record_dialog.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/store/store.h"
#include "ui/widgets/dialogs/modal_wait.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/views/search_result_list.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

Logger logger()
{
    return getLogger(QStringLiteral("SearchRecordDialog"));
}

// Signal handlers start this without awaiting it, so exceptions have to be caught and logged here
// or nobody would see them.
QCoro::Task<void> searchLogged(QPointer<SearchRecordDialog> dialog, QString text)
{
    try {
        if (dialog)
            co_await dialog->search(std::move(text));
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Search failed: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace

SearchRecordDialog::SearchRecordDialog(QWidget* parent, std::optional<QString> type, QString excludedId)
    : RoundedDialog(QSize(480, 420), parent)
    , _type(std::move(type))
    , _excludedId(std::move(excludedId))
    , _field(new SearchField(this))
    , _results(new SearchResultList(this))
{
    setObjectName(QStringLiteral("searchRecordDialog"));
    setWindowTitle(tr("Search Record"));
    setAccessibleName(tr("Search Record"));

    auto* title = new QLabel(tr("Search Record"), this);
    title->setProperty("orlythRole", QStringLiteral("dialogTitle"));

    _results->setFixedHeight(200);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    contentLayout()->addWidget(title);
    contentLayout()->addWidget(_field);
    // With the spacing of 12 set by the base class this passes -4, offsetting part of the layout's
    // own gap.
    contentLayout()->addSpacing(8 - contentLayout()->spacing());
    contentLayout()->addWidget(_results);
    contentLayout()->addStretch(1);
    contentLayout()->addWidget(buttons);

    connect(_field, &SearchField::searchRequested, this,
            [this](const QString& text) { searchLogged(this, text); });
    connect(_field, &SearchField::cleared, this, [this] {
        // Raising the counter makes a search that is still running drop its hits instead of
        // refilling the emptied list.
        ++_searchGeneration;
        _results->setQuery(QString());
        _results->setResults({});
    });
    connect(_results, &SearchResultList::recordChosen, this, &SearchRecordDialog::_choose);
    connect(_field, &SearchField::downPressed, _results, &SearchResultList::focusFirstRow);
    _field->lineEdit()->setFocus();
}

QCoro::Task<std::optional<SearchRecord>> SearchRecordDialog::show(QWidget* parent,
                                                                  std::optional<QString> type,
                                                                  QString excludedId)
{
    auto* dialog = new SearchRecordDialog(parent, std::move(type), std::move(excludedId));
    // The dialog deletes itself when it closes; the choice outlives it here.
    auto chosen = std::make_shared<std::optional<SearchRecord>>();
    // The copy is taken during the accepted signal, because the dialog may already be deleted when
    // the wait completes. Without an accept the value stays empty.
    connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->chosen(); });
    co_await openAndWait(dialog);
    co_return *chosen;
}

QCoro::Task<void> SearchRecordDialog::search(QString text)
{
    // The dialog can be closed and deleted while the query is awaited; this pointer then turns
    // null.
    QPointer<SearchRecordDialog> self(this);
    // A newer search replaces this one: only the latest may fill the list.
    const quint64 generation = ++_searchGeneration;
    const auto store = AppState::instance().store();
    QList<SearchRecord> results;
    if (_type)
        results = co_await store->getRecordsByTypeAndTitle(QStringLiteral("%") + text + QStringLiteral("%"),
                                                           *_type);
    else
        results = co_await store->searchRecordsByTitle(text);
    // The pointer must be tested first, since reading the counter needs a living dialog. If search
    // 1 returns after search 2 has started, it holds 1 against a counter of 2 and stops.
    if (!self || generation != _searchGeneration)
        co_return;
    if (!_excludedId.isEmpty())
        results.removeIf([this](const SearchRecord& hit) { return hit.id == _excludedId; });
    _results->setQuery(text);
    _results->setResults(results);
    emit resultsShown();
}

void SearchRecordDialog::_choose(const SearchRecord& record)
{
    // Must be set before accept(), whose signal makes show() copy it.
    _chosen = record;
    accept();
}
