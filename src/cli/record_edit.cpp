/*
 * Turns the options of an edit command into a RecordEdit and applies it to a record.
 * fromInvocation checks the options against each other without needing a record; applyTo then
 * works on a copy of the record's stored JSON, sets the fields there, builds a new record from it
 * and applies links, title and active state to that. The record passed in is not changed, and a
 * refused edit throws UsageError before a result is returned.
 */
#include "cli/record_edit.h"

#include "core/app/date_time.h"
#include "core/records/field_rules.h"
#include "core/records/notes_document.h"
#include "core/records/person_record.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

std::string text(const QString& value)
{
    return value.toStdString();
}

// Being noreturn lets callers such as dateValue end in a refusal without returning a value.
[[noreturn]] void refuse(const QString& message)
{
    throw UsageError(message.toStdString());
}

// The members a kind adds to the common ones; those starting with "_" belong to every record.
QStringList settableFields(const OrderedJson& form)
{
    // Lists, objects and nulls are left out. Null date fields are settable all the same; setField
    // adds them itself, since only it knows the kind.
    QStringList fields;
    for (const auto& [key, value] : form.items()) {
        if (!key.starts_with('_') && (value.is_string() || value.is_number() || value.is_boolean()))
            fields.append(QString::fromStdString(key));
    }
    return fields;
}

// The JSON type of the stored value decides how the text is read, so an edit cannot change a
// field's type: "7" stays text in a text field and becomes 7 in a whole-number field, where "2.5"
// is refused.
OrderedJson typedValue(const QString& field, const OrderedJson& current, const QString& value)
{
    if (current.is_string())
        return text(value);
    if (current.is_boolean()) {
        if (value != QStringLiteral("true") && value != QStringLiteral("false"))
            refuse(QStringLiteral("%1 holds true or false, not \"%2\"").arg(field, value));
        return value == QStringLiteral("true");
    }
    bool ok = false;
    if (current.is_number_integer()) {
        const qint64 number = value.toLongLong(&ok);
        if (!ok)
            refuse(QStringLiteral("%1 holds a whole number, not \"%2\"").arg(field, value));
        return number;
    }
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        refuse(QStringLiteral("%1 holds a number, not \"%2\"").arg(field, value));
    return number;
}

// A date field takes a day (YYYY-MM-DD, stored as its midnight) or a whole date text; empty for none.
OrderedJson dateValue(const QString& field, const QString& value)
{
    if (value.isEmpty())
        return nullptr;
    // A plain day is tried first. Both forms are written back through toIsoText, so the stored
    // text has one format however it was typed.
    if (const auto day = date_time::parseDate(value, date_time::kIsoDate))
        return text(date_time::toIsoText(date_time::LocalDateTime::startOfDay(*day)));
    if (const auto moment = date_time::fromIsoText(value))
        return text(date_time::toIsoText(*moment));
    refuse(QStringLiteral("%1 holds a day as YYYY-MM-DD, or nothing, not \"%2\"").arg(field, value));
}

OrderedJson notesValue(const QString& value, bool asDocument)
{
    if (!asDocument)
        return text(notes_document::fromPlainText(value));
    // Parsed only to check it; the document is stored exactly as given.
    try {
        notes_document::parse(value);
    } catch (const NotesFormatError& e) {
        refuse(QStringLiteral("notes-json is not a notes document: %1").arg(QString::fromUtf8(e.what())));
    }
    return text(value);
}

// Sets one field of the form, or refuses. The checks run from the name to the value, so the
// message names the first thing wrong: reserved name, unknown field, unsettable field, then a bad
// value.
void setField(OrderedJson& form, const QString& kind, QString field, const QString& value)
{
    // notes-json=DOCUMENT takes a notes document as it is; notes=TEXT makes one of plain text.
    const bool asDocument = field.endsWith(QStringLiteral("-json"));
    if (asDocument) {
        // Drops the five characters of "-json", so "notes-json" becomes "notes".
        field.chop(5);
        if (!field_rules::isNotesField(field))
            refuse(QStringLiteral("Only notes take a notes document (notes-json=...), not %1").arg(field));
    }
    const std::string key = text(field);
    if (key.starts_with('_')) {
        refuse(QStringLiteral("%1 belongs to every record and is not set with --set; use --title, --archive "
                              "or --restore")
                   .arg(field));
    }
    // An unset date is stored as null and has no type to go by, so it is added to the settable
    // fields by its name.
    QStringList fields = settableFields(form);
    for (const auto& [member, stored] : form.items()) {
        if (stored.is_null() && field_rules::isDateField(kind, QString::fromStdString(member)))
            fields.append(QString::fromStdString(member));
    }
    if (!form.contains(key)) {
        refuse(QStringLiteral("A %1 has no field %2; it has %3")
                   .arg(kind, field, fields.join(QStringLiteral(", "))));
    }
    if (!fields.contains(field)) {
        refuse(QStringLiteral("%1 of this %2 holds no text, number or true/false and cannot be set here; "
                              "settable fields: %3")
                   .arg(field, kind, fields.join(QStringLiteral(", "))));
    }
    // Dates come before typedValue because a null or text value there would not show that the
    // field holds a date.
    if (field_rules::isDateField(kind, field))
        form[key] = dateValue(field, value);
    else if (field_rules::isNotesField(field))
        form[key] = notesValue(value, asDocument);
    else
        form[key] = typedValue(field, form[key], value);
    // Checks the converted value against the rules of the field. It is already in the form by
    // then, which does no harm because the form is applyTo's own copy.
    if (const auto problem = field_rules::valueProblem(kind, field, form[key]))
        refuse(*problem);
}

} // namespace

