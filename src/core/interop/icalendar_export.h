#pragma once

#include "core/interop/export_selection.h"

// Writes the selected meetings and tasks as one iCalendar file: a meeting is an all-day event on its
// journal day with its attendees and its action items as to-dos related to it; a task is a to-do,
// related to the meeting or project it belongs to. The file at `path` is replaced only once every
// item is written (a failure leaves the old file). Throws FileWriteError when the file cannot be
// written and what the store throws for a failed query. UI thread; asynchronous.
QCoro::Task<ExportReport> exportICalendar(std::shared_ptr<Store> store, ExportSelection selection,
                                          QString path);
