#pragma once

#include "core/records/ks_record.h"
#include "core/store/store.h"
#include "core/sync/version_comparison.h"
#include "core/sync/version_merge.h"
#include "core/util/file_env.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

// A sync engine's conflict copy in a kind directory of a record set.
struct ConflictCopy
{
    // The copy's absolute path, and the path below the record directory ("note/ID.sync-conflict-….dat").
    QString path;
    QString relativePath;
    // The record its name says it is a version of, and the kind directory it sits in.
    QString recordId;
    QString kind;
    // The engine that made it and the other computer, as its name tells (see ConflictCopyName).
    QString engine;
    QString device;
    // Whether the set holds a record of that id in that kind; when not, the copy belongs to no record
    // of the set and currentTitle is empty.
    bool recordExists = false;
    QString currentTitle;
    // The copy's title; absent when the copy cannot be read, and `problem` then says why.
    std::optional<QString> title;
    QString problem;
};

// What the user keeps of a record and its conflict copy.
enum class ConflictChoice {
    // The current entry file stays; the copy is set aside.
    KeepCurrent,
    // The copy's record replaces the current one, which is set aside; so is the copy.
    KeepCopy,
    // The copy becomes a new record on the same day, titled "… (other version)" and linked to the
    // current one with the tag "Link"; the copy is set aside.
    KeepBoth,
    // The merge of both versions against the one this computer last started from replaces the
    // current record, which is set aside; so is the copy. Refused when they cannot be merged.
    Merge,
};

// "current", "copy", "both" or "merge"; absent for anything else.
std::optional<ConflictChoice> conflictChoiceNamed(const QString& name);

// What a resolution left: the records that now stand for the conflict (the kept one, and for
// KeepBoth the new one after it), and where the set-aside files went.
struct ConflictResolution
{
    QList<KSRecordPtr> records;
    QStringList setAside;
};

// Both versions of a record as read now, for the user to compare.
struct ConflictVersions
{
    ConflictCopy copy;
    // The stored forms: the entry file's (absent when the set holds no such record) and the copy's
    // (absent when it cannot be read: copy.problem says why).
    std::optional<OrderedJson> current;
    std::optional<OrderedJson> copied;
    // Filled when both forms are there.
    VersionComparison comparison;
    // Absent when no version both started from is known; its `merged` is absent when they clash.
    std::optional<VersionMerge> merge;

    bool canMerge() const { return merge && merge->merged; }
};

// Raised when a path named for resolving is no conflict copy, or not one of the record named;
// nothing was changed.
class ConflictCopyError : public StoreError
{
public:
    using StoreError::StoreError;
};

// Lists and resolves the conflict copies that sync engines left in a record set. Nothing is ever
// deleted: what a choice leaves behind is moved into the set's "conflicts-resolved/<kind>/" folder,
// which keeps it for kSetAsideDays. Files are read and moved on the database worker, in order with
// the store's saves. UI thread only; the store must be open.
class ConflictResolver final
{
public:
    static constexpr int kSetAsideDays = 30;
    static constexpr const char* kSetAsideDirectoryName = "conflicts-resolved";
    static constexpr const char* kOtherVersionSuffix = " (other version)";

    // Files are moved and written through env (the store's own in the product).
    explicit ConflictResolver(StorePtr store, FileEnv& env = FileEnv::standard());

    QString setAsideDirectory() const;

    // Every conflict copy of the set, by kind, record and name. A copy that cannot be read is listed
    // with its problem; it never stops the listing.
    QCoro::Task<QList<ConflictCopy>> list();
    // The records that have at least one conflict copy, by recordKey (names only, no copy is read).
    QCoro::Task<QSet<QString>> recordsWithCopies();
    // "note/ID": a copy in another kind's folder is no copy of the record.
    static QString recordKey(const QString& kind, const QString& id) { return kind + QLatin1Char('/') + id; }
    // Reads the record's entry file and the copy, and merges them when the version this computer
    // started from is known.
    QCoro::Task<ConflictVersions> versions(ConflictCopy copy);
    // Applies the choice to one copy of the record; a record with several copies is resolved one
    // copy at a time. copyPath may be absolute or below the record directory. Throws
    // ConflictCopyError, changing nothing, when the path is not a conflict copy of that record;
    // RecordLoadError when KeepCopy or KeepBoth meets a copy that cannot be read; StoreError (and
    // EntryFileChangedError) as a save does. The index follows every change.
    QCoro::Task<ConflictResolution> resolve(QString recordId, QString copyPath, ConflictChoice choice);

    // Removes the files set aside longer than kSetAsideDays ago from the set's conflicts-resolved
    // folder, and nothing outside it; yields how many. Synchronous: for the worker.
    static int removeExpiredSetAside(const QString& recordSetDirectory, qint64 nowMillis);

private:
    struct CopyRead;
    QCoro::Task<CopyRead> _readBoth(QString copyPath, QString entryPath);
    // Writes the replacement over the record's current version, which is kept in the set-aside
    // folder first.
    QCoro::Task<KSRecordPtr> _replaceCurrent(KSRecordPtr replacement, std::optional<FileState> current,
                                             std::optional<QString> image, QString entryPath,
                                             QString asideDirectory, ConflictResolution* resolution);

    StorePtr _store;
    FileEnv& _env;
};
