#ifndef WORKERHANDBACK_H
#define WORKERHANDBACK_H

#include <QObject>

#include <functional>

class QThreadPool;

// Runs a piece of blocking file work (a flush, the making of a file) on a
// pool's worker and hands its result back to the thread of the object that
// asked for it, so that the sync thread goes on with other files meanwhile.
namespace WorkerHandBack {

// Runs work() on one of pool's threads; done(result) then runs on context's
// thread with what work returned. When context is gone by then, done is
// dropped unrun (with whatever it holds, on whichever thread lets go last).
void start(QThreadPool* pool, std::function<int()> work, QObject* context, std::function<void(int result)> done);

} // namespace WorkerHandBack

#endif // WORKERHANDBACK_H
