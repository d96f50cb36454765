// The one-time import of the legacy user files into a real cache.db: the
// settings attributes, folders at any depth, the backup twin, the backup copy
// and the removal of the old files, and the cases that must keep them.

#include "legacyfixture.h"
#include "../../support/settingsdb.h"
#include "tests.h"

#include "records/localdb/facades/rejectedfavoritedbfacade.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/legacyuserfiles.h"
#include "records/user/user.h"

#include <QtTest>

using namespace SettingsDb;
using namespace Legacy;

namespace {

QString userFile() { return dataFolder() + "/anna.xml"; }
QString twinFile() { return dataFolder() + "/anna_backup.xml"; }
QString declinedFile() { return dataFolder() + "/annafvxs.xml"; }

void prepare(User& user)
{
    user.setUserName("anna");
    user.setXmlFilePath(userFile());
}

// The sign-in step of the sync engine: the stored row, else the import,
// else a fresh row.
void signInStep(User& user)
{
    if (UserManager::loadUserFromDatabase(&user))
        UserManager::loadUserSyncFolders(&user);
    else if (user.canLoadUserFromXml())
        user.importLegacyFiles();
    else
        UserManager::insertUserToDatabase(&user);
}

void freeFolders(User& user)
{
    while (user.folderCount() > 0) {
        delete user.folderAt(0);
        user.removeFolderAt(0);
    }
}

// The named setting of a record as text.
QString field(const User& user, const QString& name)
{
    if (name == "customSpeed")
        return QString::number(user.customSpeed());
    if (name == "useScheduler")
        return user.useScheduler() ? "true" : "false";
    if (name == "unfinishedSync")
        return user.unfinishedSync() ? "true" : "false";
    if (name == "deviceName")
        return user.deviceName();
    if (name == "speedLimitType")
        return user.speedLimitType();
    if (name == "schedule")
        return QString("%1/%2/%3").arg(user.scheduleType()).arg(user.scheduleHour()).arg(user.scheduleDayIndex());
    if (name == "lastRun")
        return user.hasLastRun() ? user.lastRun().toString("yyyy-MM-dd hh:mm:ss") + "|set" : "unset";
    if (name == "created") {
        const QDateTime created = user.created();
        if (created.isValid() && qAbs(created.secsTo(QDateTime::currentDateTime())) < 120)
            return "now";
        return created.toString("yyyy-MM-dd hh:mm:ss");
    }
    if (name == "userName")
        return user.userName();
    return "unknown field " + name;
}

} // namespace

class TestLegacyImport : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void settingsAttributes_data();
    void settingsAttributes();
    void foldersAtAnyDepthInDocumentOrder();
    void backupTwinWhenTheFileHasNoFolders();
    void backupCopyAndRemoval();
    void olderBackupCopyIsKept();
    void importRunTwiceImportsOnce();
    void invalidSpeedLimitTypeStillStoresEverything();
    void failedStoreKeepsTheFiles();
    void unparsableFileStoresDefaults();
    void derivedPaths_data();
    void derivedPaths();
    void userNameThatLeavesTheFolder();
};

void TestLegacyImport::init()
{
    QVERIFY(freshDatabase());
    clearDataFolder();
}

