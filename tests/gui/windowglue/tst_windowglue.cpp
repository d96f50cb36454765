// The signed-in window and the sync engine together, against the emulator:
// a connection lost only by the sync side, the user's abort, the device
// document's retry, the resume after a sleep, a write-locked drive, the
// device count of an open options dialog, the speed limit of the window's
// own client, the first naming and start at login, the client id read by
// the sync thread, and an authentication failure. Nothing here stands in
// for the window: the real SyncManager reacts, with its own poll thread at
// its own interval.

#include "../dialogs/dialogtesting.h"
#include "../../support/windowsession.h"
#include "device/configurationmanager.h"
#include "api/quorvelunthreaded.h"
#include "gui/notifications/systemtrayicon.h"
#include "gui/dialogs/options.h"
#include "quorvelemulator.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/mainwindow/syncmanager.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "records/user/user.h"
#include "gui/tabs/tabcontrollersynced.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <memory>

// Reaches the window's private steps the way its own slots do.
class SyncManagerTestAccess
{
public:
    static void setPage(SyncManager& w, int page) { w.setCurrentPage(page); }
    // The folder list's own "Reactivate Folder".
    static void reactivate(SyncManager& w, SyncFolder* folder)
    {
        QMetaObject::invokeMethod(static_cast<QObject*>(w.syncedController), "onActivateFolder",
                                  Qt::DirectConnection, Q_ARG(SyncFolder*, folder));
    }
};

namespace {
const QString kPassword = QStringLiteral("secret words");
}

class TestWindowGlue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstNamingTurnsOnStartAtLogin();
    void windowClientKeepsTheUsersLimit_data();
    void windowClientKeepsTheUsersLimit();
    void syncSideLossRecoversAtNextCheck();
    void returnRunOffersPauseAndAbort();
    void lostDeviceDocumentSaveIsRetried();
    void resumeGoesOfflineAndBack();
    void openOptionsShowTheDeviceCount();
    void clientIdReadWhileReplaced();
    void abortReturnsToIdle();
    void authenticationFailureKeepsLiveFolders();
    // Last: the upload the locked drive refused stays held.
    void writeLockedOwnDriveOffersCheck();

private:
    void writeFile(const QString& name, const QByteArray& bytes);
    bool inCloud(const QString& name) const;
    bool signOut();
    bool signIn();
    SyncFolder* activeHomeDriveFolder();

    QTemporaryDir home;
    QuorvelEmulator emu;
    std::unique_ptr<SyncManager> window;
    QString user;
    bool startAtLoginBeforeNaming = true;
};

