/*
 * Fills a benchmark record set from the command line, saving it through the application's own
 * store. The documents directory is set and the configuration loaded before the store is opened
 * from them; RecordMaker then supplies records by number while storeAll keeps a limited batch of
 * saves running. Progress and a closing JSON line with the count, time and paths go to stderr, and
 * an exception that reaches main ends the program with exit code 1.
 */
#include "core/app/app_config.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "record_maker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <exception>
#include <vector>

namespace {

// Saves in flight at once: the entry-file writes on this thread overlap the index inserts on the
// store's worker.
constexpr std::size_t kSavesInFlight = 256;

struct Options
{
    QString documents;
    QString config;
    int records;
    int perDay;
};

Options parseOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Writes a benchmark record set through the store into DOCUMENTS/CONFIG, the configuration that "
        "Orlyth and orlyth-cli open with HOME=HOME and --config CONFIG when DOCUMENTS is HOME/Documents.");
    parser.addHelpOption();
    parser.addOptions({
        { "documents", "The documents directory (required).", "DOCUMENTS" },
        { "config", "The configuration name.", "CONFIG", "bench" },
        { "records", "How many records.", "N", "100000" },
        { "per-day", "Records per journal day, counting back from today.", "N", "100" },
    });
    parser.process(app);
    if (!parser.isSet("documents"))
        parser.showHelp(2);
    // toInt yields 0 for text that is no number, so a malformed --records saves nothing.
    return { parser.value("documents"), parser.value("config"), parser.value("records").toInt(),
             parser.value("per-day").toInt() };
}

QCoro::Task<void> storeAll(StorePtr store, const Options& options)
{
    RecordMaker maker(date_time::localDateOfMillis(date_time::nowMillis()), options.perDay);
    std::vector<QCoro::Task<void>> inFlight;
    for (int number = 0; number < options.records; ++number) {
        inFlight.push_back(store->storeRecord(maker.make(number)));
        // Goes on filling the batch until it holds 256 saves or the last record is in it: 1000
        // records go out as three batches of 256 and one of 232.
        if (inFlight.size() < kSavesInFlight && number + 1 < options.records)
            continue;
        for (auto& save : inFlight)
            co_await save;
        inFlight.clear();
        if ((number + 1) % 10000 == 0)
            std::fprintf(stderr, "%d records\n", number + 1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app);
    try {
        AppConfig::setDocumentsDirectoryOverride(options.documents);
        waitForTask(AppConfig::load(options.config));
        waitForTask(AppState::instance().updateStore());
        const StorePtr store = AppState::instance().store();
        // Started once the store is open, so the reported seconds cover making and saving the
        // records alone.
        QElapsedTimer timer;
        timer.start();
        waitForTask(storeAll(store, options));
        std::fprintf(stderr, "{\"records\":%d,\"seconds\":%.1f,\"recordSet\":\"%s\",\"index\":\"%s\"}\n",
                     options.records, static_cast<double>(timer.elapsed()) / 1000.0,
                     qPrintable(store->recordDirectory()), qPrintable(store->indexDatabasePath()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlyth_bench_generate: %s\n", e.what());
        return 1;
    }
}
