/*
 * Redirects the documents directory before loading the configuration, and lifts the redirection
 * before _dir is destroyed with its files.
 */
#include "support/temp_config.h"

#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "core/util/wait.h"

TempConfig::TempConfig(const QString& name)
{
    AppConfig::setDocumentsDirectoryOverride(_dir.path());
    waitForTask(AppConfig::load(name));
}

TempConfig::~TempConfig()
{
    // Drops the log file path while the directory still exists.
    setLogFilePath({});
    AppConfig::setDocumentsDirectoryOverride({});
}

QString TempConfig::configPath() const
{
    return AppConfig::configPath();
}