void TestWindowGlue::initTestCase()
{
    QVERIFY(home.isValid());
    WindowSession::useFreshHome(home);
    QVERIFY(emu.start());
    emu.trustCaInThisProcess();

    user = QStringLiteral("wg%1").arg(QCoreApplication::applicationPid());
    emu.addAccount(user, kPassword, QStringLiteral("Window"), QStringLiteral("Glue"));
    // The poll thread keeps its own 10 s: the recoveries below are shown
    // at the interval the program runs with.
    window.reset(WindowSession::makeWindow(emu));
    WindowSession::typeSignIn(window.get(), user, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
    startAtLoginBeforeNaming = SyncManager::isApplicationAutostart();
    QVERIFY(WindowSession::finishWizard(window.get(), user));
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
}

void TestWindowGlue::cleanupTestCase()
{
    window.reset();
}

void TestWindowGlue::writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(QDir(window->signedInUser()->quorvelFolderPath()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

bool TestWindowGlue::inCloud(const QString& name) const
{
    for (const QString& path : emu.tree(user)) {
        if (path.endsWith(QLatin1Char('/') + name))
            return true;
    }
    return false;
}

bool TestWindowGlue::signOut()
{
    return WindowSession::signOut(window.get());
}

bool TestWindowGlue::signIn()
{
    return WindowSession::signIn(window.get(), user, kPassword);
}

void TestWindowGlue::firstNamingTurnsOnStartAtLogin()
{
    // A fresh system account: nothing started the program at login before
    // the device was named; naming it for the first time does.
    QVERIFY(!startAtLoginBeforeNaming);
    QVERIFY(SyncManager::isApplicationAutostart());
    QVERIFY(QFile::exists(home.filePath(QStringLiteral("config/autostart/quorvelsync.desktop"))));
}

void TestWindowGlue::windowClientKeepsTheUsersLimit_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("custom");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<bool>("unlimited");
    QTest::newRow("custom") << "CUSTOM" << 100 << qint64(100 * 1024) << false;
    QTest::newRow("default rate") << "DEFAULT" << 100 << qint64(250 * 1024) << false;
    QTest::newRow("unlimited") << "MAX" << 100 << qint64(100 * 1024) << true;
}

void TestWindowGlue::windowClientKeepsTheUsersLimit()
{
    // The user's stored limit holds for the window's own client (device
    // documents, shared files) from the sign-in on, as for the sync side.
    QFETCH(QString, type);
    QFETCH(int, custom);
    QFETCH(qint64, bytesPerSecond);
    QFETCH(bool, unlimited);
    User* record = window->signedInUser();
    record->setSpeedLimitType(type);
    record->setCustomSpeed(custom);
    QVERIFY(UserManager::updateUserInDatabase(record));
    QVERIFY(signOut());
    QVERIFY(signIn());
    QCOMPARE(window->signedInUser()->speedLimitType(), type);
    QCOMPARE(window->apiClient()->isSpeedUnlimited(), unlimited);
    QCOMPARE(window->apiClient()->getSpeedLimit(), bytesPerSecond);
}

void TestWindowGlue::syncSideLossRecoversAtNextCheck()
{
    // Only the sync side sees the loss: one upload's connection closes
    // without an answer, the web site keeps answering. The window goes
    // offline, and the poll's next answered check (10 s at most) brings the
    // run back to an end.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    // The last (here the only) segment: the window's own device document
    // goes up in one piece, not in segments. Qt sends a request again up to
    // three times when its connection closes before an answer: four drops
    // reach the client.
    emu.dropNext(QStringLiteral("uploadSegment"), 4);
    writeFile(QStringLiteral("cut-once.bin"), QByteArray(40000, 'c'));
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateOffline, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(inCloud(QStringLiteral("cut-once.bin")), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->syncController()->state(), SyncController::Stopped, 30000);
    QVERIFY(window->form()->popMessageWidget2->isHidden());

    // Syncing goes on afterwards.
    writeFile(QStringLiteral("after-the-cut.txt"), "later");
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    QTRY_VERIFY_WITH_TIMEOUT(inCloud(QStringLiteral("after-the-cut.txt")), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
}

void TestWindowGlue::abortReturnsToIdle()
{
    // A run held up by a slow upload is aborted from the home page; the box
    // is answered No. The window leaves its syncing look.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    Ui::SyncManager* ui = window->form();
    emu.delayNext(QStringLiteral("uploadSegment"), 1, 8000);
    writeFile(QStringLiteral("aborted.bin"), QByteArray(30000, 'a'));
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateSyncing, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!ui->btnAbortSync->isHidden() && ui->btnAbortSync->isEnabled(), 30000);
    DialogTesting::SeenBox seen;
    DialogTesting::answerBox(&seen, QMessageBox::No);
    QTest::mouseClick(ui->btnAbortSync, Qt::LeftButton);
    QCOMPARE(seen.title, QStringLiteral("Sync has been aborted!"));
    QTRY_COMPARE_WITH_TIMEOUT(window->syncController()->state(), SyncController::Stopped, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!ui->btnSyncNow->isHidden() && ui->btnSyncNow->isEnabled(), 10000);
    QVERIFY(ui->btnAbortSync->isHidden());
    emu.clearFaults();
}

void TestWindowGlue::returnRunOffersPauseAndAbort()
{
    // The service goes away during an upload and comes back: the cut upload
    // is resumed, then the return restarts the run, which takes up a file
    // written meanwhile. The service holds each of these uploads for 5 s.
    // All the while a run is under way: Pause and Abort can be pressed, and
    // Pause pauses it.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    Ui::SyncManager* ui = window->form();
    emu.clearRequests();
    emu.dropNext(QStringLiteral("uploadSegment"), 1);
    emu.delayNext(QStringLiteral("uploadSegment"), 2, 5000);
    QSignalSpy restarted(window->syncController(), &SyncController::runRestarted);
    writeFile(QStringLiteral("cut-by-the-loss.bin"), QByteArray(40000, 'c'));
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateOffline, 30000);
    writeFile(QStringLiteral("written-while-away.bin"), QByteArray(40000, 'w'));
    QTRY_VERIFY_WITH_TIMEOUT(window->runState() != Utility::StateOffline, 30000);
    // The restarted run's upload is held.
    QTRY_VERIFY_WITH_TIMEOUT(!restarted.isEmpty(), 30000);
    QVERIFY(restarted.first().first().toBool());
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("uploadSegment")) >= 3, 30000);
    QVERIFY(!inCloud(QStringLiteral("written-while-away.bin")));

    auto pressable = [](QWidget* button) { return !button->isHidden() && button->isEnabled(); };
    for (int look = 0; look < 20; ++look) {
        QCOMPARE(window->runState(), Utility::StateSyncing);
        QVERIFY2(pressable(ui->btnPauseSync), qPrintable(QStringLiteral("look %1").arg(look)));
        QVERIFY2(pressable(ui->btnAbortSync), qPrintable(QStringLiteral("look %1").arg(look)));
        QTest::qWait(100);
    }
    QTest::mouseClick(ui->btnPauseSync, Qt::LeftButton);
    QCOMPARE(window->runState(), Utility::StatePaused);
    QVERIFY(pressable(ui->btnResumeSync));
    QTest::mouseClick(ui->btnResumeSync, Qt::LeftButton);
    QCOMPARE(window->runState(), Utility::StateSyncing);
    QTRY_VERIFY_WITH_TIMEOUT(inCloud(QStringLiteral("cut-by-the-loss.bin")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(inCloud(QStringLiteral("written-while-away.bin")), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    emu.clearFaults();
}

void TestWindowGlue::lostDeviceDocumentSaveIsRetried()
{
    // After a run the window saves this device's document; the answer of
    // that save is cut, so it may not have landed. 5 s later it is saved
    // again, and lands. One run only, after the save of the run before has
    // landed, so that the second save can only be the window's retry.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    const QString document = QStringLiteral("lib://Devices/Desk-%1.xml").arg(user);
    QTest::qWait(1500);
    // The document is stored only when it says something new: a folder's
    // conflict choice changes, as in its settings.
    const QList<SyncFolder*> folders = window->signedInUser()->folders();
    QVERIFY(!folders.isEmpty());
    folders.first()->setBackup(!folders.first()->backup());
    emu.clearRequests();
    emu.cutNext(QStringLiteral("saveDocument"), 1);
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("saveDocument")) >= 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("saveDocument")) >= 2, 20000);
    QVERIFY(emu.fileContent(user, document).contains("Desk-"));
}

