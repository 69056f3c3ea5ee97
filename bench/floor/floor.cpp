/*
 * Does the store's basic work with plain SQLite, JSON parsing and file reads. A rebuild walks the
 * record directory, takes the record entry out of each file and writes its row, links and tags in
 * one transaction. The read functions go the other way: a query picks ids and types, and each
 * match is read from its entry file, parsed and handed to the visitor. Both directions meet in
 * readRecordEntry, which finds the entry through the index lines at the head of the file. Failures
 * throw; a file without a record entry is only skipped.
 */
#include "floor.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <charconv>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace floor_bench {
namespace {

// Index lines are looked for only in this many bytes at the head of a file.
constexpr std::size_t kIndexBlockSize = 1024;
constexpr std::string_view kSeparator = "\n<!*****************!>\n";
constexpr std::string_view kRecordEntry = "record";

// The foreign keys describe the links but are not enforced by SQLite's default, and rebuild does
// not turn them on. It relies on that: a link may be written before the row of its target exists,
// which an enforced key would reject.
constexpr const char* kSchema[] = {
    "CREATE TABLE records (_id TEXT PRIMARY KEY, _path TEXT NOT NULL, _title TEXT NOT NULL, "
    "_type TEXT NOT NULL, _createDate INTEGER NOT NULL, _lastUpdateDate INTEGER NOT NULL, "
    "_createYear INTEGER NOT NULL, _createMonth INTEGER NOT NULL, _createDay INTEGER NOT NULL, "
    "_active INTEGER NOT NULL DEFAULT 1)",
    "CREATE INDEX idx_records_title ON records (_title)",
    "CREATE INDEX idx_records_type ON records (_type)",
    "CREATE INDEX idx_records_year_month_day ON records (_createYear, _createMonth, _createDay)",
    "CREATE TABLE links (_id TEXT PRIMARY KEY, _sourceId TEXT NOT NULL, _targetId TEXT NOT NULL, "
    "_targetType TEXT NOT NULL, _createDate INTEGER NOT NULL, "
    "FOREIGN KEY (_sourceId) REFERENCES records (_id) ON DELETE CASCADE, "
    "FOREIGN KEY (_targetId) REFERENCES records (_id) ON DELETE CASCADE)",
    "CREATE UNIQUE INDEX idx_links_source_target ON links (_sourceId, _targetId)",
    "CREATE TABLE link_tags (_linkId TEXT NOT NULL, _tag TEXT NOT NULL, PRIMARY KEY (_linkId, _tag), "
    "FOREIGN KEY (_linkId) REFERENCES links (_id) ON DELETE CASCADE)",
};

// Owns the descriptor, so copying is deleted: two owners would close it twice. Reads give their
// own offset and leave no file position behind, so they can come in any order.
class OpenFile final
{
public:
    explicit OpenFile(const std::filesystem::path& path)
        : _fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (_fd < 0)
            throw std::runtime_error("cannot open " + path.string());
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { ::close(_fd); }

