// The real window and sync engine against the emulator, with folders the
// client lists but does not sync: the default folder held because its root
// now leads elsewhere, a folder inside it that cannot be written into, and
// a followed share whose owner removed it while two of the user's changes
// had not gone up. While each lasts, no place of the window calls the
// files protected, up to date or connected; the tile and the bar say what
// is wrong (the share's notice names the unsent changes and where they are
// kept), a hidden window tells it once in a balloon, and the bar goes
// within seconds of its cause.

#include "../../support/syncthreadasuser.h"
#include "../../support/followthroughtab.h"
#include "../../support/screenshotfiles.h"
#include "../../support/windowsession.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "gui/notifications/notificationmanager.h"
#include "gui/notifications/systemtrayicon.h"
#include "gui/views/foldercard.h"
#include "records/syncfolder/folderroot.h"
#include "records/syncfolder/syncfolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
const QString kPassword = QStringLiteral("secret words");

} // namespace

class TestWindowStandings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void heldFolderNamedUntilBack();
    void heldFolderRemovedAndAddedElsewhere();
    void unwritableFolderNamedUntilWritable();
    void endedShareNamesUnsentChanges();

private:
    // Watches, every few milliseconds until stopped, whether any place of
    // the window claims that everything is synced; what it read is listed.
    void watchClaims();
    QStringList stopWatching();
    SyncFolder* folderAt(const QString& localPath) const;
    bool barNames(const QString& words) const;
    void syncNow();
    // The window as the user sees it in this state, its home page and its
    // folders tab, saved under screenshots/ for a person to look at.
    void photograph(const QString& name);

    QTemporaryDir home;
    QuorvelEmulator emu;
    std::unique_ptr<SyncManager> window;
    QString user;
    QTimer look;
    QStringList claims;
};

void TestWindowStandings::initTestCase()
{
    QVERIFY(home.isValid());
    WindowSession::useFreshHome(home);
    QVERIFY(emu.start());
    emu.trustCaInThisProcess();
    user = QStringLiteral("ws%1").arg(QCoreApplication::applicationPid());
    emu.addAccount(user, kPassword, QStringLiteral("Window"), QStringLiteral("Standings"));
    window.reset(WindowSession::makeWindow(emu));
    window->show();
    QVERIFY(WindowSession::firstSignIn(window.get(), user, kPassword));
    look.setInterval(5);
    connect(&look, &QTimer::timeout, this, [this]() {
        Ui::SyncManager* ui = window->form();
        const QString home = ui->syncTextLabel->text();
        if (home == QStringLiteral("All files protected"))
            claims << home;
        const QString strip = window->statusStrip()->summaryText();
        if (!ui->gridStatusNormal->isHidden() && strip.contains(QStringLiteral("up to date")))
            claims << strip;
        const QString tip = window->tray()->toolTip();
        if (tip.endsWith(QStringLiteral("(Connected)")))
            claims << tip;
    });
}

void TestWindowStandings::cleanupTestCase()
{
    window.reset();
}

void TestWindowStandings::watchClaims()
{
    claims.clear();
    look.start();
}

QStringList TestWindowStandings::stopWatching()
{
    look.stop();
    claims.removeDuplicates();
    return claims;
}

SyncFolder* TestWindowStandings::folderAt(const QString& localPath) const
{
    for (SyncFolder* folder : window->signedInUser()->folders()) {
        if (folder && QDir(folder->localPath()) == QDir(localPath))
            return folder;
    }
    return nullptr;
}

bool TestWindowStandings::barNames(const QString& words) const
{
    Ui::SyncManager* ui = window->form();
    return !ui->popMessageWidget2->isHidden() && ui->lblPopMessageRecieved->text().contains(words);
}

void TestWindowStandings::photograph(const QString& name)
{
    const int tab = window->form()->mainPageTab->currentIndex();
    const bool shown = window->isVisible();
    window->show();
    for (int page : {0, 1}) {
        window->onSwitchMainTabPage(page);
        QTest::qWait(300);
        const QImage shot = window->grab().toImage();
        QVERIFY(colourCount(shot) > 8);
        QVERIFY(shot.save(shotPath(QStringLiteral("standing_%1_%2").arg(name, page == 0 ? "home" : "folders"))));
    }
    window->onSwitchMainTabPage(tab);
    if (!shown)
        window->hide();
}

