/*
 * Rebuilds an index from a directory of entry files. `buildIndex` lists the files oldest first,
 * lets `EntryReaders` read them in parts on pool threads, and gathers the parsed records in the
 * calling coroutine, in listing order, into batches for `insertBatch`. Inserts start while later
 * files are still being read, and their tasks collect in the shared `PendingIndexInserts`, which
 * `waitForAll` sums up. A bad file or a failed batch is logged and counted rather than ending the
 * walk. `readRecordFile` does the parsing of a single file and throws when the file gives no
 * usable record.
 */
#include "core/store/index_builder.h"

#include "core/app/app_logger.h"
#include "core/store/text_file_system.h"
#include "core/sync/entry_file_scan.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <utility>
#include <vector>

namespace {

const QString kLoggerName = QStringLiteral("Store");

// The arguments are taken by value because the coroutine outlives the call that starts it. A
// standard exception ends here as a count of 0, so a failed batch does not stop `waitForAll` from
// adding up the others.
QCoro::Task<int> insertBatch(IndexPtr index, QList<IndexRecordPtr> records)
{
    const Logger logger = getLogger(kLoggerName);
    // Taken before the records are moved away, as the error message below still needs the count.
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
    // The stable sort keeps files with equal modification times in the order the scan gave them.
    std::stable_sort(files.begin(), files.end(), [](const ScannedFile& a, const ScannedFile& b) {
        return a.state.modifiedNs < b.state.modifiedNs;
    });
    QStringList listing;
    listing.reserve(static_cast<qsizetype>(files.size()));
    for (const auto& file : files)
        listing.append(absoluteEntryPath(recordDirectory, file.relativePath));
    return listing;
}

// One entry file as a reader left it: its record, or why it has none.
struct ReadEntry
{
    QString filePath;
    QString relativePath;
    // Null when the file could not be read or was refused; `error` then holds the reason.
    IndexRecordPtr record;
    QString error;
};

// Runs on a pool thread. Yields one entry per path, in the same order, and catches failures file
// by file so that one bad file costs only its own record.
std::vector<ReadEntry> readEntries(const QString& recordDirectory, const QStringList& filePaths)
{
    std::vector<ReadEntry> entries;
    entries.reserve(static_cast<size_t>(filePaths.size()));
    for (const QString& filePath : filePaths) {
        ReadEntry entry { filePath, relativeEntryPath(recordDirectory, filePath), nullptr, {} };
        try {
            entry.record = IndexBuilder::readRecordFile(filePath, entry.relativePath);
        } catch (const std::exception& e) {
            entry.error = QString::fromUtf8(e.what());
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Reads parts of a listing on the shared pool (sized by the machine's cores), a few parts ahead of
// the one taken, and hands them out in the listing's order. Parts not started when the walk ends
// early are left unread.
class EntryReaders final
{
public:
    EntryReaders(QString recordDirectory, const QStringList& listing, qsizetype partSize)
        : _recordDirectory(std::move(recordDirectory))
    {
        // The last part may be shorter: 1200 paths with a part size of 500 give parts of 500, 500
        // and 200.
        for (qsizetype start = 0; start < listing.size(); start += partSize)
            _parts.push_back(listing.mid(start, partSize));
        _startMore();
    }
    EntryReaders(const EntryReaders&) = delete;
    EntryReaders& operator=(const EntryReaders&) = delete;
    // Does not wait for the readers: a part already running finishes, and one that starts later
    // sees the flag and yields nothing.
    ~EntryReaders() { _givenUp->store(true); }

    // Parts are started whenever fewer than the allowed number are waiting, so an empty queue
    // means that the whole listing has been handed out.
    bool atEnd() const { return _reading.empty(); }

    // Must not be called once `atEnd` is true, as it takes the front of the queue unchecked. The
    // replacement part is started before waiting, so the pool has work meanwhile.
    QCoro::Task<std::vector<ReadEntry>> next()
    {
        QFuture<std::vector<ReadEntry>> part = _reading.front();
        _reading.pop_front();
        _startMore();
        co_return co_await part;
    }

private:
    void _startMore()
    {
        // Two parts per core keep every reader busy while the walk takes the oldest.
        const auto ahead
            = static_cast<size_t>(2 * std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
        // With 4 pool threads, at most 8 parts are queued, running or waiting to be taken, which
        // bounds how many parsed records pile up in memory.
        while (_reading.size() < ahead && _nextPart < _parts.size()) {
            // The job owns its directory, paths and flag, because it may run after this object is
            // gone. Moving the part out of `_parts` lets its paths be freed with the job.
            auto read = [directory = _recordDirectory, part = std::exchange(_parts[_nextPart++], {}),
                         givenUp = _givenUp] {
                return givenUp->load() ? std::vector<ReadEntry> {} : readEntries(directory, part);
            };
            _reading.push_back(QtConcurrent::run(QThreadPool::globalInstance(), std::move(read)));
        }
    }

    QString _recordDirectory;
    std::vector<QStringList> _parts;
    size_t _nextPart = 0;
    std::deque<QFuture<std::vector<ReadEntry>>> _reading;
    std::shared_ptr<std::atomic_bool> _givenUp = std::make_shared<std::atomic_bool>(false);
};

} // namespace

QCoro::Task<int> PendingIndexInserts::waitForAll(std::shared_ptr<PendingIndexInserts> inserts)
{
    int written = 0;
    // The batches are already under way, so awaiting them in turn does not hold back the later
    // ones.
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
    // Counted now because `listing` is cleared before the walk begins.
    const int filesFound = static_cast<int>(listing.size());
    int filesRead = 0;

    QList<IndexRecordPtr> batch;
    const auto issueBatch = [&] {
        if (batch.isEmpty())
            return;
        // Must come before the exchange below, which empties `batch`.
        pending->_recordsIssued += static_cast<int>(batch.size());
        pending->_batches.push_back(insertBatch(index, std::exchange(batch, {})));
    };

    EntryReaders readers(recordDirectory, listing, kBatchSize);
    listing.clear();
    while (!readers.atEnd()) {
        if (filesRead > 0) {
            // Checked only between parts, so a transaction can exceed the limit by less than one
            // part: 4999 gathered records plus a part of 500 make 5499. With 12,000 readable files
            // the batches hold 5000, 5000 and 2000.
            if (batch.size() >= kRecordsPerTransaction)
                issueBatch();
            if (progress)
                progress(filesRead, filesFound);
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        std::vector<ReadEntry> entries = co_await readers.next();
        for (ReadEntry& entry : entries) {
            ++filesRead;
            logger.info(QStringLiteral("Processing file: ") + entry.relativePath);
            if (!entry.record) {
                ++pending->_unreadableFiles;
                logger.error(QStringLiteral("Cannot index the entry file %1: %2").arg(entry.filePath, entry.error));
                // Moves the strings out of the entry, so it has to follow the log call that uses
                // the error.
                pending->_skipped.push_back({ std::move(entry.relativePath), std::move(entry.error) });
                continue;
            }
            logger.info(QStringLiteral("Title: ") + entry.record->title());
            logger.info(QStringLiteral("Type: ") + entry.record->type());
            batch.append(std::move(entry.record));
        }
    }
    // Issues the remainder below the transaction limit; with nothing gathered it does nothing.
    issueBatch();
    // The loop reports only the parts before the current one, so the last part is reported here.
    // An empty directory reports 0 of 0.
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
    // A record of type `note` with id `42` must lie at `note/42.dat`; a copy under another name is
    // refused, so it cannot stand in for the record's own file.
    const QString expected = record->type() + QLatin1Char('/') + record->id() + QStringLiteral(".dat");
    if (relativePath != expected)
        throw EntryFileError(QStringLiteral("it holds the %1 record %2, whose entry file is %3")
                                 .arg(record->type(), record->id(), expected)
                                 .toStdString());
    record->setPath(relativePath);
    // The state comes from the same read as the content, so the two are recorded together.
    record->setEntryFileState(reading.fileState);
    if (keepStoredForm)
        record->setSearchSource(QString::fromUtf8(entry));
    return record;
}
