#include "core/store/entry_files.h"

#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "core/sync/conflict_copies.h"
#include "core/sync/record_set_lock.h"
#include "core/util/file_env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <dirent.h>

namespace {

const QString kRecordEntry = QStringLiteral("record");

int removeTemporariesIn(const QString& directory)
{
    int removed = 0;
    DIR* dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (isOwnTemporaryFileName(name) && QFile::remove(directory + QLatin1Char('/') + name))
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace

EntryRead readEntryFile(QString id, QString type, QString filePath)
{
    EntryRead read;
    read.id = std::move(id);
    read.type = std::move(type);
    read.filePath = std::move(filePath);
    if (read.filePath.isEmpty())
        return read;
    try {
        auto reading = TextFileSystem::readEntryOnce(read.filePath, kRecordEntry);
        read.fileExists = reading.fileExists;
        read.fileState = reading.fileState;
        if (reading.entry) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            read.entry = decoder.decode(*reading.entry);
            read.entryHadInvalidUtf8 = decoder.hasError();
        }
    } catch (const EntryFileError& e) {
        read.fileExists = true;
        read.error = QString::fromUtf8(e.what());
    }
    return read;
}

bool holdsEntryFiles(const QString& recordDirectory)
{
    QDirIterator kinds(recordDirectory, QDir::Dirs | QDir::NoDotAndDotDot);
    while (kinds.hasNext()) {
        QDirIterator files(kinds.next(), { QStringLiteral("*.dat") }, QDir::Files);
        while (files.hasNext()) {
            // A sync engine's conflict copy is no record to index.
            if (!isConflictCopyName(QFileInfo(files.next()).fileName()))
                return true;
        }
    }
    return false;
}

int removeLeftoverTemporaries(const QString& recordSetDirectory, const QString& recordDirectory)
{
    const auto lock = RecordSetLock::tryAcquire(recordSetDirectory);
    if (!lock)
        return -1;
    int removed = removeTemporariesIn(recordSetDirectory);
    // Entry files are written beside themselves, one directory per kind.
    QDirIterator kinds(recordDirectory, QDir::Dirs | QDir::NoDotAndDotDot);
    while (kinds.hasNext())
        removed += removeTemporariesIn(kinds.next());
    return removed;
}

EntryFileWriter::EntryFileWriter(QString recordSetDirectory, QString recordDirectory, FileEnv& env)
    : _recordSetDirectory(std::move(recordSetDirectory))
    , _recordDirectory(std::move(recordDirectory))
    , _env(env)
{ }

EntryFileWrite EntryFileWriter::write(const QString& filePath, const QString& entryName, const QString& content,
                                      const std::optional<FileState>& expected, const QString& recordId)
{
    if (!QFileInfo(_recordDirectory).isDir())
        throw StoreError(
            QStringLiteral("The record directory %1 is missing").arg(_recordDirectory).toStdString());
    const QString kindDirectory = QFileInfo(filePath).path();
    if (!QFileInfo(kindDirectory).isDir() && !QDir().mkdir(kindDirectory))
        throw StoreError(
            QStringLiteral("Cannot create the record directory %1").arg(kindDirectory).toStdString());

    EntryFileWrite written;
    try {
        written.heldUntilCommitted = RecordSetLock::acquire(_recordSetDirectory);
    } catch (const RecordSetBusyError& e) {
        throw StoreError(e.what());
    }
    _checkUnchanged(filePath, expected, recordId);
    TextFileSystem file(filePath, _env);
    file.addOrUpdateEntry(entryName, content);
    written.fileState = FileState::of(filePath);
    if (written.fileState)
        _written.insert(filePath, *written.fileState);
    return written;
}

void EntryFileWriter::_checkUnchanged(const QString& filePath, const std::optional<FileState>& expected,
                                      const QString& recordId) const
{
    const std::optional<FileState> current = FileState::of(filePath);
    if (current == expected)
        return;
    const auto written = _written.constFind(filePath);
    if (current && written != _written.cend() && *written == *current)
        return;
    if (!current) {
        throw EntryFileChangedError(
            QStringLiteral("The entry file %1 of record %2 was removed by another program").arg(filePath, recordId)
                .toStdString());
    }
    throw EntryFileChangedError(QStringLiteral("The entry file %1 of record %2 was changed by another program "
                                               "since Orlyth read it")
                                    .arg(filePath, recordId)
                                    .toStdString());
}
