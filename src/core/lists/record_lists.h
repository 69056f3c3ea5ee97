#pragma once

#include "core/records/ks_record.h"

#include <QDate>
#include <QList>
#include <qcoro/qcorotask.h>

#include <memory>

class Store;

// The rule of each list a page shows, in one place: the page and orlyth-cli call the same
// function, so both list the same records in the same order. UI thread; asynchronous.
namespace lists {

// Active records of a journal day as the journal lists them, newest first, without the tasks that
// an active project or meeting owns ("ProjectTask", "MeetingTask" links).
QCoro::Task<QList<KSRecordPtr>> journalDay(std::shared_ptr<Store> store, QDate day);

// The tasks page: active tasks whose completed flag equals `completed` and that no active record
// owns with "ProjectTask" or "MeetingTask", oldest first.
QCoro::Task<QList<KSRecordPtr>> standaloneTasks(std::shared_ptr<Store> store, bool completed);

// The projects page: active projects whose completed flag equals `completed`, oldest first.
QCoro::Task<QList<KSRecordPtr>> projects(std::shared_ptr<Store> store, bool completed);

} // namespace lists
