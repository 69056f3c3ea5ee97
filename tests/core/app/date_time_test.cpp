/*
 * Checks the conversions between microseconds since the epoch, ISO texts and the dates shown to
 * users. Tests that depend on the zone fix it first with ScopedTimeZone, so their expected texts
 * do not vary with the machine. Expected values are literals or, around changes of offset, what Qt
 * gives for the same moment. The clock and the default locale are shared by the process, so a test
 * that replaces one puts it back before it ends.
 */
#include "core/app/date_time.h"
#include "support/scoped_time_zone.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

constexpr const char* kUtc = "UTC0";
// A POSIX zone rule, where the sign is reversed: CET-1 is one hour ahead of UTC. Summer time runs
// from the last Sunday of March, at the default 02:00, to the last Sunday of October at 03:00.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr qint64 kMay1Noon = 1714564800LL * 1000 * 1000; // 2024-05-01T12:00:00Z in microseconds

struct IsoCase
{
    qint64 micros;
    const char* text;
};

class IsoTextTest : public testing::TestWithParam<IsoCase>
{
};

TEST_P(IsoTextTest, WritesMillisecondsAndMicrosecondsOnlyWhenSetAndReadsThemBack)
{
    const ScopedTimeZone zone(kUtc);
    const auto& [micros, text] = GetParam();
    EXPECT_EQ(date_time::toIsoText(date_time::LocalDateTime::fromMicros(micros)), QString::fromLatin1(text));
    const auto parsed = date_time::fromIsoText(QString::fromLatin1(text));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->microsSinceEpoch, micros);
}

// One microsecond is enough to bring six digits, with leading zeros. Before 1970 the value must be
// floored: -1 is the last microsecond of 1969, while -1000 is a whole millisecond and keeps three
// digits.
INSTANTIATE_TEST_SUITE_P(Texts, IsoTextTest,
                         testing::Values(IsoCase { kMay1Noon, "2024-05-01T12:00:00.000" },
                                         IsoCase { kMay1Noon + 123000, "2024-05-01T12:00:00.123" },
                                         IsoCase { kMay1Noon + 123456, "2024-05-01T12:00:00.123456" },
                                         IsoCase { kMay1Noon + 1, "2024-05-01T12:00:00.000001" },
                                         IsoCase { -1, "1969-12-31T23:59:59.999999" },
                                         IsoCase { -1000, "1969-12-31T23:59:59.999" }));

TEST(DateTimeTest, LocalTextsFollowTheLocalZoneAndZonedTextsDoNot)
{
    const ScopedTimeZone zone(kBerlin);
    // Summer time: two hours ahead of UTC.
    EXPECT_EQ(date_time::toIsoText(date_time::LocalDateTime::fromMicros(kMay1Noon)),
              QStringLiteral("2024-05-01T14:00:00.000"));
    // A text with no zone is read as Berlin time, so 14:00 in summer is 12:00 UTC.
    EXPECT_EQ(date_time::fromIsoText(QStringLiteral("2024-05-01T14:00:00.000"))->microsSinceEpoch, kMay1Noon);
    EXPECT_EQ(date_time::fromIsoText(QStringLiteral("2024-05-01T12:00:00Z"))->microsSinceEpoch, kMay1Noon);
    // An offset in the text overrides the local zone: 17:30 less 5:30 is 12:00 UTC, and 07:00 plus
    // 5:00 below is the same moment. The offset may be written with or without a colon.
    EXPECT_EQ(date_time::fromIsoText(QStringLiteral("2024-05-01T17:30:00.000+05:30"))->microsSinceEpoch,
              kMay1Noon);
    EXPECT_EQ(date_time::fromIsoText(QStringLiteral("2024-05-01T07:00:00-0500"))->microsSinceEpoch,
              kMay1Noon);
}

