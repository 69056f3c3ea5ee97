/*
 * Writes a whole file through replaceFile on the real file system, and reads one back, throwing
 * FileWriteError when it cannot be opened.
 */
#include "core/util/atomic_file.h"

#include "core/util/file_env.h"

#include <QFile>

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    replaceFile(FileEnv::standard(), path, bytes);
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileWriteError(
            QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return file.readAll();
}
