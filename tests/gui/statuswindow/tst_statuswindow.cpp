// What the signed-in window says about its work, on a real X server: the
// tray icon, the home page and the status strip in each run state (idle,
// syncing, paused, offline, drive full, idle after a large upload), the
// drive usage after a run, the balloons of the notification queue, and the
// placement of the Follow dialog. Each state is saved as a picture under
// screenshots/ in the build folder for a person to look at.

#include "../../support/windowsession.h"
#include "../screenshots/xserver.h"
#include "../../support/screenshotfiles.h"

#include "gui/mainwindow/appheader.h"
#include "gui/dialogs/followwebsharedialog.h"
#include "gui/dialogs/followwebsharedialog_form.h"
#include "gui/notifications/notificationmanager.h"
#include "gui/notifications/notificationrequest.h"
#include "gui/notifications/systemtrayicon.h"
#include "quorvelemulator.h"
#include "gui/mainwindow/runstatelook.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "engine/controllers/synccontroller.h"
#include "gui/mainwindow/syncmanager.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/widgets/clickablewidgets.h"
#include "gui/widgets/uiutility.h"
#include "records/user/user.h"

#include <QApplication>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// Drives one signed-in main window against an emulated service and compares what it shows with the
// expected pictures and texts. The program starts an X server before Qt; initTestCase then starts
// the emulator, goes through login and the setup wizard, and waits for the first idle state. The
// tests share that window, the account and the home folder, and run in the order of their
// declaration, so each one meets the state the earlier ones left. States are provoked through real
// transfers, buttons and direct calls to the window's slots. Icons are compared pixel by pixel,
// and pictures are saved along the way.
const QString kPassword = QStringLiteral("status words");

// Brings pictures to one pixel format, since QImage's comparison takes images of different formats
// for unequal.
QImage image(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The tray shows the picture of a state when its 32-pixel rendering is the
// picture's own.
bool trayShows(SystemTrayIcon* tray, Utility::GlobalStates state)
{
    const QImage shown = image(tray->icon().pixmap(32, 32));
    // Asks for the set the tray is using now, so the check works for the black-and-white and the
    // blue icons alike.
    const QImage wanted = image(QIcon(RunStateLook::trayIcon(state, tray->isMonochrome())).pixmap(32, 32));
    // Two null images compare equal, so without the first test a missing icon could pass for a
    // missing reference.
    return !shown.isNull() && shown == wanted;
}

bool homeShows(QLabel* label, Utility::GlobalStates state)
{
    // ReturnByValue chooses the overload that returns a pixmap and not a pointer; a label without
    // a picture gives a null one.
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    return !shown.isNull() && image(shown) == image(QPixmap(RunStateLook::homePicture(state)));
}

// Every text a visible label of the window shows, joined.
QString visibleTexts(QWidget* window)
{
    QStringList texts;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // isVisibleTo asks whether the label would show if the window did, so labels on a hidden
        // page or tab are left out even though they hold text.
        if (label->isVisibleTo(window) && !label->text().isEmpty())
            texts << label->text();
    }
    // The separator keeps the texts of two labels from running together into a phrase that neither
    // of them shows.
    return texts.join(QLatin1Char('|'));
}

} // namespace

// Qt Test calls the private slots in the order they stand here, with initTestCase first and
// cleanupTestCase last. Moving a slot changes the state it starts from.
class TestStatusWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void statesAtAGlance();
    void balloonForNewContentInASyncFolder();
    void balloonForNewContentInAFollowedShare();
    void balloonForANewShare();
    void menuIconOptionChangesTheTray();
    // Holds as long as no earlier test makes the account follow a share; the ones above just
    // invite it or report a download.
    void followingTabEmptyIsBlank();
    void followDialogOpensOverTheWindow();
    void folderChooserOpensOnAnExistingFolder();
    // Last: the upload it holds back stays held.
    void driveFull();

