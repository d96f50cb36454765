// The time left of a run, estimated from what the last seconds moved and
// what that took: a story of a run that indexes first and then uploads a
// large file, a table of the rules around it (warm-up, pauses, a finished
// run), and a table of whole runs with known totals on a simulated clock.
#include <QtTest>

#include "engine/controllers/synccontroller.h"
#include "foundation/utils/timeleftestimate.h"

#include <QList>

class TestTimeLeft : public QObject
{
    Q_OBJECT

private slots:
    void slowStartThenSteadyUpload();
    void rules_data();
    void rules();
    void pauseNeitherSlowsNorCounts();
    void speedFigures();
    void runsWithKnownTotals_data();
    void runsWithKnownTotals();
};

namespace {

// One kind of item in a simulated run: how many, their sizes (cycling
// through the list), what each costs besides its bytes (requests, answers,
// the database), and whether its bytes are reported as they go (a large
// transfer) or only when it is done (a small file, sent whole).
struct Items
{
    int count;
    QList<qint64> sizes;
    double overheadSeconds;
    bool reportsAsItGoes;
};

// A run as the controller counts it, second by second: the bytes done (the
// running transfer's part included where it reports as it goes) and the
// items ended, at rate bytes per second.
class SimulatedRun
{
public:
    SimulatedRun(const QList<Items>& kinds, double rate)
    {
        for (const Items& kind : kinds) {
            for (int i = 0; i < kind.count; ++i) {
                const qint64 size = kind.sizes.at(i % kind.sizes.size());
                Item item{ size, m_seconds, 0, kind.reportsAsItGoes };
                m_seconds += kind.overheadSeconds;
                item.bytesFrom = m_seconds;
                m_seconds += double(size) / rate;
                m_items.append(item);
                m_bytes += size;
            }
        }
        m_rate = rate;
    }

    double seconds() const { return m_seconds; }
    qint64 bytes() const { return m_bytes; }
    qint64 items() const { return m_items.size(); }

    // What the counters hold at second t.
    void at(double t, qint64* completed, qint64* itemsDone, double* rateNow) const
    {
        *completed = 0;
        *itemsDone = 0;
        *rateNow = 0;
        for (const Item& item : m_items) {
            const double end = item.bytesFrom + double(item.size) / m_rate;
            if (end <= t) {
                *completed += item.size;
                ++*itemsDone;
            } else {
                if (item.reportsAsItGoes && t > item.bytesFrom) {
                    *completed += qint64((t - item.bytesFrom) * m_rate);
                    *rateNow = m_rate;
                }
                break;
            }
        }
    }

private:
    struct Item
    {
        qint64 size;
        double start;
        double bytesFrom;
        bool reportsAsItGoes;
    };
    QList<Item> m_items;
    double m_seconds = 0;
    qint64 m_bytes = 0;
    double m_rate = 1;
};

} // namespace

Q_DECLARE_METATYPE(Items)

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

// The speed shown: none (not "0 B/s") before a whole second of moving
// bytes was seen, then the bytes of the last seconds over their time, a
// second without bytes lowering it but not to nothing at once.
void TestTimeLeft::speedFigures()
{
    TimeLeftEstimate estimate;
    QCOMPARE(estimate.bytesPerSecond(), qint64(-1));
    estimate.sample(0, 10000);
    estimate.sample(0, 10000); // listing, nothing moves yet
    QCOMPARE(estimate.bytesPerSecond(), qint64(-1));
    estimate.sample(120, 10000); // the first bytes: part of a second
    QCOMPARE(estimate.bytesPerSecond(), qint64(-1));
    estimate.sample(420, 10000);
    QCOMPARE(estimate.bytesPerSecond(), qint64(300));
    estimate.sample(720, 10000);
    estimate.sample(1020, 10000);
    QCOMPARE(estimate.bytesPerSecond(), qint64(300));
    estimate.sample(1020, 10000); // a second waiting for an answer
    QVERIFY(estimate.bytesPerSecond() > 100 && estimate.bytesPerSecond() < 300);
    // Items that end count their bytes too.
    TimeLeftEstimate items;
    items.sample(0, 100000, 0, 100);
    items.sample(4000, 100000, 4, 100);
    for (int second = 2; second <= 6; ++second)
        items.sample(second * 5000 - 1000, 100000, second * 5 - 1, 100);
    QCOMPARE(items.bytesPerSecond(), qint64(5000));
}

