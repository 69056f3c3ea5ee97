#pragma once

#include "core/interop/import_items.h"

#include <QList>
#include <QMap>
#include <QString>

// An imported item together with the file it came from.
struct FileImportItem
{
    QString file;
    ImportItem item;
};

// How many records of each kind an import creates, updates and skips, and the items it cannot read.
struct ImportTally
{
    struct Counts
    {
        int created = 0;
        int updated = 0;
        int skipped = 0;
    };

    explicit ImportTally(const QList<FileImportItem>& items);

    // By kind key, in key order.
    QMap<QString, Counts> byKind;
    QList<FileImportItem> failures;

    int written() const;
    // "3 created, 1 updated, 2 skipped, 1 failed"
    QString summary() const;
    // "people.vcf, line 12: the card has no END"
    static QString failureText(const FileImportItem& failure);
    // "People", "Organizations"... for a kind key; the key itself for an unknown one.
    static QString kindPlural(const QString& kind);
};
