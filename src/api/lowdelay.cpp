/*
 * Switches on TCP_NODELAY for the TCP connections this process already has open, whichever code
 * opened them, by walking its descriptors in /proc/self/fd. Nothing is remembered between calls,
 * so connections made later need another call.
 */
#include "api/lowdelay.h"

#include <cstdlib>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

bool isConnectedTcp(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &length) != 0
            || (value != AF_INET && value != AF_INET6))
        return false;
    length = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &length) != 0 || value != SOCK_STREAM)
        return false;
    struct sockaddr_storage peer;
    socklen_t peerLength = sizeof peer;
    // Fails for a listening socket or one still connecting, which have no peer yet.
    return getpeername(fd, reinterpret_cast<struct sockaddr*>(&peer), &peerLength) == 0;
}

} // namespace

namespace LowDelay {

// False also when fd is no connected TCP socket or the option can't be read.
bool isLowDelay(int fd)
{
    if (!isConnectedTcp(fd))
        return false;
    int value = 0;
    socklen_t length = sizeof value;
    return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value != 0;
}

int applyToOpenConnections()
{
    DIR* listing = opendir("/proc/self/fd");
    if (!listing)
        return 0;
    // The listing's own descriptor appears in the listing too.
    const int own = dirfd(listing);
    int set = 0;
    while (const struct dirent* entry = readdir(listing)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // "." and ".." give strtol no digits, so end stays at the start and they are skipped.
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        if (!isConnectedTcp(int(fd)))
            continue;
        int value = 0;
        socklen_t length = sizeof value;
        // Those already set are passed over, so the result counts just the connections changed by
        // this call.
        if (getsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &value, &length) != 0 || value != 0)
            continue;
        // Setting it also sends at once what waits in the kernel.
        value = 1;
        if (setsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0)
            ++set;
    }
    closedir(listing);
    return set;
}

} // namespace LowDelay
