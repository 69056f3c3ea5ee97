#pragma once

#include "cli/cli_arguments.h"

#include <qcoro/qcorotask.h>

class JsonLines;

// The commands that list what the people and organizations pages list: people, orgs, children.
const QList<CommandDefinition>& groupCommandDefinitions();
bool isGroupCommand(const QString& name);
// Runs one of them on the current record set's store. Throws UsageError for a bad argument and
// std::runtime_error when the command cannot do what was asked.
QCoro::Task<void> runGroupCommand(Invocation invocation, JsonLines* output);
