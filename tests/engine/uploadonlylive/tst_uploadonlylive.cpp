// An upload-only folder while the client runs: another device rewrites a
// file the user is working on. The mode never changes the disk: the user's
// file keeps its name and its bytes, the other device's version stays in
// the cloud under a conflict name, and the user's next saves go up under
// the file's own name. Nothing is lost on any route the update takes: the
// upload's check of the cloud, a refused rename of the other version and
// the wait for the folder's retry, a run that finds both versions. A new
// file written where another device has just made one is no different.
// What another device removes there (a folder, a file) goes back into the
// cloud within a minute.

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

    // A live upload-only folder (or one of another mode and sync method)
    // holding report.txt on both sides, synced, the client idle.
    SyncFolder* openFolder(const QString& name, int mode = SyncFolder::UploadMode, int method = 1)
    {
        if (!fx.signIn())
            return nullptr;
        SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true, mode, method);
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

    // Waits until the client is idle and the disk equals the cloud (without
    // its conflict copies in an upload-only folder), both for two seconds.
    bool sidesSettled(SyncFolder* folder, int timeoutMs = 90000)
    {
        QElapsedTimer since;
        since.start();
        return QTest::qWaitFor([&]() {
            TreeView cloud = fx.cloudView(folder->cloudPath());
            if (folder->folderMode() == SyncFolder::UploadMode)
                cloud = withoutConflictCopies(cloud);
            const bool there = fx.controller->state() == SyncController::Stopped
                && EndToEndFixture::diskView(folder->localPath()) == cloud;
            if (!there)
                since.restart();
            return there && since.elapsed() > 2000;
        }, timeoutMs);
    }

    QString describeSides(SyncFolder* folder) const
    {
        return QStringLiteral("\n disk: ") + EndToEndFixture::describe(EndToEndFixture::diskView(folder->localPath()))
            + QStringLiteral("\n cloud: ") + EndToEndFixture::describe(fx.cloudView(folder->cloudPath()));
    }

    // The contents of the cloud's files other than report.txt, sorted.
    QList<QByteArray> cloudVersionsBesideReport(SyncFolder* folder) const
    {
        QList<QByteArray> versions;
        const CloudModifier cloud = const_cast<EndToEndFixture&>(fx).cloud(folder);
        for (const QString& path : fx.cloudView(folder->cloudPath()).keys()) {
            if (path != report)
                versions << cloud.read(path);
        }
        std::sort(versions.begin(), versions.end());
        return versions;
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

    // A run meets an item another device renamed onto the name of a new
    // item the disk made meanwhile. The mode never changes the disk: both
    // disk items keep their names and bytes, the renamed cloud item takes
    // back the name the disk knows it by, and the disk's new item goes up
    // under its own name (a file) or is made there with what it holds (a
    // folder). The disk's new item used to step aside under a conflict
    // name, and the cloud's rename was carried out on the disk. The other
    // device may then store a new document under the old name: it steps
    // aside in the cloud under a conflict name, and the renamed item takes
    // its name back (the rename back was refused on every run, and the
    // folder never settled). Rows: the kinds of the renamed item and of the
    // disk's new one, the client running (the disk's folder made as the
    // rename is announced; the disk's file made as the rename happens, whose
    // upload finds the renamed document under its name: it used to step
    // aside under a conflict name, and the disk's old file was in the cloud
    // only under that name), and a document stored under the old name.
    void cloudItemRenamedOntoNewDiskItem_data()
    {
        QTest::addColumn<bool>("renamedFolder");
        QTest::addColumn<bool>("newFolder");
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("storedUnderOldName");
        QTest::newRow("a folder onto a new folder") << true << true << 0 << false;
        QTest::newRow("a folder onto a new file") << true << false << 0 << false;
        QTest::newRow("a file onto a new folder") << false << true << 0 << false;
        QTest::newRow("a folder onto a new folder, live") << true << true << 1 << false;
        QTest::newRow("a file onto a new file, then stored under the old name") << false << false << 0 << true;
        QTest::newRow("a folder onto a new folder, then a document under the old name") << true << true << 0 << true;
        QTest::newRow("a file onto a new file, live") << false << false << 1 << false;
    }

    void cloudItemRenamedOntoNewDiskItem()
    {
        QFETCH(bool, renamedFolder);
        QFETCH(bool, newFolder);
        QFETCH(int, method);
        QFETCH(bool, storedUnderOldName);
        QVERIFY(fx.signIn());
        const QString name = QStringLiteral("FolderOnto%1%2%3%4")
                                 .arg(int(renamedFolder)).arg(int(newFolder)).arg(method).arg(int(storedUnderOldName));
        SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true,
                                          SyncFolder::UploadMode, method);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        const QString synced = renamedFolder ? QStringLiteral("a") : QStringLiteral("a.txt");
        if (renamedFolder)
            QVERIFY(disk.insert(QStringLiteral("a/inside.txt"), "synced inside the folder\n"));
        else
            QVERIFY(disk.insert(synced, "a synced file\n"));
        QVERIFY(fx.syncOnce() > 0);
        QVERIFY(fx.syncOnce() >= 0);
        const TreeView before = EndToEndFixture::diskView(folder->localPath());

        QVERIFY(cloud.rename(synced, QStringLiteral("n")));
        if (newFolder)
            QVERIFY(disk.insert(QStringLiteral("n/mine.txt"), "made on the disk\n"));
        else
            QVERIFY(disk.insert(QStringLiteral("n"), "made on the disk\n"));
        const QByteArray theirs = "stored by the other device under the old name\n";
        if (storedUnderOldName)
            QVERIFY(cloud.insert(synced, theirs));
        TreeView expected = before;
        if (newFolder)
            expected.insert(QStringLiteral("n"), QStringLiteral("dir"));
        const QString mine = newFolder ? QStringLiteral("n/mine.txt") : QStringLiteral("n");
        expected.insert(mine, digestOf("made on the disk\n"));
        if (method == 1) {
            QVERIFY2(sidesSettled(folder), qPrintable(QStringLiteral("never settled") + describeSides(folder)));
        } else {
            for (int run = 0; run < 3; ++run)
                QVERIFY(fx.syncOnce() >= 0);
        }

        const TreeView onDisk = EndToEndFixture::diskView(folder->localPath());
        QVERIFY2(onDisk == expected, qPrintable(QStringLiteral("the disk changed") + describeSides(folder)));
        QVERIFY2(withoutConflictCopies(fx.cloudView(folder->cloudPath())) == onDisk, qPrintable(describeSides(folder)));
        QCOMPARE(cloudCopies(folder), storedUnderOldName ? QList<QByteArray>{ theirs } : QList<QByteArray>{});
        QCOMPARE(EndToEndFixture::databaseView(folder->snapshot()->folderId()),
                 EndToEndFixture::sizesOf(folder->localPath(), onDisk));
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(EndToEndFixture::diskView(folder->localPath()), expected);
    }

    // With the client running, another device renames report.txt away
    // (in case only, or to another name) and moves another synced file onto
    // the freed name, then the user saves report.txt. The save's check of
    // the cloud took the moved document for one this device knew (it does,
    // under its other name) and stored the save over it: that file's bytes
    // were in the cloud nowhere until a later run. The moved document takes
    // back its name first; the old version stays under the other device's
    // name.
    void savedWhileAnotherFileMovedOntoItsName_data()
    {
        QTest::addColumn<QString>("awayName");
        QTest::newRow("renamed in case only") << QStringLiteral("REPORT.TXT");
        QTest::newRow("renamed to another name") << QStringLiteral("old report.txt");
    }

    void savedWhileAnotherFileMovedOntoItsName()
    {
        QFETCH(QString, awayName);
        SyncFolder* folder = openFolder(QStringLiteral("MovedOnto%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' ')));
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        const QString notes = QStringLiteral(" lead and trail ");
        const QByteArray notesBytes = "another synced file\n";
        QVERIFY(disk.insert(notes, notesBytes));
        QVERIFY(QTest::qWaitFor([&]() { return cloud.read(notes) == notesBytes; }, 30000));
        QVERIFY(idle());

        const QByteArray mine = "saved on the disk\n";
        QVERIFY(cloud.rename(report, awayName));
        QVERIFY(cloud.rename(notes, report));
        QTest::qWait(1000);
        QVERIFY(disk.insert(report, mine));

        const auto held = [&]() {
            return cloud.read(report) == mine && cloud.read(notes) == notesBytes
                && cloud.read(awayName) == "the first version\n";
        };
        QVERIFY2(QTest::qWaitFor(held, 30000), qPrintable(describeSides(folder)));
        QVERIFY(idle());
        QCOMPARE(EndToEndFixture::diskView(folder->localPath()).keys(), (QStringList{ notes, report }));
        QCOMPARE(disk.read(report), mine);
        QCOMPARE(disk.read(notes), notesBytes);
        QCOMPARE(fx.syncOnce(), 0);
        QVERIFY2(held(), qPrintable(describeSides(folder)));
    }

    // The other device makes new.txt; the user writes a new.txt of his own
    // a moment later, before anything of the other device's came to this
    // folder. The rows know no document of that name, so the upload is of
    // a new file, which the service would store over the other device's.
    // Upload-only: that one steps aside in the cloud under a conflict name
    // and the disk is not touched. Two-way (its download held back so that
    // the user's file is written first): both versions end up on both
    // sides. Rows: live, written 0.5 s and 10 s later (the latter in
    // segments); a scheduled run whose listing was read before the other
    // device stored its document.
    void newFileWhereAnotherDeviceJustMadeOne_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QByteArray>("mine");
        const QByteArray small = "written on the disk\n";
        const QByteArray large = small + QByteArray(5000, 'd');
        const int up = SyncFolder::UploadMode;
        QTest::newRow("upload-only, live, 0.5 s later") << up << 1 << 500 << small;
        QTest::newRow("upload-only, live, 10 s later, in segments") << up << 1 << 10000 << large;
        QTest::newRow("upload-only, stored while a run lists") << up << 0 << -1 << small;
        QTest::newRow("two-way, live, its download late") << int(SyncFolder::BidirectionalMode) << 1 << 500 << small;
    }

    void newFileWhereAnotherDeviceJustMadeOne()
    {
        QFETCH(int, mode);
        QFETCH(int, method);
        QFETCH(int, delayMs);
        QFETCH(QByteArray, mine);
        SyncFolder* folder = openFolder(QStringLiteral("NewFile%1_%2_%3").arg(mode).arg(method).arg(delayMs), mode, method);
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QuorvelEmulator& emu = fx.session.emu;
        const QString name = QStringLiteral("new.txt");
        const QByteArray theirs = "made by the other device\n";
        QList<QByteArray> both{ mine, theirs };
        std::sort(both.begin(), both.end());

        if (delayMs >= 0) {
            if (mode == SyncFolder::BidirectionalMode)
                emu.delayNext(QStringLiteral("download"), 1, 6000);
            QVERIFY(cloud.insert(name, theirs));
            QTest::qWait(delayMs);
            QVERIFY(disk.insert(name, mine));
        } else {
            // The run's listing of the folder is read at once and answered
            // late; the other device stores its document in between.
            QVERIFY(disk.insert(name, mine));
            const int logged = emu.requests().size();
            const QByteArray rootId = folder->snapshot()->folderId().toUtf8();
            emu.answerLateNext(QStringLiteral("queryFolder"), 4, 3000);
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&]() {
                const QList<QuorvelEmulator::Request> log = emu.requests();
                for (int i = logged; i < log.size(); ++i) {
                    if (log.at(i).operation == QLatin1String("queryFolder") && log.at(i).body.contains(rootId)) {
                        poll.stop();
                        emu.clearFaults();
                        cloud.insert(name, theirs);
                        return;
                    }
                }
            });
            poll.start(10);
            QVERIFY(fx.syncOnce() > 0);
            QVERIFY(!poll.isActive());
        }

        const bool settled = sidesSettled(folder);
        const TreeView onDisk = EndToEndFixture::diskView(folder->localPath());
        QVERIFY2(settled, qPrintable(QStringLiteral("never settled") + describeSides(folder)));
        QVERIFY2(cloudVersionsBesideReport(folder) == both,
                 qPrintable(QStringLiteral("a version was lost") + describeSides(folder)));
        if (mode == SyncFolder::UploadMode) {
            QVERIFY2(onDisk.keys() == (QStringList{ name, report }), qPrintable(QStringLiteral("the disk changed") + describeSides(folder)));
            QCOMPARE(disk.read(name), mine);
            QCOMPARE(cloud.read(name), mine);
        } else {
            QVERIFY2(onDisk == fx.cloudView(folder->cloudPath()), qPrintable(describeSides(folder)));
        }
        QCOMPARE(EndToEndFixture::databaseView(folder->snapshot()->folderId()),
                 EndToEndFixture::sizesOf(folder->localPath(), onDisk));
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(EndToEndFixture::diskView(folder->localPath()), onDisk);
        QCOMPARE(cloudVersionsBesideReport(folder), both);
    }

    // The other device removes a folder or a file of the upload-only folder
    // while the client runs: all of it goes back into the cloud within a
    // minute, the folder with every file the disk holds in it, as the
    // client's start puts it back. (Live, the folder was made again empty
    // and a removed file was passed over until the next start.) Rows: the
    // folder Plans (with a folder of its own); Plans while the disk writes
    // new files into it; a file.
    void otherDeviceRemovesWhatTheDiskHolds_data()
    {
        QTest::addColumn<QString>("removed");
        QTest::addColumn<bool>("diskWrites");
        QTest::newRow("a folder") << QStringLiteral("Plans") << false;
        QTest::newRow("a folder the disk writes into") << QStringLiteral("Plans") << true;
        QTest::newRow("a file") << report << false;
    }

    void otherDeviceRemovesWhatTheDiskHolds()
    {
        QFETCH(QString, removed);
        QFETCH(bool, diskWrites);
        SyncFolder* folder = openFolder(QStringLiteral("Removed%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' ')));
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        QVERIFY(disk.insert(QStringLiteral("Plans/p1.txt"), "the first plan\n"));
        QVERIFY(disk.insert(QStringLiteral("Plans/p2.txt"), "the second plan\n"));
        QVERIFY(disk.insert(QStringLiteral("Plans/Later/p3.txt"), "a plan for later\n"));
        QVERIFY2(sidesSettled(folder), qPrintable(QStringLiteral("never settled") + describeSides(folder)));

        // The disk writes a new file into the folder every 300 ms, the
        // removal coming between the third and the fourth.
        int written = 0;
        QTimer writer;
        QObject::connect(&writer, &QTimer::timeout, [&]() {
            disk.insert(QStringLiteral("Plans/w%1.txt").arg(written), "written " + QByteArray::number(written));
            if (++written == 8)
                writer.stop();
        });
        if (diskWrites) {
            writer.start(300);
            QTRY_VERIFY_WITH_TIMEOUT(written >= 3, 5000);
        }
        QElapsedTimer clock;
        clock.start();
        QVERIFY(fx.cloud(folder).remove(removed));
        QVERIFY(!fx.cloudView(folder->cloudPath()).contains(removed));
        QTRY_VERIFY_WITH_TIMEOUT(!writer.isActive(), 10000);

        const bool settled = sidesSettled(folder, 60000);
        QVERIFY2(settled, qPrintable(QStringLiteral("not back within a minute") + describeSides(folder)));
        QVERIFY2(clock.elapsed() < 62000, qPrintable(QStringLiteral("back after %1 ms").arg(clock.elapsed())));
        const TreeView onDisk = EndToEndFixture::diskView(folder->localPath());
        QVERIFY(onDisk.contains(removed));
        QVERIFY(onDisk.contains(QStringLiteral("Plans/p1.txt")));
        QVERIFY(onDisk.contains(QStringLiteral("Plans/Later/p3.txt")));
        QCOMPARE(onDisk.contains(QStringLiteral("Plans/w7.txt")), diskWrites);
        QCOMPARE(fx.cloudView(folder->cloudPath()), onDisk);
        QCOMPARE(EndToEndFixture::databaseView(folder->snapshot()->folderId()),
                 EndToEndFixture::sizesOf(folder->localPath(), onDisk));
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(EndToEndFixture::diskView(folder->localPath()), onDisk);
        QCOMPARE(fx.cloudView(folder->cloudPath()), onDisk);
    }
};

QTEST_MAIN(TestUploadOnlyLive)
#include "tst_uploadonlylive.moc"
