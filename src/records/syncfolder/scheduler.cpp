#include "records/syncfolder/scheduler.h"

#include <QTimer>

Scheduler::Scheduler()
    : m_scheduledTime(QTime::currentTime())
    , lastRun(QDateTime::currentDateTime())
{
}

Scheduler::~Scheduler()
{
    disarm();
}

void Scheduler::start()
{
    // A second start replaces the pending timer instead of adding one.
    disarm();
    active = true;
    arm(nextRun(QDateTime::currentDateTime()));
}

void Scheduler::stop()
{
    if (!active)
        return;
    active = false;
    disarm();
}

void Scheduler::setSchedule(const QTime& time, int weekday)
{
    if (time == m_scheduledTime && weekday == m_dayOfWeek)
        return;
    m_scheduledTime = time;
    m_dayOfWeek = weekday;
    if (active) {
        disarm();
        arm(nextRun(QDateTime::currentDateTime()));
    }
}

QDateTime Scheduler::nextRun(const QDateTime& from) const
{
    QDate day = from.date();
    if (from.time() > m_scheduledTime)
        day = day.addDays(1);
    if (m_dayOfWeek > 0) {
        const int d = day.dayOfWeek();
        if (d < m_dayOfWeek)
            day = day.addDays(m_dayOfWeek - d);
        else if (d > m_dayOfWeek)
            day = day.addDays(m_dayOfWeek - d + 7);
    }
    return QDateTime(day, m_scheduledTime, from.timeSpec());
}

bool Scheduler::isDue(const QDateTime& from, const QDateTime& time) const
{
    return time >= nextRun(from);
}

void Scheduler::arm(const QDateTime& at)
{
    timer = new QTimer(this);
    nextRunTime = at;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, &Scheduler::onTimedEvent);
    timer->start(int(qMax<qint64>(0, QDateTime::currentDateTime().msecsTo(at))));
}

void Scheduler::disarm()
{
    delete timer;
    timer = nullptr;
}

void Scheduler::onTimedEvent()
{
    // The fired timer is inside its own signal: released later.
    if (timer) {
        timer->deleteLater();
        timer = nullptr;
    }
    emit scheduledEvent();
    lastRun = QDateTime::currentDateTime();
    // A timer may fire a little early: the next run is computed from past
    // the one that just fired, or it would fire again at once.
    if (active)
        arm(nextRun(qMax(lastRun, nextRunTime.addMSecs(1))));
}
