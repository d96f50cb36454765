// The client on a desktop: an X server with a tray host, the client and the
// emulator started by scripts/run, the demo user signed in by typing into
// the window, the first-run pages passed, the default folder synchronised
// with the emulator, and the program ended from its tray menu with nothing
// left running. Each page is saved under screenshots/ in the build folder.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "xserver.h"

#include <signal.h>
#include <unistd.h>

namespace {

const QByteArray kContent = "written on the desktop before the first sign-in\n";

QString xdotool(const QStringList& arguments, int timeoutMs = 10000)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs))
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// Process ids whose command line or environment mentions the text (the
// client's command line names only the emulator's address; its environment
// holds the test's home).
QStringList processesMentioning(const QString& text)
{
    QStringList found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : entries) {
        bool number = false;
        pid.toInt(&number);
        if (!number || pid.toLongLong() == QCoreApplication::applicationPid())
            continue;
        for (const char* part : {"cmdline", "environ"}) {
            QFile file(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(part)));
            // The parts are separated by NUL, where a conversion would stop.
            if (file.open(QIODevice::ReadOnly)
                && QString::fromLocal8Bit(file.readAll().replace('\0', ' ')).contains(text)) {
                found << pid;
                break;
            }
        }
    }
    return found;
}

// A file below the folder with exactly these bytes.
bool holdsFileWith(const QString& folder, const QByteArray& content)
{
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.size() == content.size() && file.open(QIODevice::ReadOnly) && file.readAll() == content)
            return true;
    }
    return false;
}

} // namespace

class TestDesktopRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signInSyncAndQuitFromTray();

private:
    void shoot(const QString& name);
    bool waitForLine(const QByteArray& text, int timeoutMs);

    QTemporaryDir home;
    QProcess tray;
    QProcess client;
    QByteArray output;
    QString window;
};

void TestDesktopRun::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        QFAIL("xdotool and trayer are needed (scripts/install-deps installs them)");
    QVERIFY(home.isValid());
    // A tray host: the one scripts/test keeps on its display, else our own.
    if (qEnvironmentVariableIsEmpty("QUORVEL_TEST_TRAY")) {
        tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"),
                                              QStringLiteral("--align"), QStringLiteral("right"),
                                              QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                              QStringLiteral("--width"), QStringLiteral("96"),
                                              QStringLiteral("--heighttype"), QStringLiteral("pixel"),
                                              QStringLiteral("--height"), QStringLiteral("24")});
        QVERIFY(tray.waitForStarted());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!xdotool({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")})
                                  .isEmpty(),
                             20000);
}

void TestDesktopRun::cleanupTestCase()
{
    // After a failure: the client and the emulator of this run (the script
    // waits for the client before it cleans up).
    if (client.state() != QProcess::NotRunning) {
        for (const QString& pid : processesMentioning(home.path()))
            ::kill(pid.toInt(), SIGTERM);
        client.terminate();
        client.waitForFinished(20000);
    }
    // What the client and scripts/run wrote, for a person to read.
    output += client.readAll();
    QFile log(QStringLiteral(TEST_BINARY_DIR "/desktoprun_client.log"));
    if (log.open(QIODevice::WriteOnly))
        log.write(output);
    if (tray.state() != QProcess::NotRunning) {
        tray.terminate();
        tray.waitForFinished(5000);
    }
}

void TestDesktopRun::shoot(const QString& name)
{
    QDir().mkpath(QStringLiteral(TEST_BINARY_DIR "/screenshots"));
    QTest::qWait(400); // let the page paint
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong());
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(QStringLiteral(TEST_BINARY_DIR "/screenshots/desktop_%1.png").arg(name)));
}

bool TestDesktopRun::waitForLine(const QByteArray& text, int timeoutMs)
{
    return QTest::qWaitFor([&]() {
        output += client.readAll();
        return output.contains(text);
    }, timeoutMs);
}

