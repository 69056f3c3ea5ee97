#pragma once

#include "core/records/ks_record.h"

#include <QDate>
#include <QList>

#include <string>
#include <vector>

// What the agenda selects a record by and shows of it, kept in the index beside its searchable text
// so the agenda needs no entry file: the open due dates of an active task, of an active meeting's
// action items and of an active project's tasks, and an active person's birthday.
namespace agenda_dates {

inline const std::string kTask = "task";
inline const std::string kItem = "item";
inline const std::string kBirthday = "birthday";

struct AgendaDate
{
    // kTask, kItem or kBirthday.
    std::string kind;
    // Milliseconds since the epoch for a due date; birthdayKey's month and day for a birthday.
    qint64 value = 0;
    // An item's own id; empty for a task and a birthday.
    std::string item;
    // An item's name, or a person's name ("Ada Holt"); empty for a task, whose title is its record's.
    std::string title;
    // A task of the first priority, or an item marked as a priority.
    bool priority = false;
    // A birthday as stored ("1987-05-03"), which gives the age.
    std::string born;
    bool operator==(const AgendaDate&) const = default;
};

qint64 birthdayKey(int month, int day);

// The agenda's dates of a stored form; none for an archived record, a completed task or item, and
// members that are missing or not of their type.
std::vector<AgendaDate> ofStoredForm(const OrderedJson& form);

// The birthday keys of the days from `first` on, `days` of them; 29 February joins 28 February of a
// year without it, where such a birthday is kept.
QList<qint64> birthdayKeysOf(QDate first, int days);

} // namespace agenda_dates
