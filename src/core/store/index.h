#pragma once

#include "core/records/search_record.h"
#include "core/store/agenda_selection.h"
#include "core/store/db_worker.h"
#include "core/store/index_record.h"
#include "core/sync/file_state.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// Raised when the index database cannot be opened or created; the message names the file.
class IndexError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};



// Raised when the index cannot take a change because its folder cannot be written or the disk is
// full; the message says which in the user's words and names the file.
class IndexUnwritableError : public IndexError
{
public:
    using IndexError::IndexError;
};

// Which of the index's two files a damage was found in.
enum class DamagedDatabase
{
    Index,
    Search,
};

// Raised when the index database file (or, found by a query, its search database) exists but SQLite
// cannot read it or it fails a quick check.
class IndexDamagedError : public IndexError
{
public:
    explicit IndexDamagedError(const std::string& message, DamagedDatabase which = DamagedDatabase::Index)
        : IndexError(message)
        , _which(which)
    { }
    DamagedDatabase which() const { return _which; }

private:
    DamagedDatabase _which;
};

// Raised for a search text that the database cannot search for (longer than SQLite accepts in a LIKE
// pattern); the message says so in the user's terms.
class SearchTextError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// What a batch insert did: how many records it wrote, and one message per record it could not write.
struct IndexInsertReport
{
    int inserted = 0;
    QStringList failures;
};

// What writing an entry file left: the file's new state, and what must stay held (a lock) until its
// index row has been committed.
struct EntryFileWrite
{
    std::optional<FileState> fileState;
    std::shared_ptr<void> heldUntilCommitted;
};

// What a write of an entry file and its index row did.
struct IndexedWrite
{
    // The database file had been deleted and was created anew (it then holds this row only).
    bool indexRecreated = false;
    std::optional<FileState> fileState;
    // Why the row could not be written although the entry file was; empty when it was written.
    QString indexFailure;
    // The row failed on a damaged index or search database, which is then repaired as after a query.
    bool indexDamaged = false;
    // What writing the entry file threw, when it did: then nothing was written for the record.
    std::exception_ptr writeError;
};

// A record's row and what must be written before it.
struct RowAfterWrite
{
    IndexRecordPtr record;
    std::function<EntryFileWrite()> writeFirst;
};

// How the entry files below a record directory differ from what the index last read of them.
struct FileDifferences
{
    // Entry files that are new or changed, as absolute paths.
    QStringList changedFiles;
    // Records whose entry file is gone while its kind directory is there, with that file's path
    // below the record directory.
    QList<std::pair<QString, QString>> goneRecords;
    // Records whose named file another writer changed or removed and brought into the index itself
    // (another Orlyth process): nothing to read again, but what is shown of them is out of date.
    QStringList changedElsewhere;
    int unchangedFiles = 0;
};

// An entry file that could not be read: its state is recorded so that it is read again only once
// it changes, and its record keeps its last good row.
struct UnreadableFile
{
    QString relativePath;
    QString id;
    FileState state;
};

// What applying file changes did.
struct FileChangesApplied
{
    QStringList indexed;
    QStringList removed;
};

// What a list page selects from the index: the active records of a kind, oldest first, narrowed by
// whichever of the other members are set.
struct ListSelection
{
    QString type;
    // Only the records whose completed flag is this.
    std::optional<bool> completed;
    // Leaves out the records that an active record links to with any of these tags.
    QStringList ownerTags;
    // A LIKE pattern the title must match.
    QString titlePattern;
};

// The SQLite index of one record set: one row per record, its outgoing links and their tags. A copy
// derived from the entry files. Every operation runs on the database worker (DbWorker) in the order
// issued and resumes in the calling (UI) thread. Database errors reach the caller unchanged; using
// the index before `init` has completed throws std::logic_error. Foreign keys are not enforced, so
// replacing a record keeps the links that point to it.
class Index final
{
public:
    Index();
    Index(const Index&) = delete;
    Index& operator=(const Index&) = delete;
    ~Index();

    // True once `init` has completed; `close` does not clear it.
    bool isOpen() const { return _isOpen; }
    const QString& databasePath() const { return _databasePath; }
    // The search database kept beside the index database, a second file derived like the index: the
    // full-text index and a lookup of links by target.
    static QString searchDatabasePathFor(const QString& databasePath);
    // Deletes the database file and the files SQLite keeps beside it; throws IndexError naming the
    // file (as "the WHAT file") that cannot be deleted.
    static void removeDatabaseFiles(const QString& databasePath, const QString& what);
    // Whether, when `init` opened it, the search database was new, damaged (it is then made anew) or
    // did not hold one text per record: it must be filled again from the entry files.
    bool isSearchDatabaseStale() const { return _searchDatabaseStale; }
    // Whether the last session that opened the index ended without closing it (a crash or a kill).
    bool wasLeftOpen() const { return _wasLeftOpen; }
    // Why `init` opened the index read-only (its folder cannot be written, the disk is full), or empty
    // when it opened it for writing. Reads work either way; a change first tries to open it for
    // writing again and otherwise throws IndexUnwritableError.
    const QString& readOnlyReason() const { return _readOnlyReason; }

