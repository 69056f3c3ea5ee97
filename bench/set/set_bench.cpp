#include "core/app/app_config.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/lists/record_lists.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "floor.h"

#include <QDate>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>

// Orlyth and the floor on one record set made by orlyth_bench_generate: the documents directory in
// ORLYTH_BENCH_DOCUMENTS, the configuration name in ORLYTH_BENCH_CONFIG (default "bench"), the
// listed day in ORLYTH_BENCH_DAY (YYYY-MM-DD, default today).
namespace {

QString environment(const char* name, const QString& fallback = {})
{
    const char* value = std::getenv(name);
    return value && *value ? QString::fromLocal8Bit(value) : fallback;
}

class RecordSet final
{
public:
    // Null when no record set is named.
    static RecordSet* instance()
    {
        static std::unique_ptr<RecordSet> set = open();
        return set.get();
    }

    StorePtr store;
    QDate day;
    std::optional<SQLite::Database> floorDb;
    std::string recordDirectory;

    floor_bench::Day floorDay() const { return { day.year(), day.month(), day.day() }; }

private:
    static std::unique_ptr<RecordSet> open()
    {
        const QString documents = environment("ORLYTH_BENCH_DOCUMENTS");
        if (documents.isEmpty())
            return nullptr;
        auto set = std::make_unique<RecordSet>();
        AppConfig::setDocumentsDirectoryOverride(documents);
        waitForTask(AppConfig::load(environment("ORLYTH_BENCH_CONFIG", QStringLiteral("bench"))));
        waitForTask(AppState::instance().updateStore());
        set->store = AppState::instance().store();
        const QString day = environment("ORLYTH_BENCH_DAY");
        set->day = day.isEmpty() ? date_time::localDateOfMillis(date_time::nowMillis())
                                 : date_time::parseDate(day, date_time::kIsoDate).value_or(QDate());
        set->floorDb.emplace(set->store->indexDatabasePath().toStdString(), SQLite::OPEN_READONLY);
        set->recordDirectory = set->store->recordDirectory().toStdString();
        return set;
    }
};

// Runs `read` (which yields how many records it read) on the named set for every iteration.
template<typename Read> void measure(benchmark::State& state, Read read)
{
    RecordSet* set = RecordSet::instance();
    if (!set) {
        state.SkipWithError("name a record set in ORLYTH_BENCH_DOCUMENTS");
        return;
    }
    qsizetype count = 0;
    for (auto _ : state)
        count = read(*set);
    state.counters["records"] = static_cast<double>(count);
}

// What the journal page and `orlyth-cli day` do: the day's listing and the owned-task rule.
void BM_JournalDay(benchmark::State& state)
{
    measure(state,
            [](RecordSet& set) { return waitForTask(lists::journalDay(set.store, set.day)).records.size(); });
}
BENCHMARK(BM_JournalDay)->Unit(benchmark::kMillisecond);

// What the journal waits for before it reads entry files: the rows of its first screen, then all
// of the day's rows, each without the owned tasks.
void BM_JournalDayRows(benchmark::State& state, int newest)
{
    measure(state, [newest](RecordSet& set) {
        return waitForTask(lists::journalDayRows(set.store, set.day, newest)).size();
    });
}
BENCHMARK_CAPTURE(BM_JournalDayRows, first_screen, 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JournalDayRows, whole_day, 0)->Unit(benchmark::kMillisecond);

// The store's listing alone: the day's rows and their entry files, as the floor does.
void BM_ListRecordsByDate(benchmark::State& state)
{
    measure(state, [](RecordSet& set) {
        return waitForTask(set.store->listRecordsByDate(set.day.year(), set.day.month(), set.day.day()))
            .records.size();
    });
}
BENCHMARK(BM_ListRecordsByDate)->Unit(benchmark::kMillisecond);

void BM_FloorDay(benchmark::State& state)
{
    measure(state, [](RecordSet& set) {
        return floor_bench::readDay(*set.floorDb, set.recordDirectory, set.floorDay(),
                                    [](const nlohmann::json& record) { benchmark::DoNotOptimize(&record); });
    });
}
BENCHMARK(BM_FloorDay)->Unit(benchmark::kMillisecond);

// A full-text search as the search page asks it (the best 200 hits with their snippets): a word in
// a third of the generated notes, a number in a few titles, and two word starts.
void BM_TextSearch(benchmark::State& state, const char* words)
{
    measure(state, [words](RecordSet& set) {
        return waitForTask(set.store->searchText(QString::fromUtf8(words))).size();
    });
}
BENCHMARK_CAPTURE(BM_TextSearch, common, "launch")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextSearch, rare, "4711")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextSearch, prefixes, "ven quo")->Unit(benchmark::kMillisecond);

} // namespace
