/*
 * Swaps the descriptor behind standard output for a log target and writes results to a duplicate
 * of the original, which the destructor puts back.
 */
#include "cli/json_lines.h"

#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

JsonLines::JsonLines(bool logsToStandardError)
{
    // Text already buffered must leave before the descriptor changes, or it would end up in the
    // log target.
    std::fflush(stdout);
    _savedStandardOutput = dup(STDOUT_FILENO);
    const int logTarget = logsToStandardError ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (_savedStandardOutput < 0 || logTarget < 0 || dup2(logTarget, STDOUT_FILENO) < 0)
        throw std::runtime_error("Cannot separate the results from the log output");
    close(logTarget);
    // A second duplicate, because fclose closes its descriptor and the saved one is still needed
    // for the restore.
    const int resultsFd = dup(_savedStandardOutput);
    _results = resultsFd < 0 ? nullptr : fdopen(resultsFd, "w");
    if (!_results)
        throw std::runtime_error("Cannot open the results output");
    // Must come before the first write; the buffer must outlive the stream.
    std::setvbuf(_results, _buffer.data(), _IOFBF, _buffer.size());
}

JsonLines::~JsonLines()
{
    // Pushes pending log lines to the log target before standard output is restored.
    std::fflush(stdout);
    if (_results)
        std::fclose(_results);
    if (_savedStandardOutput >= 0) {
        dup2(_savedStandardOutput, STDOUT_FILENO);
        close(_savedStandardOutput);
    }
}

void JsonLines::write(const nlohmann::ordered_json& object)
{
    const std::string line = object.dump() + '\n';
    if (std::fwrite(line.data(), 1, line.size(), _results) != line.size())
        throw std::runtime_error("Cannot write the results to standard output");
}

void JsonLines::finish()
{
    if (std::fflush(_results) != 0)
        throw std::runtime_error("Cannot write the results to standard output");
}
