// The long-poll change channel of the API client against the emulated
// service: registration, polling, what one answer reports, and how failures
// re-open the channel.

#include "../apioperations/emulatorsession.h"

#include "api/quorvelrequest.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"

#include <QPointer>
#include <QTcpServer>
#include <QtTest>

namespace {

// Everything the channel reported, in order, as short texts.
struct Recorder
{
    QStringList events;
    // The size each file change announced last, by name.
    QMap<QString, qint64> sizes;
    QList<WebShareInviteType> invites;

    explicit Recorder(QuorvelUnthreaded& client)
    {
        QObject::connect(&client, &QuorvelUnthreaded::remoteFileChanged, &client,
                         [this](CloudFileInfo* info) {
                             events << QStringLiteral("file %1 %2%3")
                                               .arg(info->action(), info->name(),
                                                    info->isFavorite() ? QStringLiteral(" fav")
                                                                       : QString());
                             sizes.insert(info->name(), info->size());
                             delete info;
                         });
        QObject::connect(&client, &QuorvelUnthreaded::remoteFolderChanged, &client,
                         [this](CloudFolder* folder) {
                             events << QStringLiteral("folder %1 %2%3")
                                               .arg(folder->action(), folder->name(),
                                                    folder->isFavorite() ? QStringLiteral(" fav")
                                                                         : QString());
                             delete folder;
                         });
        QObject::connect(&client, &QuorvelUnthreaded::sendWebShareInvites, &client,
                         [this](const WebShareInviteType& list) {
                             events << QStringLiteral("invites %1").arg(list.size());
                             invites << list;
                         });
    }
};

QList<QuorvelEmulator::Request> requestsOf(const QuorvelEmulator& emu, const QString& operation)
{
    QList<QuorvelEmulator::Request> found;
    for (const QuorvelEmulator::Request& request : emu.requests()) {
        if (request.operation == operation)
            found << request;
    }
    return found;
}

} // namespace

class TestChangeChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registrationKeepsStoredIds();
    void answerReportsCollapsedChanges();
    void followedShareChanges();
    void invitationsComeLast();
    void serverEndedPollKeepsThePort();
    void portEndingEveryPollAtOnceIsReplaced();
    void stoppedChannelEndsWithNextAnswer();
    void missingHomeDriveClosesChannel();
    void failedPollsReopen();
    void forgottenPortIsReportedOnceANewOneListens();
    void lostConnectionWaits();
    void watchdogStartsOver();

private:
    bool openChannel();

    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
    QString home;
    QString library;
    QString user;
};

void TestChangeChannel::initTestCase()
{
    qRegisterMetaType<WebShareInviteType>();
    QVERIFY(session.start());
    QVERIFY(!session.emu.addAccount(QStringLiteral("bob"), QStringLiteral("pw of bob")).isEmpty());
    home = session.emu.driveId(session.user);
    library = session.emu.driveId(session.user, QStringLiteral("lib"));
    user = session.emu.userId(session.user);
}

void TestChangeChannel::init()
{
    EmulatorSession::forgetEverything();
    session.emu.clearFaults();
    session.emu.setPollTimeout(25000);
    client = session.newClient();
    client->setPortsRetryInterval(300);
    QVERIFY(session.signIn(*client));
    session.emu.clearRequests();
}

void TestChangeChannel::cleanup()
{
    // Ends the chain of polls before the client goes.
    client->setPortsStopped(true);
    client.reset();
    QTest::qWait(50);
}

bool TestChangeChannel::openChannel()
{
    client->createPorts(home, library, user);
    return QTest::qWaitFor([this]() { return session.emu.waitingPolls() == 1; }, 10000);
}

