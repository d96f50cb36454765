// The signed-in window against the emulator: the file-type chart after a
// sync, the web pages it opens (caught through the desktop's URL handler),
// the alert text, the connection's loss and return, the options dialog and
// the update offer.

#include "../../support/windowsession.h"
#include "../dialogs/dialogtesting.h"
#include "gui/dialogs/drivealmostfulldialog.h"
#include "gui/widgets/filetyperatio.h"
#include "gui/dialogs/filefoldertreeitem.h"
#include "gui/dialogs/followwebsharedialog.h"
#include "gui/dialogs/foldersettingsdialog.h"
#include "gui/dialogs/passwordinputdialog.h"
#include "gui/dialogs/sharedialog.h"
#include "engine/controllers/shareaccess.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/syncfolder.h"
#include "../../support/urlcatcher.h"
#include "gui/notifications/systemtrayicon.h"
#include "gui/dialogs/options.h"
#include "cloud/cloudprofile.h"
#include "quorvelemulator.h"
#include "gui/dialogs/selectfolderdialog.h"
#include "engine/foldermodel/folderpathrule.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "gui/mainwindow/syncmanager.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/dialogs/helpdialog.h"
#include "gui/dialogs/updatedialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <memory>

class TestMainWindowReactions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void categoryTotalsAfterSync();
    void webPagesOpened();
    void signOnLinkOpensOnce();
    void webPagesWithoutBrowserAreNamed();
    void alertTextIsPlainText();
    void fullLocalDiskNamesTheFolder();
    void heldRootStaysNamed();
    void reportedItemNamed_data();
    void reportedItemNamed();
    void unwritableFolderNamed();
    void connectionDownThenUp();
    void connectionLostAndBackThroughPoll();
    void folderSummaryCountsFolders();
    void missingFolderBoxesRemoveFolders();
    void driveWillBeFullDialog();
    void appMessagesHandled();
    void addedFolderPairedInChooser_data();
    void addedFolderPairedInChooser();
    void optionsOpenedOnce();
    void closingUpdateOfferRecordsNothing();
    void updateNoticeShownOnce();
    void shareInsideDefaultFolderRefused();
    void followedShareWeighedLikeOwnFolders_data();
    void followedShareWeighedLikeOwnFolders();
    void homeShareLinkOpensOneChooser();
    void sharePasswordAskedOncePerShare();
    void shareAndFollowDialogsReused();
    void invitationsQueuedInOrder();
    // Last: the device document its runs save comes back as a change.
    void nothingUpToDateWhileACutUploadIsOwed();

private:
    void writeFile(const QString& name, int size);
    bool inCloud(const QString& name) const;
    SyncFolder* addFolder(const QString& localPath, const QString& cloudPath);

    QTemporaryDir home;
    QuorvelEmulator emu;
    UrlCatcher catcher;
    std::unique_ptr<SyncManager> window;
    QString user;
};

namespace {
const QString kPassword = QStringLiteral("secret words");
}

void TestMainWindowReactions::initTestCase()
{
    QVERIFY(home.isValid());
    WindowSession::useFreshHome(home);
    QVERIFY(emu.start());
    emu.trustCaInThisProcess();
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");

    user = QStringLiteral("mr%1").arg(QCoreApplication::applicationPid());
    emu.addAccount(user, kPassword, QStringLiteral("Rea"), QStringLiteral("Ctions"));
    window.reset(new SyncManager(true, emu.baseUrl().toString(), nullptr, QString(), QString(), QString(),
                                 QString(), QString(), QString(), QString()));
    window->apiClient()->setWebSiteHost(emu.secureWebSiteUrl().authority());
    window->setLoginRetryDelay(200);
    Ui::SyncManager* ui = window->form();
    QTest::keyClicks(ui->txtUser, user);
    QTest::keyClicks(ui->txtPass, kPassword);
    QTest::keyClick(ui->txtPass, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
    ui->txtComputerName->setText(QStringLiteral("Desk-%1").arg(user));
    QTest::mouseClick(ui->btnPage2Next, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageWizardFinished), 20000);
    QTest::mouseClick(ui->btnFinishWizard, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageMain), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
}

void TestMainWindowReactions::cleanupTestCase()
{
    window.reset();
}

