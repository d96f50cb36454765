#include "../endtoend/endtoendfixture.h"

#include "records/syncfolder/filewatcher.h"
#include "records/syncfolder/snapshot.h"

#include <QtTest>

// A live-sync folder's first run brings down a few thousand files while its
// watcher is paused for the downloads. What the watcher keeps for handing
// over, and the file-system checks it makes per notification, must not grow
// with the number of files already downloaded: each download cost one
// check per path kept so far, and a large first sync took hours. Nor may
// the snapshot lookups of each download walk the folder the files go into.
class TestLiveDownloads : public QObject
{
    Q_OBJECT

    EndToEndFixture fx;

    // An index held is held for good; one seen while the sync thread is in
    // the middle of a lookup goes a moment later.
    static bool indexesFreed()
    {
        return QTest::qWaitFor([]() { return SnapshotEntry::nameIndexesHeld() == 0; }, 3000);
    }

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_livedownloads")); }
    void init() { QVERIFY(fx.signIn()); }
    void cleanupTestCase() { fx.finish(); }

    void watcherCostStaysFlatOverManyDownloads()
    {
        const int files = 2000;
        const QString docs = QStringLiteral("vmos://Documents/");
        SyncFolder* folder = fx.addFolder(QStringLiteral("Live"), docs + QStringLiteral("Live"), true,
                                          SyncFolder::BidirectionalMode, 1);
        const CloudModifier cloud = fx.cloud(folder);
        // Most in the root, some in two sub-folders.
        for (int i = 0; i < files; ++i) {
            const QString folderPart = i % 4 == 1 ? QStringLiteral("a/") : i % 4 == 3 ? QStringLiteral("b/c/")
                                                                                 : QString();
            QVERIFY(cloud.insert(folderPart + QStringLiteral("f%1.txt").arg(i),
                                 patternBytes(100 + i % 300, char('a' + i % 20))));
        }

        const quint64 visitedBefore = SnapshotEntry::childrenVisited();
        QVERIFY(fx.syncOnce(600000) >= files);
        QVERIFY(fx.waitForSyncThread());
        const quint64 visited = SnapshotEntry::childrenVisited() - visitedBefore;
        qWarning().noquote() << visited << "snapshot children looked at by lookups during the run";
        // Each download looks its file up a few times; a walk of the folder
        // per lookup gave hundreds of children per lookup here.
        QVERIFY2(visited <= quint64(40) * files, qPrintable(QString::number(visited)));
        // The name indexes that made that so are freed with the run's end
        // (or with a live change handled after it: the disk's own reports
        // of the downloads may come a moment late).
        QVERIFY(indexesFreed());
        COMPARE_THREE_VIEWS(fx, folder);
        QVERIFY(fx.waitForSyncThread());

        FileWatcher* watcher = folder->fileWatcher();
        QVERIFY(watcher);
        const FileWatcher::Counts counts = watcher->counts();
        const QString seen = QStringLiteral("%1 notifications, %2 checks, at most %3 paths kept")
                                     .arg(counts.notifications).arg(counts.pathChecks).arg(counts.mostKept);
        qWarning().noquote() << seen;
        // The downloads were seen at all (else nothing here is shown) ...
        QVERIFY2(counts.notifications >= files / 2, qPrintable(seen));
        // ... what waits for the hand-over is bounded by the folders
        // touched, not the files written ...
        QVERIFY2(counts.mostKept <= FileWatcher::keptFilesWhilePaused + 16, qPrintable(seen));
        // ... and a notification costs a few checks, not one per path kept.
        QVERIFY2(counts.pathChecks <= 4 * counts.notifications, qPrintable(seen));

        // A second run finds nothing to do.
        QCOMPARE(fx.syncOnce(), 0);
        QVERIFY(indexesFreed());
    }
};

QTEST_GUILESS_MAIN(TestLiveDownloads)
#include "tst_livedownloads.moc"
