#pragma once

#include "core/util/file_env.h"

#include <QHash>

#include <optional>
#include <stdexcept>

// Thrown when a FaultyFileEnv "crashes": the writing process is gone from then on.
class SimulatedCrash : public std::runtime_error
{
public:
    SimulatedCrash()
        : std::runtime_error("simulated crash")
    { }
};

// The real file system with faults on demand. Every byte written counts one step, and so does each
// sync, rename and directory sync. With a crash point set, the step that reaches it stops (an
// append part-way), every file loses what was written since its last sync, as after a power cut,
// and every later operation throws SimulatedCrash. With failWrites, each operation throws
// FileWriteError as a full disk would.
class FaultyFileEnv final : public FileEnv
{
public:
    std::unique_ptr<WritableFile> createFile(const QString& path) override;
    void rename(const QString& from, const QString& to) override;
    void syncDirectory(const QString& directory) override;
    void remove(const QString& path) override;

    void crashAfterSteps(qint64 steps) { _stepsLeft = steps; }
    // As a new process: no crash, no limit, nothing counted.
    void restart()
    {
        _stepsLeft.reset();
        _stepsTaken = 0;
        _crashed = false;
        _syncedSizes.clear();
    }
    bool crashed() const { return _crashed; }
    qint64 stepsTaken() const { return _stepsTaken; }
    bool failWrites = false;

private:
    friend class FaultyFile;
    // How many of the wanted steps may run; crashes once none may.
    qint64 _takeSteps(qint64 wanted);
    void _crash();
    void _check();

    std::optional<qint64> _stepsLeft;
    qint64 _stepsTaken = 0;
    bool _crashed = false;
    // Bytes of each file written through this env that a sync has made durable.
    QHash<QString, qint64> _syncedSizes;
};
