/*
 * Passes writes on to the standard FileEnv while charging them against an optional step budget.
 * createFile wraps the real file in a FaultyFile, whose append and sync share the budget, the
 * crash flag and the table of synced sizes with the environment. A charged operation first runs
 * _check, then claims steps with _takeSteps, and calls _crash when it gets fewer than it asked
 * for. Closing and removing a file pass _check but cost no step.
 */
#include "support/faulty_file_env.h"

#include <QFile>

class FaultyFile final : public WritableFile
{
public:
    FaultyFile(FaultyFileEnv& env, QString path, std::unique_ptr<WritableFile> file)
        : _env(env)
        , _path(std::move(path))
        , _file(std::move(file))
    { }

    void append(const QByteArray& bytes) override
    {
        _env._check();
        const qint64 allowed = _env._takeSteps(bytes.size());
        _file->append(bytes.left(allowed));
        _written += allowed;
        if (allowed < bytes.size())
            _env._crash();
    }

    void sync() override
    {
        _env._check();
        if (_env._takeSteps(1) < 1)
            _env._crash();
        _file->sync();
        // Recorded after the real sync, so a sync that throws leaves the older durable size in
        // force.
        _env._syncedSizes[_path] = _written;
    }

    void close() override
    {
        _env._check();
        _file->close();
    }

private:
    FaultyFileEnv& _env;
    QString _path;
    std::unique_ptr<WritableFile> _file;
    qint64 _written = 0;
};

void FaultyFileEnv::_check()
{
    if (_crashed)
        throw SimulatedCrash();
    if (failWrites)
        throw FileWriteError("No space left on device (simulated)");
}

qint64 FaultyFileEnv::_takeSteps(qint64 wanted)
{
    qint64 allowed = wanted;
    // With 5 steps left, an append of 8 bytes gets 5: those reach the file, the budget drops to 0
    // and the append then crashes.
    if (_stepsLeft) {
        allowed = std::min(wanted, *_stepsLeft);
        *_stepsLeft -= allowed;
    }
    _stepsTaken += allowed;
    return allowed;
}

void FaultyFileEnv::_crash()
{
    _crashed = true;
    for (auto it = _syncedSizes.cbegin(); it != _syncedSizes.cend(); ++it) {
        QFile file(it.key());
        if (file.exists() && file.size() > it.value())
            file.resize(it.value());
    }
    throw SimulatedCrash();
}

std::unique_ptr<WritableFile> FaultyFileEnv::createFile(const QString& path)
{
    _check();
    // Nothing is durable yet, so a crash before the first sync empties the file.
    _syncedSizes[path] = 0;
    return std::make_unique<FaultyFile>(*this, path, FileEnv::standard().createFile(path));
}

void FaultyFileEnv::rename(const QString& from, const QString& to)
{
    _check();
    if (_takeSteps(1) < 1)
        _crash();
    FileEnv::standard().rename(from, to);
    // The durable size follows the file to its new name, where a later crash will look for it.
    if (_syncedSizes.contains(from))
        _syncedSizes[to] = _syncedSizes.take(from);
}

void FaultyFileEnv::syncDirectory(const QString& directory)
{
    _check();
    if (_takeSteps(1) < 1)
        _crash();
    FileEnv::standard().syncDirectory(directory);
}

void FaultyFileEnv::remove(const QString& path)
{
    _check();
    FileEnv::standard().remove(path);
    _syncedSizes.remove(path);
}
