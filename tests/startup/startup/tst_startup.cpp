/*
 * Checks how the sync program starts, on two levels. The first tests call the start-up functions
 * and build a SyncManager inside the test's own process. The later ones launch the built program
 * with a temporary home folder and judge it by its exit code, standard output, log file and
 * settings file. The paths given to the program and the paths read back afterwards come from the
 * same temporary folder, so a change to one layout has to be made in the other too.
 */
#include "startup.h"
#include "gui/mainwindow/syncmanager.h"
#include "foundation/utils/constants.h"
#include "foundation/utils/utility.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// Passed in as the default root and also expected back, so a row that names it says the arguments
// left the default alone.
const QString normalRoot = QStringLiteral("https://api.quorvel.example/v1/");

struct ProgramRun
{
    int exitCode = -1;
    QByteArray standardOutput;
};

} // namespace

// Several slots share their names with the global functions they test. Inside the class the member
// hides the function, which is why the calls are written with a leading "::". Qt Test runs a slot
// ending in _data first and then calls its partner once per row.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void readCommandLine_data();
    void readCommandLine();
    void defaultApiRoot();
    void quorvelFolderToShow();
    void syncManagerKeepsStartupValues();
    void showQuorvelFolderWritesLogAndExits();
    void normalStartBuildsMainWindow();
    void languageSetting_data();
    void languageSetting();

private:
    QProcessEnvironment environmentFor(const QTemporaryDir &home) const;
    QString logFileOf(const QTemporaryDir &home) const;
};

void TestStartup::readCommandLine_data()
{
    // The values in a row are streamed in this column order, while QFETCH and QTEST look them up
    // by name. A new column needs a value at the same position in every row below.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("showWindow");
    QTest::addColumn<QString>("apiRoot");
    QTest::addColumn<QString>("addFolders");
    QTest::addColumn<QString>("uploadNow");
    QTest::addColumn<QString>("sharePaths");
    QTest::addColumn<QString>("autoplay");
    QTest::addColumn<bool>("showFolder");

    // A null string stands for an option that was not given. QString compares null and empty as
    // equal, so the rows do not tell these two apart.
    const QString none;
    const QStringList program{QStringLiteral("quorvel-sync")};
    QTest::newRow("no arguments") << program << true << normalRoot << none << none << none << none << false;
    QTest::newRow("-m") << (QStringList(program) << "-m" << "x") << false << normalRoot << none << none << none << none << false;
    // Only the option right after the program name counts: "-m" hides the window and the "-test"
    // behind it leaves the root as it was. The next row is the reverse case, where a plain word in
    // first place keeps "-m" from having any effect.
    QTest::newRow("-m then -test") << (QStringList(program) << "-m" << "-test") << false << normalRoot << none << none
                                   << none << none << false;
    QTest::newRow("word then -m") << (QStringList(program) << "hello" << "-m") << true << normalRoot << none << none << none
                                  << none << false;
    QTest::newRow("-test") << (QStringList(program) << "-test") << true << QV_API_ROOT_TEST << none << none << none << none
                           << false;
    QTest::newRow("-dev") << (QStringList(program) << "-dev" << "ignored") << true << QV_API_ROOT_DEV << none << none << none
                          << none << false;
    QTest::newRow("-host one") << (QStringList(program) << "-host" << "http://127.0.0.1:8080/v1/") << true
                               << "http://127.0.0.1:8080/v1/" << none << none << none << none << false;
    // The values after the option are gone through in order and each replaces the one before, so
    // of two roots the second stays. "-autoplay" behaves the same way, while the list options
    // below join their values.
    QTest::newRow("-host last wins") << (QStringList(program) << "-host" << "http://a/v1/" << "http://b/v1/") << true
                                     << "http://b/v1/" << none << none << none << none << false;
    // A missing value must leave the default root in place and not empty it.
    QTest::newRow("-host without value") << (QStringList(program) << "-host") << true << normalRoot << none << none << none
                                         << none << false;
    QTest::newRow("-AddFolder one") << (QStringList(program) << "-AddFolder" << "/home/a/Photos") << true << normalRoot
                                    << "/home/a/Photos" << none << none << none << false;
    // List values are joined with "::", so "/a" and "/b c" become "/a::/b c". The space inside a
    // path needs no quoting.
    QTest::newRow("-AddFolder two") << (QStringList(program) << "-AddFolder" << "/a" << "/b c") << true << normalRoot
                                    << "/a::/b c" << none << none << none << false;
    // Once a list option has been seen, everything behind it is a value: "-m" lands in the folder
    // list and the window is still shown.
    QTest::newRow("-AddFolder with option-like value") << (QStringList(program) << "-AddFolder" << "/a" << "-m") << true
                                                       << normalRoot << "/a::-m" << none << none << none
                                                       << false;
    QTest::newRow("-AddFolder without value") << (QStringList(program) << "-AddFolder") << true << normalRoot << none << none
                                              << none << none << false;
    QTest::newRow("-UploadNow") << (QStringList(program) << "-UploadNow" << "f1" << "f2" << "f3") << true << normalRoot
                                << none << "f1::f2::f3" << none << none << false;
    QTest::newRow("-SharePaths") << (QStringList(program) << "-SharePaths" << "s") << true << normalRoot << none << none
                                 << "s" << none << false;
    QTest::newRow("-autoplay last wins") << (QStringList(program) << "-autoplay" << "1" << "2") << true << normalRoot << none
                                         << none << none << "2" << false;
    QTest::newRow("-showQuorvelFolder") << (QStringList(program) << "-showQuorvelFolder" << "x") << true << normalRoot
                                        << none << none << none << none << true;
    QTest::newRow("case matters") << (QStringList(program) << "-addfolder" << "/a") << true << normalRoot << none << none
                                  << none << none << false;
}