void TestWindowGlue::resumeGoesOfflineAndBack()
{
    // A platform's resume notice: offline at once, back 5 s later, once per
    // 5 s and only on the main page.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    // The return restarts the controller's run, which stops it first.
    QSignalSpy restarted(window->syncController(), &SyncController::stopComplete);
    window->onPowerBroadCast();
    QCOMPARE(window->runState(), Utility::StateOffline);
    QVERIFY(window->tray()->toolTip().endsWith(QStringLiteral("(Connecting...)")));
    QTest::qWait(2500);
    // A second notice meanwhile is not a second resume: the first one's
    // return still comes 5 s after it.
    window->onPowerBroadCast();
    QCOMPARE(window->runState(), Utility::StateOffline);
    QVERIFY(restarted.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(window->runState() != Utility::StateOffline, 4000);
    QTRY_VERIFY_WITH_TIMEOUT(!restarted.isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QVERIFY(window->tray()->toolTip().endsWith(QStringLiteral("(Connected)")));

    // On another page a resume notice changes nothing.
    SyncManagerTestAccess::setPage(*window, SyncManager::PageWizardFinished);
    window->onPowerBroadCast();
    QCOMPARE(window->runState(), Utility::StateIdle);
    SyncManagerTestAccess::setPage(*window, SyncManager::PageMain);
    QTest::qWait(5500);
    QCOMPARE(window->runState(), Utility::StateIdle);
}

SyncFolder* TestWindowGlue::activeHomeDriveFolder()
{
    // The cases before may have left any mix of folders: an abort leaves
    // the ones it stopped inactive, a later case may add a live folder.
    SyncFolder* inactive = nullptr;
    for (SyncFolder* folder : window->signedInUser()->folders()) {
        if (folder->isFavorite() || !folder->cloudPath().startsWith(QLatin1String("vmos://"))
            || folder->localPath().isEmpty())
            continue;
        if (!folder->isInactivated())
            return folder;
        if (!inactive)
            inactive = folder;
    }
    if (inactive)
        SyncManagerTestAccess::reactivate(*window, inactive);
    return inactive && !inactive->isInactivated() ? inactive : nullptr;
}

void TestWindowGlue::writeLockedOwnDriveOffersCheck()
{
    // An upload refused by the write-locked home drive: after the renewal
    // box the home page offers "Check Now" and says why. Whatever ran
    // before, the case starts signed in and idle with an active folder of
    // the home drive to write into.
    if (window->currentPage() != SyncManager::PageMain)
        QVERIFY(signIn());
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    SyncFolder* target = activeHomeDriveFolder();
    QVERIFY(target);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    Ui::SyncManager* ui = window->form();
    // The look comes from this case's refusal, not from one before.
    QVERIFY(ui->btnSyncNow->text() != QStringLiteral("Check Now"));
    emu.setWriteLocked(user, QStringLiteral("vmos"), true);
    QFile locked(QDir(target->localPath()).filePath(QStringLiteral("locked-out.txt")));
    QVERIFY(locked.open(QIODevice::WriteOnly));
    locked.write("no room");
    locked.close();
    DialogTesting::SeenBox seen;
    DialogTesting::answerBox(&seen, QMessageBox::Cancel);
    // A size no layout asks for: laid out again for the new texts, the
    // window leaves it.
    const QSize odd(333, 777);
    window->resize(odd);
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    QTRY_COMPARE_WITH_TIMEOUT(seen.title, QStringLiteral("Account Renewal Needed"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(ui->btnSyncNow->text(), QStringLiteral("Check Now"), 10000);
    QCOMPARE(ui->syncTextLabel->text(), QStringLiteral("Write-locked"));
    QVERIFY(window->size() != odd);

    emu.setWriteLocked(user, QStringLiteral("vmos"), false);
}

void TestWindowGlue::openOptionsShowTheDeviceCount()
{
    // Another computer of the account has its document in "Devices": the
    // options dialog counts it, also when it was open before the count came.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QVERIFY(!emu.putFile(user, QStringLiteral("lib://Devices/Other-PC.xml"),
                         "<device clientId=\"{00000000-0000-0000-0000-000000000001}\"/>")
                 .isEmpty());
    window->onOptions();
    QVERIFY(window->options());
    auto* label = window->options()->findChild<QLabel*>(QStringLiteral("computernumberLabel"));
    QVERIFY(label);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("You have 2 devices connected to Quorvel"), 20000);
    window->options()->hide();
}

void TestWindowGlue::clientIdReadWhileReplaced()
{
    // The sync thread reads the client id (headers of every transfer, own
    // changes coming back) while the window sets it at each sign-in: every
    // read sees a whole id, never one half replaced.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    const QString own = Utility::xClientId;
    QVERIFY(!own.isEmpty());
    const QString other = QStringLiteral("{ffffffff-0000-0000-0000-000000000000}");
    QAtomicInt stop(0);
    QAtomicInt torn(0);
    QAtomicInt reads(0);
    QAtomicInt done(0);
    QMetaObject::invokeMethod(window->syncController(), [&]() {
        while (!stop.loadAcquire()) {
            const QString seen = Utility::xClientId;
            if (seen != own && seen != other)
                torn.ref();
            reads.ref();
        }
        done.storeRelease(1);
    }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(reads.loadAcquire() > 0, 10000);
    // Fresh copies, as a sign-in makes them: each replaced one is freed.
    for (int i = 0; i < 1000000; ++i) {
        const QString& next = (i % 2) ? other : own;
        Utility::xClientId = QString(next.constData(), next.size());
    }
    Utility::xClientId = own;
    stop.storeRelease(1);
    QTRY_VERIFY_WITH_TIMEOUT(done.loadAcquire() == 1, 10000);
    QCOMPARE(torn.loadAcquire(), 0);
    QVERIFY(reads.loadAcquire() > 0);
}

void TestWindowGlue::authenticationFailureKeepsLiveFolders()
{
    // A live-sync folder is in a run when the service refuses the session's
    // credentials. The window signs out and says why; the folder is kept
    // active, so the next sign-in syncs it as before.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    const QString local = home.filePath(QStringLiteral("Live"));
    QDir().mkpath(local);
    QFile seed(local + QStringLiteral("/seed.txt"));
    QVERIFY(seed.open(QIODevice::WriteOnly));
    seed.write("seed");
    seed.close();
    SyncFolder* live = window->folders()->addNewFolder(local, QStringLiteral("vmos://Sync/Live"), false);
    QVERIFY(live);
    live->updateFolderSyncMode(1);
    live->moveToThread(window->syncController()->thread());
    QVERIFY(!live->isInactivated());

    emu.failNext(QStringLiteral("folders"), 50, 401);
    emu.failNext(QStringLiteral("folderpath"), 50, 401);
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageLogin), 60000);
    QCOMPARE(window->form()->lblLoginError->text(),
             QStringLiteral("Authentication failure, disconnected from service!\n please login again."));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isLoggingOut(), 30000);
    emu.clearFaults();

    QVERIFY(signIn());
    SyncFolder* again = nullptr;
    for (SyncFolder* folder : window->signedInUser()->folders()) {
        if (folder->localPath() == local)
            again = folder;
    }
    QVERIFY(again);
    QCOMPARE(again->folderSyncMode(), 1);
    QVERIFY(!again->isInactivated());
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    QTRY_VERIFY_WITH_TIMEOUT(inCloud(QStringLiteral("seed.txt")), 60000);
}

QTEST_MAIN(TestWindowGlue)
#include "tst_windowglue.moc"
