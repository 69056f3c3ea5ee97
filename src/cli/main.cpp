#include "cli/cli_arguments.h"
#include "cli/cli_commands.h"
#include "cli/json_lines.h"
#include "core/app/app_logger.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <memory>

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
    if (invocation.help) {
        const CommandDefinition* command = findCommand(invocation.command);
        std::fputs((command ? commandHelp(*command) : generalHelp()).toUtf8().constData(), stdout);
        return ExitStatus::Success;
    }

    // Error lines of the log are errors of the command: shown, and failing it.
    int errorLines = 0;
    QObject::connect(&errorNotifier(), &ErrorNotifier::valueChanged, [&](const QString& line) {
        ++errorLines;
        if (!invocation.verbose)
            std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    });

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
