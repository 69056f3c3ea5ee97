/*
 * Rebuilds the index of the current store and reports the start and the result to an optional
 * widget, and the result or a failure to the log. A call must first pass a check of a flag shared
 * by the whole process and of the store's own building state. It then opens the new index, runs
 * the started callback and waits for the record count. Failures reach the awaiting caller as
 * exceptions.
 */
#include "ui/settings/index_rebuild.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/store/store.h"
#include "ui/widgets/snackbar.h"

#include <exception>

namespace {

Logger logger()
{
    return getLogger(QStringLiteral("AppConfigDialog"));
}

QString indexBuiltText(int count)
{
    return count == 1 ? QStringLiteral("Index building finished: 1 record indexed.")
                      : QStringLiteral("Index building finished: %1 records indexed.").arg(count);
}

// Set while a rebuild opens its new index, before the store counts it as building.
bool starting = false;

// Clears the flag on leaving the scope, also when buildIndex() throws, so a failed start does not
// block later rebuilds. Copying is off because a copy's destructor would clear the flag too early.
struct StartingFlag
{
    StartingFlag() { starting = true; }
    ~StartingFlag() { starting = false; }
    StartingFlag(const StartingFlag&) = delete;
    StartingFlag& operator=(const StartingFlag&) = delete;
};

} // namespace

QCoro::Task<int> rebuildCurrentIndex(QPointer<QWidget> messageTarget, std::function<void()> started)
{
    try {
        const StorePtr store = AppState::instance().store();
        // A second rebuild would close the index under the inserts of the first.
        if (starting || store->isIndexBuilding()) {
            if (messageTarget)
                showSnackbar(messageTarget, QStringLiteral("The index is already being rebuilt."));
            throw IndexRebuildRunning();
        }
        {
            const StartingFlag flag;
            co_await store->buildIndex();
        }
        if (started)
            started();
        if (messageTarget)
            showSnackbar(messageTarget, QStringLiteral("Index building started!"));
        const int count = co_await store->waitForIndexBuild();
        logger().info(QStringLiteral("Index rebuilt with %1 records").arg(count));
        // The widget may have been destroyed while the coroutine was suspended, so the QPointer is
        // tested again after the wait.
        if (messageTarget)
            showSnackbar(messageTarget, indexBuiltText(count));
        co_return count;
    } catch (const IndexRebuildRunning&) {
        throw;
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Index building failed: %1").arg(QString::fromUtf8(error.what())));
        throw;
    }
}
