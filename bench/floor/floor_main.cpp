#include "floor.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

namespace {

int usage()
{
    std::fputs("usage: orlyth_floor rebuild DATABASE RECORD_DIR\n"
               "       orlyth_floor day DATABASE RECORD_DIR YYYY-MM-DD\n"
               "       orlyth_floor tasks DATABASE RECORD_DIR\n"
               "       orlyth_floor group DATABASE RECORD_DIR KIND LABEL\n",
               stderr);
    return 2;
}

floor_bench::Day parseDay(const std::string& text)
{
    floor_bench::Day day {};
    if (std::sscanf(text.c_str(), "%d-%d-%d", &day.year, &day.month, &day.day) != 3)
        throw std::invalid_argument("not a day of the form YYYY-MM-DD: " + text);
    return day;
}

// Read-write, as the sqlite3 shell opens it: a read-only connection cannot remove SQLite's log file
// when it closes, and a log file left beside the index tells Orlyth's next open that the last
// session ended without closing it.
SQLite::Database openIndex(const std::string& database)
{
    return SQLite::Database(database, SQLite::OPEN_READWRITE);
}

// One write at the end, as a command line that buffers its output would do.
void printRecords(const std::function<int(const std::function<void(const nlohmann::json&)>&)>& read)
{
    std::string output;
    read([&output](const nlohmann::json& record) {
        output += record.dump();
        output += '\n';
    });
    std::fwrite(output.data(), 1, output.size(), stdout);
}

// The search database lies beside the index, "NAME.search.db" for "NAME.db".
void attachSearch(SQLite::Database& db, std::string database)
{
    if (database.size() > 3 && database.ends_with(".db"))
        database.resize(database.size() - 3);
    SQLite::Statement attach(db, "ATTACH DATABASE ? AS search");
    attach.bind(1, database + ".search.db");
    attach.exec();
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "rebuild" && argc == 4) {
            std::printf("{\"indexed\":%d}\n", floor_bench::rebuild(argv[2], argv[3]));
            return 0;
        }
        if (command == "day" && argc == 5) {
            SQLite::Database db = openIndex(argv[2]);
            printRecords([&](const auto& visit) { return floor_bench::readDay(db, argv[3], parseDay(argv[4]), visit); });
            return 0;
        }
        if (command == "tasks" && argc == 4) {
            SQLite::Database db = openIndex(argv[2]);
            attachSearch(db, argv[2]);
            printRecords([&](const auto& visit) { return floor_bench::readOpenTasks(db, argv[3], visit); });
            return 0;
        }
        if (command == "group" && argc == 6) {
            SQLite::Database db = openIndex(argv[2]);
            printRecords([&](const auto& visit) {
                return floor_bench::readLetterGroup(db, argv[3], argv[4], argv[5], visit);
            });
            return 0;
        }
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlyth_floor: %s\n", e.what());
        return 1;
    }
}