    std::string read(std::size_t offset, std::size_t length) const
    {
        std::string bytes(length, '\0');
        const ssize_t got = ::pread(_fd, bytes.data(), length, static_cast<off_t>(offset));
        if (got < 0)
            throw std::runtime_error("cannot read an entry file");
        // Fewer bytes than asked for is no error: a file of 600 bytes asked for 1024 gives 600.
        // Without the cut, the rest would stay as zero bytes.
        bytes.resize(static_cast<std::size_t>(got));
        return bytes;
    }

private:
    int _fd;
};

// Leading spaces are skipped by hand because from_chars does not accept them. Whatever follows the
// digits is ignored, so " 42 " gives 42; an empty text or a number too large for size_t throws.
std::size_t number(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    std::size_t value = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
        throw std::runtime_error("an index line holds no number");
    return value;
}

// A byte range counted from the start of the file.
struct Location
{
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The last line that names the record entry wins, as in the store.
std::optional<Location> recordLocation(std::string_view block)
{
    // Each line has the form name:offset:length, so "record:1024:87" gives offset 1024 and length
    // 87. Without a record line the result stays empty.
    std::optional<Location> found;
    while (!block.empty()) {
        const auto end = block.find('\n');
        const std::string_view line = block.substr(0, end);
        // A line that is empty or holds only spaces ends the index; what follows is not parsed.
        if (line.find_first_not_of(' ') == std::string_view::npos)
            break;
        const auto first = line.find(':');
        // With no first colon, npos + 1 wraps to 0 and this search fails as well, so the check
        // below catches both cases.
        const auto second = line.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos)
            throw std::runtime_error("a malformed index line");
        if (line.substr(0, first) == kRecordEntry)
            found = Location { number(line.substr(first + 1, second - first - 1)),
                               number(line.substr(second + 1)) };
        if (end == std::string_view::npos)
            break;
        block.remove_prefix(end + 1);
    }
    return found;
}

// Called inside rebuild's transaction, so the tables and their rows are committed together.
void createSchema(SQLite::Database& db)
{
    for (const char* statement : kSchema)
        db.exec(statement);
    db.exec("PRAGMA user_version = 1");
}

// Prepares its three statements once and reuses them for every record. The tables must exist
// before it is made, because SQLite resolves their names when it prepares a statement.
class RowWriter final
{
public:
    explicit RowWriter(SQLite::Database& db)
        : _record(db, "INSERT OR REPLACE INTO records VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        , _link(db, "INSERT OR REPLACE INTO links VALUES (?, ?, ?, ?, ?)")
        , _tag(db, "INSERT OR REPLACE INTO link_tags VALUES (?, ?)")
    { }

    void write(const nlohmann::json& record, const std::string& path)
    {
        // A missing field or one of the wrong type throws, which ends the whole rebuild. Only
        // _links may be absent.
        const std::string& id = record.at("_id").get_ref<const std::string&>();
        _record.bind(1, id);
        _record.bind(2, path);
        _record.bind(3, record.at("_title").get_ref<const std::string&>());
        _record.bind(4, record.at("_type").get_ref<const std::string&>());
        _record.bind(5, record.at("_createDate").get<int64_t>());
        _record.bind(6, record.at("_lastUpdateDate").get<int64_t>());
        _record.bind(7, record.at("_createYear").get<int>());
        _record.bind(8, record.at("_createMonth").get<int>());
        _record.bind(9, record.at("_createDay").get<int>());
        // Any number other than 1 is stored as 0, so the column holds only the two values the
        // queries compare with.
        _record.bind(10, record.at("_active").get<int>() == 1 ? 1 : 0);
        runOnce(_record);
        const auto links = record.find("_links");
        if (links == record.end())
            return;
        for (const auto& link : *links)
            writeLink(id, link);
    }

private:
    void writeLink(const std::string& sourceId, const nlohmann::json& link)
    {
        const std::string& linkId = link.at("_id").get_ref<const std::string&>();
        _link.bind(1, linkId);
        _link.bind(2, sourceId);
        _link.bind(3, link.at("_recordId").get_ref<const std::string&>());
        _link.bind(4, link.at("_type").get_ref<const std::string&>());
        _link.bind(5, link.at("_createDate").get<int64_t>());
        // Pairs of source and target are unique, so a second link between the same two records
        // replaces the first instead of failing.
        runOnce(_link);
        for (const auto& tag : link.at("_tags")) {
            _tag.bind(1, linkId);
            _tag.bind(2, tag.get_ref<const std::string&>());
            runOnce(_tag);
        }
    }

    // SQLite refuses new bindings on a statement that has run and not been reset. The old values
    // survive the reset, which does no harm because the callers bind every parameter again.
    static void runOnce(SQLite::Statement& statement)
    {
        statement.exec();
        statement.reset();
    }

    SQLite::Statement _record;
    SQLite::Statement _link;
    SQLite::Statement _tag;
};

} // namespace

std::optional<std::string> readRecordEntry(const std::filesystem::path& file)
{
    const OpenFile opened(file);
    const std::string block = opened.read(0, kIndexBlockSize);
    const auto location = recordLocation(block);
    if (!location)
        return std::nullopt;
    std::string entry = opened.read(location->offset, location->length);
    // The range may begin with the separator line that stands before an entry; JSON parsing would
    // fail on it.
    if (std::string_view(entry).starts_with(kSeparator))
        entry.erase(0, kSeparator.size());
    return entry;
}

int rebuild(const std::filesystem::path& database, const std::filesystem::path& recordDirectory)
{
    // The side files must go with the database, or SQLite could take an old log for part of the
    // new one. Removing a file that does not exist is no error, so a first run passes too.
    for (const char* suffix : { "", "-wal", "-shm" })
        std::filesystem::remove(database.string() + suffix);
    SQLite::Database db(database.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The journal mode cannot change to WAL inside a transaction, so this comes before the one
    // below.
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = NORMAL");
    // One transaction spares a commit for each row. If anything throws before the commit, its
    // destructor rolls back the tables and rows.
    SQLite::Transaction transaction(db);
    createSchema(db);
    RowWriter writer(db);
    int indexed = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(recordDirectory)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".dat")
            continue;
        const auto text = readRecordEntry(entry.path());
        if (!text)
            continue;
        writer.write(nlohmann::json::parse(*text),
                     entry.path().lexically_relative(recordDirectory).generic_string());
        ++indexed;
    }
    transaction.commit();
    return indexed;
}