void TestDesktopRun::signInSyncAndQuitFromTray()
{
    if (geteuid() != 0)
        QSKIP("scripts/run lets the client trust the emulator only when run as root");
    const QString documents = home.filePath(QStringLiteral("Documents/Quorvel"));
    QVERIFY(QDir().mkpath(documents));
    QFile file(documents + QStringLiteral("/hello.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kContent);
    file.close();
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("tmp"))));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("TMPDIR"), home.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("USER"), QStringLiteral("desk"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("BUILD_DIR"), QFileInfo(QStringLiteral(QUORVEL_SYNC_PROGRAM)).path());
    environment.insert(QStringLiteral("QUORVEL_SKIP_BUILD"), QStringLiteral("1"));
    // Only the unlocked test keyring of scripts/test is used; without it no
    // keyring daemon is started on this display, where it would ask for a
    // password in a window of its own.
    if (qEnvironmentVariableIsEmpty("QUORVEL_TEST_KEYRING"))
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(QUORVEL_SOURCE_DIR "/scripts/run"), QStringList());
    QVERIFY(client.waitForStarted());

    // The window opens on the sign-in page.
    QVERIFY2(waitForLine("SyncManager: main window built", 60000), output.constData());
    QTRY_VERIFY_WITH_TIMEOUT(!(window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), QStringLiteral("^Quorvel Sync$")}))
                                  .isEmpty(),
                             30000);
    window = window.section(QLatin1Char('\n'), 0, 0);
    shoot(QStringLiteral("0_signin"));

    // The demo user signs in by typing.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("demo")});
    xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("demo-password")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    // First sign-in of this device: it is named (the proposal is taken).
    QVERIFY2(waitForLine("Main window: page 3", 60000), output.constData());
    shoot(QStringLiteral("3_devicename"));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(waitForLine("Main window: page 4", 60000), output.constData());
    shoot(QStringLiteral("4_finished"));
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    QVERIFY2(waitForLine("Main window: page 5", 60000), output.constData());

    // The default folder reaches the emulator.
    const QString emulatorData = home.filePath(QStringLiteral("tmp"));
    QVERIFY2(QTest::qWaitFor([&]() { return holdsFileWith(emulatorData, kContent); }, 90000), output.right(4000).constData());
    // The window may have been mapped anew on its way to the main page.
    window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral("^Quorvel Sync$")})
                 .section(QLatin1Char('\n'), 0, 0);
    shoot(QStringLiteral("5_main"));
    // The synced-folders tab, by a click on its tab.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("140"),
             QStringLiteral("78"), QStringLiteral("click"), QStringLiteral("1")});
    shoot(QStringLiteral("5_main_synced"));

    // Exit from the tray menu: right click on the icon, the last entry.
    const QString trayWindow = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--class"), QStringLiteral("trayer")})
                                   .section(QLatin1Char('\n'), 0, 0);
    // The icons stand at the right end of the tray (aligned right).
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), trayWindow, QStringLiteral("84"),
             QStringLiteral("12"), QStringLiteral("click"), QStringLiteral("3")});
    QTest::qWait(800);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral(TEST_BINARY_DIR "/screenshots/desktop_6_traymenu.png"));
    xdotool({QStringLiteral("key"), QStringLiteral("Up")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(client.waitForFinished(60000), output.right(4000).constData());
    output += client.readAll();
    QVERIFY2(output.contains("onStopComplete-> exiting application"), output.right(4000).constData());
    // Nothing of the run is left: no client, no emulator.
    QTRY_COMPARE_WITH_TIMEOUT(processesMentioning(home.path()), QStringList(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                                      QStringLiteral("^Quorvel Sync$")}).isEmpty(),
                             10000);
}

int main(int argc, char** argv)
{
    TestXServer server;
    QString error;
    if (!server.start(&error)) {
        fprintf(stderr, "tst_desktoprun: no X server: %s\n", qPrintable(error));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestDesktopRun test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktoprun.moc"
