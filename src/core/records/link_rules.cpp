/*
 * Builds and edits a record's list of links. A change works on a copy of the holder's list, puts a
 * new object in place of any link it alters, and hands the finished list to replaceLinks() only
 * when something differs, so a call that changes nothing causes no save. The removing functions
 * and the single-valued tags share strip(), which both filters the list and records what was
 * there, and restore() plays that record back. Kinds are judged separately by kindProblem(), and
 * loops of parent organizations by parentCycle(): the functions that write links call neither, so
 * that is left to their callers.
 */
#include "core/records/link_rules.h"

#include "core/store/store.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <functional>

namespace link_rules {

namespace {

// Links are shared with whoever read them, so a changed link is a new object.
KSRecordLinkPtr copyOf(const KSRecordLink& link)
{
    // The copy keeps the _id of the original, which is how restore() later recognizes a link that
    // lost only some of its tags.
    return std::make_shared<KSRecordLink>(link);
}

KSRecordLinkPtr newLink(const Target& target, const QString& tag)
{
    auto link = std::make_shared<KSRecordLink>();
    link->_recordId = target.id;
    link->_recordType = target.type;
    link->_recordTitle = target.title;
    link->addTag(tag);
    return link;
}

bool carries(const KSRecordLink& link, const QString& targetId, const QString& tag)
{
    return link._recordId == targetId && link._tags.contains(tag);
}

// Takes the tag (or every tag) off the matching links; returns the new list and what it was.
Removal strip(const KSRecord& holder, const std::function<bool(const KSRecordLink&)>& matches,
              const std::optional<QString>& tag, QList<KSRecordLinkPtr>& links)
{
    // The holder itself is only read here; the caller decides whether to hand the new list to
    // replaceLinks().
    Removal removal;
    links.clear();
    const QList<KSRecordLinkPtr>& held = holder.links();
    for (qsizetype i = 0; i < held.size(); ++i) {
        const KSRecordLink& link = *held.at(i);
        if (!matches(link)) {
            links.append(held.at(i));
            continue;
        }
        // The index is the place in the list before anything was taken out, and the indexes are
        // recorded in ascending order; restore() depends on both. The link is stored by value, so
        // later changes cannot reach it.
        removal.links.append(std::pair<qsizetype, KSRecordLink>(i, link));
        if (!tag)
            continue;
        // Tags "Link" and "Member" minus "Member" leave a link with "Link" at the same relative
        // place; a link with "Member" alone is dropped.
        KSRecordLinkPtr kept = copyOf(link);
        kept->_tags.removeAll(*tag);
        if (!kept->_tags.isEmpty())
            links.append(std::move(kept));
    }
    return removal;
}

} // namespace

bool isSingleValued(const QString& tag)
{
    return tag == LinkTag::Manager || tag == LinkTag::ParentOrg;
}

const QStringList& knownTags()
{
    // kindProblem() lists the tags in this order in its message but does not check against this
    // list: a new tag needs an entry here and a row in its rules as well.
    static const QStringList tags { LinkTag::Link,    LinkTag::Attendee,    LinkTag::Member,     LinkTag::Manager,
                                    LinkTag::ParentOrg, LinkTag::MeetingTask, LinkTag::ProjectTask };
    return tags;
}

std::optional<QString> kindProblem(const QString& tag, const QString& holderKind, const QString& targetKind)
{
    struct Rule
    {
        QString tag;
        QStringList holders;
        QString target;
        const char* sentence;
    };
    // One row per tag: the first row with the tag decides, so a second row for the same tag would
    // never be reached. Several holder kinds go into the one row, as for Member.
    static const QList<Rule> rules {
        { LinkTag::Attendee, { RecordKind::Meeting }, RecordKind::Person, "An attendee is a person of a meeting" },
        { LinkTag::Member,
          { RecordKind::Project, RecordKind::Org },
          RecordKind::Person,
          "A member is a person of a project or an organization" },
        { LinkTag::Manager, { RecordKind::Person }, RecordKind::Person, "A manager is a person of a person" },
        { LinkTag::ParentOrg, { RecordKind::Org }, RecordKind::Org, "A parent organization is an organization of an organization" },
        { LinkTag::MeetingTask, { RecordKind::Meeting }, RecordKind::Task, "A meeting task is a task of a meeting" },
        { LinkTag::ProjectTask, { RecordKind::Project }, RecordKind::Task, "A project task is a task of a project" },
    };
    // Link may join any two kinds and has no row below; without this exit it would be reported as
    // an unknown tag.
    if (tag == LinkTag::Link)
        return std::nullopt;
    for (const Rule& rule : rules) {
        if (rule.tag != tag)
            continue;
        if (rule.holders.contains(holderKind) && rule.target == targetKind)
            return std::nullopt;
        // A Manager tag from a project to a person gives "A manager is a person of a person; this
        // links a project to a person". The arguments are filled in together, so a percent sign
        // inside one is not taken for a placeholder.
        return QStringLiteral("%1; this links a %2 to a %3").arg(QLatin1String(rule.sentence), holderKind, targetKind);
    }
    return QStringLiteral("\"%1\" is not a link tag; use one of: %2").arg(tag, knownTags().join(QStringLiteral(", ")));
}

AddResult addTag(KSRecord& holder, const Target& target, const QString& tag)
{
    if (isSingleValued(tag))
        return setSingleTarget(holder, target, tag);
    if (target.id == holder.id())
        return AddResult::SelfLink;
    QList<KSRecordLinkPtr> links = holder.links();
    // The whole list is searched before any link is touched, because a holder may have several
    // links to one target. If the first carries "Link" and the second "Member", adding "Member"
    // must report AlreadyThere rather than tag the first one too.
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (carries(*links.at(i), target.id, tag))
            return AddResult::AlreadyThere;
    }
    for (KSRecordLinkPtr& link : links) {
        if (link->_recordId == target.id) {
            link = copyOf(*link);
            link->addTag(tag);
            holder.replaceLinks(std::move(links));
            return AddResult::Added;
        }
    }
    links.append(newLink(target, tag));
    holder.replaceLinks(std::move(links));
    return AddResult::Added;
}

