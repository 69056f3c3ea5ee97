/*
 * Converts a record set to and from a JSON object with three text members; fromJson throws on the
 * first one that does not fit.
 */
#include "core/records/record_set.h"

#include <stdexcept>

namespace {

QString requireText(const nlohmann::ordered_json& map, const char* key)
{
    const auto it = map.find(key);
    // The end check must come first, as the iterator may not be dereferenced there. An empty text
    // passes, and so do members with other keys.
    if (it == map.end() || !it->is_string())
        throw std::invalid_argument(std::string("Record set member \"") + key
                                    + "\" is missing or not a text");
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

RecordSet RecordSet::fromJson(const nlohmann::ordered_json& map)
{
    if (!map.is_object())
        throw std::invalid_argument("A record set is not a JSON object");
    RecordSet recordSet;
    recordSet.id = requireText(map, "id");
    recordSet.name = requireText(map, "name");
    recordSet.path = requireText(map, "path");
    return recordSet;
}

nlohmann::ordered_json RecordSet::toJson() const
{
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["id"] = id.toStdString();
    map["name"] = name.toStdString();
    map["path"] = path.toStdString();
    return map;
}
