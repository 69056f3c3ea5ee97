#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QSocketNotifier;

// Reports, by name, the entry files other programs (and this one) create, replace, write or remove
// in the kind directories below a record directory, through the kernel's inotify: a write in place
// is seen as well as a rename into place, and no directory has to be read to tell which file it was.
// UI thread only.
class EntryFileEvents final : public QObject
{
    Q_OBJECT

public:
    explicit EntryFileEvents(QString recordDirectory, QObject* parent = nullptr);
    ~EntryFileEvents() override;
    EntryFileEvents(const EntryFileEvents&) = delete;
    EntryFileEvents& operator=(const EntryFileEvents&) = delete;

    const QString& recordDirectory() const { return _recordDirectory; }
    // False when the events cannot be had (no inotify, the system's limit of watches reached, the
    // record directory missing): the caller has to look for changes itself. `failure()` says why.
    bool isWatching() const { return _fd >= 0 && _directories.contains(_recordWatch); }
    const QString& failure() const { return _failure; }
    // Sets the watches up again from scratch, after the record directory was moved, replaced or
    // came back; yields isWatching().
    bool watchAgain();

signals:
    // Entry files ("*.dat", not hidden, no temporary or conflict copy) that were created, written, renamed into place, renamed
    // away or removed, and those of a kind directory that appeared, as absolute paths; a burst
    // arrives as one call per read of the queue.
    void entryFilesChanged(const QStringList& filePaths);
    // A sync engine's conflict copy appeared or went (never among the entry files above).
    void conflictCopiesChanged();
    // More may have changed than any list of names tells: the queue overflowed, a kind directory
    // went, or the record directory itself was moved or removed.
    void everythingMayHaveChanged();

private:
    void _closeWatches();
    bool _watch(const QString& directory, bool isRecordDirectory);
    void _readEvents();

    QString _recordDirectory;
    int _fd = -1;
    int _recordWatch = -1;
    QHash<int, QString> _directories;
    std::unique_ptr<QSocketNotifier> _notifier;
    QString _failure;
};
