/*
 * Saves records to their entry files and loads them again: the index says which records exist, the
 * files hold their content. A save gets its index row and its file write from _rowAfterWrite, lets
 * the index carry out both, notes the outcome on the record and then notifies the listeners. A
 * load finds the row in the index, reads the file through runOrdered and builds the record in
 * _recordFromEntry. _liveRecords connects the two paths, since a live record with unsaved changes
 * is returned in place of what its file holds. The remaining queries pass straight to the index.
 */
#include "core/store/store.h"

#include "core/app/app_logger.h"
#include "core/store/db_worker.h"
#include "core/store/entry_files.h"
#include "core/store/index.h"
#include "core/store/text_file_system.h"

#include <QFileInfo>
#include <QHash>

#include <exception>
#include <vector>

namespace {

const QString kLoggerName = QStringLiteral("Store");
// One entry file can hold both entries: the JSON of the record and the image written by
// storeAttachment.
const QString kRecordEntry = QStringLiteral("record");
const QString kImageEntry = QStringLiteral("image");

// An exception_ptr gives up its text only by being thrown again. The pointer must not be null, as
// rethrowing a null one is undefined behaviour; storeRecords tests it first.
QString messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an unknown error");
    }
}

// For callers that want plain records: what could not be loaded is absent from the result and
// shows up only in the log. The listing is taken by value so that its records can be moved out.
QList<KSRecordPtr> recordsLoggingProblems(RecordListing listing)
{
    const Logger logger = getLogger(kLoggerName);
    for (const auto& problem : listing.problems)
        logger.error(problem.message);
    return std::move(listing.records);
}

} // namespace

// Prefers the stored form and falls back to the entry, so one of the two must be set; _loadRecord
// and _loadListed test the entry before they call. Format and JSON errors both leave as
// RecordLoadError, which gives _loadListed a single type to catch per record.
KSRecordPtr Store::_recordFromEntry(const EntryRead& read) const
{
    const QString& id = read.id;
    const QString& type = read.type;
    try {
        auto record = read.stored ? KSRecord::getRecord(*read.stored, type) : KSRecord::getRecord(*read.entry, type);
        if (!record)
            throw RecordFormatError(
                QStringLiteral("no record class for the kind \"%1\"").arg(type).toStdString());
        // The file's content must agree with what was asked for: if the file read for id A holds
        // JSON with id B, the load fails instead of returning B under the name of A.
        if (record->id() != id || record->type() != type)
            throw RecordFormatError(QStringLiteral("it holds the %1 record %2 instead")
                                        .arg(record->type(), record->id())
                                        .toStdString());
        // The next save passes this state to the writer as the expected one, so it has to belong
        // to the same read as the content.
        record->setEntryFileState(read.fileState);
        _noteUnreadableCharacters(*record, read);
        return record;
    } catch (const RecordFormatError& e) {
        throw RecordLoadError(QStringLiteral("Cannot load record %1 (%2): %3")
                                  .arg(id, read.filePath, QString::fromUtf8(e.what()))
                                  .toStdString());
    } catch (const nlohmann::json::exception& e) {
        throw RecordLoadError(QStringLiteral("Cannot load record %1 (%2): %3")
                                  .arg(id, read.filePath, QString::fromUtf8(e.what()))
                                  .toStdString());
    }
}

void Store::_noteUnreadableCharacters(KSRecord& record, const EntryRead& read) const
{
    // Set in both cases, so that reloading a file that has since become valid UTF-8 takes the mark
    // away again.
    record.setHasUnreadableCharacters(read.entryHadInvalidUtf8);
    if (read.entryHadInvalidUtf8)
        getLogger(kLoggerName)
            .warning(QStringLiteral("The entry file %1 of record %2 holds bytes that are not UTF-8; they are shown "
                                    "as U+FFFD, and a save of the record writes that character in their place")
                         .arg(read.filePath, read.id));
}

