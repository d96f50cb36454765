#include "api/download/stagedflush.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

#include <cerrno>
#include <memory>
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

const QEvent::Type kFlushedEvent = QEvent::Type(QEvent::registerEventType());

class FlushedEvent : public QEvent
{
public:
    explicit FlushedEvent(int error) : QEvent(kFlushedEvent), error(error) {}
    const int error;
};

class Receiver;

// What the worker and the caller's thread share: the receiver while it
// lives. The worker posts to it under the lock, so a receiver deleted on
// its own thread meanwhile is never posted to; an event posted before its
// deletion is dropped with it.
struct Link
{
    QMutex mutex;
    Receiver* receiver = nullptr;
};

// Lives on the caller's thread as the context's child and runs done there.
// (A future watcher per file did the same at several times the cost: each
// one asked the system for the number of processors.)
class Receiver : public QObject
{
public:
    Receiver(QObject* context, std::shared_ptr<Link> link, std::function<void(int error)> done)
        : QObject(context), m_link(std::move(link)), m_done(std::move(done))
    {
        m_link->receiver = this;
    }
    ~Receiver() override
    {
        QMutexLocker lock(&m_link->mutex);
        m_link->receiver = nullptr;
    }

    bool event(QEvent* event) override
    {
        if (event->type() != kFlushedEvent)
            return QObject::event(event);
        const int error = static_cast<FlushedEvent*>(event)->error;
        const std::function<void(int error)> done = std::move(m_done);
        deleteLater();
        done(error);
        return true;
    }

private:
    std::shared_ptr<Link> m_link;
    std::function<void(int error)> m_done;
};

} // namespace

void StagedFlush::setFlushFunction(std::function<int(int fd)> function)
{
    flushFunction() = std::move(function);
}

void StagedFlush::flush(int fd, QObject* context, std::function<void(int error)> done)
{
    const std::function<int(int fd)> flushOne = flushFunction() ? flushFunction() : defaultFlush;
    auto link = std::make_shared<Link>();
    new Receiver(context, link, std::move(done));
    pool()->start([fd, flushOne, link]() {
        const int error = flushOne(fd);
        ::close(fd);
        QMutexLocker lock(&link->mutex);
        if (link->receiver)
            QCoreApplication::postEvent(link->receiver, new FlushedEvent(error));
    });
}
