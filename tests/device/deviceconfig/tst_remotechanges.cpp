// Documents of other devices, and this device's own, steering the folder
// set: suggestions, removals that keep files, ill-formed documents, the
// removal check, change notifications and camera folder offers.

#include "tests.h"
#include "deviceworld.h"

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"

#include <QXmlStreamReader>
#include <QtTest>

namespace {

// A notification object that tells when it is freed.
class WatchedFileInfo : public CloudFileInfo
{
public:
    // The flag is borrowed. The destructor writes through it without a check, so it must be
    // non-null and must outlive the object, including one still waiting in a queued signal.
    explicit WatchedFileInfo(bool* freed) : freed(freed) {}
    ~WatchedFileInfo() override { *freed = true; }

private:
    bool* freed;
};

// Creates the missing parent directories and replaces an existing file. The result of mkpath is
// not looked at, because a directory that could not be made shows up as a failed open. A short
// write also returns false.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The cloud paths of the "syncfolder" elements, read by a stream parser.
QStringList cloudPathsIn(const QByteArray& document)
{
    // Paths are kept in document order with duplicates, so two elements for one cloud path give
    // two entries. An element without the attribute gives an empty string.
    QStringList out;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("syncfolder"))
            out << reader.attributes().value(QStringLiteral("cloudPath")).toString();
    }
    // A parse error discards the paths gathered so far and returns a one-entry marker list. Empty
    // bytes are a parse error too, so a comparison with QStringList() passes only for well-formed
    // XML without a syncfolder element.
    return reader.hasError() ? QStringList{ QStringLiteral("unreadable") } : out;
}

} // namespace

// Tests how a device's folder set follows the documents in the account. The test functions share
// one emulator session but build their own DeviceWorld on a fresh account. They put documents
// there, have them read through listAndRead(), a removal check or a notification, then compare
// folders, signals, stored documents and request counts. Qt Test runs init() before each function
// and each data row.
class TestRemoteChanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void otherDeviceSuggestsAndTakesBack();
    void followedShareSuggestions();
    void droppedOwnFolderKeepsItsFiles();
    void unreadableDocumentRemovesNothing_data();
    void unreadableDocumentRemovesNothing();
    void removalCheckRewritesOtherDevices();
    void removalChecksRunOneAfterAnother();
    void notificationsAreFetchedAndFreed();
    void cameraSuggestionAccepted_data();
    void cameraSuggestionAccepted();
    void cameraOffer_data();
    void cameraOffer();

private:
    // Counts up before use, so a full run starts with remote1. Data rows take an account each: the
    // fourth test function has five rows and uses remote4 to remote8. Documents and cloud folders
    // left by one run are therefore not listed in the next.
    QString nextAccount() { return QStringLiteral("remote%1").arg(++accounts); }

    EmulatorSession session;
    int accounts = 0;
};

void TestRemoteChanges::initTestCase()
{
    // Qt can store these pointers in a queued signal or a QSignalSpy only when their types are
    // registered, so this happens before any test connects or spies.
    qRegisterMetaType<CloudFolder*>("CloudFolder*");
    qRegisterMetaType<SyncFolder*>("SyncFolder*");
    QVERIFY(session.start());
}

void TestRemoteChanges::init()
{
    // Delays and failures are armed for a number of coming requests. One that a test did not use
    // up would otherwise hit the first matching request of the next test, since the session is
    // shared.
    session.emu.clearFaults();
}

