#pragma once

#include <QDate>
#include <QString>

#include <optional>

// A date as a user types it to jump there: "2026-03-14", "14 Mar", "14 March 2026", "Mar 14",
// "today", "yesterday", "tomorrow", "friday" (the last one on or before today), "last friday"
// (before today), "next friday" (after today). English month and day names, any letter case.
// Absent for anything else, an impossible date included.
std::optional<QDate> parseTypedDate(const QString& text, QDate today);
