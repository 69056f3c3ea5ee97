#include "core/store/store.h"

#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/app_themes.h"
#include "core/store/entry_files.h"
#include "core/store/index.h"
#include "core/store/text_file_system.h"
#include "core/sync/conflict_resolver.h"
#include "core/util/atomic_file.h"
#include "core/util/file_env.h"
#include "core/util/json_errors.h"
#include "core/util/path_names.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include <exception>
#include <optional>

namespace {

const QString kLoggerName = QStringLiteral("Store");
const QString kDefaultRecordDir = QStringLiteral("./records");
const QString kDefaultTheme = QStringLiteral("blue");

// An id or kind key becomes one path component; anything that could climb out is refused.
void checkPathComponent(const QString& value, const char* what)
{
    if (!path_names::isPlainName(value)) {
        throw std::invalid_argument(
            QStringLiteral("Not a usable record %1: \"%2\"").arg(QString::fromUtf8(what), value).toStdString());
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
    return _path + QLatin1Char('/') + QString::fromUtf8(kConfigFileName);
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
    // An empty one would take the record set directory itself for the record directory, where no
    // entry file is found: every listed record would look deleted.
    if (recordDir.trimmed().isEmpty()) {
        throw StoreError(QStringLiteral("\"record_dir\" in %1 is empty; it must name a directory inside the "
                                        "record set directory, such as \"%2\"")
                             .arg(configFilePath(), kDefaultRecordDir)
                             .toStdString());
    }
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
    return _entryFilePathIn(recordDirectory(), id, type);
}

QString Store::_entryFilePathIn(const QString& recordDirectory, const QString& id, const QString& type)
{
    checkPathComponent(id, "id");
    checkPathComponent(type, "kind");
    return recordDirectory + QLatin1Char('/') + type + QLatin1Char('/') + id + QStringLiteral(".dat");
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
    if (_path.trimmed().isEmpty())
        throw StoreError(QStringLiteral("The record set has no directory: its path in %1 is empty")
                             .arg(AppConfig::configFilePath())
                             .toStdString());
    if (QFileInfo(_path).isDir())
        return;
    // A set opened before has an index; its directory is then on a drive that is not mounted, or
    // was moved, and must not be replaced by an empty one.
    if (QFileInfo::exists(indexDatabasePath()))
        throw StoreError(QStringLiteral("The record set directory %1 is missing").arg(_path).toStdString());
    makeDirectory(_path, QStringLiteral("record set directory"));
}

QCoro::Task<void> Store::init(StoreUse use)
{
    const Logger logger = getLogger(kLoggerName);
    // Refuses an unusable record set id before anything is written.
    indexDatabasePath();
    _use = use;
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
        // A cleanly closed index is not checked page by page: its first query may find a damage.
        std::optional<IndexDamagedError> damage;
        bool empty = false;
        try {
            empty = co_await index->isEmpty();
        } catch (const IndexDamagedError& e) {
            damage = e;
        }
        if (damage) {
            _repairDamage(damage->which(), QString::fromUtf8(damage->what()));
            co_await *_repair;
            _opened = true;
            co_return;
        }
        needsRebuild = empty && holdsEntryFiles(records);
        if (needsRebuild)
            logger.warning(QStringLiteral("The index %1 is empty; rebuilding it from the entry files")
                               .arg(index->databasePath()));
    }
    if (needsRebuild && !index->readOnlyReason().isEmpty()) {
        logger.warning(QStringLiteral("The index %1 cannot be rebuilt while it is open for reading only")
                           .arg(index->databasePath()));
        needsRebuild = false;
    }
    // Temporaries are left only by a save cut short, and a session that saves has the index open:
    // listing every entry file at each open is spared after a clean end.
    if (use == StoreUse::ReadWrite && !_readOnly && (index->wasLeftOpen() || needsRebuild))
        DbWorker::instance().post([path = _path, records] { ::removeLeftoverTemporaries(path, records); });
    if (use == StoreUse::ReadWrite && !_readOnly)
        DbWorker::instance().post([path = _path] {
            ConflictResolver::removeExpiredSetAside(path, QDateTime::currentMSecsSinceEpoch());
        });
    if (needsRebuild)
        _startIndexBuild(index);
    _opened = true;
}

QCoro::Task<std::shared_ptr<Index>> Store::_openIndex(bool& needsRebuild)
{
    const QString databasePath = indexDatabasePath();
    getLogger(kLoggerName).debug(QStringLiteral("DB Path: ") + databasePath);
    auto index = _newIndex();
    QString damage;
    try {
        co_await index->init(databasePath);
    } catch (const IndexDamagedError& e) {
        damage = QString::fromUtf8(e.what());
    }
    if (damage.isNull())
        co_return index;
    {
        _repairing = true;
        const auto repaired = qScopeGuard([this] { _repairing = false; });
        _moveDamagedDatabaseAside(databasePath, damage);
        // Derived from the same entry files, the search database is filled again with the index.
        removeDatabaseFiles(Index::searchDatabasePathFor(databasePath));
    }
    index = _newIndex();
    co_await index->init(databasePath);
    needsRebuild = true;
    co_return index;
}

std::shared_ptr<Index> Store::_newIndex()
{
    auto index = std::make_shared<Index>();
    const std::weak_ptr<bool> alive = _alive;
    // A report that arrives after its index was replaced is about a file already moved aside.
    index->setDamageHandler([this, alive, reported = std::weak_ptr<Index>(index)](DamagedDatabase which,
                                                                                 const QString& message) {
        if (alive.lock() && reported.lock() == _index)
            _repairDamage(which, message);
    });
    _index = index;
    return index;
}

void Store::_moveDamagedDatabaseAside(const QString& databasePath, const QString& reason)
{
    const QString aside = databasePath + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (const char* suffix : { "", "-journal", "-wal", "-shm" }) {
        const QString from = databasePath + QString::fromUtf8(suffix);
        if (!QFileInfo::exists(from))
            continue;
        QFile::remove(aside + QString::fromUtf8(suffix));
        if (!QFile::rename(from, aside + QString::fromUtf8(suffix)))
            throw StoreError(
                QStringLiteral("%1; it cannot be moved aside to %2").arg(reason, aside).toStdString());
    }
    getLogger(kLoggerName)
        .error(QStringLiteral("%1. It was moved to %2 and the index is rebuilt from the entry files.")
                   .arg(reason, aside));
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
            QStringLiteral("%1 is not valid JSON: %2").arg(file, json_errors::describe(e)).toStdString());
    }
    if (!config.is_object())
        throw StoreError(QStringLiteral("%1 does not hold a JSON object").arg(file).toStdString());
    _recordDirOf(config); // refused before anything reads or writes below it
    _config = std::move(config);
}

