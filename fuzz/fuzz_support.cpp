/*
 * Gives the fuzz targets one temporary directory and one Qt application object, both kept in
 * function statics until the process ends. start must run before a target uses Qt or its files: it
 * creates the directory, points the environment into it, and only then builds the application.
 * scratchPath and writeFile serve the targets after that.
 */
#include "fuzz_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {
namespace {

QTemporaryDir& scratch()
{
    // Made on the first call, so paths work before the application object exists; its destructor
    // removes the directory at exit.
    static QTemporaryDir directory;
    if (!directory.isValid()) {
        std::fprintf(stderr, "Cannot create a scratch directory\n");
        std::abort();
    }
    return directory;
}

} // namespace

void start(int* argc, char*** argv, Application application)
{
    const QString home = scratchPath(QStringLiteral("home"));
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
        qputenv(variable, (home + QStringLiteral("/.xdg")).toUtf8());
    qunsetenv("XDG_DOCUMENTS_DIR");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The log prints every line on standard output; libFuzzer reports on standard error.
    if (!std::freopen("/dev/null", "w", stdout))
        std::perror("Cannot silence standard output");
    // Static, because the application must outlive this call, and it keeps a reference to *argc.
    static std::unique_ptr<QCoreApplication> app;
    if (application == Application::Gui)
        app = std::make_unique<QGuiApplication>(*argc, *argv);
    else
        app = std::make_unique<QCoreApplication>(*argc, *argv);
}

QString scratchPath(const QString& name)
{
    return scratch().filePath(name);
}

void writeFile(const QString& path, const uint8_t* data, size_t size)
{
    // The destructor closes the file on return, so the target can open it at once.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size))
            != static_cast<qint64>(size)) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

} // namespace fuzz