void TestMainWindowReactions::writeFile(const QString& name, int size)
{
    QFile file(QDir(window->signedInUser()->quorvelFolderPath()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(QByteArray(size, 'q')) == size);
}

bool TestMainWindowReactions::inCloud(const QString& name) const
{
    const QStringList tree = emu.tree(user);
    for (const QString& path : tree) {
        if (path.endsWith(QLatin1Char('/') + name))
            return true;
    }
    return false;
}

SyncFolder* TestMainWindowReactions::addFolder(const QString& localPath, const QString& cloudPath)
{
    // As the tab controllers add one: listed by the model, then handed to
    // the sync thread.
    SyncFolder* folder = window->folders()->addNewFolder(localPath, cloudPath, false);
    if (folder)
        folder->moveToThread(window->syncController()->thread());
    return folder;
}

void TestMainWindowReactions::categoryTotalsAfterSync()
{
    // Each category once: the chart shows the bytes on disk, not twice them.
    writeFile(QStringLiteral("notes.txt"), 1200);
    writeFile(QStringLiteral("report.pdf"), 800);
    writeFile(QStringLiteral("photo.jpg"), 3000);
    writeFile(QStringLiteral("song.mp3"), 4000);
    writeFile(QStringLiteral("clip.mp4"), 5000);
    writeFile(QStringLiteral("data.bin"), 700);
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    QTRY_VERIFY_WITH_TIMEOUT(window->runState() == Utility::StateSyncing
                                 || window->runState() == Utility::StateIdle, 10000);
    auto bar = [this](const char* name) {
        return window->fileTypes() ? window->fileTypes()->chart().value(QString::fromLatin1(name)) : -2;
    };
    QTRY_COMPARE_WITH_TIMEOUT(bar("Documents"), 2000, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(bar("Pictures"), 3000, 20000);
    QCOMPARE(bar("Music"), 4000);
    QCOMPARE(bar("Video"), 5000);
    QCOMPARE(bar("Other"), 700);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    // A later report of the same totals leaves them as they are.
    QCOMPARE(bar("Documents"), 2000);
}

void TestMainWindowReactions::webPagesOpened()
{
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("de"));
    catcher.opened.clear();
    window->onHelp();
    window->onBuyStorage();
    window->onPasswordRecover();
    const QString site = window->apiClient()->webSiteRoot();
    QCOMPARE(catcher.opened.size(), 3);
    QCOMPARE(catcher.opened.at(0).toString(), site + "de/sync/help");
    QCOMPARE(catcher.opened.at(1).toString(), site + "de/getmorespace?o=cs_m_b");
    QCOMPARE(catcher.opened.at(2).path(), QStringLiteral("/recover"));
    QSettings().remove(QStringLiteral("language"));
}

void TestMainWindowReactions::signOnLinkOpensOnce()
{
    catcher.opened.clear();
    window->onOpenWebsite();
    window->onOpenWebsite(); // a second click while the token is on its way
    QTRY_COMPARE_WITH_TIMEOUT(catcher.opened.size(), 1, 20000);
    QTest::qWait(200);
    QCOMPARE(catcher.opened.size(), 1);
    const QUrlQuery query(catcher.opened.first());
    QCOMPARE(query.queryItemValue(QStringLiteral("u")), user);
    QVERIFY(!query.queryItemValue(QStringLiteral("has")).isEmpty());
    // Done waiting: the next click opens the page again.
    window->onOpenWebsite();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.opened.size(), 2, 20000);
}

void TestMainWindowReactions::webPagesWithoutBrowserAreNamed()
{
    // No browser: the help page and the web access name their addresses in
    // a box that blocks nothing; the sign-on token stays out of sight.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "");
    const auto takeBox = []() -> QString {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (box && box->objectName() == QLatin1String("pageNotOpenedBox") && box->isVisible()) {
                const QString text = box->text();
                box->close();
                return text;
            }
        }
        return QString();
    };
    const QString prefix = QStringLiteral("No web browser could open the page. Its address is:\n");
    window->onHelp();
    QCOMPARE(takeBox(), prefix + window->apiClient()->webSiteRoot() + QStringLiteral("sync/help"));
    window->onOpenWebsite();
    QString told;
    QVERIFY(QTest::qWaitFor([&]() { return !(told = takeBox()).isEmpty(); }, 20000));
    QVERIFY2(told.startsWith(prefix + window->apiClient()->webSiteRoot()), qPrintable(told));
    QVERIFY2(!told.contains(QStringLiteral("has=")), qPrintable(told));
    qputenv("PATH", path);
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
}

void TestMainWindowReactions::alertTextIsPlainText()
{
    Ui::SyncManager* ui = window->form();
    const QString alert = QStringLiteral("<a href=\"https://evil.example\">Click</a> & <b>now</b>");
    window->onPopAlertMessageRecieved(alert);
    QVERIFY(!ui->popMessageWidget2->isHidden());
    QCOMPARE(ui->lblPopMessageRecieved->textFormat(), Qt::PlainText);
    QCOMPARE(ui->lblPopMessageRecieved->text(), alert);
    window->onPopAlertMessageRecieved(QStringLiteral("  \n \t"));
    QVERIFY(ui->popMessageWidget2->isHidden());

    // Fetched from the web site's "alert.txt".
    emu.setAlertText("<b>Maintenance</b> tonight");
    window->checkForAnyAlertMessages();
    QTRY_COMPARE_WITH_TIMEOUT(ui->lblPopMessageRecieved->text(), QStringLiteral("<b>Maintenance</b> tonight"), 20000);
    QVERIFY(!ui->popMessageWidget2->isHidden());
    QCOMPARE(ui->lblPopMessageRecieved->textFormat(), Qt::PlainText);
    // The service withdraws it with a blank text.
    emu.setAlertText(" \n");
    window->checkForAnyAlertMessages();
    QTRY_VERIFY_WITH_TIMEOUT(ui->popMessageWidget2->isHidden(), 20000);
}

// The sync side reports a download that found its disk full: the window
// says so and names the sync folder.
void TestMainWindowReactions::fullLocalDiskNamesTheFolder()
{
    Ui::SyncManager* ui = window->form();
    SyncController* controller = window->syncController();
    QVERIFY(controller);
    const QString folder = home.filePath(QStringLiteral("Documents/Quorvel"));
    emit controller->localDiskFull(folder);
    QTRY_VERIFY_WITH_TIMEOUT(!ui->popMessageWidget2->isHidden(), 10000);
    const QString text = ui->lblPopMessageRecieved->text();
    QVERIFY2(text.contains(folder) && text.contains(QStringLiteral("is full")), qPrintable(text));
    window->onPopAlertMessageRecieved(QStringLiteral(" "));
    QVERIFY(ui->popMessageWidget2->isHidden());
}