QCoro::Task<KSRecordPtr> Store::_loadRecord(QString id, QString type, std::shared_ptr<Index> index)
{
    QString filePath;
    try {
        filePath = _entryFilePath(id, type);
    } catch (const std::invalid_argument& e) {
        throw RecordLoadError(
            QStringLiteral("Cannot load record %1: %2").arg(id, QString::fromUtf8(e.what())).toStdString());
    }
    auto job = [id, type, filePath] { return readEntryFile(id, type, filePath); };
    // The read takes its turn behind saves already queued, so a load requested right after a save
    // finds the new content.
    const EntryRead read = co_await index->runOrdered(std::move(job));
    if (!read.error.isEmpty())
        throw RecordLoadError(QStringLiteral("Cannot load record %1: %2").arg(id, read.error).toStdString());
    if (!read.fileExists)
        throw RecordLoadError(
            QStringLiteral("The entry file %1 of record %2 is missing").arg(filePath, id).toStdString());
    if (!read.entry)
        throw RecordLoadError(
            QStringLiteral("The entry file %1 of record %2 holds no record").arg(filePath, id).toStdString());
    co_return _recordFromEntry(read);
}

QCoro::Task<void> Store::storeRecord(KSRecordPtr record)
{
    if (!record)
        throw std::invalid_argument("storeRecord needs a record");
    // Registered before anything can suspend or be refused, so a lookup during the save can
    // already find this object among the live records.
    _liveRecords.add(record);
    _requireWritable();
    auto index = _requireIndex();
    // The JSON is made here, before the first suspension. Changes made to the record while the
    // write is waiting are not part of this save.
    RowAfterWrite write = _rowAfterWrite(*record);
    const IndexedWrite written = co_await index->insertRecordAfter(std::move(write.record), std::move(write.writeFirst));
    // Must precede the listeners: one that saves the record again would otherwise pass the
    // outdated file state as the expected one.
    _noteWritten(*record, written);
    if (written.indexRecreated)
        co_await _afterIndexRecreated();
    _recordStoredListeners.notify(record);
}

// Saves a batch and returns one string per record, in the order given, empty where the save
// succeeded. A null record throws before anything is written, whereas a record that cannot be
// prepared or written fails alone and the others go on.
QCoro::Task<QStringList> Store::storeRecords(QList<KSRecordPtr> records)
{
    for (const KSRecordPtr& record : records) {
        if (!record)
            throw std::invalid_argument("storeRecords needs a record for each save");
        _liveRecords.add(record);
    }
    _requireWritable();
    auto index = _requireIndex();
    QStringList failures(records.size());
    QList<RowAfterWrite> writes;
    // Maps each write back to its record, since records that fail in preparation get no write.
    // With records 0, 1 and 2, where 1 fails, this holds [0, 2], so results[1] belongs to
    // records[2].
    QList<qsizetype> recordOfWrite;
    for (qsizetype i = 0; i < records.size(); ++i) {
        try {
            writes.append(_rowAfterWrite(*records[i]));
            recordOfWrite.append(i);
        } catch (const std::invalid_argument& e) {
            // Only std::invalid_argument is charged to the single record; another exception ends
            // the whole call before the batch reaches the index.
            failures[i] = QString::fromUtf8(e.what());
        }
    }
    const QList<IndexedWrite> results = co_await index->insertRecordsAfter(std::move(writes));
    QList<KSRecordPtr> saved;
    bool indexRecreated = false;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const KSRecordPtr& record = records[recordOfWrite[i]];
        if (results[i].writeError) {
            // A failed write skips _noteWritten and the listeners, so the record keeps the file
            // state it had before.
            failures[recordOfWrite[i]] = messageOf(results[i].writeError);
            continue;
        }
        _noteWritten(*record, results[i]);
        indexRecreated = indexRecreated || results[i].indexRecreated;
        saved.append(record);
    }
    // Several results may report a recreated index, but one rebuild serves the whole batch.
    if (indexRecreated)
        co_await _afterIndexRecreated();
    for (const KSRecordPtr& record : saved)
        _recordStoredListeners.notify(record);
    co_return failures;
}

