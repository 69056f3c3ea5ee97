/*
 * Reads entry files into EntryRead results, one at a time or in batches shared between the calling
 * thread and the global thread pool, and writes them under the record set's lock. A write takes
 * the lock or joins the one still held, compares the file on disk with the state the caller read,
 * stores the entry, remembers the new state for later comparisons and returns both state and lock.
 * The sweep of leftover temporaries needs the same lock.
 */
#include "core/store/entry_files.h"

#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "core/sync/conflict_copies.h"
#include "core/sync/record_set_lock.h"
#include "core/util/file_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <dirent.h>

namespace {

const QString kRecordEntry = QStringLiteral("record");

// Counts only the files really removed; a directory that cannot be opened counts as 0. The name
// does not tell a leftover from a write in flight, so the caller must hold the record set's lock.
int removeTemporariesIn(const QString& directory)
{
    int removed = 0;
    DIR* dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (isOwnTemporaryFileName(name) && QFile::remove(directory + QLatin1Char('/') + name))
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace

EntryRead readEntryFile(QString id, QString type, QString filePath)
{
    EntryRead read;
    read.id = std::move(id);
    read.type = std::move(type);
    read.filePath = std::move(filePath);
    if (read.filePath.isEmpty())
        return read;
    try {
        auto reading = TextFileSystem::readEntryOnce(read.filePath, kRecordEntry);
        read.fileExists = reading.fileExists;
        read.fileState = reading.fileState;
        if (reading.entry) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            read.entry = decoder.decode(*reading.entry);
            // Qt's decode() converts only when its result is assigned to a string, so hasError()
            // has to be asked after the line above.
            read.entryHadInvalidUtf8 = decoder.hasError();
            try {
                // The JSON parser refuses bytes that are not UTF-8; the decoded text has U+FFFD there.
                read.stored = read.entryHadInvalidUtf8
                    ? KSRecord::parseObject(*read.entry)
                    : KSRecord::parseUtf8Object(std::string_view(reading.entry->constData(),
                                                                 static_cast<size_t>(reading.entry->size())));
            } catch (const RecordFormatError&) {
                // Reported when the record is made from the text.
            }
        }
    } catch (const EntryFileError& e) {
        // Marked as present, so that a file which failed to read is not taken for a missing one.
        read.fileExists = true;
        read.error = QString::fromUtf8(e.what());
    }
    return read;
}

void readEntryFiles(std::vector<EntryRead>& reads)
{
    // A part is small enough to spread a few hundred reads, large enough that taking one costs little.
    constexpr size_t kPartSize = 16;
    // Rounds up: 33 reads give 48 / 16 = 3 parts, the last with a single read, and no reads give 0
    // parts.
    const size_t parts = (reads.size() + kPartSize - 1) / kPartSize;
    struct Progress
    {
        std::atomic<size_t> next { 0 };
        std::mutex mutex;
        std::condition_variable allDone;
        size_t done = 0;
    };
    const auto progress = std::make_shared<Progress>();
    // A helper that starts after every part was taken touches nothing of `reads`: the caller may be
    // gone by then.
    const auto readParts = [&reads, progress, parts] {
        for (size_t part = progress->next++; part < parts; part = progress->next++) {
            const size_t end = std::min(reads.size(), (part + 1) * kPartSize);
            for (size_t i = part * kPartSize; i < end; ++i) {
                EntryRead& read = reads[i];
                // Each index belongs to one part and each part to one thread, so no slot is
                // shared. The strings are moved into the parameters before the result is assigned
                // over the slot.
                read = readEntryFile(std::move(read.id), std::move(read.type), std::move(read.filePath));
            }
            // The lock also makes this part's results visible to the caller, which checks `done`
            // under the same mutex before it returns.
            const std::lock_guard lock(progress->mutex);
            if (++progress->done == parts)
                progress->allDone.notify_all();
        }
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    // The caller takes parts too, so 3 parts get at most 2 helpers, and 0 or 1 part gets none.
    const size_t helpers = std::min(parts > 0 ? parts - 1 : 0, static_cast<size_t>(std::max(0, pool->maxThreadCount())));
    for (size_t i = 0; i < helpers; ++i)
        pool->start(readParts);
    readParts();
    std::unique_lock lock(progress->mutex);
    progress->allDone.wait(lock, [&] { return progress->done == parts; });
}

bool holdsEntryFiles(const QString& recordDirectory)
{
    QDirIterator kinds(recordDirectory, QDir::Dirs | QDir::NoDotAndDotDot);
    while (kinds.hasNext()) {
        QDirIterator files(kinds.next(), { QStringLiteral("*.dat") }, QDir::Files);
        while (files.hasNext()) {
            // A sync engine's conflict copy is no record to index.
            if (!isConflictCopyName(QFileInfo(files.next()).fileName()))
                return true;
        }
    }
    return false;
}

int removeLeftoverTemporaries(const QString& recordSetDirectory, const QString& recordDirectory)
{
    // Held until the function returns, so no write that needs the lock can start during the sweep.
    const auto lock = RecordSetLock::tryAcquire(recordSetDirectory);
    if (!lock)
        return -1;
    int removed = removeTemporariesIn(recordSetDirectory);
    // Entry files are written beside themselves, one directory per kind.
    QDirIterator kinds(recordDirectory, QDir::Dirs | QDir::NoDotAndDotDot);
    while (kinds.hasNext())
        removed += removeTemporariesIn(kinds.next());
    return removed;
}

EntryFileWriter::EntryFileWriter(QString recordSetDirectory, QString recordDirectory, FileEnv& env)
    : _recordSetDirectory(std::move(recordSetDirectory))
    , _recordDirectory(std::move(recordDirectory))
    , _env(env)
{ }

EntryFileWrite EntryFileWriter::write(const QString& filePath, const QString& entryName, const QString& content,
                                      const std::optional<FileState>& expected, const QString& recordId)
{
    // Only the kind directory is created on demand; a missing record directory is an error and is
    // not quietly replaced by an empty one.
    if (!QFileInfo(_recordDirectory).isDir())
        throw StoreError(
            QStringLiteral("The record directory %1 is missing").arg(_recordDirectory).toStdString());
    const QString kindDirectory = QFileInfo(filePath).path();
    if (!QFileInfo(kindDirectory).isDir() && !QDir().mkdir(kindDirectory))
        throw StoreError(
            QStringLiteral("Cannot create the record directory %1").arg(kindDirectory).toStdString());

    EntryFileWrite written;
    // Succeeds while an earlier result still holds the lock. Once the last holder has dropped it
    // the pointer is expired, and the lock is acquired anew.
    if (auto held = _held.lock()) {
        written.heldUntilCommitted = std::move(held);
    } else {
        try {
            auto lock = RecordSetLock::acquire(_recordSetDirectory);
            _held = lock;
            written.heldUntilCommitted = std::move(lock);
        } catch (const RecordSetBusyError& e) {
            throw StoreError(e.what());
        }
    }
    // Has to run under the lock: checked earlier, the file could be replaced by another lock
    // holder between the check and the write.
    _checkUnchanged(filePath, expected, recordId);
    TextFileSystem file(filePath, _env);
    file.addOrUpdateEntry(entryName, content);
    written.fileState = FileState::of(filePath);
    if (written.fileState)
        _written.insert(filePath, *written.fileState);
    return written;
}

void EntryFileWriter::_checkUnchanged(const QString& filePath, const std::optional<FileState>& expected,
                                      const QString& recordId) const
{
    const std::optional<FileState> current = FileState::of(filePath);
    // Equal also when both are absent, as for a record's first write.
    if (current == expected)
        return;
    const auto written = _written.constFind(filePath);
    // Lets repeated saves through: a record read at state A is saved and leaves B, then a second
    // save still expecting A finds B both on disk and in _written.
    if (current && written != _written.cend() && *written == *current)
        return;
    if (!current) {
        throw EntryFileChangedError(
            QStringLiteral("The entry file %1 of record %2 was removed by another program").arg(filePath, recordId)
                .toStdString());
    }
    throw EntryFileChangedError(QStringLiteral("The entry file %1 of record %2 was changed by another program "
                                               "since Orlyth read it")
                                    .arg(filePath, recordId)
                                    .toStdString());
}