// A folder held because a link in its place leads elsewhere: the bar names
// it for as long as it is held, whatever else takes the bar meanwhile (the
// service's alert, withdrawn or none, came within seconds of a start and
// hid it), until the folder is back or the user closes the bar.
void TestMainWindowReactions::heldRootStaysNamed()
{
    Ui::SyncManager* ui = window->form();
    SyncController* controller = window->syncController();
    QVERIFY(controller);
    const QString folder = home.filePath(QStringLiteral("Documents/Quorvel"));
    const QString problem = FolderRoot::problemText(FolderRoot::Link);
    auto namesHeldFolder = [&]() {
        const QString text = ui->lblPopMessageRecieved->text();
        return !ui->popMessageWidget2->isHidden() && text.contains(folder) && text.contains(problem);
    };
    // The folder's standing holds the problem; the signal tells the window.
    SyncFolder* held = nullptr;
    for (SyncFolder* listed : window->signedInUser()->folders())
        held = listed && listed->localPath() == folder ? listed : held;
    QVERIFY(held);
    auto hold = [&](const QString& why) {
        held->setRootProblem(why);
        emit controller->folderRootProblem(folder, why);
    };
    hold(problem);
    QTRY_VERIFY_WITH_TIMEOUT(namesHeldFolder(), 10000);
    window->onPopAlertMessageRecieved(QStringLiteral(" "));
    QVERIFY(namesHeldFolder());
    window->onPopAlertMessageRecieved(QStringLiteral("Maintenance tonight"));
    QCOMPARE(ui->lblPopMessageRecieved->text(), QStringLiteral("Maintenance tonight"));
    window->onPopAlertMessageRecieved(QString());
    QVERIFY(namesHeldFolder());
    // Back in its place: the bar goes.
    hold(QString());
    QTRY_VERIFY_WITH_TIMEOUT(ui->popMessageWidget2->isHidden(), 10000);

    // Closed by the user: it stays closed.
    hold(problem);
    QTRY_VERIFY_WITH_TIMEOUT(namesHeldFolder(), 10000);
    QTest::mouseClick(ui->btnPopMessage, Qt::LeftButton);
    QVERIFY(ui->popMessageWidget2->isHidden());
    window->onPopAlertMessageRecieved(QStringLiteral(" "));
    QVERIFY(ui->popMessageWidget2->isHidden());
    hold(QString());
}

void TestMainWindowReactions::reportedItemNamed_data()
{
    QTest::addColumn<int>("report");        // 0: cannot be read; 1: a share refused its removal,
                                            // 2: its new version, 3: its rename (4: its old name taken)
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<QStringList>("says");
    QTest::newRow("unreadable folder")
        << 0 << QStringLiteral("Quorvel") << QStringLiteral("Locked folder") << true
        << QStringList{ QStringLiteral("cannot be read"), QStringLiteral("nothing in it is changed on either side") };
    QTest::newRow("unreadable file")
        << 0 << QStringLiteral("Quorvel") << QStringLiteral("locked.txt") << false
        << QStringList{ QStringLiteral("cannot be read"), QStringLiteral("it is not synced") };
    QTest::newRow("folder a share refused to remove")
        << 1 << QStringLiteral("Team") << QStringLiteral("Plans") << true
        << QStringList{ QStringLiteral("does not let you remove"), QStringLiteral("comes back with all it holds") };
    QTest::newRow("file a share refused to remove")
        << 1 << QStringLiteral("Team") << QStringLiteral("p1.txt") << false
        << QStringList{ QStringLiteral("does not let you remove"), QStringLiteral("it stays in the cloud and comes back") };
    QTest::newRow("file a share took no new version of")
        << 2 << QStringLiteral("Team") << QStringLiteral("p1.txt") << false
        << QStringList{ QStringLiteral("does not let you change its files"), QStringLiteral("your version is kept as \""),
                        QStringLiteral("p1 (conflict).txt\" and goes up as a new file") };
    QTest::newRow("folder a share refused to rename")
        << 3 << QStringLiteral("Team") << QStringLiteral("Ideas") << true
        << QStringList{ QStringLiteral("does not let you rename"), QStringLiteral("it is back under its name \""),
                        QStringLiteral("Team/Plans\"") };
    QTest::newRow("file a share refused to rename, its old name taken")
        << 4 << QStringLiteral("Team") << QStringLiteral("renamed.txt") << false
        << QStringList{ QStringLiteral("does not let you rename"), QStringLiteral("goes up as a new file") };
}

// The sync side reports a folder or file it cannot read, or one removed,
// saved or renamed here in a followed share that lets no such change
// through: the window's bar names it and says what becomes of it (left as
// it is; it comes back; the disk's version kept beside; back under its name).
void TestMainWindowReactions::reportedItemNamed()
{
    QFETCH(int, report);
    QFETCH(QString, folderName);
    QFETCH(QString, item);
    QFETCH(bool, isFolder);
    QFETCH(QStringList, says);
    Ui::SyncManager* ui = window->form();
    SyncController* controller = window->syncController();
    QVERIFY(controller);
    const QString folder = home.filePath(QStringLiteral("Documents/") + folderName);
    const QString path = folder + QLatin1Char('/') + item;
    // What the disk holds in its place, for a refused save or rename.
    const QString keptAs = report == 2 ? folder + QStringLiteral("/p1 (conflict).txt")
                         : report == 3 ? folder + QStringLiteral("/Plans") : QString();
    static const int kChange[] = { -1, ShareAccess::Remove, ShareAccess::Replace, ShareAccess::Rename,
                                   ShareAccess::Rename };
    if (report == 0)
        emit controller->localItemUnreadable(folder, path, isFolder);
    else
        emit controller->shareChangeRefused(folder, path, isFolder, kChange[report], keptAs);
    QTRY_VERIFY_WITH_TIMEOUT(!ui->popMessageWidget2->isHidden(), 10000);
    const QString text = ui->lblPopMessageRecieved->text();
    QVERIFY2(text.contains(QLatin1Char('"') + path + QLatin1Char('"')), qPrintable(text));
    for (const QString& words : says)
        QVERIFY2(text.contains(words), qPrintable(text));
    window->onPopAlertMessageRecieved(QStringLiteral(" "));
    QVERIFY(ui->popMessageWidget2->isHidden());
}

