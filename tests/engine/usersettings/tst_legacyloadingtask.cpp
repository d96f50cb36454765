// The loading thread's legacy user-file tasks: reading a user file (or its
// twin) into the record on the worker, and removing only the twin.

#include "legacyfixture.h"
#include "../../support/settingsdb.h"
#include "tests.h"

#include "engine/foldermodel/loadingthread.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace SettingsDb;
using namespace Legacy;

// The tests hand the loader a plain pointer to a User declared before it, so the record outlives
// the loader. Results come back through the loader's signals, and the first argument of userLoaded
// is the result code: 0 for a load, -1 for a missing file.
class TestLegacyLoadingTask : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void missingFileReportsOnce();
    void emptyFileReadsTheTwin();
    void emptyFileWithoutTwinGivesDefaults();
    void twinRemovalStaysBesideTheFile();
};

void TestLegacyLoadingTask::init()
{
    // Runs before each test function. A failed check here makes Qt Test skip that function, so no
    // test starts on leftover rows.
    QVERIFY(freshDatabase());
}

void TestLegacyLoadingTask::missingFileReportsOnce()
{
    QTemporaryDir folder;
    User user;
    LoadingThread loader;
    // The spy has to be connected before the task is queued, as the worker could otherwise report
    // before anyone listens.
    QSignalSpy loaded(&loader, &LoadingThread::userLoaded);
    loader.queueUserTask(LoadingTask::LoadUser, &user, folder.filePath("anna.xml"), true);
    QTRY_COMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().first().toInt(), -1);
    // QTRY_COMPARE returns as soon as the count is 1, so a second report would go unseen. The wait
    // keeps the event loop running for another 50 ms to let one arrive.
    QTest::qWait(50);
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(user.folderCount(), 0);
}

void TestLegacyLoadingTask::emptyFileReadsTheTwin()
{
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath("anna.xml"), QByteArray()));
    // The values differ from a new record's, so finding them shows that the twin was read although
    // the file itself exists with zero bytes.
    QVERIFY(writeFile(folder.filePath("anna_backup.xml"),
                      settingsDocument("device=\"from twin\" schedule=\"1\" time=\"6\" day=\"2\"",
                                       folderElement("Docs", "100"))));
    User user;
    LoadingThread loader;
    QSignalSpy loaded(&loader, &LoadingThread::userLoaded);
    loader.queueUserTask(LoadingTask::LoadUser, &user, folder.filePath("anna.xml"), true);
    QTRY_COMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().first().toInt(), 0);

    QCOMPARE(user.deviceName(), QString("from twin"));
    QCOMPARE(user.scheduleDay(), 2);
    QCOMPARE(user.folderCount(), 1);
    SyncFolder* docs = user.folderAt(0);
    QCOMPARE(docs->localPath(), QString("/home/anna/Docs"));
    // Made on the worker, handed to the main thread before the worker ends.
    QCOMPARE(docs->thread(), QCoreApplication::instance()->thread());
    // Loading also writes the record and its folder to the database; the test itself stores
    // nothing there.
    QCOMPARE(rows("SELECT devicename FROM user_table"), QStringList{"from twin"});
    QCOMPARE(rowCount("syncfolder_table"), 1);
    delete docs;
}

void TestLegacyLoadingTask::emptyFileWithoutTwinGivesDefaults()
{
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath("anna.xml"), QByteArray()));
    // A readable twin does exist here. It is the false flag on the task that keeps it out, and the
    // empty device name below shows that it was not used.
    QVERIFY(writeFile(folder.filePath("anna_backup.xml"), settingsDocument("device=\"from twin\"")));
    User user;
    // Both values are changed from their defaults first, so an untouched record could not pass the
    // checks below.
    user.setDeviceName("before");
    user.setCustomSpeed(9);
    LoadingThread loader;
    QSignalSpy loaded(&loader, &LoadingThread::userLoaded);
    // Without the twin flag the empty text is read as it is.
    loader.queueUserTask(LoadingTask::LoadUser, &user, folder.filePath("anna.xml"), false);
    QTRY_COMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().first().toInt(), 0);
    QCOMPARE(user.deviceName(), QString());
    QCOMPARE(user.customSpeed(), 250);
    QCOMPARE(user.folderCount(), 0);
}

void TestLegacyLoadingTask::twinRemovalStaysBesideTheFile()
{
    QTemporaryDir root;
    // The directory name itself contains ".xml". Replacing each occurrence would turn
    // data.xml.d/anna.xml into data_backup.xml.d/anna_backup.xml, so both places get a file to
    // show which one is removed.
    QVERIFY(QDir(root.path()).mkpath("data.xml.d"));
    QVERIFY(QDir(root.path()).mkpath("data_backup.xml.d"));
    const QString twin = root.filePath("data.xml.d/anna_backup.xml");
    // Where replacing every ".xml" of the path would have pointed.
    const QString elsewhere = root.filePath("data_backup.xml.d/anna_backup.xml");
    QVERIFY(writeFile(twin, "twin"));
    QVERIFY(writeFile(elsewhere, "not ours"));

    LoadingThread loader;
    QSignalSpy saved(&loader, &LoadingThread::userSaved);
    // This task needs no record, hence the null pointer, and it reports through userSaved instead
    // of userLoaded.
    loader.queueUserTask(LoadingTask::DropUserBackup, nullptr, root.filePath("data.xml.d/anna.xml"), true);
    QTRY_COMPARE(saved.size(), 1);
    QVERIFY(!QFile::exists(twin));
    QCOMPARE(readFile(elsewhere), QByteArray("not ours"));
}

int runLegacyLoadingTaskTests(int argc, char* argv[])
{
    TestLegacyLoadingTask test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_legacyloadingtask.moc"
