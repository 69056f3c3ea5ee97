#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// A named directory of records.
struct RecordSet
{
    QString id;
    QString name;
    QString path;

    // Throws std::invalid_argument when one of the three texts is missing or not a text.
    static RecordSet fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    bool operator==(const RecordSet&) const = default;
};
