#pragma once

#include "core/app/instance_server.h"

#include <QString>

#include <chrono>
#include <memory>

// What a start found on its configuration's name (instance_protocol::serverName).
struct InstanceClaim
{
    enum class Outcome {
        Listening, // no window was open: this one serves the name now
        OtherActivated, // a window is open and comes to the front: this start should end
        OtherSilent, // a window holds the name but did not answer in time
        NotListening, // nobody answered and the name could not be taken
    };
    Outcome outcome = Outcome::NotListening;
    std::unique_ptr<InstanceServer> server; // set when Listening
    QString problem; // why, when OtherSilent or NotListening
};

// Asks the window open on the name, if any, to come to the front. When none answers, listens on
// the name instead, first removing a socket that a window which has gone (a crash) left behind.
// Starts at the same moment take turns through a lock file beside the socket. Writes nothing else,
// so it can run before the configuration is loaded.
InstanceClaim claimInstance(const QString& serverName, std::chrono::milliseconds answerTimeLimit);
