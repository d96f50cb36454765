#include "api/download/stagedflush.h"

#include "api/download/workerhandback.h"

#include <QThreadPool>

#include <cerrno>
#include <unistd.h>

namespace {

// Enough flushes in flight to share journal commits: a small file's flush
// mostly waits for a commit, and every flush waiting then shares it (with
// four, a thousand small downloads came down at about 0.3-0.45 of a plain
// fetch on a loaded machine, with sixteen 0.43-0.70). The flushes are of
// files just written and small: the disk is not flooded by them.
const int kWorkers = 16;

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
    WorkerHandBack::start(
        pool(),
        [fd, flushOne]() {
            const int error = flushOne(fd);
            ::close(fd);
            return error;
        },
        context, std::move(done));
}
