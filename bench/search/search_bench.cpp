#include "core/app/app_config.h"
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/store/db_worker.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "core/util/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <future>
#include <memory>
#include <stdexcept>

// Full-text searches on record sets holding one huge note: the note alone (240 KB, 1 MB, 4 MB of
// text), and a 50 MB note among 100,000 ordinary records. The search asks what the search page asks
// (the best 200 hits with their snippets).
namespace {

using Json = nlohmann::ordered_json;

constexpr int kOrdinaryRecords = 100000;

// The huge notes' words: "harbour" is about one word in twenty of them.
QString hugeText(qsizetype bytes)
{
    static const char* const words[] = { "harbour", "budget",  "river",  "stone",   "cloud",
                                         "maple",   "lantern", "copper", "meadow",  "signal",
                                         "window",  "orchard", "thread", "granite", "velvet",
                                         "compass", "ladder",  "pepper", "quarry",  "timber" };
    QString text;
    text.reserve(bytes + 16);
    quint32 seed = 12345;
    int inLine = 0;
    while (text.size() < bytes) {
        seed = seed * 1664525u + 1013904223u;
        text += QLatin1String(words[(seed >> 16) % std::size(words)]);
        text += ++inLine % 14 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    text.truncate(bytes);
    return text;
}

// One record set in a temporary directory, open in the store; the next one closes it.
class SearchSet final
{
public:
    static SearchSet& with(int ordinaryRecords, qsizetype hugeBytes)
    {
        // Never destroyed at exit: the store must close while the application object still exists.
        static auto* current = new std::unique_ptr<SearchSet>();
        if (!*current || (*current)->_ordinary != ordinaryRecords || (*current)->_hugeBytes != hugeBytes) {
            current->reset();
            *current = std::make_unique<SearchSet>(ordinaryRecords, hugeBytes);
        }
        return **current;
    }

    SearchSet(int ordinaryRecords, qsizetype hugeBytes)
        : _ordinary(ordinaryRecords)
        , _hugeBytes(hugeBytes)
    {
        // A configuration of its own, so its record set lives in this set's documents directory.
        AppConfig::setDocumentsDirectoryOverride(_dir.path());
        waitForTask(AppConfig::load(QStringLiteral("bench-%1-%2").arg(ordinaryRecords).arg(hugeBytes)));
        waitForTask(AppState::instance().updateStore());
        store = AppState::instance().store();
        if (ordinaryRecords > 0) {
            _writeOrdinaryRecords(ordinaryRecords);
            waitForTask(store->buildIndex());
            if (waitForTask(store->waitForIndexBuild()) != ordinaryRecords)
                throw std::runtime_error("the benchmark's record set was not fully indexed");
        }
        // Saved last, so it is among the most recently saved matches that are ranked.
        auto huge = std::make_shared<Note>();
        huge->suppressUpdates = true;
        huge->setTitle(QStringLiteral("Huge note"));
        Json operations = Json::array();
        operations.push_back({ { "insert", (hugeText(hugeBytes) + QLatin1Char('\n')).toStdString() } });
        huge->setNotes(QString::fromStdString(operations.dump()));
        waitForTask(store->storeRecord(huge));
    }

    ~SearchSet()
    {
        store.reset();
        AppState::instance().reset();
        std::promise<void> closed;
        DbWorker::instance().post([&closed] { closed.set_value(); });
        closed.get_future().wait();
    }

    StorePtr store;

private:
    // Ordinary notes of three lines; "harbour" in one in ten. Written as files and then indexed, as
    // a rebuild finds them: far faster than a save each.
    void _writeOrdinaryRecords(int count)
    {
        const QString lines[] = {
            QStringLiteral("Agreed to move the launch by a week; open points below.\n"),
            QStringLiteral("Ask the vendor for the new quote before Friday.\n"),
            QStringLiteral("Book the room for Thursday and invite the design team.\n"),
            QStringLiteral("Budget review moved; numbers from finance still missing.\n"),
        };
        const QString harbour = QStringLiteral("The harbour office wants the permit papers again.\n");
        constexpr int kKinds = 10;
        QByteArray templates[kKinds];
        QString templateIds[kKinds];
        for (int kind = 0; kind < kKinds; ++kind) {
            auto note = std::make_shared<Note>();
            note->suppressUpdates = true;
            note->setTitle(QStringLiteral("Meeting notes %1").arg(kind));
            note->setJournalDay(2024, 5, 1 + kind);
            Json operations = Json::array();
            for (int line = 0; line < 3; ++line) {
                const QString& text = kind == 0 && line == 1 ? harbour : lines[(kind + line) % 4];
                operations.push_back({ { "insert", text.toStdString() } });
            }
            note->setNotes(QString::fromStdString(operations.dump()));
            const QString path = store->entryFilePath(*note);
            QDir().mkpath(QFileInfo(path).path());
            TextFileSystem(path).addOrUpdateEntry(QStringLiteral("record"), note->toJson());
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read the benchmark's template entry file");
            templates[kind] = file.readAll();
            templateIds[kind] = note->id();
        }
        const QString directory = QFileInfo(store->entryFilePath(Note())).path();
        for (int i = kKinds; i < count; ++i) {
            const int kind = i % kKinds;
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            QByteArray copy = templates[kind];
            copy.replace(templateIds[kind].toUtf8(), id.toUtf8());
            QFile file(directory + QLatin1Char('/') + id + QStringLiteral(".dat"));
            if (!file.open(QIODevice::WriteOnly) || file.write(copy) != copy.size())
                throw std::runtime_error("cannot write the benchmark's entry files");
        }
    }

    QTemporaryDir _dir;
    int _ordinary = 0;
    qsizetype _hugeBytes = 0;
};

void search(benchmark::State& state, SearchSet& set, const char* words)
{
    // Once untimed: the worker may still be writing the new set's log out to the database.
    qsizetype hits = waitForTask(set.store->searchText(QString::fromUtf8(words))).size();
    for (auto _ : state)
        hits = waitForTask(set.store->searchText(QString::fromUtf8(words))).size();
    state.counters["hits"] = static_cast<double>(hits);
}

// One note alone, of state.range(0) bytes of text: every one of its "harbour"s is a hit.
void BM_SearchOneHugeNote(benchmark::State& state)
{
    search(state, SearchSet::with(0, state.range(0)), "harbour");
}
BENCHMARK(BM_SearchOneHugeNote)
    ->Arg(240 * 1024)
    ->Arg(1024 * 1024)
    ->Arg(4 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.01);

// A 50 MB note among 100,000 ordinary notes: a word in the note and in a tenth of the others, a
// word start, and a word of the huge note alone.
void BM_SearchAmongRecordsWithA50MBNote(benchmark::State& state, const char* words)
{
    search(state, SearchSet::with(kOrdinaryRecords, qsizetype { 50 } * 1024 * 1024), words);
}
BENCHMARK_CAPTURE(BM_SearchAmongRecordsWithA50MBNote, common, "harbour")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAmongRecordsWithA50MBNote, prefix, "harb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAmongRecordsWithA50MBNote, huge_only, "granite")->Unit(benchmark::kMillisecond);

} // namespace
