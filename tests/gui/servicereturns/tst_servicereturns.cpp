// The service goes away in the middle of a large upload and comes back,
// again and again, with the moment of the cut and the length of the outage
// varied: after each return the window is online again and the file is in
// the cloud within 30 s. Each return is a new emulator on the same data
// folder and ports, as when the service's program is started again: what it
// held only in memory (upload sessions, tokens, connections) is gone.
// QUORVEL_SERVICE_RETURNS sets the number of returns (5 by default; 50 for
// the full figure, with QTEST_FUNCTION_TIMEOUT=3600000 when run alone),
// QUORVEL_SERVICE_RETURNS_SEED the timings' seed.

#include "../../support/windowsession.h"
#include "engine/controllers/synccontroller.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("return secret");
const qint64 kFileSize = qint64(40) * 1024 * 1024;
const int kWithinMs = 30000;

int envNumber(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

} // namespace

class TestServiceReturns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void returnsDuringLargeUploads();

private:
    bool startService();
    QString folderPath() const { return home.filePath(QStringLiteral("Documents/Quorvel")); }
    bool writeLarge(const QString& name, quint32 seed, QByteArray* md5);
    int segmentsAnswered() const;

    QTemporaryDir home;
    QTemporaryDir data;
    std::unique_ptr<QuorvelEmulator> emu;
    quint16 apiPort = 0;
    quint16 webPort = 0;
    std::unique_ptr<SyncManager> window;
    QString user;
};

bool TestServiceReturns::startService()
{
    // A new emulator: nothing of the last one's memory survives.
    emu.reset(new QuorvelEmulator);
    if (!emu->start(data.path(), apiPort, webPort))
        return false;
    apiPort = quint16(emu->baseUrl().port());
    webPort = quint16(emu->webSiteUrl().port());
    return true;
}

void TestServiceReturns::initTestCase()
{
    QVERIFY(home.isValid());
    QVERIFY(data.isValid());
    WindowSession::useFreshHome(home);
    QVERIFY(startService());
    emu->trustCaInThisProcess();
    user = QStringLiteral("sr%1").arg(QCoreApplication::applicationPid());
    emu->addAccount(user, kPassword, QStringLiteral("Service"), QStringLiteral("Returns"));
    window.reset(WindowSession::makeWindow(*emu));
    QVERIFY(WindowSession::firstSignIn(window.get(), user, kPassword));
    // Slow enough that the outage falls inside the upload: about 10 s for
    // the file.
    window->syncController()->setSpeedLimit(4000, false, false);
}

void TestServiceReturns::cleanupTestCase()
{
    window.reset();
    emu.reset();
}

bool TestServiceReturns::writeLarge(const QString& name, quint32 seed, QByteArray* md5)
{
    QFile file(QDir(folderPath()).filePath(name + QStringLiteral(".part")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator bytes(seed);
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray block(1024 * 1024, '\0');
    for (qint64 written = 0; written < kFileSize; written += block.size()) {
        bytes.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        hash.addData(block);
        if (file.write(block) != block.size())
            return false;
    }
    file.close();
    *md5 = hash.result().toHex();
    // Appears whole, as a program that saves through a temporary file does.
    return file.rename(QDir(folderPath()).filePath(name));
}

int TestServiceReturns::segmentsAnswered() const
{
    int count = 0;
    for (const QuorvelEmulator::Request& request : emu->requests()) {
        if (request.path.startsWith("/v1/upload/") && request.status != 0)
            ++count;
    }
    return count;
}

void TestServiceReturns::returnsDuringLargeUploads()
{
    const int returns = envNumber("QUORVEL_SERVICE_RETURNS", 5);
    const quint32 seed = quint32(envNumber("QUORVEL_SERVICE_RETURNS_SEED", 58));
    QRandomGenerator timing(seed);
    int stuck = 0;
    qint64 slowestMs = 0;
    for (int round = 1; round <= returns; ++round) {
        const QString name = QStringLiteral("large-%1.bin").arg(round);
        const QString cloud = QStringLiteral("vmos://Documents/Quorvel/") + name;
        QByteArray md5;
        QVERIFY(writeLarge(name, seed * 1000 + quint32(round), &md5));
        // The cut: after some segments (none: while the token is asked for
        // or the first segment goes), part-way into the next one.
        const int segments = int(timing.bounded(30));
        const int extraMs = int(timing.bounded(900));
        const int outageMs = 200 + int(timing.bounded(12000));
        emu->clearRequests();
        QVERIFY2(QTest::qWaitFor([&]() {
                     return segments == 0 ? emu->requestCount(QStringLiteral("/v1/users/")) > 0
                                          : segmentsAnswered() >= segments;
                 }, 60000),
                 qPrintable(QStringLiteral("round %1: the upload did not start").arg(round)));
        QTest::qWait(extraMs);
        emu->stop();
        QTest::qWait(outageMs);
        QVERIFY(startService());
        QElapsedTimer back;
        back.start();
        const bool arrived = QTest::qWaitFor([&]() {
            return window->runState() != Utility::StateOffline && emu->fileMd5(user, cloud) == md5;
        }, kWithinMs);
        const qint64 took = back.elapsed();
        // The wait's last look may come late, after a long event.
        const bool online = arrived && took <= kWithinMs;
        qInfo().noquote() << QStringLiteral("round %1: cut after %2 segments + %3 ms, out %4 ms: %5 in %6 ms")
                                 .arg(round).arg(segments).arg(extraMs).arg(outageMs)
                                 .arg(online ? QStringLiteral("online, file in the cloud")
                                             : QStringLiteral("STUCK"))
                                 .arg(took);
        if (!online) {
            ++stuck;
            // The next round starts from a window that is online again.
            QTest::qWaitFor([&]() {
                return window->runState() != Utility::StateOffline && emu->fileMd5(user, cloud) == md5;
            }, 120000);
        }
        slowestMs = qMax(slowestMs, took);
        QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
        QFile::remove(QDir(folderPath()).filePath(name));
    }
    qInfo().noquote() << QStringLiteral("%1 returns during large uploads, %2 stuck, slowest %3 ms")
                             .arg(returns).arg(stuck).arg(slowestMs);
    QCOMPARE(stuck, 0);
}

QTEST_MAIN(TestServiceReturns)
#include "tst_servicereturns.moc"
