#pragma once

#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The same work as the store, done the plainest fast way: no Qt, no worker thread, no logging.
namespace floor_bench {

// The "record" entry of an entry file, or absent when its index block names none.
// Throws std::runtime_error when the file cannot be read.
std::optional<std::string> readRecordEntry(const std::filesystem::path& file);

// Deletes the database, creates the index schema and fills it from every entry file below the
// record directory in one transaction. Yields how many records it indexed.
int rebuild(const std::filesystem::path& database, const std::filesystem::path& recordDirectory);

struct Day
{
    int year;
    int month;
    int day;
};

// The active records of the day, newest first: one indexed query, then each record read from its
// entry file and parsed and handed to `visit`. Yields how many records it read.
int readDay(SQLite::Database& db, const std::filesystem::path& recordDirectory, Day day,
            const std::function<void(const nlohmann::json&)>& visit);

} // namespace floor_bench
