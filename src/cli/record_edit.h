#pragma once

#include "cli/cli_arguments.h"
#include "core/records/ks_record.h"
#include "core/records/link_rules.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The changes `orlyth-cli edit` asks for. Applying them never changes the loaded record: it yields a
// new record of the same kind, checked as a stored form is checked on loading.
class RecordEdit final
{
public:
    // Throws UsageError for options that cannot be understood or ask for nothing.
    static RecordEdit fromInvocation(const Invocation& invocation);
    // The --set options alone, for a record being added; may ask for nothing.
    static RecordEdit fieldsOf(const Invocation& invocation);
    bool setsFields() const { return !_fields.isEmpty(); }

    // A change of a single-valued link: the target's id, or empty to clear it.
    struct LinkChange
    {
        QString tag;
        QString targetId;
        // Filled by the caller once it has read the target.
        link_rules::Target target;
    };

    // The link changes asked for, for the caller to check and fill their targets.
    QList<LinkChange>& linkChanges() { return _links; }

    // Throws UsageError naming the field when it is not a text, number or true/false member of the
    // kind's stored form, or the value does not fit it (the cards' rules, field_rules).
    KSRecordPtr applyTo(const KSRecord& record) const;

private:
    QList<LinkChange> _links;
    std::optional<QString> _title;
    std::optional<bool> _active;
    QList<std::pair<QString, QString>> _fields; // FIELD and VALUE as typed
};
