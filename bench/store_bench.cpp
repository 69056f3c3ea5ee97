/*
 * Times the store on one shared set of notes: listing a day, searching titles, building the index,
 * noticing a file written from outside and saving a record. The first benchmark to ask for the set
 * has it created before its timed loop starts; the notes are written straight to entry files and
 * then indexed in one build. The last two benchmarks add notes of their own, dated outside the
 * set's days so that the listed day keeps its hundred.
 */
#include "core/app/app_config.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/records/note_record.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "core/sync/record_set_watcher.h"
#include "core/util/wait.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

constexpr int kRecordCount = 10000;
constexpr int kRecordsPerDay = 100;
const QDate kFirstDay(2024, 1, 1);
// This is 7 February 2024, which holds notes 3700 to 3799. The set covers 100 days, up to 9 April
// 2024.
const QDate kListedDay = kFirstDay.addDays(37);
const QDate kStoreDay(2030, 1, 1);

const QStringList& words()
{
    static const QStringList list { "Review",  "budget", "Lab",     "client",   "design",
                                    "roadmap", "hiring", "sprint",  "invoice",  "backup",
                                    "launch",  "audit",  "offsite", "training", "sync",
                                    "release", "plan",   "vendor",  "security", "report" };
    return list;
}

// "lab" is in about one title in ten, "zeta" in one in a hundred.
QString titleFor(int i)
{
    // The pair of words repeats every 400 notes and the number tells the repeats apart: 3742 gives
    // "Lab sprint 3742", and 100 gives "Review roadmap 100 zeta".
    const auto& w = words();
    QString title = w[i % w.size()] + QLatin1Char(' ') + w[(i / w.size()) % w.size()] + QLatin1Char(' ')
        + QString::number(i);
    if (i % 100 == 0)
        title += QStringLiteral(" zeta");
    return title;
}

std::shared_ptr<Note> newNote(const QString& title, const QDate& day)
{
    auto note = std::make_shared<Note>();
    note->suppressUpdates = true;
    note->setTitle(title);
    note->setJournalDay(day.year(), day.month(), day.day());
    return note;
}

// A record set of ten thousand notes, a hundred per journal day, each with a short notes document,
// indexed once. Shared by the benchmarks.
class Environment final
{
public:
    static Environment& instance()
    {
        static Environment environment;
        return environment;
    }

    StorePtr store;

private:
    Environment()
    {
        // The clock starts at midnight UTC on 1 January 2024, counted in microseconds, and moves
        // on by a millisecond per reading, so the times do not depend on the real date. The lambda
        // shares ownership of the counter, which has to outlive this constructor.
        auto micros = std::make_shared<qint64>(qint64 { 1704067200000 } * 1000);
        date_time::setClock([micros] { return *micros += 1000; });
        // The order counts: the directory is set before the configuration loads, and the store is
        // fetched only after updateStore has finished, so the notes land in the temporary
        // directory.
        AppConfig::setDocumentsDirectoryOverride(_dir.path());
        waitForTask(AppConfig::load(QStringLiteral("bench")));
        waitForTask(AppState::instance().updateStore());
        store = AppState::instance().store();

        const std::string notes
            = R"([{"insert":"Agreed to move the launch by a week; open points below.\n"},)"
              R"({"insert":"Ask the vendor for the new quote"},{"insert":"\n","attributes":)"
              R"({"list":"bullet"}},{"insert":"Book the room for Thursday"},{"insert":"\n",)"
              R"("attributes":{"list":"bullet"}}])";
        QDir().mkpath(QFileInfo(store->entryFilePath(*newNote(QString(), kFirstDay))).path());
        for (int i = 0; i < kRecordCount; ++i) {
            const auto note = newNote(titleFor(i), kFirstDay.addDays(i / kRecordsPerDay));
            Json stored = Json::parse(note->toJson().toStdString());
            // The document is stored as a JSON string that itself holds JSON text, not as a nested
            // array.
            stored["notes"] = notes;
            TextFileSystem file(store->entryFilePath(*note));
            file.addOrUpdateEntry(QStringLiteral("record"), QString::fromStdString(stored.dump(2)));
        }
        waitForTask(store->buildIndex());
        if (waitForTask(store->waitForIndexBuild()) != kRecordCount)
            throw std::runtime_error("the benchmark record set was not fully indexed");
    }

