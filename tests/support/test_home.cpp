/*
 * Builds a throwaway home, creating each directory before the variable that names it is set, and
 * ends the process if no temporary directory can be had.
 */
#include "support/test_home.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

TestHome::TestHome()
{
    // Going on without it would leave HOME pointing at the user's own directory.
    if (!_dir.isValid()) {
        std::fprintf(stderr, "Cannot create a temporary home directory: %s\n",
                     qPrintable(_dir.errorString()));
        std::exit(1);
    }
    const QString home = _dir.path();
    qputenv("HOME", home.toUtf8());
    const struct
    {
        const char* variable;
        const char* directory;
    } xdg[] = { { "XDG_CONFIG_HOME", ".config" },
                { "XDG_DATA_HOME", ".local/share" },
                { "XDG_CACHE_HOME", ".cache" },
                { "XDG_STATE_HOME", ".local/state" } };
    for (const auto& [variable, directory] : xdg) {
        const QString path = home + QLatin1Char('/') + QLatin1String(directory);
        // mkpath also creates missing parents, such as .local for .local/share.
        QDir().mkpath(path);
        qputenv(variable, path.toUtf8());
    }
    // Sockets of one window per configuration live here; the user's own directory only, as a
    // session's is.
    const QString runtime = home + QStringLiteral("/.runtime");
    QDir().mkpath(runtime);
    // Owner-only access, mode 0700, is what the XDG specification asks of the runtime directory.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    // Read by some desktops instead of user-dirs.dirs.
    qunsetenv("XDG_DOCUMENTS_DIR");
}
