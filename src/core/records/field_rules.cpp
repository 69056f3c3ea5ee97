/*
 * Checks values against the ranges the constants in the header set, and words the refusal. The
 * problem functions share one convention: nullopt means accepted, and a text is the sentence to
 * show the user.
 */
#include "core/records/field_rules.h"

#include "core/app/date_time.h"

namespace field_rules {

QString priorityLabel(int priority)
{
    switch (priority) {
    case 1:
        return QStringLiteral("1 – High");
    case 2:
        return QStringLiteral("2 – Medium");
    case 3:
        return QStringLiteral("3 – Low");
    default:
        return QString::number(priority);
    }
}

std::optional<QString> journalDayProblem(const QDate& day)
{
    // Both end days are allowed. An invalid date is refused with the same sentence as one out of
    // range.
    if (day.isValid() && day >= kFirstJournalDay && day <= kLastJournalDay)
        return std::nullopt;
    return QStringLiteral("A journal day lies between %1 and %2")
        .arg(date_time::formatDate(kFirstJournalDay, date_time::kIsoDate),
             date_time::formatDate(kLastJournalDay, date_time::kIsoDate));
}

bool isNotesField(const QString& field)
{
    return field == QStringLiteral("notes");
}

bool isDateField(const QString& kind, const QString& field)
{
    return kind == RecordKind::Task
        && (field == QStringLiteral("dueDate") || field == QStringLiteral("completedDate"));
}

// Only a task's priority, duration and due date have rules here; any other kind or field reaches
// the final nullopt and passes.
std::optional<QString> valueProblem(const QString& kind, const QString& field, const OrderedJson& value)
{
    if (kind == RecordKind::Task && field == QStringLiteral("priority")) {
        // The type test comes first because get would throw on a string. A fraction such as 2.5 is
        // refused, and so is 2.0, which JSON holds as a floating-point number.
        if (value.is_number_integer() && value.get<qint64>() >= kHighestPriority
            && value.get<qint64>() <= kLowestPriority)
            return std::nullopt;
        return QStringLiteral("priority is 1 (High), 2 (Medium) or 3 (Low)");
    }
    if (kind == RecordKind::Task && field == QStringLiteral("estimatedDurationDays")) {
        if (value.is_number_integer() && value.get<qint64>() >= 0 && value.get<qint64>() <= kMaxDurationDays)
            return std::nullopt;
        return QStringLiteral("estimatedDurationDays is a whole number of days from 0 to %1")
            .arg(kMaxDurationDays);
    }
    // Only text is checked for its range; a due date of another type, null included, passes here.
    if (isDateField(kind, field) && field == QStringLiteral("dueDate") && value.is_string()) {
        const auto due = date_time::fromIsoText(QString::fromStdString(value.get<std::string>()));
        // Text that cannot be read as a date gets the same answer as a day out of range.
        // 2100-01-01 is still accepted, 2100-01-02 is not.
        if (due && due->date() >= kFirstDueDate && due->date() <= kLastDueDate)
            return std::nullopt;
        return QStringLiteral("dueDate is a day from %1 to %2 (YYYY-MM-DD), or empty for none")
            .arg(date_time::formatDate(kFirstDueDate, date_time::kIsoDate),
                 date_time::formatDate(kLastDueDate, date_time::kIsoDate));
    }
    return std::nullopt;
}

} // namespace field_rules