private:
    // Returns the picture as well as saving it, so that a caller can check it or look at its
    // colours.
    QImage shoot(const QString& name);
    void writeFile(const QString& name, qint64 size);
    bool inCloud(const QString& name) const;

    // Declared before the emulator and the window, so the folder is removed after both have gone.
    QTemporaryDir home;
    QuorvelEmulator emu;
    // Built in initTestCase and not with the test object, because it needs the fresh home and the
    // address of the running emulator.
    std::unique_ptr<SyncManager> window;
    QString user;
};

void TestStatusWindow::initTestCase()
{
    QVERIFY(home.isValid());
    // Has to come before the window is made, so that its settings and files land in the temporary
    // folder.
    WindowSession::useFreshHome(home);
    QVERIFY(emu.start());
    emu.trustCaInThisProcess();

    // The process id keeps the names of parallel runs apart: process 4321 gets the user "st4321"
    // and the computer "Desk-st4321".
    user = QStringLiteral("st%1").arg(QCoreApplication::applicationPid());
    emu.addAccount(user, kPassword, QStringLiteral("Stat"), QStringLiteral("Us"));
    window.reset(new SyncManager(true, emu.baseUrl().toString(), nullptr, QString(), QString(), QString(),
                                 QString(), QString(), QString(), QString()));
    // The authority holds the port along with the host, which is needed because the emulator's
    // address is not a fixed one.
    window->apiClient()->setWebSiteHost(emu.secureWebSiteUrl().authority());
    window->setLoginRetryDelay(200);
    // Short times here and above keep the tests from waiting on retries and on balloons that are
    // still up.
    window->notifications()->setDisplayTime(300);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    Ui::SyncManager* ui = window->form();
    // Login and wizard go through key and mouse events, as a user would do it. After each step the
    // test waits for the next page, since the answer comes from the service.
    QTest::keyClicks(ui->txtUser, user);
    QTest::keyClicks(ui->txtPass, kPassword);
    QTest::keyClick(ui->txtPass, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
    ui->txtComputerName->setText(QStringLiteral("Desk-%1").arg(user));
    QTest::mouseClick(ui->btnPage2Next, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageWizardFinished), 20000);
    QTest::mouseClick(ui->btnFinishWizard, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageMain), 20000);
    // The first run must be over, or its messages and icons would mix with those the tests
    // provoke.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    // Without a file manager the finished tour names the folder in a box
    // that does not block; it is closed so that it stays out of the pictures.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Found by its object name, so that other top-level windows stay open.
        if (top->objectName() == QLatin1String("folderNotOpenedBox"))
            top->close();
    }
}

void TestStatusWindow::cleanupTestCase()
{
    // The window goes while the emulator it talks to and the folder it syncs still exist.
    window.reset();
}

// Saves the window as it stands on the screen: the name "idle" becomes "status_idle". The window
// is raised first, because the grab reads the screen and another window on top could show in it.
// The short wait lets outstanding painting finish.
QImage TestStatusWindow::shoot(const QString& name)
{
    window->show();
    window->raise();
    QTest::qWait(250);
    QCoreApplication::processEvents();
    const QImage shot = window->windowHandle()->screen()->grabWindow(window->winId()).toImage();
    shot.save(shotPath(QStringLiteral("status_") + name));
    return shot;
}

