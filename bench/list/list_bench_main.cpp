// A record list of N notes in a window of the app's size, scrolled from the top to the end and
// back in steps of half a screen, offscreen. Prints the time to the first screen, the time of
// the scroll steps, the most cards alive at once and the process's resident memory. One list
// per process, so the memory figures of two sizes compare. Then builds collapsed cards one at a
// time beside the list, each shown and painted, and prints the median and slowest build.
//
//   orlyth_list_bench ROWS [EXPANDED_EVERY]

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "support/temp_config.h"
#include "support/test_home.h"
#include "ui/frames/record_list.h"
#include "ui/theme/theme_style.h"
#include "ui/views/record_view.h"
#include "ui/views/record_view_factory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A line of /proc/self/status in kB, such as VmRSS or VmHWM.
long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double slowest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// What the list does for a row coming into view, alone: make the card, stripe it, place it, show
// it and let it paint. Not inlined, so a profile can be limited to it
// (valgrind --tool=callgrind --toggle-collect='*buildCardsOneByOne*').
[[gnu::noinline]] std::vector<double> buildCardsOneByOne(const std::vector<KSRecordPtr>& records)
{
    QWidget host;
    host.resize(1200, 900);
    host.show();
    settle();
    std::vector<double> buildsMs;
    buildsMs.reserve(records.size());
    int stripe = 1;
    for (const KSRecordPtr& record : records) {
        QElapsedTimer clock;
        clock.start();
        RecordView* card = createRecordView(record, false, &host);
        card->setStripe(stripe);
        card->setGeometry(8, 8, 1184, RecordView::kCollapsedHeight);
        card->show();
        QCoreApplication::processEvents();
        buildsMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        delete card;
        stripe = 3 - stripe;
    }
    return buildsMs;
}

} // namespace

int main(int argc, char** argv)
{
    TestHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int expandedEvery = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;

    // The log file gets each card's line, as the app's does; the console is not read here.
    setConsoleLogging(false);
    TempConfig config;
    QCoro::waitFor(AppState::instance().updateStore());
    // The app's own style sheet and palette, which every card is polished against.
    applyTheme(AppState::instance().themeData());
    std::vector<KSRecordPtr> notes;
    notes.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        auto record = std::make_shared<Note>();
        record->suppressUpdates = true;
        record->setTitle(QStringLiteral("Note %1 of the day, with a title of an ordinary length").arg(row));
        notes.push_back(record);
    }
    settle();
    const long baseKb = statusKb("VmRSS");

    QElapsedTimer clock;
    clock.start();
    auto list = std::make_unique<RecordList>();
    list->resize(1200, 900);
    const quint64 reading = list->startReading();
    for (int row = 0; row < rows; ++row)
        list->append(reading, notes[row], expandedEvery > 0 && row % expandedEvery == expandedEvery - 1);
    list->finishReading(reading);
    list->show();
    while (!list->builtCardAt(0))
        QCoreApplication::processEvents();
    const double firstScreenMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    settle();

    QScrollBar* bar = list->verticalScrollBar();
    const int step = list->viewport()->height() / 2;
    std::vector<double> stepsMs;
    std::size_t mostCards = 0;
    const auto scrollTo = [&](int value) {
        QElapsedTimer stepClock;
        stepClock.start();
        bar->setValue(value);
        settle();
        stepsMs.push_back(static_cast<double>(stepClock.nsecsElapsed()) / 1e6);
        mostCards = std::max(mostCards, static_cast<std::size_t>(list->findChildren<RecordView*>().size()));
    };
    clock.restart();
    for (int value = 0; value < bar->maximum(); value += step)
        scrollTo(value);
    for (int value = bar->maximum(); value > 0; value -= step)
        scrollTo(value);
    scrollTo(0);
    const double scrollMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const long afterKb = statusKb("VmRSS");
    const std::vector<double> cardBuildsMs
        = buildCardsOneByOne({ notes.begin(), notes.begin() + std::min<std::ptrdiff_t>(notes.size(), 200) });

    std::printf("rows %d, every %d expanded: first screen %.1f ms; %zu scroll steps in %.0f ms "
                "(median %.2f ms, slowest %.1f ms); at most %zu cards alive, %zu at the end; "
                "resident %ld kB before the list, %ld kB after the scroll (+%ld kB), peak %ld kB; "
                "%zu collapsed cards built one by one: median %.2f ms, slowest %.1f ms\n",
                rows, expandedEvery, firstScreenMs, stepsMs.size(), scrollMs, median(stepsMs), slowest(stepsMs),
                mostCards, static_cast<std::size_t>(list->findChildren<RecordView*>().size()), baseKb, afterKb,
                afterKb - baseKb, statusKb("VmHWM"), cardBuildsMs.size(), median(cardBuildsMs),
                slowest(cardBuildsMs));
    list.reset();
    settle();
    AppState::instance().reset();
    return 0;
}
