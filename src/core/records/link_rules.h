#pragma once

#include "core/records/ks_record.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Store;

// How links are made and taken apart, for the screens and orlyth-cli alike. A record holds at most
// one link to each target in what these rules write; the link carries every tag that relates the
// two ("Link", "Member", "Manager"...). Taking a tag off leaves the link while it carries another one.
// Every change saves the holder at once. UI thread only.
namespace link_rules {

// What a record links to: the target's id, kind key and, for task links, its title.
struct Target
{
    QString id;
    QString type;
    QString title;
};

enum class AddResult {
    Added,
    // A link to the target already carries the tag; nothing changed.
    AlreadyThere,
    // The target is the holder itself; nothing changed.
    SelfLink,
};

// The tags that hold at most one target per record: a person's manager, an organization's parent.
bool isSingleValued(const QString& tag);
// Every tag the screens write.
const QStringList& knownTags();
// Why a record of the holder's kind cannot link to one of the target's kind with the tag (an unknown
// tag, a manager who is not a person...), as a sentence; nothing when it can.
std::optional<QString> kindProblem(const QString& tag, const QString& holderKind, const QString& targetKind);

// Gives the link to the target the tag: an existing link to it takes the tag, or a new link is
// appended. A single-valued tag moves to the target (see setSingleTarget).
AddResult addTag(KSRecord& holder, const Target& target, const QString& tag);
// The same as addTag() for each target in turn, in one pass over the holder's links; returns how
// many targets gained the tag. For the many members of an import.
int addTagToAll(KSRecord& holder, const QList<Target>& targets, const QString& tag);

// The holder's links to one target as they were before a change, to put back with restore().
struct Removal
{
    QString targetId;
    QString tag;
    // Each link to the target as it was, with its place in the list.
    QList<std::pair<qsizetype, KSRecordLink>> links;

    bool changedSomething() const { return !links.isEmpty(); }
};

// Takes the tag off every link to the target; a link left with no tag goes. Returns what restore()
// needs to undo it (nothing changed when no link to the target carried the tag).
Removal removeTag(KSRecord& holder, const QString& targetId, const QString& tag);
// Every link to the target goes, whatever its tags.
Removal removeAllTags(KSRecord& holder, const QString& targetId);
// Puts the links back exactly as they were, at their places; links made since stay.
void restore(KSRecord& holder, const Removal& removal);

// The one target of a single-valued tag: of several (sets written before the rule held), the
// newest link. Empty _recordId when there is none.
KSRecordLinkPtr currentTarget(const KSRecord& holder, const QString& tag);
// Makes the target the only one carrying the tag: the tag comes off the links to every other
// target (links left with no tag go); other tags on the link to the target stay.
AddResult setSingleTarget(KSRecord& holder, const Target& target, const QString& tag);
// Takes the tag off every link carrying it; false when none did.
bool clearSingleTarget(KSRecord& holder, const QString& tag);

// The distinct targets of the links carrying the tag, in the order of their first link.
QStringList targetsWithTag(const KSRecord& holder, const QString& tag);

// Why the candidate cannot become the organization's parent (it is the organization itself, or the
// organization is already above it), as a sentence for the user; nothing when it can.
// Throws what the store throws for a record that cannot be read.
QCoro::Task<std::optional<QString>> parentCycle(std::shared_ptr<Store> store, KSRecordPtr organization,
                                                QString candidateId);

} // namespace link_rules
