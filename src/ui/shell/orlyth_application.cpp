/*
 * Wraps the delivery of every event, so that a std::exception thrown by a handler becomes an error
 * line in the log and notify returns false.
 */
#include "ui/shell/orlyth_application.h"

#include "core/app/app_logger.h"

#include <cstdio>
#include <exception>

OrlythApplication::OrlythApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{ }

bool OrlythApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // Logging may throw as well; both messages then go to stderr.
        try {
            getLogger(QStringLiteral("Main")).error(QString::fromUtf8(e.what()));
        } catch (const std::exception& logFailure) {
            std::fprintf(stderr, "%s\n%s\n", e.what(), logFailure.what());
        }
    }
    return false;
}