void TestTimeLeft::runsWithKnownTotals_data()
{
    QTest::addColumn<QList<Items>>("kinds");
    QTest::addColumn<double>("rate");
    // Seconds without a figure at most: the warm-up, and the seconds in
    // which nothing the run did so far tells what the work left will take:
    // small files ended and a large one is left (its bytes have not flowed
    // yet; a figure from the small files said 6 minutes for 8 seconds), or
    // a large file goes and many small ones are left (none has ended yet).
    QTest::addColumn<int>("unshown");
    const QList<qint64> small{ 4096, 8192, 6000, 5120, 7000 };
    const double fast = 50e6;
    const double limit = 2048000; // 2,000 kB/s
    QTest::newRow("small files only") << QList<Items>{ { 6000, small, 0.02, false } } << fast << 8;
    QTest::newRow("one large file") << QList<Items>{ { 1, { 2000LL * 1000 * 1000 }, 0.05, true } } << fast << 8;
    QTest::newRow("small files, then a large one")
        << QList<Items>{ { 3000, small, 0.02, false }, { 1, { 400LL * 1000 * 1000 }, 0.05, true } } << fast << 64;
    QTest::newRow("a large file, then small ones")
        << QList<Items>{ { 1, { 600LL * 1000 * 1000 }, 0.05, true }, { 2500, small, 0.02, false } } << fast << 20;
    QTest::newRow("small files at a limit")
        << QList<Items>{ { 2000, { 40960, 30000, 51200 }, 0.02, false } } << limit << 8;
    QTest::newRow("small files, then a large one, at a limit")
        << QList<Items>{ { 2000, { 40960, 30000, 51200 }, 0.02, false }, { 1, { 100LL * 1000 * 1000 }, 0.05, true } }
        << limit << 85;
    QTest::newRow("mid-size files at a limit")
        << QList<Items>{ { 60, { 3 * 1048576, 5 * 1048576 }, 0.1, true } } << limit << 10;
}

// Each second of a run with known totals: once a figure is shown it is
// within 20% (or two seconds) of the time really left, and it is shown for
// all but a few seconds (see the column);
// the speed is not shown before it was measured, never as 0 while bytes
// move, and follows the rate of a large transfer within 20%.
void TestTimeLeft::runsWithKnownTotals()
{
    QFETCH(QList<Items>, kinds);
    QFETCH(double, rate);
    QFETCH(int, unshown);
    const SimulatedRun run(kinds, rate);
    TimeLeftEstimate estimate;
    int shown = 0;
    int seconds = 0;
    double largeSince = -1;
    for (int t = 0; t <= int(run.seconds()) + 1; ++t) {
        qint64 completed;
        qint64 done;
        double rateNow;
        run.at(t, &completed, &done, &rateNow);
        estimate.sample(completed, run.bytes(), done, run.items());
        ++seconds;
        const double truth = qMax(0.0, run.seconds() - t);
        const qint64 left = estimate.secondsLeft();
        const QString where = QStringLiteral("at %1 s of %2: ").arg(t).arg(run.seconds(), 0, 'f', 1);
        if (left >= 0) {
            ++shown;
            QVERIFY2(qAbs(double(left) - truth) <= qMax(2.0, truth / 5),
                     qPrintable(where + QStringLiteral("%1 s shown, %2 s left").arg(left).arg(truth, 0, 'f', 1)));
        }
        const qint64 speed = estimate.bytesPerSecond();
        if (t == 0)
            QCOMPARE(speed, qint64(-1));
        else if (t > 1 && completed < run.bytes())
            QVERIFY2(speed > 0, qPrintable(where + QStringLiteral("the speed reads %1").arg(speed)));
        if (rateNow > 0 && largeSince < 0)
            largeSince = t;
        if (rateNow <= 0)
            largeSince = -1;
        if (largeSince >= 0 && t - largeSince >= 4)
            QVERIFY2(qAbs(double(speed) - rateNow) <= rateNow / 5,
                     qPrintable(where + QStringLiteral("the speed reads %1 B/s, bytes move at %2")
                                            .arg(speed).arg(rateNow, 0, 'f', 0)));
    }
    QVERIFY2(shown >= seconds - unshown,
             qPrintable(QStringLiteral("a figure in %1 of %2 seconds").arg(shown).arg(seconds)));
    QCOMPARE(estimate.secondsLeft(), qint64(0));
}

QTEST_GUILESS_MAIN(TestTimeLeft)
#include "tst_timeleft.moc"
