#pragma once

#include "core/records/ks_record.h"

#include <QDate>
#include <QString>

#include <optional>

// What the cards let a user enter in each field, so that orlyth-cli refuses what a card could not
// show and the cards offer the same ranges.
namespace field_rules {

inline constexpr int kHighestPriority = 1;
inline constexpr int kLowestPriority = 3;
// "1 – High", "2 – Medium", "3 – Low"; the bare number for anything else.
QString priorityLabel(int priority);

inline constexpr int kMaxDurationDays = 36500;

// The days a record can belong to and a task can be due on.
inline const QDate kFirstJournalDay { 1900, 1, 1 };
inline const QDate kLastJournalDay { 2100, 12, 31 };
inline const QDate kFirstDueDate { 2000, 1, 1 };
inline const QDate kLastDueDate { 2100, 1, 1 };
// Whether the day is one the journal can show; otherwise a sentence naming the allowed days.
std::optional<QString> journalDayProblem(const QDate& day);

// The fields that hold a notes document rather than plain text.
bool isNotesField(const QString& field);
// The fields of the kind that hold a date (a task's due and completion dates).
bool isDateField(const QString& kind, const QString& field);

// Why the value cannot be stored in the field of the kind, naming the field and the allowed values;
// nothing when it can. Types are checked by the stored form itself.
std::optional<QString> valueProblem(const QString& kind, const QString& field, const OrderedJson& value);

} // namespace field_rules
