#pragma once

#include <QByteArray>

// Sets the process time zone (the TZ variable, a POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3"
// so that no zone database is needed) and restores the previous one when it goes away.
class ScopedTimeZone final
{
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool _hadZone;
    QByteArray _previous;
};
