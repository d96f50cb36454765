// One cloud folder, one local folder: the signed-in window and the sync
// engine against the emulator, through every change of the folder set-up
// that paired a cloud folder twice and emptied it. The stories run in turn
// on one account of a home without a documents folder:
//  - the documents folder appears: the default folder stays where it is and
//    no file leaves the cloud;
//  - a database of an earlier version pairs the default cloud folder twice:
//    one stays, the other is switched off and the window says why; nothing
//    is removed on either side;
//  - the add-folder chooser never offers, nor takes, the parent of the
//    default folder's cloud folder;
//  - following a share named like a listed folder proposes a free path, and
//    a taken one is refused naming the folder in the way;
//  - following a share named like a folder another account of this
//    computer syncs proposes a path that account does not sync, which Yes
//    takes.
// Nothing stands in for the window: the real SyncManager, tab controller
// and chooser react, with the sync controller on its own thread.

#include "../dialogs/dialogtesting.h"
#include "../../support/windowsession.h"
#include "quorvelemulator.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "gui/dialogs/filefoldertreeitem.h"
#include "gui/dialogs/followwebsharedialog.h"
#include "gui/dialogs/followwebsharedialog_form.h"
#include "gui/dialogs/foldersettingsdialog.h"
#include "gui/dialogs/selectfolderdialog.h"
#include "gui/mainwindow/syncmanager.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/tabs/tabcontrollersynced.h"
#include "gui/notifications/systemtrayicon.h"
#include "records/localdb/databaseutility.h"
#include "records/localdb/facades/syncfolderdbfacade.h"
#include "records/localdb/sqmanager.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

// Reaches the window's folder list the way its own tiles do.
class SyncManagerTestAccess
{
public:
    // The folder list's own "Reactivate Folder".
    static void reactivate(SyncManager& w, SyncFolder* folder)
    {
        QMetaObject::invokeMethod(static_cast<QObject*>(w.syncedController), "onActivateFolder",
                                  Qt::DirectConnection, Q_ARG(SyncFolder*, folder));
    }
};

namespace {

const QString kPassword = QStringLiteral("pairing words");
const QString kDefaultCloud = QStringLiteral("vmos://Documents/Quorvel");

// Files below a local folder, relative to it, sorted.
QStringList filesBelow(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
            out << QDir(root).relativeFilePath(path);
    }
    out.sort();
    return out;
}

} // namespace

class TestFolderPairing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void documentsAppearingKeepsTheDefaultFolder();
    void startWithTwoPairingsKeepsOne();
    void chooserNeverPairsTheDefaultFoldersParent();
    void followingProposesAFreePath();
    void followingAvoidsAnotherAccountsFolder();

private:
    QString homePath(const QString& name) const { return QDir(home.path()).filePath(name); }
    // The account's files in the cloud below a folder, relative to it.
    QStringList cloudFiles(const QString& cloudFolder) const;
    QList<SyncFolder*> pairing(const QString& cloudPath) const;
    bool syncedIdle();
    // 20 files in the default folder in the home folder, all in the cloud.
    void putTwentyFiles();
    bool signOut();
    bool signIn();
    // The owner shares Shares/<name> (holding one file) with this account;
    // the window's follow dialog shows the invitation, and Next leads to
    // the page with the proposed local folder. Null when it did not.
    FollowWebshareDialog* invitedToFollow(const QString& name, const QString& file);

    QTemporaryDir home;
    QuorvelEmulator emu;
    std::unique_ptr<SyncManager> window;
    QString user;
    QString owner;
    QStringList twenty;
};

void TestFolderPairing::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", homePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", homePath(QStringLiteral("config")).toUtf8());
    // No documents folder: the default folder is made in the home folder.
    QVERIFY(!QFileInfo::exists(homePath(QStringLiteral("Documents"))));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, homePath(QStringLiteral("config")));
    QSettings().clear();
    QVERIFY(emu.start());
    emu.trustCaInThisProcess();

    user = QStringLiteral("fp%1").arg(QCoreApplication::applicationPid());
    owner = user + QStringLiteral("owner");
    emu.addAccount(user, kPassword, QStringLiteral("Folder"), QStringLiteral("Pairing"));
    emu.addAccount(owner, kPassword, QStringLiteral("Share"), QStringLiteral("Owner"));
    window.reset(WindowSession::makeWindow(emu));
    QVERIFY(WindowSession::firstSignIn(window.get(), user, kPassword));
    QVERIFY(syncedIdle());
    QCOMPARE(window->signedInUser()->quorvelFolderPath(), homePath(QStringLiteral("Quorvel")));
    for (int i = 0; i < 10; ++i) {
        twenty << QStringLiteral("note-%1.txt").arg(i)
               << QStringLiteral("photos/p%1.jpg").arg(i);
    }
    twenty.sort();
}

