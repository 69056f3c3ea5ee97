#include "core/app/instance_protocol.h"

#include "core/util/printable_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/un.h>
#include <unistd.h>

namespace instance_protocol {

namespace {

// sun_path holds the socket's path with its terminating NUL; Qt first binds the socket in a
// temporary directory beside it, whose path may be a little longer.
constexpr qsizetype kMaxSocketPathLength = sizeof(sockaddr_un::sun_path) - 1 - 24;

} // namespace

QByteArray line(const QByteArray& text)
{
    return text + '\n';
}

QByteArray answer(const char* word, const QString& rest)
{
    if (rest.isEmpty())
        return line(word);
    QString flat = printable_text::printable(rest);
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Room for the word and the space before the rest.
    const qsizetype room = kMaxLineLength - qsizetype(qstrlen(word)) - 1;
    QByteArray restBytes = flat.toUtf8();
    if (restBytes.size() > room)
        restBytes = printable_text::elided(flat, 1, int(room / 4) - 1).toUtf8();
    return line(QByteArray(word) + ' ' + restBytes);
}

std::optional<QString> answerRest(const QByteArray& line, const char* word)
{
    const QByteArray key(word);
    if (line == key)
        return QString();
    if (line.startsWith(key + ' '))
        return QString::fromUtf8(line.mid(key.size() + 1));
    return std::nullopt;
}

QString canonicalDirectory(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString existing = absolute;
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return absolute;
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return (canonical.isEmpty() ? existing : canonical) + rest;
}

QString serverName(const QString& configurationDirectory)
{
    const QByteArray key
        = QString::number(::geteuid()).toUtf8() + '\0' + canonicalDirectory(configurationDirectory).toUtf8();
    const QString name = QStringLiteral("orlyth-%1-%2")
                             .arg(::geteuid())
                             .arg(QString::fromLatin1(
                                 QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32)));
    // The runtime directory belongs to the user alone; without one (or when it is too deep for a
    // socket path) Qt's own directory is used and the peer checks keep other users out.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return name;
    const QString inRuntime = runtime + QLatin1Char('/') + name;
    return QFile::encodeName(inRuntime).size() <= kMaxSocketPathLength ? inRuntime : name;
}

} // namespace instance_protocol
