#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <vector>

// The results channel: one compact JSON object per line on the real standard output. The loggers
// print on standard output too, so it is moved aside while this exists: log lines go to standard
// error (verbose) or nowhere.
class JsonLines final
{
public:
    explicit JsonLines(bool logsToStandardError);
    JsonLines(const JsonLines&) = delete;
    JsonLines& operator=(const JsonLines&) = delete;
    ~JsonLines();

    // Buffered: the lines reach standard output when the buffer fills and at finish().
    void write(const nlohmann::ordered_json& object);
    // Writes out what is buffered; throws std::runtime_error when it cannot.
    void finish();

private:
    // glibc ignores setvbuf's size without a buffer and writes in 4 KiB blocks to a pipe.
    std::vector<char> _buffer = std::vector<char>(1 << 16);
    std::FILE* _results = nullptr;
    int _savedStandardOutput = -1;
};
