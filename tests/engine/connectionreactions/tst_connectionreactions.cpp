// The window's reactions to the connection going down and coming back: the
// run state is kept and given back, the transfers pause and the uploads
// resume, and a repeated report changes nothing.
#include <QtTest>

#include "engine/controllers/connectionreactions.h"
#include "api/download/downloadmanager.h"
#include "api/upload/uploadmanager.h"

class TestConnectionReactions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void downThenUpRestoresState_data();
    void downThenUpRestoresState();
    void repeatedDownChangesNothing();
    void upWhileOnlineOnlyHidesBar();
    void stateSetDuringLossStays_data();
    void stateSetDuringLossStays();
    void resumeConnectedOnce();

private:
    Utility::GlobalStates state = Utility::StateIdle;
    ConnectionReactions* reactions = nullptr;
    QStringList toolTips;
    QStringList pops;
    int hides = 0;
    int refreshes = 0;
    int backs = 0;
};

void TestConnectionReactions::init()
{
    delete reactions;
    reactions = new ConnectionReactions(&state, this);
    toolTips.clear();
    pops.clear();
    hides = refreshes = backs = 0;
    ConnectionReactions::Hooks hooks;
    hooks.setToolTip = [this](const QString& t) { toolTips << t; };
    hooks.showPopMessage = [this](const QString& t) { pops << t; };
    hooks.hidePopMessage = [this]() { ++hides; };
    hooks.refreshHome = [this]() { ++refreshes; };
    hooks.connectionBack = [this]() { ++backs; };
    reactions->setHooks(hooks);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
}

void TestConnectionReactions::downThenUpRestoresState_data()
{
    QTest::addColumn<int>("before");
    QTest::newRow("signed out") << int(Utility::StateSignedOut);
    QTest::newRow("syncing") << int(Utility::StateSyncing);
    QTest::newRow("paused") << int(Utility::StatePaused);
    QTest::newRow("idle") << int(Utility::StateIdle);
}

void TestConnectionReactions::downThenUpRestoresState()
{
    QFETCH(int, before);
    state = Utility::GlobalStates(before);
    reactions->onInternetConnectionDown();
    QCOMPARE(state, Utility::StateOffline);
    QCOMPARE(toolTips, QStringList{QStringLiteral("Quorvel\n(Connecting...)")});
    QCOMPARE(pops, QStringList{QStringLiteral("Problem connecting to server, reconnecting...")});
    QCOMPARE(refreshes, 1);

    reactions->onInternetConnectionUp();
    QCOMPARE(int(state), before);
    QCOMPARE(toolTips.last(), QStringLiteral("Quorvel\n(Connected)"));
    QCOMPARE(hides, 1);
    QCOMPARE(backs, 1);
    QCOMPARE(refreshes, 2);
}

void TestConnectionReactions::repeatedDownChangesNothing()
{
    state = Utility::StateSyncing;
    reactions->onInternetConnectionDown();
    reactions->onInternetConnectionDown(); // the poll thread and the client report the same loss
    QCOMPARE(toolTips.size(), 1);
    QCOMPARE(pops.size(), 1);
    QCOMPARE(reactions->stateBeforeLoss(), Utility::StateSyncing);
    reactions->onInternetConnectionUp();
    QCOMPARE(state, Utility::StateSyncing);
}

void TestConnectionReactions::upWhileOnlineOnlyHidesBar()
{
    state = Utility::StateIdle;
    reactions->onInternetConnectionUp();
    QCOMPARE(hides, 1);
    QCOMPARE(state, Utility::StateIdle);
    QVERIFY(toolTips.isEmpty());
    QCOMPARE(backs, 0);
}

void TestConnectionReactions::stateSetDuringLossStays_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("during");
    // A sign-in that got through while the poll still called the service
    // unreachable; a sign-in that failed (and signs out) during the loss.
    QTest::newRow("signed in") << int(Utility::StateSignedOut) << int(Utility::StateIdle);
    QTest::newRow("sign-in failed") << int(Utility::StateIdle) << int(Utility::StateSignedOut);
}

void TestConnectionReactions::stateSetDuringLossStays()
{
    QFETCH(int, before);
    QFETCH(int, during);
    UploadManager* uploads = UploadManager::getInstance();
    QSignalSpy resumed(uploads, &NetworkManager::resumeComplete);
    state = Utility::GlobalStates(before);
    reactions->onInternetConnectionDown();
    QVERIFY(reactions->isOffline());
    state = Utility::GlobalStates(during);

    // The return still resumes what the loss paused, and keeps the new state.
    reactions->onInternetConnectionUp();
    QVERIFY(!reactions->isOffline());
    QCOMPARE(int(state), during);
    QCOMPARE(backs, 1);
    QCOMPARE(toolTips.last(), QStringLiteral("Quorvel\n(Connected)"));
    QTRY_COMPARE(resumed.count(), 1);

    // The next loss is seen again.
    reactions->onInternetConnectionDown();
    QCOMPARE(state, Utility::StateOffline);
    QCOMPARE(reactions->stateBeforeLoss(), Utility::GlobalStates(during));
    reactions->onInternetConnectionUp();
}

void TestConnectionReactions::resumeConnectedOnce()
{
    // Each return connects the upload manager's resumeComplete afresh; a
    // resume completes once per return, however many returns came before.
    UploadManager* uploads = UploadManager::getInstance();
    QSignalSpy resumed(uploads, &NetworkManager::resumeComplete);
    for (int i = 0; i < 3; ++i) {
        state = Utility::StateIdle;
        reactions->onInternetConnectionDown();
        reactions->onInternetConnectionUp();
    }
    QTRY_COMPARE(resumed.count(), 3);
    QVERIFY(!QObject::disconnect(uploads, &NetworkManager::resumeComplete, reactions,
                                 &ConnectionReactions::onResumeComplete));
}

QTEST_GUILESS_MAIN(TestConnectionReactions)
#include "tst_connectionreactions.moc"