void TestStartup::readCommandLine()
{
    QFETCH(QStringList, arguments);
    // Every row starts from the same default root, so a differing root in the result can only come
    // from the arguments.
    const StartupOptions options = ::readCommandLine(arguments, normalRoot);
    QTEST(options.showWindow, "showWindow");
    QTEST(options.apiRoot, "apiRoot");
    QTEST(options.addFolders, "addFolders");
    QTEST(options.uploadNow, "uploadNow");
    QTEST(options.sharePaths, "sharePaths");
    QTEST(options.autoplay, "autoplay");
    QTEST(options.showQuorvelFolder, "showFolder");
}

void TestStartup::defaultApiRoot()
{
    QCOMPARE(::defaultApiRoot(true), normalRoot);
    QCOMPARE(::defaultApiRoot(false), QStringLiteral("http://api.quorvel.example/v1/"));
    // "-test" replaces the root whatever the TLS support was.
    QCOMPARE(::readCommandLine({QStringLiteral("p"), QStringLiteral("-test")}, ::defaultApiRoot(false)).apiRoot,
             QV_API_ROOT_TEST);
}

void TestStartup::quorvelFolderToShow()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The function under test depends on the process environment, so both variables point into the
    // temporary folder for the duration and are put back at the end for the tests that follow.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());

    // No documents folder: the home folder serves.
    QCOMPARE(::quorvelFolderToShow(), home.filePath(QStringLiteral("Quorvel")));
    // The folder is created between two calls in one process, so the answer has to be worked out
    // afresh on each call; a cached first result would fail the next comparison.
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    QCOMPARE(::quorvelFolderToShow(), home.filePath(QStringLiteral("Documents/Quorvel")));
    // Neither exists.
    qputenv("HOME", home.filePath(QStringLiteral("gone")).toUtf8());
    QCOMPARE(::quorvelFolderToShow(), QString());

    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
}

void TestStartup::syncManagerKeepsStartupValues()
{
    // This is a static shared by the whole process. Emptying it first makes the check further down
    // show that building the window set it, and not something that ran earlier.
    Utility::appFolderPath.clear();
    // Declared before the window, so it is destroyed after it; the window hands back this same
    // pointer.
    QTranslator translator;
    SyncManager window(false, QStringLiteral("http://127.0.0.1:9/v1/"), &translator, QStringLiteral("sv"),
                       QStringLiteral("/opt/bin"), QStringLiteral("auto"), QStringLiteral("/a::/b"),
                       QStringLiteral("u1"), QStringLiteral("s1"), QString(), nullptr);
    QCOMPARE(window.apiRoot(), QStringLiteral("http://127.0.0.1:9/v1/"));
    QCOMPARE(window.translator(), &translator);
    QCOMPARE(window.language(), QStringLiteral("sv"));
    QCOMPARE(window.appFolder(), QStringLiteral("/opt/bin"));
    QCOMPARE(window.addFolderList(), QStringLiteral("/a::/b"));
    QCOMPARE(window.uploadNowList(), QStringLiteral("u1"));
    // The shared path is a different thing from appFolder(): it gets the installed data folder
    // even though "/opt/bin" was passed in.
    QCOMPARE(Utility::appFolderPath, QStringLiteral("/usr/share/quorvel-sync"));
    QVERIFY(qobject_cast<QMainWindow *>(&window));
}

QProcessEnvironment TestStartup::environmentFor(const QTemporaryDir &home) const
{
    // Starts empty and not as a copy of the test's own environment, so the developer's settings,
    // locale and display do not reach the program. Whatever the program needs has to be added
    // here.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The language test relies on this value: its first-run row expects "de_DE".
    environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    // A sanitizer build's options (the project's leak suppressions) hold for
    // the program too.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QLatin1String(name), qEnvironmentVariable(name));
    }
    return environment;
}

QString TestStartup::logFileOf(const QTemporaryDir &home) const
{
    // The name is taken from the current UTC day at the moment of the call, not from local time.
    return home.filePath(QStringLiteral("data/Quorvel/Sync/logs/"))
           + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(".txt");
}

static QStringList readLines(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty list, which the size check in
    // checkStartupLines() then reports as a failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
}

