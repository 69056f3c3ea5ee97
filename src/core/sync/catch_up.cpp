/*
 * Applies to the index whatever a comparison with the entry files found. Both public functions
 * first await a comparison, over the whole directory or over named files, and hand its result to
 * applyDifferences. That reads each changed file, collects records and failures, and passes them
 * on through applyBatch, which adds the outcome to the report.
 */
#include "core/sync/catch_up.h"

#include "core/store/index_builder.h"
#include "core/sync/entry_file_scan.h"

#include <QFileInfo>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <utility>

namespace {

constexpr int kFilesPerBatch = 500;

// The arguments are taken by value so that they live in the coroutine across its suspension. The
// report is only pointed to: it belongs to applyDifferences, which awaits this call and so
// outlives it.
QCoro::Task<void> applyBatch(IndexPtr index, QString recordDirectory, QList<IndexRecordPtr> records,
                             QList<UnreadableFile> unreadable, QList<std::pair<QString, QString>> gone,
                             CatchUpReport* report)
{
    if (records.isEmpty() && unreadable.isEmpty() && gone.isEmpty())
        co_return;
    const FileChangesApplied applied = co_await index->applyFileChanges(
        std::move(recordDirectory), std::move(records), std::move(unreadable), std::move(gone));
    report->indexed += applied.indexed;
    report->removed += applied.removed;
}

QCoro::Task<CatchUpReport> applyDifferences(QString recordDirectory, IndexPtr index, FileDifferences differences)
{
    CatchUpReport report;
    report.unchangedFiles = differences.unchangedFiles;
    report.changedElsewhere = differences.changedElsewhere;

    QList<IndexRecordPtr> records;
    QList<UnreadableFile> unreadable;
    // Goes out with the first batch; std::exchange leaves the list empty for the later ones.
    QList<std::pair<QString, QString>> gone = differences.goneRecords;

    int read = 0;
    for (const QString& filePath : differences.changedFiles) {
        // Flushes before the next file, not after the last: 1200 files give batches of 500, 500
        // and 200, and exactly 500 give just the final one.
        if (read > 0 && read % kFilesPerBatch == 0) {
            co_await applyBatch(index, recordDirectory, std::exchange(records, {}), std::exchange(unreadable, {}),
                                std::exchange(gone, {}), &report);
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        }
        ++read;
        const QString relativePath = relativeEntryPath(recordDirectory, filePath);
        try {
            records.append(IndexBuilder::readRecordFile(filePath, relativePath, true));
        } catch (const std::exception& e) {
            // One bad file does not stop the rest. Its state is stored with the failure, along
            // with the base name.
            const auto state = FileState::of(filePath);
            // Gone since the comparison: the next one sees it.
            if (!state)
                continue;
            unreadable.append({ relativePath, QFileInfo(filePath).completeBaseName(), *state });
            report.problems.append(QStringLiteral("Cannot read the entry file %1: %2")
                                       .arg(filePath, QString::fromUtf8(e.what())));
        }
    }
    // Also covers a comparison that found only gone records, when the loop never ran.
    co_await applyBatch(index, recordDirectory, std::move(records), std::move(unreadable), std::move(gone),
                        &report);
    co_return report;
}

} // namespace

QCoro::Task<CatchUpReport> catchUpWithFiles(QString recordDirectory, IndexPtr index)
{
    // The directory is copied here because applyDifferences needs it afterwards.
    FileDifferences differences = co_await index->compareWithFiles(recordDirectory);
    co_return co_await applyDifferences(std::move(recordDirectory), std::move(index), std::move(differences));
}

QCoro::Task<CatchUpReport> catchUpWithNamedFiles(QString recordDirectory, IndexPtr index, QStringList filePaths,
                                                 Index::WrittenHere writtenHere)
{
    FileDifferences differences
        = co_await index->compareNamedFiles(recordDirectory, std::move(filePaths), std::move(writtenHere));
    co_return co_await applyDifferences(std::move(recordDirectory), std::move(index), std::move(differences));
}
