/*
 * Takes commands over a local socket and answers them on the same connection. A new connection
 * passes the user check in _accept, waits in _read until a whole line has arrived, and is
 * dispatched by _serve. Answers that end the exchange go through _answerAndClose, and the
 * resulting disconnect is what frees the socket. An index rebuild is the one command that takes
 * time: it runs as a coroutine and may send a first answer when the work starts and another when
 * it ends.
 */
#include "core/app/instance_server.h"

#include "core/app/app_logger.h"
#include "core/app/instance_protocol.h"
#include "core/util/peer_credentials.h"
#include "core/util/printable_text.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <exception>

namespace {

Logger logger()
{
    return getLogger(QStringLiteral("Instance"));
}

} // namespace

InstanceServer::InstanceServer(QString serverName, QObject* parent)
    : QObject(parent)
    , _serverName(std::move(serverName))
    , _server(new QLocalServer(this))
{
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(_server, &QLocalServer::newConnection, this, &InstanceServer::_accept);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen()
{
    return _server->listen(_serverName);
}

void InstanceServer::removeLeftover()
{
    QLocalServer::removeServer(_serverName);
}

bool InstanceServer::isListening() const
{
    return _server->isListening();
}

QString InstanceServer::socketPath() const
{
    return _server->fullServerName();
}

QString InstanceServer::errorString() const
{
    return _server->errorString();
}

void InstanceServer::_accept()
{
    // One newConnection signal may stand for several waiting clients, so the queue is drained
    // until it returns null.
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        // Connected before anything can close the socket, so that each way a connection ends also
        // frees it. Deletion waits for the event loop, so callers further up the stack can still
        // use the pointer.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peer_credentials::isSameUser(socket->socketDescriptor())) {
            logger().warning(QStringLiteral("Refused a connection from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _read(socket); });
        // The command may have arrived before readyRead was connected, in which case no further
        // signal need come, so the buffer is tried once right away.
        _read(socket);
    }
}

void InstanceServer::_read(QLocalSocket* socket)
{
    using instance_protocol::kMaxLineLength;
    if (!socket->canReadLine()) {
        // Without this limit a client that never sends a newline could make the buffer grow
        // without end.
        if (socket->bytesAvailable() > kMaxLineLength)
            _answerAndClose(
                socket,
                instance_protocol::answer(instance_protocol::kError, QStringLiteral("line too long")));
        return;
    }
    // One command per connection: whatever follows it is left unread.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    // The read is bounded too, so a line that is too long comes back without its newline and is
    // caught by the next check.
    QByteArray command = socket->readLine(kMaxLineLength + 2);
    if (!command.endsWith('\n')) {
        _answerAndClose(
            socket, instance_protocol::answer(instance_protocol::kError, QStringLiteral("line too long")));
        return;
    }
    command.chop(1);
    _serve(socket, command);
}

void InstanceServer::_serve(QLocalSocket* socket, const QByteArray& command)
{
    if (command == instance_protocol::kActivate) {
        // The client is answered first, so its reply does not depend on what the slots of the
        // signal do.
        _answerAndClose(socket, instance_protocol::answer(instance_protocol::kOk));
        emit activationRequested();
    } else if (command == instance_protocol::kRebuildIndex) {
        if (!_indexRebuild) {
            _answerAndClose(socket,
                            instance_protocol::answer(instance_protocol::kFailed,
                                                      QStringLiteral("Orlyth is still starting")));
            return;
        }
        _serveIndexRebuild(QPointer<QLocalSocket>(socket));
    } else {
        logger().warning(QStringLiteral("Refused an unknown command: %1")
                             .arg(printable_text::elided(QString::fromUtf8(command), 1, 80)));
        _answerAndClose(
            socket, instance_protocol::answer(instance_protocol::kError, QStringLiteral("unknown command")));
    }
}

// The socket is held by QPointer because the client may hang up during the rebuild; each use after
// that checks it.
QCoro::Task<void> InstanceServer::_serveIndexRebuild(QPointer<QLocalSocket> socket)
{
    // Only the socket is used after the rebuild has begun: the server may be gone by then.
    const IndexRebuild rebuild = _indexRebuild;
    try {
        const int indexed = co_await rebuild([socket] {
            if (socket) {
                socket->write(instance_protocol::answer(instance_protocol::kStarted));
                socket->flush();
            }
        });
        if (socket)
            _answerAndClose(
                socket, instance_protocol::answer(instance_protocol::kFinished, QString::number(indexed)));
    } catch (const std::exception& e) {
        if (socket)
            _answerAndClose(
                socket, instance_protocol::answer(instance_protocol::kFailed, QString::fromUtf8(e.what())));
    }
}

void InstanceServer::_answerAndClose(QLocalSocket* socket, const QByteArray& answer)
{
    socket->write(answer);
    socket->flush();
    socket->disconnectFromServer();
}
