/*
 * Adds a description and notes to the base record. Setters go through updateField, and storedMap
 * and fromJson use the same two keys, so a key renamed in one must be renamed in the other.
 */
#include "core/records/org_record.h"

#include "core/records/stored_form.h"

Organization::Organization(Origin origin)
    : KSRecord(origin)
{
    _type = RecordKind::Org;
    _title = QStringLiteral("Organization");
}

void Organization::setDescription(const QString& description)
{
    updateField(_description, description);
}

void Organization::setNotes(const QString& notes)
{
    updateField(_notes, notes);
}

void Organization::takeStoredFields(KSRecord& loaded)
{
    KSRecord::takeStoredFields(loaded);
    // Unchecked cast: loaded must be an Organization, and its texts are moved out.
    auto& organization = static_cast<Organization&>(loaded);
    _description = std::move(organization._description);
    _notes = std::move(organization._notes);
}

OrderedJson Organization::storedMap() const
{
    OrderedJson map = toMap();
    map["description"] = stored_form::text(_description);
    map["notes"] = stored_form::text(_notes);
    return map;
}

void Organization::fromJson(const QString& json)
{
    fromJson(parseObject(json));
}

void Organization::fromJson(const OrderedJson& map)
{
    using namespace stored_form;
    fromMap(map);
    // A missing description keeps the present one, whereas notes are required.
    _description = optionalString(map, "description").value_or(_description);
    _notes = requireString(map, "notes");
}
