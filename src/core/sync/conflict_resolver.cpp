/*
 * Finds the conflict copies in the kind directories of a record set, reads them beside the current
 * entry files and carries out what the user chose. File work is packed into jobs for the index's
 * runOrdered; the coroutines around them turn what was read into records and go through the store
 * for saves. resolve checks the path, the id and the kind before it changes a file. For the
 * choices that write a record it moves the copy aside last, so a failed save leaves the copy in
 * place to be resolved again. Set-aside files expire by the modification time they get when they
 * are put there.
 */
#include "core/sync/conflict_resolver.h"

#include "core/app/date_time.h"
#include "core/records/link_rules.h"
#include "core/store/index.h"
#include "core/store/text_file_system.h"
#include "core/sync/conflict_copies.h"
#include "core/util/file_env.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>

namespace {

// The two entries read from a .dat file. A copy must hold the first to be usable; the second may
// be absent.
const QString kRecordEntry = QStringLiteral("record");
const QString kImageEntry = QStringLiteral("image");

// What the directory listing alone tells about a copy; its content is read separately by readCopy.
struct FoundCopy
{
    QString path;
    QString kind;
    QString fileName;
    ConflictCopyName name;
};

// The conflict copies directly inside the kind directories; sorted so a listing is stable.
QList<FoundCopy> findCopies(const QString& recordDirectory)
{
    QList<FoundCopy> found;
    const QStringList kinds = QDir(recordDirectory).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& kind : kinds) {
        const QString kindDirectory = recordDirectory + QLatin1Char('/') + kind;
        // The pattern only narrows the listing. recogniseConflictCopy decides, so an ordinary file
        // that merely has "conflict" in its name is dropped below.
        const QStringList names
            = QDir(kindDirectory).entryList({ QStringLiteral("*conflict*.dat") }, QDir::Files | QDir::Hidden);
        for (const QString& fileName : names) {
            if (auto name = recogniseConflictCopy(fileName))
                found.append({ kindDirectory + QLatin1Char('/') + fileName, kind, fileName, std::move(*name) });
        }
    }
    // Kind first, then record, then file name, which keeps several copies of one record next to
    // each other in the list.
    std::sort(found.begin(), found.end(), [](const FoundCopy& a, const FoundCopy& b) {
        return std::tie(a.kind, a.name.recordId, a.fileName) < std::tie(b.kind, b.name.recordId, b.fileName);
    });
    return found;
}

// What the worker read of a copy: its entries, or why they cannot be had.
struct CopyContent
{
    std::optional<QString> record;
    std::optional<QString> image;
    QString error;
};

// Turns a failure into text instead of throwing, so that list can go on to the next copy after a
// damaged one.
CopyContent readCopy(const QString& path)
{
    CopyContent content;
    try {
        TextFileSystem file(path);
        content.record = file.readEntry(kRecordEntry);
        content.image = file.readEntry(kImageEntry);
        // recordOfCopy dereferences the record entry once it finds no error, so a copy lacking
        // that entry must have one set here. A missing image is no error.
        if (!content.record)
            content.error = QStringLiteral("it holds no record");
    } catch (const std::exception& e) {
        content.error = QString::fromUtf8(e.what());
    }
    return content;
}

// The copy's record, checked to be a version of the record it is named after.
KSRecordPtr recordOfCopy(const CopyContent& content, const QString& id, const QString& kind, QString* problem)
{
    if (!content.error.isEmpty()) {
        *problem = content.error;
        return nullptr;
    }
    try {
        KSRecordPtr record = KSRecord::getRecord(*content.record, kind);
        if (!record) {
            *problem = QStringLiteral("no record class for the kind \"%1\"").arg(kind);
            return nullptr;
        }
        // The file name and folder only claim an id and a kind; the content must agree with both.
        // Otherwise KeepCopy would go on to save a record other than the one the caller named.
        if (record->id() != id || record->type() != kind) {
            *problem = QStringLiteral("it holds the %1 record %2 instead").arg(record->type(), record->id());
            return nullptr;
        }
        record->suppressUpdates = true;
        return record;
    } catch (const std::exception& e) {
        *problem = QString::fromUtf8(e.what());
        return nullptr;
    }
}

