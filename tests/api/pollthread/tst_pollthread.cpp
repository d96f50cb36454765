// The reachability check against the emulated web site's "/v1/alive".

#include "api/pollthread.h"
#include "api/servicesite.h"
#include "quorvelemulator.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

static constexpr int kTick = 250; // ms between checks

class TestPollThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void reportsOnlyChanges_data();
    void reportsOnlyChanges();
    void slowAnswerCountsAsDown();
    void otherFailureAsksForUp();
    void runsOnItsOwnThread();
    void siteOfApiRoot_data();
    void siteOfApiRoot();
    void checksTheServerOfApiRoot();

private:
    std::unique_ptr<PollThread> newPoll(int tick = kTick);
    int alivePolls() const { return emu.requestCount(QStringLiteral("alive")); }

    QuorvelEmulator emu;
};

void TestPollThread::initTestCase()
{
    QVERIFY(emu.start());
}

void TestPollThread::init()
{
    emu.clearFaults();
    emu.clearRequests();
}

std::unique_ptr<PollThread> TestPollThread::newPoll(int tick)
{
    std::unique_ptr<PollThread> poll(new PollThread);
    poll->setHost(emu.webSiteUrl().authority());
    // Long enough that a busy machine still answers within one tick: an
    // answer later than a tick counts as down, which would add reports.
    poll->setInterval(tick);
    return poll;
}

void TestPollThread::reportsOnlyChanges_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("server error") << 500;
    QTest::newRow("redirect") << 302;
    QTest::newRow("not found") << 404;
}

void TestPollThread::reportsOnlyChanges()
{
    QFETCH(int, status);
    auto poll = newPoll();
    QSignalSpy down(poll.get(), &PollThread::ConnectionDown);
    QSignalSpy up(poll.get(), &PollThread::ConnectionUp);
    poll->StartPoll();

    // Answers while reachable report nothing.
    QTRY_VERIFY(alivePolls() >= 2);
    QCOMPARE(down.size(), 0);
    QCOMPARE(up.size(), 0);

    // Three failed checks report down once.
    emu.failNext(QStringLiteral("alive"), 3, status);
    QTRY_COMPARE(down.size(), 1);
    const int failedFrom = alivePolls();
    QTRY_VERIFY(alivePolls() >= failedFrom + 3);
    QCOMPARE(down.size(), 1);
    // The first good answer after them reports up, once.
    QTRY_COMPARE(up.size(), 1);
    const int upAt = alivePolls();
    QTRY_VERIFY(alivePolls() >= upAt + 2);
    QCOMPARE(up.size(), 1);
    QCOMPARE(down.size(), 1);
    // Nothing but the plain GET: no credentials, no client headers.
    const QuorvelEmulator::Request sent = emu.requests().last();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.path, QByteArray("/v1/alive"));
    for (const auto& header : sent.headers) {
        QVERIFY(header.first.toLower() != "authorization");
        QVERIFY(header.first.toLower() != "x-client-id");
    }
}

void TestPollThread::slowAnswerCountsAsDown()
{
    auto poll = newPoll();
    poll->setInterval(kTick);
    QSignalSpy down(poll.get(), &PollThread::ConnectionDown);
    QSignalSpy up(poll.get(), &PollThread::ConnectionUp);
    QSignalSpy asked(poll.get(), &PollThread::PollNow);
    // The first check is answered only after three more ticks.
    emu.delayNext(QStringLiteral("alive"), 1, kTick * 3 + kTick / 2);
    poll->StartPoll();

    QTRY_COMPARE(down.size(), 1);
    QCOMPARE(asked.size(), 1);
    QTRY_COMPARE(up.size(), 1);
    QCOMPARE(down.size(), 1);
    // No second request while the first was open: one PollNow per request.
    QTRY_VERIFY(alivePolls() >= 2);
    QCOMPARE(asked.size(), alivePolls());
}

void TestPollThread::otherFailureAsksForUp()
{
    auto poll = newPoll();
    QSignalSpy down(poll.get(), &PollThread::ConnectionDown);
    QSignalSpy up(poll.get(), &PollThread::ConnectionUp);
    poll->StartPoll();
    QTRY_VERIFY(alivePolls() >= 1);
    poll->syncRequestFailed();
    QTRY_COMPARE(up.size(), 1);
    QCOMPARE(down.size(), 0);
}

