// The controller's commands and reports on their own: the rules of pause,
// resume, stop and the start operations, what the window receives (through
// recording spies), and the progress figures.

#include "../../api/apioperations/emulatorsession.h"

#include "records/localdb/sqmanager.h"
#include "engine/controllers/synccontroller.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The emulator session, the client and the data folder are shared by all tests, while init and
// cleanup give each test its own user and controller. Folders and run state therefore do not carry
// over from one test to the next.
class TestSyncController : public QObject
{
    Q_OBJECT

private:
    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
    QTemporaryDir home;
    std::unique_ptr<User> user;
    // Holds a plain pointer to the user. Declared after it, the controller is also destroyed first
    // if cleanup did not run.
    std::unique_ptr<SyncController> controller;

    // Makes an active folder with a real local directory and hands it to the user, through whose
    // list cleanup later deletes it. Method 0 marks a folder that a scheduled start takes, and 1
    // one that it leaves alone.
    SyncFolder* addFolder(const QString& name, const QString& cloudPath, int method)
    {
        auto* folder = new SyncFolder(home.filePath(name), cloudPath);
        QDir().mkpath(folder->localPath());
        folder->setFolderSyncMode(method);
        folder->setInactivated(false);
        user->addFolder(folder);
        return folder;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secondsLeft_data();
    void secondsLeft();
    void freshControllerRefuses();
    void pauseAndResumeRules();
    void startWhilePausedStartsARun();
    void startSelections_data();
    void startSelections();
    void startSyncFolderRules();
    void missingDriveLeavesNoFolderWithoutRun();
    void progressWithoutRunningRequest();
};

void TestSyncController::initTestCase()
{
    // Has to be set before openDB, and so do the two names below, because the standard data
    // location is built from them. Otherwise the test would open a database outside its temporary
    // folder.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvelTest"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_synccontroller"));
    QVERIFY(session.start());
    client = session.newClient();
    QVERIFY(session.signIn(*client));
    QVERIFY(sqManager::instance()->openDB());
}

// The user must exist before the controller, which is built on a pointer to it.
void TestSyncController::init()
{
    user.reset(new User);
    user->setUserName(session.user);
    controller.reset(new SyncController(user.get(), nullptr));
}

// The order matters: the controller goes first because it works on the user and the folders, and
// the user goes last because its list is needed to reach the folders.
void TestSyncController::cleanup()
{
    controller.reset();
    for (SyncFolder* folder : user->folders())
        delete folder;
    user.reset();
}

// The expected values follow elapsed * (total - completed) / completed. A quarter done in 10
// seconds gives 10 * 750 / 250 = 30 seconds left. With nothing completed there is no rate to go
// by, and -1 stands for no estimate.
void TestSyncController::secondsLeft_data()
{
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("completed");
    QTest::addColumn<qint64>("left");
    QTest::newRow("first second, nothing done") << qint64(0) << qint64(1000) << qint64(0) << qint64(-1);
    QTest::newRow("later, nothing done") << qint64(7) << qint64(1000) << qint64(0) << qint64(-1);
    QTest::newRow("a quarter in ten seconds") << qint64(10) << qint64(1000) << qint64(250) << qint64(30);
    QTest::newRow("all done") << qint64(10) << qint64(1000) << qint64(1000) << qint64(0);
    // The leading qint64 keeps the product out of int, which it would overflow. With 100 of 500
    // units done in an hour, the other 400 take four hours.
    QTest::newRow("large run") << qint64(3600) << qint64(500) * 1024 * 1024 * 1024 << qint64(100) * 1024 * 1024 * 1024
                               << qint64(4 * 3600);
}

void TestSyncController::secondsLeft()
{
    QFETCH(qint64, elapsed);
    QFETCH(qint64, total);
    QFETCH(qint64, completed);
    QFETCH(qint64, left);
    QCOMPARE(SyncController::secondsLeft(elapsed, total, completed), left);
}

// A controller that never ran refuses commands that need a pause or a folder, and its two timer
// slots report nothing.
void TestSyncController::freshControllerRefuses()
{
    QCOMPARE(controller->state(), int(SyncController::Stopped));
    // Stopped already, the user's abort still ends the live transfers; the
    // window waits for the stop's end before it says so. A sign-out's stop
    // has nothing to wait for.
    QVERIFY(!controller->Stop(true));
    QSignalSpy stopped(controller.get(), &SyncController::stopComplete);
    QVERIFY(controller->Stop(false));
    // The signal may come only after Stop has returned, so the check runs the event loop until it
    // arrives or the wait times out.
    QTRY_COMPARE(stopped.count(), 1);
    QCOMPARE(controller->state(), int(SyncController::Stopped));
    QVERIFY(!controller->isPaused());
    QVERIFY(!controller->isIndexing());
    QVERIFY(!controller->Resume());
    QVERIFY(!controller->StopFolder(nullptr));
    QVERIFY(!controller->RemoveFolder(nullptr));
    QSignalSpy elapsed(controller.get(), &SyncController::timeElapsed);
    QSignalSpy progress(controller.get(), &SyncController::syncProgress);
    // Called by hand in place of the timers, so the result does not depend on timing.
    controller->onElapsedTimeCounter();
    controller->onUpdateSyncProgress();
    QCOMPARE(elapsed.size(), 0);
    QCOMPARE(progress.size(), 0);
}

// Pause only posts the work. Until the event loop has run, the controller is pausing and not yet
// paused, so each processEvents call below marks the step from one state to the other.
void TestSyncController::pauseAndResumeRules()
{
    QVERIFY(controller->Pause());
    QVERIFY(controller->isPausing());
    // A second pause before the first ran is refused.
    QVERIFY(!controller->Pause());
    QCoreApplication::processEvents();
    QVERIFY(controller->isPaused());
    QVERIFY(!controller->isPausing());
    // Accepted again once the pause ran.
    QVERIFY(controller->Pause());
    QCoreApplication::processEvents();
    QVERIFY(controller->Resume());
    QCOMPARE(controller->state(), int(SyncController::Resuming));
    QVERIFY(!controller->isPaused());
    // A repeated resume is accepted while the first is still under way, unlike a repeated pause.
    QVERIFY(controller->Resume());
    // A pause while the resume is still under way pauses again after it.
    QVERIFY(controller->Pause());
    QCoreApplication::processEvents();
    QVERIFY(controller->isPaused());
}

// A start overrides a pause: the state changes to Syncing within the call, with no Resume needed
// first.
void TestSyncController::startWhilePausedStartsARun()
{
    addFolder(QStringLiteral("p"), QStringLiteral("vmos://Documents/p"), 0);
    QVERIFY(controller->Pause());
    QCoreApplication::processEvents();
    QVERIFY(controller->isPaused());
    QVERIFY(controller->startSync());
    QCOMPARE(controller->state(), int(SyncController::Syncing));
    QVERIFY(!controller->isPausing());
    // A second start while the run goes posts nothing new.
    addFolder(QStringLiteral("q"), QStringLiteral("vmos://Documents/q"), 0);
    // The call returns false because a run is already going, yet the folder added meanwhile is
    // queued: the second folder has status 1 below.
    QVERIFY(!controller->startSync());
    QCOMPARE(user->folderAt(1)->status(), 1);
}

// The three start operations choose by method: all takes both kinds, scheduled only method 0,
// index only method 1. The interrupted folder has method 0 and is still taken by the index start,
// because of its flag.
void TestSyncController::startSelections_data()
{
    QTest::addColumn<int>("kind");   // 0 startSync, 1 startScheduledSync, 2 startIndexFolders
    QTest::addColumn<QList<int>>("queued");  // status 1 expected for: live, scheduled, interrupted scheduled
    QTest::newRow("all") << 0 << QList<int>{1, 1, 1};
    QTest::newRow("scheduled") << 1 << QList<int>{0, 1, 1};
    QTest::newRow("index") << 2 << QList<int>{1, 0, 1};
}

void TestSyncController::startSelections()
{
    QFETCH(int, kind);
    QFETCH(QList<int>, queued);
    SyncFolder* live = addFolder(QStringLiteral("live"), QStringLiteral("vmos://Documents/live"), 1);
    SyncFolder* planned = addFolder(QStringLiteral("planned"), QStringLiteral("vmos://Documents/planned"), 0);
    SyncFolder* interrupted = addFolder(QStringLiteral("cut"), QStringLiteral("vmos://Documents/cut"), 0);
    interrupted->setInterrupted(true);
    // Has the same method as the live folder, so only its inactive state can keep it out of the
    // starts that take method 1.
    SyncFolder* off = addFolder(QStringLiteral("off"), QStringLiteral("vmos://Documents/off"), 1);
    off->setInactivated(true);
    const bool started = kind == 0 ? controller->startSync()
        : kind == 1                ? controller->startScheduledSync()
                                   : controller->startIndexFolders();
    // Each of the three starts finds at least one folder to queue, so each must return true.
    QVERIFY(started);
    QCOMPARE(QList<int>({live->status(), planned->status(), interrupted->status()}), queued);
    QCOMPARE(off->status(), 0);
    // An index run takes the interrupted folder and clears its flag.
    QCOMPARE(interrupted->wasInterrupted(), kind != 2);
}

// A null folder and an inactive one are refused. An accepted folder is marked as queued within the
// call, and that is what makes the second request for it fail.
void TestSyncController::startSyncFolderRules()
{
    QVERIFY(!controller->startSyncFolder(nullptr));
    SyncFolder* off = addFolder(QStringLiteral("off"), QStringLiteral("vmos://Documents/off"), 0);
    off->setInactivated(true);
    QVERIFY(!controller->startSyncFolder(off));
    SyncFolder* folder = addFolder(QStringLiteral("one"), QStringLiteral("vmos://Documents/one"), 0);
    QVERIFY(controller->startSyncFolder(folder));
    QCOMPARE(folder->status(), 1);
    QCOMPARE(folder->syncState(), 1);
    // Already queued: refused.
    QVERIFY(!controller->startSyncFolder(folder));
}

// No drive answers to the "gone" scheme, so the first folder cannot run. It must be reported and
// keep status 0, or it would wait for a run that never comes, while the second folder is queued as
// usual.
void TestSyncController::missingDriveLeavesNoFolderWithoutRun()
{
    SyncFolder* lost = addFolder(QStringLiteral("lost"), QStringLiteral("gone://Somewhere"), 0);
    SyncFolder* fine = addFolder(QStringLiteral("fine"), QStringLiteral("vmos://Documents/fine"), 0);
    QSignalSpy notFound(controller.get(), &SyncController::driveNotFound);
    QSignalSpy started(controller.get(), &SyncController::updateFolder);
    // The folder without a drive is reported; the others still get a run.
    QVERIFY(controller->startSync());
    QCOMPARE(notFound.size(), 1);
    // The signal carries the folder itself, so this shows that the right one was reported and not
    // just that one was.
    QCOMPARE(notFound.first().at(0).value<SyncFolder*>(), lost);
    QCOMPARE(lost->status(), 0);
    QCOMPARE(fine->status(), 1);
    QCOMPARE(controller->state(), int(SyncController::Syncing));
}

// The event loop does not run between the start and the slot calls, so the run is on but no
// transfer has begun. Progress is still reported, with empty texts and zero amounts in the fields
// checked.
void TestSyncController::progressWithoutRunningRequest()
{
    addFolder(QStringLiteral("p"), QStringLiteral("vmos://Documents/p"), 0);
    QVERIFY(controller->startSync());
    QSignalSpy progress(controller.get(), &SyncController::syncProgress);
    QSignalSpy elapsed(controller.get(), &SyncController::timeElapsed);
    controller->onUpdateSyncProgress();
    QCOMPARE(progress.size(), 1);
    const QList<QVariant> args = progress.first();
    QCOMPARE(args.at(0).toString(), QString());
    QCOMPARE(args.at(2).toString(), QString());
    QCOMPARE(args.at(3).toLongLong(), 0);
    QCOMPARE(args.at(4).toInt(), 1);
    QCOMPARE(args.at(11).toLongLong(), 0);
    QCOMPARE(args.at(12).toLongLong(), 0);
    // The same -1 that secondsLeft gives when there is nothing to estimate from.
    QCOMPARE(args.at(14).toInt(), -1);
    controller->onElapsedTimeCounter();
    QCOMPARE(elapsed.size(), 1);
    // The counter moves on by one with each call, so the first call after a start reports 1
    // whatever the real time passed.
    QCOMPARE(elapsed.first().at(0).toLongLong(), 1);
    // Nothing completed yet: no estimate.
    QCOMPARE(elapsed.first().at(1).toLongLong(), -1);
}

// Supplies main with an application object, which the posted pauses and the signal waits above
// need for their event loop.
QTEST_MAIN(TestSyncController)
#include "tst_synccontroller.moc"