int addTagToAll(KSRecord& holder, const QList<Target>& targets, const QString& tag)
{
    int added = 0;
    // Each target in turn takes the tag from the one before, so the last one that is not the
    // holder keeps it, and each move counts and saves by itself.
    if (isSingleValued(tag)) {
        for (const Target& target : targets) {
            if (addTag(holder, target, tag) == AddResult::Added)
                ++added;
        }
        return added;
    }
    // Per target: the first link to it (the one addTag() would give the tag) and whether any
    // link to it carries the tag already.
    struct Held
    {
        qsizetype first = 0;
        bool tagged = false;
    };
    // Indexes kept in the hash stay valid because this list only grows at its end during the pass.
    QList<KSRecordLinkPtr> links = holder.links();
    QHash<QString, Held> held;
    held.reserve(links.size());
    for (qsizetype i = 0; i < links.size(); ++i) {
        const KSRecordLink& link = *links.at(i);
        auto it = held.find(link._recordId);
        if (it == held.end())
            it = held.insert(link._recordId, Held { i, false });
        it->tagged = it->tagged || link._tags.contains(tag);
    }
    for (const Target& target : targets) {
        if (target.id == holder.id())
            continue;
        const auto it = held.find(target.id);
        if (it == held.end()) {
            links.append(newLink(target, tag));
            // Registering the new link makes a target repeated in the input count once.
            held.insert(target.id, Held { links.size() - 1, true });
        } else if (!it->tagged) {
            KSRecordLinkPtr& link = links[it->first];
            link = copyOf(*link);
            link->addTag(tag);
            it->tagged = true;
        } else {
            continue;
        }
        ++added;
    }
    if (added > 0)
        holder.replaceLinks(std::move(links));
    return added;
}

Removal removeTag(KSRecord& holder, const QString& targetId, const QString& tag)
{
    QList<KSRecordLinkPtr> links;
    Removal removal = strip(
        holder, [&](const KSRecordLink& link) { return carries(link, targetId, tag); }, tag, links);
    removal.targetId = targetId;
    removal.tag = tag;
    if (removal.changedSomething())
        holder.replaceLinks(std::move(links));
    return removal;
}

Removal removeAllTags(KSRecord& holder, const QString& targetId)
{
    QList<KSRecordLinkPtr> links;
    Removal removal = strip(
        holder, [&](const KSRecordLink& link) { return link._recordId == targetId; }, std::nullopt, links);
    removal.targetId = targetId;
    if (removal.changedSomething())
        holder.replaceLinks(std::move(links));
    return removal;
}

void restore(KSRecord& holder, const Removal& removal)
{
    if (!removal.changedSomething())
        return;
    QList<KSRecordLinkPtr> links = holder.links();
    // Ascending places matter. With B and C taken out of A, B, C, D, putting B back at 1 and then
    // C at 2 rebuilds the list; C first would end as A, B, D, C. The min() keeps the place inside
    // a list that has become shorter since.
    for (const auto& removed : removal.links) {
        // Named, not bound: clang 14 cannot capture a structured binding.
        const auto place = removed.first;
        const auto& before = removed.second;
        const auto same = std::find_if(links.begin(), links.end(),
                                       [&](const KSRecordLinkPtr& link) { return link->_id == before._id; });
        if (same != links.end())
            *same = copyOf(before);
        else
            links.insert(std::min(place, links.size()), copyOf(before));
    }
    holder.replaceLinks(std::move(links));
}

