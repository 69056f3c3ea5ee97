/*
 * Sets TZ through Qt and calls tzset after each change so that the C library takes it up.
 */
#include "scoped_time_zone.h"

#include <QtGlobal>

#include <ctime>

ScopedTimeZone::ScopedTimeZone(const char* zone)
    : _hadZone(qEnvironmentVariableIsSet("TZ"))
    , _previous(qgetenv("TZ"))
{
    qputenv("TZ", zone);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    // An unset TZ is not the same as an empty one.
    if (_hadZone)
        qputenv("TZ", _previous);
    else
        qunsetenv("TZ");
    tzset();
}