void TestRemoteChanges::otherDeviceSuggestsAndTakesBack()
{
    // The world plays the device Laptop. Laptop.xml is read as its own document, while Desk.xml
    // and Tablet.xml count as documents of other devices.
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    const QString projects = session.emu.makeFolder(world.account, QStringLiteral("vmos://Projects"));
    const QByteArray withProjects = deviceDocument(
        "Desk", { folderElement("Projects", "/home/desk/Projects", "vmos://Projects", projects) });
    world.putDocument(QStringLiteral("Desk.xml"), withProjects);
    world.putDocument(QStringLiteral("Tablet.xml"), deviceDocument("Tablet", {}));
    // Set up before the first read, because a suggestion must not be announced as an added folder.
    QSignalSpy added(world.manager.get(), &ConfigurationManager::folderAdded);

    QVERIFY(world.listAndRead());
    SyncFolder* suggestion = world.folderByCloudPath(QStringLiteral("vmos://Projects"));
    QVERIFY(suggestion);
    QVERIFY(suggestion->isSuggested());
    QVERIFY(suggestion->isInactivated());
    QVERIFY(!suggestion->isConfirmed());
    // The source ties the suggestion to the document that made it. That is why Tablet's empty
    // document leaves it alone, while an empty Desk.xml takes it away.
    QCOMPARE(suggestion->configSource(), QString("Desk.xml"));
    QCOMPARE(suggestion->snapshot()->folderId(), projects);
    // Desk's own location, /home/desk/Projects, is not taken over, as it means nothing on this
    // device. Until the suggestion is accepted the local path is just "Projects".
    QCOMPARE(suggestion->localPath(), QString("Projects"));
    QVERIFY(added.isEmpty());
    // Not ours until accepted: left out of this device's document.
    QVERIFY(!world.user.toConfigXml(QStringLiteral("1.9.2")).contains("vmos://Projects"));

    // Read again, nothing new: still one suggestion (Tablet's empty
    // document takes nothing that Desk suggested).
    QVERIFY(world.listAndRead());
    QCOMPARE(world.user.folderCount(), 1);
    // The same pointer means the second read found the existing object and did not replace it with
    // an equal one.
    QCOMPARE(world.folderByCloudPath(QStringLiteral("vmos://Projects")), suggestion);

    // Desk drops the element: the suggestion goes.
    QSignalSpy removed(world.controller.get(), &SyncController::folderRemovedSuccess);
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {}));
    QVERIFY(world.listAndRead());
    QVERIFY(!world.folderByCloudPath(QStringLiteral("vmos://Projects")));
    // The folder has left the set by the time the read ends, but the success signal comes later
    // through the controller, so it has to be waited for.
    QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, 10000);
    // Taking back a suggestion ends it on this device only; the cloud folder still has its id.
    QVERIFY(!session.emu.folderId(world.account, QStringLiteral("vmos://Projects")).isEmpty());
}

void TestRemoteChanges::followedShareSuggestions()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    // The order of the elements matters. Share1 is complete, Share2 is marked as a favorite but
    // has no favoriteId, and After is an ordinary folder. With After behind Share2, its absence
    // shows that reading stopped there and did not merely skip one element.
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {
        folderElement("Share1", "/d/Share1", "Favorites://Share1", "11",
                      "favoritefolder=\"true\" favoriteId=\"F1\" favoritetype=\"0\" sharingUsername=\"bob\""),
        folderElement("Share2", "/d/Share2", "Favorites://Share2", "12", "favoritefolder=\"true\""),
        folderElement("After", "/d/After", "vmos://After", "13") }));

    QVERIFY(world.listAndRead());
    SyncFolder* share = world.folderByCloudPath(QStringLiteral("Favorites://Share1"));
    QVERIFY(share);
    QVERIFY(share->isSuggested());
    QVERIFY(share->isFavorite());
    QCOMPARE(share->favoriteId(), QString("F1"));
    QCOMPARE(share->sharingUsername(), QString("bob"));
    QCOMPARE(share->favoriteType(), 0);
    QCOMPARE(share->folderMode(), 1);   // a read-only share only comes down
    // A share without its id ends the suggestions of this document.
    QVERIFY(!world.folderByCloudPath(QStringLiteral("Favorites://Share2")));
    QVERIFY(!world.folderByCloudPath(QStringLiteral("vmos://After")));
}

