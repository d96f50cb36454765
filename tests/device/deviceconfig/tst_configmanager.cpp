// The Devices folder and this device's document against the emulated
// service: lookup, creation, listing, saves, the name check, the removal of
// a former name, and answers that belong to other callers.

#include "tests.h"
#include "deviceworld.h"

#include "api/quorvelrequest.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"

#include <QtTest>

#include <functional>

// Drives the manager through its public calls and checks both the signals it emits and what the
// emulator recorded. One emulator session serves the whole class, while each test signs in to a
// new account through its own DeviceWorld. That constructor clears the recorded requests as its
// last step, so the counts in a test start after the sign-in.
class TestConfigManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void missingFolderIsLookedUpCreatedAndListed();
    void firstSaveFallsBackToCreate();
    void secondUploadWhilePending();
    void documentStoredOnlyWhenItChanges();
    void deviceWithoutNameSendsNothing();
    void nameCheck_data();
    void nameCheck();
    void nameCheckWithoutFolderIsFree();
    void formerNameRemovedUnderCleanedName();
    void controlCharactersInTheDeviceName();
    void namelessDocumentIsDeleted();
    void foreignAnswersAreNotOurs();
    void foreignFailureEndsNothing();
    void changeSaveFailuresReported();
    void ownChangesReachTheChannelWithClientId();

private:
    // Counts up before use, giving dev1, dev2 and so on. Data rows get a number of their own too,
    // so documents put in place for one row are not there for the next.
    QString nextAccount() { return QStringLiteral("dev%1").arg(++accounts); }

    EmulatorSession session;
    int accounts = 0;
};

// A signal spy keeps arguments as variants and needs their types known to the meta-object system,
// so the registration comes before any spy is made. If the session does not start, QtTest runs
// none of the tests.
void TestConfigManager::initTestCase()
{
    qRegisterMetaType<CloudFolder*>("CloudFolder*");
    QVERIFY(session.start());
}

// Runs before each test and each data row. A delay or failure that one test set but did not use up
// would otherwise hit a request of the next.
void TestConfigManager::init()
{
    session.emu.clearFaults();
    session.emu.clearRequests();
}

// An upload on an account without a Devices folder. The lookup by path finds nothing, so the
// folder is created and then listed, and that listing ends in updateDevice. The order of the
// operations is compared, not just their number.
void TestConfigManager::missingFolderIsLookedUpCreatedAndListed()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    QVERIFY(world.signedIn);
    QVERIFY(session.emu.folderId(world.account, QStringLiteral("lib://Devices")).isEmpty());
    QSignalSpy listed(world.manager.get(), &ConfigurationManager::updateDevice);
    QSignalSpy failed(world.manager.get(), &ConfigurationManager::configFailed);
    QSignalSpy saveFailed(world.manager.get(), &ConfigurationManager::fileSaveFailure);

    world.manager->executeUploadConfigFile();
    QVERIFY(listed.wait(10000));
    const QString id = session.emu.folderId(world.account, QStringLiteral("lib://Devices"));
    QVERIFY(!id.isEmpty());
    QCOMPARE(world.manager->cachedDeviceFolder()->id(), id);
    QCOMPARE(listed.at(0).at(1).toInt(), 0);
    QStringList operations;
    for (const QuorvelEmulator::Request& request : session.emu.requests())
        operations << request.operation;
    // Requests that carry no operation name are dropped, so that they do not disturb the
    // comparison.
    operations.removeAll(QString());
    QCOMPARE(operations, QStringList({ "folderpath", "newFolder", "queryFolder" }));
    // The lookup went to the library drive's root.
    QVERIFY(session.emu.requests().at(0).path.endsWith(
        "/folderpath/" + session.emu.rootFolderId(world.account, QStringLiteral("lib")).toUtf8() + "/"));
    QVERIFY(failed.isEmpty());
    QVERIFY(saveFailed.isEmpty());

    // The next request uses the cached folder: no second lookup.
    world.manager->executeUpdateDeviceList(false, QString(), QString());
    // wait() needs a further emission, so the signal already recorded above does not satisfy it.
    QVERIFY(listed.wait(10000));
    QCOMPARE(session.emu.requestCount(QStringLiteral("folderpath")), 1);
    QCOMPARE(session.emu.requestCount(QStringLiteral("folders")), 0);
    QCOMPARE(session.emu.requestCount(QStringLiteral("newFolder")), 1);
}