    // Opens or creates the database file with its schema (user version 1), and the search database
    // beside it. Throws IndexDamagedError naming the file when it is not a database or, when the last
    // session did not close it, fails a quick check, and IndexError when it cannot be opened
    // otherwise; such a file is left as it is.
    QCoro::Task<void> init(QString path);
    QCoro::Task<void> close();

    // Replaces the record's row, its outgoing links, their tags and its entries in the search
    // database (title, searchable text, links by target), in one transaction. A database file deleted since
    // it was opened is created anew first.
    QCoro::Task<void> insertRecord(IndexRecordPtr record);
    // As insertRecord, running writeFirst on the worker first, in the same job, so that what it
    // writes is ordered with every other job, and recording the file state it yields with the row.
    // When writeFirst throws, the row stays as it was and the exception reaches the caller; when only
    // the row cannot be written, the failure is reported in the result, not thrown.
    QCoro::Task<IndexedWrite> insertRecordAfter(IndexRecordPtr record, std::function<EntryFileWrite()> writeFirst);
    // As insertRecordAfter for many records in one job: every writeFirst runs in turn, then the rows
    // of those that did not throw are written in one transaction. Yields one result per record, in
    // order; one whose writeFirst threw carries that exception and leaves the others written.
    QCoro::Task<QList<IndexedWrite>> insertRecordsAfter(QList<RowAfterWrite> writes);
    // Runs write on the worker and records the file state it yields as what the index last read of
    // the record's entry file, when the index has a file state for it; the record's row is unchanged.
    QCoro::Task<void> recordFileStateAfter(QString type, QString id, std::function<EntryFileWrite()> write);
    // Runs the function on the worker, ordered with the index's jobs; for reads of the entry files
    // that must see every write queued before them.
    template<typename Job> auto runOrdered(Job job);
    // Told, on the calling (UI) thread and once per open file, when a query finds one of the two
    // files damaged; the query itself fails with IndexDamagedError naming that file. Set it before
    // the first query.
    using DamageHandler = std::function<void(DamagedDatabase which, const QString& message)>;
    void setDamageHandler(DamageHandler handler) { _damageHandler = std::make_shared<DamageHandler>(std::move(handler)); }
    // Inserts each record as `insertRecord` does, all in one transaction; a record that fails is
    // rolled back alone and reported, the others are kept. During a bulk load, a record saved since
    // the load began is left as the save wrote it: the load read its file earlier.
    QCoro::Task<IndexInsertReport> insertRecords(QList<IndexRecordPtr> records);
    // Around a rebuild's inserts: between the two, texts are stored without updating the full-text
    // index, which endBulkLoad then makes in one pass. An index opened after a bulk load that never
    // ended counts as stale.
    QCoro::Task<void> beginBulkLoad();
    QCoro::Task<void> endBulkLoad();
    // Compares the entry files below the record directory with the file states the index keeps.
    // Rows of a kind whose directory is missing are never counted as gone.
    QCoro::Task<FileDifferences> compareWithFiles(QString recordDirectory);
    // The same for the named entry files only (absolute paths below the record directory), which
    // were just seen to change. A file `writtenHere` says this process wrote as it is now is left
    // out; it runs on the database worker.
    using WrittenHere = std::function<bool(const QString& filePath, const FileState& state)>;
    QCoro::Task<FileDifferences> compareNamedFiles(QString recordDirectory, QStringList filePaths,
                                                   WrittenHere writtenHere);
    // Writes the records read from changed files (each with its file state), records the unreadable
    // files and removes the gone records, in one transaction. A record whose file has changed again
    // since it was read, or a gone file that is back, is left for the next comparison.
    QCoro::Task<FileChangesApplied> applyFileChanges(QString recordDirectory, QList<IndexRecordPtr> records,
                                                     QList<UnreadableFile> unreadable,
                                                     QList<std::pair<QString, QString>> goneRecords);
    // Removes the record's row, its outgoing links and its entries in the search database, its file
    // state included.
    QCoro::Task<void> deleteRecord(QString id);

