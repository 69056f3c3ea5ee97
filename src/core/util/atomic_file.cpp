#include "core/util/atomic_file.h"

#include <QFile>
#include <QSaveFile>

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileWriteError(
            QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileWriteError(
            QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileWriteError(
            QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return file.readAll();
}
