#pragma once

#include "core/app/log_file.h"

#include <QObject>
#include <QString>

#include <optional>

enum class LogLevel { Trace, Debug, Info, Warning, Error, Fatal };

QString logLevelName(LogLevel level);

// Turns an event into its one output line: "[<local time>] [<level>] [<name>] <message>".
class CustomLogPrinter final
{
public:
    explicit CustomLogPrinter(QString name)
        : _name(std::move(name))
    { }
    QString format(LogLevel level, const QString& message, qint64 micros) const;
    // Formats the line, appends it to the log file, feeds the error notifier; returns the line.
    // A log file that cannot be written is left for the rest of the process (see logFileFailure).
    QString log(LogLevel level, const QString& message) const;
    const QString& name() const { return _name; }

private:
    QString _name;
};

class CustomLogFilter final
{
public:
    bool shouldLog(LogLevel level) const { return level >= _lowest; }

private:
    LogLevel _lowest = LogLevel::Debug;
};

// A named logger. Each event is written to the log file (once its path is set) and the console
// before the call returns. When the log file cannot be written, that is logged once as an error and
// the lines go on to the console only.
class Logger final
{
public:
    explicit Logger(QString name)
        : _printer(std::move(name))
    { }

    void log(LogLevel level, const QString& message) const;
    void trace(const QString& message) const { log(LogLevel::Trace, message); }
    void debug(const QString& message) const { log(LogLevel::Debug, message); }
    void info(const QString& message) const { log(LogLevel::Info, message); }
    void warning(const QString& message) const { log(LogLevel::Warning, message); }
    void error(const QString& message) const { log(LogLevel::Error, message); }
    void fatal(const QString& message) const { log(LogLevel::Fatal, message); }

    const QString& name() const { return _printer.name(); }

private:
    CustomLogPrinter _printer;
    CustomLogFilter _filter;
};

Logger getLogger(const QString& name);

// Set once, when the configuration has been loaded; before that (or when set to an empty text)
// lines go to the console only. The file is kept open and rotated at LogFile::kDefaultMaxBytes,
// keeping LogFile::kDefaultKeptFiles older files.
void setLogFilePath(const QString& path);
std::optional<QString> logFilePath();
// Whether lines are also printed on standard output (the default); a program whose console is
// not read turns it off rather than writing every line to nowhere.
void setConsoleLogging(bool enabled);
// The message logged when the log file could not be written; absent while it works.
std::optional<QString> logFileFailure();

// Holds the last error-level line and its message alone; tells its subscribers whenever the line
// changes.
class ErrorNotifier final : public QObject
{
    Q_OBJECT
public:
    const std::optional<QString>& value() const { return _value; }
    const QString& message() const { return _message; }
    void setValue(const QString& line, const QString& message);

signals:
    void valueChanged(const QString& line, const QString& message);

private:
    std::optional<QString> _value;
    QString _message;
};

ErrorNotifier& errorNotifier();
