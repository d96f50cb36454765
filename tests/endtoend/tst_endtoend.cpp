// Sync stories through the real controller on its own thread against the
// emulated service: change the disk and the cloud, sync, compare the disk,
// the cloud and the database rows, sync again and expect nothing to do.

#include "endtoendfixture.h"

#include <QtTest>

class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fx;
    const QString docs = QStringLiteral("vmos://Documents/");

    // Every story ends like this: the views agree, and one more run plans
    // nothing.
    void settle(SyncFolder* folder)
    {
        COMPARE_THREE_VIEWS(fx, folder);
        QCOMPARE(fx.syncOnce(), 0);
        COMPARE_THREE_VIEWS(fx, folder);
    }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void signInAndFirstIndexing();
    void firstSyncBothWays();
    void cloudRootMadeWhenMissing();
};

void TestEndToEnd::initTestCase()
{
    QVERIFY(fx.start("tst_endtoend"));
}

void TestEndToEnd::init()
{
    QVERIFY(fx.signIn());
}

void TestEndToEnd::cleanupTestCase()
{
    fx.finish();
}

void TestEndToEnd::signInAndFirstIndexing()
{
    // A user without a row is new: the row is written, the device has no
    // name yet, and the default folder exists on disk and in the list.
    QVERIFY(fx.firstLogin);
    QCOMPARE(fx.user->folderCount(), 1);
    SyncFolder* standard = fx.user->folderAt(0);
    QVERIFY(standard->isQuorvelFolder());
    QVERIFY(QFileInfo(standard->localPath()).isDir());

    // The first indexing of the automatic folders makes the default
    // folder's cloud side and ends.
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(finished.wait(60000));
    QVERIFY(!fx.session.emu.folderId(fx.session.user, standard->cloudPath()).isEmpty());
    QCOMPARE(standard->status(), 4);
    QCOMPARE(standard->syncState(), 6);
    settle(standard);
}

void TestEndToEnd::firstSyncBothWays()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Both"), docs + QStringLiteral("Both"));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    // Local-only and cloud-only items, nested, at the multipart limit and
    // one byte past it, and one over a segment.
    QVERIFY(disk.insert(QStringLiteral("local.txt"), "from the disk"));
    QVERIFY(disk.insert(QStringLiteral("l1/l2/deep.bin"), patternBytes(2000)));
    QVERIFY(disk.insert(QStringLiteral("l1/edge.bin"), patternBytes(2001, 'b')));
    QVERIFY(disk.mkdir(QStringLiteral("emptyLocal")));
    QVERIFY(disk.insert(QStringLiteral("big.bin"), patternBytes(1024 * 1024 + 17, 'c')));
    QVERIFY(cloud.insert(QStringLiteral("cloud.txt"), "from the cloud"));
    QVERIFY(cloud.insert(QStringLiteral("c1/c2/deep.bin"), patternBytes(2001, 'd')));
    QVERIFY(cloud.insert(QStringLiteral("c1/edge.bin"), patternBytes(2000, 'e')));
    QVERIFY(cloud.mkdir(QStringLiteral("emptyCloud")));
    QVERIFY(cloud.insert(QStringLiteral("cbig.bin"), patternBytes(1024 * 1024 + 5, 'f')));

    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(cloud.read(QStringLiteral("big.bin")), patternBytes(1024 * 1024 + 17, 'c'));
    QCOMPARE(disk.read(QStringLiteral("c1/c2/deep.bin")), patternBytes(2001, 'd'));
    settle(folder);
}

void TestEndToEnd::cloudRootMadeWhenMissing()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Fresh"), docs + QStringLiteral("New/Fresh"),
                                      false);
    QVERIFY(fx.local(folder).insert(QStringLiteral("a.txt"), "a"));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(!fx.session.emu.folderId(fx.session.user, folder->cloudPath()).isEmpty());
    settle(folder);
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
