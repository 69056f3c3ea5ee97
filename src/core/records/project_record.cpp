/*
 * Adds a completed flag, description, notes and embedded tasks to the base record. Edits go
 * through updateField; storedMap and fromJson mirror each other key by key, and takeStoredFields
 * carries over the same four fields, so a new stored field has to be added to all three.
 */
#include "core/records/project_record.h"

#include "core/records/stored_form.h"

Project::Project(Origin origin)
    : KSRecord(origin)
{
    _type = RecordKind::Project;
    _title = QStringLiteral("Project");
}

void Project::setCompleted(bool completed)
{
    updateField(_completed, completed);
}

void Project::setDescription(const QString& description)
{
    updateField(_description, description);
}

void Project::setProjectTasks(const QList<ProjectTask>& tasks)
{
    updateField(_projectTasks, tasks);
}

void Project::setNotes(const QString& notes)
{
    updateField(_notes, notes);
}

void Project::takeStoredFields(KSRecord& loaded)
{
    KSRecord::takeStoredFields(loaded);
    // Unchecked cast: loaded must be a Project. Its texts and task list are moved out.
    auto& project = static_cast<Project&>(loaded);
    _completed = project._completed;
    _description = std::move(project._description);
    _notes = std::move(project._notes);
    _projectTasks = std::move(project._projectTasks);
}

OrderedJson Project::storedMap() const
{
    OrderedJson map = toMap();
    map["completed"] = _completed;
    map["description"] = stored_form::text(_description);
    map["notes"] = stored_form::text(_notes);
    map["projectTasks"] = ProjectTask::listToJson(_projectTasks);
    return map;
}

void Project::fromJson(const QString& json)
{
    fromJson(parseObject(json));
}

void Project::fromJson(const OrderedJson& map)
{
    using namespace stored_form;
    fromMap(map);
    // A missing completed or description keeps the present value, so a new project stays not
    // completed; notes have no such fallback.
    _completed = optionalBool(map, "completed").value_or(_completed);
    _description = optionalString(map, "description").value_or(_description);
    _notes = requireString(map, "notes");
    _projectTasks = ProjectTask::listFrom(map, "projectTasks", _projectTasks);
}
