#pragma once

#include "core/app/listeners.h"
#include "core/records/ks_record.h"
#include "core/records/record_registry.h"
#include "core/records/search_record.h"
#include "core/store/index_record.h"
#include "core/sync/catch_up.h"
#include "core/sync/entry_file_scan.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

class EntryFileWriter;
class FileEnv;
class Index;
class TextFileSystem;
struct EntryRead;
struct IndexedWrite;
struct RowAfterWrite;

// Raised when store.json, the record set directory or the index database file cannot be used; the
// message names the file or directory.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Raised when a save finds that another program changed or removed the entry file since the record
// was read from it; nothing was written.
class EntryFileChangedError : public StoreError
{
public:
    using StoreError::StoreError;
};

// Raised when one record's entry cannot be loaded; the message names the record.
class RecordLoadError : public StoreError
{
public:
    using StoreError::StoreError;
};

// Whether a store is opened to be written or only read (a read-only command of the command line).
enum class StoreUse {
    ReadWrite,
    ReadOnly,
};

// Where a rebuild of the index stands.
struct IndexBuildStatus
{
    int filesRead = 0;
    int filesFound = 0;
    bool finished = false;
    // Once finished: records indexed, or -1 when the rebuild failed.
    int recordsIndexed = 0;
    // The rebuild repairs a damaged index or search database.
    bool afterDamage = false;
};

// A listed record that could not be loaded; the message names the record and says why.
struct RecordProblem
{
    QString id;
    QString message;
};

// What a listing read: the records in the listing's order, and the listed ones it left out.
struct RecordListing
{
    QList<KSRecordPtr> records;
    QList<RecordProblem> problems;
};

// The record store of one record set: store.json, one entry file per record under the record
// directory, and the record set's index database. Used from the UI thread; asynchronous
// operations resume there. Failures are exceptions; look-ups of missing things yield absent.
// A caller keeps the store alive until its operations have completed.
// Entry files are read and written on the database worker, in the order the operations were
// issued, so a read sees every write issued before it; an entry file is written before its index
// row. Reads never create or change a file.
class Store
{
public:
    static constexpr const char* kConfigFileName = "store.json";

    explicit Store(QString path);
    // Every file of the record set is written through env.
    Store(QString path, FileEnv& env);
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    virtual ~Store();

    const QString& path() const { return _path; }
    // The content of store.json as last read or written.
    const nlohmann::ordered_json& config() const { return _config; }
    QString configFilePath() const;
    QString recordDirectory() const;
    // Throws std::invalid_argument when the id or kind would lead outside the record directory.
    QString entryFilePath(const KSRecord& record) const;
    QString indexDatabasePath() const;
    // The current index; null before init.
    const std::shared_ptr<Index>& index() const { return _index; }
    // The records of this set in memory: loads hand out these objects, and saves register theirs.
    RecordRegistry& liveRecords() { return _liveRecords; }

    // Creates or reads store.json (applying its theme to the application) and opens the index.
    // Throws StoreError, before writing anything, for a record set id or "record_dir" that would lead
    // out of its directory.
    // A directory that is missing although the record set has been opened before (its index
    // exists), or a missing record directory, is refused with StoreError naming it. An index that
    // is damaged is moved aside and rebuilt; one that is empty while entry files exist is rebuilt.
    // Such a rebuild runs on after init completes (see isIndexBuilding). A record directory that
    // cannot be written opens the set read-only. Leftover temporaries of interrupted writes are
    // removed, unless the store is opened only to be read.
    QCoro::Task<void> init(StoreUse use = StoreUse::ReadWrite);
    bool isReadOnly() const { return _readOnly; }
    // Why the index is open for reading only (see Index::readOnlyReason), or empty.
    QString indexReadOnlyReason() const { return _index ? _index->readOnlyReason() : QString(); }
    // Whether a rebuild started by init or buildIndex is still running.
    bool isIndexBuilding() const { return _indexBuilding; }
    // Whether another Orlyth process is rebuilding this set's index: init then starts no rebuild of
    // its own, and the index is incomplete until that one has finished.
    bool isIndexRebuiltElsewhere() const;
    // Completes once no other Orlyth process rebuilds the index (at once when none does).
    QCoro::Task<void> waitForRebuildElsewhere();
    // Whether init() has finished: the index is open and any rebuild it needed has started.
    bool isOpen() const { return _opened; }
    // Told about each step of a rebuild and its end.
    [[nodiscard]] Subscription addIndexBuildListener(std::function<void(IndexBuildStatus)> listener);
    // Told after each storeRecord that wrote the record's entry file, with the record: pages that
    // select what they show across records (the agenda) follow saves made anywhere in the app.
    [[nodiscard]] Subscription addRecordStoredListener(std::function<void(const KSRecordPtr&)> listener)
    {
        return _recordStoredListeners.add(std::move(listener));
    }
    // Writes the name into store.json, unless it holds that name already or the store is read-only.
    void setTheme(const QString& name);
    // Reads store.json again after another program changed it, and applies its theme. Throws
    // StoreError as init does; what was read before then stays in use.
    void reloadConfig();
    // The opened entry file of the record; never creates it. Synchronous: for tests and tools.
    std::unique_ptr<TextFileSystem> loadFile(const KSRecord& record) const;