void TestConfigManager::firstSaveFallsBackToCreate()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {}));
    world.addFolder(QStringLiteral("/home/x/Docs"), QStringLiteral("vmos://Docs"), QStringLiteral("77"));
    QSignalSpy saved(world.manager.get(), &ConfigurationManager::fileSaveSuccess);
    QSignalSpy saveFailed(world.manager.get(), &ConfigurationManager::fileSaveFailure);

    world.manager->executeUploadConfigFile();
    QVERIFY(saved.wait(10000));
    QCOMPARE(session.emu.requestCount(QStringLiteral("saveDocument")), 1);
    QCOMPARE(session.emu.requestCount(QStringLiteral("createDocument")), 1);
    QVERIFY(session.lastRequest(QStringLiteral("createDocument")).body.contains("application/xml"));
    // What is stored has to match, byte for byte, the text the manager keeps as its last upload.
    QCOMPARE(world.document(QStringLiteral("Laptop.xml")), world.manager->lastConfigXml().toUtf8());
    QVERIFY(world.manager->lastConfigXml().contains("cloudPath=\"vmos://Docs\""));

    // Once it exists, a save replaces it.
    world.user.setDeviceName(QStringLiteral("Laptop"));
    // The document has to say something new here, because an upload of unchanged content is
    // skipped, as documentStoredOnlyWhenItChanges() shows.
    world.addFolder(QStringLiteral("/home/x/More"), QStringLiteral("vmos://More"), QStringLiteral("78"));
    world.manager->executeUploadConfigFile();
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, 10000);
    QCOMPARE(session.emu.requestCount(QStringLiteral("createDocument")), 1);
    QVERIFY(world.document(QStringLiteral("Laptop.xml")).contains("vmos://More"));
    QVERIFY(saveFailed.isEmpty());
}

// Laptop.xml exists and its folder has been listed, so an upload is a single save. The first is
// held back for 300 ms, which keeps it under way when the second is asked for. The second is
// refused inside the call itself: its failure signal is counted without any waiting, and no second
// save reaches the service.
void TestConfigManager::secondUploadWhilePending()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    world.putDocument(QStringLiteral("Laptop.xml"), deviceDocument("Laptop", {}));
    QVERIFY(world.listAndRead());
    QSignalSpy saved(world.manager.get(), &ConfigurationManager::fileSaveSuccess);
    QSignalSpy saveFailed(world.manager.get(), &ConfigurationManager::fileSaveFailure);
    session.emu.delayNext(QStringLiteral("saveDocument"), 1, 300);

    world.manager->executeUploadConfigFile();
    world.manager->executeUploadConfigFile();
    QCOMPARE(saveFailed.size(), 1);
    QCOMPARE(saveFailed.at(0), QVariantList({ false, false }));
    QVERIFY(saved.wait(10000));
    QCOMPARE(session.emu.requestCount(QStringLiteral("saveDocument")), 1);

    // The first save done, the next one (of a changed document) goes out
    // again.
    world.addFolder(QStringLiteral("/home/x/More"), QStringLiteral("vmos://More"), QStringLiteral("78"));
    world.manager->executeUploadConfigFile();
    QVERIFY(saved.wait(10000));
    QCOMPARE(saveFailed.size(), 1);
}

