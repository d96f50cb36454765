// The main window against the emulator: sign-in with the right and a wrong
// password, the automatic sign-in from the keyring and a second try after
// it failed, sign-out, account creation with the user-name check, the
// device-name clash, and the page table; every page is photographed.

#include "../../support/windowsession.h"
#include "gui/dialogs/followwebsharedialog.h"
#include "device/configurationmanager.h"
#include "device/configurationprompts.h"
#include "gui/notifications/systemtrayicon.h"
#include "cloud/cloudprofile.h"
#include "quorvelemulator.h"
#include "gui/dialogs/sharedialog.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "gui/mainwindow/syncmanager.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "records/user/passwordstorelinux.h"
#include "foundation/utils/sessionlock.h"
#include "foundation/utils/utility.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <sys/stat.h>

// Reaches the window's private steps the way its own slots do.
class SyncManagerTestAccess
{
public:
    static void setPage(SyncManager& w, int page) { w.setCurrentPage(page); }
    static void checkStoredName(SyncManager& w, const QString& name)
    {
        w.user.setDeviceName(name);
        w.checkingStoredDeviceName = true;
        Utility::xClientId = Utility::clientId(w.user.userName());
        w.checkDeviceName(name);
    }
    static bool checkingStoredName(SyncManager& w) { return w.checkingStoredDeviceName; }
    static ConfigurationPrompts* configurationPrompts(SyncManager& w)
    {
        w.setupConfigurationManager();
        return w.configurationManager ? w.configurationManager->currentPrompts() : nullptr;
    }
};

namespace {

const QString kPassword = QStringLiteral("secret words");

// True when some process holds a POSIX lock on the file (from /proc/locks,
// which sees locks of this process too).
bool fileLocked(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QString inode = QStringLiteral(":%1 ").arg(qulonglong(info.st_ino));
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (QString::fromLatin1(line).contains(inode))
            return true;
    }
    return false;
}

QString sessionFile(const QString& user)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/') + user
           + QStringLiteral("_session");
}

// A session bus and an unlocked keyring of this test alone: the shared one
// of scripts/test is locked for good by the password store's own test.
struct PrivateKeyring
{
    QProcess bus;
    QProcess daemon;
    bool running = false;

    bool start(const QString& folder)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            return false;
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
        if (!bus.waitForStarted() || !bus.waitForReadyRead(10000))
            return false;
        const QByteArray address = bus.readLine().trimmed();
        if (address.isEmpty())
            return false;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder);
        environment.remove(QStringLiteral("DISPLAY"));
        daemon.setProcessEnvironment(environment);
        daemon.start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
        if (!daemon.waitForStarted())
            return false;
        daemon.write("quorvel-test");
        daemon.waitForBytesWritten(5000);
        daemon.closeWriteChannel();
        // Nothing may ask for the secret service before this daemon holds
        // its name: the bus would start a second daemon for the asker, which
        // knows no password and wants a prompt for the keyring.
        QElapsedTimer waited;
        waited.start();
        while (!secretsOwned()) {
            if (daemon.state() == QProcess::NotRunning || waited.elapsed() > 30000)
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(100);
        }
        running = true;
        return true;
    }

    // Asked of the bus itself, which starts nothing for the question.
    static bool secretsOwned()
    {
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.freedesktop.secrets")});
        if (!ask.waitForFinished(10000))
            return false;
        return ask.readAllStandardOutput().contains("boolean true");
    }

    ~PrivateKeyring()
    {
        for (QProcess* process : {&daemon, &bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(5000);
            }
        }
    }
};

PrivateKeyring* privateKeyring = nullptr;

