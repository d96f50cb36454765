// An upload-only folder while the client runs: another device rewrites a
// file the user is working on. The mode never changes the disk: the user's
// file keeps its name and its bytes, the other device's version stays in
// the cloud under a conflict name, and the user's next saves go up under
// the file's own name. Nothing is lost on any route the update takes: the
// upload's check of the cloud, a refused rename of the other version and
// the wait for the folder's retry, a run that finds both versions.

#include "../endtoend/endtoendfixture.h"

#include <QtTest>

namespace {

bool isConflictCopy(const QString& path)
{
    return path.contains(QLatin1String(" (Conflicted from "));
}

// The cloud's view without its conflict copies: what the disk must equal.
TreeView withoutConflictCopies(const TreeView& view)
{
    TreeView kept;
    for (auto it = view.constBegin(); it != view.constEnd(); ++it) {
        if (!isConflictCopy(it.key()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

} // namespace

class TestUploadOnlyLive : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fx;
    const QString report = QStringLiteral("report.txt");

    // A live upload-only folder holding report.txt on both sides, synced,
    // the client idle.
    SyncFolder* openFolder(const QString& name)
    {
        if (!fx.signIn())
            return nullptr;
        SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true,
                                          SyncFolder::UploadMode, 1);
        if (!fx.local(folder).insert(report, "the first version\n") || fx.syncOnce() <= 0)
            return nullptr;
        return idle() ? folder : nullptr;
    }

    bool idle() const
    {
        return QTest::qWaitFor([this]() { return fx.controller->state() == SyncController::Stopped; }, 30000);
    }

    // The contents of the cloud's conflict copies, sorted.
    QList<QByteArray> cloudCopies(SyncFolder* folder) const
    {
        QList<QByteArray> copies;
        const CloudModifier cloud = const_cast<EndToEndFixture&>(fx).cloud(folder);
        for (const QString& path : fx.cloudView(folder->cloudPath()).keys()) {
            if (isConflictCopy(path))
                copies << cloud.read(path);
        }
        std::sort(copies.begin(), copies.end());
        return copies;
    }

    // Waits until the cloud holds `mine` under the file's name and the
    // other device's versions `theirs` as conflict copies, the client idle,
    // and both have stayed so for two seconds.
    bool settled(SyncFolder* folder, const QByteArray& mine, QList<QByteArray> theirs, int timeoutMs = 90000)
    {
        std::sort(theirs.begin(), theirs.end());
        const CloudModifier cloud = fx.cloud(folder);
        QElapsedTimer since;
        since.start();
        return QTest::qWaitFor([&]() {
            const bool there = cloud.read(report) == mine && cloudCopies(folder) == theirs
                && fx.controller->state() == SyncController::Stopped;
            if (!there)
                since.restart();
            return there && since.elapsed() > 2000;
        }, timeoutMs);
    }

    // The end of each step: the disk holds the user's file alone, under its
    // name, with the user's bytes; the cloud holds it and every version of
    // the other device; the rows describe the disk.
    void checkViews(SyncFolder* folder, const QByteArray& mine, QList<QByteArray> theirs)
    {
        const bool done = settled(folder, mine, theirs);
        const TreeView disk = EndToEndFixture::diskView(folder->localPath());
        const QString views = QStringLiteral("\n disk: ") + EndToEndFixture::describe(disk)
            + QStringLiteral("\n cloud: ") + EndToEndFixture::describe(fx.cloudView(folder->cloudPath()));
        QVERIFY2(disk.keys() == QStringList{report}, qPrintable(QStringLiteral("the disk changed") + views));
        QVERIFY2(done, qPrintable(QStringLiteral("never settled") + views));
        QCOMPARE(fx.local(folder).read(report), mine);
        QCOMPARE(withoutConflictCopies(fx.cloudView(folder->cloudPath())), disk);
        QCOMPARE(EndToEndFixture::databaseView(folder->snapshot()->folderId()),
                 EndToEndFixture::sizesOf(folder->localPath(), disk));
    }

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_uploadonlylive")); }
    void cleanupTestCase() { fx.finish(); }

    void otherDeviceRewritesWhileUserSaves_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::newRow("saved 0.5 s later") << 500;
        QTest::newRow("saved 10 s later") << 10000;
    }

    // The other device rewrites report.txt; the user saves it a moment
    // later, then again. Twice over: each of the other device's versions
    // is kept in the cloud, each of the user's saves takes the name.
    void otherDeviceRewritesWhileUserSaves()
    {
        QFETCH(int, delayMs);
        SyncFolder* folder = openFolder(QStringLiteral("Rewrites%1").arg(delayMs));
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QList<QByteArray> theirs;
        for (int round = 1; round <= 2; ++round) {
            theirs << QByteArray("the other device's version ") + QByteArray::number(round) + '\n';
            QVERIFY(cloud.insert(report, theirs.last()));
            QTest::qWait(delayMs);
            const QByteArray saved = QByteArray("the user's save ") + QByteArray::number(round) + '\n';
            QVERIFY(disk.insert(report, saved));
            checkViews(folder, saved, theirs);
            if (QTest::currentTestFailed())
                return;

            const QByteArray again = saved + "and saved again\n";
            QVERIFY(disk.insert(report, again));
            checkViews(folder, again, theirs);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(fx.syncOnce(), 0);
        checkViews(folder, disk.read(report), theirs);
    }

    // The other device stores its version while the user's save is on its
    // way up, after the upload's check of the cloud: the service would
    // store the upload over it. The announcement stops the upload, the
    // other version steps aside in the cloud, and the save goes up under
    // the file's name. Rows: in one request, and (above 2000 bytes) in
    // segments.
    void versionStoredDuringUpload_data()
    {
        QTest::addColumn<QByteArray>("mine");
        QTest::addColumn<QString>("operation");
        QTest::newRow("in one request") << QByteArray("the user's save\n") << QStringLiteral("upload");
        QTest::newRow("in segments") << QByteArray("the user's save\n") + QByteArray(5000, 'w')
                                     << QStringLiteral("uploadSegment");
    }

    void versionStoredDuringUpload()
    {
        QFETCH(QByteArray, mine);
        QFETCH(QString, operation);
        SyncFolder* folder = openFolder(QStringLiteral("DuringUpload%1").arg(operation));
        QVERIFY(folder);
        QuorvelEmulator& emu = fx.session.emu;
        const QByteArray theirs = "stored by the other device\n";
        const int uploads = emu.requestCount(operation);
        emu.delayNext(operation, 1, 8000);
        QVERIFY(fx.local(folder).insert(report, mine));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(operation) > uploads, 30000);
        QVERIFY(fx.cloud(folder).insert(report, theirs));

        checkViews(folder, mine, { theirs });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(fx.syncOnce(), 0);
    }

    // The service refuses the rename that moves the other device's version
    // aside; the user saves again before the folder's retry. That save must
    // not go up as a new file over the other version: both survive.
    void renameAsideRefusedThenSavedAgain()
    {
        SyncFolder* folder = openFolder(QStringLiteral("AsideRefused"));
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QuorvelEmulator& emu = fx.session.emu;
        const QByteArray theirs = "the other device's version\n";
        const int renames = emu.requestCount(QStringLiteral("renameDocument"));
        emu.failNext(QStringLiteral("renameDocument"), 1, 500);

        QVERIFY(cloud.insert(report, theirs));
        QTest::qWait(500);
        QVERIFY(disk.insert(report, "the user's save\n"));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("renameDocument")) > renames, 30000);
        QVERIFY(idle());
        QVERIFY(disk.insert(report, "the user's save, saved again before the retry\n"));