void TestRemoteChanges::droppedOwnFolderKeepsItsFiles()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    const QString local = testHome() + QStringLiteral("/Work-") + world.account;
    QVERIFY(writeFile(local + QStringLiteral("/a.txt"), "local"));
    const QString work = session.emu.makeFolder(world.account, QStringLiteral("vmos://Work"));
    session.emu.putFile(world.account, QStringLiteral("vmos://Work/b.txt"), "cloud");
    SyncFolder* folder = world.addFolder(local, QStringLiteral("vmos://Work"), work);
    // Even a folder marked for cloud removal keeps its cloud folder when a
    // document is what takes it away.
    folder->setDeleteCloudFolder(true);
    SyncFolder* fresh = world.addFolder(testHome() + QStringLiteral("/Fresh"), QStringLiteral("vmos://Fresh"),
                                        QStringLiteral("555"));
    // Work is in this document and Fresh is not. Reading it clears the confirmed mark of Work and
    // leaves that of Fresh. The mark decides what a missing element means later: Work, once held
    // by the document, is removed when its element goes, while Fresh stays. Without this first
    // read the second one would prove nothing.
    world.putDocument(QStringLiteral("Laptop.xml"),
                      deviceDocument("Laptop", { folderElement("Work", local, "vmos://Work", work) }));

    QVERIFY(world.listAndRead());
    QVERIFY(!folder->isConfirmed());    // held by our document now
    QVERIFY(fresh->isConfirmed());

    // Another device's removal check took the element out of our document.
    QSignalSpy removed(world.controller.get(), &SyncController::folderRemovedSuccess);
    QList<bool> cloudRemovalAsked;
    // The direct connection runs the lambda inside the emit, on the emitting thread, so the cloud
    // removal mark is read as it stands at that moment. Work was marked true above, so the
    // expected false shows that the mark was cleared before the removal was requested.
    QObject::connect(world.controller.get(), &SyncController::removeFolderNow, world.controller.get(),
                     [&cloudRemovalAsked](SyncFolder* gone) { cloudRemovalAsked << gone->deleteCloudFolder(); },
                     Qt::DirectConnection);
    world.putDocument(QStringLiteral("Laptop.xml"), deviceDocument("Laptop", {}));
    QVERIFY(world.listAndRead());
    QVERIFY(!world.folderByCloudPath(QStringLiteral("vmos://Work")));
    QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 1, 10000);
    QCOMPARE(removed.at(0).at(0).toString(), QString("vmos://Work"));
    QCOMPARE(cloudRemovalAsked, QList<bool>{ false });
    // Leaves time for an unwanted deleteFolder request to reach the emulator. Without the wait,
    // the checks below could pass simply by running too early.
    QTest::qWait(200);

    QVERIFY(QFile::exists(local + QStringLiteral("/a.txt")));
    // Comparing the id, not just the presence, also rules out that the folder was deleted and made
    // again.
    QCOMPARE(session.emu.folderId(world.account, QStringLiteral("vmos://Work")), work);
    QCOMPARE(session.emu.fileContent(world.account, QStringLiteral("vmos://Work/b.txt")), QByteArray("cloud"));
    QCOMPARE(session.emu.requestCount(QStringLiteral("deleteFolder")), 0);
    // A folder this device keeps on its own stays.
    QCOMPARE(world.folderByCloudPath(QStringLiteral("vmos://Fresh")), fresh);
}

void TestRemoteChanges::unreadableDocumentRemovesNothing_data()
{
    // None of these texts may be taken for a device without folders, which is what
    // deviceDocument("Desk", {}) says and which does remove folders. The last two rows are
    // well-formed XML, so a check for parse errors alone would let them through: one has another
    // root element, the other a syncfolder without its cloud path.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("truncated") << QByteArray("<sync version=\"1.9.2\" dName=\"x\"><syncfolder name=\"A\" cloudPa");
    QTest::newRow("not XML") << QByteArray("Service unavailable");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("another document") << QByteArray("<html><body>moved</body></html>");
    QTest::newRow("element without cloudPath")
        << QByteArray("<sync><syncfolder name=\"A\" folderId=\"1\" path=\"/x\" /></sync>");
}