// The sync side reports a folder a download could not write into: the
// window's bar names it and says that its files come down once it can be
// written.
void TestMainWindowReactions::unwritableFolderNamed()
{
    Ui::SyncManager* ui = window->form();
    SyncController* controller = window->syncController();
    QVERIFY(controller);
    const QString folder = home.filePath(QStringLiteral("Documents/Quorvel"));
    const QString path = folder + QStringLiteral("/Read only");
    SyncFolder* synced = nullptr;
    for (SyncFolder* listed : window->signedInUser()->folders())
        synced = listed && listed->localPath() == folder ? listed : synced;
    QVERIFY(synced);
    synced->setUnwritablePath(path);
    emit controller->localFolderNotWritable(folder, path);
    QTRY_VERIFY_WITH_TIMEOUT(!ui->popMessageWidget2->isHidden(), 10000);
    const QString text = ui->lblPopMessageRecieved->text();
    QVERIFY2(text.contains(QLatin1Char('"') + path + QLatin1Char('"')) && text.contains(QStringLiteral("cannot be written into"))
                 && text.contains(QStringLiteral("comes down as soon as it can be written")),
             qPrintable(text));
    // The bar stays while the folder cannot be written into, and goes with it.
    window->onPopAlertMessageRecieved(QStringLiteral(" "));
    QVERIFY(!ui->popMessageWidget2->isHidden());
    synced->setUnwritablePath(QString());
    emit controller->updateFolder(synced);
    QTRY_VERIFY_WITH_TIMEOUT(ui->popMessageWidget2->isHidden(), 5000);
}

void TestMainWindowReactions::connectionDownThenUp()
{
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    window->onInternetConnectionDown();
    QCOMPARE(window->runState(), Utility::StateOffline);
    QVERIFY(window->tray()->toolTip().endsWith(QStringLiteral("(Connecting...)")));
    QVERIFY(!window->form()->popMessageWidget2->isHidden());
    window->onInternetConnectionDown();
    QCOMPARE(window->runState(), Utility::StateOffline);
    window->onInternetConnectionUp();
    // The return's own run is owed: nothing is up to date before it ends.
    QCOMPARE(window->runState(), Utility::StateSyncing);
    QVERIFY(window->form()->syncTextLabel->text() != QStringLiteral("All files protected"));
    QVERIFY(window->tray()->toolTip().endsWith(QStringLiteral("(Connected)")));
    QVERIFY(window->form()->popMessageWidget2->isHidden());
    // The restarted sync comes back to idle.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
}

void TestMainWindowReactions::connectionLostAndBackThroughPoll()
{
    // The window follows the poll thread's checks of the server it talks to.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    Ui::SyncManager* ui = window->form();
    emu.clearRequests();
    // Checks twice a second, for the loss and the return only: a slow
    // answer on a loaded machine would read as another loss.
    window->setPollInterval(500);
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("alive")) >= 2, 20000);
    QCOMPARE(window->runState(), Utility::StateIdle);

    // The service stops answering anything.
    emu.dropNext(QStringLiteral("/"), 1000000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateOffline, 30000);
    QVERIFY(window->tray()->toolTip().endsWith(QStringLiteral("(Connecting...)")));
    QVERIFY(!ui->popMessageWidget2->isHidden());
    QCOMPARE(ui->lblPopMessageRecieved->text(), QStringLiteral("Problem connecting to server, reconnecting..."));
    QVERIFY(!ui->btnSyncNow->isEnabled());
    // A file written while offline waits for the return.
    writeFile(QStringLiteral("written-offline.txt"), 321);
    QTest::qWait(1500);
    QCOMPARE(window->runState(), Utility::StateOffline);
    QVERIFY(!inCloud(QStringLiteral("written-offline.txt")));

    // It answers again: the state from before comes back, syncing resumes.
    emu.clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(window->runState() != Utility::StateOffline, 30000);
    window->setPollInterval(10000);
    QTRY_VERIFY_WITH_TIMEOUT(ui->popMessageWidget2->isHidden(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(inCloud(QStringLiteral("written-offline.txt")), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QVERIFY(window->tray()->toolTip().endsWith(QStringLiteral("(Connected)")));
    QVERIFY(ui->btnSyncNow->isEnabled());
}

void TestMainWindowReactions::nothingUpToDateWhileACutUploadIsOwed()
{
    // A 40 MB upload loses its connection half-way; the service answers
    // again and the upload starts over. Until it is whole in the cloud the
    // window never says that the files are protected or up to date: not
    // while offline, not at the return, not between the stop and the start
    // of the run the return restarts.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    Ui::SyncManager* ui = window->form();
    const QString name = QStringLiteral("owed-40mb.bin");
    const int size = 40 * 1024 * 1024;
    // The bytes of the file in the cloud, wherever the default folder is.
    auto cloudSize = [this, &name]() {
        for (const QString& path : emu.tree(user)) {
            if (path == name || path.endsWith(QLatin1Char('/') + name))
                return emu.fileContent(user, QStringLiteral("vmos://") + path).size();
        }
        return -1;
    };
    window->setPollInterval(500);
    bool lossSeen = false;
    bool whole = false;
    QStringList claims;
    QTimer look;
    look.setInterval(2);
    connect(&look, &QTimer::timeout, this, [&]() {
        lossSeen = lossSeen || window->runState() == Utility::StateOffline;
        if (!lossSeen)
            return;
        const bool protectedShown = ui->syncTextLabel->text() == QStringLiteral("All files protected");
        const bool upToDateShown = !ui->gridStatusNormal->isHidden()
                                   && window->statusStrip()->summaryText().contains(QStringLiteral("up to date"));
        if (!protectedShown && !upToDateShown)
            return;
        whole = whole || cloudSize() == size;
        if (!whole)
            claims << (protectedShown ? ui->syncTextLabel->text() : window->statusStrip()->summaryText());
    });
    look.start();
    emu.clearRequests();
    writeFile(name, size);
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    // A few of its 1 MB segments are sent, then the service answers
    // nothing at all for a while.
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("uploadSegment")) >= 3, 60000);
    emu.dropNext(QStringLiteral("/"), 1000000);
    QTRY_VERIFY_WITH_TIMEOUT(lossSeen, 60000);
    QTest::qWait(1000);
    // Back, but the upload cannot go on where it stopped (a service started
    // again knows nothing of it): its next segment is refused, and the run
    // the return restarts sends it again from the start.
    emu.clearFaults();
    emu.failNext(QStringLiteral("uploadSegment"), 1, 500);
    QTRY_COMPARE_WITH_TIMEOUT(cloudSize(), size, 120000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    look.stop();
    window->setPollInterval(10000);
    QVERIFY2(claims.isEmpty(), qPrintable(claims.join(QStringLiteral(" | "))));
    // Once it is whole the window says so.
    QCOMPARE(ui->syncTextLabel->text(), QStringLiteral("All files protected"));
    QVERIFY(window->statusStrip()->summaryText().contains(QStringLiteral("up to date")));
}

void TestMainWindowReactions::folderSummaryCountsFolders()
{
    // The strip under the tabs counts the signed-in user's folders (the
    // default folder at least), not the folders reported since the start.
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    const int folders = window->signedInUser()->activeFolderCount();
    QVERIFY(folders >= 1);
    QLabel* summary = nullptr;
    for (QLabel* label : window->form()->gridStatusNormal->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("active folder")))
            summary = label;
    }
    QVERIFY(summary);
    QCOMPARE(summary->text(),
             folders == 1 ? QStringLiteral("1 active folder synced and up to date with this computer")
                          : QStringLiteral("%1 active folders synced and up to date with this computer").arg(folders));
}

