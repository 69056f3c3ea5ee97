#include "core/app/record_set_folder.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Keeps folder names within what every common file system and sync engine accepts.
constexpr int maxFolderNameLength = 64;

bool isUnsafe(QChar c)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || forbidden.contains(c);
}

} // namespace

QString safeFolderName(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name)
        safe += isUnsafe(c) ? QChar(u'-') : c;
    safe = safe.simplified();
    // A leading dot hides the folder; trailing dots and spaces are dropped by some file systems.
    while (safe.startsWith(u'.') || safe.startsWith(u'-'))
        safe.remove(0, 1);
    safe.truncate(maxFolderNameLength);
    while (safe.endsWith(u'.') || safe.endsWith(u' '))
        safe.chop(1);
    return safe.isEmpty() ? QStringLiteral("Record Set") : safe;
}

QString recordSetFolderFor(const QString& name, const QString& parentDirectory, const QStringList& usedPaths)
{
    const QString base = QDir(parentDirectory).filePath(safeFolderName(name));
    const auto taken = [&usedPaths](const QString& path) {
        const QString clean = QDir::cleanPath(path);
        for (const QString& used : usedPaths)
            if (QDir::cleanPath(used) == clean)
                return true;
        return QFileInfo::exists(clean);
    };
    QString candidate = base;
    for (int suffix = 2; taken(candidate); ++suffix)
        candidate = base + QStringLiteral(" %1").arg(suffix);
    return candidate;
}
