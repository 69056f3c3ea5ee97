#include "core/store/store.h"

#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/app_themes.h"
#include "core/store/index.h"
#include "core/store/index_builder.h"
#include "core/store/text_file_system.h"
#include "core/util/atomic_file.h"
#include "core/util/path_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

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
    for (const char* suffix : { "", "-journal", "-wal", "-shm" }) {
        QFile file(databasePath + fromUtf8(suffix));
        if (file.exists() && !file.remove()) {
            throw StoreError(QStringLiteral("Cannot delete the index database file %1: %2")
                                 .arg(file.fileName(), file.errorString())
                                 .toStdString());
        }
    }
}

QCoro::Task<int> runIndexBuild(QString recordDirectory, IndexPtr index)
{
    const Logger logger = getLogger(kLoggerName);
    try {
        auto pending = co_await IndexBuilder::buildIndex(recordDirectory, index);
        const int indexed = co_await PendingIndexInserts::waitForAll(pending);
        logger.info(QStringLiteral("Index rebuilt: %1 records indexed").arg(indexed));
        co_return indexed;
    } catch (const std::exception& e) {
        logger.error(
            QStringLiteral("Index rebuild of %1 failed: %2").arg(recordDirectory, fromUtf8(e.what())));
        throw;
    }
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
    : _path(std::move(path))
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
    return _path + QLatin1Char('/') + _recordDirOf(_config);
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

QCoro::Task<void> Store::init()
{
    const Logger logger = getLogger(kLoggerName);
    // Refuses an unusable record set id before anything is written.
    const QString databasePath = indexDatabasePath();
    makeDirectory(_path, QStringLiteral("record set directory"));

    if (QFileInfo::exists(configFilePath())) {
        _readConfig();
        _applyConfiguredTheme();
    } else {
        _config = nlohmann::ordered_json::object();
        _config["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        _config["record_dir"] = kDefaultRecordDir.toStdString();
        _config["theme"] = kDefaultTheme.toStdString();
        _writeConfig();
        const QString records = _path + QStringLiteral("/records");
        if (!QFileInfo(records).isDir())
            makeDirectory(records, QStringLiteral("record directory"));
    }

    auto index = std::make_shared<Index>();
    _index = index;
    logger.debug(QStringLiteral("DB Path: ") + databasePath);
    co_await index->init(databasePath);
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

std::unique_ptr<TextFileSystem> Store::_openEntryFile(const QString& id, const QString& type) const
{
    const QString filePath = _entryFilePath(id, type);
    const QString kindDirectory = recordDirectory() + QLatin1Char('/') + type;
    if (!QFileInfo(kindDirectory).isDir())
        makeDirectory(kindDirectory, QStringLiteral("record directory"));
    return std::make_unique<TextFileSystem>(filePath);
}

std::unique_ptr<TextFileSystem> Store::loadFile(const KSRecord& record) const
{
    return _openEntryFile(record.id(), record.type());
}

KSRecordPtr Store::_loadRecord(const QString& id, const QString& type) const
{
    std::optional<QString> entry;
    try {
        auto file = _openEntryFile(id, type);
        entry = file->readEntry(kRecordEntry);
        file->close();
        if (!entry)
            return nullptr;
        auto record = KSRecord::getRecord(*entry, type);
        if (!record)
            throw RecordFormatError(
                QStringLiteral("no record class for the kind \"%1\"").arg(type).toStdString());
        return record;
    } catch (const EntryFileError& e) {
        throw RecordLoadError(
            QStringLiteral("Cannot load record %1: %2").arg(id, fromUtf8(e.what())).toStdString());
    } catch (const RecordFormatError& e) {
        throw RecordLoadError(QStringLiteral("Cannot load record %1 (%2): %3")
                                  .arg(id, _entryFilePath(id, type), fromUtf8(e.what()))
                                  .toStdString());
    } catch (const nlohmann::json::exception& e) {
        throw RecordLoadError(QStringLiteral("Cannot load record %1 (%2): %3")
                                  .arg(id, _entryFilePath(id, type), fromUtf8(e.what()))
                                  .toStdString());
    } catch (const std::invalid_argument& e) {
        throw RecordLoadError(
            QStringLiteral("Cannot load record %1: %2").arg(id, fromUtf8(e.what())).toStdString());
    }
}

QCoro::Task<void> Store::storeRecord(KSRecordPtr record)
{
    if (!record)
        throw std::invalid_argument("storeRecord needs a record");
    auto index = _requireIndex();
    {
        const QString json = record->toJson();
        auto file = loadFile(*record);
        file->addOrUpdateEntry(kRecordEntry, json);
        file->close();
    }
    co_await index->insertRecord(IndexRecord::fromRecord(*record));
}

QCoro::Task<KSRecordPtr> Store::getRecord(QString id)
{
    auto index = _requireIndex();
    const IndexRecordPtr row = co_await index->getRecord(id);
    if (!row)
        co_return KSRecordPtr {};
    co_return _loadRecord(row->id(), row->type());
}

QCoro::Task<IndexRecordPtr> Store::getIndexRecord(QString id)
{
    co_return co_await _requireIndex()->getRecord(id);
}

QCoro::Task<RecordListing> Store::_loadListed(QList<Listed> listed, std::shared_ptr<Index> index)
{
    const Logger logger = getLogger(kLoggerName);
    RecordListing listing;
    for (const auto& item : listed) {
        KSRecordPtr record;
        try {
            record = _loadRecord(item.id, item.type);
        } catch (const RecordLoadError& e) {
            listing.problems.append({ item.id, fromUtf8(e.what()) });
            continue;
        }
        if (record) {
            listing.records.append(std::move(record));
            continue;
        }
        logger.info(QStringLiteral("File does not exist for record: ") + item.id);
        co_await index->deleteRecord(item.id);
    }
    co_return listing;
}

QCoro::Task<RecordListing> Store::listRecordsByDate(int year, int month, int day)
{
    auto index = _requireIndex();
    const auto rows = co_await index->getRecordsByDate(year, month, day);
    QList<Listed> listed;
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
    const IndexRecordPtr row = co_await _requireIndex()->getRecord(id);
    if (!row)
        co_return;
    auto file = loadFile(*row);
    file->addOrUpdateEntry(kImageEntry, content);
    file->close();
}

QCoro::Task<std::optional<QString>> Store::getAttachment(QString id)
{
    const IndexRecordPtr row = co_await _requireIndex()->getRecord(id);
    if (!row)
        co_return std::nullopt;
    auto file = loadFile(*row);
    auto image = file->readEntry(kImageEntry);
    file->close();
    co_return image;
}

QCoro::Task<void> Store::buildIndex()
{
    if (_index && _index->isOpen())
        co_await _index->close();
    const QString databasePath = indexDatabasePath();
    removeDatabaseFiles(databasePath);

    auto index = std::make_shared<Index>();
    _index = index;
    getLogger(kLoggerName).debug(QStringLiteral("DB Path: ") + databasePath);
    co_await index->init(databasePath);
    _indexBuild = std::make_shared<QCoro::Task<int>>(runIndexBuild(recordDirectory(), index));
}

QCoro::Task<int> Store::waitForIndexBuild()
{
    auto build = _indexBuild;
    if (!build)
        throw std::logic_error("No index rebuild has been started");
    co_return co_await *build;
}