void Store::_requireWritable() const
{
    if (_readOnly)
        throw StoreError(QStringLiteral("The record set %1 is read-only").arg(_path).toStdString());
}

// Builds the index row and a deferred file write from the same JSON, so that the search source
// matches the file. The write captures copies and a shared writer rather than the record, which
// may change before the write runs.
RowAfterWrite Store::_rowAfterWrite(const KSRecord& record)
{
    const QString filePath = entryFilePath(record);
    const QString json = record.toJson();
    auto row = IndexRecord::fromRecord(record);
    row->setSearchSource(json);
    auto writeEntry = [writer = _entryWriter(), filePath, json, expected = record.entryFileState(),
                       id = record.id()] { return writer->write(filePath, kRecordEntry, json, expected, id); };
    return { std::move(row), std::move(writeEntry) };
}

void Store::_noteWritten(KSRecord& record, const IndexedWrite& written) const
{
    record.setEntryFileState(written.fileState);
    // The file holds the change, so the record is saved; the next open, or the repair of a damaged
    // index, brings its row up to date.
    if (written.indexFailure.isEmpty())
        return;
    const QString filePath = entryFilePath(record);
    if (written.indexDamaged)
        getLogger(kLoggerName)
            .warning(QStringLiteral("Record %1 was saved to %2, but the index could not take it (%3); the index "
                                    "is rebuilt from the entry files")
                         .arg(record.id(), filePath, written.indexFailure));
    else
        getLogger(kLoggerName)
            .warning(QStringLiteral("Record %1 was saved to %2, but the index could not take it (%3); the index "
                                    "is brought up to date from the file the next time the record set is opened")
                         .arg(record.id(), filePath, written.indexFailure));
}

// The writer is kept between calls because it is asked through wroteLast which file states come
// from this process. A changed record directory gets a new writer, while queued jobs keep the old
// one alive through their own pointer.
std::shared_ptr<EntryFileWriter> Store::_entryWriter()
{
    const QString records = recordDirectory();
    if (!_writer || _writerRecordDirectory != records) {
        _writer = std::make_shared<EntryFileWriter>(_path, records, _env);
        _writerRecordDirectory = records;
    }
    return _writer;
}

QCoro::Task<KSRecordPtr> Store::getRecord(QString id)
{
    auto index = _requireIndex();
    const IndexRecordPtr row = co_await index->getRecord(id);
    if (!row)
        co_return KSRecordPtr {};
    // Unsaved changes exist only in the live object; the file would give back the older content.
    if (auto live = _liveRecords.find(row->id()); live && live->isUnsaved())
        co_return live;
    co_return _liveRecords.adopt(co_await _loadRecord(row->id(), row->type(), index));
}

// Updates the given object in place, so everyone who holds it sees the file's content. Nothing
// here asks whether the record has unsaved changes; that decision lies with the caller.
QCoro::Task<void> Store::reloadRecord(KSRecordPtr record)
{
    if (!record)
        throw std::invalid_argument("reloadRecord needs a record");
    auto index = _requireIndex();
    const QString filePath = entryFilePath(*record);
    auto job = [id = record->id(), type = record->type(), filePath] { return readEntryFile(id, type, filePath); };
    const EntryRead read = co_await index->runOrdered(std::move(job));
    if (!read.error.isEmpty())
        throw RecordLoadError(
            QStringLiteral("Cannot load record %1: %2").arg(record->id(), read.error).toStdString());
    if (!read.entry)
        throw RecordLoadError(QStringLiteral("The entry file %1 of record %2 %3")
                                  .arg(filePath, record->id(),
                                       read.fileExists ? QStringLiteral("holds no record")
                                                       : QStringLiteral("is missing"))
                                  .toStdString());
    try {
        record->reloadFrom(*read.entry);
    } catch (const RecordFormatError& e) {
        throw RecordLoadError(QStringLiteral("Cannot load record %1 (%2): %3")
                                  .arg(record->id(), filePath, QString::fromUtf8(e.what()))
                                  .toStdString());
    }
    record->setEntryFileState(read.fileState);
    _noteUnreadableCharacters(*record, read);
    // Cleared last, so a reload that throws leaves the record marked as changed outside.
    record->clearChangedOutside();
}

