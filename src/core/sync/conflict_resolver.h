#pragma once

#include "core/records/ks_record.h"
#include "core/store/store.h"
#include "core/util/file_env.h"

#include <QList>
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
};

// "current", "copy" or "both"; absent for anything else.
std::optional<ConflictChoice> conflictChoiceNamed(const QString& name);

// What a resolution left: the records that now stand for the conflict (the kept one, and for
// KeepBoth the new one after it), and where the set-aside files went.
struct ConflictResolution
{
    QList<KSRecordPtr> records;
    QStringList setAside;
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
    // How many records have at least one conflict copy (names only, no copy is read): for a notice.
    QCoro::Task<int> recordsWithCopies();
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
    StorePtr _store;
    FileEnv& _env;
};
