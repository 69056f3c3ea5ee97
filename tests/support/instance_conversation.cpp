/*
 * Plays a blocking local-socket client on a second thread and gathers the answer line by line
 * while the caller's event loop keeps the server running.
 */
#include "support/instance_conversation.h"

#include <QLocalSocket>

QList<QByteArray> converseWithInstance(const QString& serverName, const QByteArray& bytes)
{
    return whileServing([serverName, bytes] {
        QList<QByteArray> lines;
        QLocalSocket socket;
        socket.connectToServer(serverName);
        if (!socket.waitForConnected(10000))
            return lines;
        socket.write(bytes);
        socket.waitForBytesWritten(10000);
        while (socket.state() == QLocalSocket::ConnectedState || socket.bytesAvailable() > 0) {
            // Lines already buffered are taken before waiting, because waitForReadyRead waits for
            // new data.
            if (socket.canReadLine()) {
                lines.append(socket.readLine().chopped(1));
                continue;
            }
            if (!socket.waitForReadyRead(10000))
                break;
        }
        // An answer of "a\nb" gives "a" and then "b", the unfinished rest.
        if (socket.bytesAvailable() > 0)
            lines.append(socket.readAll());
        return lines;
    });
}
