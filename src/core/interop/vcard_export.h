#pragma once

#include "core/store/store.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Which records an export writes.
struct VCardExportSelection
{
    // RecordKind::Person, RecordKind::Org or both; people first.
    QStringList kinds;
    // Only the records of this journal day.
    std::optional<QDate> day;
    // The archived records as well as the active ones.
    bool archived = false;
};

struct ExportedRecord
{
    QString id;
    QString kind;
};

struct VCardExportReport
{
    QList<ExportedRecord> exported;
    // Selected records that could not be read; the file holds the others.
    QList<RecordProblem> problems;
};

// Writes the selected people and organizations as one vCard 4.0 file, card by card, replacing the
// file at `path` only once every card is written (a failure leaves the old file). Throws
// FileWriteError when the file cannot be written and what the store throws for a failed query.
// UI thread; asynchronous.
QCoro::Task<VCardExportReport> exportVCards(std::shared_ptr<Store> store, VCardExportSelection selection,
                                            QString path);
