#ifndef WORKERLOOPS_H
#define WORKERLOOPS_H

// Which event loop the process's worker threads run; called once at start,
// before any thread exists (each thread picks its loop as it starts).
//
// Transfers run on worker threads: the sync thread receives a download's
// bytes from Qt's network thread, which hands them over in blocks of a few
// KiB, each a posted event. On the GLib loop every post writes the
// receiving thread's wake-up descriptor again and every round goes through
// GLib's prepare, poll, check and dispatch; Qt's own loop writes it once
// until the thread has woken and runs a lighter round. That took about a
// quarter of a large download's CPU. The main thread keeps the GLib loop:
// the desktop's integration (themes, the keyring's replies) runs on it.
void applyWorkerLoopPolicy();

#endif // WORKERLOOPS_H
