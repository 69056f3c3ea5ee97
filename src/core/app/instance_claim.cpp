#include "core/app/instance_claim.h"

#include "core/app/instance_client.h"
#include "core/app/instance_protocol.h"

#include <QDir>
#include <QLockFile>

namespace {

// Two starts at the same moment take turns, so that the second finds the first listening. A lock
// left by a start that died is taken over.
constexpr int kClaimLockWaitMs = 10000;

QString claimLockPath(const QString& serverName)
{
    const QString socketPath
        = QDir::isAbsolutePath(serverName) ? serverName : QDir::tempPath() + QLatin1Char('/') + serverName;
    return socketPath + QStringLiteral(".lock");
}

InstanceClaim activate(InstanceClient& client, std::chrono::milliseconds answerTimeLimit)
{
    client.send(instance_protocol::kActivate);
    if (client.readAnswer(answerTimeLimit) == QByteArray(instance_protocol::kOk))
        return { InstanceClaim::Outcome::OtherActivated, nullptr, {} };
    return { InstanceClaim::Outcome::OtherSilent, nullptr,
             QStringLiteral("Another Orlyth window on this configuration did not answer") };
}

} // namespace

InstanceClaim claimInstance(const QString& serverName, std::chrono::milliseconds answerTimeLimit)
{
    QLockFile lock(claimLockPath(serverName));
    lock.tryLock(kClaimLockWaitMs);
    if (InstanceClient client(serverName); client.connectToInstance())
        return activate(client, answerTimeLimit);
    // Nobody answers: whatever holds the name was left by a window that has gone.
    auto server = std::make_unique<InstanceServer>(serverName);
    server->removeLeftover();
    if (server->listen())
        return { InstanceClaim::Outcome::Listening, std::move(server), {} };
    return { InstanceClaim::Outcome::NotListening, nullptr,
             QStringLiteral("Cannot listen on %1: %2").arg(serverName, server->errorString()) };
}
