/*
 * Keeps one record's attachments as the entries of a single directory. The constructor checks kind
 * and id and builds the path; the disk is touched later, by the other methods. copyIn needs the
 * directory to exist already, so create comes first. The worker function copyFile reports failure
 * as text, which copyIn turns into an AttachmentError once it has resumed.
 */
#include "ui/widgets/views/attachment_folder.h"

#include "core/app/app_config.h"
#include "core/records/ks_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

// 1 << 20 is 1,048,576 bytes, so a file of 2,500,000 bytes takes three reads.
constexpr qint64 kCopyChunk = 1 << 20;

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// Runs on a worker thread; answers the error text, or an empty text when the copy succeeded.
QString copyFile(const QString& sourcePath, const QString& targetPath)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot read %1: %2").arg(sourcePath, source.errorString());
    // A return before commit() discards the temporary file and leaves an earlier attachment of
    // that name as it was.
    QSaveFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write %1: %2").arg(targetPath, target.errorString());
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kCopyChunk);
        // read() gives an empty chunk both at the end and on failure; error() tells them apart.
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            return QStringLiteral("Cannot read %1: %2").arg(sourcePath, source.errorString());
        if (target.write(chunk) != chunk.size())
            return QStringLiteral("Cannot write %1: %2").arg(targetPath, target.errorString());
    }
    if (!target.commit())
        return QStringLiteral("Cannot write %1: %2").arg(targetPath, target.errorString());
    return {};
}

} // namespace

AttachmentFolder::AttachmentFolder(const QString& recordSetPath, const QString& kind, const QString& id)
{
    if (!isPlainName(kind) || !isPlainName(id))
        throw AttachmentError(QStringLiteral("No attachments directory for kind \"%1\" and id \"%2\"")
                                  .arg(kind, id)
                                  .toStdString());
    // "/data/set", "task" and "42" give "/data/set/attachments/task/42".
    _path = recordSetPath + QStringLiteral("/attachments/") + kind + QLatin1Char('/') + id;
}

AttachmentFolder AttachmentFolder::forRecord(const KSRecord& record)
{
    return AttachmentFolder(AppConfig::currentRecordSet().path, record.type(), record.id());
}

bool AttachmentFolder::exists() const
{
    return QFileInfo(_path).isDir();
}

void AttachmentFolder::create() const
{
    // mkpath also succeeds when the directory is already there.
    if (!QDir().mkpath(_path))
        throw AttachmentError(QStringLiteral("Cannot create the directory %1").arg(_path).toStdString());
}

QStringList AttachmentFolder::entries() const
{
    return QDir(_path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                 QDir::Name | QDir::IgnoreCase);
}

QString AttachmentFolder::entryPath(const QString& name) const
{
    return _path + QLatin1Char('/') + name;
}

QCoro::Task<void> AttachmentFolder::copyIn(QString sourcePath) const
{
    const QFileInfo source(sourcePath);
    if (source.isDir())
        throw AttachmentError(QStringLiteral("%1 is a folder").arg(source.fileName()).toStdString());
    if (!source.isFile())
        throw AttachmentError(
            QStringLiteral("%1 is not a file that can be read").arg(sourcePath).toStdString());
    const QString target = entryPath(source.fileName());
    // Checked before the copy, because a file cannot replace a folder.
    if (QFileInfo(target).isDir())
        throw AttachmentError(
            QStringLiteral("%1 is the name of a folder here").arg(source.fileName()).toStdString());
    const QString error = co_await QtConcurrent::run(copyFile, sourcePath, target);
    if (!error.isEmpty())
        throw AttachmentError(error.toStdString());
}

void AttachmentFolder::remove(const QString& name) const
{
    // An empty name would resolve to the folder itself, and "../x" to a neighbour, which would
    // then be deleted with its contents.
    if (!isPlainName(name))
        throw AttachmentError(QStringLiteral("%1 is not an attachment").arg(name).toStdString());
    const QString path = entryPath(name);
    const QFileInfo info(path);
    // isDir() follows links. The isSymLink() test makes a link to a folder go as a link, leaving
    // the contents of the folder it points to.
    const bool removed
        = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        throw AttachmentError(QStringLiteral("Cannot delete %1").arg(path).toStdString());
}