static void checkStartupLines(const QStringList &lines)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d: "));
    // Splitting at line ends leaves an empty last element, so two finished lines already give
    // three elements. The check also guards the at(0) and at(1) below. A failure here returns from
    // this helper only; the calling test goes on, though it is marked as failed.
    QVERIFY2(lines.size() >= 3, qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY(stamp.match(lines.at(0)).hasMatch());
    // The stamp is 21 characters long: 10 for the date, a space, 8 for the time, then a colon and
    // a space. What follows must match exactly.
    QCOMPARE(lines.at(0).mid(21), QStringLiteral("OS: Linux"));
    QVERIFY(stamp.match(lines.at(1)).hasMatch());
    // The version is written out here, so it has to change together with the program's.
    QCOMPARE(lines.at(1).mid(21), QStringLiteral("Quorvel Sync - Version:  \"1.9.2\""));
}

void TestStartup::showQuorvelFolderWritesLogAndExits()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // Twelve old log files: the start-up warnings trim them to the ten newest.
    const QString logs = home.filePath(QStringLiteral("data/Quorvel/Sync/logs/"));
    QVERIFY(QDir().mkpath(logs));
    QStringList old;
    for (int i = 0; i < 12; ++i) {
        // The names run from 2021-05-01.txt to 2021-05-12.txt, so sorting by name is also sorting
        // by date.
        old << QDate(2021, 5, 1).addDays(i).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(".txt");
        QFile file(logs + old.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QProcess program;
    program.setProcessEnvironment(environmentFor(home));
    program.start(QStringLiteral(QUORVEL_SYNC_PROGRAM), {QStringLiteral("-showQuorvelFolder")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    checkStartupLines(readLines(logFileOf(home)));
    // The fresh home has no Documents folder, so the folder announced is "Quorvel" directly in the
    // home, by the same rule that quorvelFolderToShow() tests.
    const QByteArray out = program.readAllStandardOutput();
    // Debug messages reach the standard output and never the log file.
    QVERIFY2(out.contains("Opening \"" + home.filePath(QStringLiteral("Quorvel")).toUtf8() + "\" \n"),
             out.constData());
    // The window's own message is the sign that it was built, as the next test uses it. Its
    // absence shows that this option ends the program before that point.
    QVERIFY(!out.contains("SyncManager"));
    QVERIFY(!readLines(logFileOf(home)).join(QString()).contains(QLatin1String("Opening")));

    // Today's log makes thirteen files, so the three oldest go: 2021-05-04 to 2021-05-12 are nine,
    // and today's is the tenth. It sorts last, which is why it is appended.
    QStringList kept = old.mid(3);
    kept << QFileInfo(logFileOf(home)).fileName();
    QCOMPARE(QDir(logs).entryList(QDir::Files, QDir::Name), kept);
}

void TestStartup::normalStartBuildsMainWindow()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess program;
    program.setProcessEnvironment(environmentFor(home));
    program.start(QStringLiteral(QUORVEL_SYNC_PROGRAM),
                  {QStringLiteral("-host"), QStringLiteral("http://127.0.0.1:9/v1/")});
    QVERIFY(program.waitForStarted());
    QByteArray out;
    // The macro evaluates its expression again and again, and each read empties the process
    // buffer. Adding the pieces to one array keeps earlier output, so a word split over two reads
    // is still found.
    QTRY_VERIFY_WITH_TIMEOUT((out += program.readAllStandardOutput()).contains("SyncManager"), 30000);
    QVERIFY2(out.contains("SyncManager: main window built for \"http://127.0.0.1:9/v1/\""), out.constData());
    // The event loop runs: the program is still there.
    QVERIFY(!program.waitForFinished(300));
    // A normal start does not end by itself. The log is read after a forced end, so the start-up
    // lines must have reached the file without an orderly exit.
    program.kill();
    QVERIFY(program.waitForFinished(10000));
    checkStartupLines(readLines(logFileOf(home)));
}

void TestStartup::languageSetting_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // The null string means that no settings file is written at all, which is what makes it a
    // first run.
    QTest::newRow("first run takes the system locale") << QString() << "de_DE";
    QTest::newRow("stored value is kept") << "fr" << "fr";
}

void TestStartup::languageSetting()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString settingsFile = home.filePath(QStringLiteral("config/Quorvel/Sync.conf"));
    if (!stored.isNull()) {
        // The inner block matters: QSettings writes its changes out when it is destroyed, so the
        // file is complete before the program starts.
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("language"), stored);
    }
    QProcess program;
    program.setProcessEnvironment(environmentFor(home));
    // This option makes the program end on its own, so the language has to be settled and stored
    // before that early exit.
    program.start(QStringLiteral(QUORVEL_SYNC_PROGRAM), {QStringLiteral("-showQuorvelFolder")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    // A new object reads the file as the program left it. If nothing was stored, the value is
    // empty and the comparison fails.
    QSettings settings(settingsFile, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("language")).toString(), expected);
}

// SyncManager is a widget and needs an application object in the test process, so a main without
// GUI support would not do here.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
