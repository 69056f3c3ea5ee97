/*
 * Appends lines to a size-limited log file and moves full files aside under numbered names. The
 * file is opened by the first append, and _size follows its length from then on, so no append has
 * to ask the disk.
 */
#include "core/app/log_file.h"

namespace {

LogFileError failure(const QString& what, const QString& path, const QString& reason)
{
    return LogFileError(
        QStringLiteral("Cannot %1 the log file %2: %3").arg(what, path, reason).toStdString());
}

} // namespace

LogFile::LogFile(QString path, qint64 maxBytes, int keptFiles)
    : _path(std::move(path))
    , _maxBytes(maxBytes)
    , _keptFiles(keptFiles)
{ }

void LogFile::append(const QByteArray& lines)
{
    if (!_file.isOpen())
        _open();
    // An empty file is never rotated, so a block larger than the limit is still written, whole,
    // into a fresh file.
    if (_size > 0 && _size + lines.size() > _maxBytes)
        _rotate();
    if (_file.write(lines) != lines.size())
        throw failure(QStringLiteral("append to"), _path, _file.errorString());
    _size += lines.size();
}

void LogFile::_open()
{
    _file.setFileName(_path);
    // Unbuffered: each append is one write of whole lines, nothing waits in a buffer.
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw failure(QStringLiteral("open"), _path, _file.errorString());
    _size = _file.size();
}

QString LogFile::_keptPath(int number) const
{
    return _path + QLatin1Char('.') + QString::number(number);
}

void LogFile::_rotate()
{
    // If a later step throws, the file stays closed and the next append opens it again.
    _file.close();
    QFile::remove(_keptPath(_keptFiles));
    // Goes from the oldest down so each target name is already free: with 3 kept, .2 becomes .3,
    // then .1 becomes .2.
    for (int number = _keptFiles - 1; number >= 1; --number) {
        if (QFile::exists(_keptPath(number)) && !QFile::rename(_keptPath(number), _keptPath(number + 1)))
            throw failure(QStringLiteral("rotate"), _keptPath(number),
                          QStringLiteral("it cannot be renamed"));
    }
    QFile current(_path);
    if (_keptFiles > 0 ? !current.rename(_keptPath(1)) : !current.remove())
        throw failure(QStringLiteral("rotate"), _path, current.errorString());
    _open();
}
