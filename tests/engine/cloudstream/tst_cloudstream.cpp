// Cloud changes that come while the client is busy with the same folder:
// a change stored while the change channel is renewed, a steady stream of
// new files while a folder of more than one listing page is listed. The
// client settles through its live path (a test starts a run only where the
// story says so); each story ends with the three views equal.

#include "../endtoend/endtoendfixture.h"

#include "engine/controllers/syncremotemanager.h"

#include <QScopeGuard>
#include <QtTest>

class TestCloudStream : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fx;
    const QString docs = QStringLiteral("vmos://Documents/");

    bool idle() const { return fx.controller->state() == SyncController::Stopped; }

    // A live two-way folder, its cloud side seeded beforehand, synced once
    // and idle.
    SyncFolder* syncedLiveFolder(const QString& name)
    {
        SyncFolder* folder = fx.addFolder(name, docs + name, false, SyncFolder::BidirectionalMode, 1);
        QSignalSpy finished(fx.controller, &SyncController::syncFinished);
        if (!fx.controller->startIndexFolders() || !EndToEndFixture::waitFor(finished, 120000))
            return nullptr;
        return QTest::qWaitFor([this]() { return idle(); }, 30000) ? folder : nullptr;
    }

    // Waits until disk and cloud agree, idle, for two seconds, then checks
    // the three views and that a full run finds nothing to do.
    void settle(SyncFolder* folder, int timeoutMs = 60000)
    {
        const bool settled = fx.settledLive(folder, timeoutMs);
        QVERIFY2(settled, "the folder never settled");
        COMPARE_THREE_VIEWS(fx, folder);
        QCOMPARE(fx.syncOnce(), 0);
        COMPARE_THREE_VIEWS(fx, folder);
    }

    // Pages of folder listings asked for; a question for one name (asked
    // before an upload) is no listing.
    int listingPages() const
    {
        const QList<QuorvelEmulator::Request> all = fx.session.emu.requests();
        return int(std::count_if(all.cbegin(), all.cend(), [](const QuorvelEmulator::Request& request) {
            return request.operation == QLatin1String("queryFolder") && !request.body.contains("title:");
        }));
    }

    int channelRequests() const
    {
        return fx.session.emu.requestCount(QStringLiteral("createPorts"))
            + fx.session.emu.requestCount(QStringLiteral("ports"));
    }

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_cloudstream")); }
    void init() { QVERIFY(fx.signIn()); }
    void cleanup() { fx.session.emu.setPollTimeout(25000); }
    void cleanupTestCase() { fx.finish(); }

    // The channel's next request after the service ended a poll, or after
    // the connection came back, waits before the service takes it; the
    // other device stores a file in that gap. The file comes down within
    // two minutes without a run started by hand.
    void changeStoredWhileTheChannelIsRenewed_data()
    {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("the service ended the poll") << false;
        QTest::newRow("the connection came back") << true;
    }

    void changeStoredWhileTheChannelIsRenewed()
    {
        QFETCH(bool, reconnect);
        QuorvelEmulator& emu = fx.session.emu;
        const QString name = QStringLiteral("Gap%1").arg(reconnect ? 1 : 0);
        emu.makeFolder(fx.session.user, docs + name);
        QVERIFY(!emu.putFile(fx.session.user, docs + name + QStringLiteral("/keep.txt"), "kept").isEmpty());
        SyncFolder* folder = syncedLiveFolder(name);
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_COMPARE_WITH_TIMEOUT(emu.waitingPolls(), 1, 20000);

        if (!reconnect) {
            // The poll waiting now is ended by a change elsewhere; the next
            // one waits a second before the service ends it.
            emu.setPollTimeout(1000);
            const int before = channelRequests();
            emu.makeFolder(fx.session.user, docs + QStringLiteral("Elsewhere"));
            QTRY_VERIFY_WITH_TIMEOUT(channelRequests() > before && emu.waitingPolls() == 1, 20000);
        }
        // Whatever the client sends next on the channel (a new port or a poll
        // of the one it has) is taken by the service six seconds later.
        emu.delayNext(QStringLiteral("createPorts"), 1, 6000);
        emu.delayNext(QStringLiteral("ports"), 1, 6000);
        const int before = channelRequests();
        QSignalSpy finished(fx.controller, &SyncController::syncFinished);
        if (reconnect) {
            fx.reactions->onInternetConnectionDown();
            fx.reactions->onInternetConnectionUp();
        }
        QTRY_VERIFY_WITH_TIMEOUT(channelRequests() > before, 20000);
        if (reconnect) {
            // The run the return starts has listed the folder and ended.
            QVERIFY(EndToEndFixture::waitFor(finished, 5000));
            QTRY_VERIFY_WITH_TIMEOUT(idle(), 5000);
        }
        QVERIFY(cloud.insert(QStringLiteral("stored in the gap.txt"), "stored while the channel was renewed"));
        QElapsedTimer stored;
        stored.start();

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("stored in the gap.txt")),
                                  QByteArray("stored while the channel was renewed"), 120000);
        qInfo("on the disk %lld ms after it was stored", stored.elapsed());
        settle(folder);
    }

    // The other device adds a file every 200 ms to a subfolder while the
    // folder, whose top level takes two listing pages, each answered after
    // 400 ms, is listed by a run; the disk adds a file every second. Every
    // file is on both sides soon after its write, and the folder is not
    // listed over and over for the changes announced during its listing.
    void steadyStreamWhileAMultiPageFolderIsListed()
    {
        QuorvelEmulator& emu = fx.session.emu;
        const QString root = docs + QStringLiteral("Busy");
        emu.makeFolder(fx.session.user, root);
        emu.makeFolder(fx.session.user, root + QStringLiteral("/drop"));
        const int pageOverflow = SyncRemoteManager::pageSize + 40;
        for (int i = 0; i < pageOverflow; ++i) {
            QVERIFY(!emu.putFile(fx.session.user, root + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0')),
                                 QByteArray::number(i)).isEmpty());
        }
        SyncFolder* folder = syncedLiveFolder(QStringLiteral("Busy"));
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_COMPARE_WITH_TIMEOUT(emu.waitingPolls(), 1, 20000);

        emu.delayNext(QStringLiteral("queryFolder"), 100000, 400);
        auto clearDelays = qScopeGuard([&emu] { emu.clearFaults(); });
        const int listingsBefore = listingPages();
        const int streamMs = 20000;
        QMap<QString, qint64> written;      // path -> ms into the story
        QMap<QString, qint64> arrived;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(fx.controller->startSync());
        int next = 0;
        while (clock.elapsed() < streamMs) {
            const QString cloudFile = QStringLiteral("drop/s%1.txt").arg(next);
            QVERIFY(cloud.insert(cloudFile, "from the other device " + QByteArray::number(next)));
            written.insert(cloudFile, clock.elapsed());
            if (next % 5 == 0) {
                const QString diskFile = QStringLiteral("d%1.txt").arg(next);
                QVERIFY(disk.insert(diskFile, "from this disk " + QByteArray::number(next)));
                written.insert(diskFile, clock.elapsed());
            }
            ++next;
            const qint64 due = qint64(next) * 200;
            while (clock.elapsed() < due) {
                QTest::qWait(20);
                for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
                    if (arrived.contains(it.key()))
                        continue;
                    const bool onBoth = QFileInfo::exists(disk.at(it.key()))
                        && emu.fileContent(fx.session.user, cloud.at(it.key())) == disk.read(it.key());
                    if (onBoth)
                        arrived.insert(it.key(), clock.elapsed());
                }
            }
        }
        const int listings = listingPages() - listingsBefore;
        settle(folder, 120000);

        // Late arrivals: on both sides only once the stream had stopped.
        qint64 worst = 0;
        QStringList late;
        for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
            const qint64 took = arrived.value(it.key(), clock.elapsed()) - it.value();
            worst = qMax(worst, took);
            if (took > 15000)
                late << it.key();
        }
        qInfo("%d files written, slowest on both sides after %lld ms, %d listing pages asked for in %d s",
              written.size(), worst, listings, streamMs / 1000);
        QVERIFY2(late.isEmpty(), qPrintable(QStringLiteral("on both sides more than 15 s after the write: ")
                                            + late.join(QStringLiteral(", "))));
        // The run started here lists the top level (two pages) and the
        // subfolder; listings asked for again come at most every ten seconds.
        QVERIFY2(listings <= 12, qPrintable(QStringLiteral("%1 listing pages asked for").arg(listings)));
    }

    // A run's first listing of the folder (its root looked up by path) goes
    // out while this device's rename of a folder in it is on its way: the
    // service reads the listing before it carries out the rename (the
    // rename's answer waits 2 s), and the listing's answer comes 4 s later,
    // after the rename's. Compared then, the listing's old name renamed the
    // disk's folder back. The listing waits for the rename's answer instead.
    void listingDuringOwnFolderRename()
    {
        QuorvelEmulator& emu = fx.session.emu;
        const QString root = docs + QStringLiteral("Renamed");
        emu.makeFolder(fx.session.user, root + QStringLiteral("/old"));
        QVERIFY(!emu.putFile(fx.session.user, root + QStringLiteral("/old/in.txt"), "inside").isEmpty());
        SyncFolder* folder = syncedLiveFolder(QStringLiteral("Renamed"));
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);

        emu.delayNext(QStringLiteral("modifyFolder"), 1, 2000);
        emu.answerLateNext(QStringLiteral("folderpath"), 1, 4000);
        QVERIFY(disk.rename(QStringLiteral("old"), QStringLiteral("new")));
        // On the sync thread, in one turn: a run is queued for the folder
        // (asked for just before), then the disk's rename is reported and
        // goes out before the run takes the folder and lists it.
        SyncController* controller = fx.controller;
        const QString localRoot = folder->localPath();
        QMetaObject::invokeMethod(controller, [controller, folder, localRoot]() {
            controller->startSyncFolder(folder);
            controller->onLocalFolderChange(localRoot, LiveSyncMap{ { localRoot, 1 } });
        });
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("modifyFolder")) == 1, 20000);

        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("new/in.txt")), QByteArray("inside"));
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("old"))));
        QCOMPARE(emu.fileContent(fx.session.user, root + QStringLiteral("/new/in.txt")), QByteArray("inside"));
    }
};

QTEST_MAIN(TestCloudStream)
#include "tst_cloudstream.moc"
