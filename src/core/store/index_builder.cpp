#include "core/store/index_builder.h"

#include "core/app/app_logger.h"
#include "core/store/text_file_system.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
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

QString relativeEntryPath(const QString& recordDirectory, const QString& filePath)
{
    QString relative = filePath.startsWith(recordDirectory + QLatin1Char('/'))
        ? filePath.mid(recordDirectory.size() + 1)
        : QDir(recordDirectory).relativeFilePath(filePath);
    return relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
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

    // Oldest written first, so the rows come in the order the saves made them; the full-text search
    // ranks the most recently saved matches.
    std::vector<std::pair<qint64, QString>> written;
    QDirIterator iterator(recordDirectory,
                          QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                          QDirIterator::Subdirectories);
    while (iterator.hasNext()) {
        QString filePath = iterator.next();
        const QFileInfo info = iterator.fileInfo();
        if (filePath.endsWith(QStringLiteral(".dat")) && info.isFile())
            written.emplace_back(info.lastModified().toMSecsSinceEpoch(), std::move(filePath));
    }
    std::stable_sort(written.begin(), written.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList listing;
    listing.reserve(static_cast<qsizetype>(written.size()));
    for (auto& [modified, filePath] : written)
        listing.append(std::move(filePath));
    written.clear();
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
            TextFileSystem file(filePath);
            const auto entry = file.readEntry(QStringLiteral("record"));
            file.close();
            if (!entry)
                throw EntryFileError("it holds no record");
            record = IndexRecord::fromJson(*entry);
            if (!record)
                throw EntryFileError("it holds no record");
            const QString expected
                = record->type() + QLatin1Char('/') + record->id() + QStringLiteral(".dat");
            if (relativePath != expected)
                throw EntryFileError(QStringLiteral("it holds the %1 record %2, whose entry file is %3")
                                         .arg(record->type(), record->id(), expected)
                                         .toStdString());
        } catch (const std::exception& e) {
            ++pending->_unreadableFiles;
            logger.error(QStringLiteral("Cannot index the entry file %1: %2")
                             .arg(filePath, QString::fromUtf8(e.what())));
            continue;
        }
        record->setPath(relativePath);
        logger.info(QStringLiteral("Title: ") + record->title());
        logger.info(QStringLiteral("Type: ") + record->type());
        batch.append(std::move(record));
    }
    issueBatch();
    if (progress)
        progress(filesRead, filesFound);
    co_return pending;
}