// The stored form as the kind writes it, so that two versions differ only where their fields do.
std::optional<OrderedJson> normalisedForm(const QString& storedForm, const QString& kind)
{
    // Parses the text and writes it out again through the kind's class, so both sides of a
    // comparison have gone through the same code. Text that cannot be parsed and a kind without a
    // class both give nullopt, which the callers treat as a version that is not there.
    try {
        if (const KSRecordPtr record = KSRecord::getRecord(storedForm, kind))
            return record->storedMap();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// A name in the folder that no file holds yet: "name.dat", then "name-2.dat", ...
QString freeNameIn(const QString& directory, const QString& fileName)
{
    // Cuts off the four characters of ".dat", so the name passed in must end in it. With "a.dat"
    // and "a-2.dat" both taken, the loop ends at "a-3.dat".
    const QString base = fileName.chopped(4);
    QString candidate = directory + QLatin1Char('/') + fileName;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = directory + QLatin1Char('/') + base + QStringLiteral("-%1.dat").arg(n);
    return candidate;
}

// The set-aside clock starts now, not at the file's own mtime (a sync engine keeps the old one).
void touch(const QString& path)
{
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
}

// Moves the file into the folder under a free name; across file systems it is copied first.
QString moveAside(FileEnv& env, const QString& path, const QString& directory)
{
    // mkpath also succeeds when the folder is already there, so only a real failure throws.
    if (!QDir().mkpath(directory))
        throw StoreError(QStringLiteral("Cannot create the folder %1").arg(directory).toStdString());
    const QString target = freeNameIn(directory, QFileInfo(path).fileName());
    try {
        env.rename(path, target);
    } catch (const FileWriteError&) {
        // Reached on a write error from the rename, whatever its cause. If the source cannot be
        // opened either, the rename's own error is passed on.
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly))
            throw;
        // The target is written before the source is removed: an interruption between the two
        // leaves two files rather than none.
        replaceFile(env, target, source.readAll());
        env.remove(path);
    }
    // A rename keeps the modification time. A copy last changed 60 days ago would otherwise count
    // as expired at the next clean-up, which allows 30 days.
    touch(target);
    // A move changes two directories, the one that gained the name and the one that lost it, so
    // both are synced.
    env.syncDirectory(directory);
    env.syncDirectory(QFileInfo(path).path());
    return target;
}

// Keeps the bytes of the entry file as they are now, when it exists.
std::optional<QString> copyAside(FileEnv& env, const QString& path, const QString& directory,
                                 const QString& fileName)
{
    // Copies rather than moves, because the entry file has to stay in place until the save
    // replaces it. No file means there is nothing to keep, which is not an error.
    QFile source(path);
    if (!source.exists())
        return std::nullopt;
    if (!source.open(QIODevice::ReadOnly))
        throw StoreError(QStringLiteral("Cannot read %1: %2").arg(path, source.errorString()).toStdString());
    const QByteArray bytes = source.readAll();
    // The folder is made only after the bytes are in hand, so an unreadable source does not leave
    // an empty folder behind.
    if (!QDir().mkpath(directory))
        throw StoreError(QStringLiteral("Cannot create the folder %1").arg(directory).toStdString());
    const QString target = freeNameIn(directory, fileName);
    replaceFile(env, target, bytes);
    return target;
}

} // namespace

// The match is exact, including case: "merge" is a choice, "Merge" gives nullopt.
std::optional<ConflictChoice> conflictChoiceNamed(const QString& name)
{
    if (name == QStringLiteral("current"))
        return ConflictChoice::KeepCurrent;
    if (name == QStringLiteral("copy"))
        return ConflictChoice::KeepCopy;
    if (name == QStringLiteral("both"))
        return ConflictChoice::KeepBoth;
    if (name == QStringLiteral("merge"))
        return ConflictChoice::Merge;
    return std::nullopt;
}

