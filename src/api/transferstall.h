#ifndef TRANSFERSTALL_H
#define TRANSFERSTALL_H

// How long a download may go without a byte before it counts as lost: one
// value for the sync downloads and the update package, so that a server
// that stops sending ends either the same way.
namespace TransferStall {

// Milliseconds, 60000 unless set.
int timeout();
void setTimeout(int milliseconds);

} // namespace TransferStall

#endif // TRANSFERSTALL_H
