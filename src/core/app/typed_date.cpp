/*
 * Parses a typed date by trying a fixed series of forms: the three relative words, the ISO form,
 * day before month, month before day, and last a weekday. The text is first trimmed, reduced to
 * single spaces and lowercased, which is why the patterns and name tables need only lowercase and
 * one space. The caller passes in today, so the result depends on the arguments alone.
 */
#include "core/app/typed_date.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// 1 to 12 for a month name or its first three letters; 0 otherwise.
int monthNumber(const QString& word)
{
    static const QStringList names { "january", "february", "march",     "april",   "may",      "june",
                                     "july",    "august",   "september", "october", "november", "december" };
    for (int i = 0; i < names.size(); ++i) {
        // Longer prefixes match as well, so "sept" gives 9. Three letters are the minimum because
        // they already tell the months apart, while "ma" would fit both March and May.
        if (word.size() >= 3 && names[i].startsWith(word))
            return i + 1;
    }
    return 0;
}

// 1 (Monday) to 7 for a day name or its first three letters; 0 otherwise.
int weekdayNumber(const QString& word)
{
    static const QStringList names { "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday" };
    for (int i = 0; i < names.size(); ++i) {
        if (word.size() >= 3 && names[i].startsWith(word))
            return i + 1;
    }
    return 0;
}

std::optional<QDate> validDate(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> relativeWeekday(const QString& qualifier, int weekday, QDate today)
{
    // Days since that weekday last occurred, 0 to 6; adding 7 keeps the remainder from going
    // negative. On a Wednesday (3), "friday" (5) gives (3 - 5 + 7) % 7 = 5 days back.
    const int back = (today.dayOfWeek() - weekday + 7) % 7;
    if (qualifier.isEmpty())
        return today.addDays(-back);
    // When today is that weekday, "last" and "next" move a full week, so neither ever returns
    // today.
    if (qualifier == QLatin1String("last"))
        return today.addDays(back == 0 ? -7 : -back);
    if (qualifier == QLatin1String("next")) {
        const int ahead = (weekday - today.dayOfWeek() + 7) % 7;
        return today.addDays(ahead == 0 ? 7 : ahead);
    }
    return std::nullopt;
}

} // namespace

std::optional<QDate> parseTypedDate(const QString& text, QDate today)
{
    const QString typed = text.simplified().toLower();
    if (typed == QLatin1String("today"))
        return today;
    if (typed == QLatin1String("yesterday"))
        return today.addDays(-1);
    if (typed == QLatin1String("tomorrow"))
        return today.addDays(1);

    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    if (const auto match = iso.match(typed); match.hasMatch())
        return validDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());

    static const QRegularExpression dayMonth(QStringLiteral("^(\\d{1,2}) ([a-z]+)\\.?(?: (\\d{4}))?$"));
    if (const auto match = dayMonth.match(typed); match.hasMatch()) {
        const int month = monthNumber(match.captured(2));
        // A date typed without a year falls in today's year, even if that day is long past or far
        // ahead.
        const int year = match.captured(3).isEmpty() ? today.year() : match.captured(3).toInt();
        // An unknown month word ends the parse here, as no later pattern could match text with a
        // day number.
        return month ? validDate(year, month, match.captured(1).toInt()) : std::nullopt;
    }
    static const QRegularExpression monthDay(QStringLiteral("^([a-z]+)\\.? (\\d{1,2}),?(?: (\\d{4}))?$"));
    if (const auto match = monthDay.match(typed); match.hasMatch()) {
        const int month = monthNumber(match.captured(1));
        const int year = match.captured(3).isEmpty() ? today.year() : match.captured(3).toInt();
        return month ? validDate(year, month, match.captured(2).toInt()) : std::nullopt;
    }

    static const QRegularExpression weekday(QStringLiteral("^(?:(last|next) )?([a-z]+)$"));
    if (const auto match = weekday.match(typed); match.hasMatch()) {
        if (const int day = weekdayNumber(match.captured(2)))
            return relativeWeekday(match.captured(1), day, today);
    }
    return std::nullopt;
}