void TestFolderPairing::cleanupTestCase()
{
    window.reset();
}

QStringList TestFolderPairing::cloudFiles(const QString& cloudFolder) const
{
    QStringList out;
    for (const QString& path : emu.tree(user, cloudFolder)) {
        if (!path.endsWith(QLatin1Char('/')))
            out << path;
    }
    out.sort();
    return out;
}

QList<SyncFolder*> TestFolderPairing::pairing(const QString& cloudPath) const
{
    QList<SyncFolder*> out;
    for (SyncFolder* folder : window->signedInUser()->folders()) {
        if (folder && folder->cloudPath() == cloudPath)
            out << folder;
    }
    return out;
}

bool TestFolderPairing::syncedIdle()
{
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    return QTest::qWaitFor([this]() { return window->runState() == Utility::StateIdle; }, 90000)
           && QTest::qWaitFor(
               [this]() { return window->syncController()->state() == SyncController::Stopped; }, 60000);
}

bool TestFolderPairing::signOut()
{
    return WindowSession::signOut(window.get());
}

bool TestFolderPairing::signIn()
{
    return WindowSession::signIn(window.get(), user, kPassword);
}

FollowWebshareDialog* TestFolderPairing::invitedToFollow(const QString& name, const QString& file)
{
    const QString shared = QStringLiteral("vmos://Shares/") + name;
    emu.putFile(owner, shared + QLatin1Char('/') + file, "from the owner");
    const QString shareId = emu.createWebShare(owner, shared, name, QStringLiteral("read"), QString());
    if (shareId.isEmpty() || !emu.inviteToWebShare(owner, shareId, user, QStringLiteral("for you")))
        return nullptr;
    FollowWebshareDialog* dialog = nullptr;
    auto shown = [&dialog]() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* follow = qobject_cast<FollowWebshareDialog*>(top);
            if (follow && follow->isVisible()
                && follow->form()->stackedWidget->currentIndex() == FollowWebshareDialog::InvitePage)
                dialog = follow;
        }
        return dialog != nullptr;
    };
    if (!QTest::qWaitFor(shown, 60000))
        return nullptr;
    dialog->form()->btnNext->click();
    if (!QTest::qWaitFor([dialog]() {
            return dialog->form()->stackedWidget->currentIndex() == FollowWebshareDialog::DonePage;
        }, 30000))
        return nullptr;
    return dialog;
}

void TestFolderPairing::putTwentyFiles()
{
    const QString quorvel = homePath(QStringLiteral("Quorvel"));
    QVERIFY(QDir().mkpath(quorvel + QStringLiteral("/photos")));
    for (const QString& name : qAsConst(twenty)) {
        QFile file(quorvel + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8().repeated(40));
    }
    QVERIFY(syncedIdle());
    QTRY_COMPARE_WITH_TIMEOUT(cloudFiles(kDefaultCloud), twenty, 60000);
}

void TestFolderPairing::documentsAppearingKeepsTheDefaultFolder()
{
    // 20 files in the default folder in the home folder, 10 of them in
    // "photos/"; all reach the cloud.
    const QString quorvel = homePath(QStringLiteral("Quorvel"));
    putTwentyFiles();
    if (QTest::currentTestFailed())
        return;

    // The documents folder appears; the next start and its runs keep the
    // one default folder where it is, and every file on both sides.
    QVERIFY(QDir().mkpath(homePath(QStringLiteral("Documents"))));
    QVERIFY(signOut());
    QVERIFY(signIn());
    QVERIFY(syncedIdle());
    QVERIFY(syncedIdle());
    QCOMPARE(cloudFiles(kDefaultCloud), twenty);
    QCOMPARE(filesBelow(quorvel), twenty);
    const QList<SyncFolder*> defaults = pairing(kDefaultCloud);
    QCOMPARE(defaults.size(), 1);
    QCOMPARE(defaults.first()->localPath(), quorvel);
    QVERIFY(defaults.first()->isQuorvelFolder());
    QVERIFY(!defaults.first()->isInactivated());
    QCOMPARE(window->signedInUser()->quorvelFolderPath(), quorvel);
    QVERIFY(!QFileInfo::exists(homePath(QStringLiteral("Documents/Quorvel"))));
}