// Texts are written without Qt for the common years; they must not differ from Qt's.
TEST(DateTimeTest, TextsAgreeWithQtAcrossSummerTimeChangesAndTheYearsWrittenWithoutIt)
{
    const ScopedTimeZone zone(kBerlin);
    const qint64 hour = 3600LL * 1000 * 1000;
    const qint64 springForward = 1711846800LL * 1000 * 1000; // 2024-03-31T01:00:00Z
    const qint64 fallBack = 1729990800LL * 1000 * 1000; // 2024-10-27T01:00:00Z
    const qint64 newYear2038 = 2145913200LL * 1000 * 1000; // 2037-12-31T23:00:00Z
    // The moments lie on both sides of each boundary. Clocks in Berlin show 02:00 both at fallBack
    // - hour and at fallBack, and newYear2038 is midnight there. The last value, 3601 seconds
    // before the epoch, is 23:59:59 on the last day of 1969 in local time.
    for (const qint64 micros :
         { springForward - 1, springForward, springForward + hour + 7, fallBack - hour, fallBack - 1,
           fallBack + 123456, newYear2038 - 1, newYear2038, qint64(0), qint64(-3601) * 1000 * 1000 }) {
        // Division truncates towards zero, so a negative remainder takes one off to give the
        // floor: -1 µs becomes -1 ms, not 0.
        const QDateTime local
            = QDateTime::fromMSecsSinceEpoch(micros / 1000 - (micros % 1000 < 0), Qt::LocalTime);
        QString expected = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        // Brings the remainder into 0 to 999 for negative values too: -1 gives 999. It is padded
        // to three digits, so 7 is appended as 007.
        if (const qint64 rest = ((micros % 1000) + 1000) % 1000; rest != 0)
            expected += QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(date_time::toIsoText(date_time::LocalDateTime::fromMicros(micros)), expected) << micros;
    }
}

// Local texts are read without Qt away from a change of offset; they must mean what Qt reads them as,
// in every zone, on the days around each change.
TEST(DateTimeTest, LocalTextsAreReadAsQtReadsThemAroundSummerTimeChanges)
{
    const struct
    {
        const char* zone;
        QDate springChange;
        QDate autumnChange;
    } zones[] = {
        { kBerlin, QDate(2024, 3, 31), QDate(2024, 10, 27) },
        { "EST5EDT,M3.2.0,M11.1.0", QDate(2024, 3, 10), QDate(2024, 11, 3) },
        // Half an hour of summer time, changed at 02:00 local standard time.
        { "LHST-10:30LHDT-11,M10.1.0,M4.1.0", QDate(2024, 10, 6), QDate(2024, 4, 7) },
        { "NZST-12NZDT,M9.5.0,M4.1.0/3", QDate(2024, 9, 29), QDate(2024, 4, 7) },
    };
    for (const auto& [name, spring, autumn] : zones) {
        const ScopedTimeZone zone(name);
        for (const QDate& change : { spring, autumn }) {
            // Two days on either side of the change, in steps of a quarter of an hour, which also
            // land inside a shift of only half an hour.
            for (QDate day = change.addDays(-2); day <= change.addDays(2); day = day.addDays(1)) {
                for (int minute = 0; minute < 24 * 60; minute += 15) {
                    // In autumn some local times occur twice. Qt settles on one of the two moments
                    // here, and the parser has to settle on the same one.
                    const QDateTime local(day, QTime(minute / 60, minute % 60), Qt::LocalTime);
                    if (!local.isValid())
                        continue; // in the gap: moved forward, as another test holds
                    const QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
                    const auto parsed = date_time::fromIsoText(text);
                    ASSERT_TRUE(parsed.has_value()) << name << " " << text.toStdString();
                    EXPECT_EQ(parsed->microsSinceEpoch, local.toMSecsSinceEpoch() * 1000)
                        << name << " " << text.toStdString();
                }
            }
        }
    }
}

TEST(DateTimeTest, MidnightOfAPickedDayIsWrittenAsMidnight)
{
    const ScopedTimeZone zone(kBerlin);
    // Midnight is meant in the local zone: midnight UTC of that day would be written as 01:00 in
    // Berlin.
    const auto midnight = date_time::LocalDateTime::startOfDay(QDate(2024, 3, 1));
    EXPECT_EQ(date_time::toIsoText(midnight), QStringLiteral("2024-03-01T00:00:00.000"));
    EXPECT_EQ(midnight.date(), QDate(2024, 3, 1));
}

TEST(DateTimeTest, ExtraFractionDigitsAreCutToMicroseconds)
{
    // Cut, not rounded: .1234567 gives 123456 µs, where rounding would give 123457. Missing digits
    // count as zeros on the right, so .5 is 500000 µs.
    const ScopedTimeZone zone(kUtc);
    EXPECT_EQ(date_time::fromIsoText(QStringLiteral("2024-05-01T12:00:00.1234567"))->microsSinceEpoch,
              kMay1Noon + 123456);
    EXPECT_EQ(date_time::fromIsoText(QStringLiteral("2024-05-01T12:00:00.5"))->microsSinceEpoch,
              kMay1Noon + 500000);
}