    // Writes the stored form into the entry file (creating its kind directory), then the index
    // row. Throws StoreError for a read-only record set, and when the record directory is missing;
    // EntryFileChangedError, writing nothing, when another program changed or removed the entry file
    // since the record was read from it. Once the file is written the record is saved: a row that
    // cannot be written is logged and brought up to date at the next open. From then on the record
    // is the live one of its id in this set, even when the write fails.
    virtual QCoro::Task<void> storeRecord(KSRecordPtr record);
    // Saves many records as storeRecord saves one, with one trip to the database worker and one
    // index transaction for all (an import). Yields, for each record in order, why it was not saved
    // (nothing was written for it), or an empty text when it was; one failure leaves the others saved.
    // Throws StoreError, saving nothing, for a read-only record set.
    QCoro::Task<QStringList> storeRecords(QList<KSRecordPtr> records);
    // Null when the index has no row. Throws RecordLoadError when the entry file is missing,
    // holds no record, or its record cannot be loaded or is not the one asked for. A record already
    // in memory is returned itself once its file has been read; one whose save failed, at once.
    // The listings below do the same.
    QCoro::Task<KSRecordPtr> getRecord(QString id);
    QCoro::Task<IndexRecordPtr> getIndexRecord(QString id);
    // Reads the record's entry file again into the same object (see KSRecord::reloadFrom), dropping
    // changes it had not saved; its saves then replace that version. Throws RecordLoadError when the
    // file is missing or cannot be loaded, leaving the record as it was.
    QCoro::Task<void> reloadRecord(KSRecordPtr record);
    // The records in memory whose entry file another writer (another Orlyth process among them, which
    // keeps the index up to date itself) has replaced since they were read; removed files are left to
    // the listings.
    QCoro::Task<QStringList> liveRecordsChangedOutside();
    // Active records of the day, newest first. A record that cannot be loaded is left out and named
    // as a problem; when its entry file is missing or holds no record (and the record directory is
    // there), its index row is removed as well.
    QCoro::Task<RecordListing> listRecordsByDate(int year, int month, int day);
    // The same listing in two steps, so a long day can be read in parts: the day's active index
    // rows, newest first (only the `newest` first of them when it is above 0), then the records of
    // any of those rows, in the rows' order.
    QCoro::Task<QList<IndexRecordPtr>> getIndexRecordsByDate(int year, int month, int day, int newest = 0);
    QCoro::Task<RecordListing> loadListedRecords(QList<IndexRecordPtr> rows);
    // Active records of a kind, oldest first; missing and unloadable records as above.
    QCoro::Task<RecordListing> listRecordsByType(QString type);
    // As the index operation of that name: the rows a list page shows, before any entry file is read.
    QCoro::Task<QList<IndexRecordPtr>> getListedRecords(ListSelection selection);
    // As the two listings above, with each problem logged as an error.
    QCoro::Task<QList<KSRecordPtr>> getRecordsByDate(int year, int month, int day);
    QCoro::Task<QList<KSRecordPtr>> getRecordsByType(QString type);
    QCoro::Task<QList<SearchRecord>> getRecordsByTypeAndTitle(QString titlePattern, QString type);
    QCoro::Task<QList<SearchRecord>> searchRecordsByTitle(QString title, int active = 1);
    // Full-text search over titles and the records' texts: the best matches first, at most
    // kTextSearchLimit of them, ranked among the kTextSearchRankedMatches most recently saved ones
    // (a word found in most of a large journal would otherwise take a long time to rank).
    static constexpr int kTextSearchLimit = 200;
    static constexpr int kTextSearchRankedMatches = 2000;
    QCoro::Task<QList<TextSearchHit>> searchText(QString words, int active = 1);
    QCoro::Task<QList<IndexRecordPtr>> getLinksByTargetId(QString targetId);
    QCoro::Task<QList<IndexRecordPtr>> getLinksBySourceAndTargetId(QString id,
                                                                   std::optional<QString> tag = {});
    QCoro::Task<QList<IndexRecordPtr>> getLinksByTargetIdAndTags(QString targetId, QStringList tags);
    // As the index operation of that name: the targets an active record links to with any of the tags.
    QCoro::Task<QSet<QString>> getTargetIdsLinkedWithTags(QStringList targetIds, QStringList tags);
    // As the index operation of that name: active records per journal day, from the index alone.
    QCoro::Task<QList<std::pair<QDate, int>>> countRecordsByDay(QDate first, QDate last, QString ownedKind,
                                                                  QStringList ownerTags);
    // As the index operation of that name: what the agenda shows.
    QCoro::Task<AgendaIndexRows> getAgendaRows(AgendaSelection selection);
    // Writes the "image" entry; does nothing for a record the index does not know.
    QCoro::Task<void> storeAttachment(QString id, QString content);
    QCoro::Task<std::optional<QString>> getAttachment(QString id);

