/*
 * Tests path texts by their characters alone, without looking at the disk.
 */
#include "core/util/path_names.h"

#include <QDir>

namespace path_names {

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool staysInside(const QString& relativePath)
{
    if (relativePath.contains(QChar(0)) || QDir::isAbsolutePath(relativePath))
        return false;
    // Resolved before the test: "a/../../b" becomes "../b" and is refused, while "a/../b" becomes
    // "b" and passes.
    const QString clean = QDir::cleanPath(relativePath);
    return clean != QStringLiteral("..") && !clean.startsWith(QStringLiteral("../"));
}

} // namespace path_names
