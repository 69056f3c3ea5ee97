#pragma once

#include <QString>

// The main window's title while the named record set is open; the same at start and after a switch.
inline QString windowTitleFor(const QString& recordSetName)
{
    return QStringLiteral("Orlyth — ") + recordSetName;
}
