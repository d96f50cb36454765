// The scheduler: the next run as a pure table, re-arming rules, and a timer
// that really fires.

#include "records/syncfolder/scheduler.h"

#include <QSignalSpy>
#include <QtTest>

// Weekday 0 means daily, and 1 to 7 are Monday to Sunday as in QDate. Every test has its own
// Scheduler; only the last one waits for real time to pass.
class TestScheduler : public QObject
{
    Q_OBJECT

private slots:
    void nextRun_data();
    void nextRun();
    void setScheduleRearmsOnlyOnChange();
    void stopWhenInactiveChangesNothing();
    void firesAndArmsTheNextDay();
};

void TestScheduler::nextRun_data()
{
    QTest::addColumn<QTime>("at");
    QTest::addColumn<int>("weekday");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("expected");
    // 2024-05-06 is a Monday.
    auto t = [](int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
    };
    const QTime three(3, 0);
    QTest::newRow("daily, a minute before") << three << 0 << t(2024, 5, 6, 2, 59) << t(2024, 5, 6, 3, 0);
    QTest::newRow("daily, a minute after") << three << 0 << t(2024, 5, 6, 3, 1) << t(2024, 5, 7, 3, 0);
    // The start time itself still counts: asked at exactly 03:00, the next run is now. The
    // following row shows that one millisecond later it is tomorrow.
    QTest::newRow("daily, exactly then") << three << 0 << t(2024, 5, 6, 3, 0) << t(2024, 5, 6, 3, 0);
    QTest::newRow("daily, a millisecond after") << three << 0 << t(2024, 5, 6, 3, 0, 0, 1) << t(2024, 5, 7, 3, 0);
    QTest::newRow("daily, over the month end") << three << 0 << t(2024, 5, 31, 22, 0) << t(2024, 6, 1, 3, 0);
    QTest::newRow("Wednesday, from Monday") << three << 3 << t(2024, 5, 6, 10, 0) << t(2024, 5, 8, 3, 0);
    // The weekday matches but 03:00 has passed by 10:00, so the run moves a full week, from the
    // 8th to the 15th. At 02:00 on the same day it would still be today.
    QTest::newRow("Wednesday, from Wednesday after") << three << 3 << t(2024, 5, 8, 10, 0) << t(2024, 5, 15, 3, 0);
    QTest::newRow("Wednesday, from Wednesday before") << three << 3 << t(2024, 5, 8, 2, 0) << t(2024, 5, 8, 3, 0);
    QTest::newRow("Wednesday, from Friday") << three << 3 << t(2024, 5, 10, 10, 0) << t(2024, 5, 15, 3, 0);
    QTest::newRow("Monday 09:00, from Sunday") << QTime(9, 0) << 1 << t(2024, 5, 12, 10, 0) << t(2024, 5, 13, 9, 0);
    QTest::newRow("Sunday, from Monday") << three << 7 << t(2024, 5, 6, 1, 0) << t(2024, 5, 12, 3, 0);
}

// Works on a scheduler that was never started, since nextRun() and isDue() depend only on the
// schedule and the times passed in.
void TestScheduler::nextRun()
{
    QFETCH(QTime, at);
    QFETCH(int, weekday);
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, expected);
    Scheduler scheduler;
    scheduler.setSchedule(at, weekday);
    QCOMPARE(scheduler.nextRun(from), expected);
    QCOMPARE(scheduler.isWeekly(), weekday > 0);
    // A run becomes due at the expected moment itself and not a millisecond sooner.
    QVERIFY(scheduler.isDue(from, expected));
    QVERIFY(!scheduler.isDue(from, expected.addMSecs(-1)));
}

void TestScheduler::setScheduleRearmsOnlyOnChange()
{
    Scheduler scheduler;
    // QTime wraps at midnight: 23:30 gives 00:30, which is armed for the next day. The test
    // therefore compares the time and not the date.
    const QTime later = QTime::currentTime().addSecs(3600);
    scheduler.setSchedule(later, 0);
    QVERIFY(!scheduler.isActive());
    QVERIFY(!scheduler.nextScheduledTime().isValid());
    scheduler.start();
    QVERIFY(scheduler.isActive());
    const QDateTime armed = scheduler.nextScheduledTime();
    QCOMPARE(armed.time(), later);
    scheduler.setSchedule(later, 0);
    QCOMPARE(scheduler.nextScheduledTime(), armed);
    // Two days after the armed date is a different day of the week and lies later. If Monday is
    // armed, the schedule moves to Wednesday, so the new time must exceed the old one.
    const int weekday = armed.date().addDays(2).dayOfWeek();
    scheduler.setSchedule(later, weekday);
    QCOMPARE(scheduler.nextScheduledTime().date().dayOfWeek(), weekday);
    QVERIFY(scheduler.nextScheduledTime() > armed);
    // A second start arms one timer, not two.
    scheduler.start();
    QCOMPARE(scheduler.findChildren<QTimer*>().size(), 1);
}

void TestScheduler::stopWhenInactiveChangesNothing()
{
    Scheduler scheduler;
    scheduler.stop();
    QVERIFY(!scheduler.isActive());
    scheduler.start();
    scheduler.stop();
    QVERIFY(!scheduler.isActive());
    scheduler.stop();
    QVERIFY(!scheduler.isActive());
}

void TestScheduler::firesAndArmsTheNextDay()
{
    Scheduler scheduler;
    const QDateTime soon = QDateTime::currentDateTime().addMSecs(1500);
    // The schedule holds only a time of day. At 23:59:59 the added 1.5 seconds would reach into
    // tomorrow, and the dates expected below would rest on a different day.
    if (soon.date() != QDate::currentDate())
        QSKIP("Too close to midnight for a same-day schedule");
    scheduler.setSchedule(soon.time(), 0);
    QSignalSpy fired(&scheduler, &Scheduler::scheduledEvent);
    scheduler.start();
    // Returns as soon as the signal arrives; the ten seconds are just the limit for a slow
    // machine.
    QVERIFY(fired.wait(10000));
    QCOMPARE(fired.size(), 1);
    QVERIFY(scheduler.isActive());
    // After firing, the scheduler must pick tomorrow and not the same moment again, even though it
    // has barely passed.
    QCOMPARE(scheduler.nextScheduledTime(), QDateTime(soon.date().addDays(1), soon.time()));
    // The 50 ms of slack allow for a timer that fires slightly early.
    QVERIFY(scheduler.lastRunTime() >= soon.addMSecs(-50));
}

QTEST_MAIN(TestScheduler)
#include "tst_scheduler.moc"
