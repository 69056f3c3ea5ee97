/*
 * Adds agenda, notes and action items to the base record. The setters go through updateField,
 * storedMap writes the three fields under fixed keys, and fromJson reads them back from the same
 * keys, its text form parsing first and handing over to the map form.
 */
#include "core/records/meeting_record.h"

#include "core/records/stored_form.h"

Meeting::Meeting(Origin origin)
    : KSRecord(origin)
{
    _type = RecordKind::Meeting;
    _title = QStringLiteral("Meeting");
}

void Meeting::setNotes(const QString& notes)
{
    updateField(_notes, notes);
}

void Meeting::setAgenda(const QString& agenda)
{
    updateField(_agenda, agenda);
}

void Meeting::setActionItems(const QList<ActionItem>& items)
{
    updateField(_actionItems, items);
}

void Meeting::takeStoredFields(KSRecord& loaded)
{
    KSRecord::takeStoredFields(loaded);
    // The cast is unchecked, so loaded must really be a Meeting; its fields are moved out and
    // should not be read afterwards.
    auto& meeting = static_cast<Meeting&>(loaded);
    _agenda = std::move(meeting._agenda);
    _notes = std::move(meeting._notes);
    _actionItems = std::move(meeting._actionItems);
}

OrderedJson Meeting::storedMap() const
{
    OrderedJson map = toMap();
    map["agenda"] = stored_form::text(_agenda);
    map["notes"] = stored_form::text(_notes);
    map["actionItems"] = ActionItem::listToJson(_actionItems);
    return map;
}

void Meeting::fromJson(const QString& json)
{
    fromJson(parseObject(json));
}

void Meeting::fromJson(const OrderedJson& map)
{
    using namespace stored_form;
    fromMap(map);
    // When the map yields no agenda, the present one stays; notes work the same way.
    _agenda = optionalString(map, "agenda").value_or(_agenda);
    _notes = optionalString(map, "notes").value_or(_notes);
    _actionItems = ActionItem::listFrom(map, "actionItems", _actionItems);
}
