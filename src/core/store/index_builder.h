#pragma once

#include "core/store/index.h"
#include "core/sync/entry_file_scan.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

// The inserts a rebuild has issued. They run in the background in issue order; `waitForAll` lets a
// caller wait for them. Failures are logged as they happen, so nobody has to wait.
class PendingIndexInserts final
{
public:
    PendingIndexInserts() = default;
    PendingIndexInserts(PendingIndexInserts&&) noexcept = default;
    PendingIndexInserts& operator=(PendingIndexInserts&&) noexcept = default;

    // Entry files that held a record and were handed to the index.
    int recordsIssued() const { return _recordsIssued; }
    // Entry files whose record could not be read; each was logged as an error.
    int unreadableFiles() const { return _unreadableFiles; }
    // Every path the walk left out, unreadable files included, with the reason; each was logged as an
    // error.
    const std::vector<SkippedPath>& skipped() const { return _skipped; }

    // Completes when every insert has finished; yields how many records were written.
    static QCoro::Task<int> waitForAll(std::shared_ptr<PendingIndexInserts> inserts);

private:
    friend class IndexBuilder;

    std::vector<QCoro::Task<int>> _batches;
    int _recordsIssued = 0;
    int _unreadableFiles = 0;
    std::vector<SkippedPath> _skipped;
};

// Fills an index from the entry files below a record directory.
class IndexBuilder final
{
public:
    // Entry files one reader reads and parses at a time; the walk yields to the event loop and
    // reports its progress after each such part.
    static constexpr int kBatchSize = 500;
    // Records handed to the index in one transaction: few large ones write each page of the
    // index's b-trees far fewer times than many small ones.
    static constexpr int kRecordsPerTransaction = 5000;

    // Entry files read so far, of all found.
    using Progress = std::function<void(int filesRead, int filesFound)>;

    // Walks the directory, reading and parsing the entry files on a pool of readers sized by the
    // machine's cores, and issues the inserts in the order of the files' modification times (as one
    // reader would) without waiting for them. Completes when the walk is over. An entry file that
    // cannot be read, holds no record, or holds a record that belongs elsewhere (its kind and id do
    // not give its path), and a "*.dat" path that is a link or no regular file, is logged as an
    // error naming it and its reason, and the walk goes on. A record directory that does not exist
    // gives an empty index.
    static QCoro::Task<std::shared_ptr<PendingIndexInserts>>
    buildIndex(QString recordDirectory, IndexPtr index, Progress progress = {});

    // The index copy of the record in an entry file, with the file's state. Throws an exception whose
    // message says why when the file cannot be read, holds no record, or holds a record that belongs
    // elsewhere (its kind and id do not give relativePath). With keepStoredForm the copy also holds
    // the stored form's text (its search source), for what the index keeps of versions seen.
    // Safe off the UI thread, where the copy belongs to no open store.
    static IndexRecordPtr readRecordFile(const QString& filePath, const QString& relativePath,
                                         bool keepStoredForm = false);
};