        checkViews(folder, "the user's save, saved again before the retry\n", { theirs });
        QCOMPARE(fx.syncOnce(), 0);
    }

    // The same with the client started after both sides changed: its first
    // run finds both versions, and the rename aside that begins its chain is
    // refused. A save while the folder waits for its retry meets the other
    // version again (the chain gave back the file's row as it was).
    void startUpChainRefusedThenSavedAgain()
    {
        SyncFolder* folder = openFolder(QStringLiteral("StartUpRefused"));
        QVERIFY(folder);
        const QString localPath = folder->localPath();
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QuorvelEmulator& emu = fx.session.emu;
        const QByteArray theirs = "the other device's version\n";

        fx.stop();
        QVERIFY(cloud.insert(report, theirs));
        QVERIFY(disk.insert(report, "the user's save while the client was stopped\n"));
        QVERIFY(fx.restart());
        folder = fx.folderAt(localPath);
        QVERIFY(folder);
        const int renames = emu.requestCount(QStringLiteral("renameDocument"));
        emu.failNext(QStringLiteral("renameDocument"), 1, 500);
        QVERIFY(fx.syncOnce() >= 0);
        QCOMPARE(emu.requestCount(QStringLiteral("renameDocument")), renames + 1);
        QCOMPARE(cloud.read(report), theirs);
        QVERIFY(disk.insert(report, "the user's save during the wait for the retry\n"));

        checkViews(folder, "the user's save during the wait for the retry\n", { theirs });
        QCOMPARE(fx.syncOnce(), 0);
    }

    // A run meets what the other device and the disk did meanwhile: the
    // other device renamed a.txt to n.txt, the disk made a new n.txt. The
    // disk keeps both files, names and bytes (its n.txt used to take a
    // conflict name); the renamed document takes back the name the disk
    // knows it by, and the disk's n.txt goes up under its name.
    void cloudRenameOntoNewDiskFile()
    {
        QVERIFY(fx.signIn());
        const QString written = QStringLiteral("n.txt");
        SyncFolder* folder = fx.addFolder(QStringLiteral("RenamedOnto"), QStringLiteral("vmos://Documents/RenamedOnto"),
                                          true, SyncFolder::UploadMode);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        const QByteArray old = "the first version\n";
        const QByteArray mine = "written on the disk\n";
        QVERIFY(disk.insert(QStringLiteral("a.txt"), old));
        QVERIFY(fx.syncOnce() > 0);
        QVERIFY(cloud.rename(QStringLiteral("a.txt"), QStringLiteral("n.txt")));
        QVERIFY(disk.insert(written, mine));
        for (int run = 0; run < 3; ++run)
            QVERIFY(fx.syncOnce() >= 0);
        QCOMPARE(fx.syncOnce(), 0);

        const TreeView onDisk = EndToEndFixture::diskView(folder->localPath());
        const TreeView inCloud = fx.cloudView(folder->cloudPath());
        const QString views = QStringLiteral("disk: ") + EndToEndFixture::describe(onDisk)
            + QStringLiteral("\n cloud: ") + EndToEndFixture::describe(inCloud);
        QVERIFY2(onDisk.keys() == (QStringList{ QStringLiteral("a.txt"), written }), qPrintable(views));
        QCOMPARE(disk.read(QStringLiteral("a.txt")), old);
        QCOMPARE(disk.read(written), mine);
        QVERIFY2(inCloud == onDisk, qPrintable(views));
        QCOMPARE(EndToEndFixture::databaseView(folder->snapshot()->folderId()),
                 EndToEndFixture::sizesOf(folder->localPath(), onDisk));
    }
};

QTEST_MAIN(TestUploadOnlyLive)
#include "tst_uploadonlylive.moc"
