#pragma once

#include "core/records/ks_record.h"

// Hands the record to its store once more after each of its saves, for as long as the record
// exists, as the pages that add records do. The write is not awaited; a failure is logged under
// the logger's name.
void storeAfterEachSave(const KSRecordPtr& record, const QString& loggerName, const QString& kind);
