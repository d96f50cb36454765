// Live sync stories where both sides change within a second: the disk
// through the file watcher, the other device through the service, the
// client settling through its live path alone (no run is started by the
// test). Each ends with the three views equal, every version kept, and one
// more run with nothing to do.

#include "../endtoend/endtoendfixture.h"

#include "foundation/utils/trashcan.h"

#include <QScopeGuard>
#include <QtTest>

#include <atomic>

class TestLiveRaces : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fx;
    const QString docs = QStringLiteral("vmos://Documents/");

    // A live folder (two-way unless told) holding the given files on both
    // sides.
    SyncFolder* liveFolder(const QString& name, const QMap<QString, QByteArray>& files,
                           int mode = SyncFolder::BidirectionalMode)
    {
        SyncFolder* folder = fx.addFolder(name, docs + name, true, mode, 1);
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

    // The opening of most stories: a live folder with its first files,
    // synced, both sides at hand, and the client idle.
    struct Story
    {
        SyncFolder* folder = nullptr;
        LocalModifier disk;
        CloudModifier cloud;
    };
    bool openStory(const QString& name, const QMap<QString, QByteArray>& files, Story* story,
                   int mode = SyncFolder::BidirectionalMode)
    {
        SyncFolder* folder = liveFolder(name, files, mode);
        if (!folder)
            return false;
        *story = Story{folder, fx.local(folder), fx.cloud(folder)};
        return QTest::qWaitFor([this]() { return idle(); }, 30000);
    }

    // Holds the service's answer to the next request of the operation for
    // holdMs, does what sends that request, and waits until it has come.
    bool holdNext(const QString& operation, int holdMs, const std::function<bool()>& send)
    {
        QuorvelEmulator& emu = fx.session.emu;
        const int before = emu.requestCount(operation);
        emu.delayNext(operation, 1, holdMs);
        return send() && QTest::qWaitFor([&] { return emu.requestCount(operation) > before; }, 30000);
    }

    // Waits until the three views agree and have stayed so, idle, for two
    // seconds (the watcher's delay and a poll of the change channel).
    bool settled(SyncFolder* folder, int timeoutMs = 60000) { return fx.settledLive(folder, timeoutMs); }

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
    bool announceLate(int holdMs = 4000)
    {
        QuorvelEmulator& emu = fx.session.emu;
        emu.delayNext(QStringLiteral("ports"), 1, holdMs);
        const int polls = emu.requestCount(QStringLiteral("ports"));
        const QString elsewhere = docs + QStringLiteral("Elsewhere");
        emu.makeFolder(fx.session.user, elsewhere);
        if (emu.putFile(fx.session.user, elsewhere + QStringLiteral("/ping.txt"), QByteArray::number(polls)).isEmpty())
            return false;
        return QTest::qWaitFor([&]() { return emu.requestCount(QStringLiteral("ports")) > polls; }, 10000);
    }

    // The disk's watcher reports the folder's root again, `times` times,
    // each handed to the sync thread once the one before is done.
    void reportAgain(SyncFolder* folder, int times)
    {
        const QString root = folder->localPath();
        SyncController* controller = fx.controller;
        for (int report = 0; report < times; ++report) {
            QMetaObject::invokeMethod(controller, [controller, root] {
                controller->onLocalFolderChange(root, LiveSyncMap{ { root, 1 } });
            });
            QVERIFY(fx.waitForSyncThread());
            QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
        }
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
        Story story;
        QVERIFY(openStory(QStringLiteral("SameFile"), { { QStringLiteral("f.txt"), "one\n" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(disk.append(QStringLiteral("f.txt"), "more\n"));
        QVERIFY(cloud.insert(QStringLiteral("f.txt"), "the other device's version\n"));

        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("f.txt")), QByteArray("the other device's version\n"));
        const TreeView view = EndToEndFixture::diskView(folder->localPath());
        QCOMPARE(conflictCopies(view).size(), 1);
        QCOMPARE(disk.read(conflictCopies(view).first()), QByteArray("one\nmore\n"));
    }

    // A new file made on the disk and, within the watcher's delay, a new
    // document of the same name saved by the other device. Announced at
    // once, the document comes before the watcher reports the file: the
    // download must not fail and leave the disk's file to go up over it
    // later. Announced late, the new file's upload comes first and must not
    // replace a document this device never saw. Either way the other
    // device's takes the name and the disk's goes up as a conflict copy;
    // written alike on both sides, the pair is simply recorded.
    void bothSidesMakeTheSameNewName_data()
    {
        QTest::addColumn<QByteArray>("mine");
        QTest::addColumn<QByteArray>("theirs");
        QTest::addColumn<bool>("late");
        QTest::newRow("different bytes") << QByteArray("made here\n") << QByteArray("made on the other device\n")
                                         << false;
        QTest::newRow("the same bytes") << QByteArray("alike\n") << QByteArray("alike\n") << false;
        QTest::newRow("different bytes, announced late")
            << QByteArray("made here\n") << QByteArray("stored by the other device\n") << true;
        QTest::newRow("the same bytes, announced late") << QByteArray("alike\n") << QByteArray("alike\n") << true;
    }

    void bothSidesMakeTheSameNewName()
    {
        QFETCH(QByteArray, mine);
        QFETCH(QByteArray, theirs);
        QFETCH(bool, late);
        // A cloud folder of its own per row: the service outlives the rows.
        const QString name = QStringLiteral("NewName ") + QString::fromLatin1(QTest::currentDataTag());
        Story story;
        QVERIFY(openStory(name, { { QStringLiteral("other.txt"), "other" } }, &story));
        const auto& [folder, disk, cloud] = story;

        if (late) {
            QVERIFY(announceLate());
            QVERIFY(cloud.insert(QStringLiteral("n.txt"), theirs));
            QVERIFY(disk.insert(QStringLiteral("n.txt"), mine));
        } else {
            QVERIFY(disk.insert(QStringLiteral("n.txt"), mine));
            QVERIFY(cloud.insert(QStringLiteral("n.txt"), theirs));
        }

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
        Story story;
        QVERIFY(openStory(QStringLiteral("Versions"), { { QStringLiteral("v.txt"), "first" } }, &story));
        const auto& [folder, disk, cloud] = story;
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
        Story story;
        QVERIFY(openStory(QStringLiteral("RenameSave"), { { QStringLiteral("a.txt"), "old bytes" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(cloud.rename(QStringLiteral("a.txt"), QStringLiteral("b.txt")));
        QVERIFY(cloud.insert(QStringLiteral("b.txt"), "new bytes under the new name"));

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("b.txt")), QByteArray("new bytes under the new name"),
                                  30000);
        settle(folder);
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("a.txt"))));
        QCOMPARE(EndToEndFixture::diskView(folder->localPath()).size(), 1);
    }

    // Found by the live soak (seed 104): the other device saves a new file
    // and renames it a moment later; one batch of the change channel holds
    // both. The rename found no entry yet (the download was still to be
    // planned) and was dropped: the file came down under its first name,
    // and stayed so on the disk only.
    void newCloudFileRenamedInTheSameBatch()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("AddRename"), { { QStringLiteral("data.dat"), "the disk's" } }, &story));
        const auto& [folder, disk, cloud] = story;
        QVERIFY(cloud.mkdir(QStringLiteral("x")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(disk.at(QStringLiteral("x"))).isDir(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        QVERIFY(announceLate());
        QVERIFY(cloud.insert(QStringLiteral("x/a.txt"), "made on the other device"));
        QVERIFY(cloud.rename(QStringLiteral("x/a.txt"), QStringLiteral("data.dat")));

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("x/data.dat")), QByteArray("made on the other device"),
                                  30000);
        settle(folder);
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("x/a.txt"))));
        QCOMPARE(disk.read(QStringLiteral("data.dat")), QByteArray("the disk's"));
    }

    // Found by the live soak (seeds 650, 690): the other device renames or
    // removes a new file while it comes down here. The new file's entry
    // holds no document id until its download ends, so the change found
    // none and was dropped: the file came down under its first name (or
    // at all), and stayed so on the disk only.
    void newCloudFileChangedDuringItsDownload_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("renamed") << false;
        QTest::newRow("removed") << true;
    }

    void newCloudFileChangedDuringItsDownload()
    {
        QFETCH(bool, removed);
        Story story;
        QVERIFY(openStory(QStringLiteral("ChangedMidDownload%1").arg(removed),
                          { { QStringLiteral("x/"), QByteArray() }, { QStringLiteral("x/k.txt"), "k" } }, &story));
        const auto& [folder, disk, cloud] = story;

        // The answer is on its way, slowly: the change comes while the
        // bytes still arrive.
        QuorvelEmulator& emu = fx.session.emu;
        const int downloads = emu.requestCount(QStringLiteral("download"));
        const QByteArray made(700000, 'u');
        emu.paceNext(QStringLiteral("download"), 1, 1000);
        QVERIFY(cloud.insert(QStringLiteral("x/Ünïcode é.txt"), made));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("download")) > downloads, 30000);
        if (removed)
            QVERIFY(cloud.remove(QStringLiteral("x/Ünïcode é.txt")));
        else
            QVERIFY(cloud.rename(QStringLiteral("x/Ünïcode é.txt"), QStringLiteral("data.dat")));

        settle(folder);
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("x/Ünïcode é.txt"))));
        if (!removed)
            QCOMPARE(disk.read(QStringLiteral("x/data.dat")), made);
    }

    // Removed on the disk while the other device saves a new version, whose
    // notification comes late: the removal must not take the version it
    // never saw. The new version comes down.
    void removalMeetsNewVersion()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("RemoveRace"), { { QStringLiteral("g.txt"), "known" },
                                                          { QStringLiteral("h.txt"), "other" } }, &story));
        const auto& [folder, disk, cloud] = story;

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
        Story story;
        QVERIFY(openStory(QStringLiteral("UploadRace"), { { QStringLiteral("u.txt"), "base\n" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(announceLate());
        QVERIFY(cloud.insert(QStringLiteral("u.txt"), "saved on the other device\n"));
        QVERIFY(disk.append(QStringLiteral("u.txt"), "edited here\n"));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("u.txt")), QByteArray("saved on the other device\n"));
        const TreeView view = EndToEndFixture::diskView(folder->localPath());
        QCOMPARE(conflictCopies(view).size(), 1);
        QCOMPARE(disk.read(conflictCopies(view).first()), QByteArray("base\nedited here\n"));
    }

    // Found by the live soak (seed 20963): the disk's new version goes up,
    // and the other device, which never saw it, removes the file a moment
    // after it is stored. One answer of the change channel then holds this
    // device's own addition and the other's removal of the same document;
    // the removal was dropped as a repeat of the waiting addition, and the
    // file stayed on the disk and nowhere in the cloud while the folder was
    // shown synced. The removal is taken: the disk's file is the version
    // the last sync stored, so it goes, into the trash.
    void ownUploadRemovedInTheSameAnswer()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("RemovedAfterUpload"),
                          { { QStringLiteral("u.txt"), "base\n" }, { QStringLiteral("other.txt"), "other" } }, &story));
        const auto& [folder, disk, cloud] = story;
        const QByteArray mine = "edited here, removed there " + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n';

        QVERIFY(announceLate(15000));
        QuorvelEmulator& emu = fx.session.emu;
        const int polls = emu.requestCount(QStringLiteral("ports"));
        QVERIFY(disk.insert(QStringLiteral("u.txt"), mine));
        QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("u.txt")), mine, 12000);
        QVERIFY(cloud.remove(QStringLiteral("u.txt")));
        // Both in the one answer still held.
        QCOMPARE(emu.requestCount(QStringLiteral("ports")), polls);

        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(disk.at(QStringLiteral("u.txt"))), 40000);
        settle(folder);
        QVERIFY(!fx.cloudView(folder->cloudPath()).contains(QStringLiteral("u.txt")));
        QVERIFY(contents(Trashcan::homeTrashPath() + QStringLiteral("/files")).contains(mine));
    }

    // The other device stores its version while the disk's is on its way
    // up, after the upload's check of the cloud: the service stores an
    // upload over whatever the name holds then. The change channel's
    // announcement stops the upload still going, and the disk's version
    // steps aside as a conflict copy. Rows: a known file's new version and
    // a new file, in one request or (above 2000 bytes) in segments.
    void versionStoredDuringUpload_data()
    {
        QTest::addColumn<bool>("known");
        QTest::addColumn<QByteArray>("mine");
        QTest::addColumn<QString>("operation");
        const QByteArray big = QByteArray("written here\n") + QByteArray(5000, 'w');
        QTest::newRow("known file") << true << QByteArray("written here\n") << QStringLiteral("upload");
        QTest::newRow("new file") << false << QByteArray("written here\n") << QStringLiteral("upload");
        QTest::newRow("known file in segments") << true << big << QStringLiteral("uploadSegment");
        QTest::newRow("new file in segments") << false << big << QStringLiteral("uploadSegment");
    }

    void versionStoredDuringUpload()
    {
        QFETCH(bool, known);
        QFETCH(QByteArray, mine);
        QFETCH(QString, operation);
        const QString name = QStringLiteral("DuringUpload ") + QString::fromLatin1(QTest::currentDataTag());
        QMap<QString, QByteArray> files{ { QStringLiteral("other.txt"), "other" } };
        if (known)
            files.insert(QStringLiteral("w.txt"), "base\n");
        Story story;
        QVERIFY(openStory(name, files, &story));
        const auto& [folder, disk, cloud] = story;

        // The upload reaches the service and is held there for eight
        // seconds before it is stored.
        QuorvelEmulator& emu = fx.session.emu;
        const int uploads = emu.requestCount(operation);
        emu.delayNext(operation, 1, 8000);
        QVERIFY(disk.insert(QStringLiteral("w.txt"), mine));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(operation) > uploads, 30000);
        QVERIFY(cloud.insert(QStringLiteral("w.txt"), "stored by the other device\n"));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("w.txt")), QByteArray("stored by the other device\n"));
        QCOMPARE(disk.read(QStringLiteral("w.txt")), QByteArray("stored by the other device\n"));
        const QStringList copies = conflictCopies(EndToEndFixture::diskView(folder->localPath()));
        QCOMPARE(copies.size(), 1);
        QCOMPARE(disk.read(copies.first()), mine);
        QCOMPARE(cloud.read(copies.first()), mine);
    }

    // Found by the live soak (1 round in 96): the disk renames a file, and
    // the other device saves a new version of it a moment before that
    // rename reaches the service. The version's announcement, which names
    // the file as it was when it was stored, came after the rename had gone
    // up: its name was taken for a rename by the other device and carried
    // out on the disk, which went back to the old name while the cloud kept
    // the new one, until a restart. It is older than this device's rename:
    // the new version comes down under the new name. Two-way folder.
    void diskRenameMeetsCloudEditAnnouncedAfterIt()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("RenameMeetsEdit"),
                          { { QStringLiteral("a.txt"), "the version both sides hold" } }, &story));
        const auto& [folder, disk, cloud] = story;
        QuorvelEmulator& emu = fx.session.emu;
        const QByteArray theirs = "the other device's version";
        const int renames = emu.requestCount(QStringLiteral("renameDocument"));

        // The version is stored now and announced four seconds later; the
        // disk's rename reaches the service in between.
        QVERIFY(announceLate());
        QVERIFY(cloud.insert(QStringLiteral("a.txt"), theirs));
        QVERIFY(disk.rename(QStringLiteral("a.txt"), QStringLiteral("b.txt")));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("renameDocument")) > renames, 10000);

        settle(folder);
        const TreeView onDisk = EndToEndFixture::diskView(folder->localPath());
        QVERIFY2(onDisk.keys() == QStringList{ QStringLiteral("b.txt") }, qPrintable(EndToEndFixture::describe(onDisk)));
        QCOMPARE(disk.read(QStringLiteral("b.txt")), theirs);

        // Once the rename has come back on the channel, the other device's
        // own renames of the file are carried out again at once.
        QVERIFY(cloud.rename(QStringLiteral("b.txt"), QStringLiteral("c.txt")));
        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("c.txt")), theirs, 10000);
        settle(folder);
    }

    // A disk edit of a file that the other device renames 0.17 s later:
    // the edit lands under the new name, the old name does not come back.
    void diskEditMeetsCloudRename()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("EditRename"), { { QStringLiteral("e.txt"), "start\n" } }, &story));
        const auto& [folder, disk, cloud] = story;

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
        Story story;
        QVERIFY(openStory(QStringLiteral("RenameUpload"), { { QStringLiteral("r.txt"), "start\n" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QuorvelEmulator& emu = fx.session.emu;
        const int uploads = emu.requestCount(QStringLiteral("upload"));
        emu.delayNext(QStringLiteral("upload"), 1, 2000);
        QVERIFY(disk.append(QStringLiteral("r.txt"), "edited here\n"));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("upload")) > uploads, 30000);
        QVERIFY(cloud.rename(QStringLiteral("r.txt"), QStringLiteral("renamed.txt")));

        settle(folder);
        QVERIFY(contents(folder->localPath()).contains(QByteArray("start\nedited here\n")));
    }

    // Found by the live soak (seed 38): the disk moves a file out of its
    // folder while the other device renames it in place and then saves a
    // new document under the old name. The rename could not be carried out
    // on the disk (the file was gone), the entry kept the old name, and the
    // new document was taken for a new version of it: the renamed document
    // was known to nobody and never came down.
    void diskMoveMeetsCloudRenameAndNewFile()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("MoveRename"), { { QStringLiteral("x/"), QByteArray() },
                                                          { QStringLiteral("x/notes.md"), "first notes" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(disk.rename(QStringLiteral("x/notes.md"), QStringLiteral("notes.md")));
        QTest::qWait(20);
        QVERIFY(cloud.rename(QStringLiteral("x/notes.md"), QStringLiteral("NOTES.MD")));
        QTest::qWait(600);
        QVERIFY(cloud.insert(QStringLiteral("x/notes.md"), "second notes, from the other device"));

        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("x/notes.md")), QByteArray("second notes, from the other device"));
        QVERIFY(contents(folder->localPath()).contains(QByteArray("first notes")));
    }

    // Found by the live soak (seed 266): the disk makes a new file while the
    // other device renames another file of the folder to the same name. The
    // rename could not be carried out on the disk (the name was taken) and
    // was tried again at every run, for ever: the old name stayed on the
    // disk beside the new file and the cloud never saw the disk's file.
    // Both survive: the disk's new file as a conflict copy that goes up,
    // the renamed document under its new name.
    void cloudRenameOntoANewDiskFile()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("RenameOntoNew"), { { QStringLiteral("x/"), QByteArray() },
                                                             { QStringLiteral("x/notes.md"), "the notes" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(disk.insert(QStringLiteral("x/new.txt"), "made on this disk"));
        QTest::qWait(20);
        QVERIFY(cloud.rename(QStringLiteral("x/notes.md"), QStringLiteral("new.txt")));

        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("x/new.txt")), QByteArray("the notes"));
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("x/notes.md"))));
        const QStringList copies = conflictCopies(EndToEndFixture::diskView(folder->localPath()));
        QCOMPARE(copies.size(), 1);
        QCOMPARE(disk.read(copies.first()), QByteArray("made on this disk"));
    }

    // Found by the live soak (seed 7011): the same, with the other
    // device's rename made while the upload of the disk's new file checks
    // its name in the cloud. The check found the renamed document under
    // the name, took it for one this device knew (it did, under its old
    // name) and the upload stored the disk's file over it: the other
    // device's version was gone from the cloud, and its old name stayed on
    // the disk for good, the rename never able to take the name.
    void cloudRenameOntoANewDiskFileDuringItsCheck()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("RenameOntoChecked"),
                          { { QStringLiteral("Ünïcode é.txt"), "the other device's file" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(holdNext(QStringLiteral("queryFolder"), 2500,
                         [&] { return disk.insert(QStringLiteral("a.txt"), "made on this disk"); }));
        QVERIFY(cloud.rename(QStringLiteral("Ünïcode é.txt"), QStringLiteral("a.txt")));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("a.txt")), QByteArray("the other device's file"));
        QCOMPARE(disk.read(QStringLiteral("a.txt")), QByteArray("the other device's file"));
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("Ünïcode é.txt"))));
        const QStringList copies = conflictCopies(EndToEndFixture::diskView(folder->localPath()));
        QCOMPARE(copies.size(), 1);
        QCOMPARE(disk.read(copies.first()), QByteArray("made on this disk"));
    }

    // Found by the live soak (seed 202): the disk removes a folder, the
    // other device renames it, and the disk makes a new folder under the
    // old name. The rename could not be carried out (the folder was gone);
    // the entry kept the old name, so the new folder was taken for the
    // renamed one and its files went up into it under the cloud's name.
    void diskRemovalMeetsCloudFolderRename()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("RemoveRename"), { { QStringLiteral("d/"), QByteArray() },
                                                            { QStringLiteral("d/in.txt"), "in" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(disk.remove(QStringLiteral("d")));
        QTest::qWait(50);
        QVERIFY(cloud.rename(QStringLiteral("d"), QStringLiteral("d8")));
        QTest::qWait(400);
        QVERIFY(disk.insert(QStringLiteral("d/new.txt"), "new"));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("d/new.txt")), QByteArray("new"));
    }

    // The other device edits a file next to a folder it renames: both come.
    void cloudEditNextToFolderRename()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("EditBeside"), { { QStringLiteral("x.txt"), "x1" },
                                                          { QStringLiteral("d/"), QByteArray() },
                                                          { QStringLiteral("d/in.txt"), "in" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(cloud.insert(QStringLiteral("x.txt"), "x2 from the other device"));
        QVERIFY(cloud.rename(QStringLiteral("d"), QStringLiteral("e")));

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("x.txt")), QByteArray("x2 from the other device"), 30000);
        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("e/in.txt")), QByteArray("in"));
    }

    // Found by the live soak (seed 66): the disk renames a file case-only
    // while the other device saves a new version under the old name and
    // then renames the folder holding both. The cloud's version comes down
    // under the old name and the disk's file is new: its upload waited in
    // the queue (behind another upload, or for its check of the cloud)
    // when the folder's rename was carried out on the disk. The upload kept
    // the folder's old path, failed as not found and held its entry as
    // taken for good: the disk's file never went up, and no run settled it.
    void caseRenameMeetsCloudEditAndFolderRename_data()
    {
        QTest::addColumn<bool>("behindAnotherUpload");
        QTest::newRow("queued behind another upload") << true;
        QTest::newRow("during its check of the cloud") << false;
    }

    void caseRenameMeetsCloudEditAndFolderRename()
    {
        QFETCH(bool, behindAnotherUpload);
        const QString name = behindAnotherUpload ? QStringLiteral("CaseQueued") : QStringLiteral("CaseChecking");
        Story story;
        QVERIFY(openStory(name, { { QStringLiteral("d/"), QByteArray() },
                                  { QStringLiteral("d/data.dat"), "the disk's bytes" } }, &story));
        const auto& [folder, disk, cloud] = story;

        // The next request of that kind is the other file's upload (the
        // sync folder's own level is looked at before "d"), or the check of
        // the cloud before DATA.DAT's.
        QuorvelEmulator& emu = fx.session.emu;
        const QString held = behindAnotherUpload ? QStringLiteral("upload") : QStringLiteral("queryFolder");
        const int before = emu.requestCount(held);
        emu.delayNext(held, 1, 3000);
        if (behindAnotherUpload)
            QVERIFY(disk.insert(QStringLiteral("other.bin"), patternBytes(1000)));
        QVERIFY(disk.rename(QStringLiteral("d/data.dat"), QStringLiteral("d/DATA.DAT")));
        QTest::qWait(20);
        QVERIFY(cloud.insert(QStringLiteral("d/data.dat"), "the other device's new version"));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(held) > before, 30000);
        QCOMPARE(disk.read(QStringLiteral("d/data.dat")), QByteArray("the other device's new version"));
        QVERIFY(cloud.rename(QStringLiteral("d"), QStringLiteral("e")));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("e/DATA.DAT")), QByteArray("the disk's bytes"));
        QCOMPARE(cloud.read(QStringLiteral("e/data.dat")), QByteArray("the other device's new version"));
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("d"))));
    }

    // The same fault with the rename made on the disk: a new file's upload
    // waits behind another one when its folder is renamed here. The folder
    // took its new name in the snapshot at once, and the upload, still
    // naming the old path, failed as not found and held its entry for good.
    void diskFolderRenameMeetsQueuedUploadInside()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("DiskQueued"), { { QStringLiteral("d/"), QByteArray() },
                                                          { QStringLiteral("d/a.txt"), "a" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QuorvelEmulator& emu = fx.session.emu;
        const int before = emu.requestCount(QStringLiteral("upload"));
        emu.delayNext(QStringLiteral("upload"), 1, 3000);
        QVERIFY(disk.insert(QStringLiteral("other.bin"), patternBytes(1000)));
        QVERIFY(disk.insert(QStringLiteral("d/new.txt"), "new inside"));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("upload")) > before, 30000);
        QVERIFY(disk.rename(QStringLiteral("d"), QStringLiteral("e")));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("e/new.txt")), QByteArray("new inside"));
        QCOMPARE(cloud.read(QStringLiteral("e/a.txt")), QByteArray("a"));
    }

    // Found by the live soak (seed 21133): the disk makes x/x with a file
    // in it and renames x to x1 just before x/x is made in the cloud. The
    // made folder was looked for where it was made, not found and never
    // looked at: its entry stayed unindexed, every later change in it
    // waited for that, and its file never went up while the client ran.
    void folderMadeWhileItsParentIsRenamed()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("MadeThenMoved"),
                          { { QStringLiteral("x/"), QByteArray() }, { QStringLiteral("x/k.txt"), "k" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QuorvelEmulator& emu = fx.session.emu;
        const int before = emu.requestCount(QStringLiteral("newFolder"));
        emu.delayNext(QStringLiteral("newFolder"), 1, 3000);
        QVERIFY(disk.mkdir(QStringLiteral("x/x")));
        QVERIFY(disk.insert(QStringLiteral("x/x/a.txt"), "inside the new folder"));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("newFolder")) > before, 30000);
        // Renamed a moment before the answer comes: the answer is read
        // before the watcher reports the rename.
        QTest::qWait(2700);
        QVERIFY(disk.rename(QStringLiteral("x"), QStringLiteral("x1")));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("x1/x/a.txt")), QByteArray("inside the new folder"));
        QCOMPARE(cloud.read(QStringLiteral("x1/k.txt")), QByteArray("k"));
    }

    // A folder removed on the disk while the other device adds files into
    // it and renames a subfolder: what the other device added comes down,
    // what the disk removed and the other device did not touch goes.
    void folderRemovalMeetsAdditions()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("RemoveAdd"),
                          { { QStringLiteral("top/"), QByteArray() },
                            { QStringLiteral("top/k1.txt"), "k1" },
                            { QStringLiteral("top/k2.txt"), "k2" },
                            { QStringLiteral("top/sub/"), QByteArray() },
                            { QStringLiteral("top/sub/s.txt"), "s" } }, &story));
        const auto& [folder, disk, cloud] = story;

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

    // The disk removes a folder and, before the watcher has reported it,
    // the other device makes a folder with a file inside it: the client must
    // not make the removed folder again around the new one (its removal was
    // then never seen, and what it held stayed in the cloud). The removal
    // goes up for what the disk removed, the other device's folder comes
    // down.
    void cloudAddsIntoAFolderTheDiskJustRemoved()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("RemovedHere"), { { QStringLiteral("x/"), QByteArray() },
                                                           { QStringLiteral("x/known.txt"), "known" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(disk.remove(QStringLiteral("x")));
        QVERIFY(cloud.mkdir(QStringLiteral("x/sub")));
        QVERIFY(cloud.insert(QStringLiteral("x/sub/new.txt"), "the other device's new file"));

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("x/sub/new.txt")), QByteArray("the other device's new file"),
                                  60000);
        settle(folder);
        QVERIFY(cloud.read(QStringLiteral("x/known.txt")).isEmpty());
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("x/known.txt"))));
    }

    // Found by the live soak (seed 205): the same, with the disk renaming
    // the folder instead of removing it. The new cloud folder was left to a
    // removal that never came, and the disk's rename took it along in the
    // cloud without its ever coming down.
    void cloudAddsIntoAFolderTheDiskJustRenamed()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("RenamedHere"), { { QStringLiteral("y9/"), QByteArray() },
                                                           { QStringLiteral("y9/known.txt"), "known" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(disk.rename(QStringLiteral("y9"), QStringLiteral("x3")));
        QVERIFY(cloud.mkdir(QStringLiteral("y9/sub")));
        QVERIFY(cloud.insert(QStringLiteral("y9/sub/new.txt"), "the other device's new file"));

        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("x3/sub/new.txt")), QByteArray("the other device's new file"));
        QCOMPARE(disk.read(QStringLiteral("x3/known.txt")), QByteArray("known"));
    }

    // Found by the live soak (seed 437): the same while a download of
    // another file is under way, which holds the watcher's report of the
    // rename back; also with the disk renaming twice in a row. The
    // download's end asks for the listing the new cloud folder needs. When
    // that listing started first, the watcher's report came during it, the
    // rename went out, and the listing (older than the rename) made the run
    // carry the cloud's former name back onto the disk, for good. When the
    // report came first ("reported as the download ends", handed over in
    // that moment here as the watcher did in the seed), the folder was busy
    // with the rename and the listing was dropped: the rename took the
    // other device's folder along in the cloud without its ever coming
    // down.
    void cloudAddsIntoARenamedFolderDuringADownload_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("reportedAsTheDownloadEnds");
        QTest::newRow("one rename") << QStringList{ QStringLiteral("y5") } << false;
        QTest::newRow("two renames") << QStringList{ QStringLiteral("y5"), QStringLiteral("y9") } << false;
        QTest::newRow("reported as the download ends") << QStringList{ QStringLiteral("y5"), QStringLiteral("y9") }
                                                       << true;
    }

    void cloudAddsIntoARenamedFolderDuringADownload()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, reportedAsTheDownloadEnds);
        Story story;
        QVERIFY(openStory(QStringLiteral("RenamedMidDownload%1").arg(QTest::currentDataTag()).remove(' '),
                          { { QStringLiteral("y4/"), QByteArray() },
                            { QStringLiteral("y4/known.txt"), "known" } }, &story));
        const auto& [folder, disk, cloud] = story;

        // A download elsewhere in the folder, held by the service, pauses
        // the watcher while the rest happens.
        QVERIFY(holdNext(QStringLiteral("download"), 5000,
                         [&] { return cloud.insert(QStringLiteral("elsewhere.txt"), "comes down meanwhile"); }));
        QuorvelEmulator& emu = fx.session.emu;

        QString current = QStringLiteral("y4");
        for (const QString& name : qAsConst(names)) {
            QVERIFY(disk.rename(current, name));
            current = name;
        }
        const int polls = emu.requestCount(QStringLiteral("ports"));
        QVERIFY(cloud.mkdir(QStringLiteral("y4/Sub folder")));
        QVERIFY(cloud.insert(QStringLiteral("y4/Sub folder/a.txt"), "the other device's new file"));
        // Announced (the client polls again) while the download is held.
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("ports")) > polls, 30000);

        QMetaObject::Connection report;
        if (reportedAsTheDownloadEnds) {
            // On the sync thread, as the download's end has asked for the
            // listing and before that request is taken up.
            const QString root = folder->localPath();
            SyncController* controller = fx.controller;
            const QString downloaded = disk.at(QStringLiteral("elsewhere.txt"));
            report = connect(fx.controller, &SyncController::syncFinished, fx.controller,
                             [controller, root, downloaded, &report]() {
                                 if (!QFileInfo::exists(downloaded))
                                     return;
                                 QObject::disconnect(report);
                                 controller->onLocalFolderChange(root, LiveSyncMap{ { root, 1 } });
                             },
                             Qt::DirectConnection);
        }

        settle(folder);
        disconnect(report);
        QCOMPARE(disk.read(current + QStringLiteral("/Sub folder/a.txt")), QByteArray("the other device's new file"));
        QCOMPARE(disk.read(current + QStringLiteral("/known.txt")), QByteArray("known"));
        QCOMPARE(disk.read(QStringLiteral("elsewhere.txt")), QByteArray("comes down meanwhile"));
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("y4"))));
    }

    // The other device makes a folder and a file in it, announced in one
    // answer of the change channel: the file is in a folder this device
    // learns of in the same answer, and must come down with it.
    void newCloudFolderWithAFileInOneAnnouncement()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("OneAnswer"), { { QStringLiteral("keep.txt"), "k" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(announceLate());
        QVERIFY(cloud.mkdir(QStringLiteral("made")));
        QVERIFY(cloud.insert(QStringLiteral("made/inside.txt"), "inside the new folder"));

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("made/inside.txt")), QByteArray("inside the new folder"),
                                  30000);
        settle(folder);
    }

    // Found by the live soak (seed 17067): the other device makes a folder
    // and writes a file into it while a run lists that folder's parent, from
    // a listing read before either. Both announcements wait for the
    // listing; the file's named a folder this device did not know yet and
    // was dropped: the folder came down empty, and the file only with some
    // later listing of it (an idle client makes none). The file comes down
    // behind its folder. Rows: a two-way and a download-only folder.
    void fileInANewFolderAnnouncedWhileItsParentIsListed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("two-way") << int(SyncFolder::BidirectionalMode);
        QTest::newRow("download-only") << int(SyncFolder::DownloadMode);
    }

    void fileInANewFolderAnnouncedWhileItsParentIsListed()
    {
        QFETCH(int, mode);
        Story story;
        QVERIFY(openStory(QStringLiteral("ParentListed%1").arg(mode), {}, &story, mode));
        const auto& [folder, disk, cloud] = story;
        QVERIFY(cloud.insert(QStringLiteral("known.txt"), "known"));
        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("known.txt")), QByteArray("known"), 30000);
        QVERIFY(settled(folder));

        // The folder's own sync lists its root: the listing of the root's
        // files is read at once and answered five seconds later.
        QuorvelEmulator& emu = fx.session.emu;
        const int listings = emu.requestCount(QStringLiteral("queryFolder"));
        emu.answerLateNext(QStringLiteral("queryFolder"), 1, 5000);
        QVERIFY(fx.controller->startSyncFolder(folder));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("queryFolder")) > listings, 30000);
        QVERIFY(cloud.mkdir(QStringLiteral("Sub folder")));
        QTest::qWait(1000);
        QVERIFY(cloud.insert(QStringLiteral("Sub folder/notes.md"), "written into the new folder"));

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("Sub folder/notes.md")),
                                  QByteArray("written into the new folder"), 30000);
        settle(folder);
    }

    // Both sides make a folder of one name, each with a file of one name,
    // and the other device's folder is not announced yet: the disk's folder
    // creation is refused as existing. The folder is synchronised again
    // from its listing; both files survive.
    void bothSidesMakeTheSameFolder()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("SameFolder"), { { QStringLiteral("keep.txt"), "k" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(announceLate());
        QVERIFY(cloud.mkdir(QStringLiteral("Both")));
        QVERIFY(cloud.insert(QStringLiteral("Both/a.txt"), "the other device's a"));
        QVERIFY(disk.mkdir(QStringLiteral("Both")));
        QVERIFY(disk.insert(QStringLiteral("Both/a.txt"), "the disk's a"));

        settle(folder);
        const QList<QByteArray> all = contents(folder->localPath());
        QVERIFY(all.contains(QByteArray("the other device's a")));
        QVERIFY(all.contains(QByteArray("the disk's a")));
    }

    // The other device's file comes down, and the disk writes it again at
    // once with as many bytes: the same size and a time in the same second
    // as the download's. The edit goes up.
    void sameSizeEditInTheSecondOfTheDownload()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("SameSecond"), { { QStringLiteral("keep.txt"), "k" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(cloud.insert(QStringLiteral("s.txt"), "the other device's"));
        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("s.txt")), QByteArray("the other device's"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
        // Past the watcher's delay, so that the folder's own look after the
        // download is over and the edit is reported for the file alone.
        QTest::qWait(2500);
        const QDateTime cameDown = QFileInfo(disk.at(QStringLiteral("s.txt"))).lastModified();
        // One millisecond off, inside the same second.
        const QDateTime edited = cameDown.time().msec() == 999 ? cameDown.addMSecs(-1) : cameDown.addMSecs(1);
        QFile file(disk.at(QStringLiteral("s.txt")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write("THE DISK'S EDIT!!!"), qint64(18));
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(edited, QFileDevice::FileModificationTime));
        file.close();

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("s.txt")), QByteArray("THE DISK'S EDIT!!!"));
    }

    // A program holds a synced file open for writing, as an editor that
    // read it and saves through the same descriptor, when the other
    // device's new version comes down. The file was still what the last
    // sync saw, but replaced then, it would no longer be in the folder when
    // the program saves into it: the save went nowhere. The file stays
    // while the program holds it; its save then meets the other device's
    // version, which takes the name, and goes up as a conflict copy.
    void downloadMeetsAFileHeldOpenForWriting()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("HeldOpen"), { { QStringLiteral("h.txt"), "the last sync's\n" } }, &story));
        const auto& [folder, disk, cloud] = story;
        QFile program(disk.at(QStringLiteral("h.txt")));
        QVERIFY(program.open(QIODevice::ReadWrite));
        QCOMPARE(program.readAll(), QByteArray("the last sync's\n"));

        QuorvelEmulator& emu = fx.session.emu;
        const int downloads = emu.requestCount(QStringLiteral("download"));
        QVERIFY(cloud.insert(QStringLiteral("h.txt"), "the other device's\n"));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("download")) > downloads, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
        QCOMPARE(disk.read(QStringLiteral("h.txt")), QByteArray("the last sync's\n"));
        // The program saves through the descriptor it holds, and lets go.
        QVERIFY(program.seek(0));
        QVERIFY(program.resize(0));
        QCOMPARE(program.write("the program's save\n"), qint64(19));
        program.close();

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("h.txt")), QByteArray("the other device's\n"));
        QCOMPARE(disk.read(QStringLiteral("h.txt")), QByteArray("the other device's\n"));
        const QStringList copies = conflictCopies(EndToEndFixture::diskView(folder->localPath()));
        QCOMPARE(copies.size(), 1);
        QCOMPARE(disk.read(copies.first()), QByteArray("the program's save\n"));
    }

    // The service is unreachable for a moment; when it answers again, the
    // window's reactions restart the run. That run has listed the folders
    // (without the new one) and still waits for the list of files when the
    // other device makes a folder with a file in it: the change channel
    // announces both before the run's first analysis. They must come down
    // all the same, without another change to wake the client.
    void cloudFolderMadeWhileTheReconnectRunLists()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("Reconnect"), { { QStringLiteral("a.txt"), "a" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QuorvelEmulator& emu = fx.session.emu;
        const int fileLists = emu.requestCount(QStringLiteral("queryFolder"));
        // The run after the return asks for the root's files after its
        // folders: that answer is held back three seconds.
        emu.delayNext(QStringLiteral("queryFolder"), 1, 3000);
        emu.failNext(QStringLiteral("alive"), 1, 503);
        QTRY_VERIFY_WITH_TIMEOUT(fx.reactions->isOffline(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("queryFolder")) > fileLists, 30000);

        QVERIFY(cloud.mkdir(QStringLiteral("y")));
        QVERIFY(cloud.insert(QStringLiteral("y/Report 2.txt"), "made on the other device"));

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("y/Report 2.txt")), QByteArray("made on the other device"),
                                  30000);
        settle(folder);
    }

    // Found by the live soak (seed 430): the other device removes a folder
    // and makes it again under the same name with another file, and the
    // service restarts before the client's next poll is taken. The new
    // process knows no port: the poll answers 404 and the client registers
    // a new one, which announces only what changes after it. What changed
    // in between must come down all the same, without another change to
    // wake the client.
    void changesMissedByARestartedServiceComeDown()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("Restarted"), { { QStringLiteral("y/"), QByteArray() },
                                                         { QStringLiteral("y/a.txt"), "old" },
                                                         { QStringLiteral("top.txt"), "top" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QuorvelEmulator& emu = fx.session.emu;
        QVERIFY(announceLate());
        const int ports = emu.requestCount(QStringLiteral("createPorts"));
        QVERIFY(cloud.remove(QStringLiteral("y")));
        QVERIFY(cloud.mkdir(QStringLiteral("y")));
        QVERIFY(cloud.insert(QStringLiteral("y/data.dat"), "made again on the other device"));
        emu.forgetPorts();
        // The held poll finds its port gone and the client opens a new one.
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("createPorts")) > ports, 15000);

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("y/data.dat")),
                                  QByteArray("made again on the other device"), 30000);
        settle(folder);
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("y/a.txt"))));
        QCOMPARE(disk.read(QStringLiteral("top.txt")), QByteArray("top"));
    }

    // A file moved out of a folder on the disk while the other device
    // removes that folder: the cloud removal of the file's old name waits
    // behind a slow upload when the folder's removal comes down. The queued
    // request must not outlive the folder it points into (it crashed the
    // client once it was sent), and the moved file goes up.
    void cloudFolderRemovalMeetsQueuedRequestInside()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("MoveOut"), { { QStringLiteral("x6/"), QByteArray() },
                                                       { QStringLiteral("x6/u.txt"), "moved out" },
                                                       { QStringLiteral("other.txt"), "other" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(holdNext(QStringLiteral("upload"), 4000,
                         [&] { return disk.rename(QStringLiteral("x6/u.txt"), QStringLiteral("u.txt")); }));
        QVERIFY(cloud.remove(QStringLiteral("x6")));

        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("u.txt")), QByteArray("moved out"));
        QCOMPARE(cloud.read(QStringLiteral("u.txt")), QByteArray("moved out"));
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("x6"))));
    }

    // The other device saves a file and removes it a moment later, while
    // its download waits in the queue behind another file's (held by the
    // service here). The download was sent all the same, found nothing,
    // and the folder waited for its retry (30 s) before a listing took the
    // removal: the disk kept the removed file meanwhile. The queued download
    // goes, and the removal is taken at once (the disk's file is still what
    // the last sync saw). Rows: a new version of a synced file, and a new
    // file (which never comes down). Two-way folder.
    void cloudRemovalWhileItsDownloadIsQueued_data()
    {
        QTest::addColumn<bool>("known");
        QTest::newRow("a new version of a synced file") << true;
        QTest::newRow("a new file") << false;
    }

    void cloudRemovalWhileItsDownloadIsQueued()
    {
        QFETCH(bool, known);
        Story story;
        QVERIFY(openStory(QStringLiteral("QueuedRemoval%1").arg(int(known)),
                          { { QStringLiteral("b.txt"), "the version both sides hold" } }, &story));
        const auto& [folder, disk, cloud] = story;
        const QString name = known ? QStringLiteral("b.txt") : QStringLiteral("new.txt");
        // Above the size that small downloads run beside: the next one waits.
        const QByteArray first = patternBytes(1200 * 1024);
        QuorvelEmulator& emu = fx.session.emu;

        QVERIFY(holdNext(QStringLiteral("download"), 8000,
                         [&] { return cloud.insert(QStringLiteral("first.bin"), first); }));
        QVERIFY(cloud.insert(name, "the other device's version, removed a moment later"));
        const QString removedDocument = fx.documentRequestPath(folder->cloudPath() + QLatin1Char('/') + name);
        // Announced, and its download queued behind the held one.
        QTest::qWait(1500);
        QElapsedTimer since;
        since.start();
        QVERIFY(cloud.remove(name));

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("first.bin")), first, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(disk.at(name)), 40000);
        QVERIFY(settled(folder));
        // The held download ends 8 s after it began; the folder's retry
        // would come 30 s after the failure it followed.
        QVERIFY2(since.elapsed() < 20000, qPrintable(QStringLiteral("settled after %1 ms").arg(since.elapsed())));
        // The download of the removed document was never sent (it failed,
        // and the folder waited for its retry).
        QCOMPARE(emu.requestCount(removedDocument), 0);
        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("b.txt")), known ? QByteArray() : QByteArray("the version both sides hold"));
    }

    // The other device adds a file to a folder and removes the folder while
    // the file is coming down, with another download waiting behind it: the
    // running download goes with the folder, and the one waiting still
    // comes.
    void cloudFolderRemovalDuringDownloadInside()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("DownGone"), { { QStringLiteral("x6/"), QByteArray() },
                                                        { QStringLiteral("x6/keep.txt"), "k" },
                                                        { QStringLiteral("other.txt"), "other" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(holdNext(QStringLiteral("download"), 5000,
                         [&] { return cloud.insert(QStringLiteral("x6/new.txt"), "new inside"); }));
        QVERIFY(cloud.insert(QStringLiteral("waiting.txt"), "waits behind"));
        QTest::qWait(300);
        QVERIFY(cloud.remove(QStringLiteral("x6")));

        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("waiting.txt")), QByteArray("waits behind"));
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("x6"))));
    }

    // Found by the live soak (seed 334): the other device renames a folder
    // while a file inside it comes down. The folder was renamed on the disk
    // at once, the download's staging file went with it and never took its
    // name; the staging file then went up as a user's file, and the file
    // stayed "being downloaded" for good. The rename waits for the download.
    void cloudFolderRenameDuringDownloadInside()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("DownRenamed"), { { QStringLiteral("y/"), QByteArray() },
                                                           { QStringLiteral("y/keep.txt"), "k" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(holdNext(QStringLiteral("download"), 3000,
                         [&] { return cloud.insert(QStringLiteral("y/new.txt"), QByteArray(300000, 'n')); }));
        QVERIFY(cloud.rename(QStringLiteral("y"), QStringLiteral("y1")));

        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("y1/new.txt")), QByteArray(300000, 'n'));
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("y"))));
        for (const QString& path : EndToEndFixture::diskView(folder->localPath()).keys())
            QVERIFY2(!path.contains(QLatin1String(".parts_downloading_qvs")), qPrintable(path));
    }

    // Found by the live soak (seed 620): the disk renames a folder while a
    // file the other device put in it comes down. The staging file moves
    // with the folder and the download finds no folder to finish in; the
    // listing it asks for fell due while the folder's other requests (the
    // disk's new file in the renamed folder, held here) still ran, and was
    // dropped: the file never came down under the folder's new name, and
    // its staging file stayed there.
    void diskFolderRenameDuringDownloadInside()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("DiskRenamedMidDownload"),
                          { { QStringLiteral("y/"), QByteArray() },
                            { QStringLiteral("y/keep.txt"), "k" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(holdNext(QStringLiteral("download"), 3000,
                         [&] { return cloud.insert(QStringLiteral("y/new.txt"), QByteArray(300000, 'n')); }));
        fx.session.emu.delayNext(QStringLiteral("upload"), 1, 8000);
        QVERIFY(disk.rename(QStringLiteral("y"), QStringLiteral("y5")));
        QVERIFY(disk.insert(QStringLiteral("y5/written here.txt"), "goes up slowly"));

        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("y5/new.txt")), QByteArray(300000, 'n'));
        QCOMPARE(cloud.read(QStringLiteral("y5/written here.txt")), QByteArray("goes up slowly"));
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("y"))));
        for (const QString& path : EndToEndFixture::diskView(folder->localPath()).keys())
            QVERIFY2(!path.contains(QLatin1String(".parts_downloading_qvs")), qPrintable(path));
    }

    // Found by the live soak (seeds 673, 691): a client ended (killed) in
    // the middle of a download leaves its staging file, which only the next
    // download of the same file writes over. Ended between the download's
    // swap of its complete staging file with the file it replaces and the
    // removal of the file displaced, it left the version the last sync saw
    // under the staging name, the new version in place and nothing left to
    // download (673); ended as a download began, an empty staging file of a
    // file the other device then renamed (691). Started again, the client
    // left both for good. They go; any other content under such a name (the
    // part of a download) is left alone.
    void leftoverStagingFileOfAnEndedClient_data()
    {
        QTest::addColumn<QString>("staging");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("goes");
        QTest::newRow("the version the last sync saw")
            << QStringLiteral("y/b.bin.parts_downloading_qvs") << QByteArray(93148, 'a') << true;
        QTest::newRow("empty, its file renamed") << QStringLiteral("y/data.dat.parts_downloading_qvs")
                                                 << QByteArray() << true;
        QTest::newRow("other bytes") << QStringLiteral("y/b.bin.parts_downloading_qvs")
                                     << QByteArray("part of a download") << false;
    }

    void leftoverStagingFileOfAnEndedClient()
    {
        QFETCH(QString, staging);
        QFETCH(QByteArray, content);
        QFETCH(bool, goes);
        const QByteArray first(93148, 'a');
        const QByteArray second(120968, 'b');
        SyncFolder* folder = liveFolder(QStringLiteral("EndedMidDownload%1").arg(QTest::currentDataTag()).remove(' ').remove(','),
                                        { { QStringLiteral("y/"), QByteArray() },
                                          { QStringLiteral("y/b.bin"), first } });
        QVERIFY(folder);
        const QString local = folder->localPath();
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        // As the ended client left it: the other device's version in place
        // on both sides, the leftover under the staging name.
        fx.stop();
        QVERIFY(cloud.insert(QStringLiteral("y/b.bin"), second));
        QVERIFY(disk.insert(QStringLiteral("y/b.bin"), second));
        QVERIFY(disk.insert(staging, content));
        QVERIFY(fx.restart());
        folder = fx.folderAt(local);
        QVERIFY(folder);
        QSignalSpy finished(fx.controller, &SyncController::syncFinished);
        QVERIFY(fx.controller->startIndexFolders());
        QVERIFY(EndToEndFixture::waitFor(finished, 60000));

        if (goes) {
            settle(folder);
            QVERIFY(!QFileInfo::exists(disk.at(staging)));
        } else {
            QCOMPARE(fx.syncOnce(), 0);
            QCOMPARE(disk.read(staging), content);
        }
        QCOMPARE(disk.read(QStringLiteral("y/b.bin")), second);
        QCOMPARE(cloud.read(QStringLiteral("y/b.bin")), second);
        QVERIFY(conflictCopies(EndToEndFixture::diskView(local)).isEmpty());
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
        Story story;
        QVERIFY(openStory(name, { { QStringLiteral("Sub/"), QByteArray() },
                                  { QStringLiteral("Sub/old.txt"), "old content" },
                                  { QStringLiteral("top.txt"), "top" } }, &story));
        const auto& [folder, disk, cloud] = story;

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
        Story story;
        QVERIFY(openStory(QStringLiteral("RemoveAgain"), { { QStringLiteral("d/"), QByteArray() },
                                                           { QStringLiteral("d/g.txt"), "first" },
                                                           { QStringLiteral("d/h.txt"), "other" } }, &story));
        const auto& [folder, disk, cloud] = story;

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
        Story story;
        QVERIFY(openStory(QStringLiteral("AgainRenamed"), { { QStringLiteral("A/"), QByteArray() },
                                                            { QStringLiteral("A/old.txt"), "old" },
                                                            { QStringLiteral("top.txt"), "top" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QVERIFY(disk.remove(QStringLiteral("A")));
        QVERIFY(cloud.rename(QStringLiteral("A"), QStringLiteral("B")));
        QTest::qWait(300);
        QVERIFY(disk.insert(QStringLiteral("A/notes.md"), "made again"));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("A/notes.md")), QByteArray("made again"));
        QCOMPARE(disk.read(QStringLiteral("A/notes.md")), QByteArray("made again"));
    }

    // As above, and the other device also makes a folder inside the
    // renamed one (live soak, seed 202): that folder is new, so the renamed
    // folder stays and comes down under its new name with it; the file the
    // disk removed goes from the cloud, and nothing of it stays there.
    void folderMadeAgainWhileTheCloudRenamesItAndAddsInside_data()
    {
        QTest::addColumn<bool>("duringCheck");
        QTest::newRow("before the removal's check") << false;
        QTest::newRow("as the removal's check lists it") << true;
    }

    void folderMadeAgainWhileTheCloudRenamesItAndAddsInside()
    {
        QFETCH(bool, duringCheck);
        const QString name = QStringLiteral("AgainRenamedAdd ") + QString::fromLatin1(QTest::currentDataTag());
        Story story;
        QVERIFY(openStory(name, { { QStringLiteral("A/"), QByteArray() },
                                  { QStringLiteral("A/old.txt"), "old" },
                                  { QStringLiteral("top.txt"), "top" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QuorvelEmulator& emu = fx.session.emu;
        const QByteArray listedId = emu.folderId(fx.session.user, cloud.at(QStringLiteral("A"))).toUtf8();
        bool changed = false;
        auto renameAndAdd = [&]() {
            changed = true;
            cloud.rename(QStringLiteral("A"), QStringLiteral("B"));
            cloud.mkdir(QStringLiteral("B/inner"));
        };
        const QMetaObject::Connection hook = connect(&emu, &QuorvelEmulator::requestHandled, this,
                                                     [&](const QString& operation, int) {
            if (!duringCheck || changed || operation != QLatin1String("queryFolder"))
                return;
            const QList<QuorvelEmulator::Request> log = emu.requests();
            for (int i = log.size() - 1; i >= 0; --i) {
                if (log.at(i).operation != QLatin1String("queryFolder") || log.at(i).status == 0)
                    continue;
                if (log.at(i).body.contains("<folder id=\"" + listedId + "\"/>"))
                    renameAndAdd();
                return;
            }
        });
        QVERIFY(disk.remove(QStringLiteral("A")));
        if (!duringCheck)
            renameAndAdd();
        QTRY_VERIFY_WITH_TIMEOUT(changed, 30000);
        disconnect(hook);
        QTest::qWait(300);
        QVERIFY(disk.insert(QStringLiteral("A/notes.md"), "made again"));

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("A/notes.md")), QByteArray("made again"));
        QCOMPARE(disk.read(QStringLiteral("A/notes.md")), QByteArray("made again"));
        QVERIFY(QFileInfo(disk.at(QStringLiteral("B/inner"))).isDir());
        QVERIFY(cloud.read(QStringLiteral("B/old.txt")).isEmpty());
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("B/old.txt"))));
    }

    // Found by the live soak (seed 59): a folder removed on the disk while
    // the other device stores a new file into it. The service has no
    // conditional removal: the file landed just after the removal's check
    // had listed the folder, and the folder's removal took it. Here it
    // lands at the moment the check's listing of one folder is answered:
    // the known files go one by one, and a folder goes only when a listing
    // just before its removal shows it empty, so the new file is seen and
    // comes down. Rows: into the listed folder itself, into a subfolder,
    // and into the top folder while its subfolder is listed.
    void folderRemovalMeetsNewFileInside_data()
    {
        QTest::addColumn<QString>("listed");
        QTest::addColumn<QString>("lands");
        QTest::newRow("into the folder at its listing") << QStringLiteral("y2") << QStringLiteral("y2");
        QTest::newRow("into a subfolder at its listing") << QStringLiteral("y2/sub") << QStringLiteral("y2/sub");
        QTest::newRow("into the folder while a subfolder is listed") << QStringLiteral("y2/sub")
                                                                      << QStringLiteral("y2");
    }

    void folderRemovalMeetsNewFileInside()
    {
        QFETCH(QString, listed);
        QFETCH(QString, lands);
        const QString name = QStringLiteral("RemoveInto ") + QString::fromLatin1(QTest::currentDataTag());
        Story story;
        QVERIFY(openStory(name, { { QStringLiteral("y2/"), QByteArray() },
                                  { QStringLiteral("y2/b.bin"), "known b" },
                                  { QStringLiteral("y2/new 3.txt"), "known new 3" },
                                  { QStringLiteral("y2/sub/"), QByteArray() },
                                  { QStringLiteral("y2/sub/c.txt"), "known c" },
                                  { QStringLiteral("top.txt"), "top" } }, &story));
        const auto& [folder, disk, cloud] = story;

        QuorvelEmulator& emu = fx.session.emu;
        const QByteArray listedId = emu.folderId(fx.session.user, cloud.at(listed)).toUtf8();
        QVERIFY(!listedId.isEmpty());
        const QString landsAt = lands + QStringLiteral("/data.dat");
        const QByteArray theirs = "stored by the other device as the folder went";
        bool stored = false;
        // Answered in the emulator's own thread: the file is in the cloud
        // before the client reads the listing that did not hold it.
        const QMetaObject::Connection hook = connect(&emu, &QuorvelEmulator::requestHandled, this,
                                                     [&](const QString& operation, int) {
            if (stored || operation != QLatin1String("queryFolder"))
                return;
            const QList<QuorvelEmulator::Request> log = emu.requests();
            for (int i = log.size() - 1; i >= 0; --i) {
                if (log.at(i).operation != QLatin1String("queryFolder") || log.at(i).status == 0)
                    continue;
                if (log.at(i).body.contains("<folder id=\"" + listedId + "\"/>")) {
                    stored = true;
                    cloud.insert(landsAt, theirs);
                }
                return;
            }
        });
        QVERIFY(disk.remove(QStringLiteral("y2")));
        QTRY_VERIFY_WITH_TIMEOUT(stored, 30000);
        disconnect(hook);

        settle(folder);
        QCOMPARE(cloud.read(landsAt), theirs);
        QCOMPARE(disk.read(landsAt), theirs);
        // What the disk removed is gone from the cloud as well.
        for (const QString& known : { QStringLiteral("y2/b.bin"), QStringLiteral("y2/new 3.txt"),
                                      QStringLiteral("y2/sub/c.txt") }) {
            QVERIFY2(cloud.read(known).isEmpty(), qPrintable(known));
            QVERIFY2(!QFileInfo::exists(disk.at(known)), qPrintable(known));
        }
    }

    // A synced file removed on the disk and a folder with content made under
    // its name within the watcher's delay: the file goes from the cloud and
    // the folder with its content goes up.
    void fileBecomesFolderUnderTheSameName()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("FileToFolder"), { { QStringLiteral("n"), "a file" },
                                                            { QStringLiteral("k.txt"), "kept" } }, &story));
        const auto& [folder, disk, cloud] = story;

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

    // Found by the live soak (seed 62): while the client was down, the
    // other device saved a new version of a file and made a folder with a
    // file in it under a new name, and the disk got a new folder. The
    // start-up run lists the root, makes the new cloud folder on the disk
    // and starts its requests; the watcher reports the root meanwhile (the
    // download wrote there). The window marks the folder queued just after
    // the sync thread has taken it up: the run must still list the new
    // folder's own level and bring its file down, in the same run.
    void newCloudFolderListedWhenTheRunIsMarkedQueuedLate()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("NewLevel"), { { QStringLiteral("data.dat"), "the first" } });
        QVERIFY(folder);
        const QString local = folder->localPath();
        QVERIFY(fx.restart());
        folder = fx.folderAt(local);
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        const QString made = QString::fromUtf8("\xc3\x84rger");
        const QString renamed = made + QLatin1Char('7');
        QVERIFY(cloud.insert(QStringLiteral("data.dat"), patternBytes(2753, 'd')));
        QVERIFY(cloud.mkdir(QStringLiteral("y")));
        QVERIFY(cloud.insert(QStringLiteral("y/b.bin"), patternBytes(2626, 'b')));
        QVERIFY(cloud.rename(QStringLiteral("y"), renamed));
        QVERIFY(disk.insert(made + QStringLiteral("/a.txt"), "made on the disk"));

        // The window's thread hands the folder over and marks it queued;
        // here the sync thread takes it up in between (as it may at any
        // start), and the mark comes after the run's own.
        QThread* window = QThread::currentThread();
        bool held = false;
        const QMetaObject::Connection hold = connect(
            fx.controller, &SyncController::updateFolder, this,
            [&](SyncFolder* changed) {
                if (QThread::currentThread() != window || changed != folder || held)
                    return;
                held = true;
                QElapsedTimer waited;
                waited.start();
                while (folder->status() != 2 && waited.elapsed() < 5000)
                    QThread::msleep(1);
            },
            Qt::DirectConnection);
        QVERIFY(fx.controller->startIndexFolders());
        disconnect(hold);

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(renamed + QStringLiteral("/b.bin")), patternBytes(2626, 'b'), 30000);
        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("data.dat")), patternBytes(2753, 'd'));
        QCOMPARE(cloud.read(made + QStringLiteral("/a.txt")), QByteArray("made on the disk"));
    }

    // The same story's other way in: while the start-up run still waits for
    // the root's list of files, the change channel brings a change that
    // needs nothing done (the other device saved a known file again with
    // the same bytes). That live change ends with the folder idle, though
    // its run is still listing; the disk's report after the run's download
    // is then taken for a live one as well. The new cloud folder must still
    // be listed and its file come down in the same run.
    void newCloudFolderListedAfterALiveChangeDuringTheListing()
    {
        SyncFolder* folder = liveFolder(QStringLiteral("NewLevelLive"), { { QStringLiteral("keep.txt"), "kept" },
                                                                          { QStringLiteral("data.dat"), "the first" } });
        QVERIFY(folder);
        const QString local = folder->localPath();
        QVERIFY(fx.restart());
        folder = fx.folderAt(local);
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QVERIFY(cloud.insert(QStringLiteral("data.dat"), patternBytes(2753, 'd')));
        QVERIFY(cloud.mkdir(QStringLiteral("z")));
        QVERIFY(cloud.insert(QStringLiteral("z/b.bin"), patternBytes(2626, 'b')));
        QVERIFY(disk.insert(QStringLiteral("made/a.txt"), "made on the disk"));

        QuorvelEmulator& emu = fx.session.emu;
        const int fileLists = emu.requestCount(QStringLiteral("queryFolder"));
        emu.delayNext(QStringLiteral("queryFolder"), 1, 3000);
        QVERIFY(fx.controller->startIndexFolders());
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("queryFolder")) > fileLists, 30000);
        QVERIFY(cloud.insert(QStringLiteral("keep.txt"), "kept"));

        QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("z/b.bin")), patternBytes(2626, 'b'), 30000);
        settle(folder);
        QCOMPARE(disk.read(QStringLiteral("data.dat")), patternBytes(2753, 'd'));
        QCOMPARE(cloud.read(QStringLiteral("made/a.txt")), QByteArray("made on the disk"));
    }

    // Found by the live soak: the disk renames a folder a moment before the
    // other device removes it; the rename waits in the queue behind an
    // upload (held by the service here) and reaches the service after the
    // removal, of which the client has not heard yet. It answers "not
    // found", and a retry cannot change that: when the disk reports the
    // folder again (as the watcher did, again and again), the rename is not
    // sent again (it went 60 times in 29 s while the log announced retries
    // in 30 s and more). The next listing decides: the disk's folder goes
    // up under its new name.
    void renameOfAFolderTheCloudRemoved()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("RenameGone"), { { QStringLiteral("it's dir e4a/"), QByteArray() },
                                                          { QStringLiteral("it's dir e4a/f.txt"), "kept on the disk" },
                                                          { QStringLiteral("top.txt"), "top" } }, &story));
        const auto& [folder, disk, cloud] = story;
        QuorvelEmulator& emu = fx.session.emu;
        const QString renames = QStringLiteral("modifyFolder");
        const int before = emu.requestCount(renames);

        QVERIFY(announceLate());
        QVERIFY(holdNext(QStringLiteral("upload"), 3000,
                         [&] { return disk.insert(QStringLiteral("first.bin"), patternBytes(1000)); }));
        QVERIFY(disk.rename(QStringLiteral("it's dir e4a"), QStringLiteral("x d59")));
        QTest::qWait(10);
        QVERIFY(cloud.remove(QStringLiteral("it's dir e4a")));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(renames) > before, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        reportAgain(folder, 2);

        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("x d59/f.txt")), QByteArray("kept on the disk"));
        QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("it's dir e4a"))));
        // The one rename the disk asked for, and no other.
        QCOMPARE(emu.requestCount(renames) - before, 1);
    }

    // The same rename refused by the service for a while (500): a retry may
    // pass, and it comes when the log announces it, not whenever the disk
    // reports the folder again. Until then the rename goes once; a run
    // (the retry, or Sync Now) sends it again.
    void refusedRenameKeepsItsBackOff()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("RenameRefused"), { { QStringLiteral("dir b7/"), QByteArray() },
                                                             { QStringLiteral("dir b7/g.txt"), "g" } }, &story));
        const auto& [folder, disk, cloud] = story;
        QuorvelEmulator& emu = fx.session.emu;
        const QString renames = QStringLiteral("modifyFolder");
        const int before = emu.requestCount(renames);
        emu.failNext(renames, 1000, 500);

        QVERIFY(disk.rename(QStringLiteral("dir b7"), QStringLiteral("y c2")));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(renames) > before, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
        reportAgain(folder, 2);
        QCOMPARE(emu.requestCount(renames) - before, 1);

        emu.clearFaults();
        QVERIFY(fx.syncOnce() >= 1);
        settle(folder);
        QCOMPARE(cloud.read(QStringLiteral("y c2/g.txt")), QByteArray("g"));
        QCOMPARE(emu.requestCount(renames) - before, 2);
    }

    // Found by the live soak: the disk moves a folder into another while
    // the other device adds a file to it. The removal's check of the cloud
    // folder finds the new file and asks for the folder to be listed
    // again, which queues it; before the run takes it up, a live analysis
    // of a report of the disk runs (handed over here on the sync thread at
    // that moment, as the watcher's came in the soak). Its end took the
    // folder out of the queue: the listing never ran, every later turn
    // found nothing more in the queue, and the moved files stayed at their
    // old place in the cloud. The queued listing must run.
    void relistingQueuedDuringALiveAnalysisRuns()
    {
        Story story;
        QVERIFY(openStory(QStringLiteral("DeepMove"), { { QStringLiteral("deep 51e/"), QByteArray() },
                                                        { QStringLiteral("deep 51e/a.txt"), "a" },
                                                        { QStringLiteral("deep 51e/b.txt"), "b" },
                                                        { QStringLiteral("deep 51e/c.txt"), "c" },
                                                        { QStringLiteral("deep f80/"), QByteArray() },
                                                        { QStringLiteral("deep f80/k.txt"), "k" } }, &story));
        const auto& [folder, disk, cloud] = story;

        // The live analysis comes as the relisting has queued the folder,
        // before the run takes it up.
        const QString root = folder->localPath();
        SyncController* controller = fx.controller;
        QThread* syncThread = controller->thread();
        std::atomic<int> handed{ 0 };
        QMetaObject::Connection hold = connect(
            controller, &SyncController::updateFolder, controller,
            [&, folder](SyncFolder* changed) {
                if (changed != folder || QThread::currentThread() != syncThread || changed->status() != 1
                    || handed.fetch_add(1) != 0)
                    return;
                controller->onLocalFolderChange(root, LiveSyncMap{ { root, 1 } });
            },
            Qt::DirectConnection);
        const auto unhook = qScopeGuard([&hold] { disconnect(hold); });
        QVERIFY(announceLate());
        QuorvelEmulator& emu = fx.session.emu;
        const int polls = emu.requestCount(QStringLiteral("ports"));
        QVERIFY(disk.rename(QStringLiteral("deep 51e"), QStringLiteral("deep f80/deep 51e")));
        QVERIFY(cloud.insert(QStringLiteral("deep 51e/new.txt"), "added by the other device"));

        // The late announcement is in (the client polls again after it)
        // before the story is taken as settled.
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("ports")) > polls, 30000);
        settle(folder);
        QVERIFY2(handed > 0, "the relisting was never queued");
        for (const QString& name : { QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt") }) {
            const QString moved = QStringLiteral("deep f80/deep 51e/") + name;
            QCOMPARE(cloud.read(moved), disk.read(moved));
            QVERIFY2(!disk.read(moved).isEmpty(), qPrintable(moved));
        }
    }
};

QTEST_MAIN(TestLiveRaces)
#include "tst_liveraces.moc"
