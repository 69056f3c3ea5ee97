/*
 * Holds the process's configuration in one static state and keeps config.json in step with it.
 * load must run first: it sets the paths, then reads an existing file or creates a new one with a
 * single record set. The getters hand out references into that state, and the setters change it in
 * memory and then save the whole file through _writeConfig. The record sets exist twice, as parsed
 * objects and inside the JSON, so a change to one must be carried to the other before saving.
 */
#include "core/app/app_config.h"

#include "core/app/app_logger.h"
#include "core/util/atomic_file.h"
#include "core/util/path_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

using nlohmann::ordered_json;

namespace {

// recordSets, currentRecordSet and currentRecordSetId mirror entries of config. currentRecordSet
// is a copy, not a pointer into the list, so it stays usable when the list is replaced.
struct ConfigState
{
    QString documentsOverride;
    QString configPath;
    QString indexDBDir;
    QString configFilePath;
    ordered_json config = ordered_json::object();
    QList<RecordSet> recordSets;
    RecordSet currentRecordSet;
    QString currentRecordSetId;
};

ConfigState& state()
{
    static ConfigState s;
    return s;
}

// Consulted only where readExistingConfig would mend the file; _writeConfig does not look at it,
// so the setters and the creation of a new configuration write regardless.
bool& readOnlyStorage()
{
    static bool readOnly = false;
    return readOnly;
}

const Logger& logger()
{
    static const Logger log = getLogger(QStringLiteral("Store"));
    return log;
}

// mkpath makes missing parents as well and succeeds when the directory is already there, so this
// can be called on every start.
void makeDirectory(const QString& path)
{
    if (!QDir().mkpath(path))
        throw ConfigError(QStringLiteral("Cannot create the directory %1").arg(path).toStdString());
}

// Takes the file name from the state, so configFilePath must be set before this is used.
ConfigError configError(const QString& reason)
{
    return ConfigError(QStringLiteral("%1: %2").arg(state().configFilePath, reason).toStdString());
}

ordered_json recordSetsJson()
{
    ordered_json list = ordered_json::array();
    for (const auto& recordSet : state().recordSets)
        list.push_back(recordSet.toJson());
    return list;
}

ordered_json defaultConfig()
{
    QFile asset(QStringLiteral(":/assets/config.json"));
    if (!asset.open(QIODevice::ReadOnly))
        throw ConfigError("The default configuration assets/config.json is missing from the program");
    // With exceptions turned off, a parse error gives a discarded value, which is not an object
    // either, so the one test below covers both cases.
    auto config = ordered_json::parse(asset.readAll().toStdString(), nullptr, false);
    if (!config.is_object())
        throw ConfigError("The default configuration assets/config.json is not a JSON object");
    return config;
}

// Checks everything on local values first and touches the state only afterwards, so a malformed
// file throws ConfigError without leaving a half-loaded configuration.
void readExistingConfig()
{
    auto& s = state();
    const QByteArray bytes = readWholeFile(s.configFilePath);
    ordered_json config = ordered_json::parse(bytes.toStdString(), nullptr, false);
    if (config.is_discarded())
        throw configError(QStringLiteral("the file is not valid JSON"));
    if (!config.is_object())
        throw configError(QStringLiteral("the file does not hold a JSON object"));
    if (!config.contains("recordSets") || !config["recordSets"].is_array())
        throw configError(QStringLiteral("\"recordSets\" is missing or not a list"));
    if (!config.contains("currentRecordSet") || !config["currentRecordSet"].is_string())
        throw configError(QStringLiteral("\"currentRecordSet\" is missing or not a text"));

    QList<RecordSet> recordSets;
    for (const auto& element : config["recordSets"]) {
        // Whatever fromJson throws for a bad element becomes a ConfigError that names the file;
        // one bad record set refuses the whole file.
        try {
            recordSets.append(RecordSet::fromJson(element));
        } catch (const std::exception& e) {
            throw configError(
                QStringLiteral("a record set is malformed (%1)").arg(QString::fromUtf8(e.what())));
        }
    }
    // The fallback to the first record set further down relies on the list not being empty.
    if (recordSets.isEmpty())
        throw configError(QStringLiteral("\"recordSets\" is empty"));

    s.config = std::move(config);
    s.recordSets = recordSets;
    s.currentRecordSetId = QString::fromStdString(s.config["currentRecordSet"].get<std::string>());
    const auto current = std::find_if(recordSets.cbegin(), recordSets.cend(),
                                      [&](const RecordSet& r) { return r.id == s.currentRecordSetId; });
    if (current != recordSets.cend()) {
        s.currentRecordSet = *current;
        return;
    }
    // An unknown current id is mended rather than refused: with sets A and B and a current id of
    // X, A becomes current in the state and in the JSON. For a reading program the mending stays
    // in memory.
    logger().error(QStringLiteral("Error loading current record set: no record set has the id %1")
                       .arg(s.currentRecordSetId));
    s.currentRecordSet = recordSets.first();
    s.currentRecordSetId = s.currentRecordSet.id;
    s.config["currentRecordSet"] = s.currentRecordSetId.toStdString();
    if (!readOnlyStorage())
        writeFileAtomically(s.configFilePath, QByteArray::fromStdString(s.config.dump(2)));
}

// Fills the state from the built-in defaults plus one record set with a fresh id. It does not
// save; load calls _writeConfig afterwards, so a failure to make the records directory leaves no
// config.json behind.
void createNewConfig()
{
    auto& s = state();
    s.config = defaultConfig();
    s.config["indexDBPath"] = s.configPath.toStdString();
    RecordSet recordSet { QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("Default"),
                          s.configPath + QStringLiteral("/records/default") };
    makeDirectory(recordSet.path);
    s.recordSets = { recordSet };
    s.config["recordSets"] = recordSetsJson();
    s.currentRecordSet = recordSet;
    s.currentRecordSetId = recordSet.id;
    s.config["currentRecordSet"] = recordSet.id.toStdString();
}

// Refuses an empty list, which lets the callers use back() and size() - 1 without a check of their
// own.
std::vector<std::string> toKeys(const QStringList& keys)
{
    if (keys.isEmpty())
        throw std::invalid_argument("Keys list cannot be empty");
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(keys.size()));
    for (const auto& key : keys)
        result.push_back(key.toStdString());
    return result;
}