// Writes a file of the given size into the synced folder, replacing one of the same name. A failed
// check leaves this function but not the test that called it.
void TestStatusWindow::writeFile(const QString& name, qint64 size)
{
    QFile file(QDir(window->signedInUser()->quorvelFolderPath()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray block(1024 * 1024, 'q');
    // The last block is cut to what is left: 24 MiB takes 24 full blocks, while 200 * 1024 bytes
    // take one pass, after which the remainder is negative and the loop ends.
    for (qint64 left = size; left > 0; left -= block.size())
        QVERIFY(file.write(block.constData(), qMin<qint64>(left, block.size())) > 0);
}

// Asks the emulator and not the window, so the answer does not rest on what the window claims.
bool TestStatusWindow::inCloud(const QString& name) const
{
    for (const QString& path : emu.tree(user)) {
        // The slash makes the whole file name match: "large.bin" is not found in
        // "/very-large.bin".
        if (path.endsWith(QLatin1Char('/') + name))
            return true;
    }
    return false;
}

// Takes the window through its states with a single slow upload, which must still be going when it
// is paused, resumed and cut off. The steps depend on their order, and the idle measures taken
// first are compared again once the connection is back.
void TestStatusWindow::statesAtAGlance()
{
    Ui::SyncManager* ui = window->form();
    SystemTrayIcon* tray = window->tray();
    StatusBarController* strip = window->statusStrip();

    // Idle: the plain cloud, the check mark, "All files protected".
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QVERIFY(trayShows(tray, Utility::StateIdle));
    QVERIFY(homeShows(ui->syncIconStatus, Utility::StateIdle));
    QCOMPARE(ui->syncTextLabel->text(), QStringLiteral("All files protected"));
    QVERIFY(!shoot(QStringLiteral("idle")).isNull());
    // Position and height without a message bar, kept to show later that the bar pushes the page
    // down and then gives the room back.
    const int pageTopIdle = ui->mainPageTab->mapTo(window.get(), QPoint(0, 0)).y();
    const int heightIdle = window->height();

    // Syncing: a large file goes up slowly enough to be seen.
    const qint64 size = 24LL * 1024 * 1024;
    // Set before the file is written, so that the upload is slow from its start and lasts through
    // the states below.
    window->syncController()->setSpeedLimit(3000, false, false);
    writeFile(QStringLiteral("large.bin"), size);
    QTest::mouseClick(ui->btnSyncNow, Qt::LeftButton);
    // Once the strip names the file the run is under way, so the state, tray and picture after it
    // are checked without a further wait.
    QTRY_VERIFY_WITH_TIMEOUT(strip->statusText().contains(QStringLiteral("large.bin")), 30000);
    QCOMPARE(window->runState(), Utility::StateSyncing);
    QVERIFY(trayShows(tray, Utility::StateSyncing));
    QVERIFY(homeShows(ui->syncIconStatus, Utility::StateSyncing));
    QCOMPARE(ui->syncTextLabel->text(), QStringLiteral("Sync in progress"));
    // The overall bar reads the run, not the current file.
    QTRY_VERIFY_WITH_TIMEOUT(strip->transferBar().done() > 0, 20000);
    // Read right after the first progress, when the throttled upload still has most of its way to
    // go.
    QVERIFY(strip->transferBar().done() < strip->transferBar().total());
    // The time left, once shown, is a figure for a run of seconds.
    QTRY_VERIFY_WITH_TIMEOUT(strip->timeText().startsWith(QStringLiteral("Estimated Time Left: ")), 20000);
    // An hour figure would mean that the rate or the remainder was worked out wrongly. The text is
    // printed if the check fails.
    QVERIFY2(!strip->timeText().contains(QStringLiteral("Hour")), qPrintable(strip->timeText()));
    QVERIFY(!shoot(QStringLiteral("syncing")).isNull());

    // Paused: the pause badge and picture, texts that say so.
    QTest::mouseClick(ui->btnPauseSync, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StatePaused, 10000);
    QVERIFY(trayShows(tray, Utility::StatePaused));
    QVERIFY(homeShows(ui->syncIconStatus, Utility::StatePaused));
    QCOMPARE(ui->syncTextLabel->text(), QStringLiteral("Sync paused"));
    QCOMPARE(tray->toolTip(), QCoreApplication::organizationName() + QStringLiteral("\nPaused"));
    // The strip may refresh later than the run state, so its text is waited for while the label
    // and the tooltip are compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(strip->timeText(), QStringLiteral("Sync paused"), 5000);
    QVERIFY(!shoot(QStringLiteral("paused")).isNull());
    QTest::mouseClick(ui->btnResumeSync, Qt::LeftButton);
    // Back to a running sync first, so that the next step interrupts a transfer and not a pause.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateSyncing, 10000);

    // Offline: nothing claims to be protected or up to date.
    window->onInternetConnectionDown();
    QCOMPARE(window->runState(), Utility::StateOffline);
    QVERIFY(trayShows(tray, Utility::StateOffline));
    QVERIFY(homeShows(ui->syncIconStatus, Utility::StateOffline));
    QCOMPARE(ui->syncTextLabel->text(), QStringLiteral("Offline, reconnecting..."));
    QCOMPARE(tray->toolTip(), QCoreApplication::organizationName() + QStringLiteral("\n(Connecting...)"));
    QTRY_COMPARE_WITH_TIMEOUT(strip->timeText(), QStringLiteral("Waiting for the connection..."), 5000);
    QCOMPARE(strip->statusText(), QStringLiteral("Offline: transfers wait for the connection"));
    // Collected once, so that the three checks below judge the same moment.
    const QString offlineTexts = visibleTexts(window.get());
    QVERIFY2(!offlineTexts.contains(QStringLiteral("protected")), qPrintable(offlineTexts));
    QVERIFY2(!offlineTexts.contains(QStringLiteral("up to date")), qPrintable(offlineTexts));
    QVERIFY(offlineTexts.contains(QStringLiteral("Problem connecting to server")));
    // The message bar takes room above the tabs, so their top must now be lower than it was when
    // idle.
    QVERIFY(ui->mainPageTab->mapTo(window.get(), QPoint(0, 0)).y() > pageTopIdle);
    QVERIFY(!shoot(QStringLiteral("offline")).isNull());

    // Back: the bar goes without leaving its place behind.
    window->onInternetConnectionUp();
    QVERIFY(ui->popMessageWidget2->isHidden());
    // Hiding the bar takes effect at once, but the layout moves with later events, hence the waits
    // for position and height.
    QTRY_COMPARE(ui->mainPageTab->mapTo(window.get(), QPoint(0, 0)).y(), pageTopIdle);
    QTRY_COMPARE(window->height(), heightIdle);

    // The upload ends; the header shows the drive as the service counts it.
    QTRY_VERIFY_WITH_TIMEOUT(inCloud(QStringLiteral("large.bin")), 120000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    window->syncController()->setSpeedLimit(0, true, false);
    const qint64 used = emu.usedBytes(user, QStringLiteral("vmos"));
    // The file alone is 24 * 1024 * 1024 = 25165824 bytes, so the count cannot be lower.
    QVERIFY(used >= size);
    const QString usage = Utility::readableFileSize(double(used));
    // The text is built with the same function as the header's, and " of " after it makes the
    // figure match to its end. The header learns the usage after the run, so it is polled.
    QTRY_VERIFY_WITH_TIMEOUT(window->header()->quotaBar()->format().startsWith(usage + QStringLiteral(" of ")),
                             20000);
    QVERIFY(trayShows(tray, Utility::StateIdle));
    QVERIFY(homeShows(ui->syncIconStatus, Utility::StateIdle));
    QCOMPARE(ui->syncTextLabel->text(), QStringLiteral("All files protected"));
    QVERIFY(!shoot(QStringLiteral("idle_after_upload")).isNull());
}

void TestStatusWindow::driveFull()
{
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    // With the drive filled up, even a file of 200 KiB finds no room.
    emu.fillQuota(user, QStringLiteral("vmos"));
    writeFile(QStringLiteral("no-room.bin"), 200 * 1024);
    // The drive box is modal: it is photographed over the window and closed.
    bool boxSeen = false;
    // Counts the timer's ticks since the box was first seen.
    int boxTicks = 0;
    QTimer poll;
    // A modal box can hold up the code that opened it in its own event loop. Timers still fire
    // there, so the box is looked for, pictured and closed from this handler.
    connect(&poll, &QTimer::timeout, this, [&]() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible() || !box->isModal())
                continue;
            // Photographed once it had time to paint, then closed.
            if (++boxTicks < 6) {
                // Ticks one to five just note the box; the sixth takes the picture, about half a
                // second after the first sighting.
                boxSeen = true;
                return;
            }
            // Stopped before the box is closed, so that the handler does not run for it again.
            poll.stop();
            // Window 0 stands for the whole screen, which shows the box together with the window
            // behind it.
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            screen.save(shotPath(QStringLiteral("status_drive_full")));
            box->reject();
            return;
        }
    });
    poll.start(100);
    QTest::mouseClick(window->form()->btnSyncNow, Qt::LeftButton);
    // boxSeen is set well before the picture is taken, so the stopped timer is needed as the sign
    // that the handler has finished.
    QTRY_VERIFY_WITH_TIMEOUT(boxSeen && !poll.isActive(), 60000);
    QTRY_VERIFY(!window->form()->popMessageWidget2->isHidden());
    QCOMPARE(window->form()->lblPopMessageRecieved->text(),
             QStringLiteral("Your drive is full, uploads have been paused!"));
    QVERIFY(!shoot(QStringLiteral("drive_full_bar")).isNull());
}