void TestFolderPairing::startWithTwoPairingsKeepsOne()
{
    // What an earlier version left: a second default folder for the same
    // cloud folder under the documents folder, newer than the first.
    const QString quorvel = homePath(QStringLiteral("Quorvel"));
    const QString second = homePath(QStringLiteral("Documents/Quorvel"));
    // Run alone (or after a story that lost them), the files are put first.
    if (cloudFiles(kDefaultCloud) != twenty || filesBelow(quorvel) != twenty)
        putTwentyFiles();
    if (QTest::currentTestFailed())
        return;
    int firstRow = -1;
    bool secondListed = false;
    for (SyncFolder* folder : pairing(kDefaultCloud)) {
        if (folder->localPath() == quorvel)
            firstRow = folder->id();
        secondListed = secondListed || folder->localPath() == second;
    }
    QVERIFY(firstRow != -1);
    const QString ownerId = DatabaseUtility::userId();
    QVERIFY(!ownerId.isEmpty());
    QVERIFY(signOut());
    QVERIFY(QDir().mkpath(second));
    QVERIFY(SyncFolderDBFacade::updateSFFolderType(firstRow, 0));
    if (!secondListed) {
        SyncFolder stale(second, kDefaultCloud);
        stale.setFolderType(1);
        stale.setFolderSyncMode(1);
        stale.setInactivated(false);
        QVERIFY(SyncFolderDBFacade::insertSFInSFTable(&stale, ownerId));
    }

    QVERIFY(signIn());
    QVERIFY(syncedIdle());
    QVERIFY(syncedIdle());
    // Nothing went on either side: the default folder's first run merged
    // the cloud into its empty folder, the other kept its files.
    QCOMPARE(cloudFiles(kDefaultCloud), twenty);
    QCOMPARE(filesBelow(quorvel), twenty);
    QCOMPARE(filesBelow(second), twenty);
    // The default folder stays active; the other is off.
    const QList<SyncFolder*> both = pairing(kDefaultCloud);
    QCOMPARE(both.size(), 2);
    for (SyncFolder* folder : both) {
        QCOMPARE(folder->isInactivated(), folder->localPath() == quorvel);
        QCOMPARE(folder->isQuorvelFolder(), folder->localPath() == second);
    }
    QCOMPARE(window->signedInUser()->quorvelFolderPath(), second);
    // The window says which folder was switched off and why.
    QMessageBox* notice = nullptr;
    auto findNotice = [this, &notice]() {
        for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
            if (box->isVisible() && box->windowTitle() == QStringLiteral("Sync folder switched off"))
                notice = box;
        }
        return notice != nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(findNotice(), 20000);
    QVERIFY(notice->text().contains(QStringLiteral("\"") + quorvel + QStringLiteral("\" is no longer synced")));
    QVERIFY(notice->text().contains(second));
    QVERIFY(notice->text().contains(QStringLiteral("Nothing was removed")));
    notice->close();

    // The folder switched off stays off: turned on again it would pair the
    // same cloud folder.
    SyncFolder* off = nullptr;
    for (SyncFolder* folder : both)
        off = folder->isInactivated() ? folder : off;
    DialogTesting::SeenBox seen;
    DialogTesting::answerBox(&seen, QMessageBox::Ok);
    QVERIFY(off);
    SyncManagerTestAccess::reactivate(*window, off);
    QTRY_COMPARE(seen.title, QStringLiteral("Error while adding folder"));
    QVERIFY(seen.text.contains(second));
    QVERIFY(off->isInactivated());
}

