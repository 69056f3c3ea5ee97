#include "support/settle.h"

#include "core/app/app_state.h"
#include "core/store/store.h"
#include "core/util/wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

constexpr int kBoundMs = 10000;
// A reading may take a few jobs in a row, each resuming on the UI thread before queuing the next.
constexpr int kStoreRounds = 3;

} // namespace

bool settle(std::chrono::milliseconds delay)
{
    // Timers fire in the order of their deadlines: once this one has fired, every earlier one has.
    const auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(delay + std::chrono::milliseconds(1), Qt::PreciseTimer, [fired] { *fired = true; });
    if (!QTest::qWaitFor([&fired] { return *fired; }, kBoundMs))
        return false;
    // The store's worker takes its jobs in order, so a reading queued now ends after the earlier ones.
    for (int round = 0; round < kStoreRounds; ++round) {
        if (AppState::instance().hasStore() && AppState::instance().store()->index())
            waitForTask(AppState::instance().store()->getIndexRecord(QString()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return true;
}
