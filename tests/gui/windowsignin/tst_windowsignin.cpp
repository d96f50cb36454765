// Signing in to a server whose certificate does not verify: the window
// keeps the attempt alive, says why, and tries again until the certificate
// verifies. Its own program: the emulator's authority must stay untrusted
// until the test trusts it.

#include "../../support/windowsession.h"
#include "api/quorvelunthreaded.h"
#include "quorvelemulator.h"
#include "gui/mainwindow/syncmanager.h"
#include "gui/mainwindow/syncmanagerform.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestWindowSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void certificateRefusalIsRetried();

private:
    QTemporaryDir home;
    QuorvelEmulator emu;
    std::unique_ptr<SyncManager> window;
};

void TestWindowSignIn::initTestCase()
{
    QVERIFY(home.isValid());
    WindowSession::useFreshHome(home);
    QVERIFY(emu.start());
}

void TestWindowSignIn::cleanupTestCase()
{
    window.reset();
}

void TestWindowSignIn::certificateRefusalIsRetried()
{
    const QString user = QStringLiteral("ws%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral("pass word");
    emu.addAccount(user, password);
    window.reset(new SyncManager(true, emu.baseUrl().toString(), nullptr, QString(), QString(), QString(),
                                 QString(), QString(), QString(), QString()));
    window->apiClient()->setWebSiteHost(emu.secureWebSiteUrl().authority());
    window->setSslRetryDelay(300);
    QSignalSpy failed(window->apiClient(), &QuorvelUnthreaded::loginFailed);
    Ui::SyncManager* ui = window->form();
    QTest::keyClicks(ui->txtUser, user);
    QTest::keyClicks(ui->txtPass, password);
    QTest::keyClick(ui->txtPass, Qt::Key_Return);

    // Refused for its certificate again and again: never accepted, never
    // given up.
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 3, 20000);
    for (const QList<QVariant>& report : qAsConst(failed)) {
        QCOMPARE(report.at(0).toBool(), false);
        QCOMPARE(report.at(2).toBool(), true);
    }
    QCOMPARE(window->currentPage(), int(SyncManager::PageLogin));
    QVERIFY(!window->isSignedIn());
    QCOMPARE(ui->lblLoginError->text(),
             QStringLiteral("Login Failed.\nThe service's certificate could not be verified.\nReconnecting..."));
    // The attempt goes on: the button cancels it, the fields wait.
    QCOMPARE(ui->btnLogin->text(), QStringLiteral("Cancel"));
    QVERIFY(!ui->txtUser->isEnabled());

    // Once the certificate verifies, the next try signs in.
    emu.trustCaInThisProcess();
    QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), int(SyncManager::PageNameComputer), 20000);
    QVERIFY(window->isSignedIn());
}

QTEST_MAIN(TestWindowSignIn)
#include "tst_windowsignin.moc"
