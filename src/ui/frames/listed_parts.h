#pragma once

#include "core/app/app_logger.h"
#include "core/store/store.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>

class RecordList;

// What the pages listing many records share: the index rows are selected first, then their entry
// files are read and their cards appended in parts, the first part small, so the first cards show
// before the rest of a long list has been read. UI thread only.
namespace listed_parts {

constexpr qsizetype kFirstPart = 20;
constexpr qsizetype kLaterPart = 250;

// Reads the records of some rows, in their order, with those it left out named as problems.
using Loader = std::function<QCoro::Task<RecordListing>(QList<IndexRecordPtr>)>;
// Told of each record appended.
using Appended = std::function<void(const KSRecordPtr&)>;

// Appends the records of the rows under the reading's generation, `firstPart` of them first, and
// logs the problems of each part. False, appending nothing more, once a later reading has taken the
// list over or the list has gone.
QCoro::Task<bool> appendInParts(QPointer<RecordList> list, quint64 generation, QList<IndexRecordPtr> rows,
                                Loader load, Logger logger, Appended appended = {},
                                qsizetype firstPart = kFirstPart);

// Waits for a reading of rows' records and logs what it could not read, or its failure, so the
// window's error banner shows it; a failed reading yields no records.
QCoro::Task<RecordListing> reported(QCoro::Task<RecordListing> reading, Logger logger);

} // namespace listed_parts