// Returns the ids of live records whose file another program has changed. If a record was loaded
// at state S1 and its file is now at S2, it is reported unless S2 is what this process wrote last.
// Records without a file state are not watched, and a file whose current state cannot be had is
// not reported.
QCoro::Task<QStringList> Store::liveRecordsChangedOutside()
{
    // Plain copies of what the job compares, so that it need not reach into live records that may
    // change while it runs.
    struct Watched
    {
        QString id;
        QString filePath;
        FileState expected;
    };
    std::vector<Watched> watched;
    const QString records = recordDirectory();
    for (const KSRecordPtr& record : _liveRecords.records()) {
        if (record->entryFileState())
            watched.push_back(
                { record->id(), _entryFilePathIn(records, record->id(), record->type()), *record->entryFileState() });
    }
    if (watched.empty())
        co_return QStringList {};
    // On the worker, after the saves queued before: a file this process wrote last is not another's.
    auto job = [writer = _entryWriter(), watched = std::move(watched)] {
        QStringList changed;
        for (const Watched& record : watched) {
            const auto current = FileState::of(record.filePath);
            if (current && *current != record.expected && !writer->wroteLast(record.filePath, *current))
                changed.append(record.id);
        }
        return changed;
    };
    co_return co_await _requireIndex()->runOrdered(std::move(job));
}

QCoro::Task<IndexRecordPtr> Store::getIndexRecord(QString id)
{
    co_return co_await _requireIndex()->getRecord(id);
}

