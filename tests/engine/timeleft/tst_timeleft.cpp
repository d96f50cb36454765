// The time left of a run, estimated from the rate of the last seconds: a
// story of a run that indexes first and then uploads a large file, and a
// table of the rules around it (warm-up, pauses, a finished run).
#include <QtTest>

#include "engine/controllers/synccontroller.h"
#include "foundation/utils/timeleftestimate.h"

class TestTimeLeft : public QObject
{
    Q_OBJECT

private slots:
    void slowStartThenSteadyUpload();
    void rules_data();
    void rules();
    void pauseNeitherSlowsNorCounts();
};

void TestTimeLeft::slowStartThenSteadyUpload()
{
    // 204 MB in a run that indexes for 30 s, moves the 322 kB of a few small
    // files, then uploads at 2 MB/s: under two minutes of transfer in all.
    const qint64 total = 204LL * 1000 * 1000;
    const qint64 rate = 2LL * 1000 * 1000;
    TimeLeftEstimate estimate;
    qint64 completed = 0;
    qint64 elapsed = 0;
    for (; elapsed < 30; ++elapsed) {
        estimate.sample(completed, total);
        QCOMPARE(estimate.secondsLeft(), qint64(-1));
    }
    completed = 322LL * 1000;
    estimate.sample(completed, total);
    ++elapsed;
    // The whole-run average said well over an hour at this point.
    QVERIFY(SyncController::secondsLeft(elapsed, total, completed) > 3600);
    // Nothing rather than a wild figure in the first seconds of the rate.
    QCOMPARE(estimate.secondsLeft(), qint64(-1));

    int shown = 0;
    while (completed < total) {
        completed = qMin(total, completed + rate);
        ++elapsed;
        estimate.sample(completed, total);
        const qint64 left = estimate.secondsLeft();
        const qint64 truth = (total - completed + rate - 1) / rate;
        if (left < 0)
            continue;
        ++shown;
        // Once shown, the figure is within 20% (or two seconds) of the truth
        // and never in hours.
        QVERIFY2(qAbs(left - truth) <= qMax<qint64>(2, truth / 5),
                 qPrintable(QStringLiteral("at %1 s: %2 shown, %3 true").arg(elapsed).arg(left).arg(truth)));
    }
    QVERIFY(shown > 80);
    QCOMPARE(estimate.secondsLeft(), qint64(0));
}

void TestTimeLeft::rules_data()
{
    QTest::addColumn<QList<qint64>>("completed"); // one value per second
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("left");
    using L = QList<qint64>;
    QTest::newRow("first second") << L{0} << qint64(1000) << qint64(-1);
    QTest::newRow("four moving seconds are too few") << L{0, 10, 20, 30, 40} << qint64(1000) << qint64(-1);
    QTest::newRow("five moving seconds at 10 B/s") << L{0, 10, 20, 30, 40, 50} << qint64(1000) << qint64(95);
    QTest::newRow("idle seconds before the bytes do not count")
        << L{0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 40, 50} << qint64(1000) << qint64(95);
    QTest::newRow("everything done") << L{0, 500, 1000} << qint64(1000) << qint64(0);
    QTest::newRow("the rate follows a slow-down")
        << L{0, 100, 200, 300, 400, 500, 510, 520, 530, 540, 550, 560, 570, 580, 590, 600, 610, 620, 630, 640, 650}
        << qint64(1650) << qint64(-2); // checked below: far nearer 100 s than 10 s
}

void TestTimeLeft::rules()
{
    QFETCH(QList<qint64>, completed);
    QFETCH(qint64, total);
    QFETCH(qint64, left);
    TimeLeftEstimate estimate;
    for (qint64 c : completed)
        estimate.sample(c, total);
    if (left == -2) {
        // 1000 B left at 10 B/s now, at 100 B/s a while ago.
        QVERIFY2(estimate.secondsLeft() > 60 && estimate.secondsLeft() <= 100,
                 qPrintable(QString::number(estimate.secondsLeft())));
        return;
    }
    QCOMPARE(estimate.secondsLeft(), left);
}

void TestTimeLeft::pauseNeitherSlowsNorCounts()
{
    TimeLeftEstimate estimate;
    for (qint64 c = 0; c <= 600; c += 100)
        estimate.sample(c, 2000);
    QCOMPARE(estimate.secondsLeft(), qint64(14));
    // A minute of pause, then the run goes on where it stood.
    for (int i = 0; i < 60; ++i)
        estimate.skip();
    estimate.sample(600, 2000);
    QCOMPARE(estimate.secondsLeft(), qint64(14));
    estimate.sample(700, 2000);
    QCOMPARE(estimate.secondsLeft(), qint64(13));
}

QTEST_GUILESS_MAIN(TestTimeLeft)
#include "tst_timeleft.moc"