// The window asks for the document to be stored after every finished run:
// hundreds of times a minute under a stream of changes. It is stored when
// what it says changed: not for a run that only moved a folder's time of
// the last run, again for a new folder, for a new device name, and for a
// document another device wrote over.
void TestConfigManager::documentStoredOnlyWhenItChanges()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {}));
    SyncFolder* docs = world.addFolder(QStringLiteral("/home/x/Docs"), QStringLiteral("vmos://Docs"),
                                       QStringLiteral("77"));
    QSignalSpy saved(world.manager.get(), &ConfigurationManager::fileSaveSuccess);
    // Counts both kinds of request, because the first upload tries a save and then a create. That
    // is why the first total is only required to be at least 1 and later totals are compared with
    // an earlier one.
    auto stores = [this]() {
        return session.emu.requestCount(QStringLiteral("saveDocument"))
            + session.emu.requestCount(QStringLiteral("createDocument"));
    };
    // Asked again once the one before is answered (and once more while
    // nothing could be under way any more).
    auto askAndSettle = [&]() {
        world.manager->executeUploadConfigFile();
        // Gives an upload time to send its request. With nothing outstanding yet, settle() would
        // return at once, and a store that starts late would be missed.
        QTest::qWait(300);
        return world.settle();
    };

    docs->setLastSync(QDateTime::currentDateTime());
    world.manager->executeUploadConfigFile();
    QVERIFY(saved.wait(10000));
    const int first = stores();
    QVERIFY(first >= 1);
    for (int run = 0; run < 5; ++run) {
        // The document writes the time in whole seconds. Moving it on by one more second in each
        // round makes sure that lastSync would really differ, so the unchanged count shows that
        // this attribute is left out of the comparison.
        docs->setLastSync(QDateTime::currentDateTime().addSecs(run + 1));
        QVERIFY(askAndSettle());
    }
    QCOMPARE(stores(), first);

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // Applied in this order to the same world, so the changes add up: the folder added by the
    // first is still part of the document after the last.
    const Change changes[] = {
        { "a new folder", [&]() {
              world.addFolder(QStringLiteral("/home/x/More"), QStringLiteral("vmos://More"), QStringLiteral("78"));
          } },
        { "a folder's mode", [&]() { docs->setFolderMode(SyncFolder::DownloadMode); } },
        { "another device wrote the document", [&]() {
              // The emulator's copy is replaced directly, which the manager cannot see for itself.
              // The note carrying its own document's name is what makes it store again, although
              // its own text has not changed.
              world.putDocument(QStringLiteral("Laptop.xml"), deviceDocument("Laptop", {}));
              auto* note = new CloudFileInfo;
              note->setName(QStringLiteral("Laptop.xml"));
              note->setAction(QStringLiteral("removeEntry"));
              world.manager->onConfigurationXmlChanged(note);
          } },
    };
    for (const Change& change : changes) {
        const int before = stores();
        change.make();
        QVERIFY2(askAndSettle(), change.what);
        // Exactly one more request: the document exists by now, so a save is enough and no create
        // follows.
        QVERIFY2(stores() == before + 1, change.what);
        // Once: the same document is not stored again.
        QVERIFY2(askAndSettle(), change.what);
        QVERIFY2(stores() == before + 1, change.what);
    }
    // The text written in the other device's place lists no folders, so finding this one shows
    // that the manager's document replaced it.
    QVERIFY(world.document(QStringLiteral("Laptop.xml")).contains("vmos://More"));
}

// An upload without a device name and a change with an empty file name both end silently, with no
// lookup and no signal. There is nothing to wait for, so a fixed 100 ms gives a stray request time
// to show.
void TestConfigManager::deviceWithoutNameSendsNothing()
{
    DeviceWorld world(session, nextAccount(), QString());
    QSignalSpy saveFailed(world.manager.get(), &ConfigurationManager::fileSaveFailure);
    QSignalSpy saved(world.manager.get(), &ConfigurationManager::fileSaveSuccess);
    world.manager->executeUploadConfigFile();
    world.manager->executeChangeDeviceConfigFile(QString(), QString());
    QTest::qWait(100);
    QCOMPARE(session.emu.requestCount(QStringLiteral("folderpath")), 0);
    QVERIFY(saveFailed.isEmpty());
    QVERIFY(saved.isEmpty());
}

