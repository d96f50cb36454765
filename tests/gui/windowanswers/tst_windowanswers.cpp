// The real window and sync engine against the emulator, for what the user
// does and expects an answer to at once: a box shown while the window comes
// up goes over it, centred, with the keyboard, and an invitation's dialog
// belongs to the window; Unfollow takes the share's tile and folder away at
// once and no later start speaks of the share; Abort sync stops every
// folder's uploads before its box says so, and the box names the menu entry
// as it is.

#include "../../support/followthroughtab.h"
#include "../../support/windowsession.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelfollow.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "gui/dialogs/followwebsharedialog.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "gui/notifications/systemtrayicon.h"
#include "gui/tabs/tabcontrollerfollowing.h"
#include "records/syncfolder/syncfolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {
const QString kPassword = QStringLiteral("secret words");
}

class TestWindowAnswers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void abortStopsEveryFolderBeforeItsBox();
    void unfollowLeavesNoTrace();

private:
    SyncFolder* followedFolder() const;
    void writeFile(const QString& folder, const QString& name, int size);

    QTemporaryDir home;
    QuorvelEmulator emu;
    std::unique_ptr<SyncManager> window;
    QString user;
};

void TestWindowAnswers::initTestCase()
{
    QVERIFY(home.isValid());
    WindowSession::useFreshHome(home);
    QVERIFY(emu.start());
    emu.trustCaInThisProcess();
    user = QStringLiteral("wa%1").arg(QCoreApplication::applicationPid());
    emu.addAccount(user, kPassword, QStringLiteral("Window"), QStringLiteral("Answers"));
    window.reset(WindowSession::makeWindow(emu));
    QVERIFY(WindowSession::firstSignIn(window.get(), user, kPassword));
}

void TestWindowAnswers::cleanupTestCase()
{
    window.reset();
}

SyncFolder* TestWindowAnswers::followedFolder() const
{
    return FollowThroughTab::followedFolder(window.get());
}

void TestWindowAnswers::writeFile(const QString& folder, const QString& name, int size)
{
    QFile file(QDir(folder).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(size, 'a')), qint64(size));
}

// Two folders upload a large file each, slowly; the user clicks Abort sync.
// By the time the box is up, no upload goes on (not the default folder's,
// not the other's), and none goes on while the box is open; the box tells
// the user to use "Activate", the entry the folder's menu has.
void TestWindowAnswers::abortStopsEveryFolderBeforeItsBox()
{
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    const QString second = home.filePath(QStringLiteral("Second"));
    QVERIFY(QDir().mkpath(second));
    SyncFolder* added = window->folders()->addNewFolder(second, QStringLiteral("vmos://Sync/Second"), false);
    QVERIFY(added);
    added->moveToThread(window->syncController()->thread());
    const int size = 24 * 1024 * 1024;
    writeFile(window->signedInUser()->quorvelFolderPath(), QStringLiteral("default-big.bin"), size);
    writeFile(second, QStringLiteral("second-big.bin"), size);
    emu.paceNext(QStringLiteral("uploadSegment"), 100000, 400);
    emu.clearRequests();
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("uploadSegment")) >= 2, 60000);
    Ui::SyncManager* ui = window->form();
    QTRY_VERIFY_WITH_TIMEOUT(!ui->btnAbortSync->isHidden() && ui->btnAbortSync->isEnabled(), 20000);

    int atBox = -1;
    int whileOpen = -1;
    QString informative;
    DialogTesting::whenShown<QMessageBox>([&](QMessageBox* box) {
        atBox = emu.requestCount(QStringLiteral("uploadSegment"));
        informative = box->informativeText();
        QTest::qWait(3000);
        whileOpen = emu.requestCount(QStringLiteral("uploadSegment"));
        box->button(QMessageBox::No)->click();
    });
    QTest::mouseClick(ui->btnAbortSync, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(whileOpen >= 0, 30000);
    // A segment on its way as the stop came may still be answered; no new
    // one is sent.
    QVERIFY2(whileOpen <= atBox + 1, qPrintable(QStringLiteral("%1 segments at the box, %2 three seconds later")
                                                    .arg(atBox)
                                                    .arg(whileOpen)));
    QTest::qWait(2000);
    QVERIFY(emu.requestCount(QStringLiteral("uploadSegment")) <= atBox + 1);
    QVERIFY2(informative.contains(QStringLiteral("\"Right Click a sync folder->Activate\"")), qPrintable(informative));
    emu.clearFaults();
    // Leave the second folder out of the next stories.
    QVERIFY(window->syncController()->RemoveFolder(added));
    QTRY_VERIFY_WITH_TIMEOUT(window->signedInUser()->folders().size() == 1, 20000);
}

