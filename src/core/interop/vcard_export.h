#pragma once

#include "core/interop/export_selection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// Writes the selected people and organizations as one vCard 4.0 file, card by card, replacing the
// file at `path` only once every card is written (a failure leaves the old file). Throws
// FileWriteError when the file cannot be written and what the store throws for a failed query.
// UI thread; asynchronous.
QCoro::Task<ExportReport> exportVCards(std::shared_ptr<Store> store, ExportSelection selection, QString path);
