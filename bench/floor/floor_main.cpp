#include "floor.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

int usage()
{
    std::fputs("usage: orlyth_floor rebuild DATABASE RECORD_DIR\n"
               "       orlyth_floor day DATABASE RECORD_DIR YYYY-MM-DD\n",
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

// One write at the end, as a command line that buffers its output would do.
void printDay(const std::string& database, const std::string& recordDirectory, const std::string& day)
{
    // Read-write, as the sqlite3 shell opens it: a read-only connection cannot remove SQLite's log
    // file when it closes, and a log file left beside the index tells Orlyth's next open that the
    // last session ended without closing it.
    SQLite::Database db(database, SQLite::OPEN_READWRITE);
    std::string output;
    floor_bench::readDay(db, recordDirectory, parseDay(day), [&output](const nlohmann::json& record) {
        output += record.dump();
        output += '\n';
    });
    std::fwrite(output.data(), 1, output.size(), stdout);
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
            printDay(argv[2], argv[3], argv[4]);
            return 0;
        }
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlyth_floor: %s\n", e.what());
        return 1;
    }
}