// Reads all listed files in one job and then sorts out the results one by one. A record that
// cannot be loaded becomes a problem in the listing and does not stop the rest. Rows whose file is
// found to be gone are deleted from the index at the end.
QCoro::Task<RecordListing> Store::_loadListed(QList<Listed> listed, std::shared_ptr<Index> index)
{
    const Logger logger = getLogger(kLoggerName);
    std::vector<EntryRead> reads;
    reads.reserve(static_cast<size_t>(listed.size()));
    const QString readFrom = recordDirectory();
    for (const auto& item : listed) {
        QString filePath;
        try {
            filePath = _entryFilePathIn(readFrom, item.id, item.type);
        } catch (const std::invalid_argument&) {
            // Left without a path; reported below.
        }
        EntryRead read;
        read.id = item.id;
        read.type = item.type;
        read.filePath = filePath;
        reads.push_back(std::move(read));
    }
    // Mutable because readEntryFiles fills in the captured vector, which is then moved out as the
    // result.
    auto job = [reads = std::move(reads)]() mutable {
        readEntryFiles(reads);
        return std::move(reads);
    };
    const std::vector<EntryRead> done = co_await index->runOrdered(std::move(job));

    // Asked for again after the await, so the folder check looks at the current record directory.
    const QString records = recordDirectory();
    QHash<QString, bool> kindDirectoryPresent;
    // Says whether a missing file can be believed: both the record directory and the subfolder of
    // the kind must be there. The answer is cached per kind, so 500 records of one kind cost one
    // check.
    const auto canTellMissing = [&](const QString& type) {
        auto found = kindDirectoryPresent.find(type);
        if (found == kindDirectoryPresent.end())
            found = kindDirectoryPresent.insert(
                type, QFileInfo(records).isDir() && QFileInfo(records + QLatin1Char('/') + type).isDir());
        return found.value();
    };
    RecordListing listing;
    QStringList vanished;
    for (const auto& read : done) {
        // Looked up after the read, because a record may have been edited while the job ran. As
        // the first test, it also keeps the row of an unsaved record in the index when its file is
        // missing.
        if (auto live = _liveRecords.find(read.id); live && live->isUnsaved()) {
            listing.records.append(std::move(live));
            continue;
        }
        if (read.filePath.isEmpty()) {
            listing.problems.append(
                { read.id, QStringLiteral("Cannot load record %1: not a usable id or kind").arg(read.id) });
            continue;
        }
        if (!read.error.isEmpty()) {
            listing.problems.append(
                { read.id, QStringLiteral("Cannot load record %1: %2").arg(read.id, read.error) });
            continue;
        }
        // A file that exists but has no record entry is handled like a missing one: if the folder
        // is there, its row leaves the index, while the file stays untouched.
        if (!read.fileExists || !read.entry) {
            const QString what
                = read.fileExists ? QStringLiteral("holds no record") : QStringLiteral("is missing");
            // A folder that cannot be read (moved, being replaced by a sync engine) is not an empty one.
            if (!canTellMissing(read.type)) {
                listing.problems.append({ read.id,
                                          QStringLiteral("The entry file %1 of record %2 %3")
                                              .arg(read.filePath, read.id, what) });
                continue;
            }
            listing.problems.append({ read.id,
                                      QStringLiteral("The entry file %1 of record %2 %3; it was "
                                                     "removed from the index")
                                          .arg(read.filePath, read.id, what) });
            vanished.append(read.id);
            continue;
        }
        try {
            listing.records.append(_liveRecords.adopt(_recordFromEntry(read)));
        } catch (const RecordLoadError& e) {
            listing.problems.append({ read.id, QString::fromUtf8(e.what()) });
        }
    }
    // Deleted only now because deleteRecord suspends; the loop above runs through without a break,
    // so live records cannot change on this thread between two results.
    for (const auto& id : vanished) {
        logger.info(QStringLiteral("File does not exist for record: ") + id);
        co_await index->deleteRecord(id);
    }
    co_return listing;
}

QCoro::Task<RecordListing> Store::listRecordsByDate(int year, int month, int day)
{
    QList<IndexRecordPtr> rows = co_await getIndexRecordsByDate(year, month, day);
    co_return co_await loadListedRecords(std::move(rows));
}

QCoro::Task<QList<IndexRecordPtr>> Store::getIndexRecordsByDate(int year, int month, int day, int newest)
{
    co_return co_await _requireIndex()->getRecordsByDate(year, month, day, newest);
}

// Takes only the id and kind from each row. The content comes from the entry files, so an outdated
// row does not lead to outdated records.
QCoro::Task<RecordListing> Store::loadListedRecords(QList<IndexRecordPtr> rows)
{
    auto index = _requireIndex();
    QList<Listed> listed;
    listed.reserve(rows.size());
    for (const auto& row : rows)
        listed.append({ row->id(), row->type() });
    co_return co_await _loadListed(std::move(listed), index);
}

QCoro::Task<RecordListing> Store::listRecordsByType(QString type)
{
    auto index = _requireIndex();
    const auto rows = co_await index->getRecordsByType(type);
    QList<Listed> listed;
    for (const auto& row : rows)
        listed.append({ row.id, row.type });
    co_return co_await _loadListed(std::move(listed), index);
}

QCoro::Task<QList<IndexRecordPtr>> Store::getListedRecords(ListSelection selection)
{
    co_return co_await _requireIndex()->getListedRecords(std::move(selection));
}

// Same records as listRecordsByDate, with the problems logged instead of returned.
QCoro::Task<QList<KSRecordPtr>> Store::getRecordsByDate(int year, int month, int day)
{
    RecordListing listing = co_await listRecordsByDate(year, month, day);
    co_return recordsLoggingProblems(std::move(listing));
}