// The environment is held by reference and used again inside the jobs, so it must outlive the
// resolver and the calls still running.
ConflictResolver::ConflictResolver(StorePtr store, FileEnv& env)
    : _store(std::move(store))
    , _env(env)
{ }

// removeExpiredSetAside builds the same path from the record set's directory; the two must stay
// alike, or set-aside files would not expire.
QString ConflictResolver::setAsideDirectory() const
{
    return _store->path() + QLatin1Char('/') + QLatin1String(kSetAsideDirectoryName);
}

// Works in two steps: one job finds and reads the copies, then the coroutine looks up the index
// row for each and checks its content.
QCoro::Task<QList<ConflictCopy>> ConflictResolver::list()
{
    const auto index = _store->index();
    struct Read
    {
        FoundCopy found;
        CopyContent content;
    };
    // The directory is captured by value, so the job does not reach back into the resolver while
    // it runs.
    auto job = [recordDirectory = _store->recordDirectory()] {
        QList<Read> reads;
        for (FoundCopy& found : findCopies(recordDirectory)) {
            // The content has to be read before the next line moves `found`, and its path with it,
            // into the list.
            CopyContent content = readCopy(found.path);
            reads.append({ std::move(found), std::move(content) });
        }
        return reads;
    };
    const QList<Read> reads = co_await index->runOrdered(std::move(job));

    const QString recordDirectory = _store->recordDirectory();
    QList<ConflictCopy> copies;
    for (const Read& read : reads) {
        ConflictCopy copy;
        copy.path = read.found.path;
        copy.relativePath = read.found.kind + QLatin1Char('/') + read.found.fileName;
        copy.recordId = read.found.name.recordId;
        copy.kind = read.found.kind;
        copy.engine = read.found.name.engine;
        copy.device = read.found.name.device;
        const IndexRecordPtr row = co_await index->getRecord(copy.recordId);
        // An id that the index knows under another kind does not count: for a copy in "note" whose
        // id belongs to another kind, recordExists stays false and currentTitle empty.
        if (row && row->type() == copy.kind) {
            copy.recordExists = true;
            copy.currentTitle = row->title();
        }
        // Fills exactly one side: the title when the copy passes its checks, the problem when it
        // does not.
        if (const KSRecordPtr record = recordOfCopy(read.content, copy.recordId, copy.kind, &copy.problem))
            copy.title = record->title();
        copies.append(std::move(copy));
    }
    co_return copies;
}

// The result is a set, so a record with three copies gives one key.
QCoro::Task<QSet<QString>> ConflictResolver::recordsWithCopies()
{
    auto job = [recordDirectory = _store->recordDirectory()] {
        QSet<QString> records;
        for (const FoundCopy& found : findCopies(recordDirectory))
            records.insert(recordKey(found.kind, found.name.recordId));
        return records;
    };
    co_return co_await _store->index()->runOrdered(std::move(job));
}

// Both files as one job found them. `current` is handed to the save later as the state the entry
// file is expected to have, and `currentForm` is missing when that file could not be read.
struct ConflictResolver::CopyRead
{
    CopyContent copy;
    std::optional<FileState> current;
    std::optional<QString> currentForm;
    // When the copy came into the folder: a sync engine keeps the other computer's modification time,
    // but renaming or writing it changes the inode's own time.
    qint64 copyArrived = 0;
};

QCoro::Task<ConflictResolver::CopyRead> ConflictResolver::_readBoth(QString copyPath, QString entryPath)
{
    auto read = [copyPath, entryPath] {
        // The initialisers run from left to right, and the state of the entry file is taken before
        // its content is read below. A change in between then shows as a differing state at the
        // save instead of slipping through.
        CopyRead both { readCopy(copyPath), FileState::of(entryPath), std::nullopt,
                        QFileInfo(copyPath).metadataChangeTime().toMSecsSinceEpoch() };
        try {
            both.currentForm = TextFileSystem(entryPath).readEntry(kRecordEntry);
        } catch (const std::exception&) {
            // A current version that cannot be read is compared as missing.
        }
        return both;
    };
    co_return co_await _store->index()->runOrdered(std::move(read));
}

