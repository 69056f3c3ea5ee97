#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

enum class LogLevel { Trace, Debug, Info, Warning, Error, Fatal };

QString logLevelName(LogLevel level);

// Raised to the code that logged when its line cannot be appended to the log file.
class LogFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Turns an event into its one output line: "[<local time>] [<level>] [<name>] <message>".
class CustomLogPrinter final
{
public:
    explicit CustomLogPrinter(QString name)
        : _name(std::move(name))
    { }
    QString format(LogLevel level, const QString& message, qint64 micros) const;
    // Formats the line, appends it to the log file, feeds the error notifier; returns the line.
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
// before the call returns. Throws LogFileError when the file cannot be appended to.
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
// lines go to the console only.
void setLogFilePath(const QString& path);
std::optional<QString> logFilePath();

// Holds the last error-level line; tells its subscribers whenever the value changes.
class ErrorNotifier final : public QObject
{
    Q_OBJECT
public:
    const std::optional<QString>& value() const { return _value; }
    void setValue(const QString& line);

signals:
    void valueChanged(const QString& line);

private:
    std::optional<QString> _value;
};

ErrorNotifier& errorNotifier();