void TestLegacyImport::settingsAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    QTest::newRow("customSpeed 0") << "customSpeed=\"0\"" << "customSpeed" << "250";
    QTest::newRow("customSpeed 100000") << "customSpeed=\"100000\"" << "customSpeed" << "250";
    QTest::newRow("customSpeed text") << "customSpeed=\"fast\"" << "customSpeed" << "250";
    QTest::newRow("customSpeed absent") << "" << "customSpeed" << "250";
    QTest::newRow("customSpeed 1") << "customSpeed=\"1\"" << "customSpeed" << "1";
    QTest::newRow("customSpeed 99999") << "customSpeed=\"99999\"" << "customSpeed" << "99999";
    QTest::newRow("useScheduler absent") << "" << "useScheduler" << "false";
    QTest::newRow("useScheduler true") << "useScheduler=\"true\"" << "useScheduler" << "true";
    QTest::newRow("unfinishedSync TRUE") << "unfinishedSync=\"TRUE\"" << "unfinishedSync" << "false";
    QTest::newRow("unfinishedSync true") << "unfinishedSync=\"true\"" << "unfinishedSync" << "true";
    QTest::newRow("deviceName when device empty")
        << "device=\"\" deviceName=\"Desk &amp; &quot;\"" << "deviceName" << "Desk & \"";
    QTest::newRow("deviceName when device absent") << "deviceName=\"Desk\"" << "deviceName" << "Desk";
    QTest::newRow("device wins") << "device=\"Laptop\" deviceName=\"Desk\"" << "deviceName" << "Laptop";
    QTest::newRow("schedule") << "schedule=\"1\" time=\"7\" day=\"3\"" << "schedule" << "1/7/3";
    QTest::newRow("schedule not numbers") << "schedule=\"x\" time=\"\" day=\"y\"" << "schedule" << "0/0/0";
    QTest::newRow("lastRun notRun") << "lastRun=\"notRun\"" << "lastRun" << "unset";
    QTest::newRow("lastRun absent") << "" << "lastRun" << "unset";
    QTest::newRow("lastRun time") << "lastRun=\"2024-01-02 03:04:05\"" << "lastRun" << "2024-01-02 03:04:05|set";
    QTest::newRow("lastRun unparsable") << "lastRun=\"yesterday\"" << "lastRun" << "|set";
    QTest::newRow("created absent") << "" << "created" << "now";
    QTest::newRow("created false") << "created=\"false\"" << "created" << "now";
    QTest::newRow("created time") << "created=\"2020-01-02 03:04:05\"" << "created" << "2020-01-02 03:04:05";
    QTest::newRow("speedLimitType absent") << "" << "speedLimitType" << "MAX";
    QTest::newRow("speedLimitType CUSTOM") << "speedLimitType=\"CUSTOM\"" << "speedLimitType" << "CUSTOM";
    // The row refuses anything else: such values fall back to the default.
    QTest::newRow("speedLimitType empty") << "speedLimitType=\"\"" << "speedLimitType" << "MAX";
    QTest::newRow("speedLimitType unknown") << "speedLimitType=\"fast\"" << "speedLimitType" << "MAX";
    QTest::newRow("user of someone else") << "" << "userName" << "anna";
}

void TestLegacyImport::settingsAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(QString, field);
    QFETCH(QString, expected);

    QVERIFY(writeFile(userFile(), settingsDocument(attributes)));
    User user;
    prepare(user);
    QVERIFY(user.loadUserFromXml());
    QCOMPARE(::field(user, field), expected);

    // The row holds the same value where the row keeps that setting.
    static const QStringList inRow = {"customSpeed", "useScheduler", "deviceName", "speedLimitType",
                                      "schedule", "created"};
    if (inRow.contains(field)) {
        User loaded;
        loaded.setUserName("anna");
        QVERIFY(UserManager::loadUserFromDatabase(&loaded));
        QCOMPARE(::field(loaded, field), expected);
    }
}

void TestLegacyImport::foldersAtAnyDepthInDocumentOrder()
{
    const QString folders = folderElement("One", "100") + "<group><inner>" + folderElement("Two", "200")
                            + "</inner></group>" + folderElement("Three", "300") + folderElement("One", "100");
    QVERIFY(writeFile(userFile(), settingsDocument("device=\"pc\"", folders)));
    User user;
    prepare(user);
    QVERIFY(user.loadUserFromXml());

    // Appended as read: document order, the repeated folder too.
    QCOMPARE(user.folderCount(), 4);
    QStringList names;
    for (const SyncFolder* folder : user.folders())
        names << folder->name();
    QCOMPARE(names, (QStringList{"One", "Two", "Three", "One"}));

    // Each folder once in the database, with its snapshot's cloud id, so the
    // imported entries are found again from the row.
    QCOMPARE(rows("SELECT name, folder_id, created, last_run, folder_method FROM syncfolder_table ORDER BY id"),
             (QStringList{"One|100|2022-01-01 10:00:00|2024-03-04 05:06:07|1",
                          "Two|200|2022-01-01 10:00:00|2024-03-04 05:06:07|1",
                          "Three|300|2022-01-01 10:00:00|2024-03-04 05:06:07|1"}));
    QCOMPARE(rows("SELECT root_folder_id, name, document_id FROM syncfolder_document_table ORDER BY 1"),
             (QStringList{"100|a.txt|1002", "200|a.txt|2002", "300|a.txt|3002"}));

    User reloaded;
    QVERIFY(UserManager::loadUserSyncFolders(&reloaded));
    QCOMPARE(reloaded.folderCount(), 3);
    SyncFolder* two = nullptr;
    for (SyncFolder* folder : reloaded.folders())
        if (folder->name() == "Two")
            two = folder;
    QVERIFY(two);
    SnapshotEntry* root = two->snapshot()->rootEntry();
    SnapshotEntry::loadChildrenFromDatabase(root);
    QCOMPARE(root->childCount(), 1);
    SnapshotEntry::loadChildrenFromDatabase(root->child(0));
    QCOMPARE(root->child(0)->childCount(), 1);
    QCOMPARE(root->child(0)->child(0)->name(), QString("a.txt"));
    freeFolders(reloaded);
    freeFolders(user);
}