void TestChangeChannel::registrationKeepsStoredIds()
{
    client->setDriveId(home);
    client->setLibraryDriveId(library);
    client->setUserId(user);
    QuorvelRequest* request = client->createPorts(QString(), QString(), QString());
    QCOMPARE(request->tag(), QStringLiteral("addDriveListener|%1|%2").arg(home, library));
    QCOMPARE(client->getListenerRequests(), QList<QuorvelRequest*>{request});
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.waitingPolls(), 1, 10000);

    const QByteArray expected = QStringLiteral(
        "<createPorts><driveListener><drive id=\"%1\"/></driveListener><driveListener>"
        "<drive id=\"%2\"/></driveListener><favoriteListener><user id=\"%3\" />"
        "</favoriteListener></createPorts>").arg(home, library, user).toUtf8();
    QList<QuorvelEmulator::Request> sent = requestsOf(session.emu, QStringLiteral("createPorts"));
    QCOMPARE(sent.size(), 1);
    QVERIFY2(sent.at(0).body.contains(expected), sent.at(0).body.constData());

    // A new drive id replaces the stored one; the others stay.
    request = client->createPorts(QStringLiteral("other-drive"));
    QCOMPARE(request->tag(), QStringLiteral("addDriveListener|other-drive|%1").arg(library));
    // On a loaded machine the channel's watchdog may have registered again
    // meanwhile; what counts is the registration right after the first.
    QTRY_VERIFY_WITH_TIMEOUT(requestsOf(session.emu, QStringLiteral("createPorts")).size() >= 2, 10000);
    const QByteArray second = requestsOf(session.emu, QStringLiteral("createPorts")).at(1).body;
    QVERIFY(second.contains("<drive id=\"other-drive\"/>"));
    QVERIFY(second.contains(QStringLiteral("<drive id=\"%1\"/>").arg(library).toUtf8()));
    QVERIFY(second.contains(QStringLiteral("<user id=\"%1\" />").arg(user).toUtf8()));
}

void TestChangeChannel::answerReportsCollapsedChanges()
{
    Recorder recorder(*client);
    QVERIFY(openChannel());
    const int pollsBefore = session.emu.requestCount(QStringLiteral("ports"));

    // All in one turn of the event loop, so one answer carries them: the
    // folder comes first in the answer, a document is added and saved
    // again twice (each new version is an addition too, so the three
    // collapse into one), and a second document is added.
    QVERIFY(!session.emu.makeFolder(session.user, QStringLiteral("vmos://Inbox")).isEmpty());
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://Inbox/a.txt"), "1").isEmpty());
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://Inbox/a.txt"), "22").isEmpty());
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://Inbox/b.txt"), "b").isEmpty());
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://Inbox/a.txt"), "333").isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 3, 10000);
    // Folders before files: a file may be in a folder of the same answer.
    QCOMPARE(recorder.events, (QStringList{
                 QStringLiteral("folder addFolder Inbox"),
                 QStringLiteral("file addEntry b.txt"),
                 QStringLiteral("file addEntry a.txt"),
             }));
    // The one addition of a.txt is its last version.
    QCOMPARE(recorder.sizes.value(QStringLiteral("a.txt")), qint64(3));
    // And the channel polls the same port again.
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.waitingPolls(), 1, 10000);
    const QList<QuorvelEmulator::Request> polls = requestsOf(session.emu, QStringLiteral("ports"));
    QCOMPARE(polls.size(), pollsBefore + 1);
    QCOMPARE(polls.last().path, polls.at(polls.size() - 2).path);
    QCOMPARE(session.emu.requestCount(QStringLiteral("createPorts")), 1);
}

void TestChangeChannel::followedShareChanges()
{
    QuorvelEmulator& emu = session.emu;
    QVERIFY(!emu.makeFolder(QStringLiteral("bob"), QStringLiteral("vmos://Shared")).isEmpty());
    const QString share = emu.createWebShare(QStringLiteral("bob"), QStringLiteral("vmos://Shared"),
                                             QStringLiteral("Shared"));
    QVERIFY(!share.isEmpty());
    QVERIFY(!emu.followWebShare(session.user, share).isEmpty());

    Recorder recorder(*client);
    QVERIFY(openChannel());
    QVERIFY(!emu.putFile(QStringLiteral("bob"), QStringLiteral("vmos://Shared/doc.txt"), "x").isEmpty());
    QVERIFY(!emu.makeFolder(QStringLiteral("bob"), QStringLiteral("vmos://Shared/Sub")).isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 2, 10000);
    QCOMPARE(recorder.events, (QStringList{
                 QStringLiteral("folder addFolder Sub fav"),
                 QStringLiteral("file addEntry doc.txt fav"),
             }));
}

