#pragma once

#include "core/store/store.h"

#include <QDate>
#include <QList>
#include <qcoro/qcorotask.h>

#include <memory>

// How many records the journal days hold, for the month calendar, its activity picture and
// orlyth-cli's `days`. Read from the day index alone; no entry file is opened. UI thread;
// asynchronous.
namespace lists {

struct DayCount
{
    QDate date;
    int records = 0;
    bool operator==(const DayCount&) const = default;
};

// The days of the month that hold records as the journal lists them (owned tasks left out), in
// date order. The journal day is a stored local date, so the marks do not move with the time zone.
QCoro::Task<QList<DayCount>> monthMarks(std::shared_ptr<Store> store, int year, int month);

// The same for every day from `first` to `last`.
QCoro::Task<QList<DayCount>> dayCounts(std::shared_ptr<Store> store, QDate first, QDate last);

// The first day of the activity picture that ends on `last`: the Monday 52 weeks before the week
// of `last`, so the picture shows twelve months in whole week columns.
QDate activityStart(QDate last);

} // namespace lists
