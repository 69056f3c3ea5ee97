#pragma once

#include "cli/cli_arguments.h"
#include "core/store/store.h"

#include <qcoro/qcorotask.h>

class JsonLines;

// Exit statuses of orlyth-cli.
namespace ExitStatus {
constexpr int Success = 0;
constexpr int Failure = 1;
constexpr int Usage = 2;
} // namespace ExitStatus

// Checks the arguments of the command, loads the configuration, opens the current record set's store
// through AppState as the app does, and runs the command, writing its results to `output`. Never
// throws: failures are printed on standard error and turned into the exit status.
QCoro::Task<int> runCommand(Invocation invocation, JsonLines* output);

// Prints every record of the listing it can; each one it cannot, whether unreadable or not
// printable as a stored form, is named on standard error, and then the command fails.
void printListing(const RecordListing& listing, JsonLines* output);
