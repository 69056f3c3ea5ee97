#include "core/records/note_record.h"
#include "core/records/record_registry.h"
#include "core/store/db_worker.h"
#include "core/store/index.h"
#include "core/store/text_file_system.h"
#include "core/sync/catch_up.h"
#include "core/util/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A record directory of `count` note entry files and an index that has read them all.
class CaughtUpSet final
{
public:
    explicit CaughtUpSet(int count)
    {
        const QString notes = records() + QStringLiteral("/note");
        QDir().mkpath(notes);
        auto note = std::make_shared<Note>();
        note->suppressUpdates = true;
        note->setTitle(QStringLiteral("Weekly planning with the design team"));
        note->setNotes(QStringLiteral(R"([{"insert":"Agreed to move the launch by a week.\n"}])"));
        const QString templatePath = notes + QLatin1Char('/') + note->id() + QStringLiteral(".dat");
        TextFileSystem(templatePath).addOrUpdateEntry(QStringLiteral("record"), note->toJson());
        QFile templateFile(templatePath);
        templateFile.open(QIODevice::ReadOnly);
        const QByteArray bytes = templateFile.readAll();
        templateFile.close();
        paths.append(templatePath);
        for (int i = 1; i < count; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            QByteArray copy = bytes;
            copy.replace(note->id().toUtf8(), id.toUtf8());
            QFile file(notes + QLatin1Char('/') + id + QStringLiteral(".dat"));
            if (!file.open(QIODevice::WriteOnly) || file.write(copy) != copy.size())
                throw std::runtime_error("cannot write the benchmark's entry files");
            paths.append(file.fileName());
        }
        waitForTask(index->init(_dir.filePath(QStringLiteral("index.db"))));
        const CatchUpReport first = waitForTask(catchUpWithFiles(records(), index));
        if (first.indexed.size() != count)
            throw std::runtime_error("the benchmark's index was not filled");
    }

    static CaughtUpSet& withFiles(int count)
    {
        static std::map<int, std::unique_ptr<CaughtUpSet>> sets;
        auto& set = sets[count];
        if (!set)
            set = std::make_unique<CaughtUpSet>(count);
        return *set;
    }

    QString records() const { return _dir.filePath(QStringLiteral("records")); }

    // Another program touches the first `count` files: their modification times change.
    void touch(int count)
    {
        for (int i = 0; i < count && i < paths.size(); ++i) {
            const QByteArray path = QFile::encodeName(paths[i]);
            ::utimensat(AT_FDCWD, path.constData(), nullptr, 0);
        }
    }

    IndexPtr index = std::make_shared<Index>();
    QStringList paths;

private:
    QTemporaryDir _dir;
};

// The longest time a job posted to the database worker waited to start while it was watched: what
// a page that asks for its records meanwhile would wait.
class WorkerWaitProbe final
{
public:
    WorkerWaitProbe()
        : _thread([this] {
            while (!_stop) {
                const auto posted = std::chrono::steady_clock::now();
                std::promise<void> started;
                DbWorker::instance().post([&started] { started.set_value(); });
                started.get_future().wait();
                _longest = std::max(_longest.load(), std::chrono::steady_clock::now() - posted);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    { }

    ~WorkerWaitProbe()
    {
        _stop = true;
        _thread.join();
    }

    double longestMilliseconds() const { return std::chrono::duration<double, std::milli>(_longest.load()).count(); }

private:
    std::atomic<bool> _stop = false;
    std::atomic<std::chrono::steady_clock::duration> _longest { std::chrono::steady_clock::duration::zero() };
    std::thread _thread;
};

// Nothing changed since the index read the files: what every open pays, and how long it holds up
// the worker that serves the pages.
void BM_CatchUpUnchanged(benchmark::State& state)
{
    auto& set = CaughtUpSet::withFiles(static_cast<int>(state.range(0)));
    double longestWait = 0;
    for (auto _ : state) {
        const WorkerWaitProbe probe;
        const CatchUpReport report = waitForTask(catchUpWithFiles(set.records(), set.index));
        if (report.changedAnything())
            state.SkipWithError("a file counted as changed");
        longestWait = std::max(longestWait, probe.longestMilliseconds());
    }
    state.counters["files"] = static_cast<double>(state.range(0));
    state.counters["worker_wait_ms"] = longestWait;
}
BENCHMARK(BM_CatchUpUnchanged)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A thousand files changed by another program among many.
void BM_CatchUpThousandChanged(benchmark::State& state)
{
    auto& set = CaughtUpSet::withFiles(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        set.touch(1000);
        state.ResumeTiming();
        const CatchUpReport report = waitForTask(catchUpWithFiles(set.records(), set.index));
        if (report.indexed.size() != 1000)
            state.SkipWithError("not every changed file was read again");
    }
}
BENCHMARK(BM_CatchUpThousandChanged)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// What the live-record registry adds to a 100-record day: every listed record is adopted (a day read
// for the first time) or found there (read again), to be set beside BM_GetRecordsByDate.
void BM_RegistryDayOfRecords(benchmark::State& state)
{
    constexpr int kRecords = 100;
    QList<std::shared_ptr<KSRecord>> day;
    for (int i = 0; i < kRecords; ++i)
        day.append(std::make_shared<Note>());
    const bool readAgain = state.range(0) == 1;
    state.SetLabel(readAgain ? "read again" : "first read");
    for (auto _ : state) {
        state.PauseTiming();
        auto registry = std::make_unique<RecordRegistry>();
        if (readAgain) {
            for (const auto& record : day)
                registry->adopt(record);
        }
        state.ResumeTiming();
        for (const auto& record : day)
            benchmark::DoNotOptimize(registry->adopt(record));
        state.PauseTiming();
        registry.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RegistryDayOfRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