void TestStatusWindow::balloonForNewContentInASyncFolder()
{
    // A run in progress will do as well as an idle window; paused or offline, the new file would
    // not come down.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState() == Utility::StateIdle || window->runState() == Utility::StateSyncing,
                              true, 60000);
    // Another device adds a file to the default folder; the run that brings
    // it down tells it in a balloon.
    SyncFolder* standard = window->signedInUser()->folderAt(0);
    QVERIFY(standard);
    // Put straight into the emulator, so nothing on this side knows of it. No click on the sync
    // button follows: the window has to find the change by itself.
    QVERIFY(!emu.putFile(user, standard->cloudPath() + QStringLiteral("/from-elsewhere.txt"), "elsewhere").isEmpty());
    NotificationManager* balloons = window->notifications();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(standard->localPath() + QStringLiteral("/from-elsewhere.txt")), 60000);
    // The file and its balloon are waited for separately, and the pointer is tested first because
    // there may be no current request.
    QTRY_VERIFY_WITH_TIMEOUT(balloons->currentRequest()
                                 && balloons->currentRequest()->title() == QStringLiteral("'from-elsewhere.txt' was added.\n"),
                             60000);
    // A click on it opens the folder.
    QCOMPARE(balloons->currentRequest()->target(), standard->localPath());

    // Under a tray host the balloon is on the screen.
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        // Shown again by hand for 4000 ms, so that it is still up when the picture is taken 600 ms
        // later; the queue's own display time was cut to 300.
        window->tray()->showMessage(balloons->currentRequest()->title(), balloons->currentRequest()->message(),
                                    QSystemTrayIcon::Information, 4000);
        QTest::qWait(600);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QVERIFY(screen.save(shotPath(QStringLiteral("status_balloon"))));
        QVERIFY(colourCount(screen) > 8);
    }
}