QCoro::Task<QList<KSRecordPtr>> Store::getRecordsByType(QString type)
{
    RecordListing listing = co_await listRecordsByType(type);
    co_return recordsLoggingProblems(std::move(listing));
}

QCoro::Task<QList<SearchRecord>> Store::getRecordsByTypeAndTitle(QString titlePattern, QString type)
{
    co_return co_await _requireIndex()->getRecordsByTypeAndTitle(titlePattern, type);
}

QCoro::Task<QList<SearchRecord>> Store::searchRecordsByTitle(QString title, int active)
{
    co_return co_await _requireIndex()->searchRecordsByTitle(title, active);
}

QCoro::Task<QList<TextSearchHit>> Store::searchText(QString words, int active)
{
    co_return co_await _requireIndex()->searchText(words, active, kTextSearchLimit, kTextSearchRankedMatches);
}

QCoro::Task<QList<IndexRecordPtr>> Store::getLinksByTargetId(QString targetId)
{
    co_return co_await _requireIndex()->getLinksByTargetId(targetId);
}

QCoro::Task<QList<IndexRecordPtr>> Store::getLinksBySourceAndTargetId(QString id, std::optional<QString> tag)
{
    co_return co_await _requireIndex()->getLinksBySourceAndTargetId(id, tag);
}

QCoro::Task<QList<IndexRecordPtr>> Store::getLinksByTargetIdAndTags(QString targetId, QStringList tags)
{
    co_return co_await _requireIndex()->getLinksByTargetIdAndTags(targetId, tags);
}

QCoro::Task<QSet<QString>> Store::getTargetIdsLinkedWithTags(QStringList targetIds, QStringList tags)
{
    co_return co_await _requireIndex()->getTargetIdsLinkedWithTags(targetIds, tags);
}

QCoro::Task<QList<std::pair<QDate, int>>> Store::countRecordsByDay(QDate first, QDate last, QString ownedKind,
                                                                     QStringList ownerTags)
{
    co_return co_await _requireIndex()->countRecordsByDay(first, last, std::move(ownedKind), std::move(ownerTags));
}

QCoro::Task<AgendaIndexRows> Store::getAgendaRows(AgendaSelection selection)
{
    co_return co_await _requireIndex()->getAgendaRows(std::move(selection));
}

// Puts the image into the record's own entry file as a separate entry. An id the index does not
// know is ignored without an error, even in a read-only record set, because the row is looked up
// before the read-only test.
QCoro::Task<void> Store::storeAttachment(QString id, QString content)
{
    auto index = _requireIndex();
    const IndexRecordPtr row = co_await index->getRecord(id);
    if (!row)
        co_return;
    if (_readOnly)
        throw StoreError(QStringLiteral("The record set %1 is read-only").arg(_path).toStdString());
    const QString filePath = entryFilePath(*row);
    auto write = [writer = _entryWriter(), filePath, content, id] {
        // Tested inside the job, right before the write, so a file that disappeared while the job
        // was waiting is noticed. An image alone must not bring a file into being that has no
        // record.
        if (!QFileInfo::exists(filePath))
            throw StoreError(QStringLiteral("The entry file %1 is missing").arg(filePath).toStdString());
        // The image is written into the file as it is now; the record's own save checks its version.
        return writer->write(filePath, kImageEntry, content, FileState::of(filePath), id);
    };
    co_await index->recordFileStateAfter(row->type(), id, std::move(write));
}

// Gives nullopt for an id that is not in the index. Otherwise the file is read in turn with the
// queued saves, and only its image entry is returned, without building the record.
QCoro::Task<std::optional<QString>> Store::getAttachment(QString id)
{
    auto index = _requireIndex();
    const IndexRecordPtr row = co_await index->getRecord(id);
    if (!row)
        co_return std::nullopt;
    auto job = [filePath = entryFilePath(*row)] {
        TextFileSystem file(filePath);
        return file.readEntry(kImageEntry);
    };
    co_return co_await index->runOrdered(std::move(job));
}
