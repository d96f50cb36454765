// The real window and sync engine on an X server with a window manager, as
// on a user's desktop: the box of a damaged database and an invitation's
// dialog come up over the main window, centred on it, active, and with the
// frame and title bar the window manager draws, whether the window is
// already shown or comes up with the sign-in that brings the box. Each case
// runs several times: a box placed wrongly one time in eight was seen.
// What the window manager says is read with the X tools, not from Qt.

#include "../screenshots/xserver.h"
#include "../../support/screenshotfiles.h"
#include "../../support/windowsession.h"
#include "windowmanagerstate.h"

#include "gui/dialogs/followwebsharedialog.h"
#include "records/localdb/sqmanager.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("secret words");
const int kRepeats = 8;
// Each look at the window manager's state runs a few X tools; on a machine
// busy with the rest of the suite one look can take a second.
const int kSlowX = 20000;
QString noWindowManager;

} // namespace

class TestWindowBoxes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void boxOverTheWindow_data();
    void boxOverTheWindow();
    void withdrawnInvitationComesBack();

private:
    void damageDatabase();
    void invite(int round);
    QWidget* shownBox(const QString& kind) const;
    // What is wrong with the box's place against the window's, as the
    // window manager has them; empty when nothing is.
    QString misplaced(QWidget* box) const;

    QTemporaryDir home;
    QuorvelEmulator emu;
    std::unique_ptr<SyncManager> window;
    QString user;
    QString owner;
};

void TestWindowBoxes::initTestCase()
{
    if (!noWindowManager.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no window manager: ") + noWindowManager));
    QVERIFY(home.isValid());
    WindowSession::useFreshHome(home);
    QVERIFY(emu.start());
    emu.trustCaInThisProcess();
    user = QStringLiteral("wb%1").arg(QCoreApplication::applicationPid());
    owner = QStringLiteral("ob%1").arg(QCoreApplication::applicationPid());
    emu.addAccount(user, kPassword, QStringLiteral("Window"), QStringLiteral("Boxes"));
    emu.addAccount(owner, kPassword, QStringLiteral("Olga"), QStringLiteral("Wren"));
    // This desktop has no file manager: the box that says the sync folder
    // could not be opened (after the naming of the computer) is answered
    // as it comes, as a user would.
    auto* answer = new QTimer(this);
    connect(answer, &QTimer::timeout, this, []() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (box && box->isVisible() && box->objectName() == QLatin1String("folderNotOpenedBox"))
                box->button(QMessageBox::Ok)->click();
        }
    });
    answer->start(50);
    window.reset(WindowSession::makeWindow(emu));
    window->show();
    QVERIFY(WindowSession::firstSignIn(window.get(), user, kPassword));
}

void TestWindowBoxes::cleanupTestCase()
{
    window.reset();
}