    // Whether the records table has no row.
    QCoro::Task<bool> isEmpty();
    // Active or not; null when there is no such row.
    QCoro::Task<IndexRecordPtr> getRecord(QString id);
    // The stored form a merge of two versions of the record compares them with, kept at or before
    // keptBy (known_versions.h); absent when none is known.
    QCoro::Task<std::optional<QString>> mergeBase(QString id, qint64 keptBy);
    // Active records of the day, newest first; only the `newest` first of them when it is above 0.
    QCoro::Task<QList<IndexRecordPtr>> getRecordsByDate(int year, int month, int day, int newest = 0);
    // Active records among the ids, in the database's order.
    QCoro::Task<QList<IndexRecordPtr>> getRecordsByIds(QStringList ids);
    // Active records of a kind, oldest first.
    QCoro::Task<QList<SearchRecord>> getRecordsByType(QString type);
    // Active records of a kind whose title is LIKE the pattern (the caller adds wildcards), oldest first.
    // SQLite ends a LIKE pattern at a NUL character, so a text holding one matches nothing here
    // rather than whatever its first part matches; the same holds for searchRecordsByTitle. A pattern
    // too long for SQLite throws SearchTextError.
    QCoro::Task<QList<SearchRecord>> getRecordsByTypeAndTitle(QString titlePattern, QString type);
    // Records whose title contains the text (LIKE, so "%" and "_" are wildcards) and whose active
    // column equals `active`, by title.
    QCoro::Task<QList<SearchRecord>> searchRecordsByTitle(QString title, int active);

    // Records holding every word of `words` (or a longer word starting with it) in their title or
    // searchable text, whose active column equals `active`: the `limit` best matches (a title hit
    // counts twice), best first, among the `rankedMatches` most recently saved matches. Any text is
    // accepted; one without a letter or digit finds nothing. The snippet comes from the searchable
    // text (empty when it has none).
    QCoro::Task<QList<TextSearchHit>> searchText(QString words, int active, int limit, int rankedMatches);

    // The link queries yield active records only, in the order their ids were collected.
    // Records that link to the target.
    QCoro::Task<QList<IndexRecordPtr>> getLinksByTargetId(QString targetId);
    // Records linked with the record in either direction, optionally only through links with the tag.
    QCoro::Task<QList<IndexRecordPtr>> getLinksBySourceAndTargetId(QString id, std::optional<QString> tag);
    // Records that link to the target through a link carrying any of the tags.
    QCoro::Task<QList<IndexRecordPtr>> getLinksByTargetIdAndTags(QString targetId, QStringList tags);
    // The ids among `targetIds` that an active record links to through a link carrying any of the
    // tags: one statement for the whole list, however long.
    QCoro::Task<QSet<QString>> getTargetIdsLinkedWithTags(QStringList targetIds, QStringList tags);

    // How many active records each journal day from `first` to `last` holds, in date order; days
    // without one are left out. Records of `ownedKind` that an active record links to with one of
    // `ownerTags` are not counted. One grouped statement over the day index.
    QCoro::Task<QList<std::pair<QDate, int>>> countRecordsByDay(QDate first, QDate last, QString ownedKind,
                                                                  QStringList ownerTags);
    // The rows of the selection, so a page lists its records before reading any entry file.
    QCoro::Task<QList<IndexRecordPtr>> getListedRecords(ListSelection selection);

    // What the agenda shows, from the index alone (agenda_selection.h).
    QCoro::Task<AgendaIndexRows> getAgendaRows(AgendaSelection selection);
    // For each of the targets, the titles of the active records of `holderKind` that link to it
    // through a link carrying one of the tags, as (target id, title) pairs, oldest holder first:
    // one statement for a whole batch of targets.
    QCoro::Task<QList<std::pair<QString, QString>>> getLinkHolderTitles(QStringList targetIds, QStringList tags,
                                                                        QString holderKind);

private:
    struct Connection;
    void _requireOpen() const;
    // Runs a job of the index on the worker; a damage it meets is reported (see setDamageHandler).
    template<typename Job> auto _run(Job job);

    std::shared_ptr<Connection> _connection;
    QString _databasePath;
    bool _isOpen = false;
    bool _searchDatabaseStale = false;
    bool _wasLeftOpen = false;
    QString _readOnlyReason;
    std::shared_ptr<DamageHandler> _damageHandler;
};

template<typename Job> auto Index::runOrdered(Job job)
{
    return DbWorker::instance().run(std::move(job));
}

using IndexPtr = std::shared_ptr<Index>;
