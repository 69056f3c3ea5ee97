/*
 * Adds a single notes text to the base record, written by storedMap and read back by fromJson
 * under the same key.
 */
#include "core/records/note_record.h"

#include "core/records/stored_form.h"

Note::Note(Origin origin)
    : KSRecord(origin)
{
    _type = RecordKind::Note;
    _title = QStringLiteral("Note");
}

void Note::setNotes(const QString& notes)
{
    updateField(_notes, notes);
}

void Note::takeStoredFields(KSRecord& loaded)
{
    KSRecord::takeStoredFields(loaded);
    _notes = std::move(static_cast<Note&>(loaded)._notes);
}

OrderedJson Note::storedMap() const
{
    OrderedJson map = toMap();
    map["notes"] = stored_form::text(_notes);
    return map;
}

void Note::fromJson(const QString& json)
{
    fromJson(parseObject(json));
}

void Note::fromJson(const OrderedJson& map)
{
    fromMap(map);
    // There is no fallback to the present text here, unlike in Meeting: a note must bring its
    // notes member.
    _notes = stored_form::requireString(map, "notes");
}
