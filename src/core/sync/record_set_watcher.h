#pragma once

#include "core/sync/catch_up.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

class Store;

// Watches the record directory, its kind directories and store.json of an open store, and brings the
// index up to date (Store::catchUp) shortly after another program changes them; the store's own
// writes are recognised by the catch-up and change nothing. Where the directories cannot be watched
// (the system's limit of watches, some network file systems) it checks at an interval instead and
// logs one warning. UI thread only.
class RecordSetWatcher final : public QObject
{
    Q_OBJECT

public:
    // The wait after the last change of a burst before the catch-up runs.
    static constexpr std::chrono::milliseconds kSettleDelay { 150 };
    static constexpr std::chrono::milliseconds kPollInterval { 10000 };

    explicit RecordSetWatcher(std::shared_ptr<Store> store, QObject* parent = nullptr);
    ~RecordSetWatcher() override;

    // Runs a catch-up now (for the one after the first page is shown), or as soon as the running
    // one has finished.
    void catchUpNow();
    bool isPolling() const { return _pollTimer.isActive(); }

signals:
    // A catch-up has run (on a change of the watched folders, at the poll, or when asked): these
    // records were read again or are gone; both lists may be empty, as the change may have been
    // another Orlyth process's, which keeps the index up to date itself.
    void caughtUp(const CatchUpReport& report);
    // store.json was changed by another program.
    void configChanged();

private:
    void _watchDirectories();
    void _onDirectoryChanged();
    void _onFileChanged(const QString& path);
    QCoro::Task<void> _runCatchUp();

    std::weak_ptr<Store> _store;
    QFileSystemWatcher _watcher;
    QTimer _settleTimer;
    QTimer _pollTimer;
    bool _running = false;
    bool _runAgain = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