void TestStatusWindow::balloonForNewContentInAFollowedShare()
{
    // The sync side reports a download into a followed share; the window's
    // queue shows it once the run is over.
    NotificationManager* balloons = window->notifications();
    // Emits the sync side's signal directly, so no followed share and no download are needed. The
    // request must be queued when the emit returns, as the next check does not wait.
    emit window->syncController()->sendNewContentInFavNotification(
        QStringLiteral("fav-1"), QStringLiteral("Team"), QStringLiteral("ann"), QStringLiteral("/home/x/Team/plan.txt"),
        QStringLiteral("added"), false, false);
    QVERIFY(balloons->queuedCount() >= 1);
    // Requests of earlier tests may stand in front, so the queue is moved on until the one about
    // "Team" is current. The limit of ten ends the loop even if the queue does not shrink.
    for (int i = 0; i < 10 && balloons->queuedCount() > 0; ++i) {
        // Looked at before moving on, so that a request that is already current is not skipped.
        if (balloons->currentRequest() && balloons->currentRequest()->message().contains(QStringLiteral("Team")))
            break;
        balloons->sendNextNotification();
    }
    QVERIFY(balloons->currentRequest());
    // The title names the file without its folders: "/home/x/Team/plan.txt" becomes 'plan.txt'.
    QCOMPARE(balloons->currentRequest()->title(), QStringLiteral("'plan.txt' was added.\n"));
    QCOMPARE(balloons->currentRequest()->message(), QStringLiteral("The WebShare 'Team' has been updated\n"));
}

