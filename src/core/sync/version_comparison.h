#pragma once

#include "core/records/ks_record.h"

#include <QList>
#include <QString>

#include <optional>

// Two versions of one record's stored form (and, when they can be merged, the merge) as the user
// reads them side by side: each member by its label with its text in each version, the links each
// version holds, and when each was last changed.
struct ComparedMember
{
    // The stored form's key ("_title", "firstName"), and how the user knows it ("Title", "First name").
    QString key;
    QString label;
    QString current;
    QString copy;
    QString merged;
    bool differs = false;
};

struct ComparedLink
{
    enum class In { Both, CurrentOnly, CopyOnly };

    QString recordId;
    QString title;
    QString kind;
    QStringList tags;
    In in = In::Both;
};

struct VersionComparison
{
    QList<ComparedMember> members;
    QList<ComparedLink> links;
    qint64 currentChanged = 0;
    qint64 copyChanged = 0;
};

// Members in the current version's order (the copy's own ones after them); links by the current
// version's order, then the copy's. merged, when given, fills each member's merged text.
VersionComparison compareVersions(const OrderedJson& current, const OrderedJson& copy,
                                  const std::optional<OrderedJson>& merged = std::nullopt);

// "First name" for "firstName", "Title" for "_title".
QString memberLabel(const QString& key);
// The member's value as text: notes as their plain text, yes or no, dates, one line per action item
// or project task.
QString memberText(const QString& key, const OrderedJson& value);

// The links a stored form holds, in its order (In::Both).
QList<ComparedLink> linksOf(const OrderedJson& form);