    QTemporaryDir _dir;
};

void BM_GetRecordsByDate(benchmark::State& state)
{
    const auto store = Environment::instance().store;
    qsizetype listed = 0;
    for (auto _ : state) {
        const auto records
            = waitForTask(store->getRecordsByDate(kListedDay.year(), kListedDay.month(), kListedDay.day()));
        listed = records.size();
    }
    state.counters["records"] = static_cast<double>(listed);
    if (listed != kRecordsPerDay)
        state.SkipWithError("the day did not list its hundred records");
}
BENCHMARK(BM_GetRecordsByDate)->Unit(benchmark::kMillisecond);

void BM_SearchRecordsByTitle(benchmark::State& state)
{
    const auto store = Environment::instance().store;
    // Argument 0 picks the word found in 100 titles. Argument 1 picks the one in 975: 500 titles
    // have it as first word, 500 as second, and 25 of these are the same titles.
    const QString text = state.range(0) == 0 ? QStringLiteral("zeta") : QStringLiteral("lab");
    state.SetLabel(text.toStdString());
    qsizetype hits = 0;
    for (auto _ : state)
        hits = waitForTask(store->searchRecordsByTitle(text)).size();
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_SearchRecordsByTitle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BuildIndex(benchmark::State& state)
{
    const auto store = Environment::instance().store;
    int indexed = 0;
    for (auto _ : state) {
        waitForTask(store->buildIndex());
        indexed = waitForTask(store->waitForIndexBuild());
    }
    state.counters["records"] = indexed;
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

// From the rename of an entry file that another program wrote to the watcher's report that the
// index has read it: what a page waits for before it refreshes.
void BM_OutsideFileSeen(benchmark::State& state)
{
    const auto store = Environment::instance().store;
    RecordSetWatcher watcher(store);
    bool seen = false;
    // More than one report may arrive during a wait, so a later one without changes must not clear
    // the flag.
    QObject::connect(&watcher, &RecordSetWatcher::caughtUp,
                     [&seen](const CatchUpReport& report) { seen = seen || report.changedAnything(); });
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto note = newNote(QStringLiteral("Written elsewhere %1").arg(i++), kStoreDay);
        const QString path = store->entryFilePath(*note);
        // Written under another name in the same directory, so the timed rename makes the complete
        // file appear under its entry name in one step.
        const QString written = path + QStringLiteral(".elsewhere");
        TextFileSystem(written).addOrUpdateEntry(QStringLiteral("record"), note->toJson());
        // Left set from the previous iteration, the flag would end the next wait at once.
        seen = false;
        state.ResumeTiming();
        QFile::rename(written, path);
        QElapsedTimer waited;
        waited.start();
        // The report is received while events are processed, so this thread has to keep running
        // them. The ten-second limit is tested between those calls.
        while (!seen && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (!seen)
            state.SkipWithError("the file was not seen within ten seconds");
    }
}
BENCHMARK(BM_OutsideFileSeen)->Unit(benchmark::kMillisecond)->Iterations(20);

// Last: it adds records to the shared record set.
void BM_StoreRecord(benchmark::State& state)
{
    const auto store = Environment::instance().store;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets a new note, made while the timer is paused, so the save adds a
        // record and does not overwrite an earlier one.
        auto note = newNote(QStringLiteral("Stored note %1").arg(i++), kStoreDay);
        state.ResumeTiming();
        waitForTask(store->storeRecord(note));
    }
}
BENCHMARK(BM_StoreRecord)->Unit(benchmark::kMillisecond);

} // namespace