QString documentsDirectory()
{
    const QString& documentsOverride = state().documentsOverride;
    return documentsOverride.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                       : documentsOverride;
}

} // namespace

// Affects only directories worked out from now on; paths already set by load stay as they are
// until the next load.
void AppConfig::setDocumentsDirectoryOverride(const QString& path)
{
    state().documentsOverride = path;
}

QCoro::Task<QString> AppConfig::getAppDataDirectory()
{
    co_return documentsDirectory();
}

// Only an absent name means "prod". A given name is trimmed and must then stand by itself: " test
// " becomes "test", while a name of blanks becomes empty and is refused.
QString AppConfig::configurationName(const std::optional<QString>& name)
{
    const QString configName = name.value_or(QStringLiteral("prod")).trimmed();
    if (!path_names::isPlainName(configName)) {
        throw ConfigError(QStringLiteral("\"%1\" is not a usable configuration name: it names a directory "
                                         "under the documents directory, so it cannot be empty, \".\" or "
                                         "\"..\", nor hold \"/\" or \"\\\"")
                              .arg(configName)
                              .toStdString());
    }
    return configName;
}

QString AppConfig::configurationDirectory(const std::optional<QString>& name)
{
    return documentsDirectory() + QLatin1Char('/') + configurationName(name);
}

// The order matters. The name is checked before any directory is made, the log path is set before
// config.json is read so that errors found there reach the log file, and configFilePath is set
// before reading because the error messages quote it.
QCoro::Task<void> AppConfig::load(std::optional<QString> name)
{
    auto& s = state();
    s.configPath = configurationDirectory(name);
    makeDirectory(s.configPath);

    const QString logPath = s.configPath + QStringLiteral("/orlyth.log");
    setLogFilePath(logPath);
    logger().debug(QStringLiteral("Log file path: ") + logPath);

    s.indexDBDir = s.configPath + QStringLiteral("/indexes");
    makeDirectory(s.indexDBDir);

    s.configFilePath = s.configPath + QStringLiteral("/config.json");
    logger().info(QStringLiteral("Config file path: ") + s.configFilePath);
    logger().info(QStringLiteral("Config full path: ") + QFileInfo(s.configFilePath).absoluteFilePath());

    if (QFileInfo::exists(s.configFilePath)) {
        readExistingConfig();
    } else {
        createNewConfig();
        // Saved at once, so that the next start finds the same record set id instead of making
        // another.
        _writeConfig();
    }
    co_return;
}

void AppConfig::setReadOnly(bool readOnly)
{
    readOnlyStorage() = readOnly;
}

