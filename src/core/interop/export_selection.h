#pragma once

#include "core/store/store.h"

#include <QDate>
#include <QList>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Which records an export writes.
struct ExportSelection
{
    // Kind keys, in the order they are written.
    QStringList kinds;
    // Only the records of this journal day.
    std::optional<QDate> day;
    // The archived records as well as the active ones.
    bool archived = false;
    // Only these records (one card, a search's results), whether active or archived; empty for all.
    QStringList ids;
};

struct ExportedRecord
{
    QString id;
    QString kind;
    QString file;
};

struct ExportReport
{
    QList<ExportedRecord> exported;
    // Selected records that could not be read; the export holds the others.
    QList<RecordProblem> problems;
};

// The selection's records of one kind, read one at a time, whatever the file format.
namespace export_selection {

// The ids of the selected records of the kind, before any entry file is read; a day is checked
// once the record is read (isSelected).
QCoro::Task<QStringList> selectedIds(std::shared_ptr<Store> store, QString kind, ExportSelection selection);

// The record of the id when it is of the kind and the selection's day; null otherwise, and when it
// cannot be read (the report then names it).
QCoro::Task<KSRecordPtr> selectedRecord(std::shared_ptr<Store> store, QString id, QString kind,
                                        ExportSelection selection, ExportReport* report);

// The same for a batch of ids, their entry files read in one job of the database worker, in the
// ids' order; records that cannot be read are named in the report.
QCoro::Task<QList<KSRecordPtr>> selectedRecords(std::shared_ptr<Store> store, QStringList ids, QString kind,
                                                ExportSelection selection, ExportReport* report);

// QSaveFile's steps, throwing FileWriteError with the file's name and the reason.
void openOrThrow(QSaveFile& file);
void writeOrThrow(QSaveFile& file, const QByteArray& bytes);
void commitOrThrow(QSaveFile& file);

} // namespace export_selection
