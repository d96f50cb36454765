#ifndef JOBQUEUETHREAD_H
#define JOBQUEUETHREAD_H

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

// The job queue and life cycle of the drop workers (the listing and the
// folder analysis): jobs run one at a time, oldest first, on a thread that
// the first job starts at low priority; pause() holds the running job at its
// next check until resume() or stop().
//
// The derived worker answers "may the job go on" itself (its stopRightNow(),
// under queueMutex) and must call shutDown() from its destructor: the thread
// has to end while runJob() can still be called.
template <typename Job>
class JobQueueThread : public QThread
{
public:
    void pause()
    {
        QMutexLocker locker(&queueMutex);
        if (!paused && !stopped)
            paused = true;
    }

    void resume()
    {
        QMutexLocker locker(&queueMutex);
        if (paused && !stopped) {
            paused = false;
            condition.wakeAll();
        }
    }

    void stop()
    {
        QMutexLocker locker(&queueMutex);
        if (!stopped) {
            paused = false;
            stopped = true;
            condition.wakeAll();
        }
    }

    bool isBusy() const
    {
        if (!isRunning())
            return false;
        QMutexLocker locker(&queueMutex);
        return busyCount > 0;
    }

protected:
    JobQueueThread() : QThread(nullptr) {}

    // Runs one job on the worker thread; the job is deleted afterwards.
    virtual void runJob(Job* job) = 0;

    // Queues the job and wakes or starts the thread; beforeQueue runs first,
    // under the queue lock.
    template <typename BeforeQueue>
    void enqueue(Job* job, BeforeQueue beforeQueue)
    {
        QMutexLocker locker(&queueMutex);
        beforeQueue();
        jobs.prepend(job);
        if (isRunning())
            condition.wakeOne();
        else
            start(QThread::LowPriority);
    }

    void enqueue(Job* job)
    {
        enqueue(job, [] {});
    }

    // Stops the thread and waits for it; releaseAfterWork runs once the
    // running job, if any, has ended. The jobs still queued are deleted unrun.
    template <typename ReleaseAfterWork>
    void shutDown(ReleaseAfterWork releaseAfterWork)
    {
        {
            QMutexLocker locker(&queueMutex);
            stopped = true;
            // A paused job must wake to see the stop, or the work mutex below
            // would never be released.
            paused = false;
            condition.wakeAll();
        }
        workMutex.lock();
        releaseAfterWork();
        workMutex.unlock();
        {
            QMutexLocker locker(&queueMutex);
            qDeleteAll(jobs);
            jobs.clear();
            condition.wakeOne();
        }
        wait();
    }

    void shutDown()
    {
        shutDown([] {});
    }

    void run() override
    {
        forever {
            Job* job = nullptr;
            {
                QMutexLocker locker(&queueMutex);
                if (stopped)
                    return;
                if (!jobs.isEmpty()) {
                    job = jobs.takeLast();
                    ++busyCount;
                }
            }
            if (job) {
                runJob(job);
                QMutexLocker locker(&queueMutex);
                --busyCount;
                delete job;
            }
            QMutexLocker locker(&queueMutex);
            if (jobs.isEmpty() && !stopped)
                condition.wait(&queueMutex);
        }
    }

    mutable QMutex queueMutex;
    // Held by a running job from start to end.
    QMutex workMutex;
    QWaitCondition condition;
    QList<Job*> jobs;
    bool stopped = false;
    bool paused = false;
    int busyCount = 0;
};

#endif // JOBQUEUETHREAD_H