void TestRemoteChanges::unreadableDocumentRemovesNothing()
{
    QFETCH(QByteArray, text);
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    const QString projects = session.emu.makeFolder(world.account, QStringLiteral("vmos://Projects"));
    const QString work = session.emu.makeFolder(world.account, QStringLiteral("vmos://Work"));
    SyncFolder* own = world.addFolder(testHome() + QStringLiteral("/W"), QStringLiteral("vmos://Work"), work);
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {
        folderElement("Projects", "/p", "vmos://Projects", projects) }));
    // The element gives /w as its path while the folder lies under testHome(). The folder still
    // loses its confirmed mark below, so the local path plays no part in matching an element to a
    // folder.
    world.putDocument(QStringLiteral("Laptop.xml"), deviceDocument("Laptop", {
        folderElement("Work", "/w", "vmos://Work", work) }));
    // This good read puts both folders in a state where a missing element would remove them: one
    // is a suggestion from Desk, the other is held by Laptop.xml. Their survival below then
    // depends on how the bad text is treated.
    QVERIFY(world.listAndRead());
    SyncFolder* suggestion = world.folderByCloudPath(QStringLiteral("vmos://Projects"));
    QVERIFY(suggestion);
    QVERIFY(!own->isConfirmed());

    world.putDocument(QStringLiteral("Desk.xml"), text);
    world.putDocument(QStringLiteral("Laptop.xml"), text);
    QSignalSpy removed(world.controller.get(), &SyncController::folderRemovedSuccess);
    QVERIFY(world.listAndRead());
    // A removal would be reported through a later signal, so an empty spy means something only
    // after the event loop has run for a while.
    QTest::qWait(100);
    QVERIFY(removed.isEmpty());
    QCOMPARE(world.folderByCloudPath(QStringLiteral("vmos://Projects")), suggestion);
    QCOMPARE(world.folderByCloudPath(QStringLiteral("vmos://Work")), own);
}

void TestRemoteChanges::removalCheckRewritesOtherDevices()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    const QString work = session.emu.makeFolder(world.account, QStringLiteral("vmos://Work"));
    const QString other = session.emu.makeFolder(world.account, QStringLiteral("vmos://Other"));
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {
        folderElement("Work", "/d/Work", "vmos://Work", work),
        folderElement("Other", "/d/Other", "vmos://Other", other) }));
    world.putDocument(QStringLiteral("Tablet.xml"), deviceDocument("Tablet", {
        folderElement("Work", "/t/Work", "vmos://Work", "notSynced"),
        folderElement("Work", "/t/Work2", "vmos://Work", "4242") }));
    // Holds an exact match for path and id, so its unchanged bytes show that this document is
    // exempt from the check. Phone.xml is unchanged for another reason: it has no matching
    // element.
    const QByteArray preinstall = deviceDocument("pre", { folderElement("Work", "pictures", "vmos://Work", work) });
    world.putDocument(QStringLiteral("preinstall_sync.xml"), preinstall);
    const QByteArray phone = deviceDocument("Phone", { folderElement("Other", "/p", "vmos://Other", other) });
    world.putDocument(QStringLiteral("Phone.xml"), phone);
    QSignalSpy saved(world.manager.get(), &ConfigurationManager::fileSaveSuccess);

    world.manager->fetchAllDeviceConfigs(nullptr, QStringLiteral("vmos://Work"), work);
    // Four documents are stored but two are saved, Desk.xml and Tablet.xml. The request count
    // after settle() confirms that no third save follows.
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, 10000);
    QVERIFY(world.settle());
    QCOMPARE(cloudPathsIn(world.document(QStringLiteral("Desk.xml"))), QStringList{ "vmos://Other" });
    // The element with another id and no other mark stays.
    QCOMPARE(cloudPathsIn(world.document(QStringLiteral("Tablet.xml"))), QStringList{ "vmos://Work" });
    QVERIFY(world.document(QStringLiteral("Tablet.xml")).contains("4242"));
    QCOMPARE(world.document(QStringLiteral("preinstall_sync.xml")), preinstall);
    QCOMPARE(world.document(QStringLiteral("Phone.xml")), phone);
    QCOMPARE(session.emu.requestCount(QStringLiteral("saveDocument")), 2);

    // The default folder is never taken out of a document.
    const QByteArray withDefault = deviceDocument("Desk", {
        folderElement("Quorvel", "/d/Q", "vmos://Documents/Quorvel", "9") });
    world.putDocument(QStringLiteral("Desk.xml"), withDefault);
    // Path and id both match the element, so the default folder's path is what keeps it in the
    // document. This call also hands over the manager's cached device folder, where the earlier
    // one passed nullptr.
    world.manager->fetchAllDeviceConfigs(world.manager->cachedDeviceFolder(),
                                         QStringLiteral("vmos://Documents/Quorvel"), QStringLiteral("9"));
    QVERIFY(world.settle());
    QCOMPARE(world.document(QStringLiteral("Desk.xml")), withDefault);
    QCOMPARE(session.emu.requestCount(QStringLiteral("saveDocument")), 2);
}