TEST(DateTimeTest, TextsThatAreNoDateTimeDoNotParse)
{
    // Fields out of range are refused instead of carried over, so 30 February does not become 1
    // March. The same goes for offset minutes above 59 and for text after a complete date and
    // time.
    for (const char* text :
         { "", "not a date", "2024-13-01T00:00:00.000", "2024-02-30T00:00:00.000", "2024-05-01T25:00:00.000",
           "2024-05-01T12:61:00.000", "2024-05-01T12:00:00+05:75", "2024-05-01T12:00:00.000 trailing" }) {
        EXPECT_FALSE(date_time::fromIsoText(QString::fromLatin1(text)).has_value()) << text;
    }
}

TEST(DateTimeTest, ALocalTimeInTheSpringForwardGapIsMovedForwardInsteadOfRejected)
{
    const ScopedTimeZone zone(kBerlin);
    // 2024-03-31 02:30 does not exist in Berlin: clocks jump from 02:00 to 03:00.
    const auto parsed = date_time::fromIsoText(QStringLiteral("2024-03-31T02:30:00.000"));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(date_time::toIsoText(*parsed), QStringLiteral("2024-03-31T03:30:00.000"));
}

TEST(DateTimeTest, TheClockCanBeFixedAndRestored)
{
    // A moment before 1970 is needed to tell the roundings apart: -1500 µs truncates to -1 ms but
    // floors to -2.
    date_time::setClock([] { return qint64(-1500); });
    EXPECT_EQ(date_time::nowMicros(), -1500);
    EXPECT_EQ(date_time::nowMillis(), -2); // floor, not truncation
    EXPECT_EQ(date_time::LocalDateTime::now().microsSinceEpoch, -1500);

    // An empty function brings the real clock back; otherwise later tests would go on reading
    // -1500.
    date_time::setClock({});
    EXPECT_GT(date_time::nowMillis(), kMay1Noon / 1000);
}

TEST(DateTimeTest, ShownDatesHaveOneMediumFormInEnglishWhateverTheLocale)
{
    const ScopedTimeZone zone(kUtc);
    // A default-constructed QLocale takes the current default, so it has to be made before
    // setDefault changes it.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDate march1(2024, 3, 1);
    const QDateTime march1Afternoon(march1, QTime(14, 5));
    EXPECT_EQ(date_time::shownDate(march1), QStringLiteral("1 Mar 2024"));
    EXPECT_EQ(date_time::shownDate(QDate(2026, 12, 15)), QStringLiteral("15 Dec 2026"));
    EXPECT_EQ(date_time::shownDateTime(march1Afternoon), QStringLiteral("1 Mar 2024, 14:05"));
    EXPECT_EQ(date_time::shownDateOfMillis(march1Afternoon.toMSecsSinceEpoch()), QStringLiteral("1 Mar 2024"));
    EXPECT_EQ(date_time::shownDateTimeOfMillis(march1Afternoon.toMSecsSinceEpoch()),
              QStringLiteral("1 Mar 2024, 14:05"));
    // Stored and typed dates keep the ISO form.
    EXPECT_EQ(date_time::formatDate(march1, date_time::kIsoDate), QStringLiteral("2024-03-01"));
    EXPECT_EQ(date_time::parseDate(QStringLiteral("1 Mar 2024"), date_time::kShownDate), march1);
    // Reading is English as well: the German month name is refused even while German is the
    // default locale.
    EXPECT_FALSE(date_time::parseDate(QStringLiteral("1 Mär 2024"), date_time::kShownDate).has_value());
    QLocale::setDefault(previous);
}

TEST(DateTimeTest, ShownTimesAreLocal)
{
    // Twelve hours ahead of UTC with no summer rule, so noon UTC on 1 May is already midnight of 2
    // May.
    const ScopedTimeZone zone("NZST-12");
    const QDateTime utcNoon(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(date_time::shownDateTime(utcNoon), QStringLiteral("2 May 2024, 00:00"));
    EXPECT_EQ(date_time::shownDateTimeOfMillis(utcNoon.toMSecsSinceEpoch()), QStringLiteral("2 May 2024, 00:00"));
}

TEST(DateTimeTest, LocalDateOfMillisIsTheLocalCalendarDay)
{
    const ScopedTimeZone zone("NZST-12");
    EXPECT_EQ(date_time::localDateOfMillis(kMay1Noon / 1000), QDate(2024, 5, 2));
}

} // namespace
