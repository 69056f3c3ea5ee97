/*
 * Turns a record's stored JSON into the dates the agenda selects by. ofStoredForm drops inactive
 * forms, branches on the stored type and fills one flat vector, with addOpenItems doing the work
 * shared by meetings and projects. A member that is absent or of another type is treated as having
 * nothing to show, so a damaged form yields fewer dates rather than an error. Birthdays use a
 * yearless key from birthdayKey, and birthdayKeysOf builds the matching keys for a span of days.
 */
#include "core/records/agenda_dates.h"

#include "core/app/date_time.h"

#include <QString>
#include <QStringList>

namespace agenda_dates {
namespace {

bool boolMember(const OrderedJson& form, const char* key)
{
    const auto found = form.find(key);
    return found != form.end() && found->is_boolean() && found->get<bool>();
}

// The pointer refers into the form, so it is valid only while the form lives and is not changed;
// null means absent or not a string.
const std::string* textMember(const OrderedJson& form, const char* key)
{
    const auto found = form.find(key);
    return found != form.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

bool isActive(const OrderedJson& form)
{
    const auto found = form.find("_active");
    if (found == form.end())
        return true;
    // A boolean counts by its value and a number is active unless it is 0; a value of another type
    // leaves the record active, as a missing member does.
    return found->is_boolean() ? found->get<bool>() : !found->is_number() || found->get<double>() != 0;
}

std::string textOf(const OrderedJson& form, const char* key)
{
    const std::string* text = textMember(form, key);
    return text ? *text : std::string();
}

void addOpenItems(std::vector<AgendaDate>& dates, const OrderedJson& form, const char* key, const char* nameKey)
{
    const auto items = form.find(key);
    if (items == form.end() || !items->is_array())
        return;
    for (const auto& item : *items) {
        if (!item.is_object() || boolMember(item, "isComplete"))
            continue;
        const auto due = item.find("dueDate");
        // An item without a whole-number due date gets no entry, even when it is open.
        if (due != item.end() && due->is_number_integer())
            dates.push_back({ kItem, due->get<qint64>(), textOf(item, "id"), textOf(item, nameKey),
                              boolMember(item, "isPriority"), {} });
    }
}

} // namespace

qint64 birthdayKey(int month, int day)
{
    // 3 May gives 5 * 100 + 3 = 503. A day never reaches 100, so two different days cannot share a
    // key.
    return month * 100 + day;
}

std::vector<AgendaDate> ofStoredForm(const OrderedJson& form)
{
    std::vector<AgendaDate> dates;
    if (!form.is_object() || !isActive(form))
        return dates;
    const std::string* type = textMember(form, "_type");
    if (!type)
        return dates;
    if (*type == "task") {
        const std::string* due = textMember(form, "dueDate");
        if (due && !boolMember(form, "completed")) {
            if (const auto parsed = date_time::fromIsoText(QString::fromStdString(*due))) {
                const auto priority = form.find("priority");
                const bool first = priority != form.end() && priority->is_number() && priority->get<double>() == 1;
                // The parsed time is in microseconds and the index holds milliseconds, so 1500000
                // becomes 1500.
                dates.push_back({ kTask, parsed->microsSinceEpoch / 1000, {}, {}, first, {} });
            }
        }
    } else if (*type == "meeting") {
        addOpenItems(dates, form, "actionItems", "actionName");
    } else if (*type == "project") {
        addOpenItems(dates, form, "projectTasks", "name");
    } else if (*type == "person") {
        const std::string* birthday = textMember(form, "birthday");
        if (birthday) {
            const auto born = date_time::parseDate(QString::fromStdString(*birthday).trimmed(), date_time::kIsoDate);
            if (born && born->isValid()) {
                // As the agenda names a person: first name, then last.
                const QString name = QStringList { QString::fromStdString(textOf(form, "firstName")),
                                                   QString::fromStdString(textOf(form, "lastName")) }
                                         .join(QLatin1Char(' '))
                                         .simplified();
                // simplified() removes the stray space left when one of the names is missing. The
                // birthday text goes along because the key has lost the year.
                dates.push_back({ kBirthday, birthdayKey(born->month(), born->day()), {}, name.toStdString(), false,
                                  *birthday });
            }
        }
    }
    return dates;
}

QList<qint64> birthdayKeysOf(QDate first, int days)
{
    QList<qint64> keys;
    for (int i = 0; i < days; ++i) {
        const QDate day = first.addDays(i);
        keys.append(birthdayKey(day.month(), day.day()));
        // For 28 February 2023 both 228 and 229 are added; in 2024 the loop reaches 29 February
        // itself. The list can therefore be longer than the number of days asked for.
        if (day.month() == 2 && day.day() == 28 && !QDate::isLeapYear(day.year()))
            keys.append(birthdayKey(2, 29));
    }
    return keys;
}

} // namespace agenda_dates