void TestStatusWindow::balloonForANewShare()
{
    // Another user shares a folder and invites this one: a balloon says so
    // at once, beside the invitation dialog.
    const QString owner = QStringLiteral("ow%1").arg(QCoreApplication::applicationPid());
    emu.addAccount(owner, QStringLiteral("owner words"), QStringLiteral("Olga"), QStringLiteral("Wren"));
    QVERIFY(!emu.makeFolder(owner, QStringLiteral("vmos://Documents/Recipes")).isEmpty());
    const QString shareId = emu.createWebShare(owner, QStringLiteral("vmos://Documents/Recipes"),
                                               QStringLiteral("Recipes"), QStringLiteral("create"));
    QVERIFY(!shareId.isEmpty());
    // The invitation goes through the emulator, so the window has to learn of it from the service;
    // hence the long wait below.
    QVERIFY(emu.inviteToWebShare(owner, shareId, user, QStringLiteral("for you")));
    NotificationManager* balloons = window->notifications();
    QTRY_VERIFY_WITH_TIMEOUT(balloons->currentRequest()
                                 && balloons->currentRequest()->title() == QStringLiteral("New WebShare Invite"),
                             60000);
    // The message joins the owner's first and last name, and the access "create" reads as
    // 'WebShare+ (Upload possible)'.
    QCOMPARE(balloons->currentRequest()->message(),
             QStringLiteral("'Olga Wren' Invites you to follow a WebShare.\nWebShare name: 'Recipes'\n"
                            "WebShare type: 'WebShare+ (Upload possible)'"));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The invitation dialog is put away, so that the later test of the Follow dialog does not
        // take it for its own.
        if (qobject_cast<FollowWebshareDialog*>(top))
            top->hide();
    }
}

void TestStatusWindow::menuIconOptionChangesTheTray()
{
    // Unset, the option shows "Black and white" ticked: the tray shows the
    // black-and-white set; "Blue and white" switches to the blue one at once.
    SystemTrayIcon* tray = window->tray();
    QVERIFY(tray->isMonochrome());
    // Kept to show that the pixels change, and not just the flag.
    const QImage before = image(tray->icon().pixmap(32, 32));
    QSettings().setValue(QStringLiteral("menuIconMac"), QStringLiteral("false"));
    window->onOptions();
    QWidget* options = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The class is matched by its name, which needs no header of the options window.
        if (top->inherits("Options") && top->isVisible())
            options = top;
    }
    QVERIFY(options);
    // The object names do not tell the buttons apart: notifyRadio is the blue choice and
    // automaticRadio the black-and-white one.
    QRadioButton* blue = options->findChild<QRadioButton*>(QStringLiteral("notifyRadio"));
    QVERIFY(blue);
    QRadioButton* blackAndWhite = options->findChild<QRadioButton*>(QStringLiteral("automaticRadio"));
    QVERIFY(blackAndWhite);
    // Clicked first, so that the click on blue is a real change; a radio button that is already
    // checked does not toggle again.
    blackAndWhite->click();
    QVERIFY(tray->isMonochrome());
    blue->click();
    QVERIFY(!tray->isMonochrome());
    QVERIFY(image(tray->icon().pixmap(32, 32)) != before);
    // Reads the tray's flag anew, so it now compares with the blue picture of the current state.
    QVERIFY(trayShows(tray, window->runState()));
    QCOMPARE(QSettings().value(QStringLiteral("menuIconMac")).toString(), QStringLiteral("false"));
    options->hide();
}

