#include "api/download/workerhandback.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

#include <memory>

namespace {

const QEvent::Type kDoneEvent = QEvent::Type(QEvent::registerEventType());

class DoneEvent : public QEvent
{
public:
    explicit DoneEvent(int result) : QEvent(kDoneEvent), result(result) {}
    const int result;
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
    Receiver(QObject* context, std::shared_ptr<Link> link, std::function<void(int result)> done)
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
        if (event->type() != kDoneEvent)
            return QObject::event(event);
        const int result = static_cast<DoneEvent*>(event)->result;
        const std::function<void(int result)> done = std::move(m_done);
        deleteLater();
        done(result);
        return true;
    }

private:
    std::shared_ptr<Link> m_link;
    std::function<void(int result)> m_done;
};

} // namespace

void WorkerHandBack::start(QThreadPool* pool, std::function<int()> work, QObject* context,
                           std::function<void(int result)> done)
{
    auto link = std::make_shared<Link>();
    new Receiver(context, link, std::move(done));
    pool->start([work = std::move(work), link]() {
        const int result = work();
        QMutexLocker lock(&link->mutex);
        if (link->receiver)
            QCoreApplication::postEvent(link->receiver, new DoneEvent(result));
    });
}
