// config.json made of the input, loaded as the app loads it: a configuration or ConfigError.
#include "core/app/app_config.h"
#include "core/util/wait.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFile>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    AppConfig::setDocumentsDirectoryOverride(fuzz::scratchPath(QStringLiteral("documents")));
    QDir().mkpath(fuzz::scratchPath(QStringLiteral("documents/fuzz")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = fuzz::scratchPath(QStringLiteral("documents/fuzz/config.json"));
    fuzz::writeFile(path, data, size);
    // The log only grows; a long run must not fill the disk.
    QFile::remove(fuzz::scratchPath(QStringLiteral("documents/fuzz/orlyth.log")));
    try {
        waitForTask(AppConfig::load(QStringLiteral("fuzz")));
        AppConfig::currentRecordSet();
        AppConfig::getValue({ QStringLiteral("theme") });
    } catch (const ConfigError&) { }
    return 0;
}