RecordEdit RecordEdit::fieldsOf(const Invocation& invocation)
{
    RecordEdit edit;
    for (const QString& assignment : invocation.allValues(QStringLiteral("set"))) {
        const auto equals = assignment.indexOf(QLatin1Char('='));
        // Catches both a missing "=" (-1) and an empty name (0). The split is at the first "=", so
        // "notes=a=b" sets notes to "a=b", and "notes=" sets it to empty text.
        if (equals <= 0)
            refuse(QStringLiteral("--set needs FIELD=VALUE, not \"%1\"").arg(assignment));
        edit._fields.append({ assignment.left(equals), assignment.mid(equals + 1) });
    }
    return edit;
}

RecordEdit RecordEdit::fromInvocation(const Invocation& invocation)
{
    RecordEdit edit = fieldsOf(invocation);
    edit._title = invocation.value(QStringLiteral("title"));
    const bool archive = invocation.flags.contains(QStringLiteral("archive"));
    const bool restore = invocation.flags.contains(QStringLiteral("restore"));
    if (archive && restore)
        refuse(QStringLiteral("--archive and --restore cannot be given together"));
    // Stays unset when neither flag is given, which leaves the record's state alone; --archive
    // stores false and --restore true.
    if (archive || restore)
        edit._active = restore;
    const auto single = [&](const QString& option, const QString& tag) {
        const auto target = invocation.value(option);
        const bool clear = invocation.flags.contains(QStringLiteral("no-") + option);
        if (target && clear)
            refuse(QStringLiteral("--%1 and --no-%1 cannot be given together").arg(option));
        if (target && target->isEmpty())
            refuse(QStringLiteral("--%1 needs a record id; use --no-%1 to clear it").arg(option));
        // An empty id stands for clearing the link, which is why an empty id from the user is
        // refused above. The last member stays empty here; applyTo passes the change's target to
        // setSingleTarget, so it has to be filled in before then.
        if (target || clear)
            edit._links.append({ tag, target.value_or(QString()), {} });
    };
    single(QStringLiteral("manager"), LinkTag::Manager);
    single(QStringLiteral("parent"), LinkTag::ParentOrg);
    if (!edit._title && !edit._active && edit._fields.isEmpty() && edit._links.isEmpty())
        refuse(QStringLiteral("edit needs --title, --archive, --restore, --set, --manager or --parent"));
    return edit;
}

KSRecordPtr RecordEdit::applyTo(const KSRecord& record) const
{
    const QString& kind = record.type();
    if (_title && kind == RecordKind::Person)
        refuse(QStringLiteral(
            "A person's title is made from the names: use --set firstName=... or lastName=..."));

    OrderedJson form = record.storedMap();
    // In the order given, so the last --set of a field wins.
    for (const auto& [field, value] : _fields)
        setField(form, kind, field, value);

    KSRecordPtr edited;
    try {
        // Building the record anew from the JSON checks the changed fields together, not just one
        // by one.
        edited = KSRecord::getRecord(QString::fromStdString(form.dump()), kind);
    } catch (const RecordFormatError& e) {
        refuse(QStringLiteral("The changed %1 is not a valid record: %2")
                   .arg(kind, QString::fromUtf8(e.what())));
    }
    if (!edited)
        throw std::logic_error("A loaded record has an unknown kind");
    edited->suppressUpdates = true;
    // The title is remade only when a name was set, so other edits leave a person's title as
    // stored.
    const bool namesSet = std::any_of(_fields.cbegin(), _fields.cend(), [](const auto& field) {
        return field.first == QStringLiteral("firstName") || field.first == QStringLiteral("lastName");
    });
    if (auto* person = dynamic_cast<Person*>(edited.get()); person && namesSet)
        person->updateTitleFromNames();
    for (const LinkChange& change : _links) {
        if (change.targetId.isEmpty())
            link_rules::clearSingleTarget(*edited, change.tag);
        else
            link_rules::setSingleTarget(*edited, change.target, change.tag);
    }
    if (_title) {
        // Blank text is refused, but an accepted title is set as typed, without trimming.
        if (_title->trimmed().isEmpty())
            refuse(QStringLiteral("A title cannot be empty"));
        edited->setTitle(*_title);
    }
    // Tests whether a state was asked for, not its value: --archive holds false and must still get
    // here.
    if (_active)
        edited->setActive(*_active);
    return edited;
}
