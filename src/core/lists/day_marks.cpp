/*
 * Counts records per journal day with one index query, which the month view narrows to a calendar
 * month, and works out where the activity picture starts.
 */
#include "core/lists/day_marks.h"

#include "core/records/ks_record.h"

namespace lists {

QCoro::Task<QList<DayCount>> dayCounts(std::shared_ptr<Store> store, QDate first, QDate last)
{
    QStringList ownerTags { LinkTag::ProjectTask, LinkTag::MeetingTask };
    const auto counts = co_await store->countRecordsByDay(first, last, RecordKind::Task, std::move(ownerTags));
    QList<DayCount> days;
    days.reserve(counts.size());
    for (const auto& count : counts)
        days.append({ count.first, count.second });
    co_return days;
}

QCoro::Task<QList<DayCount>> monthMarks(std::shared_ptr<Store> store, int year, int month)
{
    const QDate first(year, month, 1);
    // A month such as 13 gives an invalid date and so an empty list, before any query.
    if (!first.isValid())
        co_return {};
    co_return co_await dayCounts(std::move(store), first, first.addDays(first.daysInMonth() - 1));
}

QDate activityStart(QDate last)
{
    // 52 whole weeks before the week of `last`, starting on a Monday.
    const QDate yearBack = last.addDays(-52 * 7);
    // dayOfWeek runs from 1 for Monday to 7 for Sunday. For Wednesday 2025-01-15, yearBack is
    // Wednesday 2024-01-17, and adding 1 - 3 days gives Monday 2024-01-15.
    return yearBack.addDays(1 - yearBack.dayOfWeek());
}

} // namespace lists
