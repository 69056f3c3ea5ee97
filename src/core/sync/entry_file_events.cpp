/*
 * Watches the record directory and its kind directories through one inotify descriptor and turns
 * the raw events into three signals: changed entry files, changed conflict copies, and a general
 * one for when single files can no longer be told. watchAgain builds the watches from scratch, and
 * _readEvents keeps them in step as kind directories come and go. `_directories` maps a watch
 * number back to its path, and events whose number it does not hold are dropped. Signals go out
 * only after the queue is drained.
 */
#include "core/sync/entry_file_events.h"

#include "core/sync/conflict_copies.h"
#include "core/util/file_env.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t kSelfGone = IN_DELETE_SELF | IN_MOVE_SELF;
// IN_CREATE is needed here to notice new kind directories. The kind mask below leaves it out,
// since a file just created may still be being written. IN_ONLYDIR makes a plain file fail with
// ENOTDIR, which _watch accepts for a kind.
constexpr uint32_t kRecordDirectoryMask = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | kSelfGone | IN_ONLYDIR;
// A write in place ends with the writer closing the file; a rename into place is a move.
constexpr uint32_t kKindDirectoryMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | kSelfGone | IN_ONLYDIR;

bool isEntryFileName(const QByteArray& name)
{
    if (!name.endsWith(".dat") || name.startsWith('.'))
        return false;
    const QString decoded = QFile::decodeName(name);
    // Conflict copies end in ".dat" too. They must fail here to reach the branch in _readEvents
    // that reports them separately.
    return !isTemporaryFileName(decoded) && !isConflictCopyName(decoded);
}

} // namespace

EntryFileEvents::EntryFileEvents(QString recordDirectory, QObject* parent)
    : QObject(parent)
    , _recordDirectory(std::move(recordDirectory))
{
    // Non-blocking is essential: _readEvents reads until a read yields nothing, and would
    // otherwise hang on the empty queue.
    _fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (_fd < 0) {
        _failure = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    _notifier = std::make_unique<QSocketNotifier>(_fd, QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &EntryFileEvents::_readEvents);
    watchAgain();
}

EntryFileEvents::~EntryFileEvents()
{
    // The notifier goes first, so that it does not outlive the descriptor it listens on.
    _notifier.reset();
    if (_fd >= 0)
        ::close(_fd);
}

void EntryFileEvents::_closeWatches()
{
    // Removing a watch queues an IN_IGNORED event for it. With the map cleared, _readEvents finds
    // no directory for that number and skips it.
    for (auto watch = _directories.cbegin(); watch != _directories.cend(); ++watch)
        ::inotify_rm_watch(_fd, watch.key());
    _directories.clear();
    _recordWatch = -1;
}

bool EntryFileEvents::watchAgain()
{
    if (_fd < 0)
        return false;
    _closeWatches();
    _failure.clear();
    // The record directory is watched before the kinds are listed, so a kind created in between is
    // not missed. If it turns up both ways, inotify returns the same watch number for it.
    if (!_watch(_recordDirectory, true))
        return false;
    const QStringList kinds = QDir(_recordDirectory).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& kind : kinds) {
        if (!_watch(_recordDirectory + QLatin1Char('/') + kind, false)) {
            // Half the kinds watched would miss changes silently.
            _closeWatches();
            return false;
        }
    }
    return true;
}

bool EntryFileEvents::_watch(const QString& directory, bool isRecordDirectory)
{
    const int watch = ::inotify_add_watch(_fd, QFile::encodeName(directory).constData(),
                                          isRecordDirectory ? kRecordDirectoryMask : kKindDirectoryMask);
    if (watch < 0) {
        // Saved at once, because later calls may overwrite errno.
        const int error = errno;
        // A kind directory gone again before it could be watched: the event of its going follows.
        if (!isRecordDirectory && (error == ENOENT || error == ENOTDIR))
            return true;
        _failure = QStringLiteral("%1: %2").arg(directory, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    }
    _directories.insert(watch, directory);
    if (isRecordDirectory)
        _recordWatch = watch;
    return true;
}

void EntryFileEvents::_readEvents()
{
    // Aligned because the bytes are read as inotify_event structures in place.
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    QStringList changed;
    bool everything = false;
    bool watchRecordDirectoryAgain = false;
    bool conflictCopies = false;
    for (;;) {
        const ssize_t length = ::read(_fd, buffer.data(), buffer.size());
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            // Advanced before the event is looked at, so each `continue` below moves on to the
            // next one.
            offset += ssize_t(sizeof(inotify_event)) + event->len;
            // An overflow event belongs to no watch (its number is -1), so it must be tested
            // before the lookup. Events were lost, and only the general signal covers that.
            if (event->mask & IN_Q_OVERFLOW) {
                everything = true;
                continue;
            }
            const auto directory = _directories.constFind(event->wd);
            if (directory == _directories.cend())
                continue;
            // The name is padded with zero bytes up to `len`; building from the pointer stops at
            // the first of them.
            const QByteArray name = event->len > 0 ? QByteArray(event->name) : QByteArray();
            if (event->wd == _recordWatch) {
                if (event->mask & (kSelfGone | IN_IGNORED)) {
                    // Only noted here and done after the loop, as renewing the watches would
                    // replace the map that the remaining events are looked up in.
                    watchRecordDirectoryAgain = true;
                    everything = true;
                } else if (event->mask & IN_ISDIR) {
                    const QString kind = _recordDirectory + QLatin1Char('/') + QFile::decodeName(name);
                    if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                        if (!_watch(kind, false)) {
                            _closeWatches();
                            everything = true;
                            continue;
                        }
                        // Files may have arrived before the watch, or with the directory.
                        const QStringList names
                            = QDir(kind).entryList({ QStringLiteral("*.dat") }, QDir::Files | QDir::NoDotAndDotDot);
                        for (const QString& file : names) {
                            if (isEntryFileName(QFile::encodeName(file)))
                                changed.append(kind + QLatin1Char('/') + file);
                        }
                    } else {
                        // A kind directory moved away would go on reporting from its new place.
                        const int kindWatch = _directories.key(kind, -1);
                        if (kindWatch >= 0) {
                            ::inotify_rm_watch(_fd, kindWatch);
                            _directories.remove(kindWatch);
                        }
                        everything = true;
                    }
                }
                continue;
            }
            if (event->mask & (kSelfGone | IN_IGNORED)) {
                // A watch follows a directory that was moved, so it has to be removed by hand; for
                // a deleted one the kernel does it.
                if (event->mask & IN_MOVE_SELF)
                    ::inotify_rm_watch(_fd, event->wd);
                _directories.remove(event->wd);
                everything = true;
                continue;
            }
            if (event->mask & IN_ISDIR)
                continue;
            // Deletions and moves away land here as well, so a path in the list may no longer
            // exist, and it can appear more than once.
            if (isEntryFileName(name))
                changed.append(directory.value() + QLatin1Char('/') + QFile::decodeName(name));
            else if (isConflictCopyName(QFile::decodeName(name)))
                conflictCopies = true;
        }
    }
    // Renewed before the signals go out, so changes made while a receiver reads the directory
    // again are already being watched.
    if (watchRecordDirectoryAgain)
        watchAgain();
    if (!changed.isEmpty())
        emit entryFilesChanged(changed);
    if (conflictCopies)
        emit conflictCopiesChanged();
    if (everything)
        emit everythingMayHaveChanged();
}
