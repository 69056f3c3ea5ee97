#include "records/meeting_record.h"

#include "app/date_time.h"
#include "records/stored_form.h"

#include <QUuid>

ActionItem::ActionItem()
    : id(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , dueDate(date_time::nowMillis())
{ }

OrderedJson ActionItem::toMap() const
{
    OrderedJson map = OrderedJson::object();
    map["id"] = stored_form::text(id);
    map["isComplete"] = isComplete;
    map["actionName"] = stored_form::text(actionName);
    map["dueDate"] = dueDate;
    map["isPriority"] = isPriority;
    return map;
}

void ActionItem::fromMap(const OrderedJson& map)
{
    using namespace stored_form;
    constexpr const char* owner = "an action item";
    id = requireString(map, "id", owner);
    isComplete = requireBool(map, "isComplete", owner);
    actionName = requireString(map, "actionName", owner);
    dueDate = requireInteger(map, "dueDate", owner);
    isPriority = requireBool(map, "isPriority", owner);
}

Meeting::Meeting()
{
    _type = RecordKind::Meeting;
    _title = QStringLiteral("Meeting");
}

void Meeting::setNotes(const QString& notes)
{
    _notes = notes;
    notifyOnUpdate();
}

QString Meeting::toJson() const
{
    OrderedJson items = OrderedJson::array();
    for (const ActionItem& item : _actionItems)
        items.push_back(item.toMap());

    OrderedJson map = toMap();
    map["agenda"] = stored_form::text(_agenda);
    map["notes"] = stored_form::text(_notes);
    map["actionItems"] = std::move(items);
    return prettyText(map);
}

void Meeting::fromJson(const QString& json)
{
    using namespace stored_form;
    const OrderedJson map = parseObject(json);
    fromMap(map);
    _agenda = optionalString(map, "agenda").value_or(_agenda);
    _notes = optionalString(map, "notes").value_or(_notes);
    if (const OrderedJson* stored = optionalArray(map, "actionItems")) {
        QList<ActionItem> items;
        for (const OrderedJson& element : *stored) {
            ActionItem item;
            item.fromMap(requireObjectElement(element, "actionItems"));
            items.append(std::move(item));
        }
        _actionItems = std::move(items);
    }
}