KSRecordLinkPtr currentTarget(const KSRecord& holder, const QString& tag)
{
    KSRecordLinkPtr newest;
    for (const KSRecordLinkPtr& link : holder.links()) {
        // Of equal times the later in the list was added later.
        if (link->_tags.contains(tag) && !link->_recordId.isEmpty()
            && (!newest || link->_createDate >= newest->_createDate))
            newest = link;
    }
    // The result is never null, so callers can read _recordId directly; the empty link is not part
    // of the holder's list.
    return newest ? newest : std::make_shared<KSRecordLink>();
}

AddResult setSingleTarget(KSRecord& holder, const Target& target, const QString& tag)
{
    if (target.id == holder.id())
        return AddResult::SelfLink;
    const auto others = [&](const KSRecordLink& link) {
        return link._tags.contains(tag) && link._recordId != target.id;
    };
    QList<KSRecordLinkPtr> links;
    // Only links to other targets are stripped, so any link to the target itself is still in the
    // new list for the checks below.
    bool changed = strip(holder, others, tag, links).changedSomething();
    const bool alreadyTagged = std::any_of(links.cbegin(), links.cend(), [&](const KSRecordLinkPtr& link) {
        return carries(*link, target.id, tag);
    });
    if (!alreadyTagged) {
        const auto toTarget = std::find_if(links.begin(), links.end(), [&](const KSRecordLinkPtr& link) {
            return link->_recordId == target.id;
        });
        if (toTarget != links.end()) {
            *toTarget = copyOf(**toTarget);
            (*toTarget)->addTag(tag);
        } else {
            links.append(newLink(target, tag));
        }
        changed = true;
    }
    // Added is also returned when the target already had the tag but another link lost it: with
    // Manager on both A and B, choosing B takes it off A and saves.
    if (!changed)
        return AddResult::AlreadyThere;
    holder.replaceLinks(std::move(links));
    return AddResult::Added;
}

bool clearSingleTarget(KSRecord& holder, const QString& tag)
{
    QList<KSRecordLinkPtr> links;
    // Matches on the tag alone, so it also clears a holder that has several links with a tag meant
    // for one.
    const Removal removal
        = strip(holder, [&](const KSRecordLink& link) { return link._tags.contains(tag); }, tag, links);
    if (!removal.changedSomething())
        return false;
    holder.replaceLinks(std::move(links));
    return true;
}

QStringList targetsWithTag(const KSRecord& holder, const QString& tag)
{
    QStringList ids;
    for (const KSRecordLinkPtr& link : holder.links()) {
        if (link->_tags.contains(tag) && !ids.contains(link->_recordId))
            ids.append(link->_recordId);
    }
    return ids;
}

// The parameters are taken by value because the coroutine suspends at each load, and references to
// the caller's objects might not outlive that.
QCoro::Task<std::optional<QString>> parentCycle(std::shared_ptr<Store> store, KSRecordPtr organization,
                                                QString candidateId)
{
    if (candidateId == organization->id())
        co_return QStringLiteral("%1 cannot be its own parent organization").arg(organization->title());
    const KSRecordPtr candidate = co_await store->getRecord(candidateId);
    if (!candidate)
        co_return std::nullopt;
    // Up from the candidate: meeting the organization means it is already above the candidate.
    QSet<QString> seen { candidateId };
    KSRecordPtr step = candidate;
    // Titles of the organizations passed between the candidate and the organization. If C has
    // parent B and B has parent A, asking whether C can become the parent of A gives "C is already
    // a child of A, through B"; with A directly above C it stays empty and the shorter sentence is
    // used.
    QString via;
    while (true) {
        const QString parentId = currentTarget(*step, LinkTag::ParentOrg)->_recordId;
        if (parentId.isEmpty() || seen.contains(parentId))
            co_return std::nullopt;
        if (parentId == organization->id()) {
            if (via.isEmpty())
                co_return QStringLiteral("%1 is already a child of %2")
                    .arg(candidate->title(), organization->title());
            co_return QStringLiteral("%1 is already a child of %2, through %3")
                .arg(candidate->title(), organization->title(), via);
        }
        seen.insert(parentId);
        step = co_await store->getRecord(parentId);
        // A parent that the store does not return ends the chain, and no cycle is reported.
        if (!step)
            co_return std::nullopt;
        via += (via.isEmpty() ? QString() : QStringLiteral(", ")) + step->title();
    }
}

} // namespace link_rules