void TestRemoteChanges::removalChecksRunOneAfterAnother()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {
        folderElement("Work", "/d/Work", "vmos://Work", "1"),
        folderElement("Other", "/d/Other", "vmos://Other", "2"),
        folderElement("Keep", "/d/Keep", "vmos://Keep", "3") }));
    world.putDocument(QStringLiteral("Tablet.xml"), deviceDocument("Tablet", {
        folderElement("Other", "/t/Other", "vmos://Other", "2"),
        folderElement("Work", "/t/Work", "vmos://Work", "1") }));
    // Slow saves: the second check must not read a document the first one
    // is still rewriting.
    session.emu.delayNext(QStringLiteral("saveDocument"), 2, 300);

    // Two folders removed here in quick succession.
    world.manager->fetchAllDeviceConfigs(nullptr, QStringLiteral("vmos://Work"), QStringLiteral("1"));
    // Two checks on two documents give four saves. Desk goes from Work, Other, Keep to Other, Keep
    // and then to Keep; Tablet goes from Other, Work to Other and then to none. Had this check
    // read Desk.xml before the first save landed, it would have written Work back.
    world.manager->fetchAllDeviceConfigs(nullptr, QStringLiteral("vmos://Other"), QStringLiteral("2"));
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.requestCount(QStringLiteral("saveDocument")), 4, 10000);
    QVERIFY(world.settle());
    QCOMPARE(cloudPathsIn(world.document(QStringLiteral("Desk.xml"))), QStringList{ "vmos://Keep" });
    QCOMPARE(cloudPathsIn(world.document(QStringLiteral("Tablet.xml"))), QStringList());

    // A check whose listing fails is dropped and the next one still runs.
    world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {
        folderElement("Keep", "/d/Keep", "vmos://Keep", "3") }));
    session.emu.failNext(QStringLiteral("queryFolder"), 1, 500);
    world.manager->fetchAllDeviceConfigs(nullptr, QStringLiteral("vmos://Keep"), QStringLiteral("3"));
    QVERIFY(world.settle());
    QTest::qWait(100);
    // The element is still there because the failed check is not repeated on its own; the caller
    // has to ask again, as the next call does.
    QCOMPARE(cloudPathsIn(world.document(QStringLiteral("Desk.xml"))), QStringList{ "vmos://Keep" });
    world.manager->fetchAllDeviceConfigs(nullptr, QStringLiteral("vmos://Keep"), QStringLiteral("3"));
    QTRY_COMPARE_WITH_TIMEOUT(cloudPathsIn(world.document(QStringLiteral("Desk.xml"))), QStringList(), 10000);
}

