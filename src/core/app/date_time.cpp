#include "core/app/date_time.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

namespace date_time {
namespace {

std::function<qint64()>& clockOverride()
{
    static std::function<qint64()> clock;
    return clock;
}

const QLocale& englishLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

qint64 floorDiv(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

// A wall-clock time that falls into a daylight-saving gap does not exist; it is moved forward by
// the length of the gap (02:30 becomes 03:30) instead of being rejected, so that a stored date
// stays readable in every time zone.
QDateTime localDateTime(const QDate& date, const QTime& time)
{
    QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid())
        return local;
    const QDateTime asUtc(date, time, Qt::UTC);
    constexpr qint64 kDayMillis = qint64(24) * 60 * 60 * 1000;
    const QDateTime dayBefore
        = QDateTime::fromMSecsSinceEpoch(asUtc.toMSecsSinceEpoch() - kDayMillis, Qt::LocalTime);
    const qint64 offsetBeforeGap = dayBefore.offsetFromUtc() * qint64(1000);
    return QDateTime::fromMSecsSinceEpoch(asUtc.toMSecsSinceEpoch() - offsetBeforeGap, Qt::LocalTime);
}

} // namespace

qint64 nowMicros()
{
    if (const auto& clock = clockOverride())
        return clock();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 nowMillis()
{
    return floorDiv(nowMicros(), 1000);
}

void setClock(std::function<qint64()> microsClock)
{
    clockOverride() = std::move(microsClock);
}

LocalDateTime LocalDateTime::now()
{
    return { nowMicros() };
}

LocalDateTime LocalDateTime::fromQDateTime(const QDateTime& dateTime)
{
    return { dateTime.toMSecsSinceEpoch() * 1000 };
}

LocalDateTime LocalDateTime::startOfDay(const QDate& date)
{
    return fromQDateTime(date.startOfDay(Qt::LocalTime));
}

QDateTime LocalDateTime::toQDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(floorDiv(microsSinceEpoch, 1000), Qt::LocalTime);
}

QDate LocalDateTime::date() const
{
    return toQDateTime().date();
}

int LocalDateTime::microsecondPart() const
{
    return static_cast<int>(microsSinceEpoch - floorDiv(microsSinceEpoch, 1000) * 1000);
}

namespace {

// Every log line asks for its time: localtime_r follows the zone of the program's last tzset
// without reading the zone file again each time, as Qt's conversion does. Years outside the span
// every system handles alike are left to Qt.
std::optional<QString> quickIsoText(qint64 micros)
{
    const qint64 seconds = floorDiv(micros, 1'000'000);
    const auto fraction = static_cast<int>(micros - seconds * 1'000'000);
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts {};
    if (!localtime_r(&time, &parts) || parts.tm_year + 1900 < 1970 || parts.tm_year + 1900 > 2037)
        return std::nullopt;
    char text[40];
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", parts.tm_year + 1900,
                               parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                               fraction / 1000);
    if (fraction % 1000 != 0)
        length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "%03d",
                                fraction % 1000);
    return QString::fromLatin1(text, length);
}

long utcOffsetAt(std::time_t seconds)
{
    std::tm parts {};
    return localtime_r(&seconds, &parts) ? parts.tm_gmtoff : std::numeric_limits<long>::min();
}

// The seconds since the epoch of a wall-clock time, found with localtime_r for the reason above
// (Qt's conversion goes through mktime, which reads the zone file's state on every call). Only where
// one offset holds from a day before to a day after: a time near a change of offset (a gap or an
// hour that comes twice) is left to Qt, as are the years outside the common span.
std::optional<qint64> quickLocalSeconds(const QDate& date, const QTime& time)
{
    if (date.year() < 1971 || date.year() > 2037)
        return std::nullopt;
    constexpr qint64 kUnixEpochJulianDay = 2440588;
    constexpr qint64 kDaySeconds = 24 * 60 * 60;
    const qint64 asUtc = (date.toJulianDay() - kUnixEpochJulianDay) * kDaySeconds + time.msecsSinceStartOfDay() / 1000;
    const long offset = utcOffsetAt(static_cast<std::time_t>(asUtc - kDaySeconds));
    if (offset == std::numeric_limits<long>::min() || utcOffsetAt(static_cast<std::time_t>(asUtc + kDaySeconds)) != offset
        || utcOffsetAt(static_cast<std::time_t>(asUtc - offset)) != offset)
        return std::nullopt;
    return asUtc - offset;
}

} // namespace

QString toIsoText(const LocalDateTime& value)
{
    if (auto text = quickIsoText(value.microsSinceEpoch))
        return *text;
    const QDateTime local = value.toQDateTime();
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (const int micros = value.microsecondPart(); micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<LocalDateTime> fromIsoText(const QString& text)
{
    // Date, optional time with optional fraction of up to nine digits, optional zone.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hour = match.captured(4).isEmpty() ? 0 : match.captured(4).toInt();
    const int minute = match.captured(5).isEmpty() ? 0 : match.captured(5).toInt();
    const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
    const QTime time(hour, minute, second);
    if (!time.isValid())
        return std::nullopt;
    const QString fraction = match.captured(7).leftJustified(6, QLatin1Char('0')).left(6);
    const qint64 fractionMicros = fraction.toLongLong();

    QDateTime dateTime;
    const QString zone = match.captured(8);
    if (zone.isEmpty()) {
        if (const auto seconds = quickLocalSeconds(date, time))
            return LocalDateTime { *seconds * 1'000'000 + fractionMicros };
        dateTime = localDateTime(date, time);
    } else if (zone == QLatin1String("Z")) {
        dateTime = QDateTime(date, time, Qt::UTC);
    } else {
        QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (minutes > 59)
            return std::nullopt;
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        dateTime = QDateTime(date, time, QTimeZone(sign * (hours * 3600 + minutes * 60)));
    }
    if (!dateTime.isValid())
        return std::nullopt;
    return LocalDateTime { dateTime.toMSecsSinceEpoch() * 1000 + fractionMicros };
}

QString formatDate(const QDate& date, const char* pattern)
{
    return englishLocale().toString(date, QString::fromLatin1(pattern));
}

QString formatDateTime(const QDateTime& dateTime, const char* pattern)
{
    return englishLocale().toString(dateTime, QString::fromLatin1(pattern));
}

QString shownDate(const QDate& date)
{
    return formatDate(date, kShownDate);
}

QString shownDateTime(const QDateTime& dateTime)
{
    return formatDateTime(dateTime.toLocalTime(), kShownDateTime);
}

QString shownDateOfMillis(qint64 millis)
{
    return shownDate(localDateOfMillis(millis));
}

QString shownDateTimeOfMillis(qint64 millis)
{
    return shownDateTime(QDateTime::fromMSecsSinceEpoch(millis));
}

std::optional<QDate> parseDate(const QString& text, const char* pattern)
{
    const QDate date = englishLocale().toDate(text.trimmed(), QString::fromLatin1(pattern));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QDate localDateOfMillis(qint64 millis)
{
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime).date();
}

} // namespace date_time