bool keyringWanted()
{
    return privateKeyring && privateKeyring->running;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pageTable();
    void signIn_data();
    void signIn();
    void returnAfterRefusedRequestKeepsLoginButton();
    void automaticSignInFromKeyring();
    void secondTryAfterFailedAutomaticSignIn();
    void cutAnswerToAutomaticSignInIsRetried();
    void signOutForgetsKeyringCachesAndLock();
    void signOutDropsTheAccountsDialogs();
    void namingPageAfterSignOut();
    void accountCreationChecksUserName();
    void deviceNameCounter_data();
    void deviceNameCounter();
    void deviceNameClashDuringSignIn_data();
    void deviceNameClashDuringSignIn();
    void unreadableDeviceDocumentIsNoFreeName();
    void deviceNameClashOnNamingPage();
    void windowAnswersConfigurationQuestions();
    // Last: it asks the application to quit, after which no dialog runs.
    void automaticSignInWithoutTrayShowsWindow();
    void closingWithoutTrayEndsProgram();
    void quitWithCursorInAField_data();
    void quitWithCursorInAField();

private:
    std::unique_ptr<SyncManager> newWindow();
    QString newUser();
    bool signInByTyping(SyncManager& window, const QString& user, const QString& password);
    void photograph(SyncManager& window, const QString& name);

    QTemporaryDir home;
    QuorvelEmulator emu;
    int users = 0;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(home.isValid());
    WindowSession::useFreshHome(home);
    QVERIFY(emu.start());
    emu.trustCaInThisProcess();
    privateKeyring = new PrivateKeyring;
    privateKeyring->start(home.filePath(QStringLiteral("keyring")));
    if (!qEnvironmentVariableIsEmpty("QUORVEL_TEST_KEYRING"))
        QVERIFY2(keyringWanted(), "dbus-daemon and gnome-keyring-daemon are needed");
    if (keyringWanted()) {
        // Ready once an entry goes in and comes back.
        PasswordStore store;
        QTRY_VERIFY_WITH_TIMEOUT(([&store]() {
                                     store.storePassword(QStringLiteral("probe"), QStringLiteral("x"));
                                     QTest::qWait(100);
                                     return store.lookupPassword(QStringLiteral("probe")) == QLatin1String("x");
                                 }()),
                                 20000);
        store.removePassword(QStringLiteral("probe"));
    }
}

void TestMainWindow::cleanupTestCase()
{
    delete privateKeyring;
    privateKeyring = nullptr;
}

void TestMainWindow::init()
{
    QSettings().clear();
    QSettings().sync();
    CloudProfile::instance()->clear();
}

void TestMainWindow::cleanup()
{
    emu.clearFaults();
}

std::unique_ptr<SyncManager> TestMainWindow::newWindow()
{
    std::unique_ptr<SyncManager> window(new SyncManager(true, emu.baseUrl().toString(), nullptr, QString(),
                                                        QString(), QString(), QString(), QString(), QString(),
                                                        QString()));
    window->apiClient()->setWebSiteHost(emu.secureWebSiteUrl().authority());
    window->setLoginRetryDelay(200);
    window->setDeviceCheckRetry(50, 400);
    return window;
}

QString TestMainWindow::newUser()
{
    // Unique per run, so the shared test keyring holds no earlier entry.
    const QString name = QStringLiteral("mw%1-%2").arg(QCoreApplication::applicationPid()).arg(++users);
    emu.addAccount(name, kPassword, QStringLiteral("Mia"), QStringLiteral("Wall"));
    return name;
}

bool TestMainWindow::signInByTyping(SyncManager& window, const QString& user, const QString& password)
{
    Ui::SyncManager* ui = window.form();
    ui->txtUser->clear();
    QTest::keyClicks(ui->txtUser, user);
    ui->txtPass->clear();
    QTest::keyClicks(ui->txtPass, password);
    QTest::keyClick(ui->txtPass, Qt::Key_Return);
    return true;
}

void TestMainWindow::photograph(SyncManager& window, const QString& name)
{
    QDir().mkpath(QStringLiteral(TEST_BINARY_DIR "/screenshots"));
    window.adjustSize();
    QVERIFY(window.grab().save(QStringLiteral(TEST_BINARY_DIR "/screenshots/mainwindow_%1.png").arg(name)));
}

