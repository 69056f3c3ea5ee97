#include "cli/cli_arguments.h"
#include "cli/cli_commands.h"
#include "cli/json_lines.h"
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/records/ks_record.h"
#include "core/util/printable_text.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Error lines of the log are errors of the command: shown (the log itself is shown only with
// --verbose), and failing it. A log file that cannot be written is a warning: the command still
// does its work. Yields whether the line fails the command.
bool reportLoggedError(const QString& message, bool verbose)
{
    const bool logFileOnly = logFileFailure() == message;
    if (!verbose) {
        std::fprintf(stderr, "orlyth-cli: %s%s\n", logFileOnly ? "warning: " : "",
                     printable_text::printable(message).toUtf8().constData());
    }
    return !logFileOnly;
}

// A damaged index moved aside is logged as an error and reported; once rebuilt, the command still
// does its job.
bool isRepairingDamage()
{
    return AppState::instance().hasStore() && AppState::instance().store()->isRepairingDamage();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orlyth-cli"));

    Invocation invocation;
    try {
        invocation = Invocation::parse(QCoreApplication::arguments().mid(1));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "orlyth-cli: %s\nTry 'orlyth-cli --help'.\n", e.what());
        return ExitStatus::Usage;
    }
    if (invocation.version && !invocation.help) {
        std::printf("orlyth-cli %s\n", ORLYTH_VERSION);
        return ExitStatus::Success;
    }
    if (invocation.help) {
        const CommandDefinition* command = findCommand(invocation.command);
        std::fputs((command ? commandHelp(*command) : generalHelp()).toUtf8().constData(), stdout);
        return ExitStatus::Success;
    }

    int errorLines = 0;
    QObject::connect(&errorNotifier(), &ErrorNotifier::valueChanged,
                     [&](const QString& /*line*/, const QString& message) {
                         if (reportLoggedError(message, invocation.verbose) && !isRepairingDamage())
                             ++errorLines;
                     });
    // The command ends after its one save: a failed save is reported, never promised a retry.
    KSRecord::setRetriesFailedSaves(false);

    // Without --verbose the log lines go to the log file only.
    setConsoleLogging(invocation.verbose);
    std::unique_ptr<JsonLines> output;
    try {
        output = std::make_unique<JsonLines>(invocation.verbose);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlyth-cli: %s\n", e.what());
        return ExitStatus::Failure;
    }
    int status = QCoro::waitFor(runCommand(invocation, output.get()));
    try {
        output->finish();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlyth-cli: %s\n", e.what());
        status = ExitStatus::Failure;
    }
    if (status == ExitStatus::Success && errorLines > 0)
        return ExitStatus::Failure;
    return status;
}
