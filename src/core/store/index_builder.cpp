#include "core/store/index_builder.h"

#include "core/app/app_logger.h"
#include "core/store/text_file_system.h"
#include "core/sync/entry_file_scan.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>
#include <vector>

namespace {

const QString kLoggerName = QStringLiteral("Store");

QCoro::Task<int> insertBatch(IndexPtr index, QList<IndexRecordPtr> records)
{
    const Logger logger = getLogger(kLoggerName);
    const auto size = records.size();
    try {
        const IndexInsertReport report = co_await index->insertRecords(std::move(records));
        for (const auto& failure : report.failures)
            logger.error(QStringLiteral("Cannot index %1").arg(failure));
        co_return report.inserted;
    } catch (const std::exception& e) {
        logger.error(QStringLiteral("Cannot index a batch of %1 records: %2")
                         .arg(size)
                         .arg(QString::fromUtf8(e.what())));
    }
    co_return 0;
}

// Oldest written first, so the rows come in the order the saves made them; the full-text search
// ranks the most recently saved matches.
QStringList entryFilesOldestFirst(const QString& recordDirectory, std::vector<SkippedPath>& skipped)
{
    std::vector<ScannedFile> files = scanEntryFiles(recordDirectory, &skipped);
    std::stable_sort(files.begin(), files.end(), [](const ScannedFile& a, const ScannedFile& b) {
        return a.state.modifiedNs < b.state.modifiedNs;
    });
    QStringList listing;
    listing.reserve(static_cast<qsizetype>(files.size()));
    for (const auto& file : files)
        listing.append(absoluteEntryPath(recordDirectory, file.relativePath));
    return listing;
}

} // namespace

QCoro::Task<int> PendingIndexInserts::waitForAll(std::shared_ptr<PendingIndexInserts> inserts)
{
    int written = 0;
    for (auto& batch : inserts->_batches)
        written += co_await batch;
    co_return written;
}

QCoro::Task<std::shared_ptr<PendingIndexInserts>> IndexBuilder::buildIndex(QString recordDirectory,
                                                                           IndexPtr index, Progress progress)
{
    // Let the caller return before the walk blocks this thread.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    const Logger logger = getLogger(kLoggerName);
    auto pending = std::make_shared<PendingIndexInserts>();

    QStringList listing = entryFilesOldestFirst(recordDirectory, pending->_skipped);
    for (const SkippedPath& path : pending->_skipped)
        logger.error(QStringLiteral("Skipped %1 in %2: %3").arg(path.relativePath, recordDirectory, path.reason));
    const int filesFound = static_cast<int>(listing.size());
    int filesRead = 0;

    QList<IndexRecordPtr> batch;
    const auto issueBatch = [&] {
        if (batch.isEmpty())
            return;
        pending->_recordsIssued += static_cast<int>(batch.size());
        pending->_batches.push_back(insertBatch(index, std::exchange(batch, {})));
    };

    for (const QString& filePath : listing) {
        ++filesRead;
        if (filesRead > 1 && (filesRead - 1) % kBatchSize == 0) {
            if (batch.size() >= kRecordsPerTransaction)
                issueBatch();
            if (progress)
                progress(filesRead - 1, filesFound);
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        const QString relativePath = relativeEntryPath(recordDirectory, filePath);
        logger.info(QStringLiteral("Processing file: ") + relativePath);

        IndexRecordPtr record;
        try {
            record = readRecordFile(filePath, relativePath);
        } catch (const std::exception& e) {
            ++pending->_unreadableFiles;
            const QString reason = QString::fromUtf8(e.what());
            pending->_skipped.push_back({ relativePath, reason });
            logger.error(QStringLiteral("Cannot index the entry file %1: %2").arg(filePath, reason));
            continue;
        }
        logger.info(QStringLiteral("Title: ") + record->title());
        logger.info(QStringLiteral("Type: ") + record->type());
        batch.append(std::move(record));
    }
    issueBatch();
    if (progress)
        progress(filesRead, filesFound);
    co_return pending;
}

IndexRecordPtr IndexBuilder::readRecordFile(const QString& filePath, const QString& relativePath,
                                            bool keepStoredForm)
{
    const auto reading = TextFileSystem::readEntryOnce(filePath, QStringLiteral("record"));
    if (!reading.fileExists)
        throw EntryFileError("it is missing");
    if (!reading.entry)
        throw EntryFileError("it holds no record");
    const QByteArray& entry = *reading.entry;
    // Bytes that are not UTF-8 are read as the journal reads them, with replacement characters.
    IndexRecordPtr record = entry.isValidUtf8()
        ? IndexRecord::fromUtf8Json(std::string_view(entry.constData(), static_cast<size_t>(entry.size())))
        : IndexRecord::fromJson(QString::fromUtf8(entry));
    if (!record)
        throw EntryFileError("it holds no record");
    const QString expected = record->type() + QLatin1Char('/') + record->id() + QStringLiteral(".dat");
    if (relativePath != expected)
        throw EntryFileError(QStringLiteral("it holds the %1 record %2, whose entry file is %3")
                                 .arg(record->type(), record->id(), expected)
                                 .toStdString());
    record->setPath(relativePath);
    record->setEntryFileState(reading.fileState);
    if (keepStoredForm)
        record->setSearchSource(QString::fromUtf8(entry));
    return record;
}