void TestStatusWindow::followingTabEmptyIsBlank()
{
    // Nothing followed yet: the tab's grid shows no card and no text.
    Ui::SyncManager* ui = window->form();
    ui->mainPageTab->setCurrentWidget(ui->followPage);
    QAbstractItemModel* model = ui->tbvFollowingFolders->model();
    // Waited for, as the grid may be filled some time after its tab is shown.
    QTRY_COMPARE(model->data(model->index(0, 0)).toString(), QString());
    const QImage shot = shoot(QStringLiteral("following_empty"));
    QWidget* viewport = ui->tbvFollowingFolders->viewport();
    // Given in the window's coordinates, because the picture covers the whole window.
    const QRect area(viewport->mapTo(window.get(), QPoint(0, 0)), viewport->size());
    // Leaves out 60 pixels at the sides and 20 at top and bottom, where frames may show: a
    // viewport of 600 by 300 is checked over 480 by 260. One colour means that nothing is drawn
    // there.
    QCOMPARE(colourCount(shot.copy(area.adjusted(60, 20, -60, -20))), 1);
    // The home page is brought back for the tests that follow.
    ui->mainPageTab->setCurrentWidget(ui->homePage);
}

void TestStatusWindow::followDialogOpensOverTheWindow()
{
    // Moved out of the corner, so that a dialog placed over the window can be told from one left
    // at the screen's origin.
    window->move(120, 90);
    QTest::qWait(200);
    window->onTrayFollowWebshare();
    FollowWebshareDialog* follow = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Hidden dialogs of the same class may remain from the invitation test, so just a visible
        // one counts.
        if (auto* dialog = qobject_cast<FollowWebshareDialog*>(top); dialog && dialog->isVisible())
            follow = dialog;
    }
    QVERIFY(follow);
    QVERIFY(QTest::qWaitForWindowExposed(follow));
    QTest::qWait(200);
    const QPoint gap = follow->frameGeometry().center() - window->frameGeometry().center();
    // manhattanLength adds both distances: a gap of 15 and -20 gives 35 and passes, 30 and 15
    // gives 45 and fails. The slack allows for the frames and for rounding.
    QVERIFY2(gap.manhattanLength() < 40, qPrintable(QStringLiteral("%1,%2").arg(gap.x()).arg(gap.y())));
    QVERIFY(follow->frameGeometry().topLeft() != QPoint(0, 0));
    // The whole frame has to lie on the screen, title bar included.
    QVERIFY(follow->screen()->availableGeometry().contains(follow->frameGeometry()));
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    screen.save(shotPath(QStringLiteral("status_follow_dialog")));

    // The header's blue band reaches the dialog's right edge, on the first
    // page and on the next (a share that asks for its password).
    const auto bandToTheEdge = [follow](const QString& name) {
        const QImage shot = follow->windowHandle()->screen()->grabWindow(follow->winId()).toImage();
        shot.save(shotPath(name));
        // One point two pixels from the right edge and 28 down, at the height of the header band.
        const QRgb edge = shot.pixel(shot.width() - 2, 28);
        // White and grey have equal parts of red and blue and fail; a red of 30 with a blue of 120
        // passes.
        return qBlue(edge) > qRed(edge) + 60;
    };
    QVERIFY(bandToTheEdge(QStringLiteral("status_follow_dialog_input")));
    // This account and its share are made here, since the password page needs a share that has a
    // password.
    emu.addAccount(QStringLiteral("olga"), QStringLiteral("olga words"), QStringLiteral("Olga"),
                   QStringLiteral("Lund"));
    emu.makeFolder(QStringLiteral("olga"), QStringLiteral("vmos://Shares/Holiday"));
    emu.createWebShare(QStringLiteral("olga"), QStringLiteral("vmos://Shares/Holiday"), QStringLiteral("Holiday"),
                       QStringLiteral("create"), QStringLiteral("pw"));
    Ui::FollowWebshareDialog* form = follow->form();
    form->rbManual->click();
    form->txtUsername->setText(QStringLiteral("olga"));
    form->txtWebshareName->setText(QStringLiteral("Holiday"));
    form->btnNext->click();
    // The page turns when the service has answered about the share, hence the longer wait.
    QTRY_COMPARE_WITH_TIMEOUT(form->stackedWidget->currentIndex(), int(FollowWebshareDialog::PasswordPage), 10000);
    QTest::qWait(200);
    QVERIFY(bandToTheEdge(QStringLiteral("status_follow_dialog_password")));
    follow->hide();
}

