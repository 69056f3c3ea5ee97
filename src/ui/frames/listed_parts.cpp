#include "ui/frames/listed_parts.h"

#include "core/lists/record_lists.h"
#include "ui/frames/record_list.h"

#include <algorithm>

namespace listed_parts {

QCoro::Task<bool> appendInParts(QPointer<RecordList> list, quint64 generation, QList<IndexRecordPtr> rows,
                                Loader load, Logger logger, Appended appended, qsizetype firstPart)
{
    for (qsizetype start = 0, part = std::max<qsizetype>(firstPart, 1); start < rows.size();
         start += part, part = kLaterPart) {
        const RecordListing listing = co_await load(rows.mid(start, part));
        if (!list || !list->isLatest(generation))
            co_return false;
        lists::logProblems(listing, logger);
        for (const KSRecordPtr& record : listing.records) {
            if (list->appendRead(generation, record) && appended)
                appended(record);
        }
    }
    co_return list && list->isLatest(generation);
}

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
