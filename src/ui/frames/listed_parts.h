#pragma once

#include "core/app/app_logger.h"
#include "core/store/store.h"

#include <qcoro/qcorotask.h>

// What the pages listing many records share: the index rows are selected first, and the records of
// the rows near the view are read as their cards are about to be built. UI thread only.
namespace listed_parts {

// Waits for a reading of rows' records and logs what it could not read, or its failure, so the
// window's error banner shows it; a failed reading yields no records.
QCoro::Task<RecordListing> reported(QCoro::Task<RecordListing> reading, Logger logger);

} // namespace listed_parts