// The folderKnown column decides whether the folder is listed before the check or has to be looked
// up by it. Names are compared after cleaning and with case: "Anna/Laptop" and "Anna:Laptop" both
// become Anna_Laptop.xml and are taken, while laptop.xml leaves "Laptop" free.
void TestConfigManager::nameCheck_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folderKnown");
    QTest::addColumn<bool>("taken");
    QTest::newRow("same name, folder known") << "Laptop.xml" << "Laptop" << true << true;
    QTest::newRow("same name, after lookup") << "Laptop.xml" << "Laptop" << false << true;
    QTest::newRow("other case is free") << "laptop.xml" << "Laptop" << true << false;
    QTest::newRow("other name is free") << "Desk.xml" << "Laptop" << false << false;
    QTest::newRow("cleans to a taken name") << "Anna_Laptop.xml" << "Anna/Laptop" << true << true;
    QTest::newRow("cleans to a taken name, after lookup") << "Anna_Laptop.xml" << "Anna:Laptop" << false << true;
}

// The two outcomes arrive on different objects: a free name as deviceNameOk from the manager, a
// taken one as the existing document, loaded through the client. The spies are made after
// listAndRead(), because the listing fetches documents too and those answers would be counted
// here.
void TestConfigManager::nameCheck()
{
    QFETCH(QString, existing);
    QFETCH(QString, name);
    QFETCH(bool, folderKnown);
    QFETCH(bool, taken);
    DeviceWorld world(session, nextAccount(), QStringLiteral("Other"));
    world.putDocument(existing, deviceDocument("someone", {}));
    if (folderKnown)
        QVERIFY(world.listAndRead());
    QSignalSpy free(world.manager.get(), &ConfigurationManager::deviceNameOk);
    QSignalSpy fetched(world.client.get(), &QuorvelUnthreaded::deviceXmlLoaded);

    world.manager->checkDeviceName(name);
    if (taken) {
        QVERIFY(fetched.wait(10000));
        // This client id is the one deviceDocument() writes, so the text that arrived is the
        // document already holding the name.
        QVERIFY(fetched.at(0).at(0).toByteArray().contains("clientId=\"{other}\""));
        QVERIFY(free.isEmpty());
    } else {
        QVERIFY(free.wait(10000));
        QCOMPARE(free.at(0).at(0).toString(), QString());
        QVERIFY(fetched.isEmpty());
    }
    // The check is over: a new one goes out.
    QVERIFY(world.settle());
    // Taken after settling, so that late requests of the first check are not counted. A check
    // still marked as running would keep the second from sending its query. "Fresh" is free in all
    // the rows, so the same signal can be awaited.
    const int queries = session.emu.requestCount(QStringLiteral("queryFolder"));
    world.manager->checkDeviceName(QStringLiteral("Fresh"));
    QVERIFY(free.wait(10000));
    QVERIFY(session.emu.requestCount(QStringLiteral("queryFolder")) > queries);
}

// Where there is no Devices folder there can be no document holding the name, so the name is
// reported free. The signal may come before the folder has been made, which is why the folder is
// polled for afterwards.
void TestConfigManager::nameCheckWithoutFolderIsFree()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    QSignalSpy free(world.manager.get(), &ConfigurationManager::deviceNameOk);
    world.manager->checkDeviceName(QStringLiteral("Laptop"));
    QVERIFY(free.wait(10000));
    // The folder is made on the way, for the documents to come.
    QTRY_VERIFY_WITH_TIMEOUT(!session.emu.folderId(world.account, QStringLiteral("lib://Devices")).isEmpty(), 10000);
}