void TestStatusWindow::folderChooserOpensOnAnExistingFolder()
{
    // Asked to start in a "Documents" folder that was never made, the
    // chooser opens on its parent, Choose works, and the date column shows
    // whole dates.
    const QString missing = home.filePath(QStringLiteral("Missing/Documents"));
    // Gives the chooser at least one folder to list; the handler below waits until rows are there.
    QDir(home.path()).mkpath(QStringLiteral("Pictures/Holiday 2026"));
    QString shown;
    bool chooseEnabled = false;
    int dateWidth = 0;
    int dateNeeded = 0;
    QTimer poll;
    // chooseDirectory does not return while the chooser is open, so the handler reads what is
    // needed into the locals above and then closes it.
    connect(&poll, &QTimer::timeout, this, [&]() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* chooser = qobject_cast<QFileDialog*>(top);
            if (!chooser || !chooser->isVisible())
                continue;
            auto* view = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
            // The file model loads its rows in the background. With none there yet, the handler
            // returns and looks again 200 ms later.
            if (!view || view->model()->rowCount(view->rootIndex()) == 0)
                return;
            poll.stop();
            shown = chooser->directory().absolutePath();
            chooseEnabled = chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->isEnabled();
            // Section 3 of Qt's file list is the date of the last change.
            dateWidth = view->header()->sectionSize(3);
            // Measures a date with two digits in day, month and hour, written as the locale does
            // it, and adds 12 pixels for the margins.
            dateNeeded = view->header()->fontMetrics().horizontalAdvance(
                             QLocale().toString(QDateTime(QDate(2026, 12, 24), QTime(23, 59)), QLocale::ShortFormat))
                         + 12;
            const QImage shot = chooser->windowHandle()->screen()->grabWindow(chooser->winId()).toImage();
            shot.save(shotPath(QStringLiteral("status_folder_chooser")));
            chooser->reject();
            return;
        }
    });
    poll.start(200);
    // Blocks until the handler rejects the chooser, and a rejected chooser must give an empty
    // path. The values checked below are set by then.
    QCOMPARE(UiUtility::chooseDirectory(missing), QString());
    // Neither "Missing" nor "Documents" in it exists, so the chooser has to go up two levels to
    // the home folder.
    QCOMPARE(shown, QDir(home.path()).absolutePath());
    QVERIFY(chooseEnabled);
    QVERIFY2(dateWidth >= dateNeeded, qPrintable(QStringLiteral("%1 < %2").arg(dateWidth).arg(dateNeeded)));
}

int main(int argc, char** argv)
{
    // Declared before the application, so that the display is still there while the application
    // closes.
    TestXServer server;
    QString error;
    if (!server.start(&error)) {
        fprintf(stderr, "tst_statuswindow: no X server: %s\n", qPrintable(error));
        // Ends with a failure code and without running a test, as none of them works without a
        // display.
        return 1;
    }
    // Qt reads this when QApplication is built, so it has to be set before that.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestStatusWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_statuswindow.moc"
