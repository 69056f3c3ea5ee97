/*
 * Sums the items of an import by kind and words the result. The constructor does the counting in
 * one pass, and the other methods derive their numbers and texts from what it stored. The preview
 * dialog and the message after an import both use it.
 */
#include "ui/interop/import_tally.h"

#include <QFileInfo>

ImportTally::ImportTally(const QList<FileImportItem>& items)
{
    for (const FileImportItem& one : items) {
        // Failed items stay out of byKind, so a kind with nothing but failures gets no entry
        // there.
        if (one.item.action == ImportAction::Failed) {
            failures.append(one);
            continue;
        }
        // The first item of a kind inserts an entry of zeros, so a kind whose items are all
        // skipped is still listed.
        Counts& counts = byKind[one.item.kind];
        if (one.item.action == ImportAction::Created)
            ++counts.created;
        else if (one.item.action == ImportAction::Updated)
            ++counts.updated;
        else
            ++counts.skipped;
    }
}

int ImportTally::written() const
{
    int total = 0;
    for (const Counts& counts : byKind)
        total += counts.created + counts.updated;
    return total;
}

QString ImportTally::summary() const
{
    Counts total;
    for (const Counts& counts : byKind) {
        total.created += counts.created;
        total.updated += counts.updated;
        total.skipped += counts.skipped;
    }
    return QStringLiteral("%1 created, %2 updated, %3 skipped, %4 failed")
        .arg(total.created)
        .arg(total.updated)
        .arg(total.skipped)
        .arg(failures.size());
}

QString ImportTally::failureText(const FileImportItem& failure)
{
    // Both places are filled in one pass, so a "%2" within a file name is left as it is.
    return QStringLiteral("%1, %2").arg(QFileInfo(failure.file).fileName(), failure.item.reason);
}

QString ImportTally::kindPlural(const QString& kind)
{
    static const QMap<QString, QString> plurals {
        { RecordKind::Person, QStringLiteral("People") },   { RecordKind::Org, QStringLiteral("Organizations") },
        { RecordKind::Meeting, QStringLiteral("Meetings") }, { RecordKind::Task, QStringLiteral("Tasks") },
        { RecordKind::Note, QStringLiteral("Notes") },       { RecordKind::Project, QStringLiteral("Projects") },
    };
    return plurals.value(kind, kind);
}
