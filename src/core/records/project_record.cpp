#include "records/project_record.h"

#include "app/date_time.h"
#include "records/stored_form.h"

#include <QUuid>

ProjectTask::ProjectTask()
    : id(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , dueDate(date_time::nowMillis())
{ }

OrderedJson ProjectTask::toMap() const
{
    OrderedJson map = OrderedJson::object();
    map["id"] = stored_form::text(id);
    map["isComplete"] = isComplete;
    map["name"] = stored_form::text(name);
    map["dueDate"] = dueDate;
    map["isPriority"] = isPriority;
    return map;
}

void ProjectTask::fromMap(const OrderedJson& map)
{
    using namespace stored_form;
    constexpr const char* owner = "a project task";
    id = requireString(map, "id", owner);
    isComplete = requireBool(map, "isComplete", owner);
    name = requireString(map, "name", owner);
    dueDate = requireInteger(map, "dueDate", owner);
    isPriority = requireBool(map, "isPriority", owner);
}

Project::Project()
{
    _type = RecordKind::Project;
    _title = QStringLiteral("Project");
}

void Project::setDescription(const QString& description)
{
    _description = description;
    notifyOnUpdate();
}

void Project::setNotes(const QString& notes)
{
    _notes = notes;
    notifyOnUpdate();
}

QString Project::toJson() const
{
    OrderedJson tasks = OrderedJson::array();
    for (const ProjectTask& task : _projectTasks)
        tasks.push_back(task.toMap());

    OrderedJson map = toMap();
    map["completed"] = _completed;
    map["description"] = stored_form::text(_description);
    map["notes"] = stored_form::text(_notes);
    map["projectTasks"] = std::move(tasks);
    return prettyText(map);
}

void Project::fromJson(const QString& json)
{
    using namespace stored_form;
    const OrderedJson map = parseObject(json);
    fromMap(map);
    _completed = optionalBool(map, "completed").value_or(_completed);
    _description = optionalString(map, "description").value_or(_description);
    _notes = requireString(map, "notes");
    if (const OrderedJson* stored = optionalArray(map, "projectTasks")) {
        QList<ProjectTask> tasks;
        for (const OrderedJson& element : *stored) {
            ProjectTask task;
            task.fromMap(requireObjectElement(element, "projectTasks"));
            tasks.append(std::move(task));
        }
        _projectTasks = std::move(tasks);
    }
}
