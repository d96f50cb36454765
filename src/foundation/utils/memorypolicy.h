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
void applyMemoryPolicy();

#endif // MEMORYPOLICY_H