// "Old/Name" is removed as Old_Name.xml, so a removal cleans a name the way a save does. The
// preinstall document is put beside it because a device could have been called "preinstall_sync",
// and removing that former name would otherwise take away a file that is not a device's.
void TestConfigManager::formerNameRemovedUnderCleanedName()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("New"));
    world.putDocument(QStringLiteral("Old_Name.xml"), deviceDocument("Old/Name", {}));
    world.putDocument(QStringLiteral("preinstall_sync.xml"), deviceDocument("pre", {}));

    // Before the folder is known: looked up, then deleted.
    world.manager->executeRemoveOldConfigFile(QStringLiteral("Old/Name"));
    QTRY_VERIFY_WITH_TIMEOUT(session.emu.documentId(world.account, world.devicesPath("Old_Name.xml")).isEmpty(),
                             10000);
    // A former name never reaches the preinstall document.
    world.manager->executeRemoveOldConfigFile(QStringLiteral("preinstall_sync"));
    QVERIFY(world.settle());
    QVERIFY(!session.emu.documentId(world.account, world.devicesPath("preinstall_sync.xml")).isEmpty());

    // Without any Devices folder nothing is created for a removal.
    DeviceWorld empty(session, nextAccount(), QStringLiteral("New"));
    empty.manager->executeRemoveOldConfigFile(QStringLiteral("Old"));
    QVERIFY(empty.settle());
    // Absence is checked next, so a creation sent by mistake gets time to arrive first.
    QTest::qWait(100);
    QVERIFY(session.emu.folderId(empty.account, QStringLiteral("lib://Devices")).isEmpty());
}

// A tab or a line break in the device name is no part of the document's
// file name: the document is saved under the name with "_" for each, and
// a former name holding them is removed under the same cleaned name.
void TestConfigManager::controlCharactersInTheDeviceName()
{
    const QString name = QStringLiteral("Lap\ttop\nA") + QChar(0x1b) + QStringLiteral("1|2");
    // Four characters are replaced by one underscore each: the tab, the line feed, the escape
    // character 0x1b and the vertical bar.
    const QString cleaned = QStringLiteral("Lap_top_A_1_2.xml");
    DeviceWorld world(session, nextAccount(), name);
    QVERIFY(world.signedIn);
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {}));
    QSignalSpy saved(world.manager.get(), &ConfigurationManager::fileSaveSuccess);
    QSignalSpy saveFailed(world.manager.get(), &ConfigurationManager::fileSaveFailure);
    QSignalSpy failed(world.manager.get(), &ConfigurationManager::configFailed);

    world.manager->executeUploadConfigFile();
    // Waits for whichever of the three outcomes comes first, so that a failure shows at once and
    // not after the full ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty() || !saveFailed.isEmpty() || !failed.isEmpty(), 10000);
    QCOMPARE(saved.size(), 1);
    QVERIFY(saveFailed.isEmpty());
    QVERIFY(failed.isEmpty());
    QCOMPARE(world.document(cleaned), world.manager->lastConfigXml().toUtf8());

    // The device takes another name first, as in a rename. The old name is then passed as the user
    // typed it, and the manager has to clean it to find the document.
    world.user.setDeviceName(QStringLiteral("Desk"));
    world.manager->executeRemoveOldConfigFile(name);
    QTRY_VERIFY_WITH_TIMEOUT(session.emu.documentId(world.account, world.devicesPath(cleaned)).isEmpty(), 10000);
}

// A document called just ".xml" stands for no device. Listing the folder deletes it from the
// service, which happens in the background and is polled for, and also drops it from the cached
// folder, leaving Desk.xml as the single entry.
void TestConfigManager::namelessDocumentIsDeleted()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    world.putDocument(QStringLiteral(".xml"), deviceDocument("", {}));
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {}));
    QVERIFY(world.listAndRead());
    QTRY_VERIFY_WITH_TIMEOUT(session.emu.documentId(world.account, world.devicesPath(".xml")).isEmpty(), 10000);
    CloudFolder* devices = world.manager->cachedDeviceFolder();
    QCOMPARE(devices->fileInfoCount(), 1);
    QCOMPARE(devices->fileInfoAt(0)->name(), QString("Desk.xml"));
}