// Only reads. It relies on recordExists as list filled it in, and reads the copy afresh, so title
// and problem may differ from those in the list.
QCoro::Task<ConflictVersions> ConflictResolver::versions(ConflictCopy copy)
{
    ConflictVersions versions;
    const QString entryPath = _store->recordDirectory() + QLatin1Char('/') + copy.kind + QLatin1Char('/')
        + copy.recordId + QStringLiteral(".dat");
    const CopyRead both = co_await _readBoth(copy.path, entryPath);
    // The entry file alone is not enough: without an index row of this kind the record counts as
    // absent, and neither comparison nor merge is made.
    if (both.currentForm && copy.recordExists)
        versions.current = normalisedForm(*both.currentForm, copy.kind);
    if (const KSRecordPtr copied = recordOfCopy(both.copy, copy.recordId, copy.kind, &copy.problem)) {
        versions.copied = copied->storedMap();
        copy.title = copied->title();
    }
    if (versions.current && versions.copied) {
        const std::optional<QString> base = co_await _store->index()->mergeBase(copy.recordId, both.copyArrived);
        const std::optional<OrderedJson> baseForm = base ? normalisedForm(*base, copy.kind) : std::nullopt;
        // A base that is unknown or cannot be parsed leaves the merge absent; the comparison below
        // is still made, then without a merged form. A clash likewise passes no merged form on.
        if (baseForm)
            versions.merge = mergeVersions(*baseForm, *versions.current, *versions.copied);
        versions.comparison = compareVersions(*versions.current, *versions.copied,
                                              versions.merge ? versions.merge->merged : std::nullopt);
    }
    // Moved last, since the steps above still read the id and kind from `copy` and write its title
    // and problem.
    versions.copy = std::move(copy);
    co_return versions;
}

// Keeps the old version, saves the replacement over it, then brings the live object up to date.
// Callers get back the object that stands for the record from now on, which need not be the
// replacement they passed in.
QCoro::Task<KSRecordPtr> ConflictResolver::_replaceCurrent(KSRecordPtr replacement, std::optional<FileState> current,
                                                          std::optional<QString> image, QString entryPath,
                                                          QString asideDirectory, ConflictResolution* resolution)
{
    FileEnv& env = _env;
    const QString recordId = replacement->id();
    // The version it replaces is kept first; the save refuses if the file changed since.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Gives names such as "ID.replaced-20261216-002519.dat". The stamp counts whole seconds; a
    // second replacement within the same one becomes "ID.replaced-20261216-002519-2.dat" through
    // freeNameIn.
    auto keep = [&env, entryPath, asideDirectory,
                 aside = recordId + QStringLiteral(".replaced-") + stamp + QStringLiteral(".dat")] {
        const auto kept = copyAside(env, entryPath, asideDirectory, aside);
        if (kept)
            touch(*kept);
        return kept;
    };
    // Awaited before the save, so if the old version cannot be kept, the exception ends the call
    // with the entry file unchanged. If the save is what fails, the kept version stays in the
    // folder.
    const std::optional<QString> replaced = co_await _store->index()->runOrdered(std::move(keep));
    if (replaced)
        resolution->setAside.append(*replaced);
    // Looked up before the save, so this is the object that views held while the old version was
    // current.
    const KSRecordPtr live = _store->liveRecords().find(recordId);
    // This is the state _readBoth saw, not one taken now. A fresh one would hide a change made
    // between the reading and this save.
    replacement->setEntryFileState(current);
    co_await _store->storeRecord(replacement);
    if (image)
        co_await _store->storeAttachment(recordId, *image);
    // Views showing the record hold the live object: it takes the new content in place.
    if (live && live != replacement) {
        // Reloaded only once record and image are both stored, so that it picks up the finished
        // version. The caller then receives the same object the views hold.
        _store->liveRecords().add(live);
        co_await _store->reloadRecord(live);
        co_return live;
    }
    co_return replacement;
}