void TestMainWindow::pageTable()
{
    auto window = newWindow();
    Ui::SyncManager* ui = window->form();
    const QStringList pages = {QStringLiteral("pageLogin"), QStringLiteral("pageCreateAccount"),
                               QStringLiteral("pageWizard"), QStringLiteral("pageNameComputer"),
                               QStringLiteral("pageWizardFinished"), QStringLiteral("pageMain")};
    QCOMPARE(ui->stackedWidget->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i)
        QCOMPARE(ui->stackedWidget->widget(i)->objectName(), pages.at(i));
    QCOMPARE(window->currentPage(), int(SyncManager::PageLogin));
    QCOMPARE(ui->btnLogin->text(), QStringLiteral("Login"));
    photograph(*window, QStringLiteral("0_signin"));

    // Entering the main page selects the synced-folders tab; leaving it for
    // the sign-in page resets that page, another way back does not.
    SyncManagerTestAccess::setPage(*window, SyncManager::PageMain);
    QCOMPARE(ui->mainPageTab->currentIndex(), 1);
    QVERIFY(ui->lblLoginStatus->isHidden());
    ui->lblLoginError->setText(QStringLiteral("left over"));
    SyncManagerTestAccess::setPage(*window, SyncManager::PageLogin);
    QVERIFY(!ui->lblLoginStatus->isHidden());
    QCOMPARE(ui->lblLoginError->text(), QString());
    SyncManagerTestAccess::setPage(*window, SyncManager::PageNameComputer);
    ui->lblLoginError->setText(QStringLiteral("stays"));
    SyncManagerTestAccess::setPage(*window, SyncManager::PageLogin);
    QCOMPARE(ui->lblLoginError->text(), QStringLiteral("stays"));

    // Every page switch empties and hides the pop-message bar.
    ui->popMessageWidget2->show();
    SyncManagerTestAccess::setPage(*window, SyncManager::PageLogin);
    QVERIFY(ui->popMessageWidget2->isHidden());

    // The tool buttons sit at the right end of the tab bar.
    SyncManagerTestAccess::setPage(*window, SyncManager::PageMain);
    const QList<QToolButton*> tabButtons = ui->mainPageTab->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(tabButtons.size() >= 3);

    // The remaining pages as a user sees them.
    SyncManagerTestAccess::setPage(*window, SyncManager::PageWizardFinished);
    photograph(*window, QStringLiteral("4_finished"));
    window->showWelcomeWizard();
    photograph(*window, QStringLiteral("2_tour"));
}

void TestMainWindow::signIn_data()
{
    QTest::addColumn<bool>("right");
    QTest::newRow("right password") << true;
    QTest::newRow("wrong password") << false;
}

void TestMainWindow::signIn()
{
    QFETCH(bool, right);
    const QString user = newUser();
    auto window = newWindow();
    Ui::SyncManager* ui = window->form();
    signInByTyping(*window, QStringLiteral("  ") + user.toUpper() + QStringLiteral(" "),
                   right ? kPassword : QStringLiteral("not it"));
    // The name is sent, locked and stored cleaned.
    QCOMPARE(QSettings().value(QStringLiteral("startup/me")).toString(), user);
    if (right) {
        // First sign-in of the device: the naming page comes up.
        QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
        QVERIFY(window->isSignedIn());
        QVERIFY(fileLocked(sessionFile(user)));
        QCOMPARE(ui->btnCompNameCancel->isHidden(), true);
        photograph(*window, QStringLiteral("3_devicename"));
        // Naming the device leads to the finish page and then the main page.
        ui->txtComputerName->setText(QStringLiteral("Desk-%1").arg(user));
        QTest::mouseClick(ui->btnPage2Next, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageWizardFinished), 20000);
        QTest::mouseClick(ui->btnFinishWizard, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageMain), 20000);
        QCOMPARE(window->signedInUser()->deviceName(), QStringLiteral("Desk-%1").arg(user));
        QTRY_VERIFY_WITH_TIMEOUT(window->runState() != Utility::StateSignedOut, 10000);
        // A free name reported without a check of the window's (a listing of
        // the configuration's own) leaves the main page alone.
        emit window->configuration()->deviceNameOk(QString());
        QCOMPARE(window->currentPage(), int(SyncManager::PageMain));
        photograph(*window, QStringLiteral("5_main"));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(ui->lblLoginStatus->text(), QStringLiteral("Login Failed."), 20000);
        QCOMPARE(ui->lblLoginError->text(),
                 QStringLiteral("The username or password is incorrect.\nPlease try again."));
        QCOMPARE(window->currentPage(), int(SyncManager::PageLogin));
        QCOMPARE(ui->btnLogin->text(), QStringLiteral("Login"));
        QVERIFY(ui->btnLogin->isEnabled());
        QVERIFY(ui->txtUser->isEnabled());
        QVERIFY(!fileLocked(sessionFile(user)));
        QVERIFY(!window->isSignedIn());
        photograph(*window, QStringLiteral("0_signin_failed"));
    }
}

