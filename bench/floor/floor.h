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

// The tasks page's rows, oldest first (active open tasks that no active record owns through a
// project or meeting task link), each read from its entry file and parsed and handed to `visit`.
// The index's search database must be attached as `search`. Yields how many records it read.
int readOpenTasks(SQLite::Database& db, const std::filesystem::path& recordDirectory,
                  const std::function<void(const nlohmann::json&)>& visit);

// The active records of the kind whose titles start with each letter of the label in turn, oldest
// first within a letter, read and parsed as above.
int readLetterGroup(SQLite::Database& db, const std::filesystem::path& recordDirectory, const std::string& kind,
                    const std::string& label, const std::function<void(const nlohmann::json&)>& visit);

} // namespace floor_bench
