#pragma once

#include "core/records/record_set.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

// Raised when config.json cannot be read or does not hold a usable configuration. The message
// names the file and the reason.
class ConfigError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The configuration of one configuration name: its directory under the documents directory,
// config.json with the record sets and the current one, and a few free settings. One per process;
// every change is written to the file at once, atomically. UI thread only.
class AppConfig final
{
public:
    AppConfig() = delete;

    // Loads (or creates) the configuration "name" (default "prod", trimmed). Throws ConfigError,
    // before anything is written, for a name that is not usable (see configurationName).
    static QCoro::Task<void> load(std::optional<QString> name = std::nullopt);
    // A program that only reads (a reading command of the command line) sets this before load: an
    // existing config.json is then never rewritten, not even to mend an unknown current record set.
    static void setReadOnly(bool readOnly);
    // The name load uses: "name" trimmed, "prod" when absent. Throws ConfigError for a name that
    // would not be one directory under the documents directory ("", "..", "a/b").
    static QString configurationName(const std::optional<QString>& name);
    // The directory load uses for "name", without reading or making anything. Throws ConfigError as
    // configurationName does.
    static QString configurationDirectory(const std::optional<QString>& name);
    static QCoro::Task<QString> getAppDataDirectory();
    // Tests point the documents directory elsewhere; an empty text restores the platform's.
    static void setDocumentsDirectoryOverride(const QString& path);

    static const QString& configPath();
    static const QString& indexDBDir();
    static const QString& configFilePath();
    static const nlohmann::ordered_json& config();
    static const QList<RecordSet>& recordSets();
    static const RecordSet& currentRecordSet();
    static const QString& currentRecordSetId();

    // Throws std::invalid_argument("Keys list cannot be empty") for an empty key list.
    static std::optional<nlohmann::ordered_json> getValue(const QStringList& keys);
    static void setValue(const QStringList& keys, const QString& value);
    // Several values written with one save of the file.
    static void setValues(const QList<std::pair<QStringList, QString>>& values);
    static void setRecordSet(const RecordSet& recordSet);
    static void deleteRecordSet(const QString& id);
    // Throws std::invalid_argument for an id that is not listed; nothing changes then.
    static void setCurrentRecordSet(const QString& id);

private:
    static void _writeConfig();
};
