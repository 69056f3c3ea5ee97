#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

class QLocalServer;
class QLocalSocket;

// Listens, for the running window, on its configuration's name (instance_protocol) and serves the
// commands of programs started later by the same user: one command per connection, only the exact
// commands of the protocol; anything else is answered with an error line and the connection is
// closed. Connections from another user are closed unread. UI thread only.
class InstanceServer final : public QObject
{
    Q_OBJECT
public:
    // Runs a rebuild of the open record set's index: calls `started` once the rebuild has begun and
    // yields the number of records indexed. Its failures are answered to the client.
    using IndexRebuild = std::function<QCoro::Task<int>(std::function<void()> started)>;

    explicit InstanceServer(QString serverName, QObject* parent = nullptr);
    ~InstanceServer() override;
    Q_DISABLE_COPY_MOVE(InstanceServer)

    // Starts listening; only this user may connect. False when listening failed (errorString).
    bool listen();
    // Removes a socket left on the name by a server that has gone.
    void removeLeftover();
    bool isListening() const;
    QString errorString() const;
    const QString& serverName() const { return _serverName; }
    // The socket's path once listening.
    QString socketPath() const;

    // Until one is set, a rebuild is refused: the window is not ready for it.
    void setIndexRebuild(IndexRebuild rebuild) { _indexRebuild = std::move(rebuild); }

signals:
    // A later start on the same configuration asks this window to come to the front.
    void activationRequested();

private:
    void _accept();
    void _read(QLocalSocket* socket);
    void _serve(QLocalSocket* socket, const QByteArray& command);
    QCoro::Task<void> _serveIndexRebuild(QPointer<QLocalSocket> socket);
    static void _answerAndClose(QLocalSocket* socket, const QByteArray& answer);

    QString _serverName;
    QLocalServer* _server;
    IndexRebuild _indexRebuild;
};