// The client announces folder lists through one signal whoever asked, so the manager has to tell
// its own answers from those of other callers. An answer for the library root, where its upload
// lookup also goes, arrives here while no upload was asked for.
void TestConfigManager::foreignAnswersAreNotOurs()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {}));
    CloudDrive* lib = CloudProfile::instance()->driveBySysname(QStringLiteral("lib"));
    QVERIFY(lib);
    QSignalSpy listed(world.manager.get(), &ConfigurationManager::updateDevice);
    // The manager's device-list lookup is held back...
    session.emu.delayNext(QStringLiteral("folders"), 1, 400);
    world.manager->executeUpdateDeviceList(false, QString(), QString());
    // ...while another part of the program lists the library root with an
    // entry that looks like the manager's upload lookup.
    SnapshotEntry other(nullptr, QStringLiteral("1"), QStringLiteral("1"));
    QSignalSpy answered(world.client.get(),
                        qOverload<QDomElement, SnapshotEntry*, QString>(&QuorvelUnthreaded::folderFolderList));
    world.client->getFolderListing(QStringLiteral("folderpath/") + lib->folderId() + "/", &other, lib->name(),
                                   QString(), QStringLiteral("false"));
    QVERIFY(answered.wait(10000));
    // The other caller's answer is in and the manager's own is still held back. A signal at this
    // point would mean that the manager had taken the wrong answer.
    QVERIFY(listed.isEmpty());
    QVERIFY(listed.wait(10000));
    QVERIFY(world.settle());
    QCOMPARE(listed.size(), 1);
    // A save or a new folder would show that the answer had been taken for an upload lookup. The
    // single queryFolder is the listing that was really asked for.
    QCOMPARE(session.emu.requestCount(QStringLiteral("saveDocument")), 0);
    QCOMPARE(session.emu.requestCount(QStringLiteral("newFolder")), 0);
    QCOMPARE(session.emu.requestCount(QStringLiteral("queryFolder")), 1);
}

// The failure signal of the client is shared in the same way as the answers. An upload and a
// device listing are both open when another caller's listing fails, and neither may be ended by
// it.
void TestConfigManager::foreignFailureEndsNothing()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {}));
    CloudDrive* lib = CloudProfile::instance()->driveBySysname(QStringLiteral("lib"));
    QSignalSpy saveFailed(world.manager.get(), &ConfigurationManager::fileSaveFailure);
    QSignalSpy saved(world.manager.get(), &ConfigurationManager::fileSaveSuccess);
    QSignalSpy listed(world.manager.get(), &ConfigurationManager::updateDevice);
    QSignalSpy failures(world.client.get(), &QuorvelUnthreaded::folderListFailed);

    // The manager's upload lookup and device listing are held back while
    // another caller's listing fails.
    session.emu.delayNext(QStringLiteral("folderpath"), 1, 400);
    session.emu.delayNext(QStringLiteral("folders"), 1, 400);
    world.manager->executeUploadConfigFile();
    world.manager->executeUpdateDeviceList(false, QString(), QString());
    // Tied to the path, because the manager's device listing is a "folders" request as well and
    // the operation name would match both. The manager's requests are sent before the other one,
    // so that the delays above fall on them.
    session.emu.failNext(QStringLiteral("/v1/folders/999"), 1, 500);
    SnapshotEntry other(nullptr, QStringLiteral("0"), QStringLiteral("0"));
    world.client->getFolderListing(QStringLiteral("folders/999/"), &other, lib->name(), QString(),
                                   QStringLiteral("false"));
    QVERIFY(failures.wait(10000));
    QVERIFY(saveFailed.isEmpty());

    // Both of the manager's requests go on to their end (the save may have
    // ended before the other caller's failure came).
    QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!listed.isEmpty(), 10000);
    QVERIFY(saveFailed.isEmpty());
    QVERIFY(!world.document(QStringLiteral("Laptop.xml")).isEmpty());

    // The manager's own failure still ends its own request.
    DeviceWorld second(session, nextAccount(), QStringLiteral("Laptop"));
    QSignalSpy secondFailed(second.manager.get(), &ConfigurationManager::fileSaveFailure);
    // Set after the second world is built, so that its sign-in cannot use the failure up.
    session.emu.failNext(QStringLiteral("folderpath"), 1, 500);
    second.manager->executeUploadConfigFile();
    QVERIFY(secondFailed.wait(10000));
}

