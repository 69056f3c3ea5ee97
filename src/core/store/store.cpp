#include "core/store/store.h"

#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/app_themes.h"
#include "core/store/index.h"
#include "core/store/index_builder.h"
#include "core/store/text_file_system.h"
#include "core/util/atomic_file.h"
#include "core/util/file_env.h"
#include "core/util/path_names.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <dirent.h>
#include <exception>

namespace {

const QString kLoggerName = QStringLiteral("Store");
const QString kRecordEntry = QStringLiteral("record");
const QString kImageEntry = QStringLiteral("image");
const QString kDefaultRecordDir = QStringLiteral("./records");
const QString kDefaultTheme = QStringLiteral("blue");

QString fromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// An id or kind key becomes one path component; anything that could climb out is refused.
void checkPathComponent(const QString& value, const char* what)
{
    if (!path_names::isPlainName(value)) {
        throw std::invalid_argument(
            QStringLiteral("Not a usable record %1: \"%2\"").arg(fromUtf8(what), value).toStdString());
    }
}

void makeDirectory(const QString& directory, const QString& what)
{
    if (!QDir().mkpath(directory))
        throw StoreError(QStringLiteral("Cannot create the %1 %2").arg(what, directory).toStdString());
}

// The database file and whatever SQLite keeps beside it.
void removeDatabaseFiles(const QString& databasePath)
{
    try {
        Index::removeDatabaseFiles(databasePath, QStringLiteral("index database"));
    } catch (const IndexError& e) {
        throw StoreError(e.what());
    }
}

QCoro::Task<int> runIndexBuild(QString recordDirectory, IndexPtr index, IndexBuilder::Progress progress,
                               std::function<void(int)> finished)
{
    const Logger logger = getLogger(kLoggerName);
    try {
        co_await index->beginBulkLoad();
        auto pending = co_await IndexBuilder::buildIndex(recordDirectory, index, std::move(progress));
        const int indexed = co_await PendingIndexInserts::waitForAll(pending);
        co_await index->endBulkLoad();
        logger.info(QStringLiteral("Index rebuilt: %1 records indexed").arg(indexed));
        finished(indexed);
        co_return indexed;
    } catch (const std::exception& e) {
        logger.error(
            QStringLiteral("Index rebuild of %1 failed: %2").arg(recordDirectory, fromUtf8(e.what())));
        finished(-1);
        throw;
    }
}

// Entry files sit one level below the record directory, in their kind's directory.
bool holdsEntryFiles(const QString& recordDirectory)
{
    QDirIterator kinds(recordDirectory, QDir::Dirs | QDir::NoDotAndDotDot);
    while (kinds.hasNext()) {
        QDirIterator files(kinds.next(), { QStringLiteral("*.dat") }, QDir::Files);
        if (files.hasNext())
            return true;
    }
    return false;
}

int removeTemporariesIn(const QString& directory)
{
    int removed = 0;
    DIR* dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (isTemporaryFileName(name) && QFile::remove(directory + QLatin1Char('/') + name))
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

// Entry files are written beside themselves, one directory per kind.
int removeTemporariesOfEntryFiles(const QString& recordDirectory)
{
    int removed = 0;
    QDirIterator kinds(recordDirectory, QDir::Dirs | QDir::NoDotAndDotDot);
    while (kinds.hasNext())
        removed += removeTemporariesIn(kinds.next());
    return removed;
}

// What the worker read of one entry file.
struct EntryRead
{
    QString id;
    QString type;
    QString filePath;
    bool fileExists = false;
    std::optional<QString> entry;
    QString error;
};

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
        if (reading.entry)
            read.entry = QString::fromUtf8(*reading.entry);
    } catch (const EntryFileError& e) {
        read.fileExists = true;
        read.error = fromUtf8(e.what());
    }
    return read;
}

QList<KSRecordPtr> recordsLoggingProblems(RecordListing listing)
{
    const Logger logger = getLogger(kLoggerName);
    for (const auto& problem : listing.problems)
        logger.error(problem.message);
    return std::move(listing.records);
}

} // namespace

Store::Store(QString path)
    : Store(std::move(path), FileEnv::standard())
{ }

Store::Store(QString path, FileEnv& env)
    : _path(std::move(path))
    , _env(env)
{ }

Store::~Store() = default;

QString Store::configFilePath() const
{
    return _path + QLatin1Char('/') + fromUtf8(kConfigFileName);
}

