#include "core/app/app_logger.h"

#include "core/app/date_time.h"

#include <QFile>

#include <cstdio>
#include <exception>

namespace {

std::optional<QString>& logFilePathStorage()
{
    static std::optional<QString> path;
    return path;
}

void appendToLogFile(const QString& path, const QString& line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw LogFileError(
            QStringLiteral("Cannot open the log file %1: %2").arg(path, file.errorString()).toStdString());
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw LogFileError(QStringLiteral("Cannot append to the log file %1: %2")
                               .arg(path, file.errorString())
                               .toStdString());
    }
}

void printOnConsole(const QString& line)
{
    try {
        const QByteArray bytes = line.toUtf8() + '\n';
        if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout)
            != static_cast<size_t>(bytes.size()))
            throw std::runtime_error("console write failed");
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Log output failed: %s\n", e.what());
    }
}

} // namespace

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return QStringLiteral("trace");
    case LogLevel::Debug:
        return QStringLiteral("debug");
    case LogLevel::Info:
        return QStringLiteral("info");
    case LogLevel::Warning:
        return QStringLiteral("warning");
    case LogLevel::Error:
        return QStringLiteral("error");
    case LogLevel::Fatal:
        return QStringLiteral("fatal");
    }
    return QStringLiteral("unknown");
}

QString CustomLogPrinter::format(LogLevel level, const QString& message, qint64 micros) const
{
    return QStringLiteral("[%1] [%2] [%3] %4")
        .arg(date_time::toIsoText(date_time::LocalDateTime::fromMicros(micros)), logLevelName(level), _name,
             message);
}

QString CustomLogPrinter::log(LogLevel level, const QString& message) const
{
    const QString line = format(level, message, date_time::nowMicros());
    if (const auto& path = logFilePathStorage())
        appendToLogFile(*path, line);
    if (level >= LogLevel::Error)
        errorNotifier().setValue(line);
    return line;
}

void Logger::log(LogLevel level, const QString& message) const
{
    if (!_filter.shouldLog(level))
        return;
    printOnConsole(_printer.log(level, message));
}

Logger getLogger(const QString& name)
{
    return Logger(name);
}

void setLogFilePath(const QString& path)
{
    if (path.isEmpty())
        logFilePathStorage().reset();
    else
        logFilePathStorage() = path;
}

std::optional<QString> logFilePath()
{
    return logFilePathStorage();
}

void ErrorNotifier::setValue(const QString& line)
{
    if (_value == line)
        return;
    _value = line;
    emit valueChanged(line);
}

ErrorNotifier& errorNotifier()
{
    static ErrorNotifier notifier;
    return notifier;
}
