/*
 * Walks a tree into a sorted map of relative paths and digests, so two snapshots compare equal
 * whatever order the directory iterator used, and reads inode numbers with stat.
 */
#include "support/file_tree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

QMap<QString, QByteArray> snapshotTree(const QString& root)
{
    QMap<QString, QByteArray> snapshot;
    const QDir base(root);
    // Hidden and System bring in dotfiles and special files, which a plain listing would leave
    // out.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray digest;
        if (!it.fileInfo().isDir()) {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(&file);
            digest = hash.result().toHex();
        }
        snapshot.insert(base.relativeFilePath(path), digest);
    }
    return snapshot;
}

quint64 inodeOf(const QString& path)
{
    struct stat status
    {
    };
    // Yields 0 when stat fails, for example for a missing path.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return static_cast<quint64>(status.st_ino);
}
