#ifndef LOWDELAY_H
#define LOWDELAY_H

// Turns on low delay (TCP_NODELAY) for the process's TCP connections.
//
// Qt's HTTP client writes a request's head and its body in two writes and
// never sets low delay, so the body waits in the kernel for the server's
// acknowledgement of the head, which the server delays by ~40 ms: every
// request with a body (each upload segment, each small-file upload) lost
// that time. Qt hands out no socket of its access manager, so the upload
// bodies call this on their first read, when the connection that carries
// them is open and its head written: the kernel then sends the head and the
// body at once.
namespace LowDelay {

// Sets TCP_NODELAY on every connected TCP socket of this process that does
// not have it yet; returns how many it set. Sockets that are not TCP, not
// connected, or already low-delay are left alone.
int applyToOpenConnections();

// True when the socket is TCP with TCP_NODELAY set.
bool isLowDelay(int fd);

} // namespace LowDelay

#endif // LOWDELAY_H