void TestFolderPairing::chooserNeverPairsTheDefaultFoldersParent()
{
    // Add folder: ~/Work. The cloud chooser opens without "Documents"
    // chosen (it holds the default folder's cloud folder); picked by hand it
    // is refused naming the default folder, and the chooser stays open.
    const QString work = homePath(QStringLiteral("Work"));
    QVERIFY(QDir().mkpath(work));
    const int folders = window->signedInUser()->folders().size();
    const QString defaultPath = window->signedInUser()->quorvelFolderPath();
    QString preselected = QStringLiteral("(not shown)");
    DialogTesting::SeenBox refusal;
    bool stayedOpen = false;
    DialogTesting::whenShown<SelectFolderDialog>([&](SelectFolderDialog* chooser) {
        auto* tree = chooser->findChild<QTreeWidget*>(QStringLiteral("treeWidgetFileList"));
        const bool loaded = QTest::qWaitFor([tree]() {
            return tree && tree->isVisible()
                   && !tree->findItems(QStringLiteral("Documents"), Qt::MatchExactly | Qt::MatchRecursive)
                           .isEmpty();
        }, 20000);
        if (!loaded) {
            preselected = QStringLiteral("(never loaded)");
            chooser->reject();
            return;
        }
        preselected = chooser->cloudPath();
        tree->setCurrentItem(
            tree->findItems(QStringLiteral("Documents"), Qt::MatchExactly | Qt::MatchRecursive).first());
        DialogTesting::answerBox(&refusal, QMessageBox::Ok);
        // Any settings dialog that follows an accepted choice is taken as
        // it comes, as the user of the story did.
        DialogTesting::whenShown<FolderSettingsDialog>([](FolderSettingsDialog* settings) {
            settings->accept();
        });
        chooser->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QTest::qWait(300);
        stayedOpen = chooser->isVisible();
        if (stayedOpen)
            chooser->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    });
    emit window->msgAddFolder(work);
    QTRY_VERIFY_WITH_TIMEOUT(preselected != QStringLiteral("(not shown)"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 30000);
    QVERIFY2(preselected != QStringLiteral("vmos://Documents"), qPrintable(preselected));
    QCOMPARE(refusal.title, QStringLiteral("Error while adding folder"));
    QVERIFY2(refusal.text.contains(defaultPath), qPrintable(refusal.text));
    QVERIFY(stayedOpen);
    QVERIFY(pairing(QStringLiteral("vmos://Documents")).isEmpty());
    QCOMPARE(window->signedInUser()->folders().size(), folders);
    QVERIFY(syncedIdle());
    QVERIFY(!QFileInfo::exists(work + QStringLiteral("/Quorvel")));
    QCOMPARE(cloudFiles(kDefaultCloud), twenty);
}

void TestFolderPairing::followingProposesAFreePath()
{
    // Another user shares a folder named like the default folder and
    // invites this one. The invitation proposes the first free path; a
    // taken one typed instead is refused naming the folder in the way.
    const QString defaultPath = window->signedInUser()->quorvelFolderPath();
    QCOMPARE(defaultPath, homePath(QStringLiteral("Documents/Quorvel")));
    FollowWebshareDialog* dialog = nullptr;
    QVERIFY((dialog = invitedToFollow(QStringLiteral("Quorvel"), QStringLiteral("shared.txt"))));
    const QString proposed = dialog->form()->txtLocalPath->text();
    QCOMPARE(proposed, homePath(QStringLiteral("Documents/Quorvel (2)")));

    // The default folder's path typed in: refused, naming it.
    dialog->form()->txtLocalPath->setText(defaultPath);
    DialogTesting::SeenBox seen;
    DialogTesting::answerBox(&seen, QMessageBox::Ok);
    dialog->form()->btnNext->click();
    QTRY_VERIFY(!seen.title.isEmpty());
    QVERIFY2(seen.text.contains(defaultPath), qPrintable(seen.text));
    QCOMPARE(dialog->form()->stackedWidget->currentIndex(), int(FollowWebshareDialog::DonePage));

    // The proposal taken: the share is synced there, the default folder
    // untouched.
    dialog->form()->txtLocalPath->setText(proposed);
    dialog->form()->btnNext->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(proposed + QStringLiteral("/shared.txt")), 60000);
    QVERIFY(syncedIdle());
    QCOMPARE(filesBelow(defaultPath), twenty);
    QCOMPARE(cloudFiles(kDefaultCloud), twenty);
}

void TestFolderPairing::followingAvoidsAnotherAccountsFolder()
{
    // Another account signed in on this computer before syncs
    // Documents/Trip; a user shares a folder named Trip with this account.
    const QString theirs = homePath(QStringLiteral("Documents/Trip"));
    QVERIFY(QDir().mkpath(theirs));
    QFile theirFile(theirs + QStringLiteral("/their own.txt"));
    QVERIFY(theirFile.open(QIODevice::WriteOnly));
    theirFile.write("the other account's");
    theirFile.close();
    QVERIFY(QSqlQuery(sqManager::database())
                .exec(QStringLiteral("INSERT INTO user_table (user_id, username, use_scheduler, created, "
                                     "speed_limit_type) VALUES(990077, 'another', 'false', "
                                     "'2024-01-01 00:00:00', 'DEFAULT')")));
    SyncFolder theirFolder(theirs, QStringLiteral("vmos://Documents/Trip"));
    QVERIFY(SyncFolderDBFacade::insertSFInSFTable(&theirFolder, QStringLiteral("990077")));
    FollowWebshareDialog* dialog = nullptr;
    QVERIFY((dialog = invitedToFollow(QStringLiteral("Trip"), QStringLiteral("plan.txt"))));
    // The proposal is one the check on Yes takes: not the other account's.
    const QString proposed = dialog->form()->txtLocalPath->text();
    QCOMPARE(proposed, homePath(QStringLiteral("Documents/Trip (2)")));
    DialogTesting::SeenBox seen;
    DialogTesting::answerBox(&seen, QMessageBox::Ok);
    dialog->form()->btnNext->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(proposed + QStringLiteral("/plan.txt")), 60000);
    QVERIFY2(seen.title.isEmpty(), qPrintable(seen.text));
    QVERIFY(syncedIdle());
    // The other account's folder is as it was.
    QCOMPARE(filesBelow(theirs), QStringList{QStringLiteral("their own.txt")});
    QCOMPARE(filesBelow(homePath(QStringLiteral("Documents/Quorvel"))), twenty);
}

QTEST_MAIN(TestFolderPairing)
#include "tst_folderpairing.moc"
