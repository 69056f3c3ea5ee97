/*
 * Awaits one reading and turns a thrown standard exception into a logged error and an empty
 * listing, so the caller can carry on with a listing.
 */
#include "ui/frames/listed_parts.h"

#include "core/lists/record_lists.h"

namespace listed_parts {

QCoro::Task<RecordListing> reported(QCoro::Task<RecordListing> reading, Logger logger)
{
    RecordListing listing;
    try {
        listing = co_await std::move(reading);
    } catch (const std::exception& error) {
        logger.error(QStringLiteral("Reading the list failed: ") + QString::fromUtf8(error.what()));
    }
    lists::logProblems(listing, logger);
    co_return listing;
}

} // namespace listed_parts
