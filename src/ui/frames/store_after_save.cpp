/*
 * Listens for a record's saves and starts a store write after each one. The write is a coroutine
 * that holds the record until it ends and logs its own failure.
 */
#include "ui/frames/store_after_save.h"

#include "core/app/app_logger.h"
#include "core/store/store.h"

namespace {

QCoro::Task<void> storeUnawaited(KSRecordPtr record, Logger logger)
{
    try {
        const auto store = record->storeForSaving();
        co_await store->storeRecord(record);
    } catch (const std::exception& e) {
        logger.error(
            QStringLiteral("Storing record %1 failed: %2").arg(record->id(), QString::fromUtf8(e.what())));
    }
}

} // namespace

void storeAfterEachSave(const KSRecordPtr& record, const QString& loggerName, const QString& kind)
{
    // The callback owns its own subscription and holds the record only weakly.
    auto subscription = std::make_shared<Subscription>();
    // Captured strongly, the record would hold a listener that holds the record, and neither would
    // be freed. The subscription is created empty so that the callback can capture it before
    // addListener returns its value.
    std::weak_ptr<KSRecord> weakRecord = record;
    *subscription = record->addListener([weakRecord, loggerName, kind, subscription] {
        const KSRecordPtr saved = weakRecord.lock();
        if (!saved)
            return;
        const Logger logger = getLogger(loggerName);
        logger.info(QStringLiteral("Storing ") + kind);
        storeUnawaited(saved, logger);
    });
}
