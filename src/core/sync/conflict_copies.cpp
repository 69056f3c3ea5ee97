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

// Every naming we recognise, in one place: what each engine puts between the file's stem and its
// extension. Each asks for the engine's date or time digits, so a stem that merely holds the word
// "conflict" is not taken for a copy.
const std::array<ConflictPattern, 5>& conflictPatterns()
{
    const auto pattern = [](const char* middle) {
        return QRegularExpression(QStringLiteral(R"(^(?<stem>.+?))") + QString::fromLatin1(middle)
                                  + QStringLiteral(R"((?<extension>\.[^.\s()]+)?$)"));
    };
    static const std::array<ConflictPattern, 5> patterns { {
        // "ID.sync-conflict-20261216-002519-6PVUTAB.dat"
        { "Syncthing", pattern(R"(\.sync-conflict-\d{8}-\d{6}-(?<device>[A-Z0-9]{7}))") },
        // "ID (Laptop's conflicted copy 2026-12-16).dat"
        { "Dropbox", pattern(R"( \((?<device>[^()]+)'s conflicted copy [^()]*\d[^()]*\))") },
        // "ID (conflicted copy 2026-12-16 002519).dat"
        { "Nextcloud", pattern(R"( \(conflicted copy [^()]*\d[^()]*\))") },
        // "ID (conflict 2026-12-16 002519).dat", "ID (conflict from laptop 2026-12-16).dat"
        { "Nextcloud", pattern(R"( \(conflict [^()]*\d[^()]*\))") },
        // "ID_conflict-20261216-002519.dat"
        { "ownCloud", pattern(R"(_conflict-\d[^./]*)") },
    } };
    return patterns;
}

} // namespace

std::optional<ConflictCopyOfFile> recogniseConflictCopyOfFile(const QString& fileName)
{
    if (!fileName.contains(QLatin1String("conflict")) || fileName.contains(QLatin1Char('/'))
        || fileName.contains(QLatin1Char('\\')))
        return std::nullopt;
    for (const ConflictPattern& pattern : conflictPatterns()) {
        const QRegularExpressionMatch match = pattern.name.match(fileName);
        if (!match.hasMatch())
            continue;
        const QString stem = match.captured(QStringLiteral("stem"));
        // A hidden name is a temporary or a program's own file, never a copy the user should see.
        if (stem.startsWith(QLatin1Char('.')))
            return std::nullopt;
        return ConflictCopyOfFile { stem + match.captured(QStringLiteral("extension")),
                                    QString::fromLatin1(pattern.engine), match.captured(QStringLiteral("device")) };
    }
    return std::nullopt;
}

std::optional<ConflictCopyName> recogniseConflictCopy(const QString& fileName)
{
    if (!fileName.endsWith(QLatin1String(".dat")))
        return std::nullopt;
    const auto copy = recogniseConflictCopyOfFile(fileName);
    if (!copy || !copy->originalName.endsWith(QLatin1String(".dat")))
        return std::nullopt;
    const QString id = copy->originalName.chopped(4);
    if (!path_names::isPlainName(id))
        return std::nullopt;
    return ConflictCopyName { id, copy->engine, copy->device };
}