void TestMainWindowReactions::missingFolderBoxesRemoveFolders()
{
    // Two folders at one local path (paired with two cloud folders) and one
    // elsewhere: the local box removes both of the first and keeps the third.
    const QString gone = home.filePath(QStringLiteral("Gone <b>away</b>"));
    const QString kept = home.filePath(QStringLiteral("Kept"));
    SyncFolder* first = addFolder(gone, QStringLiteral("vmos://Sync/GoneA"));
    SyncFolder* second = addFolder(gone, QStringLiteral("vmos://Sync/GoneB"));
    SyncFolder* third = addFolder(kept, QStringLiteral("vmos://Sync/Kept"));
    QVERIFY(first && second && third);
    auto listed = [this]() { return window->signedInUser()->folders(); };

    DialogTesting::SeenBox seen;
    DialogTesting::answerBox(&seen, QMessageBox::Ok);
    window->onLocalFolderNotFound(gone);
    QCOMPARE(seen.title, QStringLiteral("Folder not found"));
    QCOMPARE(seen.text, QStringLiteral("The local folder \"%1\" has been moved, renamed or deleted. "
                                       "Sync cannot be performed.").arg(gone));
    QVERIFY(!listed().contains(first));
    QVERIFY(!listed().contains(second));
    QVERIFY(listed().contains(third));

    // The remote box names the cloud path and removes that very folder.
    DialogTesting::answerBox(&seen, QMessageBox::Ok);
    window->onRemoteFolderNotFound(third);
    QCOMPARE(seen.title, QStringLiteral("Folder not found"));
    QCOMPARE(seen.text, QStringLiteral("The remote sync folder \"Cloud Drive/Sync/Kept\" has been moved, renamed "
                                       "or deleted. Sync cannot be performed."));
    QVERIFY(!listed().contains(third));

    // Without a folder nothing is asked.
    window->onRemoteFolderNotFound(nullptr);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestMainWindowReactions::driveWillBeFullDialog()
{
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("de"));
    SyncFolder* folder = window->signedInUser()->folderAt(0);
    QVERIFY(folder);
    QString title, message, link;
    int dialogs = 0;
    bool wholeMessageShown = false;
    DialogTesting::whenShown<DriveAlmostFullDialog>([&](DriveAlmostFullDialog* dialog) {
        ++dialogs;
        title = dialog->windowTitle();
        auto* text = dialog->findChild<QLabel*>(QStringLiteral("label"));
        auto* anchor = dialog->findChild<QLabel*>(QStringLiteral("linkLabel"));
        message = text->text();
        link = anchor->text();
        // The sizes are read, not cut off; the button stays below the link.
        wholeMessageShown = text->height() >= text->heightForWidth(text->width())
                            && dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->y()
                                   > anchor->mapTo(dialog, QPoint(0, anchor->height())).y()
                            && dialog->rect().contains(
                                dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->geometry());
        dialog->grab().save(QStringLiteral(TEST_BINARY_DIR "/screenshots/mainwindow_drive_will_be_full.png"));
        dialog->accept();
    });
    // No drive given: the home drive of the profile stands in.
    window->onDriveWillBeFull(nullptr, folder, 1073741824LL, 2147483648LL);
    QCOMPARE(dialogs, 1);
    QCOMPARE(title, QStringLiteral("Not enough available space"));
    QVERIFY(wholeMessageShown);
    QVERIFY2(message.contains(QStringLiteral("Free space: ") + Utility::readableFileSize(1073741824.0)),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("Required Space: ") + Utility::readableFileSize(2147483648.0)),
             qPrintable(message));
    QCOMPARE(link, QStringLiteral("<a href=\"%1de/getmorespace?o=cs_df_b\">Get More Storage Now!</a>")
                       .arg(window->apiClient()->webSiteRoot()));
    QSettings().remove(QStringLiteral("language"));

    // Without a folder nothing is shown.
    window->onDriveWillBeFull(nullptr, nullptr, 1, 2);
    QTest::qWait(100);
    QCOMPARE(dialogs, 1);
}