void TestPollThread::runsOnItsOwnThread()
{
    QThread thread;
    PollThread* poll = new PollThread;
    poll->setHost(emu.webSiteUrl().authority());
    poll->setInterval(kTick);
    poll->moveToThread(&thread);
    connect(&thread, &QThread::finished, poll, &QObject::deleteLater);
    QSignalSpy down(poll, &PollThread::ConnectionDown);
    QSignalSpy up(poll, &PollThread::ConnectionUp);
    thread.start();
    QMetaObject::invokeMethod(poll, "StartPoll", Qt::QueuedConnection);

    emu.failNext(QStringLiteral("alive"), 1, 500);
    QTRY_COMPARE(down.size(), 1);
    QTRY_COMPARE(up.size(), 1);
    thread.quit();
    QVERIFY(thread.wait(5000));
}

void TestPollThread::siteOfApiRoot_data()
{
    QTest::addColumn<QString>("apiRoot");
    QTest::addColumn<QString>("webSiteRoot");
    QTest::addColumn<QString>("aliveUrl");
    const QString publicSite = QStringLiteral("https://www.quorvel.example/");
    const QString publicAlive = QStringLiteral("http://www.quorvel.example/v1/alive");
    // The service's own API roots go with its public web site, checked over
    // plain HTTP.
    QTest::newRow("service") << "https://api.quorvel.example/v1/" << publicSite << publicAlive;
    QTest::newRow("service without TLS") << "http://api.quorvel.example/v1/" << publicSite << publicAlive;
    QTest::newRow("test server") << "http://test-api.quorvel.example/v1/" << publicSite << publicAlive;
    QTest::newRow("development server") << "http://dev-api.quorvel.example/v1/" << publicSite << publicAlive;
    QTest::newRow("no address") << "not an address" << publicSite << publicAlive;
    // Any other server is its own web site, over its own scheme; user
    // information in the root never goes along.
    QTest::newRow("other server") << "https://127.0.0.1:8443/v1/" << "https://127.0.0.1:8443/"
                                  << "https://127.0.0.1:8443/v1/alive";
    QTest::newRow("plain server") << "http://user:secret@sync.example.org:8080/v1/"
                                  << "http://sync.example.org:8080/" << "http://sync.example.org:8080/v1/alive";
    QTest::newRow("IPv6") << "https://[::1]:9000/v1/" << "https://[::1]:9000/" << "https://[::1]:9000/v1/alive";
}

void TestPollThread::siteOfApiRoot()
{
    QFETCH(QString, apiRoot);
    QFETCH(QString, webSiteRoot);
    QFETCH(QString, aliveUrl);
    QCOMPARE(ServiceSite::webSiteRoot(apiRoot), webSiteRoot);
    QCOMPARE(ServiceSite::aliveUrl(apiRoot).toString(), aliveUrl);
}

void TestPollThread::checksTheServerOfApiRoot()
{
    // Pointed at the emulator's API root, the check reaches the emulator
    // (over HTTPS, as its API) and reports its failures.
    // Each check sets up a TLS connection of its own: on a machine busy with
    // the rest of the suite that took longer than the plain checks' tick,
    // and the answer counted as down.
    const int tlsTick = 2000;
    emu.trustCaInThisProcess();
    auto poll = newPoll(tlsTick);
    poll->setUrl(ServiceSite::aliveUrl(emu.baseUrl().toString()));
    QSignalSpy down(poll.get(), &PollThread::ConnectionDown);
    QSignalSpy up(poll.get(), &PollThread::ConnectionUp);
    poll->StartPoll();
    QTRY_VERIFY_WITH_TIMEOUT(alivePolls() >= 2, 10 * tlsTick);
    QCOMPARE(down.size(), 0);
    emu.failNext(QStringLiteral("alive"), 1, 503);
    QTRY_COMPARE_WITH_TIMEOUT(down.size(), 1, 10 * tlsTick);
    QTRY_COMPARE_WITH_TIMEOUT(up.size(), 1, 10 * tlsTick);
}

QTEST_MAIN(TestPollThread)
#include "tst_pollthread.moc"