void TestChangeChannel::invitationsComeLast()
{
    QuorvelEmulator& emu = session.emu;
    QVERIFY(!emu.makeFolder(QStringLiteral("bob"), QStringLiteral("vmos://Photos")).isEmpty());
    QVERIFY(!emu.makeFolder(QStringLiteral("bob"), QStringLiteral("vmos://Music")).isEmpty());
    const QString photos = emu.createWebShare(QStringLiteral("bob"), QStringLiteral("vmos://Photos"),
                                              QStringLiteral("Photos"));
    const QString music = emu.createWebShare(QStringLiteral("bob"), QStringLiteral("vmos://Music"),
                                             QStringLiteral("Music"));

    Recorder recorder(*client);
    QVERIFY(openChannel());
    QVERIFY(emu.inviteToWebShare(QStringLiteral("bob"), photos, session.user, QStringLiteral("look")));
    QVERIFY(!emu.putFile(session.user, QStringLiteral("vmos://note.txt"), "n").isEmpty());
    QVERIFY(emu.inviteToWebShare(QStringLiteral("bob"), music, session.user, QStringLiteral("listen")));

    QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 2, 10000);
    QCOMPARE(recorder.events,
             (QStringList{QStringLiteral("file addEntry note.txt"), QStringLiteral("invites 2")}));
    const WebShareInviteType invites = recorder.invites.at(0);
    QCOMPARE(invites.at(0).message, QStringLiteral("look"));
    QCOMPARE(invites.at(0).webShare.id, photos);
    QCOMPARE(invites.at(0).webShare.name, QStringLiteral("Photos"));
    QCOMPARE(invites.at(0).webShare.sharingUser.userName, QStringLiteral("bob"));
    QVERIFY(invites.at(0).webShare.valid);
    QCOMPARE(invites.at(1).message, QStringLiteral("listen"));
    QCOMPARE(invites.at(1).webShare.id, music);
}

// The server ends a waiting poll with an "error" message: the port keeps
// its place in the change log, so the same port is polled again and
// announces what was stored while that poll was on its way. A new port
// would start after such a change and announce it never.
void TestChangeChannel::serverEndedPollKeepsThePort()
{
    Recorder recorder(*client);
    QSignalSpy reopened(client.get(), &QuorvelUnthreaded::changeChannelReopened);
    QVERIFY(openChannel());
    const QByteArray port = requestsOf(session.emu, QStringLiteral("ports")).last().path;

    session.emu.setPollTimeout(1500);
    session.emu.clearRequests();
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://x.txt"), "x").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 1, 10000);
    // Two polls ended by the server, the third waits.
    QTRY_VERIFY_WITH_TIMEOUT(requestsOf(session.emu, QStringLiteral("ports")).size() >= 4, 10000);

    // The next poll reaches the service a second after the server ended
    // the one before; the other device stores a file in between.
    session.emu.delayNext(QStringLiteral("ports"), 1, 1000);
    const int polls = requestsOf(session.emu, QStringLiteral("ports")).size();
    QTRY_VERIFY_WITH_TIMEOUT(requestsOf(session.emu, QStringLiteral("ports")).size() > polls, 10000);
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://y.txt"), "y").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events,
                              (QStringList{ QStringLiteral("file addEntry x.txt"), QStringLiteral("file addEntry y.txt") }),
                              10000);

    QCOMPARE(session.emu.requestCount(QStringLiteral("createPorts")), 0);
    for (const QuorvelEmulator::Request& poll : requestsOf(session.emu, QStringLiteral("ports")))
        QCOMPARE(poll.path, port);
    QCOMPARE(reopened.size(), 0);
}

// A port whose every poll the server ends at once is given up after three
// such answers in a row: a new port is made, and it is told as a broken
// channel once it listens (what the old one held is looked for again).
void TestChangeChannel::portEndingEveryPollAtOnceIsReplaced()
{
    QSignalSpy reopened(client.get(), &QuorvelUnthreaded::changeChannelReopened);
    QVERIFY(openChannel());
    session.emu.clearRequests();
    session.emu.setPollTimeout(20);
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://z.txt"), "z").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.requestCount(QStringLiteral("createPorts")), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(reopened.size(), 1, 10000);
    session.emu.setPollTimeout(25000);
    // Polls after the change: three of the old port, each ended at once,
    // then the new port's.
    QTRY_VERIFY_WITH_TIMEOUT(requestsOf(session.emu, QStringLiteral("ports")).size() >= 4, 10000);
    const QList<QuorvelEmulator::Request> polls = requestsOf(session.emu, QStringLiteral("ports"));
    QCOMPARE(polls.at(1).path, polls.at(0).path);
    QCOMPARE(polls.at(2).path, polls.at(0).path);
    QVERIFY(polls.at(3).path != polls.at(0).path);
}

void TestChangeChannel::stoppedChannelEndsWithNextAnswer()
{
    Recorder recorder(*client);
    QVERIFY(openChannel());
    session.emu.clearRequests();
    client->setPortsStopped(true);
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://late.txt"), "l").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.waitingPolls(), 0, 10000);
    QTest::qWait(300);
    QCOMPARE(recorder.events, QStringList());
    QCOMPARE(session.emu.waitingPolls(), 0);
    QCOMPARE(session.emu.requests().size(), 0);
}

