#pragma once

#include <QtGlobal>

// Who is at the other end of a connected local socket.
namespace peer_credentials {

// Whether the process at the other end of the connected Unix domain socket runs as this process's
// user. False when the system cannot tell.
bool isSameUser(qintptr socketDescriptor);

} // namespace peer_credentials