// Changes to another device's document have three outcomes: a service error and a missing document
// are both reported as fileSaveFailure, a stored change as fileSaveSuccess. A missing document is
// not created, unlike this device's own in firstSaveFallsBackToCreate(). The folder is listed
// first, so no lookup is needed in between.
void TestConfigManager::changeSaveFailuresReported()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {}));
    QVERIFY(world.listAndRead());
    QSignalSpy saveFailed(world.manager.get(), &ConfigurationManager::fileSaveFailure);
    QSignalSpy saved(world.manager.get(), &ConfigurationManager::fileSaveSuccess);

    session.emu.failNext(QStringLiteral("saveDocument"), 1, 500);
    world.manager->executeChangeDeviceConfigFile(QStringLiteral("Desk.xml"), QStringLiteral("<sync/>"));
    QVERIFY(saveFailed.wait(10000));

    // Another device's document that has gone is not made again.
    world.manager->executeChangeDeviceConfigFile(QStringLiteral("Gone.xml"), QStringLiteral("<sync/>"));
    // Counts both failures so far: the service error above and the missing document.
    QTRY_COMPARE_WITH_TIMEOUT(saveFailed.size(), 2, 10000);
    QVERIFY(session.emu.documentId(world.account, world.devicesPath("Gone.xml")).isEmpty());

    // A change that works is reported as a save.
    world.manager->executeChangeDeviceConfigFile(QStringLiteral("Desk.xml"), QStringLiteral("<sync a=\"1\"/>"));
    QVERIFY(saved.wait(10000));
    QCOMPARE(world.document(QStringLiteral("Desk.xml")), QByteArray("<sync a=\"1\"/>"));
    // Our own upload text is not replaced by another device's.
    QVERIFY(!world.manager->lastConfigXml().contains("a=\"1\""));
}

// Creates, replaces and removes documents through the manager and checks that the change channel
// reports all three with this client's own id. That id is what lets a device tell its own changes
// from those of others.
void TestConfigManager::ownChangesReachTheChannelWithClientId()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {}));
    QVERIFY(world.listAndRead());
    const QString home = session.emu.driveId(world.account);
    const QString library = session.emu.driveId(world.account, QStringLiteral("lib"));
    QStringList seen;
    QObject::connect(world.client.get(), &QuorvelUnthreaded::remoteFileChanged, world.client.get(),
                     [&seen](CloudFileInfo* info) {
                         // Copies what the checks need into one string, "action name client",
                         // before the note is freed here.
                         seen << info->action() + " " + info->name() + " " + info->client();
                         delete info;
                     });
    world.client->createPorts(home, library, session.emu.userId(world.account));
    // The channel has to be waiting at the emulator before the first change is made, or that
    // change could pass unseen.
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.waitingPolls(), 1, 10000);

    QSignalSpy saved(world.manager.get(), &ConfigurationManager::fileSaveSuccess);
    world.manager->executeUploadConfigFile();
    QVERIFY(saved.wait(10000));
    world.manager->executeChangeDeviceConfigFile(QStringLiteral("Desk.xml"), QStringLiteral("<sync/>"));
    // Waiting for each save before the next step keeps the requests in order: the removal must not
    // overtake the change to the same document.
    QVERIFY(saved.wait(10000));
    world.manager->executeRemoveOldConfigFile(QStringLiteral("Desk"));
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 3, 10000);
    // The handler writes into seen, a local that is destroyed before world is. The channel is
    // therefore stopped ahead of the checks, which leave the function when they fail.
    world.client->setPortsStopped(true);
    const QString own = Utility::xClientId;
    QVERIFY2(seen.contains("addEntry Laptop.xml " + own), qPrintable(seen.join('\n')));
    // A new version of a document is announced as an addition.
    QVERIFY2(seen.contains("addEntry Desk.xml " + own), qPrintable(seen.join('\n')));
    QVERIFY2(seen.contains("removeEntry Desk.xml " + own), qPrintable(seen.join('\n')));
}

// Uses a session of its own, started by the test object, and returns a result for main() to add
// up.
int runConfigManagerTests(int argc, char* argv[])
{
    TestConfigManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_configmanager.moc"
