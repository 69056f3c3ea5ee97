/*
 * Routes the InstanceServer's two kinds of request: an activation goes to bringToFront while the
 * window still exists, and an index rebuild goes to rebuildCurrentIndex along with its started
 * callback.
 */
#include "ui/shell/instance_requests.h"

#include "core/app/app_logger.h"
#include "core/app/instance_server.h"
#include "ui/settings/index_rebuild.h"

#include <QApplication>

InstanceRequests::InstanceRequests(InstanceServer* server, QWidget* window)
    : QObject(server)
    , _window(window)
{
    connect(server, &InstanceServer::activationRequested, this, [this] {
        getLogger(QStringLiteral("Main")).info(QStringLiteral("Brought to the front by another start"));
        if (_window)
            bringToFront(_window);
    });
    server->setIndexRebuild([window = _window](std::function<void()> started) {
        getLogger(QStringLiteral("Main"))
            .info(QStringLiteral("Index rebuild asked for by another program on this configuration"));
        return rebuildCurrentIndex(window, std::move(started));
    });
}

void InstanceRequests::bringToFront(QWidget* window)
{
    // Only the minimised bit is dropped: a window minimised from maximised comes back maximised,
    // whereas show() by itself would leave it minimised.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
        modal->raise();
        modal->activateWindow();
    }
}
