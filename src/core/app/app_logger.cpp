/*
 * Carries log events to the log file, the console and, from Error up, the error notifier.
 * Logger::log filters by level, lets the printer format the line and append it to the file, then
 * prints it. The path, the open file and its failure sit in one sink behind a mutex, as lines may
 * come from several threads. A write failure stops file output until setLogFilePath is called
 * again.
 */
#include "core/app/app_logger.h"

#include "core/app/date_time.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// Where lines go besides the console. Lines may come from more than one thread.
struct LogFileSink
{
    // Guards all the members below; each function here that reads or changes them takes it first.
    std::mutex mutex;
    std::optional<QString> path;
    std::unique_ptr<LogFile> file;
    std::optional<QString> failure;
    // True also means there is nothing to report, which is why it starts that way.
    bool failureReported = true;
};

LogFileSink& sink()
{
    static LogFileSink s;
    return s;
}

void appendToLogFile(const QString& line)
{
    auto& s = sink();
    const std::lock_guard lock(s.mutex);
    if (!s.path || s.failure)
        return;
    try {
        // Opened with the first line rather than when the path is set, so a file that cannot be
        // opened is handled like one that cannot be written.
        if (!s.file)
            s.file = std::make_unique<LogFile>(*s.path);
        s.file->append(line.toUtf8() + '\n');
    } catch (const LogFileError& e) {
        // Once failure is set, later calls return early, so a broken file is not tried again for
        // each line.
        s.file.reset();
        s.failure = QString::fromUtf8(e.what()) + QStringLiteral("; log lines go to the console only");
        s.failureReported = false;
    }
}

// The failure of the log file, once: the first caller after it happened gets it.
std::optional<QString> takeUnreportedFailure()
{
    auto& s = sink();
    const std::lock_guard lock(s.mutex);
    if (s.failureReported)
        return std::nullopt;
    s.failureReported = true;
    return s.failure;
}

// Atomic because it is read for each line, on whichever thread logs, without the sink's lock.
std::atomic<bool>& consoleLogging()
{
    static std::atomic<bool> enabled { true };
    return enabled;
}

void printOnConsole(const QString& line)
{
    if (!consoleLogging())
        return;
    try {
        const QByteArray bytes = line.toUtf8() + '\n';
        if (std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout)
            != static_cast<size_t>(bytes.size()))
            throw std::runtime_error("console write failed");
        std::fflush(stdout);
    } catch (const std::exception& e) {
        // Reported on standard error directly; going through the logger would lead back to the
        // same failing console.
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

// All four texts go into a single arg call, which replaces the markers in one pass, so a "%1"
// inside the message is kept as it stands.
QString CustomLogPrinter::format(LogLevel level, const QString& message, qint64 micros) const
{
    return QStringLiteral("[%1] [%2] [%3] %4")
        .arg(date_time::toIsoText(date_time::LocalDateTime::fromMicros(micros)), logLevelName(level), _name,
             message);
}

QString CustomLogPrinter::log(LogLevel level, const QString& message) const
{
    const QString line = format(level, message, date_time::nowMicros());
    appendToLogFile(line);
    if (level >= LogLevel::Error)
        errorNotifier().setValue(line, message);
    return line;
}

void Logger::log(LogLevel level, const QString& message) const
{
    if (!_filter.shouldLog(level))
        return;
    printOnConsole(_printer.log(level, message));
    // Logging the failure calls this method again, but the failure was marked as reported when it
    // was taken, so the nested call finds none and the recursion ends. The report itself skips the
    // file and reaches the console and the notifier.
    if (const auto failure = takeUnreportedFailure())
        getLogger(QStringLiteral("Main")).error(*failure);
}

Logger getLogger(const QString& name)
{
    return Logger(name);
}

// Closes the current file and forgets an earlier failure, so a new path gets a fresh try even
// after the old one broke.
void setLogFilePath(const QString& path)
{
    auto& s = sink();
    const std::lock_guard lock(s.mutex);
    s.file.reset();
    s.failure.reset();
    s.failureReported = true;
    if (path.isEmpty())
        s.path.reset();
    else
        s.path = path;
}

void setConsoleLogging(bool enabled)
{
    consoleLogging() = enabled;
}

std::optional<QString> logFilePath()
{
    auto& s = sink();
    const std::lock_guard lock(s.mutex);
    return s.path;
}

std::optional<QString> logFileFailure()
{
    auto& s = sink();
    const std::lock_guard lock(s.mutex);
    return s.failure;
}

void ErrorNotifier::setValue(const QString& line, const QString& message)
{
    // Compares the whole line, time included, so an equal message still notifies when its time
    // text differs. Both members are set before the signal, so a slot reading value() sees the new
    // line.
    if (_value == line)
        return;
    _value = line;
    _message = message;
    emit valueChanged(line, message);
}

ErrorNotifier& errorNotifier()
{
    static ErrorNotifier notifier;
    return notifier;
}
