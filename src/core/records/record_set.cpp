#include "records/record_set.h"

#include <stdexcept>

namespace {

QString requiredText(const nlohmann::ordered_json& map, const char* key)
{
    if (!map.is_object() || !map.contains(key) || !map[key].is_string())
        throw std::invalid_argument(std::string("record set member \"") + key + "\" is missing or not a text");
    return QString::fromStdString(map[key].get<std::string>());
}

} // namespace

RecordSet RecordSet::fromJson(const nlohmann::ordered_json& map)
{
    return { requiredText(map, "id"), requiredText(map, "name"), requiredText(map, "path") };
}

nlohmann::ordered_json RecordSet::toJson() const
{
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["id"] = id.toStdString();
    map["name"] = name.toStdString();
    map["path"] = path.toStdString();
    return map;
}
