#ifndef STAGEDFLUSH_H
#define STAGEDFLUSH_H

#include <QObject>

#include <functional>

// Makes a complete staging file durable off the thread that wrote it. An
// fsync of a small new file waits for a commit of the file system's
// journal; one after another on the sync thread, those waits were the
// larger part of a first sync's downloads. On a few worker threads the
// flushes of several downloads are in flight at once and share commits,
// while the sync thread goes on with the next download.
namespace StagedFlush {

// Flushes the file behind fd to the disk on a worker thread and closes fd
// (taken over: the caller hands a descriptor of its own, e.g. a dup()).
// done(error) then runs on context's thread, error 0 when the flush
// succeeded, else the errno of the failure; it is dropped when context is
// gone by then.
void flush(int fd, QObject* context, std::function<void(int error)> done);

// The call that flushes one descriptor (fsync by default), returning 0 or
// an errno. Tests replace it to watch or hold back the flushes; set it
// while no flush is in flight. An empty function restores fsync.
void setFlushFunction(std::function<int(int fd)> function);

} // namespace StagedFlush

#endif // STAGEDFLUSH_H