void TestWindowStandings::syncNow()
{
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
}

// The default folder's root is replaced by a link to another folder while
// the window is hidden: the folder is held, a balloon tells it once, the
// tile, the bar and every state name it, and nothing says that the files
// are protected. Put back, the bar goes within 5 s, and the window says
// all is well again.
void TestWindowStandings::heldFolderNamedUntilBack()
{
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    const QString path = window->signedInUser()->quorvelFolderPath();
    SyncFolder* folder = folderAt(path);
    QVERIFY(folder);
    QSignalSpy balloons(window->notifications(), &NotificationManager::balloonShown);
    window->hide();

    const QString aside = home.filePath(QStringLiteral("Quorvel-aside"));
    const QString elsewhere = home.filePath(QStringLiteral("Elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QDir().rename(path, aside));
    QVERIFY(QFile::link(elsewhere, path));
    syncNow();
    QTRY_COMPARE_WITH_TIMEOUT(folder->standing(), SyncFolder::Held, 30000);
    const QString problem = FolderRoot::problemText(FolderRoot::Link);
    QTRY_VERIFY_WITH_TIMEOUT(barNames(path) && barNames(problem), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(window->runState() == Utility::StateIdle, 30000);
    watchClaims();
    QTRY_COMPARE_WITH_TIMEOUT(balloons.size(), 1, 10000);
    QVERIFY(balloons.at(0).at(1).toString().contains(path));
    QCOMPARE(FolderCard::standingCaption(folder), QStringLiteral("Not in place"));
    QCOMPARE(window->form()->syncTextLabel->text(), QStringLiteral("1 folder is not synced"));
    QVERIFY2(window->statusStrip()->summaryText().contains(QStringLiteral("1 folder not synced")),
             qPrintable(window->statusStrip()->summaryText()));
    QVERIFY2(window->tray()->toolTip().endsWith(QStringLiteral("(1 folder not synced)")),
             qPrintable(window->tray()->toolTip()));
    photograph(QStringLiteral("held"));
    // Another run meanwhile, and the window shown: still named, told once.
    syncNow();
    window->show();
    QTest::qWait(4000);
    QVERIFY(barNames(path));
    QCOMPARE(balloons.size(), 1);
    QVERIFY2(stopWatching().isEmpty(), qPrintable(claims.join(QStringLiteral(" | "))));

    // Back in its place: no run asked for, the bar goes within 5 s.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().rename(aside, path));
    QElapsedTimer back;
    back.start();
    QTRY_VERIFY_WITH_TIMEOUT(window->form()->popMessageWidget2->isHidden(), 5000);
    QVERIFY(back.elapsed() <= 5000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->form()->syncTextLabel->text(), QStringLiteral("All files protected"), 10000);
    QCOMPARE(folder->standing(), SyncFolder::Synced);
    QCOMPARE(FolderCard::standingCaption(folder), QString());
}

// A second folder is held (its root replaced by a link); the user removes
// it from the list and adds the folder again from where it now is. The bar
// belongs to the held folder: it goes within 5 s of the removal, and the
// folder added again is synced with nothing named (the bar stayed up after
// its folder was gone).
void TestWindowStandings::heldFolderRemovedAndAddedElsewhere()
{
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    const QString second = home.filePath(QStringLiteral("Projects"));
    const QString cloudPath = QStringLiteral("vmos://Sync/Projects");
    QVERIFY(QDir().mkpath(second));
    QFile plan(QDir(second).filePath(QStringLiteral("plan.txt")));
    QVERIFY(plan.open(QIODevice::WriteOnly));
    plan.write("the plan");
    plan.close();
    SyncFolder* added = window->folders()->addNewFolder(second, cloudPath, false);
    QVERIFY(added);
    added->moveToThread(window->syncController()->thread());
    syncNow();
    QTRY_VERIFY_WITH_TIMEOUT(!emu.folderId(user, cloudPath).isEmpty(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);

    const QString moved = home.filePath(QStringLiteral("Projects moved"));
    const QString other = home.filePath(QStringLiteral("Projects other"));
    QVERIFY(QDir().mkpath(other));
    QVERIFY(QDir().rename(second, moved));
    QVERIFY(QFile::link(other, second));
    syncNow();
    QTRY_COMPARE_WITH_TIMEOUT(added->standing(), SyncFolder::Held, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(barNames(second), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 30000);

    // Removed from the list: its bar goes with it.
    QVERIFY(window->syncController()->RemoveFolder(added));
    QElapsedTimer removed;
    removed.start();
    QTRY_VERIFY_WITH_TIMEOUT(!folderAt(second), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(window->form()->popMessageWidget2->isHidden(), 5000);
    QVERIFY2(removed.elapsed() <= 5000, qPrintable(QString::number(removed.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(window->form()->syncTextLabel->text(), QStringLiteral("All files protected"), 10000);

    // Added again from its new place: synced, and nothing named.
    SyncFolder* again = window->folders()->addNewFolder(moved, cloudPath, false);
    QVERIFY(again);
    again->moveToThread(window->syncController()->thread());
    watchClaims();
    syncNow();
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QTest::qWait(3000);
    stopWatching();
    QCOMPARE(again->standing(), SyncFolder::Synced);
    QVERIFY(window->form()->popMessageWidget2->isHidden());
    QCOMPARE(FolderCard::standingCaption(again), QString());
    QCOMPARE(window->form()->syncTextLabel->text(), QStringLiteral("All files protected"));
    QCOMPARE(emu.fileContent(user, cloudPath + QStringLiteral("/plan.txt")), QByteArray("the plan"));
    // Out of the later stories.
    QVERIFY(window->syncController()->RemoveFolder(again));
    QTRY_VERIFY_WITH_TIMEOUT(!folderAt(moved), 20000);
    QVERIFY(QFile::remove(second));
}

// Another device writes into a folder the disk will not let the client
// write into: the tile and the bar name it and nothing is up to date; once
// it can be written, its file comes down and the bar goes within 5 s.
void TestWindowStandings::unwritableFolderNamedUntilWritable()
{
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    const QString path = window->signedInUser()->quorvelFolderPath();
    SyncFolder* folder = folderAt(path);
    QVERIFY(folder);
    const QString locked = QDir(path).filePath(QStringLiteral("Locked"));
    QVERIFY(QDir().mkpath(locked));
    syncNow();
    const QString cloudFolder = QStringLiteral("vmos://") + folder->cloudPath().section(QStringLiteral("://"), -1);
    QTRY_VERIFY_WITH_TIMEOUT(!emu.folderId(user, cloudFolder + QStringLiteral("/Locked")).isEmpty(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);

    const QFileDevice::Permissions open = QFile::permissions(locked);
    QVERIFY(QFile::setPermissions(locked, open & ~(QFileDevice::WriteOwner | QFileDevice::WriteGroup
                                                   | QFileDevice::WriteOther | QFileDevice::WriteUser)));
    {
        SyncThreadAsOrdinaryUser asUser(window->syncController());
        QVERIFY(!emu.putFile(user, cloudFolder + QStringLiteral("/Locked/new.txt"), "from the other device")
                     .isEmpty());
        syncNow();
        QTRY_COMPARE_WITH_TIMEOUT(folder->standing(), SyncFolder::NotWritable, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(barNames(locked) && barNames(QStringLiteral("cannot be written into")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
        watchClaims();
        QTest::qWait(3000);
        QCOMPARE(FolderCard::standingCaption(folder), QStringLiteral("Can't write"));
        photograph(QStringLiteral("notwritable"));
        QVERIFY(window->statusStrip()->summaryText().contains(QStringLiteral("1 folder not synced")));
        QVERIFY2(stopWatching().isEmpty(), qPrintable(claims.join(QStringLiteral(" | "))));

        QVERIFY(QFile::setPermissions(locked, open));
        QElapsedTimer writable;
        writable.start();
        QTRY_VERIFY_WITH_TIMEOUT(window->form()->popMessageWidget2->isHidden(), 5000);
        QVERIFY(writable.elapsed() <= 5000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(locked).filePath(QStringLiteral("new.txt"))), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    }
    QCOMPARE(folder->standing(), SyncFolder::Synced);
    QTRY_COMPARE_WITH_TIMEOUT(window->form()->syncTextLabel->text(), QStringLiteral("All files protected"), 10000);
}

// A share followed through the Following tab and synced; two of the user's
// changes wait (the service refuses their uploads), then the owner ends the
// share and the service drops the follow. The next run ends the share: the tile says so, nothing is
// called protected, and the box names both changes and the folder that
// keeps them.
void TestWindowStandings::endedShareNamesUnsentChanges()
{
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    const QString owner = QStringLiteral("owner%1").arg(QCoreApplication::applicationPid());
    emu.addAccount(owner, kPassword, QStringLiteral("Olga"), QStringLiteral("Owner"));
    const QString shared = QStringLiteral("vmos://Documents/Plans");
    QVERIFY(!emu.makeFolder(owner, shared).isEmpty());
    QVERIFY(!emu.putFile(owner, shared + QStringLiteral("/agenda.txt"), "agenda").isEmpty());
    const QString shareId = emu.createWebShare(owner, shared, QStringLiteral("Plans"), QStringLiteral("update"));
    const QString favoriteId = emu.followWebShare(user, shareId);
    QVERIFY(!favoriteId.isEmpty());

    // Followed as the user does: the Following tab's tile, its Sync, the
    // proposed place.
    SyncFolder* folder = FollowThroughTab::syncFirstShare(window.get());
    QVERIFY(folder);
    const QString local = folder->localPath();
    syncNow();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(local).filePath(QStringLiteral("agenda.txt"))), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    // The service refuses the share's uploads for now.
    emu.failNext(QStringLiteral("uploadToFavorite"), 100000, 500);
    for (const char* name : {"minutes.txt", "agenda.txt"}) {
        QFile file(QDir(local).filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's words, not sent yet");
    }
    // The owner ends the share: the service no longer has the follow.
    QVERIFY(emu.dropFollow(user, favoriteId));
    DialogTesting::SeenBox seen;
    QString captionDuringBox;
    QStringList statesDuringBox;
    DialogTesting::whenShown<QMessageBox>([&](QMessageBox* box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        captionDuringBox = FolderCard::standingCaption(folder);
        statesDuringBox << window->form()->syncTextLabel->text() << window->statusStrip()->summaryText()
                        << window->tray()->toolTip();
        box->hide();
        photograph(QStringLiteral("shareended"));
        box->grab().save(shotPath(QStringLiteral("standing_shareended_box")));
        box->accept();
    });
    syncNow();
    QTRY_VERIFY_WITH_TIMEOUT(!seen.text.isEmpty(), 60000);
    QVERIFY2(seen.text.contains(QStringLiteral("2 changes never went up")) && seen.text.contains(local)
                 && seen.text.contains(QStringLiteral("agenda.txt, minutes.txt")),
             qPrintable(seen.text));
    QCOMPARE(captionDuringBox, QStringLiteral("Share ended"));
    // While the box is up the folder is not synced, and nothing says so.
    QCOMPARE(statesDuringBox.value(0), QStringLiteral("1 folder is not synced"));
    QVERIFY2(statesDuringBox.value(1).endsWith(QStringLiteral("1 folder not synced")), qPrintable(statesDuringBox.value(1)));
    QVERIFY2(statesDuringBox.value(2).endsWith(QStringLiteral("(1 folder not synced)")), qPrintable(statesDuringBox.value(2)));
    // The changes stay on the disk.
    emu.clearFaults();
    QFile kept(QDir(local).filePath(QStringLiteral("minutes.txt")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the user's words, not sent yet"));
}

QTEST_MAIN(TestWindowStandings)
#include "tst_windowstandings.moc"
