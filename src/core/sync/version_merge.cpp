/*
 * Merges two versions of a stored form against the base they started from. mergeVersions walks the
 * keys of all three forms and lets decide choose a side for each, while mergeLinks applies the
 * same choice to each link target. The change time and the path have rules of their own and never
 * clash. A clash does not stop the walk, so the result names every clashing member, but it
 * withholds the merged form.
 */
#include "core/sync/version_merge.h"

#include <algorithm>
#include <map>

namespace {

constexpr const char* kLinks = "_links";
constexpr const char* kLastUpdate = "_lastUpdateDate";
constexpr const char* kPath = "_path";

// Stands for a missing member or link, so decide sees a removal as a change to null and needs no
// case for it.
const OrderedJson kAbsent = OrderedJson();

const OrderedJson& member(const OrderedJson& form, const std::string& key)
{
    const auto found = form.find(key);
    return found == form.end() ? kAbsent : *found;
}

enum class Take { Either, Current, Copy, Clash };

// Equality of the two versions is tested first, so the same change made on both sides is no clash.
// With base 1: 2 and 1 give Current, 1 and 3 give Copy, 2 and 2 give Either, 2 and 3 give Clash.
Take decide(const OrderedJson& base, const OrderedJson& current, const OrderedJson& copy)
{
    if (current == copy)
        return Take::Either;
    if (copy == base)
        return Take::Current;
    if (current == base)
        return Take::Copy;
    return Take::Clash;
}

QString targetOf(const OrderedJson& link)
{
    const auto found = link.find("_recordId");
    return found != link.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// Links keyed by the record they point to; a list that is not one of link objects is merged whole.
std::optional<std::map<QString, OrderedJson>> linksByTarget(const OrderedJson& links)
{
    std::map<QString, OrderedJson> byTarget;
    // No list counts as an empty one, so a first link added on one side merges like any other.
    if (links.is_null())
        return byTarget;
    if (!links.is_array())
        return std::nullopt;
    for (const OrderedJson& link : links) {
        const QString target = link.is_object() ? targetOf(link) : QString();
        // A link without a target, or a second one to the same target, cannot be matched across
        // versions. The empty result makes mergeLinks give up, and "_links" is then reported as
        // clashing.
        if (target.isEmpty() || byTarget.contains(target))
            return std::nullopt;
        byTarget.emplace(target, link);
    }
    return byTarget;
}

// The merged list in the current version's order, then the copy's additions in theirs; absent on a clash.
std::optional<OrderedJson> mergeLinks(const OrderedJson& base, const OrderedJson& current, const OrderedJson& copy,
                                      bool* tookCurrent, bool* tookCopy)
{
    const auto baseLinks = linksByTarget(base);
    const auto currentLinks = linksByTarget(current);
    const auto copyLinks = linksByTarget(copy);
    if (!baseLinks || !currentLinks || !copyLinks)
        return std::nullopt;
    // targetOf may be called on the entries without a type check here, since linksByTarget has
    // accepted all three lists.
    QStringList order;
    for (const OrderedJson* list : { &current, &copy, &base }) {
        if (!list->is_array())
            continue;
        for (const OrderedJson& link : *list) {
            const QString target = targetOf(link);
            if (!order.contains(target))
                order.append(target);
        }
    }
    const auto at = [](const std::map<QString, OrderedJson>& links, const QString& target) -> const OrderedJson& {
        const auto found = links.find(target);
        return found == links.end() ? kAbsent : found->second;
    };
    OrderedJson merged = OrderedJson::array();
    for (const QString& target : order) {
        const OrderedJson& ours = at(*currentLinks, target);
        const OrderedJson& theirs = at(*copyLinks, target);
        const OrderedJson* kept = &ours;
        switch (decide(at(*baseLinks, target), ours, theirs)) {
        case Take::Either:
            break;
        case Take::Current:
            *tookCurrent = true;
            break;
        case Take::Copy:
            *tookCopy = true;
            kept = &theirs;
            break;
        // The flags may already be set at this point; the caller reads them only when it gets a
        // list.
        case Take::Clash:
            return std::nullopt;
        }
        // Null means the chosen side has no such link. With base A, B, current A and copy A, B, C:
        // A is equal, B goes because only the current version changed it, C comes from the copy,
        // giving A, C.
        if (!kept->is_null())
            merged.push_back(*kept);
    }
    return merged;
}

} // namespace

VersionMerge mergeVersions(const OrderedJson& base, const OrderedJson& current, const OrderedJson& copy)
{
    VersionMerge result;
    OrderedJson merged = OrderedJson::object();
    std::vector<std::string> keys;
    // A key found only in the base was removed by both versions; it resolves to Either with a null
    // value and is left out.
    for (const OrderedJson* form : { &current, &copy, &base }) {
        for (auto it = form->begin(); it != form->end(); ++it) {
            if (std::find(keys.begin(), keys.end(), it.key()) == keys.end())
                keys.push_back(it.key());
        }
    }
    for (const std::string& key : keys) {
        const OrderedJson& ours = member(current, key);
        const OrderedJson& theirs = member(copy, key);
        const QString name = QString::fromStdString(key);
        // Kept away from decide, where two different new times would clash. A time that is missing
        // or no number counts as 0, so 100 and 250 give 250.
        if (key == kLastUpdate) {
            merged[key] = std::max(ours.is_number() ? ours.get<qint64>() : 0, theirs.is_number() ? theirs.get<qint64>() : 0);
            continue;
        }
        // The copy's path is used only when the current version has none, and a difference is not
        // reported.
        if (key == kPath) {
            merged[key] = ours.is_null() ? theirs : ours;
            continue;
        }
        if (key == kLinks) {
            bool tookCurrent = false;
            bool tookCopy = false;
            if (auto links = mergeLinks(member(base, key), ours, theirs, &tookCurrent, &tookCopy)) {
                merged[key] = std::move(*links);
                if (tookCurrent)
                    result.takenFromCurrent.append(name);
                if (tookCopy)
                    result.takenFromCopy.append(name);
            } else {
                result.clashing.append(name);
            }
            continue;
        }
        const OrderedJson* kept = &ours;
        switch (decide(member(base, key), ours, theirs)) {
        case Take::Either:
            break;
        case Take::Current:
            result.takenFromCurrent.append(name);
            break;
        case Take::Copy:
            result.takenFromCopy.append(name);
            kept = &theirs;
            break;
        case Take::Clash:
            result.clashing.append(name);
            break;
        }
        if (!kept->is_null())
            merged[key] = *kept;
    }
    // Checked after the whole walk, as a later member may still clash.
    if (result.clashing.isEmpty())
        result.merged = std::move(merged);
    return result;
}
