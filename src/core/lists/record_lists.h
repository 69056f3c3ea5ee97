#pragma once

#include "core/records/ks_record.h"
#include "core/store/store.h"

#include <QDate>
#include <qcoro/qcorotask.h>

#include <memory>

class Logger;

// The rule of each list a page shows, in one place: the page and orlyth-cli call the same
// function, so both list the same records in the same order. UI thread; asynchronous.
//
// A listed record that cannot be loaded does not fail the listing: it is left out and named in
// the listing's problems, which the caller reports (logProblems for a page).
namespace lists {

// Active records of a journal day as the journal lists them, newest first, without the tasks that
// an active project or meeting owns ("ProjectTask", "MeetingTask" links).
QCoro::Task<RecordListing> journalDay(std::shared_ptr<Store> store, QDate day);
// The index rows of that listing, before any entry file is read, so a long day can be loaded in
// parts (Store::loadListedRecords). With `newest` above 0, only the rows among the day's `newest`
// newest ones, so the first screen of a long day need not wait for all of its rows.
QCoro::Task<QList<IndexRecordPtr>> journalDayRows(std::shared_ptr<Store> store, QDate day, int newest = 0);

// The tasks page: active tasks whose completed flag equals `completed` and that no active record
// owns with "ProjectTask" or "MeetingTask", oldest first.
QCoro::Task<RecordListing> standaloneTasks(std::shared_ptr<Store> store, bool completed);
// Its index rows, selected by the index alone, so a long list can be loaded in parts.
QCoro::Task<QList<IndexRecordPtr>> standaloneTaskRows(std::shared_ptr<Store> store, bool completed);

// The projects page: active projects whose completed flag equals `completed`, oldest first.
QCoro::Task<RecordListing> projects(std::shared_ptr<Store> store, bool completed);
QCoro::Task<QList<IndexRecordPtr>> projectRows(std::shared_ptr<Store> store, bool completed);

// The records of rows of either page, in the rows' order. A record whose entry file says otherwise
// than the index about its completed flag (another program changed it) is left out, and the index
// is brought up to date with its file, so the next reading lists it where it belongs.
QCoro::Task<RecordListing> loadCompletedRows(std::shared_ptr<Store> store, QList<IndexRecordPtr> rows,
                                             bool completed);

// Logs each problem of the listing as an error, so the window's error banner shows it.
void logProblems(const RecordListing& listing, const Logger& logger);

} // namespace lists
