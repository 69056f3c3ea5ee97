#pragma once

#include "cli/cli_arguments.h"
#include "core/records/ks_record.h"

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

    // Throws UsageError naming the field when it is not a text, number or true/false member of the
    // kind's stored form, or the value does not fit it.
    KSRecordPtr applyTo(const KSRecord& record) const;

private:
    std::optional<QString> _title;
    std::optional<bool> _active;
    QList<std::pair<QString, QString>> _fields; // FIELD and VALUE as typed
};
