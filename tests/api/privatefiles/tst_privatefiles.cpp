// The program's own files are its user's alone: the data and settings
// folders 0700, the files in them 0600, both for what an older run left
// (made private at start) and for what this run makes (database and its
// journal, logs, session locks, encrypted copies, settings). The user's
// synced files keep their modes.

#include "records/localdb/sqmanager.h"
#include "foundation/logging.h"
#include "api/upload/uploadmanager.h"
#include "foundation/utils/privatefiles.h"
#include "foundation/utils/sessionlock.h"

#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The permission bits of a path, links not followed; -1 when missing.
int modeOf(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

bool writeWithMode(const QString& path, int mode, const QByteArray& content = "older run")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

bool mkdirWithMode(const QString& path, int mode)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void olderRunMadePrivateAtStart();
    void newFilesArePrivate();

private:
    QTemporaryDir home;
    QString data;
    QString settingsFolder;
};

void TestPrivateFiles::initTestCase()
{
    // The usual mask of a desktop session: new files 0644, folders 0755.
    ::umask(022);
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    QCoreApplication::setOrganizationName("QuorvelTest");
    QCoreApplication::setApplicationName("tst_privatefiles");
    data = home.filePath("data/QuorvelTest/tst_privatefiles");
    settingsFolder = home.filePath("config/QuorvelTest");
    QCOMPARE(PrivateFiles::dataFolder(), data);
    QCOMPARE(PrivateFiles::settingsFolder(), settingsFolder);
}

void TestPrivateFiles::olderRunMadePrivateAtStart()
{
    // What an older run left, readable by everyone.
    QVERIFY(mkdirWithMode(data + "/logs", 0755));
    QVERIFY(mkdirWithMode(data + "/encrypting", 0755));
    QVERIFY(::chmod(QFile::encodeName(data).constData(), 0755) == 0);
    const QStringList ours{"cache.db", "cache.db-wal", "cache.db-shm", "logs/2026-01-01.txt",
                           "encrypting/1f_report.pdf.cse", "demo_session", "quorvel_session"};
    for (const QString& file : ours)
        QVERIFY(writeWithMode(data + "/" + file, 0644));
    QVERIFY(mkdirWithMode(settingsFolder, 0755));
    QVERIFY(writeWithMode(settingsFolder + "/tst_privatefiles.conf", 0644, "[General]\nlanguage=de\n"));
    // A sync folder the user chose inside the data folder, a link to a
    // file of the user's elsewhere, and the user's synced files.
    const QString placed = data + "/placed";
    QVERIFY(mkdirWithMode(placed + "/sub", 0755));
    QVERIFY(writeWithMode(placed + "/.qvfid_placed", 0644));
    QVERIFY(writeWithMode(placed + "/sub/notes.txt", 0664));
    const QString synced = home.filePath("Documents/Quorvel/plan.txt");
    QVERIFY(writeWithMode(synced, 0644));
    QVERIFY(QFile::link(synced, data + "/link"));

    PrivateFiles::secureAtStart();

    QCOMPARE(modeOf(data), 0700);
    QCOMPARE(modeOf(data + "/logs"), 0700);
    QCOMPARE(modeOf(data + "/encrypting"), 0700);
    for (const QString& file : ours)
        QVERIFY2(modeOf(data + "/" + file) == 0600, qPrintable(file));
    QCOMPARE(modeOf(settingsFolder), 0700);
    QCOMPARE(modeOf(settingsFolder + "/tst_privatefiles.conf"), 0600);
    // Untouched: the placed sync folder, the linked file, the synced file.
    QCOMPARE(modeOf(placed), 0755);
    QCOMPARE(modeOf(placed + "/sub"), 0755);
    QCOMPARE(modeOf(placed + "/sub/notes.txt"), 0664);
    QCOMPARE(modeOf(synced), 0644);
    QCOMPARE(modeOf(home.filePath("Documents")), 0755);

    // The settings keep their mode when they are written again.
    QSettings settings;
    settings.setValue("language", "en_GB");
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
    QCOMPARE(modeOf(settingsFolder + "/tst_privatefiles.conf"), 0600);
    QVERIFY(QDir(data).removeRecursively());
}

void TestPrivateFiles::newFilesArePrivate()
{
    QVERIFY(!QFileInfo::exists(data));
    // The database, its folder and its journal.
    sqManager* db = sqManager::instance();
    QCOMPARE(db->path(), data + "/cache.db");
    QVERIFY(db->openDB());
    QSqlQuery write(sqManager::database());
    QVERIFY(write.exec("CREATE TABLE IF NOT EXISTS probe (x INTEGER)"));
    QVERIFY(write.exec("INSERT INTO probe VALUES (1)"));
    QCOMPARE(modeOf(data), 0700);
    for (const char* file : {"/cache.db", "/cache.db-wal", "/cache.db-shm"})
        QVERIFY2(modeOf(data + file) == 0600, file);

    // A day's log and its folder (made when the folder is trimmed, before
    // a warning is written).
    trimLogFolder();
    logHandlerAt("a line", QDateTime(QDate(2026, 3, 4), QTime(5, 6), Qt::UTC));
    QCOMPARE(modeOf(data + "/logs"), 0700);
    QCOMPARE(modeOf(data + "/logs/2026-03-04.txt"), 0600);

    // The session locks.
    SessionLock locks;
    QVERIFY(locks.lockApplicationSession());
    locks.lockUserSession("demo", true);
    const QStringList lockFiles = QDir(data).entryList({"*_session"}, QDir::Files | QDir::Hidden);
    QCOMPARE(lockFiles.size(), 2);
    for (const QString& file : lockFiles)
        QVERIFY2(modeOf(data + "/" + file) == 0600, qPrintable(file));
    locks.lockUserSession("demo", false);

    // An encrypted copy is private before a byte goes in.
    const QString copy = UploadManager::encryptedCopyPath(home.filePath("Documents/Quorvel/plan.txt"));
    QVERIFY(copy.startsWith(data + "/encrypting/"));
    QCOMPARE(modeOf(data + "/encrypting"), 0700);
    QCOMPARE(modeOf(copy), 0600);
    QFile file(copy);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    QCOMPARE(modeOf(copy), 0600);
    db->closeDB();
}

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
