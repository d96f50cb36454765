// The signed-in window while the service leaves a small file's upload
// unanswered: the status line names the file as waiting for the service's
// answer, Pause pauses (nothing of it goes out while paused) and Resume
// sends it again, long before the limit would have given it up.

#include "../../support/windowsession.h"
#include "api/transferstall.h"
#include "gui/mainwindow/statusbarcontroller.h"
#include "gui/notifications/systemtrayicon.h"
#include "gui/mainwindow/syncmanager.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "quorvelemulator.h"
#include "records/user/user.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestUnansweredWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void waitingUploadNamedPausedAndSentAgain();

private:
    bool writeFile(const QString& name, const QByteArray& bytes);
    QByteArray cloudContent(const QString& name) const;

    QTemporaryDir home;
    QuorvelEmulator emu;
    std::unique_ptr<SyncManager> window;
    QString user;
};

namespace {
const QString kPassword = QStringLiteral("secret words");
}

void TestUnansweredWindow::initTestCase()
{
    QVERIFY(home.isValid());
    WindowSession::useFreshHome(home);
    QVERIFY(emu.start());
    emu.trustCaInThisProcess();
    user = QStringLiteral("uw%1").arg(QCoreApplication::applicationPid());
    emu.addAccount(user, kPassword, QStringLiteral("Un"), QStringLiteral("Answered"));
    window.reset(WindowSession::makeWindow(emu));
    QVERIFY(WindowSession::firstSignIn(window.get(), user, kPassword));
}

void TestUnansweredWindow::cleanupTestCase()
{
    window.reset();
}

bool TestUnansweredWindow::writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(QDir(window->signedInUser()->quorvelFolderPath()).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray TestUnansweredWindow::cloudContent(const QString& name) const
{
    for (const QString& path : emu.tree(user)) {
        if (path == name || path.endsWith(QLatin1Char('/') + name))
            return emu.fileContent(user, QStringLiteral("vmos://") + path);
    }
    return QByteArray();
}

void TestUnansweredWindow::waitingUploadNamedPausedAndSentAgain()
{
    // The product's own limit: Resume must beat it by far.
    QCOMPARE(TransferStall::timeout(), TransferStall::kDefaultTimeoutMs);
    Ui::SyncManager* ui = window->form();
    const QString name = QStringLiteral("hang.txt");
    const QByteArray bytes(700, 'h');
    const int asked = emu.requestCount(QStringLiteral("upload"));
    emu.withholdNext(QStringLiteral("upload"), 1);
    QVERIFY(writeFile(name, bytes));
    QMetaObject::invokeMethod(window->tray(), "traySyncNow");
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("upload")) > asked, 30000);
    QElapsedTimer sinceSent;
    sinceSent.start();

    // Named in the window as waiting for the service's answer.
    QTRY_VERIFY_WITH_TIMEOUT(window->statusStrip()->statusText().contains(
                                 QStringLiteral("hang.txt (Waiting for the service's answer)")),
                             30000);

    // Pause pauses: the state and the bar say so, and nothing of the file
    // goes out while paused.
    QTest::mouseClick(ui->btnPauseSync, Qt::LeftButton);
    QCOMPARE(window->runState(), Utility::StatePaused);
    QTRY_VERIFY_WITH_TIMEOUT(window->statusStrip()->statusText().contains(QStringLiteral("Paused")), 10000);
    const int whilePaused = emu.requestCount(QStringLiteral("upload"));
    QTest::qWait(2000);
    QCOMPARE(emu.requestCount(QStringLiteral("upload")), whilePaused);
    QVERIFY(cloudContent(name).isEmpty());

    // Resume sends it again at once: in the cloud before the limit would
    // have given the unanswered request up.
    QTest::mouseClick(ui->btnResumeSync, Qt::LeftButton);
    QCOMPARE(window->runState(), Utility::StateSyncing);
    QTRY_VERIFY_WITH_TIMEOUT(cloudContent(name) == bytes, 20000);
    QVERIFY2(sinceSent.elapsed() < TransferStall::timeout(), qPrintable(QString::number(sinceSent.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    QVERIFY(!window->statusStrip()->statusText().contains(QStringLiteral("Waiting for the service's answer")));
    emu.clearFaults();
}

QTEST_MAIN(TestUnansweredWindow)
#include "tst_unansweredwindow.moc"