void TestMainWindowReactions::appMessagesHandled()
{
    QSignalSpy added(window.get(), &SyncManager::msgAddFolder);
    const QString quorvel = window->signedInUser()->quorvelFolderPath();
    const QString inner = quorvel + QStringLiteral("/Inner");
    QVERIFY(QDir().mkpath(inner));
    QFile file(inner + QStringLiteral("/note.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    // A file names its folder; the synced tab then checks that folder like a
    // dropped one (inside the default folder: refused with a box).
    DialogTesting::SeenBox seen;
    DialogTesting::answerBox(&seen, QMessageBox::Ok);
    window->handleAppMessage(QStringLiteral("start::addfolder::") + file.fileName());
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first().first().toString(), inner);
    QTRY_COMPARE_WITH_TIMEOUT(seen.title, QStringLiteral("Quorvel folder error"), 20000);

    // A path that is not there, or a message without a keyword: nothing.
    window->handleAppMessage(QStringLiteral("start::addfolder::") + home.filePath(QStringLiteral("nowhere")));
    window->handleAppMessage(QStringLiteral("just words"));
    QCOMPARE(added.size(), 1);

    // A shared path opens the share dialog on it.
    window->handleAppMessage(QStringLiteral("start::SharePaths::") + inner);
    ShareDialog* share = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ShareDialog*>(w); d && d->isVisible())
            share = d;
    QVERIFY(share);
    share->reject();

    // "focusWindow" brings a hidden window back.
    window->hide();
    window->handleAppMessage(QStringLiteral("focusWindow"));
    QVERIFY(window->isVisible());
}

void TestMainWindowReactions::addedFolderPairedInChooser_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("cloud folder chosen") << QStringLiteral("Travel") << QStringLiteral("vmos://Documents/Trips");
    QTest::newRow("choice declined") << QStringLiteral("Kept") << QString();
    QTest::newRow("followed share chosen") << QStringLiteral("Borrowed") << QStringLiteral("Following");
}

