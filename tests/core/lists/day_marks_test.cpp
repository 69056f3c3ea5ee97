/*
 * Checks the marks of a calendar month, a list of days with the number of records on each, and the
 * start date that activityStart derives from a last day. The DayMarksTest cases save records on
 * chosen journal days and read a month back through the store; ActivityStartTest is plain date
 * arithmetic and needs no store.
 */
#include "core/lists/day_marks.h"
#include "core/records/note_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "support/scoped_time_zone.h"
#include "support/store_fixtures.h"

#include <gtest/gtest.h>

using lists::DayCount;

namespace {

class DayMarksTest : public StoreFixture
{
protected:
    QList<DayCount> marks(int year, int month) { return waitForTask(lists::monthMarks(store, year, month)); }
};

} // namespace

// Days without records are absent from the result, not listed with a zero, so April 2024 is empty.
// The archived note does not count, which leaves 1 on 29 February. Month 13 gives an empty list
// and no error.
TEST_F(DayMarksTest, AMonthCountsItsOwnDaysOnlyAcrossMonthEnds)
{
    save<Note>(QStringLiteral("last of January"), QDate(2024, 1, 31));
    save<Note>(QStringLiteral("first of February"), QDate(2024, 2, 1));
    save<Note>(QStringLiteral("also the first"), QDate(2024, 2, 1));
    save<Note>(QStringLiteral("leap day"), QDate(2024, 2, 29));
    save<Note>(QStringLiteral("archived"), QDate(2024, 2, 29), false);
    save<Note>(QStringLiteral("first of March"), QDate(2024, 3, 1));
    save<Note>(QStringLiteral("a year on"), QDate(2025, 2, 1));

    const struct
    {
        int year;
        int month;
        QList<DayCount> expected;
    } cases[] = {
        { 2024, 1, { { QDate(2024, 1, 31), 1 } } },
        { 2024, 2, { { QDate(2024, 2, 1), 2 }, { QDate(2024, 2, 29), 1 } } },
        { 2024, 3, { { QDate(2024, 3, 1), 1 } } },
        { 2024, 4, {} },
        { 2025, 2, { { QDate(2025, 2, 1), 1 } } },
        { 2024, 13, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(marks(c.year, c.month), c.expected) << c.year << "-" << c.month;
}

TEST_F(DayMarksTest, TasksOfAnActiveProjectAreNotMarkedAsTheJournalLeavesThemOut)
{
    const QDate day(2024, 6, 3);
    auto owned = save<Task>(QStringLiteral("owned"), day);
    auto freed = save<Task>(QStringLiteral("owner archived"), day);
    // Both projects lie in July, so neither adds a mark of its own to June. The single mark
    // expected there is the task whose owner is archived.
    auto active = makeRecord<Project>(QStringLiteral("active project"), QDate(2024, 7, 1));
    addTestLink(*active, owned->id(), RecordKind::Task, { LinkTag::ProjectTask });
    waitForTask(store->storeRecord(active));
    auto archived = makeRecord<Project>(QStringLiteral("archived project"), QDate(2024, 7, 1));
    archived->setActive(false);
    addTestLink(*archived, freed->id(), RecordKind::Task, { LinkTag::ProjectTask });
    waitForTask(store->storeRecord(archived));

    EXPECT_EQ(marks(2024, 6), (QList<DayCount> { { day, 1 } }));
}

// The journal day is stored as local calendar fields when the record is made; reading the marks in
// another zone, or across a change of summer time, must not move a record to a neighbouring day.
TEST_F(DayMarksTest, MarksStayOnTheirDaysInEveryTimeZone)
{
    save<Note>(QStringLiteral("before the change"), QDate(2024, 3, 30));
    save<Note>(QStringLiteral("day of the change"), QDate(2024, 3, 31));
    save<Note>(QStringLiteral("after midnight"), QDate(2024, 4, 1));
    const QList<DayCount> expected { { QDate(2024, 3, 30), 1 }, { QDate(2024, 3, 31), 1 } };
    // In these POSIX zone strings the sign is reversed: CET-1 is one hour ahead of UTC and HST10
    // ten hours behind. M3.5.0 means the last Sunday of March, which in 2024 is the 31st, one of
    // the days saved above.
    for (const char* zone : { "UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "NZST-12NZDT,M9.5.0,M4.1.0/3", "HST10" }) {
        ScopedTimeZone scoped(zone);
        EXPECT_EQ(marks(2024, 3), expected) << zone;
    }
}

// Goes back to the Monday of the last day's week and from there 52 weeks, or 364 days. Wednesday
// 16 December 2026 leads to Monday the 14th and so to 15 December 2025; the Monday and the Sunday
// of that week give the same start.
TEST(ActivityStartTest, TheMondayFiftyTwoWeeksBeforeTheLastWeek)
{
    const struct
    {
        QDate last;
        QDate start;
    } cases[] = {
        { QDate(2026, 12, 16), QDate(2025, 12, 15) }, // a Wednesday
        { QDate(2026, 12, 14), QDate(2025, 12, 15) }, // a Monday
        { QDate(2026, 12, 20), QDate(2025, 12, 15) }, // a Sunday
        { QDate(2024, 3, 1), QDate(2023, 2, 27) },    // across a leap day
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lists::activityStart(c.last), c.start) << c.last.toString().toStdString();
        EXPECT_EQ(lists::activityStart(c.last).dayOfWeek(), 1);
    }
}
