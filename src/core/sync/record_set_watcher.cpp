#include "core/sync/record_set_watcher.h"

#include "core/app/app_logger.h"
#include "core/store/store.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kLoggerName = QStringLiteral("Store");

} // namespace

RecordSetWatcher::RecordSetWatcher(std::shared_ptr<Store> store, QObject* parent)
    : QObject(parent)
    , _store(store)
{
    _settleTimer.setSingleShot(true);
    _settleTimer.setInterval(kSettleDelay);
    connect(&_settleTimer, &QTimer::timeout, this, [this] { _runCatchUp(); });
    _pollTimer.setInterval(kPollInterval);
    connect(&_pollTimer, &QTimer::timeout, this, [this] { _runCatchUp(); });
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, &RecordSetWatcher::_onDirectoryChanged);
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, &RecordSetWatcher::_onFileChanged);
    _watchDirectories();
}

RecordSetWatcher::~RecordSetWatcher()
{
    *_alive = false;
}

void RecordSetWatcher::_watchDirectories()
{
    const auto store = _store.lock();
    if (!store)
        return;
    const QString records = store->recordDirectory();
    QStringList paths { records };
    const QStringList kinds = QDir(records).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& kind : kinds)
        paths.append(records + QLatin1Char('/') + kind);
    const QStringList watched = _watcher.directories();
    QStringList wanted;
    for (const QString& path : paths) {
        if (!watched.contains(path))
            wanted.append(path);
    }
    if (!_watcher.files().contains(store->configFilePath()) && QFileInfo::exists(store->configFilePath()))
        wanted.append(store->configFilePath());
    if (wanted.isEmpty())
        return;
    const QStringList failed = _watcher.addPaths(wanted);
    if (!failed.isEmpty() && !_pollTimer.isActive()) {
        getLogger(kLoggerName)
            .warning(QStringLiteral("Cannot watch %1 for changes made by other programs; the record set is "
                                    "checked for them every %2 seconds instead")
                         .arg(failed.join(QStringLiteral(", ")))
                         .arg(kPollInterval.count() / 1000));
        _pollTimer.start();
    }
}

void RecordSetWatcher::_onDirectoryChanged()
{
    // A kind directory made since (the first record of a kind) is watched from now on.
    _watchDirectories();
    _settleTimer.start();
}

void RecordSetWatcher::_onFileChanged(const QString& path)
{
    // A file replaced by a rename is no longer watched; watch the new one.
    if (QFileInfo::exists(path) && !_watcher.files().contains(path))
        _watcher.addPath(path);
    emit configChanged();
}

void RecordSetWatcher::catchUpNow()
{
    _settleTimer.stop();
    _runCatchUp();
}

QCoro::Task<void> RecordSetWatcher::_runCatchUp()
{
    if (_running) {
        _runAgain = true;
        co_return;
    }
    const std::weak_ptr<bool> alive = _alive;
    _running = true;
    do {
        _runAgain = false;
        const auto store = _store.lock();
        if (!store || !store->isOpen())
            break;
        CatchUpReport report;
        try {
            report = co_await store->catchUp();
        } catch (const std::exception& e) {
            getLogger(kLoggerName)
                .warning(QStringLiteral("Cannot bring the index up to date with the entry files: %1")
                             .arg(QString::fromUtf8(e.what())));
        }
        if (!alive.lock())
            co_return;
        emit caughtUp(report);
    } while (_runAgain);
    _running = false;
}
