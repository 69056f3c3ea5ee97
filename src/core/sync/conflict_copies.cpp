#include "core/sync/conflict_copies.h"

#include "core/util/path_names.h"

#include <QRegularExpression>

#include <array>

namespace {

struct ConflictPattern
{
    const char* engine;
    QRegularExpression name;
};

// Every naming we recognise, in one place. Each pattern asks for the engine's date or time digits,
// so an id that merely holds the word "conflict" is not taken for a copy.
const std::array<ConflictPattern, 5>& conflictPatterns()
{
    static const std::array<ConflictPattern, 5> patterns { {
        { "Syncthing",
          QRegularExpression(QStringLiteral(
              R"(^(?<id>.+)\.sync-conflict-\d{8}-\d{6}-(?<device>[A-Z0-9]{7})\.dat$)")) },
        // "ID (Laptop's conflicted copy 2026-12-16).dat"
        { "Dropbox",
          QRegularExpression(QStringLiteral(
              R"(^(?<id>.+?) \((?<device>[^()]+)'s conflicted copy [^()]*\d[^()]*\)\.dat$)")) },
        // "ID (conflicted copy 2026-12-16 002519).dat"
        { "Nextcloud",
          QRegularExpression(QStringLiteral(R"(^(?<id>.+?) \(conflicted copy [^()]*\d[^()]*\)\.dat$)")) },
        // "ID (conflict 2026-12-16 002519).dat", "ID (conflict from laptop 2026-12-16).dat"
        { "Nextcloud",
          QRegularExpression(QStringLiteral(R"(^(?<id>.+?) \(conflict [^()]*\d[^()]*\)\.dat$)")) },
        // "ID_conflict-20261216-002519.dat"
        { "ownCloud", QRegularExpression(QStringLiteral(R"(^(?<id>.+?)_conflict-\d[^/]*\.dat$)")) },
    } };
    return patterns;
}

} // namespace

std::optional<ConflictCopyName> recogniseConflictCopy(const QString& fileName)
{
    if (!fileName.endsWith(QLatin1String(".dat")) || !fileName.contains(QLatin1String("conflict")))
        return std::nullopt;
    if (fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')))
        return std::nullopt;
    for (const ConflictPattern& pattern : conflictPatterns()) {
        const QRegularExpressionMatch match = pattern.name.match(fileName);
        if (!match.hasMatch())
            continue;
        const QString id = match.captured(QStringLiteral("id"));
        // A hidden name is no record's copy: ids never start with a dot.
        if (!path_names::isPlainName(id) || id.startsWith(QLatin1Char('.')))
            return std::nullopt;
        return ConflictCopyName { id, QString::fromLatin1(pattern.engine), match.captured(QStringLiteral("device")) };
    }
    return std::nullopt;
}