void Store::_applyConfiguredTheme()
{
    if (!_config.contains("theme")) {
        if (_use == StoreUse::ReadOnly)
            return;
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

void Store::reloadConfig()
{
    // Its own writes of the file come back here too; they change nothing.
    const nlohmann::ordered_json before = _config;
    _readConfig();
    if (_config != before)
        _applyConfiguredTheme();
}

void Store::setTheme(const QString& name)
{
    // Opening a set applies its own theme back to it; an unchanged file is left alone.
    const std::string theme = name.toStdString();
    if (_use == StoreUse::ReadOnly)
        return;
    if (_config.is_object() && _config.contains("theme") && _config.at("theme") == theme)
        return;
    _config["theme"] = theme;
    _writeConfig();
}

std::unique_ptr<TextFileSystem> Store::loadFile(const KSRecord& record) const
{
    return std::make_unique<TextFileSystem>(entryFilePath(record), _env);
}

QCoro::Task<void> Store::buildIndex()
{
    if (isIndexRebuiltElsewhere())
        throw StoreError(QStringLiteral("Another Orlyth process is rebuilding the index %1; try again once it "
                                        "has finished")
                             .arg(indexDatabasePath())
                             .toStdString());
    // Closing the index under a rebuild already running here would fail it and leave its lock held.
    if (_repairing || _indexBuilding) {
        try {
            co_await waitForRepair();
            if (_indexBuilding)
                co_await waitForIndexBuild();
        } catch (const std::exception&) {
            // Its failure is logged; this rebuild reads every file anew.
        }
    }
    if (_index && _index->isOpen())
        co_await _index->close();
    const QString databasePath = indexDatabasePath();
    removeDatabaseFiles(databasePath);
    removeDatabaseFiles(Index::searchDatabasePathFor(databasePath));

    auto index = _newIndex();
    getLogger(kLoggerName).debug(QStringLiteral("DB Path: ") + databasePath);
    co_await index->init(databasePath);
    _startIndexBuild(index);
}
