// The collector between the change channel and the sync engine: batching,
// repeated changes, hold, pause and re-opening, with a client signed in to
// the emulated service.

#include "../apioperations/emulatorsession.h"

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "api/remotewatcher.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

// "action name id folder favourite" with "-" for an empty part.
CloudFileInfo* fileFrom(const QString& text)
{
    QStringList parts = text.split(QLatin1Char(' '));
    for (QString& part : parts) {
        if (part == QLatin1String("-"))
            part.clear();
    }
    auto* info = new CloudFileInfo;
    info->setAction(parts.value(0));
    info->setName(parts.value(1));
    info->setId(parts.value(2));
    info->setFolderId(parts.value(3));
    info->setFavoriteId(parts.value(4));
    return info;
}

CloudFolder* folderFrom(const QString& action, const QString& name, bool favorite)
{
    auto* folder = new CloudFolder(QStringLiteral("vmos"), name, QStringLiteral("f-") + name, favorite);
    folder->setAction(action);
    folder->setFolderId(QStringLiteral("parent"));
    return folder;
}

// The batches handed over, in order; the objects are freed as the receiver would.
struct Batches
{
    QStringList log;

    explicit Batches(RemoteWatcher& watcher)
    {
        QObject::connect(&watcher, &RemoteWatcher::fileChanged, &watcher,
                         [this](const QList<CloudFileInfo*>& files) {
                             QStringList items;
                             for (CloudFileInfo* file : files)
                                 items << file->action() + QLatin1Char(' ') + file->name();
                             log << QStringLiteral("files: ") + items.join(QStringLiteral(", "));
                             qDeleteAll(files);
                         });
        QObject::connect(&watcher, &RemoteWatcher::folderChanged, &watcher,
                         [this](const QList<CloudFolder*>& folders) {
                             QStringList items;
                             for (CloudFolder* folder : folders)
                                 items << folder->action() + QLatin1Char(' ') + folder->name();
                             log << QStringLiteral("folders: ") + items.join(QStringLiteral(", "));
                             qDeleteAll(folders);
                         });
    }
};

} // namespace

class TestRemoteWatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensChannelAndBatchesAnswer();
    void repeatedChanges_data();
    void repeatedChanges();
    void newVersionTakesTheWaitingPlace();
    void repeatedFolderChanges();
    void holdCollectsAcrossAnswers();
    void releaseWithoutHold();
    void resetStartsOver();
    void pauseDetaches();
    void destructionEndsChannel();

private:
    std::unique_ptr<RemoteWatcher> newWatcher();

    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
    QString path = QStringLiteral("/tmp/remote");
    QString sysname = QStringLiteral("vmos");
};

void TestRemoteWatcher::initTestCase()
{
    QVERIFY(session.start());
}

void TestRemoteWatcher::init()
{
    EmulatorSession::forgetEverything();
    session.emu.setPollTimeout(25000);
    client = session.newClient();
    QVERIFY(session.signIn(*client));
    session.emu.clearRequests();
}

void TestRemoteWatcher::cleanup()
{
    client->setPortsStopped(true);
    client.reset();
    QTest::qWait(50);
}

std::unique_ptr<RemoteWatcher> TestRemoteWatcher::newWatcher()
{
    return std::unique_ptr<RemoteWatcher>(new RemoteWatcher(client.get(), path, sysname, nullptr));
}

void TestRemoteWatcher::opensChannelAndBatchesAnswer()
{
    auto watcher = newWatcher();
    Batches batches(*watcher);
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.waitingPolls(), 1, 10000);
    const QByteArray registration = session.emu.requests().value(0).body;
    for (const QString& id : {session.emu.driveId(session.user),
                              session.emu.driveId(session.user, QStringLiteral("lib")),
                              session.emu.userId(session.user)})
        QVERIFY2(registration.contains(id.toUtf8()), registration.constData());

    QVERIFY(!session.emu.makeFolder(session.user, QStringLiteral("vmos://New")).isEmpty());
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://New/one.txt"), "1").isEmpty());
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://New/two.txt"), "2").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(batches.log.size(), 2, 10000);
    // The folder first: the files are in it.
    QCOMPARE(batches.log, (QStringList{QStringLiteral("folders: addFolder New"),
                                       QStringLiteral("files: addEntry one.txt, addEntry two.txt")}));
    QTest::qWait(100);
    QCOMPARE(batches.log.size(), 2);
}

