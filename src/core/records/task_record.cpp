/*
 * Holds a task's fields and moves them to and from the stored JSON form. The setters pass each
 * change through updateField, while fromJson and takeStoredFields assign the fields directly.
 * storedMap and fromJson must agree on member names and on how a missing date is written, since
 * one reads what the other produced.
 */
#include "core/records/task_record.h"

#include "core/records/stored_form.h"

namespace {

OrderedJson dateValue(const Task::OptionalDateTime& value)
{
    // No date is written as an explicit JSON null, which readDate turns back into no date.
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
    // A text that does not parse is an error and is not treated as no date.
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
    updateField(_completed, completed);
}

void Task::setCompletedDate(OptionalDateTime completedDate)
{
    updateField(_completedDate, completedDate);
}

void Task::setDueDate(OptionalDateTime dueDate)
{
    updateField(_dueDate, dueDate);
}

void Task::setPriority(int priority)
{
    updateField(_priority, priority);
}

void Task::setEstimatedDurationDays(int days)
{
    updateField(_estimatedDurationDays, days);
}

void Task::setDescription(const QString& description)
{
    updateField(_description, description);
}

void Task::setNotes(const QString& notes)
{
    updateField(_notes, notes);
}

// The loaded record must be a Task, as the cast is unchecked. Its texts are moved out, so it
// should not be read afterwards. A new stored field has to be added here as well as in storedMap
// and fromJson.
void Task::takeStoredFields(KSRecord& loaded)
{
    KSRecord::takeStoredFields(loaded);
    auto& task = static_cast<Task&>(loaded);
    _completed = task._completed;
    _dueDate = task._dueDate;
    _notes = std::move(task._notes);
    _priority = task._priority;
    _completedDate = task._completedDate;
    _estimatedDurationDays = task._estimatedDurationDays;
    _description = std::move(task._description);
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
    fromJson(parseObject(json));
}

void Task::fromJson(const OrderedJson& map)
{
    using namespace stored_form;
    fromMap(map);
    _completed = requireBool(map, "completed");
    _dueDate = readDate(map, "dueDate");
    _notes = requireString(map, "notes");
    // A stored 0 stands for the default priority.
    const int priority = requireInt(map, "priority");
    // Only 0 is replaced, so a task stored with 0 is written back with 3; other values are kept as
    // read.
    _priority = priority == 0 ? 3 : priority;
    _completedDate = readDate(map, "completedDate");
    // These two members may be absent; the field then keeps its current value, which in a new Task
    // is 0 days and an empty description.
    _estimatedDurationDays = optionalInt(map, "estimatedDurationDays").value_or(_estimatedDurationDays);
    _description = optionalString(map, "description").value_or(_description);
}