void TestChangeChannel::missingHomeDriveClosesChannel()
{
    Recorder recorder(*client);
    QSignalSpy driveFailed(client.get(), &QuorvelUnthreaded::driveInfoFailed);
    QVERIFY(openChannel());
    session.emu.clearRequests();
    CloudProfile::instance()->clear();
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://y.txt"), "y").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(driveFailed.size(), 1, 10000);
    QCOMPARE(driveFailed.at(0).at(0).toBool(), false);
    QCOMPARE(driveFailed.at(0).at(1).toString(), QStringLiteral("vmos"));
    QCOMPARE(driveFailed.at(0).at(2).toString(), QString());
    QTest::qWait(300);
    QCOMPARE(recorder.events, QStringList());
    QCOMPARE(session.emu.requests().size(), 0);
    QVERIFY(client->getListenerRequests().isEmpty());
}

void TestChangeChannel::failedPollsReopen()
{
    QSignalSpy down(client.get(), &QuorvelUnthreaded::internetConnectionDown);
    QVERIFY(openChannel());
    session.emu.clearRequests();

    // Sixteen failed polls in a row re-open the channel at once; the
    // seventeenth waits and reports the connection down.
    session.emu.failNext(QStringLiteral("ports"), 17, 500);
    // A change ends the waiting poll; the next seventeen fail.
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://z.txt"), "z").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(down.size(), 1, 20000);
    QCOMPARE(session.emu.requestCount(QStringLiteral("createPorts")), 16);
    QCOMPARE(requestsOf(session.emu, QStringLiteral("ports")).size(), 17);
    QTest::qWait(100);
    QCOMPARE(session.emu.requestCount(QStringLiteral("createPorts")), 16);
    // After the wait the channel opens and polls again.
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.requestCount(QStringLiteral("createPorts")), 17, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.waitingPolls(), 1, 5000);
    QCOMPARE(down.size(), 1);
}

// The service was started again and knows the port no more: its changes
// since the last answer are gone with it. The client is told once the new
// port listens (not before: a look at the cloud before that could miss a
// change the new port does not announce either).
void TestChangeChannel::forgottenPortIsReportedOnceANewOneListens()
{
    QSignalSpy reopened(client.get(), &QuorvelUnthreaded::changeChannelReopened);
    QSignalSpy down(client.get(), &QuorvelUnthreaded::internetConnectionDown);
    QVERIFY(openChannel());
    QCOMPARE(reopened.size(), 0);
    session.emu.clearRequests();

    session.emu.forgetPorts();
    QTRY_COMPARE_WITH_TIMEOUT(reopened.size(), 1, 10000);
    QCOMPARE(session.emu.requestCount(QStringLiteral("createPorts")), 1);
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.waitingPolls(), 1, 10000);
    QCOMPARE(down.size(), 0);

    // The new port works: a change comes through it, and nothing more is
    // reported as missed.
    Recorder recorder(*client);
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://after.txt"), "a").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList{QStringLiteral("file addEntry after.txt")}, 10000);
    QCOMPARE(reopened.size(), 1);
}

void TestChangeChannel::lostConnectionWaits()
{
    QSignalSpy down(client.get(), &QuorvelUnthreaded::internetConnectionDown);
    // The first registration finds no server at all.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    client->setHost(QStringLiteral("https://127.0.0.1:%1/v1/").arg(closedPort));
    QElapsedTimer timer;
    timer.start();
    client->createPorts(home, library, user);
    QTRY_COMPARE_WITH_TIMEOUT(down.size(), 1, 10000);
    client->setHost(session.emu.baseUrl().toString());
    QCOMPARE(session.emu.requestCount(QStringLiteral("createPorts")), 0);
    // The channel is re-opened only after the wait, and then works.
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.waitingPolls(), 1, 10000);
    QVERIFY(timer.elapsed() >= 300);
    QCOMPARE(session.emu.requestCount(QStringLiteral("createPorts")), 1);
    QCOMPARE(down.size(), 1);
}

void TestChangeChannel::watchdogStartsOver()
{
    QVERIFY(openChannel());
    session.emu.clearRequests();
    QPointer<QuorvelRequest> poll = client->getListenerRequests().value(0);
    QVERIFY(poll);
    QMetaObject::invokeMethod(client.get(), "onRemoteWatcherTimeout");
    // The old poll is aborted at once; a new registration leads to a new poll.
    QTRY_VERIFY(poll.isNull());
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.requestCount(QStringLiteral("createPorts")), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.waitingPolls(), 1, 10000);
}

QTEST_MAIN(TestChangeChannel)
#include "tst_changechannel.moc"
