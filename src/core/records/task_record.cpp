#include "core/records/task_record.h"

#include "core/records/stored_form.h"

namespace {

OrderedJson dateValue(const Task::OptionalDateTime& value)
{
    if (!value)
        return nullptr;
    return stored_form::text(date_time::toIsoText(*value));
}

// Missing and null both mean no date.
Task::OptionalDateTime readDate(const OrderedJson& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        stored_form::fail(key, nullptr, "is not a date text or null");
    auto parsed = date_time::fromIsoText(QString::fromStdString(it->get<std::string>()));
    if (!parsed)
        stored_form::fail(key, nullptr, "is not a valid date text");
    return parsed;
}

} // namespace

Task::Task(Origin origin)
    : KSRecord(origin)
{
    _type = RecordKind::Task;
    _title = QStringLiteral("Task");
}

void Task::setCompleted(bool completed)
{
    _completed = completed;
    notifyOnUpdate();
}

void Task::setCompletedDate(OptionalDateTime completedDate)
{
    _completedDate = completedDate;
    notifyOnUpdate();
}

void Task::setDueDate(OptionalDateTime dueDate)
{
    _dueDate = dueDate;
    notifyOnUpdate();
}

void Task::setPriority(int priority)
{
    _priority = priority;
    notifyOnUpdate();
}

void Task::setEstimatedDurationDays(int days)
{
    _estimatedDurationDays = days;
    notifyOnUpdate();
}

void Task::setDescription(const QString& description)
{
    _description = description;
    notifyOnUpdate();
}

void Task::setNotes(const QString& notes)
{
    _notes = notes;
    notifyOnUpdate();
}

OrderedJson Task::storedMap() const
{
    using stored_form::text;
    OrderedJson map = toMap();
    map["completed"] = _completed;
    map["dueDate"] = dateValue(_dueDate);
    map["notes"] = text(_notes);
    map["priority"] = _priority;
    map["completedDate"] = dateValue(_completedDate);
    map["estimatedDurationDays"] = _estimatedDurationDays;
    map["description"] = text(_description);
    return map;
}

void Task::fromJson(const QString& json)
{
    using namespace stored_form;
    const OrderedJson map = parseObject(json);
    fromMap(map);
    _completed = requireBool(map, "completed");
    _dueDate = readDate(map, "dueDate");
    _notes = requireString(map, "notes");
    // A stored 0 stands for the default priority.
    const int priority = requireInt(map, "priority");
    _priority = priority == 0 ? 3 : priority;
    _completedDate = readDate(map, "completedDate");
    _estimatedDurationDays = optionalInt(map, "estimatedDurationDays").value_or(_estimatedDurationDays);
    _description = optionalString(map, "description").value_or(_description);
}
