#pragma once

#include "core/sync/catch_up.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <memory>

class EntryFileEvents;
class Store;

// Follows the entry files and store.json of an open store and brings the index up to date shortly
// after another program changes them: the files named by the change are compared with the index
// (Store::catchUpFiles), and the store's own writes are left out there; a change that names no file
// (a kind directory made or removed, a lost event) compares the whole set. Where the changes cannot
// be followed (the system's limit of watches, some network file systems) it compares the whole set
// at an interval instead and logs one warning. UI thread only.
class RecordSetWatcher final : public QObject
{
    Q_OBJECT

public:
    // The wait after the last change of a burst before the catch-up runs.
    static constexpr std::chrono::milliseconds kSettleDelay { 150 };
    static constexpr std::chrono::milliseconds kPollInterval { 10000 };
    // How often changes seen during a rebuild look again for its end.
    static constexpr std::chrono::milliseconds kRebuildRecheck { 1000 };
    // More named files than this are compared with a walk of the whole set.
    static constexpr int kMostNamedFiles = 20000;

    explicit RecordSetWatcher(std::shared_ptr<Store> store, QObject* parent = nullptr);
    ~RecordSetWatcher() override;

    // Compares the whole set now (for the catch-up after the first page is shown), or as soon as
    // the running catch-up has finished.
    void catchUpNow();
    bool isPolling() const { return _pollTimer.isActive(); }

signals:
    // A catch-up has run (on a change, at the poll, or when asked): what it read again, found gone
    // or saw another Orlyth process change; every list may be empty.
    void caughtUp(const CatchUpReport& report);
    // store.json was changed by another program.
    void configChanged();
    // A sync engine's conflict copy appeared or went. Not told while the set is only polled: the
    // whole comparison after each poll says caughtUp instead.
    void conflictCopiesChanged();

private:
    void _followRecordDirectory();
    void _startPolling();
    void _watchConfigFile();
    void _onEntryFilesChanged(const QStringList& filePaths);
    void _onEverythingMayHaveChanged();
    void _onConfigFileChanged(const QString& path);
    void _onPoll();
    QCoro::Task<void> _runCatchUp();

    std::weak_ptr<Store> _store;
    std::unique_ptr<EntryFileEvents> _events;
    QFileSystemWatcher _configWatcher;
    QTimer _settleTimer;
    QTimer _pollTimer;
    QTimer _afterRebuildTimer;
    QSet<QString> _changedFiles;
    bool _compareEverything = false;
    // The whole set is compared because of a change, not at the open.
    bool _changeNamedNoFile = false;
    bool _running = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