// The "record_dir" of a store.json content; refused when it is not a text or leads out of the record
// set directory.
QString Store::_recordDirOf(const nlohmann::ordered_json& config) const
{
    if (!config.is_object() || !config.contains("record_dir"))
        return kDefaultRecordDir;
    const auto& value = config.at("record_dir");
    if (!value.is_string())
        throw StoreError(
            QStringLiteral("\"record_dir\" in %1 is not a text").arg(configFilePath()).toStdString());
    const QString recordDir = QString::fromStdString(value.get<std::string>());
    if (!path_names::staysInside(recordDir)) {
        throw StoreError(QStringLiteral("\"record_dir\" in %1 is \"%2\", which leads out of the record set "
                                        "directory %3; it must be a path inside it, such as \"%4\"")
                             .arg(configFilePath(), recordDir, _path, kDefaultRecordDir)
                             .toStdString());
    }
    return recordDir;
}

QString Store::recordDirectory() const
{
    // Clean, so that a record_dir through a directory that does not exist ("data/../entries") works.
    return QDir::cleanPath(_path + QLatin1Char('/') + _recordDirOf(_config));
}

QString Store::_entryFilePath(const QString& id, const QString& type) const
{
    checkPathComponent(id, "id");
    checkPathComponent(type, "kind");
    return recordDirectory() + QLatin1Char('/') + type + QLatin1Char('/') + id + QStringLiteral(".dat");
}

QString Store::entryFilePath(const KSRecord& record) const
{
    return _entryFilePath(record.id(), record.type());
}

QString Store::indexDatabasePath() const
{
    const QString& id = AppConfig::currentRecordSetId();
    if (!path_names::isPlainName(id)) {
        throw StoreError(QStringLiteral("The record set id \"%1\" in %2 cannot name an index database in %3: "
                                        "an id must not be empty, \".\" or \"..\", nor hold \"/\" or \"\\\"")
                             .arg(id, AppConfig::configFilePath(), AppConfig::indexDBDir())
                             .toStdString());
    }
    return AppConfig::indexDBDir() + QLatin1Char('/') + id + QStringLiteral(".db");
}

std::shared_ptr<Index> Store::_requireIndex() const
{
    if (!_index)
        throw std::logic_error("The store is used before it has been opened");
    return _index;
}

void Store::_checkRecordSetDirectory()
{
    if (QFileInfo(_path).isDir())
        return;
    // A set opened before has an index; its directory is then on a drive that is not mounted, or
    // was moved, and must not be replaced by an empty one.
    if (QFileInfo::exists(indexDatabasePath()))
        throw StoreError(QStringLiteral("The record set directory %1 is missing").arg(_path).toStdString());
    makeDirectory(_path, QStringLiteral("record set directory"));
}