void TestMainWindow::returnAfterRefusedRequestKeepsLoginButton()
{
    auto window = newWindow();
    Ui::SyncManager* ui = window->form();
    ui->txtUser->setText(QStringLiteral("someone"));
    ui->txtPass->clear();
    QTest::keyClick(ui->txtPass, Qt::Key_Return);
    QCOMPARE(ui->lblLoginError->text(), QStringLiteral("Missing username or password"));
    QVERIFY(ui->btnLogin->isEnabled());
    // The next attempt goes through.
    const QString user = newUser();
    signInByTyping(*window, user, kPassword);
    QVERIFY(!ui->btnLogin->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(window->isSignedIn(), 20000);
}

void TestMainWindow::automaticSignInFromKeyring()
{
    if (!keyringWanted())
        QSKIP("no dbus-daemon and gnome-keyring-daemon for a keyring of the test");
    const QString user = newUser();
    PasswordStore store;
    store.storePassword(user, Utility::digestHa1(user, kPassword));
    QTRY_COMPARE_WITH_TIMEOUT(store.lookupPassword(user), Utility::digestHa1(user, kPassword), 10000);
    QSettings().setValue(QStringLiteral("startup/me"), QStringLiteral(" ") + user.toUpper());
    QSettings().sync();

    auto window = newWindow();
    Ui::SyncManager* ui = window->form();
    // The request is in flight at once; the digest stays out of the field.
    QCOMPARE(ui->btnLogin->text(), QStringLiteral("Cancel"));
    QCOMPARE(ui->txtUser->text(), user);
    QCOMPARE(ui->txtPass->text(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(window->isSignedIn(), 20000);
    // The window stays in the tray after an automatic sign-in.
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
    store.removePassword(user);
}

void TestMainWindow::secondTryAfterFailedAutomaticSignIn()
{
    if (!keyringWanted())
        QSKIP("no dbus-daemon and gnome-keyring-daemon for a keyring of the test");
    const QString user = newUser();
    PasswordStore store;
    // The keyring holds an old digest the service no longer takes.
    store.storePassword(user, Utility::digestHa1(user, QStringLiteral("old password")));
    QTRY_VERIFY_WITH_TIMEOUT(!store.lookupPassword(user).isEmpty(), 10000);
    QSettings().setValue(QStringLiteral("startup/me"), user);
    QSettings().sync();

    auto window = newWindow();
    Ui::SyncManager* ui = window->form();
    QTRY_COMPARE_WITH_TIMEOUT(ui->lblLoginStatus->text(), QStringLiteral("Login Failed."), 20000);
    QVERIFY(!fileLocked(sessionFile(user)));
    // A press on Login sends the digest of what is typed, never a digest of
    // the stored digest.
    QTest::keyClicks(ui->txtPass, kPassword);
    QTest::mouseClick(ui->btnLogin, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window->isSignedIn(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(store.lookupPassword(user), Utility::digestHa1(user, kPassword), 10000);
    store.removePassword(user);
}

void TestMainWindow::cutAnswerToAutomaticSignInIsRetried()
{
    if (!keyringWanted())
        QSKIP("no dbus-daemon and gnome-keyring-daemon for a keyring of the test");
    const QString user = newUser();
    PasswordStore store;
    store.storePassword(user, Utility::digestHa1(user, kPassword));
    QTRY_COMPARE_WITH_TIMEOUT(store.lookupPassword(user), Utility::digestHa1(user, kPassword), 10000);
    QSettings().setValue(QStringLiteral("startup/me"), user);
    QSettings().sync();
    // The answer to the sign-in comes with its head and half its body, then
    // the connection closes: a hiccup on the way, no refusal of the password.
    emu.cutNext(QStringLiteral("login"), 1);
    emu.clearRequests();

    auto window = newWindow();
    // The program's own interval between tries.
    window->setLoginRetryDelay(15000);
    Ui::SyncManager* ui = window->form();
    QElapsedTimer started;
    started.start();
    QTRY_VERIFY_WITH_TIMEOUT(ui->lblLoginError->text().endsWith(QStringLiteral("Reconnecting...")), 10000);
    QCOMPARE(emu.requestCount(QStringLiteral("login")), 1);
    // The attempt goes on: nobody is asked for the password.
    QVERIFY(ui->lblLoginStatus->text() != QStringLiteral("Login Failed."));
    QCOMPARE(ui->btnLogin->text(), QStringLiteral("Cancel"));
    QVERIFY(!ui->txtPass->isEnabled());
    QVERIFY(fileLocked(sessionFile(user)));

    // The next try signs in, within 20 s of the start.
    QTRY_VERIFY_WITH_TIMEOUT(window->isSignedIn(), 20000);
    QVERIFY2(started.elapsed() < 20000, qPrintable(QString::number(started.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
    ui->txtComputerName->setText(QStringLiteral("Desk-%1").arg(user));
    QTest::mouseClick(ui->btnPage2Next, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageWizardFinished), 20000);
    QTest::mouseClick(ui->btnFinishWizard, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);

    // A file written then goes up.
    QFile file(QDir(window->signedInUser()->quorvelFolderPath()).filePath(QStringLiteral("after-the-cut.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write("signed in again"), qint64(15));
    file.close();
    const auto inCloud = [this, &user]() {
        for (const QString& path : emu.tree(user)) {
            if (path.endsWith(QStringLiteral("/after-the-cut.txt")))
                return emu.fileContent(user, QStringLiteral("vmos://") + path);
        }
        return QByteArray();
    };
    QTRY_COMPARE_WITH_TIMEOUT(inCloud(), QByteArray("signed in again"), 60000);
    store.removePassword(user);
}

void TestMainWindow::signOutForgetsKeyringCachesAndLock()
{
    const QString user = newUser();
    auto window = newWindow();
    signInByTyping(*window, user, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
    QVERIFY(fileLocked(sessionFile(user)));
    QVERIFY(!CloudProfile::instance()->value(QStringLiteral("userid")).isEmpty()
            || CloudProfile::instance()->driveBySysname(QStringLiteral("vmos")));
    PasswordStore store;
    if (keyringWanted())
        QTRY_COMPARE_WITH_TIMEOUT(store.lookupPassword(user), Utility::digestHa1(user, kPassword), 10000);

    window->onLogoutNow();
    QVERIFY(window->isLoggingOut());
    QVERIFY(!window->configuration());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isLoggingOut(), 20000);
    QCOMPARE(window->currentPage(), int(SyncManager::PageLogin));
    QVERIFY(!CloudProfile::instance()->driveBySysname(QStringLiteral("vmos")));
    QVERIFY(!fileLocked(sessionFile(user)));
    QCOMPARE(window->form()->txtPass->text(), QString());
    QCOMPARE(window->signedInUser()->passwordDigest(), QString());
    if (keyringWanted())
        QTRY_COMPARE_WITH_TIMEOUT(store.lookupPassword(user), QString(), 10000);
    // A late second completion changes nothing of a sign-in begun since.
    signInByTyping(*window, user, kPassword);
    QVERIFY(fileLocked(sessionFile(user)));
    window->onLogoutComplete();
    window->onStopComplete();
    QVERIFY(fileLocked(sessionFile(user)));
    QCOMPARE(window->signedInUser()->userName(), user);
    QTRY_VERIFY_WITH_TIMEOUT(window->isSignedIn(), 20000);
}

void TestMainWindow::signOutDropsTheAccountsDialogs()
{
    const QString first = newUser();
    auto window = newWindow();
    signInByTyping(*window, first, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
    // The first account's invitations, follow dialog and share dialog.
    WebShareInviteType invites;
    for (const char* name : {"A-One", "A-Two", "A-Three"}) {
        Utility::WebShareInvite invite;
        invite.webShare.name = QString::fromLatin1(name);
        invite.webShare.sharingUser.userName = QStringLiteral("olga");
        invites << invite;
    }
    window->onNewWebShareInvites(invites);
    window->onTrayFollowWebshare();
    QTemporaryDir shared;
    window->onShareFolder(shared.path());
    QList<QPointer<QDialog>> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if ((qobject_cast<FollowWebshareDialog*>(widget) || qobject_cast<ShareDialog*>(widget))
            && widget->isVisible())
            open << QPointer<QDialog>(static_cast<QDialog*>(widget));
    }
    QCOMPARE(open.size(), 3); // invitations, follow, share

    // Signing out takes them off the screen at once and frees them.
    window->onLogoutNow();
    for (const QPointer<QDialog>& dialog : open)
        QVERIFY(!dialog || dialog->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!window->isLoggingOut(), 20000);
    for (const QPointer<QDialog>& dialog : open)
        QTRY_VERIFY(dialog.isNull());

    // The next account meets none of the first one's invitations.
    const QString second = newUser();
    signInByTyping(*window, second, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
    QTest::qWait(300);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<FollowWebshareDialog*>(widget)) {
            QVERIFY(!dialog->share().name.startsWith(QLatin1String("A-")));
            QCOMPARE(dialog->pendingInviteCount(), 0);
        }
    }
}

void TestMainWindow::namingPageAfterSignOut()
{
    auto window = newWindow();
    Ui::SyncManager* ui = window->form();
    // A new account signs in and meets the naming page: it proposes the
    // system's user name, whatever this computer was named before, and says
    // nothing an earlier visit said.
    const QByteArray systemUser = qgetenv("USER");
    const auto restoreUser = qScopeGuard([&systemUser]() { qputenv("USER", systemUser); });
    qputenv("USER", "anna");
    const QString proposed = QStringLiteral("anna");
    const auto nextAccountNames = [&](const QString& account, const QString& shown) {
        signInByTyping(*window, account, kPassword);
        QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
        if (!shown.isNull()) {
            QCOMPARE(ui->txtComputerName->text(), shown);
            QCOMPARE(ui->lblcompNameError->text(), QString());
            QVERIFY(ui->btnPage2Next->isEnabled());
        }
    };
    // The first account names this computer.
    const QString first = newUser();
    nextAccountNames(first, proposed);
    if (QTest::currentTestFailed())
        return;
    const QString name = QStringLiteral("Desk-%1").arg(first);
    ui->txtComputerName->setText(name);
    QTest::mouseClick(ui->btnPage2Next, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageWizardFinished), 20000);
    QTest::mouseClick(ui->btnFinishWizard, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageMain), 20000);
    window->onLogoutNow();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isLoggingOut(), 20000);

    // The next account is offered the user name again, nothing said against it.
    nextAccountNames(newUser(), proposed);
    if (QTest::currentTestFailed())
        return;

    // Emptied, the field asks for a name; that word goes with the account
    // that signs out from the page.
    ui->txtComputerName->clear();
    QCOMPARE(ui->lblcompNameError->text(), QStringLiteral("Enter a name for this computer to continue."));
    window->onLogoutNow();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isLoggingOut(), 20000);
    nextAccountNames(newUser(), proposed);
}

void TestMainWindow::accountCreationChecksUserName()
{
    const QString taken = newUser();
    auto window = newWindow();
    Ui::SyncManager* ui = window->form();
    window->onSignup();
    QCOMPARE(window->currentPage(), int(SyncManager::PageCreateAccount));
    QVERIFY(ui->cmbCACountry->count() > 100);
    QVERIFY(!ui->btnCreateAccountNow->isEnabled());
    photograph(*window, QStringLiteral("1_account"));

    // Local rules first, then the service.
    ui->txtCAUsername->setText(QStringLiteral("Bad Name"));
    QVERIFY(!window->onCAUEditingFinished(true));
    QCOMPARE(ui->lblCAUsernameError->text(), QStringLiteral("Invalid characters"));
    ui->txtCAUsername->setText(taken);
    QVERIFY(window->onCAUEditingFinished(true));
    QTRY_COMPARE_WITH_TIMEOUT(ui->lblCAUsernameError->text(), taken + QStringLiteral(" is occupied"), 20000);
    const QString fresh = QStringLiteral("new%1").arg(QCoreApplication::applicationPid());
    ui->txtCAUsername->setText(fresh);
    window->onCAUEditingFinished(true);
    QTRY_COMPARE_WITH_TIMEOUT(ui->lblCAUsernameError->text(), fresh + QStringLiteral(" is available"), 20000);

    // Unchecked agreement: nothing is checked or sent.
    window->onCreateAccountNow();
    QVERIFY(ui->chbCAAcceptAgreement->styleSheet().contains(QStringLiteral("red")));
    ui->chbCAAcceptAgreement->setChecked(true);
    QVERIFY(window->onCAAgreement());
    ui->txtCAFirstName->setText(QStringLiteral("Nina"));
    ui->txtCALastName->setText(QStringLiteral("Holm"));
    ui->txtCAPassword->setText(QStringLiteral("abcd"));
    ui->txtCARepeatPassword->setText(QStringLiteral("abcd"));
    ui->txtCAEmail->setText(QStringLiteral("nina@example.org"));
    window->onCreateAccountNow();
    QCOMPARE(ui->lblCAPasswordError->text(), QStringLiteral("At least 5 characters"));
    photograph(*window, QStringLiteral("1_account_errors"));
    ui->txtCAPassword->setText(QStringLiteral("abcde"));
    ui->txtCARepeatPassword->setText(QStringLiteral("abcde"));
    window->onCreateAccountNow();
    QCOMPARE(ui->lblCreateAccountText->text(), QStringLiteral("Creating account..."));
    // The new account signs in.
    QTRY_VERIFY_WITH_TIMEOUT(window->isSignedIn(), 20000);
    QCOMPARE(window->signedInUser()->userName(), fresh);
}

void TestMainWindow::deviceNameCounter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("next");
    QTest::newRow("plain") << "OFFICE-PC" << "OFFICE-PC(1)";
    QTest::newRow("counter") << "OFFICE-PC(1)" << "OFFICE-PC(2)";
    QTest::newRow("digits of its own") << "HP-8570" << "HP-8570(1)";
    QTest::newRow("digits and counter") << "HP-8570(1)" << "HP-8570(2)";
    QTest::newRow("two-digit counter") << "DESK(9)" << "DESK(10)";
    QTest::newRow("counter not at the end") << "A(3)B" << "A(3)B(1)";
}

void TestMainWindow::deviceNameCounter()
{
    QFETCH(QString, name);
    QFETCH(QString, next);
    QCOMPARE(SyncManager::nextDeviceName(name), next);
}

void TestMainWindow::deviceNameClashDuringSignIn_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("expected");
    QTest::newRow("OFFICE-PC held") << "OFFICE-PC" << QStringList{"OFFICE-PC"} << "OFFICE-PC(1)";
    QTest::newRow("OFFICE-PC and (1) held") << "OFFICE-PC" << QStringList{"OFFICE-PC", "OFFICE-PC(1)"}
                                            << "OFFICE-PC(2)";
    QTest::newRow("name with digits") << "HP-8570" << QStringList{"HP-8570"} << "HP-8570(1)";
    QTest::newRow("free") << "DESK" << QStringList{"OFFICE-PC"} << "DESK";
}

void TestMainWindow::deviceNameClashDuringSignIn()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    const QString user = newUser();
    for (const QString& name : taken)
        QVERIFY(!emu.putFile(user, QStringLiteral("lib://Devices/%1.xml").arg(name),
                             "<device clientId=\"someone-else\"/>").isEmpty());
    auto window = newWindow();
    signInByTyping(*window, user, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
    SyncManagerTestAccess::checkStoredName(*window, stored);
    QTRY_VERIFY_WITH_TIMEOUT(!SyncManagerTestAccess::checkingStoredName(*window), 20000);
    QCOMPARE(window->signedInUser()->deviceName(), expected);
}

void TestMainWindow::unreadableDeviceDocumentIsNoFreeName()
{
    const QString user = newUser();
    QVERIFY(!emu.putFile(user, QStringLiteral("lib://Devices/BROKEN.xml"), "not xml <").isEmpty());
    auto window = newWindow();
    signInByTyping(*window, user, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
    // The check is made again after a growing pause until the answer can be
    // read; meanwhile the name is not taken as free.
    SyncManagerTestAccess::checkStoredName(*window, QStringLiteral("BROKEN"));
    QTest::qWait(500);
    QVERIFY(SyncManagerTestAccess::checkingStoredName(*window));
    QCOMPARE(window->signedInUser()->deviceName(), QStringLiteral("BROKEN"));
    QVERIFY(!emu.putFile(user, QStringLiteral("lib://Devices/BROKEN.xml"),
                         QByteArray("<device clientId=\"") + Utility::xClientId.toUtf8() + "\"/>").isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!SyncManagerTestAccess::checkingStoredName(*window), 20000);
    QCOMPARE(window->signedInUser()->deviceName(), QStringLiteral("BROKEN"));
}

void TestMainWindow::deviceNameClashOnNamingPage()
{
    const QString user = newUser();
    QVERIFY(!emu.putFile(user, QStringLiteral("lib://Devices/OFFICE-PC.xml"),
                         "<device clientId=\"someone-else\"/>").isEmpty());
    auto window = newWindow();
    Ui::SyncManager* ui = window->form();
    signInByTyping(*window, user, kPassword);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
    ui->txtComputerName->setText(QStringLiteral("OFFICE-PC"));
    QTest::keyClick(ui->txtComputerName, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(ui->lblcompNameError->text(),
                              QStringLiteral("The requested device name already exists, try another one."), 20000);
    QVERIFY(ui->txtComputerName->styleSheet().contains(QStringLiteral("red")));
    QCOMPARE(window->currentPage(), int(SyncManager::PageNameComputer));
    photograph(*window, QStringLiteral("3_devicename_taken"));
    // Clearing the name disables Continue and says why; Return does
    // nothing but say it too; a name takes the reason away.
    ui->txtComputerName->clear();
    QVERIFY(!ui->btnPage2Next->isEnabled());
    QCOMPARE(ui->lblcompNameError->text(), QStringLiteral("Enter a name for this computer to continue."));
    ui->txtComputerName->setText(QStringLiteral("   "));
    QVERIFY(!ui->btnPage2Next->isEnabled());
    ui->lblcompNameError->clear();
    QTest::keyClick(ui->txtComputerName, Qt::Key_Return);
    QCOMPARE(ui->lblcompNameError->text(), QStringLiteral("Enter a name for this computer to continue."));
    QCOMPARE(window->currentPage(), int(SyncManager::PageNameComputer));
    ui->txtComputerName->setText(QStringLiteral("OFFICE-"));
    QCOMPARE(ui->lblcompNameError->text(), QString());
    ui->txtComputerName->setText(QStringLiteral("OFFICE-LAPTOP"));
    QTest::mouseClick(ui->btnPage2Next, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageWizardFinished), 20000);
    QCOMPARE(ui->txtComputerName->styleSheet(), QString());
}

// On a desktop without a tray a restart signs in by itself from the
// keyring: the window comes up on its main page, since nothing else leads
// to the program (no icon to open it from, pause or quit).
void TestMainWindow::automaticSignInWithoutTrayShowsWindow()
{
    if (!keyringWanted())
        QSKIP("no dbus-daemon and gnome-keyring-daemon for a keyring of the test");
    if (SyncManager::trayAvailable())
        QSKIP("a tray is there: the window may stay in it");
    const QString user = newUser();
    {
        // The first sign-in names the device; it is stored in the keyring.
        auto first = newWindow();
        first->show();
        QVERIFY(WindowSession::firstSignIn(first.get(), user, kPassword));
    }
    auto window = newWindow();
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageMain), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
    QVERIFY(!window->isMinimized());
    PasswordStore().removePassword(user);
}

void TestMainWindow::quitWithCursorInAField_data()
{
    QTest::addColumn<QString>("field");
    for (const char* field : {"txtUser", "txtCAFirstName", "txtCALastName", "txtCAEmail", "txtCAPassword",
                              "txtCARepeatPassword", "txtCAUsername"})
        QTest::newRow(field) << QString::fromLatin1(field);
}

// The program ends while the cursor is in a field of the window: the field
// loses the focus as the window goes, and its "editing finished" must reach
// no slot of a window whose destructor has begun (the sanitizer build ends
// the test at such a call: member access on a destroyed window).
void TestMainWindow::quitWithCursorInAField()
{
    QFETCH(QString, field);
    auto window = newWindow();
    window->show();
    if (field != QLatin1String("txtUser"))
        window->showCreateAccount();
    auto* edit = window->findChild<QLineEdit*>(field);
    QVERIFY(edit);
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QTRY_VERIFY(edit->hasFocus());
    QPointer<QLineEdit> gone(edit);
    window.reset();
    QVERIFY(gone.isNull());
}

void TestMainWindow::closingWithoutTrayEndsProgram()
{
    if (SyncManager::trayAvailable())
        QSKIP("a tray is there: closing only hides the window");
    auto window = newWindow();
    window->show();
    window->close();
    // The exit path ran: the sync thread ended, and the controller was freed
    // on it as it did.
    QTRY_VERIFY_WITH_TIMEOUT(window->syncController() == nullptr, 20000);
}

void TestMainWindow::windowAnswersConfigurationQuestions()
{
    // The device configuration has no screen: its questions reach the user
    // through the window's message box, and the button pressed comes back.
    auto window = newWindow();
    ConfigurationPrompts* prompts = SyncManagerTestAccess::configurationPrompts(*window);
    QVERIFY(prompts);
    bool shown = false;
    QTimer press;
    press.setInterval(20);
    connect(&press, &QTimer::timeout, [&shown, &press] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible() || box->windowTitle() != QLatin1String("Remote folder"))
                continue;
            shown = box->text() == QLatin1String("Removed");
            press.stop();
            box->button(QMessageBox::Ok)->click();
            return;
        }
    });
    press.start();
    QVERIFY(prompts->messageBox(QStringLiteral("Remote folder"), QStringLiteral("Removed"), QString(), true));
    QVERIFY(shown);
}

QTEST_MAIN(TestMainWindow)

#include "tst_mainwindow.moc"
