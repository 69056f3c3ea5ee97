#pragma once

#include "core/records/ks_record.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a merge of two versions of one record's stored form gives, member by member, against the
// version both started from: a member changed on one side only takes that side's value; one changed
// on both sides to different values is a clash and nothing is merged. A text member is one value:
// two edits of the same notes are never woven together. Links are merged one target at a time, so a
// link added on one computer and another added on the other both stay.
struct VersionMerge
{
    // The merged stored form; absent when a member clashes.
    std::optional<OrderedJson> merged;
    // The members whose merged value is the current version's change, or the copy's.
    QStringList takenFromCurrent;
    QStringList takenFromCopy;
    // The members both versions changed differently.
    QStringList clashing;
};

// Both versions and the base must be stored forms of the same record (the same "_id" and "_type").
// The merge keeps the later of the two last-change times and the current version's "_path".
VersionMerge mergeVersions(const OrderedJson& base, const OrderedJson& current, const OrderedJson& copy);