void TestLegacyImport::backupTwinWhenTheFileHasNoFolders()
{
    QVERIFY(writeFile(userFile(), settingsDocument("device=\"main\" customSpeed=\"10\"")));
    QVERIFY(writeFile(twinFile(), settingsDocument("device=\"twin\"", folderElement("Kept", "500"))));
    User user;
    prepare(user);
    QVERIFY(user.loadUserFromXml());
    QCOMPARE(user.deviceName(), QString("twin"));
    QCOMPARE(user.customSpeed(), 250);
    QCOMPARE(user.folderCount(), 1);
    QCOMPARE(rows("SELECT devicename, custom_speed FROM user_table"), QStringList{"twin|250"});
    QCOMPARE(rowCount("syncfolder_table"), 1);
    freeFolders(user);

    // A file with folders never looks at its twin.
    QVERIFY(freshDatabase());
    QVERIFY(writeFile(userFile(), settingsDocument("device=\"main\"", folderElement("Own", "600"))));
    User second;
    prepare(second);
    QVERIFY(second.loadUserFromXml());
    QCOMPARE(second.deviceName(), QString("main"));
    QCOMPARE(second.folderCount(), 1);
    QCOMPARE(second.folderAt(0)->name(), QString("Own"));
    freeFolders(second);
}

void TestLegacyImport::backupCopyAndRemoval()
{
    const QByteArray original = settingsDocument("device=\"pc\"", folderElement("Docs", "100"));
    QVERIFY(writeFile(userFile(), original));
    QVERIFY(writeFile(twinFile(), settingsDocument("device=\"old\"")));
    QVERIFY(writeFile(declinedFile(), "<favorites><favorite id=\"9\" name=\"shared\" created=\""
                                          + QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss").toUtf8()
                                          + "\"/></favorites>"));
    QVERIFY(writeFile(dataFolder() + "/bob.xml", "<settings/>"));

    User user;
    prepare(user);
    signInStep(user);

    QCOMPARE(readFile(dataFolder() + "/backup/anna.xml"), original);
    QVERIFY(!QFile::exists(userFile()));
    QVERIFY(!QFile::exists(twinFile()));
    QVERIFY(!QFile::exists(declinedFile()));
    QVERIFY(QFile::exists(dataFolder() + "/bob.xml"));
    QCOMPARE(rowCount("user_table"), 1);
    QCOMPARE(rowCount("syncfolder_table"), 1);
    QCOMPARE(rows("SELECT favorite_id, name FROM favorite_rejected_table"), QStringList{"9|shared"});
    freeFolders(user);
}

void TestLegacyImport::olderBackupCopyIsKept()
{
    QVERIFY(QDir().mkpath(dataFolder() + "/backup"));
    QVERIFY(writeFile(dataFolder() + "/backup/anna.xml", "older copy"));
    QVERIFY(writeFile(dataFolder() + "/backup/anna-1.xml", "oldest copy"));
    const QByteArray current = settingsDocument("device=\"current\"");
    QVERIFY(writeFile(userFile(), current));

    User user;
    prepare(user);
    QVERIFY(user.importLegacyFiles());
    QCOMPARE(readFile(dataFolder() + "/backup/anna.xml"), QByteArray("older copy"));
    QCOMPARE(readFile(dataFolder() + "/backup/anna-1.xml"), QByteArray("oldest copy"));
    QCOMPARE(readFile(dataFolder() + "/backup/anna-2.xml"), current);
    QVERIFY(!QFile::exists(userFile()));
}

void TestLegacyImport::importRunTwiceImportsOnce()
{
    const QByteArray original = settingsDocument("device=\"pc\"", folderElement("Docs", "100"));
    QVERIFY(writeFile(userFile(), original));
    User first;
    prepare(first);
    signInStep(first);
    QCOMPARE(first.folderCount(), 1);
    const QStringList stored = rows("SELECT * FROM syncfolder_table") + rows("SELECT * FROM user_table")
                               + rows("SELECT * FROM syncfolder_document_table");

    // The files come back (a restored home folder): the row exists, so the
    // next sign-in loads from the database and imports nothing.
    QVERIFY(writeFile(userFile(), settingsDocument("device=\"other\"", folderElement("Else", "700"))));
    User second;
    prepare(second);
    signInStep(second);
    QCOMPARE(second.deviceName(), QString("pc"));
    QCOMPARE(second.folderCount(), 1);
    QCOMPARE(rows("SELECT * FROM syncfolder_table") + rows("SELECT * FROM user_table")
                 + rows("SELECT * FROM syncfolder_document_table"),
             stored);
    QVERIFY(QFile::exists(userFile()));
    freeFolders(first);
    freeFolders(second);
}

