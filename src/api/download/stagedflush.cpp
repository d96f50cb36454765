#include "api/download/stagedflush.h"

#include <QFutureInterface>
#include <QFutureWatcher>
#include <QThreadPool>

#include <cerrno>
#include <unistd.h>

namespace {

// Enough flushes in flight to share journal commits; few enough that the
// disk of a busy machine is not flooded.
const int kWorkers = 4;

std::function<int(int fd)>& flushFunction()
{
    static std::function<int(int fd)> function;
    return function;
}

int defaultFlush(int fd)
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

QThreadPool* pool()
{
    static QThreadPool* workers = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(kWorkers);
        return created;
    }();
    return workers;
}

} // namespace

void StagedFlush::setFlushFunction(std::function<int(int fd)> function)
{
    flushFunction() = std::move(function);
}

void StagedFlush::flush(int fd, QObject* context, std::function<void(int error)> done)
{
    const std::function<int(int fd)> flushOne = flushFunction() ? flushFunction() : defaultFlush;
    // The watcher lives on the caller's thread as the context's child: the
    // outcome comes back there, and not at all once the context is gone.
    auto* watcher = new QFutureWatcher<int>(context);
    QObject::connect(watcher, &QFutureWatcher<int>::finished, watcher, [watcher, done = std::move(done)]() {
        const int error = watcher->future().resultAt(0);
        watcher->deleteLater();
        done(error);
    });
    QFutureInterface<int> promise;
    promise.reportStarted();
    watcher->setFuture(promise.future());
    pool()->start([fd, flushOne, promise]() mutable {
        const int error = flushOne(fd);
        ::close(fd);
        promise.reportResult(error);
        promise.reportFinished();
    });
}