namespace {

// Reads the entry file of each row of the query (id, type).
int readRows(SQLite::Statement& query, const std::filesystem::path& recordDirectory,
             const std::function<void(const nlohmann::json&)>& visit)
{
    // The file is found by type and id, so a note with id abc is read from note/abc.dat; the
    // stored path is not used. A file that cannot be opened throws, and one without a record entry
    // is neither visited nor counted.
    int read = 0;
    while (query.executeStep()) {
        const std::filesystem::path file
            = recordDirectory / query.getColumn(1).getString() / (query.getColumn(0).getString() + ".dat");
        const auto text = readRecordEntry(file);
        if (!text)
            continue;
        visit(nlohmann::json::parse(*text));
        ++read;
    }
    return read;
}

} // namespace

int readDay(SQLite::Database& db, const std::filesystem::path& recordDirectory, Day day,
            const std::function<void(const nlohmann::json&)>& visit)
{
    // The three date columns are those of idx_records_year_month_day, so SQLite can look the day
    // up there. The newest record is visited first.
    SQLite::Statement query(db,
                            "SELECT _id, _type FROM records WHERE _createYear = ? AND _createMonth = ? AND "
                            "_createDay = ? AND _active = ? ORDER BY _createDate DESC");
    query.bind(1, day.year);
    query.bind(2, day.month);
    query.bind(3, day.day);
    query.bind(4, 1);
    return readRows(query, recordDirectory, visit);
}

int readOpenTasks(SQLite::Database& db, const std::filesystem::path& recordDirectory,
                  const std::function<void(const nlohmann::json&)>& visit)
{
    // The connection must already have a database attached as search with these two tables, or
    // preparing the query throws. Their id columns must hold no NULL: one such value would keep
    // NOT IN from being true for any row.
    SQLite::Statement query(db,
                            "SELECT _id, _type FROM records WHERE _type = 'task' AND _active = 1 "
                            "AND _id NOT IN (SELECT id FROM search.completed) "
                            "AND _id NOT IN (SELECT targetId FROM search.link_targets "
                            "WHERE sourceActive = 1 AND tag IN ('ProjectTask', 'MeetingTask')) "
                            "ORDER BY _createDate ASC");
    return readRows(query, recordDirectory, visit);
}

int readLetterGroup(SQLite::Database& db, const std::filesystem::path& recordDirectory, const std::string& kind,
                    const std::string& label, const std::function<void(const nlohmann::json&)>& visit)
{
    SQLite::Statement query(db,
                            "SELECT _id, _type FROM records WHERE _type = ? AND _title LIKE ? AND _active = 1 "
                            "ORDER BY _createDate ASC");
    int read = 0;
    // One query for each character: the label "ABC" reads A%, B% and C% in turn, so the visitor
    // sees records by letter, and by creation date only within a letter. Characters are single
    // bytes, so the label must be ASCII; a repeated letter visits its records again, and an empty
    // label gives 0.
    for (const char letter : label) {
        query.reset();
        query.bind(1, kind);
        query.bind(2, std::string(1, letter) + "%");
        read += readRows(query, recordDirectory, visit);
    }
    return read;
}

} // namespace floor_bench
