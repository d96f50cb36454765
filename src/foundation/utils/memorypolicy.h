#ifndef MEMORYPOLICY_H
#define MEMORYPOLICY_H

// How the process asks the C library to give freed memory back; called once
// at start, before the threads that transfer files exist.
//
// Transfers work in buffers of about a mebibyte (upload segments, download
// bodies) on several threads. By default glibc raises its mmap threshold to
// the largest block freed so far; from then on such buffers come from the
// arena of the thread that asks, and the free top of a thread's arena is
// kept up to twice that size and never handed back, even by malloc_trim.
// Resident memory then climbs with every thread that once held a large
// buffer, although none of it is in use. A fixed threshold keeps large
// buffers in mappings of their own, returned to the system when freed.
//
// The free top of an arena goes back to the system only above a fixed
// size, larger than what one transfer allocates and frees over and over
// in pieces below the mapping threshold: Qt's network thread works in 4
// and 64 KiB blocks, up to a download's 1 MiB read bound in flight. At
// glibc's starting value (128 KiB) each free of a 64 KiB block gave the top
// back (madvise, which flushes the TLB of every CPU that runs a thread of
// the process) and the next blocks faulted it in again page by page. An
// arena keeps at most this much free on top, whatever ran in it before.
void applyMemoryPolicy();

// Buffers from this size up get a mapping of their own (glibc's own
// starting value, fixed).
constexpr int kMmapThreshold = 128 * 1024;
// An arena's free top above this size goes back to the system.
constexpr int kTrimThreshold = 4 * 1024 * 1024;

#endif // MEMORYPOLICY_H
