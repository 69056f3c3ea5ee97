/*
 * Lists records by the first letter of their title in two steps: an index query by title prefix,
 * then a load of the matching entry files. A group's list runs both steps for each letter of its
 * label and joins the results, so it is ordered by letter first. The rows step also works alone
 * when no entry is needed.
 */
#include "core/lists/group_lists.h"

#include "core/store/store.h"

#include <stdexcept>

namespace lists {

const QStringList& letterGroups()
{
    static const QStringList groups { QStringLiteral("ABC"), QStringLiteral("DEF"), QStringLiteral("GHI"),
                                      QStringLiteral("JKL"), QStringLiteral("MNO"), QStringLiteral("PQR"),
                                      QStringLiteral("STU"), QStringLiteral("VWX"), QStringLiteral("YZ") };
    return groups;
}

std::optional<int> letterGroupIndex(const QString& label)
{
    // The match is exact: "DEF" gives 1, while "def" or "D" gives nothing.
    const auto index = letterGroups().indexOf(label);
    if (index < 0)
        return std::nullopt;
    return static_cast<int>(index);
}

QCoro::Task<QList<KSRecordPtr>> recordsOfLetter(std::shared_ptr<Store> store, QString kind, QChar letter)
{
    // The store pointer is copied here and moved only in the last call, because both steps need
    // it.
    QList<IndexRecordPtr> rows = co_await rowsOfLetter(store, std::move(kind), letter);
    co_return co_await loadRows(std::move(store), std::move(rows));
}

QCoro::Task<QList<IndexRecordPtr>> rowsOfLetter(std::shared_ptr<Store> store, QString kind, QChar letter)
{
    // Only A to Z: SQLite's LIKE folds the case of these and of no other letter, and a wildcard
    // character would widen the pattern.
    const QChar upper = letter.toUpper();
    if (upper < QLatin1Char('A') || upper > QLatin1Char('Z'))
        co_return {};
    ListSelection selection;
    selection.type = std::move(kind);
    // For 'b' or 'B' the pattern is "B%", a title starting with that letter.
    selection.titlePattern = QString(upper) + QLatin1Char('%');
    co_return co_await store->getListedRecords(std::move(selection));
}

QCoro::Task<QList<KSRecordPtr>> loadRows(std::shared_ptr<Store> store, QList<IndexRecordPtr> rows)
{
    // All entry files in one job of the database worker rather than one job each.
    const RecordListing listing = co_await store->loadListedRecords(std::move(rows));
    // One entry that fails to load fails the whole call, so a caller never takes a partial list
    // for a full one. Only the first problem is reported.
    if (!listing.problems.isEmpty())
        throw RecordLoadError(listing.problems.front().message.toStdString());
    co_return listing.records;
}

QCoro::Task<QList<KSRecordPtr>> recordsOfGroup(std::shared_ptr<Store> store, QString kind, int group)
{
    // Checked before at(), which requires a valid index. As this is a coroutine, the exception
    // reaches the caller when it awaits the task, not at the call itself.
    if (group < 0 || group >= letterGroups().size())
        throw std::out_of_range("No letter group has that index");
    const QString label = letterGroups().at(group);
    QList<KSRecordPtr> records;
    // The letters are awaited one after another, which keeps the label's order; a failure at one
    // letter ends the whole group.
    for (const QChar letter : label)
        records += co_await recordsOfLetter(store, kind, letter);
    co_return records;
}

QCoro::Task<QList<KSRecordPtr>> peopleOfGroup(std::shared_ptr<Store> store, int group)
{
    co_return co_await recordsOfGroup(std::move(store), RecordKind::Person, group);
}

QCoro::Task<QList<KSRecordPtr>> orgsOfGroup(std::shared_ptr<Store> store, int group)
{
    co_return co_await recordsOfGroup(std::move(store), RecordKind::Org, group);
}

QCoro::Task<QList<IndexRecordPtr>> childrenOf(std::shared_ptr<Store> store, QString id)
{
    co_return co_await store->getLinksByTargetId(std::move(id));
}

} // namespace lists