void TestRemoteWatcher::repeatedChanges_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("batch");

    QTest::newRow("distinct, in arrival order")
            << QStringList{"addEntry a 1 p -", "addEntry b 2 p -", "removeEntry c 3 p -"}
            << "files: addEntry a, addEntry b, removeEntry c";
    QTest::newRow("the same change twice")
            << QStringList{"replaceEntry a 1 p -", "replaceEntry a 1 p -"}
            << "files: replaceEntry a";
    QTest::newRow("added, then replaced")
            << QStringList{"addEntry a 1 p -", "replaceEntry a 1 p -"}
            << "files: addEntry a, replaceEntry a";
    QTest::newRow("added, then removed")
            << QStringList{"addEntry a 1 p -", "removeEntry a 1 p -"}
            << "files: addEntry a, removeEntry a";
    QTest::newRow("added in a followed share, then removed")
            << QStringList{"addEntry a 1 p fav1", "removeEntry a 1 p fav1"}
            << "files: addEntry a, removeEntry a";
    QTest::newRow("replaced, then removed")
            << QStringList{"replaceEntry a 1 p -", "removeEntry a 1 p -"}
            << "files: replaceEntry a, removeEntry a";
    QTest::newRow("same id in another folder")
            << QStringList{"addEntry a 1 p -", "addEntry a 1 q -"}
            << "files: addEntry a, addEntry a";
    QTest::newRow("same id in another followed share")
            << QStringList{"addEntry a 1 p fav1", "addEntry a 1 p fav2"}
            << "files: addEntry a, addEntry a";
}

void TestRemoteWatcher::repeatedChanges()
{
    QFETCH(QStringList, changes);
    QFETCH(QString, batch);
    auto watcher = newWatcher();
    Batches batches(*watcher);
    // One answer's worth: the client emits them without the event loop turning.
    for (const QString& change : changes)
        emit client->remoteFileChanged(fileFrom(change));
    QCOMPARE(batches.log, QStringList());
    QTRY_COMPARE(batches.log, QStringList{batch});
    QTest::qWait(50);
    QCOMPARE(batches.log, QStringList{batch});
}

