#pragma once

#include "cli/cli_arguments.h"

#include <qcoro/qcorotask.h>

class JsonLines;

// The commands that show time at a glance: days (the month calendar's marks) and agenda.
const QList<CommandDefinition>& timeCommandDefinitions();
bool isTimeCommand(const QString& name);
// Throws UsageError for arguments the command cannot take.
void checkTimeArguments(const Invocation& invocation);
// Runs one of them on the current record set's store, with the system's clock and time zone.
QCoro::Task<void> runTimeCommand(Invocation invocation, JsonLines* output);
