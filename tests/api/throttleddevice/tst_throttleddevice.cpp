#include "api/throttleddevice.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <limits>

namespace {

QByteArray framed(const QByteArray& kBoundary, const QByteArray& fileName, const QByteArray& content)
{
    return "--" + kBoundary + "\r\n"
           + "Content-Disposition: form-data; name=\"Filedata\"; filename=\"" + fileName + "\"\r\n"
           + "Content-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" + kBoundary
           + "--\r\n";
}

QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Reads until the device reports the end of its stream, with a bound so that
// a device that never ends fails the test instead of hanging it.
QByteArray drain(QIODevice& device, int chunk = 16384)
{
    QByteArray all;
    for (int guard = 0; guard < 100000; ++guard) {
        QByteArray block(chunk, '\0');
        const qint64 n = device.read(block.data(), chunk);
        if (n < 0)
            break;
        all.append(block.constData(), int(n));
        if (n == 0 && device.atEnd())
            break;
    }
    return all;
}

} // namespace

class TestThrottledDevice : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write fixture %s", qPrintable(path));
        return path;
    }

private slots:
    void framingSizeAndChecksum_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("startOffset");

        QByteArray big(70000, '\0');
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7 + 3);
        QTest::newRow("three bytes") << QStringLiteral("a.txt") << QByteArray("abc") << qint64(0);
        QTest::newRow("empty file") << QStringLiteral("empty.bin") << QByteArray() << qint64(0);
        QTest::newRow("non-ascii name") << QStringLiteral("Grüße – 日本.txt") << QByteArray("x\r\ny")
                                        << qint64(0);
        QTest::newRow("several reads") << QStringLiteral("big.bin") << big << qint64(0);
        QTest::newRow("start offset") << QStringLiteral("resume.bin") << big << qint64(40000);
    }

    void framingSizeAndChecksum()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(qint64, startOffset);

        const QString path = writeFile(QStringLiteral("f_") + QString::number(content.size()), content);
        ThrottledDevice device(path, fileName);
        device.setStartOffset(startOffset);
        device.setSpeedLimit(0, true);
        QVERIFY(device.open(QIODevice::ReadOnly));
        device.close(); // the uploads close the file at once; reads reopen it

        const QByteArray expected = framed(device.multipartBoundary(), ThrottledDevice::quotedFileName(fileName),
                                             content.mid(int(startOffset)));
        QCOMPARE(device.size(), qint64(expected.size()));
        const QByteArray got = drain(device);
        QCOMPARE(got, expected);
        QVERIFY(device.atEnd());
        QCOMPARE(device.pos(), device.size());
        char byte;
        QCOMPARE(device.read(&byte, 1), qint64(-1));
        QCOMPARE(device.checksum(), md5(content.mid(int(startOffset))));
    }

    void aThreeByteFileIsOneHundredFiftyBytes()
    {
        const QString path = writeFile(QStringLiteral("a.txt"), "abc");
        ThrottledDevice device(path, QStringLiteral("a.txt"));
        // The framing of the old fixed 13-byte boundary, grown by the
        // longer boundary each device now has, in both of its places.
        const qint64 longer = device.multipartBoundary().size() - 13;
        QCOMPARE(device.size(), qint64(126 + 3 + 21) + 2 * longer);
    }

    // The network access manager rewinds the body to send it again (after
    // an authentication challenge, for one): the same bytes must go out, and
    // the checksum must still be the file's.
    void rewindResendsTheSameBytes()
    {
        const QByteArray content("the quick brown fox");
        const QString path = writeFile(QStringLiteral("fox.txt"), content);
        ThrottledDevice device(path, QStringLiteral("fox.txt"));
        device.setSpeedLimit(0, true);
        QVERIFY(device.open(QIODevice::ReadOnly));
        device.close();
        const QByteArray first = drain(device);
        QVERIFY(device.seek(0));
        QCOMPARE(drain(device), first);
        QVERIFY(device.reset());
        QCOMPARE(drain(device), first);
        QCOMPARE(device.checksum(), md5(content));
    }

    void abortedDeviceFailsReadsAndSeeks()
    {
        const QString path = writeFile(QStringLiteral("abort.txt"), "data");
        ThrottledDevice device(path, QStringLiteral("abort.txt"));
        device.setSpeedLimit(0, true);
        QVERIFY(device.open(QIODevice::ReadOnly));
        device.abort();
        char buffer[64];
        QCOMPARE(device.read(buffer, sizeof buffer), qint64(-1));
        QVERIFY(!device.seek(0));
    }

    void fileRemovedDuringUploadFailsTheBody()
    {
        const QString path = writeFile(QStringLiteral("gone.txt"), QByteArray(5000, 'g'));
        ThrottledDevice device(path, QStringLiteral("gone.txt"));
        device.setSpeedLimit(0, true);
        QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        device.close();
        const qint64 prefix = 129 + device.multipartBoundary().size() - 13;
        QByteArray head(int(prefix) + 100, '\0');
        QCOMPARE(device.read(head.data(), prefix), prefix); // the prefix
        QCOMPARE(device.read(head.data(), 100), qint64(100)); // file bytes
        QVERIFY(QFile::remove(path));
        QByteArray rest(16384, '\0');
        QCOMPARE(device.read(rest.data(), rest.size()), qint64(-1));
    }

    void cannotOpenAMissingFile()
    {
        ThrottledDevice device(dir.filePath(QStringLiteral("missing")), QStringLiteral("missing"));
        QVERIFY(!device.open(QIODevice::ReadOnly));
        QVERIFY(!device.fileLastModified().isValid());
    }

    // A fresh device lets the first KiB out at once and then waits for a
    // tick; with 1000 bytes/s a 50 ms tick grants a few dozen bytes. What one
    // read leaves of a grant is there for the next read until the next tick.
    void allowanceIsGrantedByTicks()
    {
        const QString path = writeFile(QStringLiteral("slow.bin"), QByteArray(100000, 's'));
        ThrottledDevice device(path, QStringLiteral("slow.bin"));
        device.setSpeedLimit(1000, false);
        QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        device.close();
        QSignalSpy ready(&device, &QIODevice::readyRead);

        QByteArray buffer(16384, '\0');
        // The prefix (108 + boundary + 8 bytes) is a region of its own ...
        const qint64 prefix = 116 + device.multipartBoundary().size();
        QCOMPARE(device.read(buffer.data(), buffer.size()), prefix);
        // ... and the rest of the first KiB follows from the file.
        QCOMPARE(device.read(buffer.data(), buffer.size()), 1024 - prefix);
        QCOMPARE(device.read(buffer.data(), buffer.size()), qint64(0));
        QVERIFY(ready.wait(1000));
        const qint64 granted = device.read(buffer.data(), buffer.size());
        QVERIFY2(granted >= 50 && granted <= 1000, qPrintable(QString::number(granted)));
        QCOMPARE(device.read(buffer.data(), buffer.size()), qint64(0));
    }

    // A high limit must hold too: one tick's grant is larger than one read.
    void grantLargerThanOneReadIsNotLost()
    {
        const QString path = writeFile(QStringLiteral("fast.bin"), QByteArray(200000, 'f'));
        ThrottledDevice device(path, QStringLiteral("fast.bin"));
        device.setSpeedLimit(10000000, false); // 500000 bytes per 50 ms tick
        QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        device.close();
        QSignalSpy ready(&device, &QIODevice::readyRead);
        QByteArray buffer(4096, '\0');
        while (device.read(buffer.data(), buffer.size()) > 0) {
        }
        QVERIFY(ready.wait(1000));
        qint64 total = 0;
        qint64 n;
        while ((n = device.read(buffer.data(), buffer.size())) > 0)
            total += n;
        QVERIFY2(total > 100000, qPrintable(QString::number(total)));
    }

    // Over a simulated clock whose ticks come a little late and off the
    // millisecond (as timers do), the bytes granted add up to the limit
    // times the time, to the byte but for the first allowance; a reader
    // that takes everything it is granted.
    void grantsMatchTheLimitOverASimulatedClock_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("tickNanoseconds");
        QTest::addColumn<qint64>("jitterNanoseconds");
        QTest::newRow("1 MB/s, ticks of 50.7 ms") << qint64(1000000) << qint64(50700000) << qint64(0);
        QTest::newRow("5 MB/s, ticks of 50.3 ms") << qint64(5000000) << qint64(50300000) << qint64(0);
        QTest::newRow("5 MB/s, jittered ticks") << qint64(5000000) << qint64(50000000)
                                                << qint64(1900000);
        QTest::newRow("333 B/s, ticks of 50.9 ms") << qint64(333) << qint64(50900000) << qint64(0);
    }

    void grantsMatchTheLimitOverASimulatedClock()
    {
        QFETCH(qint64, rate);
        QFETCH(qint64, tickNanoseconds);
        QFETCH(qint64, jitterNanoseconds);
        qint64 now = 0;
        ReadAllowance allowance;
        allowance.setClock([&now]() { return now; });
        allowance.setSpeedLimit(rate, false);
        const qint64 first = allowance.grant(std::numeric_limits<qint64>::max());
        allowance.spend(first);
        qint64 granted = 0;
        const qint64 seconds = 60;
        for (int tick = 0; now < seconds * 1000000000LL; ++tick) {
            now += tickNanoseconds + (tick % 7) * jitterNanoseconds / 6;
            allowance.refill();
            const qint64 n = allowance.grant(std::numeric_limits<qint64>::max());
            allowance.spend(n);
            granted += n;
        }
        const qint64 expected = rate * now / 1000000000LL;
        QVERIFY2(qAbs(granted - expected) <= 1,
                 qPrintable(QStringLiteral("granted %1 over %2 ns, the limit allows %3")
                                    .arg(granted).arg(now).arg(expected)));
    }

    // A reader as the network layer is: it reads until a read gives
    // nothing, then waits for the device's tick, whose time the allowance
    // chooses. On a simulated clock, the body must be done when the limit
    // has earned its last byte (the tick comes at most a millisecond
    // later, and a late timer adds its lateness), never sooner than the
    // limit allows, and without a tick per millisecond on the way.
    void lastBytesDoNotWaitOutATick_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("body");
        QTest::addColumn<qint64>("readSize");
        QTest::addColumn<qint64>("lateNanoseconds");
        QTest::newRow("a small file's body at 5000 kB/s") << qint64(5120000) << qint64(2240) << qint64(1024)
                                                          << qint64(0);
        QTest::newRow("a 1 MiB segment at 1000 kB/s") << qint64(1024000) << qint64(1048576) << qint64(16384)
                                                      << qint64(0);
        QTest::newRow("a 1 MiB segment at 5000 kB/s, late timers") << qint64(5120000) << qint64(1048576)
                                                                   << qint64(16384) << qint64(700000);
        QTest::newRow("10 MB at 333 kB/s, late timers") << qint64(340992) << qint64(10000000) << qint64(16384)
                                                        << qint64(1300000);
    }

    void lastBytesDoNotWaitOutATick()
    {
        QFETCH(qint64, rate);
        QFETCH(qint64, body);
        QFETCH(qint64, readSize);
        QFETCH(qint64, lateNanoseconds);
        qint64 now = 0;
        ReadAllowance allowance;
        allowance.setClock([&now]() { return now; });
        allowance.setSpeedLimit(rate, false);
        const qint64 first = allowance.grant(body);
        allowance.spend(first);
        qint64 delivered = first;
        int ticks = 0;
        while (delivered < body && ticks < 1000000) {
            now += allowance.nextTickMsecs(body - delivered) * 1000000 + lateNanoseconds;
            ++ticks;
            allowance.refill();
            for (qint64 n; (n = allowance.grant(qMin(readSize, body - delivered))) > 0;) {
                allowance.spend(n);
                delivered += n;
            }
            const qint64 earned = first + rate * now / 1000000000LL;
            QVERIFY2(delivered <= earned, qPrintable(QStringLiteral("%1 bytes by %2 ns; the limit allows %3")
                                                             .arg(delivered).arg(now).arg(earned)));
        }
        QCOMPARE(delivered, body);
        const qint64 due = ((body - first) * 1000000000LL + rate - 1) / rate;
        const qint64 slack = 1000000 + lateNanoseconds;
        QVERIFY2(now <= due + slack, qPrintable(QStringLiteral("done at %1 ns; the limit had earned the body at %2 ns")
                                                        .arg(now).arg(due)));
        // Whole ticks on the way, a short one or two at the end.
        const qint64 wholeTicks = due / 50000000;
        QVERIFY2(ticks <= wholeTicks + 3, qPrintable(QStringLiteral("%1 ticks for %2 of whole ticks")
                                                             .arg(ticks).arg(wholeTicks)));
    }

    // A segmented upload as the upload manager sends it (each segment's
    // allowance begins with what the upload's pace grants; a reader takes
    // everything it is granted, tick by tick; an answer and a new
    // connection between segments) stands still for a while: paused by the
    // user in the middle of a segment, which is then sent again from its
    // first byte, or cut off between two segments until the connection is
    // back. From the first byte after it goes on, the bytes granted in any
    // ten seconds are what the limit allows in ten seconds (within 1%): the
    // time it stood still is no credit.
    void limitHoldsAfterTheUploadStoodStill_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("stillSeconds");
        QTest::addColumn<bool>("midSegment");
        QTest::newRow("paused 19 s at 2000 kB/s") << qint64(2048000) << qint64(19) << true;
        QTest::newRow("paused 60 s at 250 kB/s") << qint64(256000) << qint64(60) << true;
        QTest::newRow("reconnected after 8 s at 5000 kB/s") << qint64(5120000) << qint64(8) << false;
    }

    void limitHoldsAfterTheUploadStoodStill()
    {
        QFETCH(qint64, rate);
        QFETCH(qint64, stillSeconds);
        QFETCH(bool, midSegment);
        const qint64 second = 1000000000LL;
        const qint64 segment = 1048576;
        const qint64 answer = 40000000;   // the segment's answer and the next connection
        const qint64 lateTimer = 300000;  // every tick comes a little late
        const qint64 window = 10 * second;
        const qint64 stopAt = 10 * second;
        const qint64 after = 60 * second; // simulated time after the upload went on

        qint64 now = 0;
        const auto clock = [&now]() { return now; };
        SendingPace pace;
        pace.setClock(clock);
        QVector<QPair<qint64, qint64>> grants; // (time, bytes)
        qint64 position = 0;
        qint64 wentOnAt = -1;
        while (wentOnAt < 0 || now < wentOnAt + after) {
            if (wentOnAt < 0 && !midSegment && now >= stopAt) {
                now += stillSeconds * second;
                pace.interrupt();
                wentOnAt = now;
            }
            ReadAllowance allowance;
            allowance.setClock(clock);
            allowance.setSpeedLimit(rate, false);
            allowance.setFirstAllowance(pace.firstAllowance(rate, position));
            qint64 sent = 0;
            const auto take = [&]() {
                const qint64 n = allowance.grant(segment - sent);
                allowance.spend(n);
                sent += n;
                if (n > 0)
                    grants.append({ now, n });
            };
            take();
            bool again = false;
            while (sent < segment) {
                if (wentOnAt < 0 && midSegment && now >= stopAt) {
                    now += stillSeconds * second;
                    pace.interrupt();
                    wentOnAt = now;
                    again = true;
                    break;
                }
                now += allowance.nextTickMsecs(segment - sent) * 1000000 + lateTimer;
                allowance.refill();
                take();
            }
            if (again)
                continue;
            position += segment;
            now += answer;
        }

        const qint64 allowed = rate * window / second;
        int windows = 0;
        for (qint64 start = wentOnAt; start + window <= now; start += 50000000) {
            qint64 bytes = 0;
            for (const auto& grant : qAsConst(grants)) {
                if (grant.first >= start && grant.first < start + window)
                    bytes += grant.second;
            }
            ++windows;
            QVERIFY2(qAbs(bytes - allowed) * 100 <= allowed,
                     qPrintable(QStringLiteral("%1 bytes in the ten seconds from %2 ms after it went on; "
                                               "the limit allows %3")
                                        .arg(bytes).arg((start - wentOnAt) / 1000000).arg(allowed)));
        }
        QVERIFY(windows > 900);
    }

    // The devices arm their tick by what is left of their body: the rest of
    // a small one comes after a millisecond, not after a whole tick.
    void devicesTickSoonerForTheirLastBytes()
    {
        QByteArray data(3000, 'd');
        DataThrottledDevice segment(nullptr, data.data(), 0, data.size(), 0, data.size(), "u", QByteArray(), 1, 1);
        segment.setSpeedLimit(5120000, false);
        QVERIFY(segment.open(QIODevice::ReadOnly | QIODevice::Unbuffered));

        const QString path = writeFile(QStringLiteral("small.bin"), QByteArray(1900, 's'));
        ThrottledDevice file(path, QStringLiteral("small.bin"));
        file.setSpeedLimit(5120000, false);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        file.close();

        for (QIODevice* device : { static_cast<QIODevice*>(&segment), static_cast<QIODevice*>(&file) }) {
            QSignalSpy ready(device, &QIODevice::readyRead);
            QByteArray buffer(16384, '\0');
            qint64 got = 0;
            for (qint64 n; (n = device->read(buffer.data(), buffer.size())) > 0;)
                got += n;
            QCOMPARE(got, qint64(1024));
            const auto* tick = device->findChild<QTimer*>();
            QVERIFY(tick);
            QVERIFY(tick->isActive());
            QVERIFY2(tick->interval() <= 1, qPrintable(QString::number(tick->interval())));
            QVERIFY(ready.wait(1000));
            for (qint64 n; (n = device->read(buffer.data(), buffer.size())) > 0;)
                got += n;
            QCOMPARE(got, device->size());
        }

        // A large body ticks at the usual pace.
        QByteArray large(1048576, 'l');
        DataThrottledDevice big(nullptr, large.data(), 0, large.size(), 0, large.size(), "u", QByteArray(), 1, 1);
        big.setSpeedLimit(5120000, false);
        QVERIFY(big.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QByteArray buffer(16384, '\0');
        while (big.read(buffer.data(), buffer.size()) > 0) {
        }
        const auto* tick = big.findChild<QTimer*>();
        QVERIFY(tick && tick->isActive());
        QCOMPARE(tick->interval(), 50);
    }

    void dataDeviceDeliversPrefixThenData()
    {
        QByteArray data(3000, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i);
        DataThrottledDevice device(nullptr, data.data(), 4096, data.size(), 0, 9000, "up-1",
                                   QByteArray("HEAD"), 0, 3);
        data.fill('x'); // the device keeps its own copy
        device.setSpeedLimit(0, true);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QCOMPARE(device.size(), qint64(4 + 3000));
        QCOMPARE(device.startPosition(), qint64(4096));
        QCOMPARE(device.totalSize(), qint64(9000));
        QCOMPARE(device.uploadId(), QByteArray("up-1"));

        QByteArray expected("HEAD");
        for (int i = 0; i < 3000; ++i)
            expected.append(char(i));
        QCOMPARE(drain(device), expected);
        QVERIFY(device.atEnd());

        // seek(0) is the base device's and does not rewind the delivery;
        // restart() does.
        device.seek(0);
        QVERIFY(device.atEnd());
        device.restart();
        QCOMPARE(device.pos(), qint64(0));
        QCOMPARE(drain(device), expected);
    }

    void dataDeviceAbortAndRestart()
    {
        char data[] = "segment";
        DataThrottledDevice device(nullptr, data, 0, 7, 0, 7, "u", QByteArray(), 1, 1);
        device.setSpeedLimit(0, true);
        QVERIFY(device.open(QIODevice::ReadOnly));
        device.abort();
        char buffer[16];
        QCOMPARE(device.read(buffer, sizeof buffer), qint64(-1));
        device.restart();
        QCOMPARE(drain(device), QByteArray("segment"));
    }
};

QTEST_MAIN(TestThrottledDevice)
#include "tst_throttleddevice.moc"
