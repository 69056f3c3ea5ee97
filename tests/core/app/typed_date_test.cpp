/*
 * Checks the dates that typed text stands for, relative to a fixed today so that the results do
 * not depend on the clock.
 */
#include "core/app/typed_date.h"

#include <gtest/gtest.h>

TEST(TypedDateTest, TypedTextsJumpToTheirDates)
{
    const QDate today(2026, 12, 16); // a Wednesday
    const struct
    {
        const char* text;
        std::optional<QDate> expected;
    } cases[] = {
        { "2026-03-14", QDate(2026, 3, 14) },
        { " 2024-2-29 ", QDate(2024, 2, 29) },
        { "2025-02-29", std::nullopt },
        { "14 Mar", QDate(2026, 3, 14) },
        { "14 march 2025", QDate(2025, 3, 14) },
        { "Mar 14", QDate(2026, 3, 14) },
        { "mar 14, 2024", QDate(2024, 3, 14) },
        { "31 Feb", std::nullopt },
        { "14 Ma", std::nullopt },
        { "today", today },
        { "Yesterday", QDate(2026, 12, 15) },
        { "tomorrow", QDate(2026, 12, 17) },
        { "friday", QDate(2026, 12, 11) },
        { "wednesday", today },
        { "last friday", QDate(2026, 12, 11) },
        { "last wednesday", QDate(2026, 12, 9) },
        { "last Mon", QDate(2026, 12, 14) },
        { "next friday", QDate(2026, 12, 18) },
        { "next wednesday", QDate(2026, 12, 23) },
        { "first friday", std::nullopt },
        { "", std::nullopt },
        { "2026", std::nullopt },
    };
    // A day without a year takes today's year. A bare weekday looks back and may be today, so
    // "wednesday" is the 16th; "last" and "next" leave today out and give the 9th and the 23rd.
    // Text that names no real date, such as "31 Feb", gives no value.
    for (const auto& c : cases)
        EXPECT_EQ(parseTypedDate(QString::fromUtf8(c.text), today), c.expected) << c.text;
}
