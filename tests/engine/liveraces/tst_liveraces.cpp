// Live sync stories where both sides change within a second: the disk
// through the file watcher, the other device through the service, the
// client settling through its live path alone (no run is started by the
// test). Each ends with the three views equal, every version kept, and one
// more run with nothing to do.

#include "../endtoend/endtoendfixture.h"

#include <QtTest>

class TestLiveRaces : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fx;
    const QString docs = QStringLiteral("vmos://Documents/");

    // A live two-way folder holding the given files on both sides.
    SyncFolder* liveFolder(const QString& name, const QMap<QString, QByteArray>& files)
    {
        SyncFolder* folder = fx.addFolder(name, docs + name, true, SyncFolder::BidirectionalMode, 1);
        const LocalModifier disk = fx.local(folder);
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            if (it.key().endsWith(QLatin1Char('/')))
                disk.mkdir(it.key());
            else
                disk.insert(it.key(), it.value());
        }
        QSignalSpy finished(fx.controller, &SyncController::syncFinished);
        if (!fx.controller->startIndexFolders() || !EndToEndFixture::waitFor(finished, 60000))
            return nullptr;
        return folder;
    }

    bool idle() const { return fx.controller->state() == SyncController::Stopped; }

    // Waits until the three views agree and have stayed so, idle, for two
    // seconds (the watcher's delay and a poll of the change channel).
    bool settled(SyncFolder* folder, int timeoutMs = 60000)
    {
        QElapsedTimer since;
        QString last;
        return QTest::qWaitFor([&]() {
            const TreeView disk = EndToEndFixture::diskView(folder->localPath());
            const TreeView cloud = fx.cloudView(folder->cloudPath());
            const QString now = EndToEndFixture::describe(disk) + QLatin1Char('|')
                + EndToEndFixture::describe(cloud);
            if (disk != cloud || !idle() || now != last) {
                last = now;
                since.restart();
                return false;
            }
            return since.elapsed() > 2000;
        }, timeoutMs);
    }

    // The story's end: equal views, and a full run with nothing to do.
    void settle(SyncFolder* folder)
    {
        QVERIFY2(settled(folder), qPrintable(QStringLiteral("never settled\n disk: ")
                                             + EndToEndFixture::describe(EndToEndFixture::diskView(folder->localPath()))
                                             + QStringLiteral("\n cloud: ")
                                             + EndToEndFixture::describe(fx.cloudView(folder->cloudPath()))));
        COMPARE_THREE_VIEWS(fx, folder);
        QCOMPARE(fx.syncOnce(), 0);
        COMPARE_THREE_VIEWS(fx, folder);
    }

    // The next poll of the change channel waits four seconds before the
    // service takes it (a change elsewhere ends the poll that waits now):
    // what the other device does meanwhile is announced only after the
    // disk's change of the same file is on its way.
    bool announceLate()
    {
        QuorvelEmulator& emu = fx.session.emu;
        emu.delayNext(QStringLiteral("ports"), 1, 4000);
        const int polls = emu.requestCount(QStringLiteral("ports"));
        const QString elsewhere = docs + QStringLiteral("Elsewhere");
        emu.makeFolder(fx.session.user, elsewhere);
        if (emu.putFile(fx.session.user, elsewhere + QStringLiteral("/ping.txt"), QByteArray::number(polls)).isEmpty())
            return false;
        return QTest::qWaitFor([&]() { return emu.requestCount(QStringLiteral("ports")) > polls; }, 10000);
    }

    static QList<QByteArray> contents(const QString& root)
    {
        QList<QByteArray> all;
        QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all << file.readAll();
        }
        return all;
    }

    static QStringList conflictCopies(const TreeView& view)
    {
        QStringList names;
        for (const QString& path : view.keys()) {
            if (path.contains(QLatin1String(" (Conflicted from ")))
                names << path;
        }
        return names;
    }

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_liveraces")); }
    // A fresh home, database and controller for each story.
    void init() { QVERIFY(fx.signIn()); }
    void cleanupTestCase() { fx.finish(); }

    // The disk appends to a file and the other device saves it at once: the
    // change channel's download must not replace the disk's edit that the
    // watcher has not reported yet. Both versions survive; the disk's as a
    // conflict copy that goes up as well.
    void sameFileRaceKeepsBothVersions()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("SameFile"), { { QStringLiteral("f.txt"), "one\n" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QVERIFY(disk.append(QStringLiteral("f.txt"), "more\n"));
        QVERIFY(cloud.insert(QStringLiteral("f.txt"), "the other device's version\n"));

        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("f.txt")), QByteArray("the other device's version\n"));
        const TreeView view = EndToEndFixture::diskView(folder->localPath());
        QCOMPARE(conflictCopies(view).size(), 1);
        QCOMPARE(disk.read(conflictCopies(view).first()), QByteArray("one\nmore\n"));
    }

    // A new file made on the disk and, within the watcher's delay, a new
    // document of the same name saved by the other device: the change
    // channel announces the document before the watcher reports the file.
    // Neither version may go: the download must not fail and leave the
    // disk's file to go up over the other device's document later. Written
    // alike on both sides, the pair is simply recorded.
    void bothSidesMakeTheSameNewName_data()
    {
        QTest::addColumn<QByteArray>("mine");
        QTest::addColumn<QByteArray>("theirs");
        QTest::newRow("different bytes") << QByteArray("made here\n") << QByteArray("made on the other device\n");
        QTest::newRow("the same bytes") << QByteArray("alike\n") << QByteArray("alike\n");
    }

    void bothSidesMakeTheSameNewName()
    {
        QFETCH(QByteArray, mine);
        QFETCH(QByteArray, theirs);
        // A cloud folder of its own per row: the service outlives the rows.
        const QString name = QStringLiteral("NewName ") + QString::fromLatin1(QTest::currentDataTag());
        SyncFolder* folder = liveFolder(name, { { QStringLiteral("other.txt"), "other" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QVERIFY(disk.insert(QStringLiteral("n.txt"), mine));
        QVERIFY(cloud.insert(QStringLiteral("n.txt"), theirs));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("n.txt")), theirs);
        QCOMPARE(disk.read(QStringLiteral("n.txt")), theirs);
        const QStringList copies = conflictCopies(EndToEndFixture::diskView(folder->localPath()));
        if (mine == theirs) {
            QCOMPARE(copies, QStringList());
        } else {
            QCOMPARE(copies.size(), 1);
            QCOMPARE(disk.read(copies.first()), mine);
            QCOMPARE(cloud.read(copies.first()), mine);
        }
    }

    // The other device saves new bytes of a known file: they come down
    // through the change channel alone.
    void otherDevicesVersionComesDownLive()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("Versions"), { { QStringLiteral("v.txt"), "first" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
        const int runsBefore = fx.session.emu.requestCount(QStringLiteral("getFolderListing"));

        QVERIFY(cloud.insert(QStringLiteral("v.txt"), "second, from the other device"));
        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("v.txt")), QByteArray("second, from the other device"),
                                  30000);
        QVERIFY(settled(folder));
        // No listing was needed: the live path alone brought it.
        QCOMPARE(fx.session.emu.requestCount(QStringLiteral("getFolderListing")), runsBefore);
        settle(folder);
    }

    // Renamed and saved again on the other device between two polls: one
    // batch holds the rename and the new version of the same document.
    void renameAndNewVersionTogether()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("RenameSave"), { { QStringLiteral("a.txt"), "old bytes" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QVERIFY(cloud.rename(QStringLiteral("a.txt"), QStringLiteral("b.txt")));
        QVERIFY(cloud.insert(QStringLiteral("b.txt"), "new bytes under the new name"));

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("b.txt")), QByteArray("new bytes under the new name"),
                                  30000);
        settle(folder);
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("a.txt"))));
        QCOMPARE(EndToEndFixture::diskView(folder->localPath()).size(), 1);
    }

    // Removed on the disk while the other device saves a new version, whose
    // notification comes late: the removal must not take the version it
    // never saw. The new version comes down.
    void removalMeetsNewVersion()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("RemoveRace"), { { QStringLiteral("g.txt"), "known" },
                                                                        { QStringLiteral("h.txt"), "other" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QVERIFY(announceLate());
        QVERIFY(disk.remove(QStringLiteral("g.txt")));
        QTest::qWait(100);
        QVERIFY(cloud.insert(QStringLiteral("g.txt"), "new version from the other device"));

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("g.txt")), QByteArray("new version from the other device"),
                                  60000);
        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("g.txt")), QByteArray("new version from the other device"));
    }

    // The disk's edit goes up while the other device's new version of the
    // same file is not announced yet: the upload must not replace a version
    // this device never saw. The disk's edit becomes a conflict copy, the
    // other device's version takes the name.
    void uploadMeetsUnseenVersion()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("UploadRace"), { { QStringLiteral("u.txt"), "base\n" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QVERIFY(announceLate());
        QVERIFY(cloud.insert(QStringLiteral("u.txt"), "saved on the other device\n"));
        QVERIFY(disk.append(QStringLiteral("u.txt"), "edited here\n"));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("u.txt")), QByteArray("saved on the other device\n"));
        const TreeView view = EndToEndFixture::diskView(folder->localPath());
        QCOMPARE(conflictCopies(view).size(), 1);
        QCOMPARE(disk.read(conflictCopies(view).first()), QByteArray("base\nedited here\n"));
    }

    // A disk edit of a file that the other device renames 0.17 s later:
    // the edit lands under the new name, the old name does not come back.
    void diskEditMeetsCloudRename()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("EditRename"), { { QStringLiteral("e.txt"), "start\n" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QVERIFY(disk.append(QStringLiteral("e.txt"), "edited here\n"));
        QTest::qWait(170);
        QVERIFY(cloud.rename(QStringLiteral("e.txt"), QStringLiteral("renamed.txt")));

        settle(folder);
        QVERIFY(contents(folder->localPath()).contains(QByteArray("start\nedited here\n")));
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("e.txt"))));
    }

    // The same, with the rename arriving while the disk's edit is going
    // up: the rename cannot touch the file then, and must not be dropped.
    void cloudRenameDuringUpload()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("RenameUpload"), { { QStringLiteral("r.txt"), "start\n" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QuorvelEmulator& emu = fx.session.emu;
        const int uploads = emu.requestCount(QStringLiteral("upload"));
        emu.delayNext(QStringLiteral("upload"), 1, 2000);
        QVERIFY(disk.append(QStringLiteral("r.txt"), "edited here\n"));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("upload")) > uploads, 30000);
        QVERIFY(cloud.rename(QStringLiteral("r.txt"), QStringLiteral("renamed.txt")));

        settle(folder);
        QVERIFY(contents(folder->localPath()).contains(QByteArray("start\nedited here\n")));
    }

    // The other device edits a file next to a folder it renames: both come.
    void cloudEditNextToFolderRename()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("EditBeside"), { { QStringLiteral("x.txt"), "x1" },
                                                                        { QStringLiteral("d/"), QByteArray() },
                                                                        { QStringLiteral("d/in.txt"), "in" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QVERIFY(cloud.insert(QStringLiteral("x.txt"), "x2 from the other device"));
        QVERIFY(cloud.rename(QStringLiteral("d"), QStringLiteral("e")));

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("x.txt")), QByteArray("x2 from the other device"), 30000);
        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("e/in.txt")), QByteArray("in"));
    }

    // A folder removed on the disk while the other device adds files into
    // it and renames a subfolder: what the other device added comes down,
    // what the disk removed and the other device did not touch goes.
    void folderRemovalMeetsAdditions()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("RemoveAdd"),
                                        { { QStringLiteral("top/"), QByteArray() },
                                          { QStringLiteral("top/k1.txt"), "k1" },
                                          { QStringLiteral("top/k2.txt"), "k2" },
                                          { QStringLiteral("top/sub/"), QByteArray() },
                                          { QStringLiteral("top/sub/s.txt"), "s" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QVERIFY(disk.remove(QStringLiteral("top")));
        QTest::qWait(100);
        QVERIFY(cloud.insert(QStringLiteral("top/added1.txt"), "added one"));
        QVERIFY(cloud.insert(QStringLiteral("top/added2.txt"), "added two"));
        QVERIFY(cloud.rename(QStringLiteral("top/sub"), QStringLiteral("sub2")));

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("top/added1.txt")), QByteArray("added one"), 60000);
        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("top/added2.txt")), QByteArray("added two"));
        QVERIFY(cloud.read(QStringLiteral("top/k1.txt")).isEmpty());
        QVERIFY(cloud.read(QStringLiteral("top/k2.txt")).isEmpty());
    }

    // A synced folder removed on the disk and made again under the same
    // name with other content, within the watcher's delay: the watch of the
    // old folder is gone with it, and its parent still holds a folder of
    // that name, so nothing of the new folder was ever looked at. The new
    // content goes up (also deeper down), the removed file goes from the
    // cloud, and a later edit inside the new folder is seen too.
    void folderMadeAgainUnderTheSameName_data()
    {
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<bool>("deeper");
        QTest::newRow("at once") << 0 << false;
        QTest::newRow("after the removal was reported") << 150 << false;
        QTest::newRow("with a folder inside") << 150 << true;
    }

    void folderMadeAgainUnderTheSameName()
    {
        QFETCH(int, gapMs);
        QFETCH(bool, deeper);
        const QString name = QStringLiteral("Again ") + QString::fromLatin1(QTest::currentDataTag());
        SyncFolder* folder = liveFolder(name, { { QStringLiteral("Sub/"), QByteArray() },
                                                { QStringLiteral("Sub/old.txt"), "old content" },
                                                { QStringLiteral("top.txt"), "top" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QVERIFY(disk.remove(QStringLiteral("Sub")));
        QTest::qWait(gapMs);
        QVERIFY(disk.insert(QStringLiteral("Sub/notes.md"), "made again"));
        if (deeper)
            QVERIFY(disk.insert(QStringLiteral("Sub/inner/deep.txt"), "deep down"));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("Sub/notes.md")), QByteArray("made again"));
        QVERIFY(cloud.read(QStringLiteral("Sub/old.txt")).isEmpty());
        if (deeper)
            QCOMPARE(cloud.read(QStringLiteral("Sub/inner/deep.txt")), QByteArray("deep down"));

        QVERIFY(disk.insert(QStringLiteral("Sub/later.txt"), "edited later"));
        QVERIFY(settled(folder));
        QCOMPARE(cloud.read(QStringLiteral("Sub/later.txt")), QByteArray("edited later"));
    }

    // A file removed on the disk and written again under its name while
    // the cloud removal is still on its way: the look at its folder skips
    // the busy file, and once the removal is done the new file must still
    // go up (it stayed on the disk only).
    void fileMadeAgainWhileItsRemovalIsUnderWay()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("RemoveAgain"), { { QStringLiteral("d/"), QByteArray() },
                                                                         { QStringLiteral("d/g.txt"), "first" },
                                                                         { QStringLiteral("d/h.txt"), "other" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QuorvelEmulator& emu = fx.session.emu;
        const int removals = emu.requestCount(QStringLiteral("deleteDocument"));
        emu.delayNext(QStringLiteral("deleteDocument"), 1, 3000);
        QVERIFY(disk.remove(QStringLiteral("d/g.txt")));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("deleteDocument")) > removals, 30000);
        QVERIFY(disk.insert(QStringLiteral("d/g.txt"), "written again, longer"));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("d/g.txt")), QByteArray("written again, longer"));
    }

    // A folder removed on the disk, renamed by the other device a moment
    // later (the rename can no longer be made on the disk), and made again
    // on the disk under its old name: the new folder is new in the cloud,
    // and the renamed one is not left under a name the disk does not have.
    void folderMadeAgainWhileTheCloudRenamesIt()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("AgainRenamed"), { { QStringLiteral("A/"), QByteArray() },
                                                                          { QStringLiteral("A/old.txt"), "old" },
                                                                          { QStringLiteral("top.txt"), "top" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QVERIFY(disk.remove(QStringLiteral("A")));
        QVERIFY(cloud.rename(QStringLiteral("A"), QStringLiteral("B")));
        QTest::qWait(300);
        QVERIFY(disk.insert(QStringLiteral("A/notes.md"), "made again"));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("A/notes.md")), QByteArray("made again"));
        QCOMPARE(disk.read(QStringLiteral("A/notes.md")), QByteArray("made again"));
    }

    // A synced file removed on the disk and a folder with content made under
    // its name within the watcher's delay: the file goes from the cloud and
    // the folder with its content goes up.
    void fileBecomesFolderUnderTheSameName()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("FileToFolder"), { { QStringLiteral("n"), "a file" },
                                                                          { QStringLiteral("k.txt"), "kept" } });
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QVERIFY(disk.remove(QStringLiteral("n")));
        QVERIFY(disk.insert(QStringLiteral("n/inside.txt"), "now a folder"));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("n/inside.txt")), QByteArray("now a folder"));
    }

    // The client started again over a folder it knows: the start-up run
    // finds nothing to do, and the files it did not look at are watched
    // only through their folders. An edit in place (same size, another
    // content) must still go up, and so must one of a file the client
    // itself put there (a download).
    void editInPlaceAfterRestart()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("EditAfterRestart"),
                                        { { QStringLiteral("kept.txt"), "written before the restart" },
                                          { QStringLiteral("d/"), QByteArray() },
                                          { QStringLiteral("d/inner.txt"), "inner before" } });
        QVERIFY(folder);
        const QString local = folder->localPath();
        QVERIFY(fx.restart());
        folder = fx.folderAt(local);
        QVERIFY(folder);
        QSignalSpy finished(fx.controller, &SyncController::syncFinished);
        QVERIFY(fx.controller->startIndexFolders());
        QVERIFY(EndToEndFixture::waitFor(finished, 60000));
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QVERIFY(cloud.insert(QStringLiteral("d/came.txt"), "came down"));
        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("d/came.txt")), QByteArray("came down"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QVERIFY(disk.insert(QStringLiteral("kept.txt"), "WRITTEN AFTER THE RESTART"));
        QVERIFY(disk.insert(QStringLiteral("d/inner.txt"), "INNER AFTER"));
        QVERIFY(disk.insert(QStringLiteral("d/came.txt"), "CAME EDITED"));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("kept.txt")), QByteArray("WRITTEN AFTER THE RESTART"));
        QCOMPARE(cloud.read(QStringLiteral("d/inner.txt")), QByteArray("INNER AFTER"));
        QCOMPARE(cloud.read(QStringLiteral("d/came.txt")), QByteArray("CAME EDITED"));
    }
};

QTEST_MAIN(TestLiveRaces)
#include "tst_liveraces.moc"