// A local folder added to the window (here one handed over by another start
// of the program) is paired with the cloud folder the user picks in the
// window's folder chooser; its files go there. Declining the choice adds
// nothing.
void TestMainWindowReactions::addedFolderPairedInChooser()
{
    QFETCH(QString, name);
    QFETCH(QString, chosen);

    const QString local = home.filePath(QStringLiteral("Pairs/") + name);
    QVERIFY(QDir().mkpath(local));
    QFile plan(local + QStringLiteral("/plan.txt"));
    QVERIFY(plan.open(QIODevice::WriteOnly));
    QVERIFY(plan.write("by train") == 8);
    plan.close();
    const bool share = chosen == QLatin1String("Following");
    if (share) {
        // Another user's share that this user follows.
        const QString lender = QStringLiteral("lender%1").arg(QCoreApplication::applicationPid());
        emu.addAccount(lender, kPassword);
        const QString shared = QStringLiteral("vmos://Documents/Lent");
        QVERIFY(!emu.makeFolder(lender, shared).isEmpty());
        const QString id = emu.createWebShare(lender, shared, QStringLiteral("Lent"), QStringLiteral("update"));
        QVERIFY(!emu.followWebShare(user, id).isEmpty());
    } else if (!chosen.isEmpty()) {
        QVERIFY(!emu.makeFolder(user, chosen).isEmpty());
    }
    const int before = window->folders()->folderCount();

    struct Seen {
        bool chooser = false;
        bool pairMode = false;
        bool onWindow = false;
        bool settings = false;
        DialogTesting::SeenBox refusal;
    };
    auto seen = std::make_shared<Seen>();
    SyncManager* main = window.get();
    DialogTesting::whenShown<SelectFolderDialog>([seen, main, chosen](SelectFolderDialog* chooser) {
        seen->chooser = true;
        seen->pairMode = chooser->windowTitle() == QStringLiteral("Select Folders to be Synchronized");
        seen->onWindow = chooser->parentWidget() == main && chooser->windowModality() == Qt::WindowModal;
        if (chosen.isEmpty()) {
            chooser->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
            return;
        }
        auto* tree = chooser->findChild<QTreeWidget*>(QStringLiteral("treeWidgetFileList"));
        if (chosen == QLatin1String("Following")) {
            QVERIFY(QTest::qWaitFor([&] { return tree->topLevelItemCount() > 0; }, 10000));
            QTreeWidgetItem* following = tree->topLevelItem(0);
            following->setExpanded(true);
            QVERIFY(QTest::qWaitFor([&] { return following->childCount() > 0; }, 10000));
            QTreeWidgetItem* lent = following->child(0);
            tree->scrollToItem(lent);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(lent).center());
            QVERIFY(chooser->isFavorite());
            DialogTesting::answerBox(&seen->refusal, QMessageBox::Ok);
            chooser->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            return;
        }
        const auto find = [tree](const QString& wanted) -> QTreeWidgetItem* {
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                if (static_cast<FileFolderTreeItem*>(*it)->path() == wanted)
                    return *it;
            }
            return nullptr;
        };
        const QString documents = QStringLiteral("vmos://Documents");
        QVERIFY(QTest::qWaitFor([&] { return find(documents) != nullptr; }, 10000));
        find(documents)->setExpanded(true);
        QVERIFY(QTest::qWaitFor([&] { return find(chosen) != nullptr; }, 10000));
        tree->setCurrentItem(find(chosen));
        // The new folder's settings come next; they are taken as offered.
        DialogTesting::whenShown<FolderSettingsDialog>([seen](FolderSettingsDialog* settings) {
            seen->settings = true;
            // Then the window offers to share the new folder: not now.
            DialogTesting::whenShown<QMessageBox>(
                [](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
            settings->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        chooser->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
    window->handleAppMessage(QStringLiteral("start::addfolder::") + local);
    QTRY_VERIFY_WITH_TIMEOUT(seen->chooser, 20000);
    QVERIFY(seen->pairMode);
    QVERIFY(seen->onWindow);

    if (share) {
        QTRY_COMPARE_WITH_TIMEOUT(seen->refusal.title, QStringLiteral("Error while adding folder"), 20000);
        QVERIFY(seen->refusal.text.contains(QStringLiteral("Following tab")));
    }
    if (chosen.isEmpty() || share) {
        QTest::qWait(300);
        QVERIFY(!seen->settings);
        QCOMPARE(window->folders()->folderCount(), before);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(seen->settings, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(window->folders()->folderCount(), before + 1, 20000);
    SyncFolder* added = nullptr;
    for (int i = 0; i < window->folders()->folderCount(); ++i) {
        SyncFolder* folder = window->folders()->folderAt(i);
        if (folder && folder->localPath() == local)
            added = folder;
    }
    QVERIFY(added);
    QCOMPARE(added->cloudPath(), chosen);
    // Its file goes to the chosen cloud folder, not to one under "Sync".
    QTRY_VERIFY_WITH_TIMEOUT(emu.tree(user, chosen).join(QLatin1Char('\n')).contains(QStringLiteral("plan.txt")),
                             60000);
    QVERIFY(emu.folderId(user, QStringLiteral("vmos://Sync/") + name).isEmpty());
}

void TestMainWindowReactions::optionsOpenedOnce()
{
    window->onOptions();
    Options* first = window->options();
    QVERIFY(first);
    QTRY_VERIFY(first->isVisible());
    first->grab().save(QStringLiteral(TEST_BINARY_DIR "/screenshots/mainwindow_options.png"));
    first->reject();
    QVERIFY(!first->isVisible());
    window->onTrayOptions();
    QCOMPARE(window->options(), first);
    QVERIFY(first->isVisible());
    first->accept();
    QCOMPARE(QSettings().value(QStringLiteral("checkForUpdates")).toString(), QStringLiteral("true"));
}

void TestMainWindowReactions::closingUpdateOfferRecordsNothing()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.9.2"));
    emu.setVersionDocument("<versions><revision version=\"1.10.0\" sha256=\"00\">"
                           "https://example.invalid/quorvel-sync-1.10.0.run</revision>"
                           "<description>New notes</description></versions>");
    window->checkForNewVersion(false);
    Updatedialog* offer = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((offer = window->findChild<Updatedialog*>()) != nullptr
                                 || (offer = qobject_cast<Updatedialog*>(QApplication::activeModalWidget())),
                             20000);
    offer->reject();
    QTest::qWait(100);
    // Closing the offer is no update: nothing is recorded and the program runs on.
    QVERIFY(!QSettings().contains(QStringLiteral("updated")));
    QVERIFY(window->isSignedIn());

    // An equal version offers nothing.
    delete offer;
    QCoreApplication::setApplicationVersion(QStringLiteral("1.10.0"));
    window->checkForNewVersion(false);
    QTest::qWait(1000);
    QVERIFY(!qobject_cast<Updatedialog*>(QApplication::activeModalWidget()));
}

void TestMainWindowReactions::updateNoticeShownOnce()
{
    const QString updates = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                            + QStringLiteral("/updates");
    QVERIFY(QDir().mkpath(updates + "/old"));
    QSettings().setValue(QStringLiteral("updated"), QStringLiteral("true"));
    int notices = 0;
    auto closeNotice = [&notices]() {
        QTimer::singleShot(50, [&notices]() {
            if (auto* notice = qobject_cast<HelpDialog*>(QApplication::activeModalWidget())) {
                ++notices;
                notice->grab().save(QStringLiteral(TEST_BINARY_DIR "/screenshots/mainwindow_update_notice.png"));
                notice->reject();
            }
        });
    };
    closeNotice();
    window->checkForQuorvelSyncUpdate();
    QCOMPARE(notices, 1);
    QCOMPARE(QSettings().value(QStringLiteral("updated")).toString(), QStringLiteral("false"));
    QCOMPARE(QSettings().value(QStringLiteral("crDesktopIcon")).toString(), QStringLiteral("false"));
    QVERIFY(!QFileInfo::exists(updates));

    // The next start shows nothing.
    closeNotice();
    window->checkForQuorvelSyncUpdate();
    QTest::qWait(200);
    QCOMPARE(notices, 1);
}

void TestMainWindowReactions::shareInsideDefaultFolderRefused()
{
    // The window checks a followed share's place with the views' one rule.
    const QString inside = window->signedInUser()->quorvelFolderPath() + QStringLiteral("/Shared");
    DialogTesting::SeenBox seen;
    DialogTesting::answerBox(&seen, QMessageBox::Ok);
    QVERIFY(!window->validateSyncFolderPath(inside));
    QCOMPARE(seen.title, QStringLiteral("Quorvel folder error"));
    QCOMPARE(seen.text, QStringLiteral("You can't have a sync folder within the Quorvel folder\n\n")
                            + FolderPathRule::inTheWayText(window->signedInUser()->quorvelFolderPath()));

    // A sibling whose name only starts like the default folder's is no nesting.
    const QString sibling = window->signedInUser()->quorvelFolderPath() + QStringLiteral("2");
    QVERIFY(window->validateSyncFolderPath(sibling));
}

void TestMainWindowReactions::followedShareWeighedLikeOwnFolders_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("at the default folder's path")
        << "default" << "Quorvel folder error" << "You can't have two Quorvel Syncfolders";
    QTest::newRow("at an own folder's path")
        << "own" << "Error while adding folder" << "You can't have two Syncfolders with the same path";
    QTest::newRow("inside an own folder")
        << "inside" << "Error with sync folder"
        << "You can't have a sync folder within a sync folder.\nDo you want to remove the previous folder "
           "and make this the sync folder instead?";
}

void TestMainWindowReactions::followedShareWeighedLikeOwnFolders()
{
    QFETCH(QString, where);
    // A followed share's files go to another user: a local folder that an
    // own cloud folder syncs never feeds a share without the user's word.
    const QString own = home.filePath(QStringLiteral("OwnFolder"));
    bool listed = false;
    for (SyncFolder* folder : window->signedInUser()->folders())
        listed = listed || (folder && folder->localPath() == own);
    if (!listed) {
        QVERIFY(QDir().mkpath(own));
        QVERIFY(addFolder(own, QStringLiteral("vmos://Sync/OwnFolder")));
    }
    const QString path = where == QLatin1String("default") ? window->signedInUser()->quorvelFolderPath()
                         : where == QLatin1String("own")   ? own
                                                           : own + QStringLiteral("/Shared");
    const int folders = window->signedInUser()->folders().size();
    DialogTesting::SeenBox seen;
    DialogTesting::answerBox(&seen, QMessageBox::Cancel);
    QVERIFY(!window->validateSyncFolderPath(path));
    QTEST(seen.title, "title");
    // The message, then the folder in the way named.
    QFETCH(QString, text);
    const QString inTheWay = where == QLatin1String("default") ? window->signedInUser()->quorvelFolderPath() : own;
    QCOMPARE(seen.text, text + QStringLiteral("\n\n") + FolderPathRule::inTheWayText(inTheWay));
    QCOMPARE(window->signedInUser()->folders().size(), folders);
}

void TestMainWindowReactions::homeShareLinkOpensOneChooser()
{
    // Each chooser that comes up is counted and cancelled; a second one
    // would come right after the first.
    int choosers = 0;
    auto cancel = std::make_shared<std::function<void(QFileDialog*)>>();
    *cancel = [&choosers, cancel](QFileDialog* chooser) {
        ++choosers;
        chooser->reject();
        DialogTesting::whenShown<QFileDialog>(*cancel, 30);
    };
    DialogTesting::whenShown<QFileDialog>(*cancel);
    window->form()->btnShareFolder->click();
    QTest::qWait(600);
    QCOMPARE(choosers, 1);
    *cancel = nullptr;
}

void TestMainWindowReactions::sharePasswordAskedOncePerShare()
{
    const QString local = home.filePath(QStringLiteral("Followed"));
    QVERIFY(QDir().mkpath(local));
    auto* folder = new SyncFolder(local, QStringLiteral("Favorites://Ann/Trip"), QStringLiteral("fav-77"),
                                  SyncFolder::FavoriteType(0));
    folder->setSharingUsername(QStringLiteral("ann"));
    QVERIFY(window->folders()->addFolder(folder));
    QCOMPARE(window->signedInUser()->findFavoriteFolderById(QStringLiteral("fav-77")), folder);

    int dialogs = 0;
    DialogTesting::whenShown<PasswordInputDialog>([&](PasswordInputDialog* dialog) {
        ++dialogs;
        dialog->grab().save(QStringLiteral(TEST_BINARY_DIR "/screenshots/mainwindow_share_password.png"));
        // More refusals of the same share while the question is open.
        window->onFavoriteAuthenticationFailure(QStringLiteral("fav-77"), QStringLiteral("403"));
        window->onFavoriteAuthenticationFailure(QStringLiteral("fav-77"), QStringLiteral("403"));
        QCOMPARE(QApplication::activeModalWidget(), dialog);
        dialog->reject();
    });
    window->onFavoriteAuthenticationFailure(QStringLiteral("fav-77"), QStringLiteral("403"));
    QCOMPARE(dialogs, 1);
    // Rejected: the share stays, inactive.
    QVERIFY(folder->isInactivated());
    window->onFavoriteAuthenticationFailure(QStringLiteral("unknown"), QStringLiteral("403"));
    QCOMPARE(dialogs, 1);
}

void TestMainWindowReactions::shareAndFollowDialogsReused()
{
    const QString first = home.filePath(QStringLiteral("ShareMe"));
    const QString second = home.filePath(QStringLiteral("ShareMeToo"));
    QVERIFY(QDir().mkpath(first));
    QVERIFY(QDir().mkpath(second));
    auto openShares = []() {
        QList<ShareDialog*> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ShareDialog*>(w))
                open << d;
        return open;
    };
    window->onShareFolder(first);
    QCOMPARE(openShares().size(), 1);
    ShareDialog* dialog = openShares().first();
    window->onShareFolder(second); // a second request reuses the open dialog
    QCOMPARE(openShares().size(), 1);
    QCOMPARE(openShares().first(), dialog);
    QPointer<ShareDialog> gone(dialog);
    dialog->reject();
    QTRY_VERIFY(gone.isNull()); // a closed share dialog is deleted; the next one is fresh

    QMetaObject::invokeMethod(window->tray(), "trayFollowWebshare");
    FollowWebshareDialog* follow = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<FollowWebshareDialog*>(w); d && d->isVisible())
            follow = d;
    QVERIFY(follow);
    follow->grab().save(QStringLiteral(TEST_BINARY_DIR "/screenshots/mainwindow_follow.png"));
    follow->hide();
    window->onTrayFollowWebshare();
    QVERIFY(follow->isVisible()); // the same dialog, shown again
    follow->hide();
}

void TestMainWindowReactions::invitationsQueuedInOrder()
{
    WebShareInviteType invites;
    for (const char* name : {"One", "Two", "Three"}) {
        Utility::WebShareInvite invite;
        invite.webShare.name = QString::fromLatin1(name);
        invite.webShare.sharingUser.userName = QStringLiteral("olga");
        invites << invite;
    }
    window->onNewWebShareInvites(invites);
    FollowWebshareDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<FollowWebshareDialog*>(w); d && d->isVisible())
            dialog = d;
    QVERIFY(dialog);
    QCOMPARE(dialog->share().name, QStringLiteral("One")); // the first on screen
    QCOMPARE(dialog->pendingInviteCount(), 2);              // the others wait
    dialog->hide();
}

QTEST_MAIN(TestMainWindowReactions)
#include "tst_mainwindowreactions.moc"
