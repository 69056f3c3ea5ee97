/*
 * Asks the kernel for the user at the other end of a local socket and compares it with this
 * process's effective user; failure means no.
 */
#include "core/util/peer_credentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace peer_credentials {

bool isSameUser(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return false;
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof(credentials))
        return false;
    return credentials.uid == ::geteuid();
}

} // namespace peer_credentials