void TestRemoteChanges::notificationsAreFetchedAndFreed()
{
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    const QString projects = session.emu.makeFolder(world.account, QStringLiteral("vmos://Projects"));
    const QString desk = world.putDocument(QStringLiteral("Desk.xml"), deviceDocument("Desk", {
        folderElement("Projects", "/p", "vmos://Projects", projects) }));
    const QString pre = world.putDocument(QStringLiteral("preinstall_sync.xml"), deviceDocument("pre", {}));
    const QString devices = session.emu.folderId(world.account, QStringLiteral("lib://Devices"));
    auto notification = [&](const QString& name, const QString& id, const QString& action, bool* freed) {
        // Made on the heap without an owner here. Whoever receives the notification must free it,
        // and the flag shows whether that happened.
        auto* info = new WatchedFileInfo(freed);
        info->setName(name);
        info->setAction(action);
        info->setHref(session.emu.baseUrl().toString() + "documents/" + devices + "/" + id + "/1");
        return info;
    };

    world.manager->onConfigurationXmlChanged(nullptr);

    bool freed = false;
    world.manager->onConfigurationXmlChanged(notification("Desk.xml", desk, "removeEntry", &freed));
    QVERIFY(freed);
    // Lets outstanding requests finish before counting, so a download started by the removal
    // notice would be seen.
    QVERIFY(world.settle());
    QCOMPARE(session.emu.requestCount(QStringLiteral("download")), 0);

    // From the sync thread the notification arrives queued and is read.
    freed = false;
    emit world.controller->configurationXmlChanged(notification("Desk.xml", desk, "replaceEntry", &freed));
    QTRY_VERIFY_WITH_TIMEOUT(freed, 10000);
    // Waited for separately, because the notification may be freed well before the document has
    // been downloaded and read.
    QTRY_VERIFY_WITH_TIMEOUT(world.folderByCloudPath(QStringLiteral("vmos://Projects")), 10000);

    // A replaced preinstall document is fetched as a device document and
    // then left alone: it is read only by a device without a document.
    const int beforeReplace = session.emu.requestCount(QStringLiteral("download"));
    freed = false;
    world.manager->onConfigurationXmlChanged(notification("preinstall_sync.xml", pre, "replaceEntry", &freed));
    QVERIFY(freed);
    // A replaced preinstall document does not raise this flag, whereas an added one does, as shown
    // below. While the flag is up, other notifications are dropped.
    QVERIFY(!world.manager->isRemoteCheckRunning());
    QVERIFY(world.settle());
    QCOMPARE(session.emu.requestCount(QStringLiteral("download")), beforeReplace + 1);
    QCOMPARE(world.user.folderCount(), 1);

    // While the preinstall document is fetched, notifications are let go.
    session.emu.delayNext(QStringLiteral("download"), 1, 400);
    bool preFreed = false;
    world.manager->onConfigurationXmlChanged(notification("preinstall_sync.xml", pre, "addEntry", &preFreed));
    // Freed while the fetch is still running, so the fetch must not rely on the notification
    // object.
    QVERIFY(preFreed);
    QVERIFY(world.manager->isRemoteCheckRunning());
    const int downloads = session.emu.requestCount(QStringLiteral("download"));
    freed = false;
    world.manager->onConfigurationXmlChanged(notification("Desk.xml", desk, "replaceEntry", &freed));
    QVERIFY(freed);
    QTRY_VERIFY_WITH_TIMEOUT(!world.manager->isRemoteCheckRunning(), 10000);
    QVERIFY(world.settle());
    // The one extra download is the preinstall fetch itself. Desk's notification was freed without
    // a fetch and is not made up for later.
    QCOMPARE(session.emu.requestCount(QStringLiteral("download")), downloads + 1);

    // A failed preinstall fetch does not hold notifications back forever.
    session.emu.failNext(QStringLiteral("download"), 1, 500);
    world.manager->onConfigurationXmlChanged(notification("preinstall_sync.xml", pre, "addEntry", &preFreed));
    // The flag has to drop on failure as well, or later notifications would go on being discarded.
    QTRY_VERIFY_WITH_TIMEOUT(!world.manager->isRemoteCheckRunning(), 10000);
}

void TestRemoteChanges::cameraSuggestionAccepted_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("kept going") << true;
    QTest::newRow("cancelled") << false;
}

