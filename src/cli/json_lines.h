#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>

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

    void write(const nlohmann::ordered_json& object);

private:
    std::FILE* _results = nullptr;
    int _savedStandardOutput = -1;
};