void TestLegacyImport::invalidSpeedLimitTypeStillStoresEverything()
{
    QVERIFY(writeFile(userFile(), settingsDocument("speedLimitType=\"FAST\" device=\"pc\"",
                                                   folderElement("A", "100") + folderElement("B", "200"))));
    User user;
    prepare(user);
    QVERIFY(user.importLegacyFiles());
    QCOMPARE(rows("SELECT devicename, speed_limit_type FROM user_table"), QStringList{"pc|MAX"});
    QCOMPARE(rowCount("syncfolder_table"), 2);
    QCOMPARE(rowCount("syncfolder_document_table"), 2);
    QVERIFY(!QFile::exists(userFile()));
    QVERIFY(QFile::exists(dataFolder() + "/backup/anna.xml"));
    freeFolders(user);
}

void TestLegacyImport::failedStoreKeepsTheFiles()
{
    const QByteArray original = settingsDocument("device=\"pc\"", folderElement("Docs", "100"));
    QVERIFY(writeFile(userFile(), original));
    QVERIFY(writeFile(twinFile(), "twin"));
    QVERIFY(writeFile(declinedFile(), "<favorites/>"));
    // Without a signed-in user nothing can be stored under a key.
    CloudProfile::instance()->clear();

    User user;
    prepare(user);
    QVERIFY(!user.importLegacyFiles());
    QCOMPARE(rowCount("user_table"), 0);
    QCOMPARE(readFile(userFile()), original);
    QVERIFY(QFile::exists(twinFile()));
    QVERIFY(QFile::exists(declinedFile()));
    QVERIFY(!QFile::exists(dataFolder() + "/backup/anna.xml"));
    freeFolders(user);
}

void TestLegacyImport::unparsableFileStoresDefaults()
{
    QVERIFY(writeFile(userFile(), "<settings device=\"pc\" customSpeed=\"5\"><syncfolder"));
    User user;
    prepare(user);
    user.setDeviceName("before");
    QVERIFY(user.loadUserFromXml());
    QCOMPARE(user.deviceName(), QString());
    QCOMPARE(user.customSpeed(), 250);
    QCOMPARE(user.folderCount(), 0);
    QCOMPARE(rows("SELECT devicename, speed_limit_type, custom_speed FROM user_table"), QStringList{"|MAX|250"});
}

void TestLegacyImport::derivedPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("plain") << "/d/anna.xml" << "anna"
                           << QStringList{"/d/anna_backup.xml", "/d/annafvxs.xml", "/d/backup/anna.xml"};
    // Only the name's own ending is replaced.
    QTest::newRow(".xml in the folder") << "/d/data.xml.d/anna.xml" << "anna"
                                        << QStringList{"/d/data.xml.d/anna_backup.xml",
                                                       "/d/data.xml.d/annafvxs.xml",
                                                       "/d/data.xml.d/backup/anna.xml"};
    QTest::newRow(".xml in the name") << "/d/my.xmlbox.xml" << "my.xmlbox"
                                      << QStringList{"/d/my.xmlbox_backup.xml", "/d/my.xmlboxfvxs.xml",
                                                     "/d/backup/my.xmlbox.xml"};
    QTest::newRow("name with a slash") << "/d/a/b.xml" << "a/b" << QStringList{"", "", ""};
    QTest::newRow("name ..") << "/d/...xml" << ".." << QStringList{"", "", ""};
    QTest::newRow("empty name") << "/d/.xml" << "" << QStringList{"", "", ""};
    QTest::newRow("another user's file") << "/d/bob.xml" << "anna" << QStringList{"", "", ""};
    QTest::newRow("not .xml") << "/d/anna.XML" << "anna" << QStringList{"", "", ""};
}

void TestLegacyImport::derivedPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, userName);
    QFETCH(QStringList, expected);
    User user;
    user.setUserName(userName);
    user.setXmlFilePath(path);
    QCOMPARE((QStringList{user.backupTwinPath(), user.declinedInvitationsPath(), user.backupCopyPath()}), expected);
}

void TestLegacyImport::userNameThatLeavesTheFolder()
{
    // A user name that is not a plain file name would put the user file
    // outside the data folder; no such file is read or removed.
    const QString outside = QDir::cleanPath(dataFolder() + "/../escaped.xml");
    QVERIFY(writeFile(outside, settingsDocument("device=\"x\"")));
    User user;
    user.setUserName("../escaped");
    user.setXmlFilePath(dataFolder() + "/../escaped.xml");
    QVERIFY(!user.canLoadUserFromXml());
    QVERIFY(!user.loadUserFromXml());
    QVERIFY(!user.importLegacyFiles());
    user.removeXmlFiles();
    QVERIFY(!user.backupXmlFiles());
    QVERIFY(QFile::exists(outside));
    QCOMPARE(rowCount("user_table"), 0);
    QFile::remove(outside);
}

int runLegacyImportTests(int argc, char* argv[])
{
    TestLegacyImport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_legacyimport.moc"