void TestRemoteChanges::cameraSuggestionAccepted()
{
    QFETCH(bool, answer);
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    const QString cloudPath = QStringLiteral("vmos://Mobile/iPad Camera");
    SyncFolder* suggestion = world.model->addNewFolder(QStringLiteral("iPad Camera"), cloudPath, true);
    QVERIFY(suggestion);
    // Set by hand, so the folder looks like a suggestion read from Pad.xml without that document
    // being stored.
    suggestion->setSuggested(true);
    suggestion->setConfigSource(QStringLiteral("Pad.xml"));
    world.putDocument(QStringLiteral("Laptop.xml"), deviceDocument("Laptop", {
        folderElement("iPad Camera", "pictures", cloudPath, "7", "newFolder=\"true\"") }));
    world.prompts.answers = { answer };
    QSignalSpy added(world.manager.get(), &ConfigurationManager::folderAdded);

    QVERIFY(world.listAndRead());
    QCOMPARE(world.prompts.asked, QStringList{ "remote: Syncing the folder iPad Camera | The synchronization has "
                                               "started, click Cancel to inactivate the folder" });
    QCOMPARE(world.folderByCloudPath(cloudPath), suggestion);
    QCOMPARE(suggestion->localPath(), testHome() + QStringLiteral("/Pictures/iPad Camera"));
    QVERIFY(!suggestion->isSuggested());
    // Ours now, and held by our own document, which describes it.
    QCOMPARE(suggestion->configSource(), QString());
    QVERIFY(world.user.toConfigXml(QStringLiteral("1.9.2")).contains("iPad Camera"));
    // Cancelling does not undo the acceptance: the folder is no longer a suggestion and is written
    // to this device's document in both rows. With answer false it ends up inactive and
    // folderAdded is not emitted; with true it is active and announced once.
    QCOMPARE(suggestion->isInactivated(), !answer);
    QCOMPARE(added.size(), answer ? 1 : 0);
}

void TestRemoteChanges::cameraOffer_data()
{
    QTest::addColumn<QString>("cameraName");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("made");
    QTest::newRow("accepted") << "iPhone Camera" << true << true << true;
    QTest::newRow("refused") << "Android Camera" << false << true << false;
    QTest::newRow("other name") << "Holiday" << true << true << true;
    // The name becomes the last part of a path under Pictures, where ".." would lead back to the
    // home folder itself. The answer is true in this row and the next, so the missing folder is
    // due to the name and not to a refusal.
    QTest::newRow("parent folder name") << ".." << true << false << false;
    QTest::newRow("hidden name") << ".ssh" << true << false << false;
}

void TestRemoteChanges::cameraOffer()
{
    QFETCH(QString, cameraName);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, made);
    DeviceWorld world(session, nextAccount(), QStringLiteral("Laptop"));
    world.addFolder(testHome() + QStringLiteral("/Docs"), QStringLiteral("vmos://Docs"), QStringLiteral("5"));
    const QString cloudPath = QStringLiteral("vmos://Mobile/") + cameraName;
    // No folder has this cloud path yet, unlike in cameraSuggestionAccepted(). The question
    // therefore comes before anything is made, and a refusal leaves no folder behind.
    world.putDocument(QStringLiteral("Laptop.xml"), deviceDocument("Laptop", {
        folderElement(cameraName, "pictures", cloudPath, "7", "newFolder=\"true\"") }));
    world.prompts.answers = { answer };
    QSignalSpy added(world.manager.get(), &ConfigurationManager::folderAdded);

    QVERIFY(world.listAndRead());
    QCOMPARE(world.prompts.asked.size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(world.prompts.asked.at(0), "remote: Do you want to add '" + cameraName
                                                + "' as a sync folder? | A new folder will be created in your "
                                                  "'Pictures' folder");
    SyncFolder* folder = world.folderByCloudPath(cloudPath);
    QCOMPARE(folder != nullptr, made);
    QCOMPARE(added.size(), made ? 1 : 0);
    if (made) {
        QCOMPARE(folder->localPath(), testHome() + "/Pictures/" + cameraName);
        // The id in the new folder's snapshot is not the 7 given by the element.
        QCOMPARE(folder->snapshot()->folderId(), QString("campaign"));
        QVERIFY(folder->isConfirmed());
        QVERIFY(!folder->isSuggested());
        // Read again: the folder is there, nothing is offered twice.
        QVERIFY(world.listAndRead());
        QCOMPARE(world.prompts.asked.size(), 1);
        QCOMPARE(world.folderByCloudPath(cloudPath), folder);
    }
}

// Lets an outside runner start this class along with others. The result is that of qExec, where 0
// means that no test failed. The emulator session belongs to the test object and goes with it on
// return.
int runRemoteChangeTests(int argc, char* argv[])
{
    TestRemoteChanges test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_remotechanges.moc"
