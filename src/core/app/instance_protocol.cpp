#include "core/app/instance_protocol.h"

#include "core/util/printable_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <sys/un.h>
#include <unistd.h>

namespace instance_protocol {

namespace {

// sun_path holds the socket's path with its terminating NUL.
constexpr qsizetype kMaxSocketPathLength = sizeof(sockaddr_un::sun_path) - 1;

bool isPrivateDirectory(const QString& path)
{
    const QFileInfo info(path);
    constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::geteuid()
        && !(info.permissions() & kOthers);
}

// The session's runtime directory, or the one the login manager keeps for the user when a program
// runs outside the session (a cron job, ssh), so that both find the same socket. Empty when there
// is none that only the user can reach.
QString runtimeDirectory()
{
    for (const QString& candidate :
         { qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/%1").arg(::geteuid()) }) {
        if (!candidate.isEmpty() && QDir::isAbsolutePath(candidate) && isPrivateDirectory(candidate))
            return QDir::cleanPath(candidate);
    }
    return {};
}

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
                                 QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24)));
    // Without a runtime directory (or with one too deep for a socket path) Qt's temporary directory
    // is used, and the peer checks keep other users out.
    const QString runtime = runtimeDirectory();
    if (runtime.isEmpty())
        return name;
    const QString inRuntime = runtime + QLatin1Char('/') + name;
    return QFile::encodeName(inRuntime).size() <= kMaxSocketPathLength ? inRuntime : name;
}

} // namespace instance_protocol
