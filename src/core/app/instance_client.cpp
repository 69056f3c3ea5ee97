/*
 * Sends command lines to an already running window over a local socket and reads its answers,
 * blocking the caller. connectToInstance must succeed first; readAnswer can then be called
 * repeatedly, one line per call.
 */
#include "core/app/instance_client.h"

#include "core/app/instance_protocol.h"
#include "core/util/peer_credentials.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

#include <climits>

namespace {

// Connecting to a local socket does not wait for the other program: it is there or it is not.
constexpr int kConnectTimeoutMs = 1000;

} // namespace

InstanceClient::InstanceClient(QString serverName)
    : _serverName(std::move(serverName))
    , _socket(std::make_unique<QLocalSocket>())
{ }

// Defined here, where QLocalSocket is a complete type, as the unique_ptr needs to delete it.
InstanceClient::~InstanceClient() = default;

bool InstanceClient::connectToInstance()
{
    _socket->connectToServer(_serverName);
    if (!_socket->waitForConnected(kConnectTimeoutMs))
        return false;
    if (!peer_credentials::isSameUser(_socket->socketDescriptor())) {
        _socket->abort();
        return false;
    }
    return true;
}

void InstanceClient::send(const char* command)
{
    _socket->write(instance_protocol::line(command));
    _socket->waitForBytesWritten(kConnectTimeoutMs);
}

bool InstanceClient::isConnected() const
{
    return _socket->state() == QLocalSocket::ConnectedState;
}

std::optional<QByteArray> InstanceClient::readAnswer(std::optional<std::chrono::milliseconds> timeLimit)
{
    using instance_protocol::kMaxLineLength;
    // One deadline covers the whole loop, so an answer arriving in pieces cannot stretch the
    // limit. Without a limit remainingTime gives -1, which waitForReadyRead takes as no timeout.
    const QDeadlineTimer deadline
        = timeLimit ? QDeadlineTimer(*timeLimit) : QDeadlineTimer(QDeadlineTimer::Forever);
    while (!_socket->canReadLine() && _socket->bytesAvailable() <= kMaxLineLength
           && _socket->state() == QLocalSocket::ConnectedState) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0 || !_socket->waitForReadyRead(int(qMin<qint64>(remaining, INT_MAX))))
            break;
    }
    if (!_socket->canReadLine())
        return std::nullopt;
    // A 256-byte line and its newline make 257 bytes and fit; one of 400 is cut before its newline
    // and refused below.
    QByteArray answer = _socket->readLine(kMaxLineLength + 2);
    if (!answer.endsWith('\n'))
        return std::nullopt;
    answer.chop(1);
    return answer;
}
