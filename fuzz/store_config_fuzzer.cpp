// store.json made of the input, opened as the app opens a record set: the store opens (and names
// its record directory) or fails with StoreError.
#include "core/app/app_config.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFile>

namespace {

const QString& recordSetPath()
{
    static const QString path = fuzz::scratchPath(QStringLiteral("record-set"));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::start(argc, argv);
    AppConfig::setDocumentsDirectoryOverride(fuzz::scratchPath(QStringLiteral("documents")));
    waitForTask(AppConfig::load(QStringLiteral("fuzz")));
    QDir().mkpath(recordSetPath());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::writeFile(recordSetPath() + QLatin1Char('/') + QLatin1String(Store::kConfigFileName), data, size);
    QFile::remove(AppConfig::configPath() + QStringLiteral("/orlyth.log"));
    Store store(recordSetPath());
    try {
        waitForTask(store.init());
        store.recordDirectory();
    } catch (const StoreError&) { }
    return 0;
}
