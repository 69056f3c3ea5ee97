#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The program's clock and its date texts. Times are held as microseconds since the Unix epoch
// where sub-millisecond precision matters (log lines, completion dates) and as milliseconds
// where the stored form says so (record and link timestamps).
namespace date_time {

qint64 nowMicros();
qint64 nowMillis();

// Replaces the system clock (microseconds since the epoch); an empty function restores it.
void setClock(std::function<qint64()> microsClock);

// A local date and time with microsecond precision.
struct LocalDateTime
{
    qint64 microsSinceEpoch = 0;

    static LocalDateTime now();
    static LocalDateTime fromMicros(qint64 micros) { return { micros }; }
    static LocalDateTime fromQDateTime(const QDateTime& dateTime);
    static LocalDateTime startOfDay(const QDate& date);

    QDateTime toQDateTime() const;
    QDate date() const;
    int microsecondPart() const;
    auto operator<=>(const LocalDateTime&) const = default;
};

// "2024-05-01T09:30:00.123456", or "2024-05-01T09:30:00.123" when the microseconds are zero.
QString toIsoText(const LocalDateTime& value);
// Parses an ISO 8601 date-time text; a text without a zone is local time. Absent when it does not parse.
std::optional<LocalDateTime> fromIsoText(const QString& text);

// Patterns; month names are English whatever the system locale. Every date shown to the user has
// the medium form, "15 Dec 2026", or "15 Dec 2026, 14:05" where the time matters; the ISO form is
// for what is stored and typed.
inline constexpr const char* kShownDate = "d MMM yyyy";
inline constexpr const char* kShownDateTime = "d MMM yyyy, HH:mm";
inline constexpr const char* kIsoDate = "yyyy-MM-dd";

QString formatDate(const QDate& date, const char* pattern);
QString formatDateTime(const QDateTime& dateTime, const char* pattern);
std::optional<QDate> parseDate(const QString& text, const char* pattern);

QString shownDate(const QDate& date);
QString shownDateTime(const QDateTime& dateTime);
// A milliseconds-since-epoch timestamp as a local date, or date and time.
QString shownDateOfMillis(qint64 millis);
QString shownDateTimeOfMillis(qint64 millis);

// Local calendar date of a milliseconds-since-epoch timestamp.
QDate localDateOfMillis(qint64 millis);

} // namespace date_time