// Runs checks, then the chosen change, then the move of the copy. The checks throw before a file
// is changed.
QCoro::Task<ConflictResolution> ConflictResolver::resolve(QString recordId, QString copyPath, ConflictChoice choice)
{
    if (_store->isReadOnly())
        throw StoreError(QStringLiteral("The record set %1 is read-only").arg(_store->path()).toStdString());
    const QString recordDirectory = QDir::cleanPath(_store->recordDirectory());
    QFileInfo copyFile(copyPath);
    // A relative path is tried against the working directory first, and below the record directory
    // only when nothing is found there.
    if (copyFile.isRelative() && !copyFile.exists())
        copyFile = QFileInfo(recordDirectory + QLatin1Char('/') + copyPath);
    const QString fileName = copyFile.fileName();
    const auto name = recogniseConflictCopy(fileName);
    if (!name)
        throw ConflictCopyError(QStringLiteral("%1 is not a conflict copy of a sync engine").arg(copyPath).toStdString());
    if (name->recordId != recordId)
        throw ConflictCopyError(QStringLiteral("%1 is a conflict copy of record %2, not of %3")
                                    .arg(copyPath, name->recordId, recordId)
                                    .toStdString());
    const QString kindDirectory = QDir::cleanPath(copyFile.absolutePath());
    // The folder above the copy's folder must be the record directory itself. For
    // "/set/records/note/X.dat" that is "/set/records", which matches; a file in
    // "/set/records/note/old" gives "/set/records/note" and is refused. Both sides are cleaned
    // first, because the comparison is one of plain text.
    if (QDir::cleanPath(QFileInfo(kindDirectory).absolutePath()) != recordDirectory || !copyFile.isFile())
        throw ConflictCopyError(QStringLiteral("%1 is not a conflict copy in a kind folder of %2")
                                    .arg(copyPath, recordDirectory)
                                    .toStdString());
    const QString kind = QFileInfo(kindDirectory).fileName();
    const QString path = kindDirectory + QLatin1Char('/') + fileName;

    const auto index = _store->index();
    const IndexRecordPtr row = co_await index->getRecord(recordId);
    if (row && row->type() != kind)
        throw ConflictCopyError(QStringLiteral("%1 lies in the %2 folder, but record %3 is a %4")
                                    .arg(copyPath, kind, recordId, row->type())
                                    .toStdString());
    // KeepBoth links the new record to the current one and dereferences `row` for it, so a missing
    // row must be caught here. KeepCurrent and KeepCopy can go on without one.
    if (!row && choice == ConflictChoice::KeepBoth)
        throw ConflictCopyError(
            QStringLiteral("The set holds no record %1 to keep beside the copy %2").arg(recordId, copyPath).toStdString());

    const QString asideDirectory = setAsideDirectory() + QLatin1Char('/') + kind;
    FileEnv& env = _env;
    ConflictResolution resolution;

    // Handled before the copy is read, so a damaged copy can still be put away. With no such
    // record in the set, the resolution lists the moved file and no record.
    if (choice == ConflictChoice::KeepCurrent) {
        auto job = [&env, path, asideDirectory] { return moveAside(env, path, asideDirectory); };
        resolution.setAside.append(co_await index->runOrdered(std::move(job)));
        if (row)
            resolution.records.append(co_await _store->getRecord(recordId));
        co_return resolution;
    }

    const QString entryPath = recordDirectory + QLatin1Char('/') + kind + QLatin1Char('/') + recordId
        + QStringLiteral(".dat");
    const CopyRead before = co_await _readBoth(path, entryPath);
    QString problem;
    // Checked before the first write: a copy that cannot be read throws with both files unchanged.
    KSRecordPtr copied = recordOfCopy(before.copy, recordId, kind, &problem);
    if (!copied)
        throw RecordLoadError(QStringLiteral("The conflict copy %1 cannot be read: %2").arg(path, problem).toStdString());

    if (choice == ConflictChoice::KeepCopy) {
        resolution.records.append(co_await _replaceCurrent(copied, before.current, before.copy.image, entryPath,
                                                           asideDirectory, &resolution));
    } else if (choice == ConflictChoice::Merge) {
        // The merge is worked out again from the files as they are now, not taken from an earlier
        // call of versions. Either side missing, the current form or the base, ends in the refusal
        // below.
        const std::optional<OrderedJson> current
            = before.currentForm ? normalisedForm(*before.currentForm, kind) : std::nullopt;
        const std::optional<QString> base = co_await index->mergeBase(recordId, before.copyArrived);
        const std::optional<OrderedJson> baseForm = base ? normalisedForm(*base, kind) : std::nullopt;
        if (!current || !baseForm)
            throw ConflictCopyError(QStringLiteral("Record %1 and the copy %2 cannot be merged: the version both "
                                                   "started from is not known")
                                        .arg(recordId, copyPath)
                                        .toStdString());
        const VersionMerge merge = mergeVersions(*baseForm, *current, copied->storedMap());
        // A clash is refused as a whole, with the clashing fields named; no partial merge is
        // saved.
        if (!merge.merged)
            throw ConflictCopyError(QStringLiteral("Record %1 and the copy %2 cannot be merged: both changed %3")
                                        .arg(recordId, copyPath, merge.clashing.join(QStringLiteral(", ")))
                                        .toStdString());
        KSRecordPtr merged = KSRecord::getRecord(QString::fromStdString(merge.merged->dump()), kind);
        merged->suppressUpdates = true;
        // The current picture stays: the merge covers the record's fields.
        resolution.records.append(co_await _replaceCurrent(merged, before.current, std::nullopt, entryPath,
                                                           asideDirectory, &resolution));
    } else {
        nlohmann::ordered_json map = copied->storedMap();
        // A new id is what makes this a record of its own. Under the old id the save would be
        // aimed at the current record.
        map["_id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        // "Trip" becomes "Trip (other version)". The remaining fields come from the copy as they
        // are.
        map["_title"] = (copied->title() + QLatin1String(kOtherVersionSuffix)).toStdString();
        KSRecordPtr other = KSRecord::getRecord(QString::fromStdString(map.dump()), kind);
        other->suppressUpdates = true;
        // The link is added before the save so that it is stored with the new record. Only the new
        // record is given a tag here.
        link_rules::addTag(*other, link_rules::Target { row->id(), row->type(), QString() }, LinkTag::Link);
        co_await _store->storeRecord(other);
        if (before.copy.image)
            co_await _store->storeAttachment(other->id(), *before.copy.image);
        // The current record comes first and the new one second, the order ConflictResolution
        // promises.
        resolution.records.append(co_await _store->getRecord(recordId));
        resolution.records.append(other);
    }
    // Comes after the saves on purpose: if one of them throws, the copy still lies in its kind
    // folder and shows up in list again.
    auto setAside = [&env, path, asideDirectory] { return moveAside(env, path, asideDirectory); };
    resolution.setAside.append(co_await index->runOrdered(std::move(setAside)));
    co_return resolution;
}

int ConflictResolver::removeExpiredSetAside(const QString& recordSetDirectory, qint64 nowMillis)
{
    const QString directory = recordSetDirectory + QLatin1Char('/') + QLatin1String(kSetAsideDirectoryName);
    if (!QFileInfo(directory).isDir())
        return 0;
    // The cast makes the product 64-bit: 30 days are 2,592,000,000 ms, more than the 2,147,483,647
    // a 32-bit int can hold.
    const qint64 oldest = nowMillis - qint64(kSetAsideDays) * 24 * 60 * 60 * 1000;
    int removed = 0;
    // Links are not followed: only what lies inside the folder itself is ever removed.
    QDirIterator files(directory, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QFileInfo info(path);
        // A sync engine's temporary is its own to remove.
        if (info.isSymLink() || !info.isFile() || isSyncEngineTemporaryFileName(info.fileName()))
            continue;
        // A file exactly 30 days old stays, as the comparison is strict. One that cannot be
        // removed is not counted and is tried again at the next call.
        if (info.lastModified().toMSecsSinceEpoch() < oldest && QFile::remove(path))
            ++removed;
    }
    return removed;
}