void TestRemoteWatcher::newVersionTakesTheWaitingPlace()
{
    // A document saved again while its addition still waits: one change,
    // at the first one's place, carrying the newest version's checksum (the
    // download is checked against it).
    auto watcher = newWatcher();
    QStringList md5s;
    QStringList order;
    QObject::connect(watcher.get(), &RemoteWatcher::fileChanged, watcher.get(),
                     [&](const QList<CloudFileInfo*>& files) {
                         for (CloudFileInfo* file : files) {
                             order << file->name();
                             md5s << file->md5();
                         }
                         qDeleteAll(files);
                     });
    CloudFileInfo* first = fileFrom(QStringLiteral("addEntry a 1 p -"));
    first->setMd5(QStringLiteral("old"));
    CloudFileInfo* other = fileFrom(QStringLiteral("addEntry b 2 p -"));
    CloudFileInfo* again = fileFrom(QStringLiteral("addEntry a 1 p -"));
    again->setMd5(QStringLiteral("new"));
    emit client->remoteFileChanged(first);
    emit client->remoteFileChanged(other);
    emit client->remoteFileChanged(again);
    QTRY_COMPARE(order, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(md5s.first(), QStringLiteral("new"));
}

void TestRemoteWatcher::repeatedFolderChanges()
{
    auto watcher = newWatcher();
    Batches batches(*watcher);
    emit client->remoteFolderChanged(folderFrom(QStringLiteral("addFolder"), QStringLiteral("A"), false));
    emit client->remoteFolderChanged(folderFrom(QStringLiteral("addFolder"), QStringLiteral("A"), false));
    emit client->remoteFolderChanged(folderFrom(QStringLiteral("addFolder"), QStringLiteral("A"), true));
    emit client->remoteFolderChanged(folderFrom(QStringLiteral("removeFolder"), QStringLiteral("A"), false));
    QTRY_COMPARE(batches.log, QStringList{QStringLiteral(
                     "folders: addFolder A, addFolder A, removeFolder A")});
}

void TestRemoteWatcher::holdCollectsAcrossAnswers()
{
    auto watcher = newWatcher();
    Batches batches(*watcher);
    watcher->holdChanges();
    QVERIFY(watcher->isOnHold());
    emit client->remoteFolderChanged(folderFrom(QStringLiteral("addFolder"), QStringLiteral("D"), false));
    emit client->remoteFileChanged(fileFrom(QStringLiteral("addEntry a 1 p -")));
    QTest::qWait(30);
    emit client->remoteFileChanged(fileFrom(QStringLiteral("addEntry a 1 p -")));
    emit client->remoteFileChanged(fileFrom(QStringLiteral("addEntry b 2 p -")));
    QTest::qWait(30);
    QCOMPARE(batches.log, QStringList());

    QVERIFY(watcher->releaseHeldChanges());
    QVERIFY(!watcher->isOnHold());
    QCOMPARE(batches.log, (QStringList{QStringLiteral("files: addEntry a, addEntry b"),
                                       QStringLiteral("folders: addFolder D")}));
    QVERIFY(!watcher->releaseHeldChanges());
    QTest::qWait(30);
    QCOMPARE(batches.log.size(), 2);
}

void TestRemoteWatcher::releaseWithoutHold()
{
    auto watcher = newWatcher();
    Batches batches(*watcher);
    emit client->remoteFileChanged(fileFrom(QStringLiteral("addEntry a 1 p -")));
    QVERIFY(!watcher->releaseHeldChanges());
    QCOMPARE(batches.log, QStringList());
    // The change still leaves on the next turn, as scheduled.
    QTRY_COMPARE(batches.log, QStringList{QStringLiteral("files: addEntry a")});
}

void TestRemoteWatcher::resetStartsOver()
{
    auto watcher = newWatcher();
    Batches batches(*watcher);
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.waitingPolls(), 1, 10000);
    watcher->holdChanges();
    emit client->remoteFileChanged(fileFrom(QStringLiteral("addEntry a 1 p -")));
    emit client->remoteFolderChanged(folderFrom(QStringLiteral("addFolder"), QStringLiteral("D"), false));
    const int registrations = session.emu.requestCount(QStringLiteral("createPorts"));

    client->setPortsStopped(true);
    watcher->resetDriveListener();
    QVERIFY(!watcher->isOnHold());
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.requestCount(QStringLiteral("createPorts")),
                              registrations + 1, 10000);
    // The waiting changes were dropped, the channel works and reports again.
    QVERIFY(!watcher->releaseHeldChanges());
    QTest::qWait(50);
    QCOMPARE(batches.log, QStringList());
    // The dropped poll still waits at the server; the new port's poll joins it.
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.waitingPolls(), 2, 10000);
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://after.txt"), "x").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(batches.log, QStringList{QStringLiteral("files: addEntry after.txt")},
                              10000);
}

void TestRemoteWatcher::pauseDetaches()
{
    auto watcher = newWatcher();
    Batches batches(*watcher);
    // Changes sent while the watcher is detached reach nobody: they stay the
    // sender's (the client frees them; here the test does).
    std::vector<std::unique_ptr<CloudFileInfo>> unheard;
    auto sendUnheard = [&](const QString& text) {
        unheard.emplace_back(fileFrom(text));
        emit client->remoteFileChanged(unheard.back().get());
    };
    watcher->holdChanges();
    emit client->remoteFileChanged(fileFrom(QStringLiteral("addEntry held 1 p -")));
    watcher->pauseHotsync();
    sendUnheard(QStringLiteral("addEntry a 1 p -"));
    // A change delivered directly while paused is dropped.
    watcher->onRemoteFileChanged(fileFrom(QStringLiteral("addEntry b 2 p -")));

    watcher->resumeHotsync(false);
    QVERIFY(!watcher->isOnHold());
    sendUnheard(QStringLiteral("addEntry c 3 p -"));
    watcher->resetDriveListener();
    sendUnheard(QStringLiteral("addEntry d 4 p -"));
    QTest::qWait(50);
    QCOMPARE(batches.log, QStringList());

    // Resuming while keeping the hold leaves the watcher on hold.
    watcher->pauseHotsync();
    watcher->resumeHotsync(true);
    QVERIFY(watcher->isOnHold());
}

void TestRemoteWatcher::destructionEndsChannel()
{
    auto watcher = newWatcher();
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.waitingPolls(), 1, 10000);
    watcher.reset();
    session.emu.clearRequests();
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://gone.txt"), "g").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.waitingPolls(), 0, 10000);
    QTest::qWait(200);
    QCOMPARE(session.emu.requests().size(), 0);
    QVERIFY(client->getListenerRequests().isEmpty());
}

QTEST_MAIN(TestRemoteWatcher)
#include "tst_remotewatcher.moc"