// Zeroed while the client is signed out, as a crash or a full disk leaves
// it; the next sign-in sets it aside and says so in its box.
void TestWindowBoxes::damageDatabase()
{
    const QString path = sqManager::instance()->path();
    const qint64 size = QFileInfo(path).size();
    QVERIFY(size > 0);
    for (const char* suffix : {"-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(int(size), '\0')), size);
}

void TestWindowBoxes::invite(int round)
{
    const QString name = QStringLiteral("Trip %1 %2").arg(QString::fromUtf8(QTest::currentDataTag())).arg(round);
    const QString path = QStringLiteral("vmos://Documents/") + name;
    QVERIFY(!emu.makeFolder(owner, path).isEmpty());
    const QString shareId = emu.createWebShare(owner, path, name, QStringLiteral("read"));
    QVERIFY(!shareId.isEmpty());
    QVERIFY(emu.inviteToWebShare(owner, shareId, user, QStringLiteral("for you")));
}

QWidget* TestWindowBoxes::shownBox(const QString& kind) const
{
    if (kind == QLatin1String("database")) {
        QMessageBox* box = window->databaseResetNotice();
        return box && box->isVisible() ? box : nullptr;
    }
    for (FollowWebshareDialog* dialog : window->findChildren<FollowWebshareDialog*>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QString TestWindowBoxes::misplaced(QWidget* box) const
{
    using namespace WindowManagerState;
    const quint32 boxId = quint32(box->effectiveWinId());
    const quint32 windowId = quint32(window->effectiveWinId());
    const QList<quint32> order = stacking();
    const QRect boxArea = placeOf(boxId);
    const QRect windowArea = placeOf(windowId);
    const QMargins boxFrame = frameExtents(boxId);
    const QMargins windowFrame = frameExtents(windowId);
    const QRect boxOuter = boxArea.marginsAdded(boxFrame);
    const QRect windowOuter = windowArea.marginsAdded(windowFrame);
    const QPoint offset = boxOuter.center() - windowOuter.center();
    QStringList wrong;
    if (boxArea.isEmpty() || windowArea.isEmpty())
        wrong << QStringLiteral("not both on the screen");
    if (order.indexOf(boxId) < 0 || order.indexOf(boxId) < order.indexOf(windowId))
        wrong << QStringLiteral("the box is not above the window");
    if (active() != boxId)
        wrong << QStringLiteral("the box is not the active window");
    // A title bar: far more than a border's few pixels at the top.
    if (boxFrame.top() < 10)
        wrong << QStringLiteral("the box has no title bar");
    // Within a few pixels: the frame the window manager draws comes after
    // the placing, and a dialog may still fit itself by a few pixels.
    if (qAbs(offset.x()) > 8 || qAbs(offset.y()) > 8)
        wrong << QStringLiteral("the box is not centred on the window");
    if (wrong.isEmpty())
        return QString();
    const auto rect = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const QWindow* boxHandle = box->windowHandle();
    return wrong.join(QStringLiteral("; "))
        + QStringLiteral(" (box 0x%1 framed %2, window 0x%3 framed %4, frame top %5, stacking %6, active 0x%7; "
                         "from the bottom: %8; the box to X: %9, to the program: %10)")
              .arg(boxId, 0, 16)
              .arg(rect(boxOuter))
              .arg(windowId, 0, 16)
              .arg(rect(windowOuter))
              .arg(boxFrame.top())
              .arg(QString::number(order.indexOf(boxId)) + QLatin1Char('/') + QString::number(order.indexOf(windowId)))
              .arg(active(), 0, 16)
              .arg(stackingText())
              .arg(mapStateText(boxId))
              .arg(boxHandle && boxHandle->isExposed() ? QStringLiteral("exposed") : QStringLiteral("not exposed"));
}

void TestWindowBoxes::boxOverTheWindow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("windowComesUp");
    QTest::newRow("damaged database, window shown") << QStringLiteral("database") << false;
    QTest::newRow("damaged database, window comes up") << QStringLiteral("database") << true;
    QTest::newRow("invitation, window shown") << QStringLiteral("invitation") << false;
    QTest::newRow("invitation, window comes up") << QStringLiteral("invitation") << true;
}

// The user signs in (by typing on the shown window, or the window comes up
// with the sign-in as after a restart without a tray); the box the sign-in
// brings, or an invitation that arrives, comes up over the window.
void TestWindowBoxes::boxOverTheWindow()
{
    QFETCH(QString, kind);
    QFETCH(bool, windowComesUp);
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    for (int round = 0; round < kRepeats; ++round) {
        QVERIFY(WindowSession::signOut(window.get()));
        if (kind == QLatin1String("database"))
            damageDatabase();
        if (windowComesUp) {
            window->hide();
            QTRY_VERIFY_WITH_TIMEOUT(WindowManagerState::placeOf(quint32(window->effectiveWinId())).isEmpty(), kSlowX);
            // Waiting for the window as it signs in.
            if (kind == QLatin1String("invitation"))
                invite(round);
        } else {
            window->show();
            window->activateWindow();
            if (!QTest::qWaitFor([&]() { return WindowManagerState::active() == quint32(window->effectiveWinId()); }, kSlowX))
                QFAIL(qPrintable(QStringLiteral("round %1: the window is not active: 0x%2 is (from the bottom: %3)")
                                     .arg(round)
                                     .arg(WindowManagerState::active(), 0, 16)
                                     .arg(WindowManagerState::stackingText())));
        }
        WindowSession::typeSignIn(window.get(), user, kPassword);
        // Arriving while the window is shown and signed in.
        if (kind == QLatin1String("invitation") && !windowComesUp) {
            QVERIFY(WindowSession::reachMainPage(window.get(), user));
            invite(round);
        }
        QWidget* box = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((box = shownBox(kind)) != nullptr, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 20000);
        QString wrong = QStringLiteral("never looked");
        if (!QTest::qWaitFor([&]() { return (wrong = misplaced(box)).isEmpty(); }, kSlowX))
            QFAIL(qPrintable(QStringLiteral("round %1: %2").arg(round).arg(wrong)));
        // And it stays so: nothing comes up over it a moment later.
        QTest::qWait(500);
        wrong = misplaced(box);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("round %1, later: %2").arg(round).arg(wrong)));
        if (round == 0) {
            const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            QVERIFY(shot.save(shotPath(QStringLiteral("windowboxes_") + QString(tag).replace(QLatin1Char(' '), QLatin1Char('_'))
                                                                          .remove(QLatin1Char(',')))));
        }
        box->hide();
        QTRY_VERIFY_WITH_TIMEOUT(WindowManagerState::placeOf(quint32(box->effectiveWinId())).isEmpty(), kSlowX);
        QVERIFY(WindowSession::reachMainPage(window.get(), user));
        QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    }
}

// A window manager may leave an invitation's box off the screen while the
// program holds it shown (seen under load, the window coming up as the
// invitation arrived): each later show is nothing to the program, and the
// user would never see it. Withdrawn here behind the program's back, the
// box is back over the window within seconds, framed and active.
void TestWindowBoxes::withdrawnInvitationComesBack()
{
    QVERIFY(WindowSession::signOut(window.get()));
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitFor([&]() { return WindowManagerState::active() == quint32(window->effectiveWinId()); }, kSlowX));
    WindowSession::typeSignIn(window.get(), user, kPassword);
    QVERIFY(WindowSession::reachMainPage(window.get(), user));
    const QString path = QStringLiteral("vmos://Documents/Trip withdrawn");
    QVERIFY(!emu.makeFolder(owner, path).isEmpty());
    const QString shareId = emu.createWebShare(owner, path, QStringLiteral("Trip withdrawn"), QStringLiteral("read"));
    QVERIFY(emu.inviteToWebShare(owner, shareId, user, QStringLiteral("for you")));
    QWidget* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = shownBox(QStringLiteral("invitation"))) != nullptr, 60000);
    QString wrong = QStringLiteral("never looked");
    if (!QTest::qWaitFor([&]() { return (wrong = misplaced(box)).isEmpty(); }, kSlowX))
        QFAIL(qPrintable(QStringLiteral("before: ") + wrong));

    const quint32 boxId = quint32(box->effectiveWinId());
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowunmap"), QString::number(boxId)}), 0);
    // As the program sees it: the X tools may be too slow to catch the box
    // off the screen before it is back.
    QTRY_VERIFY_WITH_TIMEOUT(!box->windowHandle()->isExposed(), kSlowX);
    QVERIFY(box->isVisible());
    if (!QTest::qWaitFor([&]() { return (wrong = misplaced(box)).isEmpty(); }, kSlowX))
        QFAIL(qPrintable(QStringLiteral("not back: ") + wrong));

    box->hide();
    QTRY_VERIFY_WITH_TIMEOUT(WindowManagerState::placeOf(boxId).isEmpty(), kSlowX);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
}

int main(int argc, char** argv)
{
    // A server of the test's own: the window manager would put its frames
    // around the windows of every other test sharing the run's server.
    TestXServer server;
    QString error;
    if (!server.start(&error, true)) {
        fprintf(stderr, "tst_windowboxes: no X server: %s\n", qPrintable(error));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    WindowManagerState::WindowManager manager;
    if (!manager.start(&noWindowManager) && noWindowManager.isEmpty())
        noWindowManager = QStringLiteral("openbox did not start");
    TestWindowBoxes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowboxes.moc"
