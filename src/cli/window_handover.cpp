/*
 * Asks a running window, over its instance connection, to rebuild the index and reports the
 * outcome as an exit status. The exchange has two answers: one that the work has started, awaited
 * with a time limit, and one with the count, awaited without. Progress and failures go to standard
 * error, while the count goes to the JSON output.
 */
#include "cli/window_handover.h"

#include "cli/cli_commands.h"
#include "cli/json_lines.h"
#include "core/app/instance_client.h"
#include "core/app/instance_protocol.h"
#include "core/util/printable_text.h"

#include <chrono>
#include <cstdio>

namespace {

// The window answers once it has closed its index and opened the new one, after the database
// work queued before the request.
constexpr std::chrono::seconds kStartAnswerTimeLimit(60);

void tell(const QString& message)
{
    std::fprintf(stderr, "orlyth-cli: %s\n", printable_text::printable(message).toUtf8().constData());
}

// What a window's answer other than the awaited one says.
QString failureOf(const QByteArray& answer)
{
    // A reported failure is passed on as the window worded it; a refusal and an unknown answer get
    // a prefix that tells them apart.
    if (const auto message = instance_protocol::answerRest(answer, instance_protocol::kFailed))
        return *message;
    if (const auto message = instance_protocol::answerRest(answer, instance_protocol::kError))
        return QStringLiteral("it refused the request: ") + *message;
    return QStringLiteral("it gave an unexpected answer: ") + QString::fromUtf8(answer);
}

// Absent for no answer, for an answer of another type and for a count that is not a number.
// isNumber stays false unless toInt succeeds, so a real count of 0 is still told apart from a
// failure.
std::optional<int> finishedCount(const std::optional<QByteArray>& answer)
{
    const auto count
        = answer ? instance_protocol::answerRest(*answer, instance_protocol::kFinished) : std::nullopt;
    bool isNumber = false;
    const int indexed = count ? count->toInt(&isNumber) : 0;
    return isNumber ? std::optional(indexed) : std::nullopt;
}

} // namespace

std::optional<int> rebuildIndexInOpenWindow(const QString& serverName, JsonLines* output)
{
    InstanceClient window(serverName);
    // Absent is returned only here, before anything was sent. Once the request is out, each
    // problem yields Failure instead, so that the caller does not rebuild an index the window may
    // be working on.
    if (!window.connectToInstance())
        return std::nullopt;
    window.send(instance_protocol::kRebuildIndex);
    const auto started = window.readAnswer(kStartAnswerTimeLimit);
    // An absent answer compares unequal too, so silence, a closed connection and a wrong answer
    // all end here; isConnected then tells the first two apart.
    if (started != QByteArray(instance_protocol::kStarted)) {
        const QString why = started ? failureOf(*started)
            : window.isConnected()  ? QStringLiteral("it did not answer in time")
                                    : QStringLiteral("it closed the connection without an answer");
        tell(QStringLiteral("Orlyth is open on this configuration and did not rebuild the index: ") + why);
        return ExitStatus::Failure;
    }
    tell(QStringLiteral("Orlyth is open on this configuration; it is rebuilding the index"));
    const auto finished = window.readAnswer(std::nullopt);
    const auto indexed = finishedCount(finished);
    if (!indexed) {
        tell(QStringLiteral("Orlyth did not finish rebuilding the index: ")
             + (finished ? failureOf(*finished) : QStringLiteral("it closed the connection first")));
        return ExitStatus::Failure;
    }
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["indexed"] = *indexed;
    output->write(line);
    return ExitStatus::Success;
}