    // Brings the index up to date with the entry files that other programs wrote, changed or removed
    // since it last read them (see catchUpWithFiles); each file that cannot be read is logged once.
    // Does nothing while a rebuild runs, which reads every file anyway.
    QCoro::Task<CatchUpReport> catchUp();
    // The same for the named entry files only (absolute paths), which were just seen to change;
    // files as this process last wrote them are left out.
    QCoro::Task<CatchUpReport> catchUpFiles(QStringList filePaths);

    // Deletes the index database, opens a new empty one and starts filling it from the entry
    // files. Completes once the new index is open and the walk has been started. Throws StoreError,
    // deleting nothing, while another Orlyth process rebuilds it.
    QCoro::Task<void> buildIndex();
    // Removes the temporaries that interrupted writes left in the record directory; yields how many.
    QCoro::Task<int> removeLeftoverTemporaries();
    // Completes when the walk of the last rebuild is over and every insert it issued has finished;
    // yields how many records it indexed. Throws std::logic_error when no rebuild was started.
    QCoro::Task<int> waitForIndexBuild();
    // A query that found the index or its search database damaged fails with IndexDamagedError;
    // that file is moved aside and the index rebuilt from the entry files, and the rebuild's end is
    // told to the index build listeners with `afterDamage`. Completes once such a repair (if one was
    // started) and its rebuild are over; throws StoreError when the repair itself failed.
    QCoro::Task<void> waitForRepair();
    // Whether a damaged index or search database is being moved aside and replaced, from the damage's
    // report until its rebuild has started: the error logged meanwhile is that repair, reported.
    bool isRepairingDamage() const { return _repairing; }
    // The paths the last finished rebuild left out, with the reason; each was logged as an error.
    const std::vector<SkippedPath>& indexBuildSkipped() const { return _indexBuildSkipped; }

protected:
    QString _path;
    nlohmann::ordered_json _config;
    std::shared_ptr<Index> _index;

private:
    void _checkRecordSetDirectory();
    QCoro::Task<std::shared_ptr<Index>> _openIndex(bool& needsRebuild);
    std::shared_ptr<Index> _newIndex();
    void _moveDamagedDatabaseAside(const QString& databasePath, const QString& reason);
    void _repairDamage(DamagedDatabase which, const QString& message);
    QCoro::Task<void> _moveAsideAndRebuild(DamagedDatabase which, QString message);
    // False, starting nothing, while another Orlyth process rebuilds the index.
    bool _startIndexBuild(std::shared_ptr<Index> index);
    QString _rebuildLockPath() const;
    QCoro::Task<void> _afterIndexRecreated();
    KSRecordPtr _recordFromEntry(const EntryRead& read) const;
    void _noteUnreadableCharacters(KSRecord& record, const EntryRead& read) const;
    std::shared_ptr<EntryFileWriter> _entryWriter();
    void _requireWritable() const;
    // The record's row, and the write of its entry file that must come first.
    RowAfterWrite _rowAfterWrite(const KSRecord& record);
    // Takes in what a write of the record's entry file and row did, logging a row that failed.
    void _noteWritten(KSRecord& record, const IndexedWrite& written) const;
    void _logCatchUp(const CatchUpReport& report, const QString& unwritable = {}) const;
    bool _mayCatchUp() const;
    void _readConfig();
    QString _recordDirOf(const nlohmann::ordered_json& config) const;
    void _writeConfig();
    void _applyConfiguredTheme();
    QString _entryFilePath(const QString& id, const QString& type) const;
    // The same below a record directory already read from store.json.
    static QString _entryFilePathIn(const QString& recordDirectory, const QString& id, const QString& type);
    QCoro::Task<KSRecordPtr> _loadRecord(QString id, QString type, std::shared_ptr<Index> index);
    std::shared_ptr<Index> _requireIndex() const;
    struct Listed
    {
        QString id;
        QString type;
    };
    QCoro::Task<RecordListing> _loadListed(QList<Listed> listed, std::shared_ptr<Index> index);

    std::shared_ptr<QCoro::Task<int>> _indexBuild;
    std::vector<SkippedPath> _indexBuildSkipped;
    FileEnv& _env;
    std::shared_ptr<EntryFileWriter> _writer;
    QString _writerRecordDirectory;
    bool _readOnly = false;
    bool _indexBuilding = false;
    // A repair of a damaged database in progress, and whether the running rebuild is its.
    std::shared_ptr<QCoro::Task<void>> _repair;
    bool _repairing = false;
    bool _rebuildAfterDamage = false;
    bool _opened = false;
    StoreUse _use = StoreUse::ReadWrite;
    ListenerList<IndexBuildStatus> _indexBuildListeners;
    ListenerList<const KSRecordPtr&> _recordStoredListeners;
    RecordRegistry _liveRecords;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

using StorePtr = std::shared_ptr<Store>;
