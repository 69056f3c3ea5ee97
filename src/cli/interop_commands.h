#pragma once

#include "cli/cli_arguments.h"

#include <qcoro/qcorotask.h>

class JsonLines;

// export and import: records to and from the files of other programs (vCard, iCalendar).
const QList<CommandDefinition>& interopCommandDefinitions();
bool isInteropCommand(const QString& name);
// Whether the command writes to the record set (an import that is not a dry run).
bool interopCommandWrites(const Invocation& invocation);
// Throws UsageError for arguments the command cannot take; reads no record.
void checkInteropArguments(const Invocation& invocation);
// Runs one of them on the current record set's store. Throws UsageError for a bad argument and
// std::runtime_error when a record or an item failed (after printing the others).
QCoro::Task<void> runInteropCommand(Invocation invocation, JsonLines* output);