const QString& AppConfig::configPath()
{
    return state().configPath;
}

const QString& AppConfig::indexDBDir()
{
    return state().indexDBDir;
}

const QString& AppConfig::configFilePath()
{
    return state().configFilePath;
}

const ordered_json& AppConfig::config()
{
    return state().config;
}

const QList<RecordSet>& AppConfig::recordSets()
{
    return state().recordSets;
}

const RecordSet& AppConfig::currentRecordSet()
{
    return state().currentRecordSet;
}

const QString& AppConfig::currentRecordSetId()
{
    return state().currentRecordSetId;
}

// Walks down one key at a time and stops early at a value that is not an object. With
// {"a":{"b":1}}, the keys a, b give 1, the key a gives the inner object, a, x gives nothing, and
// a, b, c gives 1 because the walk ends at b.
std::optional<ordered_json> AppConfig::getValue(const QStringList& keys)
{
    const auto path = toKeys(keys);
    const ordered_json* node = &state().config;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto it = node->find(path[i]);
        if (it == node->end())
            return std::nullopt;
        if (!it->is_object() || i + 1 == path.size())
            return *it;
        node = &*it;
    }
    return std::nullopt;
}

// The value is stored as a JSON string, even when it looks like a number.
void AppConfig::setValue(const QStringList& keys, const QString& value)
{
    setValues({ { keys, value } });
}

void AppConfig::setValues(const QList<std::pair<QStringList, QString>>& values)
{
    for (const auto& [keys, value] : values) {
        const auto path = toKeys(keys);
        ordered_json* node = &state().config;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            // Missing steps are created, and a step that is not an object is replaced by one:
            // setting a, b to "x" on {"a":1} gives {"a":{"b":"x"}}. Only the JSON changes here, so
            // record sets must go through their own methods, which update the parsed copies too.
            ordered_json& child = (*node)[path[i]];
            if (!child.is_object())
                child = ordered_json::object();
            node = &child;
        }
        (*node)[path.back()] = value.toStdString();
    }
    _writeConfig();
}

// Adds a record set or replaces the one with the same id. A replaced one moves to the end: putting
// a new A into [A, B] gives [B, A].
void AppConfig::setRecordSet(const RecordSet& recordSet)
{
    auto& s = state();
    s.recordSets.removeIf([&](const RecordSet& r) { return r.id == recordSet.id; });
    s.recordSets.append(recordSet);
    s.config["recordSets"] = recordSetsJson();
    _writeConfig();
}

void AppConfig::deleteRecordSet(const QString& id)
{
    auto& s = state();
    // The list must keep at least one entry, since a file with an empty list is refused on
    // loading. With a single set this returns whatever the id is.
    if (s.recordSets.size() == 1) {
        logger().warning(QStringLiteral("Cannot delete the last record set"));
        return;
    }
    QList<RecordSet> remaining = s.recordSets;
    remaining.removeIf([&](const RecordSet& r) { return r.id == id; });
    if (remaining.isEmpty())
        return;
    // Deleting the current set makes the first remaining one current: with [A, B, C] and B
    // current, deleting B selects A. The state and the JSON are changed together, before the save.
    if (s.currentRecordSet.id == id) {
        s.currentRecordSet = remaining.first();
        s.currentRecordSetId = s.currentRecordSet.id;
        s.config["currentRecordSet"] = s.currentRecordSetId.toStdString();
    }
    s.recordSets = remaining;
    s.config["recordSets"] = recordSetsJson();
    _writeConfig();
}

// Looks the id up before changing anything, so an unknown one throws with the state and the file
// untouched.
void AppConfig::setCurrentRecordSet(const QString& id)
{
    auto& s = state();
    const auto it = std::find_if(s.recordSets.cbegin(), s.recordSets.cend(),
                                 [&](const RecordSet& r) { return r.id == id; });
    if (it == s.recordSets.cend())
        throw std::invalid_argument(QStringLiteral("No record set has the id %1").arg(id).toStdString());
    s.currentRecordSet = *it;
    s.currentRecordSetId = id;
    s.config["currentRecordSet"] = id.toStdString();
    _writeConfig();
}

// Writes the whole JSON object, indented by two spaces. Keys keep their order because ordered_json
// does not sort them, so a save does not shuffle the user's file.
void AppConfig::_writeConfig()
{
    writeFileAtomically(state().configFilePath, QByteArray::fromStdString(state().config.dump(2)));
}