QCoro::Task<void> Store::init()
{
    const Logger logger = getLogger(kLoggerName);
    // Refuses an unusable record set id before anything is written.
    indexDatabasePath();
    _checkRecordSetDirectory();

    if (QFileInfo::exists(configFilePath())) {
        _readConfig();
        _applyConfiguredTheme();
    } else {
        _config = nlohmann::ordered_json::object();
        _config["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        _config["record_dir"] = kDefaultRecordDir.toStdString();
        _config["theme"] = kDefaultTheme.toStdString();
        _writeConfig();
    }
    const QString records = recordDirectory();
    if (!QFileInfo(records).isDir()) {
        // As for the set's directory: gone from a set opened before, it is not made anew.
        if (QFileInfo::exists(indexDatabasePath()))
            throw StoreError(QStringLiteral("The record directory %1 is missing")
                                 .arg(QDir::cleanPath(records))
                                 .toStdString());
        makeDirectory(QDir::cleanPath(records), QStringLiteral("record directory"));
    }
    _readOnly = !QFileInfo(records).isWritable();
    if (_readOnly)
        logger.warning(QStringLiteral("The record directory %1 cannot be written: the record set is open "
                                      "read-only and changes are not saved")
                           .arg(records));

    bool needsRebuild = false;
    auto index = co_await _openIndex(needsRebuild);
    if (!needsRebuild && index->isSearchDatabaseStale()) {
        needsRebuild = holdsEntryFiles(records);
        if (needsRebuild)
            logger.warning(QStringLiteral("The search database %1 is new or out of date; filling it from the "
                                          "entry files")
                               .arg(Index::searchDatabasePathFor(index->databasePath())));
    }
    if (!needsRebuild) {
        const bool empty = co_await index->isEmpty();
        needsRebuild = empty && holdsEntryFiles(records);
        if (needsRebuild)
            logger.warning(QStringLiteral("The index %1 is empty; rebuilding it from the entry files")
                               .arg(index->databasePath()));
    }
    // Temporaries are left only by a save cut short, and a session that saves has the index open:
    // listing every entry file at each open is spared after a clean end.
    if (!_readOnly && (index->wasLeftOpen() || needsRebuild))
        DbWorker::instance().post([records] { removeTemporariesOfEntryFiles(records); });
    if (needsRebuild)
        _startIndexBuild(index);
    _opened = true;
}

QCoro::Task<std::shared_ptr<Index>> Store::_openIndex(bool& needsRebuild)
{
    const QString databasePath = indexDatabasePath();
    getLogger(kLoggerName).debug(QStringLiteral("DB Path: ") + databasePath);
    auto index = std::make_shared<Index>();
    _index = index;
    QString damage;
    try {
        co_await index->init(databasePath);
    } catch (const IndexDamagedError& e) {
        damage = fromUtf8(e.what());
    }
    if (damage.isNull())
        co_return index;
    _moveDamagedIndexAside(damage);
    index = std::make_shared<Index>();
    _index = index;
    co_await index->init(databasePath);
    needsRebuild = true;
    co_return index;
}

void Store::_moveDamagedIndexAside(const QString& reason)
{
    const QString databasePath = indexDatabasePath();
    const QString aside = databasePath + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (const char* suffix : { "", "-journal", "-wal", "-shm" }) {
        const QString from = databasePath + fromUtf8(suffix);
        if (!QFileInfo::exists(from))
            continue;
        QFile::remove(aside + fromUtf8(suffix));
        if (!QFile::rename(from, aside + fromUtf8(suffix)))
            throw StoreError(
                QStringLiteral("%1; it cannot be moved aside to %2").arg(reason, aside).toStdString());
    }
    // Derived from the same entry files, the search database is filled again with the index.
    removeDatabaseFiles(Index::searchDatabasePathFor(databasePath));
    getLogger(kLoggerName)
        .error(QStringLiteral("%1. It was moved to %2 and the index is rebuilt from the entry files.")
                   .arg(reason, aside));
}

Subscription Store::addIndexBuildListener(std::function<void(IndexBuildStatus)> listener)
{
    return _indexBuildListeners.add(std::move(listener));
}

void Store::_startIndexBuild(std::shared_ptr<Index> index)
{
    _indexBuilding = true;
    const std::weak_ptr<bool> alive = _alive;
    auto progress = [this, alive](int filesRead, int filesFound) {
        if (alive.lock())
            _indexBuildListeners.notify({ filesRead, filesFound, false, 0 });
    };
    auto finished = [this, alive](int indexed) {
        if (!alive.lock())
            return;
        _indexBuilding = false;
        _indexBuildListeners.notify({ 0, 0, true, indexed });
    };
    _indexBuild = std::make_shared<QCoro::Task<int>>(
        runIndexBuild(recordDirectory(), std::move(index), std::move(progress), std::move(finished)));
}

QCoro::Task<int> Store::removeLeftoverTemporaries()
{
    const QString records = recordDirectory();
    auto job = [records, path = _path] {
        return removeTemporariesIn(path) + removeTemporariesOfEntryFiles(records);
    };
    co_return co_await DbWorker::instance().run(std::move(job));
}

void Store::_readConfig()
{
    const QString file = configFilePath();
    QByteArray bytes;
    try {
        bytes = readWholeFile(file);
    } catch (const FileWriteError& e) {
        throw StoreError(e.what());
    }
    nlohmann::ordered_json config;
    try {
        config = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const nlohmann::json::exception& e) {
        throw StoreError(
            QStringLiteral("%1 is not valid JSON: %2").arg(file, fromUtf8(e.what())).toStdString());
    }
    if (!config.is_object())
        throw StoreError(QStringLiteral("%1 does not hold a JSON object").arg(file).toStdString());
    _recordDirOf(config); // refused before anything reads or writes below it
    _config = std::move(config);
}

void Store::_applyConfiguredTheme()
{
    if (!_config.contains("theme")) {
        _config["theme"] = kDefaultTheme.toStdString();
        _writeConfig();
        return;
    }
    const auto& theme = _config.at("theme");
    if (theme.is_null())
        return;
    if (!theme.is_string())
        throw StoreError(QStringLiteral("\"theme\" in %1 is not a text").arg(configFilePath()).toStdString());
    QString name = QString::fromStdString(theme.get<std::string>());
    if (!findTheme(name)) {
        getLogger(kLoggerName)
            .warning(QStringLiteral("Unknown theme \"%1\" in %2; using \"%3\"")
                         .arg(name, configFilePath(), kDefaultTheme));
        name = kDefaultTheme;
    }
    AppState::instance().setThemeData(name);
}

void Store::_writeConfig()
{
    try {
        writeFileAtomically(configFilePath(), QByteArray::fromStdString(_config.dump()));
    } catch (const FileWriteError& e) {
        throw StoreError(e.what());
    }
}

void Store::setTheme(const QString& name)
{
    // Opening a set applies its own theme back to it; an unchanged file is left alone.
    const std::string theme = name.toStdString();
    if (_config.is_object() && _config.contains("theme") && _config.at("theme") == theme)
        return;
    _config["theme"] = theme;
    _writeConfig();
}

std::unique_ptr<TextFileSystem> Store::loadFile(const KSRecord& record) const
{
    return std::make_unique<TextFileSystem>(entryFilePath(record), _env);
}

KSRecordPtr Store::_recordFromEntry(const QString& id, const QString& type,
                                    const std::optional<QString>& entry) const
{
    const QString filePath = _entryFilePath(id, type);
    try {
        auto record = KSRecord::getRecord(*entry, type);
        if (!record)
            throw RecordFormatError(
                QStringLiteral("no record class for the kind \"%1\"").arg(type).toStdString());
        if (record->id() != id || record->type() != type)
            throw RecordFormatError(QStringLiteral("it holds the %1 record %2 instead")
                                        .arg(record->type(), record->id())
                                        .toStdString());
        return record;
    } catch (const RecordFormatError& e) {
        throw RecordLoadError(QStringLiteral("Cannot load record %1 (%2): %3")
                                  .arg(id, filePath, fromUtf8(e.what()))
                                  .toStdString());
    } catch (const nlohmann::json::exception& e) {
        throw RecordLoadError(QStringLiteral("Cannot load record %1 (%2): %3")
                                  .arg(id, filePath, fromUtf8(e.what()))
                                  .toStdString());
    }
}

QCoro::Task<KSRecordPtr> Store::_loadRecord(QString id, QString type, std::shared_ptr<Index> index)
{
    QString filePath;
    try {
        filePath = _entryFilePath(id, type);
    } catch (const std::invalid_argument& e) {
        throw RecordLoadError(
            QStringLiteral("Cannot load record %1: %2").arg(id, fromUtf8(e.what())).toStdString());
    }
    auto job = [id, type, filePath] { return readEntryFile(id, type, filePath); };
    const EntryRead read = co_await index->runOrdered(std::move(job));
    if (!read.error.isEmpty())
        throw RecordLoadError(QStringLiteral("Cannot load record %1: %2").arg(id, read.error).toStdString());
    if (!read.fileExists)
        throw RecordLoadError(
            QStringLiteral("The entry file %1 of record %2 is missing").arg(filePath, id).toStdString());
    if (!read.entry)
        throw RecordLoadError(
            QStringLiteral("The entry file %1 of record %2 holds no record").arg(filePath, id).toStdString());
    co_return _recordFromEntry(id, type, read.entry);
}

QCoro::Task<void> Store::storeRecord(KSRecordPtr record)
{
    if (!record)
        throw std::invalid_argument("storeRecord needs a record");
    _liveRecords.add(record);
    if (_readOnly)
        throw StoreError(QStringLiteral("The record set %1 is read-only").arg(_path).toStdString());
    auto index = _requireIndex();
    const QString filePath = entryFilePath(*record);
    const QString records = recordDirectory();
    const QString json = record->toJson();
    auto row = IndexRecord::fromRecord(*record);
    row->setSearchSource(json);
    auto writeEntry = [filePath, records, json, env = &_env] {
        if (!QFileInfo(records).isDir())
            throw StoreError(QStringLiteral("The record directory %1 is missing").arg(records).toStdString());
        const QString kindDirectory = QFileInfo(filePath).path();
        if (!QFileInfo(kindDirectory).isDir() && !QDir().mkdir(kindDirectory))
            throw StoreError(
                QStringLiteral("Cannot create the record directory %1").arg(kindDirectory).toStdString());
        TextFileSystem file(filePath, *env);
        file.addOrUpdateEntry(kRecordEntry, json);
    };
    const bool recreated = co_await index->insertRecordAfter(std::move(row), std::move(writeEntry));
    if (recreated)
        co_await _afterIndexRecreated();
}

QCoro::Task<void> Store::_afterIndexRecreated()
{
    getLogger(kLoggerName)
        .warning(QStringLiteral("The index %1 or its search database was deleted; it is built again "
                                "from the entry files")
                     .arg(indexDatabasePath()));
    if (!_indexBuilding)
        _startIndexBuild(_requireIndex());
    co_return;
}

QCoro::Task<KSRecordPtr> Store::getRecord(QString id)
{
    auto index = _requireIndex();
    const IndexRecordPtr row = co_await index->getRecord(id);
    if (!row)
        co_return KSRecordPtr {};
    if (auto live = _liveRecords.find(row->id()); live && live->isUnsaved())
        co_return live;
    co_return _liveRecords.adopt(co_await _loadRecord(row->id(), row->type(), index));
}

QCoro::Task<IndexRecordPtr> Store::getIndexRecord(QString id)
{
    co_return co_await _requireIndex()->getRecord(id);
}

QCoro::Task<RecordListing> Store::_loadListed(QList<Listed> listed, std::shared_ptr<Index> index)
{
    const Logger logger = getLogger(kLoggerName);
    std::vector<EntryRead> reads;
    reads.reserve(static_cast<size_t>(listed.size()));
    for (const auto& item : listed) {
        QString filePath;
        try {
            filePath = _entryFilePath(item.id, item.type);
        } catch (const std::invalid_argument&) {
            // Left without a path; reported below.
        }
        EntryRead read;
        read.id = item.id;
        read.type = item.type;
        read.filePath = filePath;
        reads.push_back(std::move(read));
    }
    auto job = [reads = std::move(reads)]() mutable {
        for (auto& read : reads)
            read = readEntryFile(std::move(read.id), std::move(read.type), std::move(read.filePath));
        return std::move(reads);
    };
    const std::vector<EntryRead> done = co_await index->runOrdered(std::move(job));

    const bool recordDirectoryPresent = QFileInfo(recordDirectory()).isDir();
    RecordListing listing;
    QStringList vanished;
    for (const auto& read : done) {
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
        if (!read.fileExists || !read.entry) {
            const QString what
                = read.fileExists ? QStringLiteral("holds no record") : QStringLiteral("is missing");
            if (!recordDirectoryPresent) {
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
            listing.records.append(_liveRecords.adopt(_recordFromEntry(read.id, read.type, read.entry)));
        } catch (const RecordLoadError& e) {
            listing.problems.append({ read.id, fromUtf8(e.what()) });
        }
    }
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

QCoro::Task<void> Store::storeAttachment(QString id, QString content)
{
    auto index = _requireIndex();
    const IndexRecordPtr row = co_await index->getRecord(id);
    if (!row)
        co_return;
    if (_readOnly)
        throw StoreError(QStringLiteral("The record set %1 is read-only").arg(_path).toStdString());
    auto job = [filePath = entryFilePath(*row), content, env = &_env] {
        TextFileSystem file(filePath, *env);
        if (!file.exists())
            throw StoreError(QStringLiteral("The entry file %1 is missing").arg(filePath).toStdString());
        file.addOrUpdateEntry(kImageEntry, content);
    };
    co_await index->runOrdered(std::move(job));
}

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

QCoro::Task<void> Store::buildIndex()
{
    if (_index && _index->isOpen())
        co_await _index->close();
    const QString databasePath = indexDatabasePath();
    removeDatabaseFiles(databasePath);
    removeDatabaseFiles(Index::searchDatabasePathFor(databasePath));

    auto index = std::make_shared<Index>();
    _index = index;
    getLogger(kLoggerName).debug(QStringLiteral("DB Path: ") + databasePath);
    co_await index->init(databasePath);
    _startIndexBuild(index);
}

QCoro::Task<int> Store::waitForIndexBuild()
{
    auto build = _indexBuild;
    if (!build)
        throw std::logic_error("No index rebuild has been started");
    co_return co_await *build;
}
