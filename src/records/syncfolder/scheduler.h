#ifndef SCHEDULER_H
#define SCHEDULER_H

#include <QDateTime>
#include <QThread>
#include <QTime>

class QTimer;

// Fires scheduledEvent() once a day, or once a week on one weekday, at a
// time of day. Never started as a thread: it only owns a single-shot timer,
// so the timer and the signal run on the thread that made it (the GUI's).
class Scheduler : public QThread
{
    Q_OBJECT

public:
    Scheduler();
    ~Scheduler() override;

    void start();
    void stop();
    // weekday 0: every day; 1 to 7: Monday to Sunday.
    void setSchedule(const QTime& time, int weekday);
    void setLastRun(const QDateTime& time) { lastRun = time; }
    QTime scheduledTime() const { return m_scheduledTime; }
    int dayOfWeek() const { return m_dayOfWeek; }
    bool isWeekly() const { return m_dayOfWeek > 0; }
    bool isActive() const { return active; }
    QDateTime nextScheduledTime() const { return nextRunTime; }
    QDateTime lastRunTime() const { return lastRun; }

    // The first scheduled moment at or after `from`, in local time.
    QDateTime nextRun(const QDateTime& from) const;
    bool isDue(const QDateTime& from, const QDateTime& time) const;

signals:
    void scheduledEvent();

public slots:
    void onTimedEvent();

private:
    void arm(const QDateTime& at);
    void disarm();

    QTime m_scheduledTime;
    QDateTime lastRun;
    QTimer* timer = nullptr;
    int m_dayOfWeek = 0;
    bool active = false;
    QDateTime nextRunTime;
};

#endif // SCHEDULER_H
