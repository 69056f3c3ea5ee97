#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <stdexcept>

// Raised when a line cannot be appended to the log file; the message names the file and the reason.
class LogFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The log file, kept open in append mode. Each line reaches the operating system in one write before
// append returns, so every complete line survives a crash of the process. When a line would take
// the file past maxBytes, the file becomes "<path>.1" (the older ones move up to "<path>.<keptFiles>",
// the oldest is dropped) and a new file is started. Not thread-safe: the caller serialises.
class LogFile final
{
public:
    static constexpr qint64 kDefaultMaxBytes = 1024 * 1024;
    static constexpr int kDefaultKeptFiles = 3;

    explicit LogFile(QString path, qint64 maxBytes = kDefaultMaxBytes, int keptFiles = kDefaultKeptFiles);
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    const QString& path() const { return _path; }
    // Appends the bytes of one or more whole lines. Throws LogFileError.
    void append(const QByteArray& lines);

private:
    void _open();
    void _rotate();
    QString _keptPath(int number) const;

    QString _path;
    qint64 _maxBytes;
    int _keptFiles;
    QFile _file;
    qint64 _size = 0;
};
