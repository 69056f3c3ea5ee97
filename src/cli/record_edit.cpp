#include "cli/record_edit.h"

#include "core/records/person_record.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

std::string text(const QString& value)
{
    return value.toStdString();
}

[[noreturn]] void refuse(const QString& message)
{
    throw UsageError(message.toStdString());
}

// The members a kind adds to the common ones; those starting with "_" belong to every record.
QStringList settableFields(const OrderedJson& form)
{
    QStringList fields;
    for (const auto& [key, value] : form.items()) {
        if (!key.starts_with('_') && (value.is_string() || value.is_number() || value.is_boolean()))
            fields.append(QString::fromStdString(key));
    }
    return fields;
}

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

void setField(OrderedJson& form, const QString& kind, const QString& field, const QString& value)
{
    const std::string key = text(field);
    if (key.starts_with('_')) {
        refuse(QStringLiteral("%1 belongs to every record and is not set with --set; use --title, --archive "
                              "or --restore")
                   .arg(field));
    }
    const QStringList fields = settableFields(form);
    if (!form.contains(key)) {
        refuse(QStringLiteral("A %1 has no field %2; it has %3")
                   .arg(kind, field, fields.join(QStringLiteral(", "))));
    }
    if (!fields.contains(field)) {
        refuse(QStringLiteral("%1 of this %2 holds no text, number or true/false and cannot be set here; "
                              "settable fields: %3")
                   .arg(field, kind, fields.join(QStringLiteral(", "))));
    }
    form[key] = typedValue(field, form[key], value);
}

} // namespace

RecordEdit RecordEdit::fromInvocation(const Invocation& invocation)
{
    RecordEdit edit;
    edit._title = invocation.value(QStringLiteral("title"));
    const bool archive = invocation.flags.contains(QStringLiteral("archive"));
    const bool restore = invocation.flags.contains(QStringLiteral("restore"));
    if (archive && restore)
        refuse(QStringLiteral("--archive and --restore cannot be given together"));
    if (archive || restore)
        edit._active = restore;
    for (const QString& assignment : invocation.allValues(QStringLiteral("set"))) {
        const auto equals = assignment.indexOf(QLatin1Char('='));
        if (equals <= 0)
            refuse(QStringLiteral("--set needs FIELD=VALUE, not \"%1\"").arg(assignment));
        edit._fields.append({ assignment.left(equals), assignment.mid(equals + 1) });
    }
    if (!edit._title && !edit._active && edit._fields.isEmpty())
        refuse(QStringLiteral("edit needs --title, --archive, --restore or --set"));
    return edit;
}

KSRecordPtr RecordEdit::applyTo(const KSRecord& record) const
{
    const QString& kind = record.type();
    if (_title && kind == RecordKind::Person)
        refuse(QStringLiteral(
            "A person's title is made from the names: use --set firstName=... or lastName=..."));

    OrderedJson form = record.storedMap();
    for (const auto& [field, value] : _fields)
        setField(form, kind, field, value);

    KSRecordPtr edited;
    try {
        edited = KSRecord::getRecord(QString::fromStdString(form.dump()), kind);
    } catch (const RecordFormatError& e) {
        refuse(QStringLiteral("The changed %1 is not a valid record: %2")
                   .arg(kind, QString::fromUtf8(e.what())));
    }
    if (!edited)
        throw std::logic_error("A loaded record has an unknown kind");
    edited->suppressUpdates = true;
    const bool namesSet = std::any_of(_fields.cbegin(), _fields.cend(), [](const auto& field) {
        return field.first == QStringLiteral("firstName") || field.first == QStringLiteral("lastName");
    });
    if (auto* person = dynamic_cast<Person*>(edited.get()); person && namesSet)
        person->updateTitleFromNames();
    if (_title)
        edited->setTitle(*_title);
    if (_active)
        edited->setActive(*_active);
    return edited;
}