// A share followed and synced through the Following tab, then unfollowed
// there: the tile goes at once, the folder leaves the count, and after a
// restart no box speaks of the share. A box shown as the restarted window
// comes up goes over it, centred, with the keyboard; the invitations'
// dialog belongs to the window, with a title bar.
void TestWindowAnswers::unfollowLeavesNoTrace()
{
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    const QString countBefore = window->statusStrip()->summaryText();
    const QString owner = QStringLiteral("lender%1").arg(QCoreApplication::applicationPid());
    emu.addAccount(owner, kPassword, QStringLiteral("Lena"), QStringLiteral("Lender"));
    const QString shared = QStringLiteral("vmos://Documents/Recipes");
    QVERIFY(!emu.makeFolder(owner, shared).isEmpty());
    QVERIFY(!emu.putFile(owner, shared + QStringLiteral("/soup.txt"), "soup").isEmpty());
    const QString shareId = emu.createWebShare(owner, shared, QStringLiteral("Recipes"), QStringLiteral("update"));
    QVERIFY(!emu.followWebShare(user, shareId).isEmpty());

    QVERIFY(FollowThroughTab::syncFirstShare(window.get()));
    const QString local = followedFolder()->localPath();
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QDir(local).filePath(QStringLiteral("soup.txt"))), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QTRY_VERIFY2_WITH_TIMEOUT(window->statusStrip()->summaryText() != countBefore,
                              qPrintable(window->statusStrip()->summaryText()), 10000);

    // Unfollow from the tile's menu.
    TabControllerFollowing* following = FollowThroughTab::freshTab(window.get());
    QVERIFY(following);
    QCOMPARE(following->followModel()->folderCount(), 1);
    QVERIFY(FollowThroughTab::pickFromTileMenu(following->tableView(), following->followModel()->folderAt(0),
                                               QStringLiteral("Unfollow")));
    QCOMPARE(following->followModel()->folderCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(followedFolder() == nullptr, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(window->statusStrip()->summaryText(), countBefore, 2000);
    // The list asked again once the service dropped the follow: still no tile.
    QTest::qWait(2000);
    QTRY_VERIFY_WITH_TIMEOUT(!following->isLoading(), 10000);
    QCOMPARE(following->followModel()->folderCount(), 0);
    // The share's files stay on the disk.
    QVERIFY(QFile::exists(QDir(local).filePath(QStringLiteral("soup.txt"))));

    // A restart: every box shown meanwhile is seen.
    QStringList boxes;
    QTimer look;
    look.setInterval(20);
    connect(&look, &QTimer::timeout, this, [&boxes]() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (box && box->isVisible() && !boxes.contains(box->text()))
                boxes << box->text();
        }
    });
    look.start();
    window.reset();
    // The window was left away from the screen's middle, where it comes
    // back.
    QSettings().setValue(QStringLiteral("mainwindow/place"), QPoint(30, 20));
    window.reset(WindowSession::makeWindow(emu));
    // A box shown before the window's first show.
    const QString early = QStringLiteral("A box shown while the window comes up.");
    window->onPairingNotice(early);
    QMessageBox* earlyBox = nullptr;
    for (QMessageBox* box : window->findChildren<QMessageBox*>())
        earlyBox = box->text() == early ? box : earlyBox;
    QVERIFY(earlyBox);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(earlyBox), 5000);
    const QPoint offset = earlyBox->frameGeometry().center() - window->frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    earlyBox->close();

    QVERIFY(WindowSession::signIn(window.get(), user, kPassword));
    QTest::qWait(5000);
    look.stop();
    for (const QString& text : qAsConst(boxes))
        QVERIFY2(!text.contains(QStringLiteral("Recipes")) && !text.contains(QStringLiteral("no longer sharing")),
                 qPrintable(text));
    QVERIFY(followedFolder() == nullptr);
    QCOMPARE(window->statusStrip()->summaryText(), countBefore);
    // The invitations' dialog is one of the window's, with a title bar.
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChildren<FollowWebshareDialog*>().isEmpty(), 10000);
    for (FollowWebshareDialog* dialog : window->findChildren<FollowWebshareDialog*>()) {
        QCOMPARE(dialog->parentWidget(), static_cast<QWidget*>(window.get()));
        QCOMPARE(dialog->windowType(), Qt::Dialog);
        QVERIFY(!(dialog->windowFlags() & Qt::FramelessWindowHint));
    }
}

QTEST_MAIN(TestWindowAnswers)
#include "tst_windowanswers.moc"
