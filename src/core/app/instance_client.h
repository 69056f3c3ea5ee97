#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QLocalSocket;

// Talks to the window open on a configuration (instance_protocol) from a program started later.
// Blocking, with time limits: for start-up and command-line tools, never a running window.
class InstanceClient final
{
public:
    explicit InstanceClient(QString serverName);
    ~InstanceClient();
    InstanceClient(const InstanceClient&) = delete;
    InstanceClient& operator=(const InstanceClient&) = delete;

    // False when no program of this user listens on the name; a socket without a server behind it,
    // or one of another user, counts as none.
    bool connectToInstance();
    void send(const char* command);
    bool isConnected() const;
    // The next answer line without its "\n". Absent when none came within the time limit (none
    // given: no limit), when the window closed the connection first, or when the line is too long.
    std::optional<QByteArray> readAnswer(std::optional<std::chrono::milliseconds> timeLimit);

private:
    QString _serverName;
    std::unique_ptr<QLocalSocket> _socket;
};
