// Live sync of a burst of disk changes around a folder rename: the watch of
// the renamed folder is lost with its old name, so what the burst did inside
// the folder reaches the cloud only when the folder is looked at again under
// its new name. Each story: change the disk in one burst, let the watcher and
// the change channel settle (no run started), compare the three views, and a
// full run afterwards finds nothing to do.
#include "../endtoend/endtoendfixture.h"

#include <QtTest>

#include <atomic>

namespace {
const QString docs = QStringLiteral("vmos://Documents/");
}

class TestLiveRenameBurst : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void newFileInRenamedFolder();
    void fileMovedIntoRenamedFolder_data();
    void fileMovedIntoRenamedFolder();
    void nestedFolderRenamedWithNewFiles();
    void cloudFileIntoFolderTheDiskRenames_data();
    void cloudFileIntoFolderTheDiskRenames();
    void fileMovedIntoRenamedFolderMeetsCloudFile_data();
    void fileMovedIntoRenamedFolderMeetsCloudFile();
    void uploadIntoFolderTheCloudRenames_data();
    void uploadIntoFolderTheCloudRenames();
    void folderMovedOntoRemovedName_data();
    void folderMovedOntoRemovedName();
    void uploadOnlyFolderMovedOntoRemovedName();
    void folderRenamedAwayAndMadeAgain_data();
    void folderRenamedAwayAndMadeAgain();
    void twoFoldersRenamedOntoOneName();

private:
    SyncFolder* liveFolder(const QString& name);
    bool idle() const { return fx.controller->state() == SyncController::Stopped; }
    void settle(SyncFolder* folder);

    EndToEndFixture fx;
    int m_count = 0;
};

void TestLiveRenameBurst::initTestCase()
{
    QVERIFY(fx.start("tst_liverenameburst"));
}

void TestLiveRenameBurst::init()
{
    QVERIFY(fx.signIn());
}

void TestLiveRenameBurst::cleanupTestCase()
{
    fx.finish();
}

// A two-way live folder, indexed once with what the disk holds.
SyncFolder* TestLiveRenameBurst::liveFolder(const QString& name)
{
    const QString unique = name + QString::number(++m_count);
    return fx.addFolder(unique, docs + unique, true, SyncFolder::BidirectionalMode, 1);
}

void TestLiveRenameBurst::settle(SyncFolder* folder)
{
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestLiveRenameBurst::newFileInRenamedFolder()
{
    SyncFolder* folder = liveFolder(QStringLiteral("Burst"));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("d1/a.txt"), "a"));
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QCOMPARE(cloud.read(QStringLiteral("d1/a.txt")), QByteArray("a"));
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

    // One burst: a larger file at the top, the folder renamed, a new file
    // in it under its new name.
    QVERIFY(disk.insert(QStringLiteral("top.bin"), patternBytes(280 * 1024)));
    QVERIFY(disk.rename(QStringLiteral("d1"), QStringLiteral("d2")));
    QVERIFY(disk.insert(QStringLiteral("d2/new.txt"), "new"));

    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("d2/new.txt")), QByteArray("new"), 30000);
    QCOMPARE(cloud.read(QStringLiteral("d2/a.txt")), QByteArray("a"));
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("top.bin")), patternBytes(280 * 1024), 30000);
    settle(folder);
}

void TestLiveRenameBurst::fileMovedIntoRenamedFolder_data()
{
    QTest::addColumn<bool>("folderFirst");
    QTest::newRow("folder renamed, then the file moved in") << true;
    QTest::newRow("file moved in, then the folder renamed") << false;
}

void TestLiveRenameBurst::fileMovedIntoRenamedFolder()
{
    QFETCH(bool, folderFirst);
    SyncFolder* folder = liveFolder(QStringLiteral("Move"));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("f.txt"), "f"));
    QVERIFY(disk.insert(QStringLiteral("d1/a.txt"), "a"));
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

    if (folderFirst) {
        QVERIFY(disk.rename(QStringLiteral("d1"), QStringLiteral("d2")));
        QVERIFY(disk.rename(QStringLiteral("f.txt"), QStringLiteral("d2/f.txt")));
    } else {
        QVERIFY(disk.rename(QStringLiteral("f.txt"), QStringLiteral("d1/f.txt")));
        QVERIFY(disk.rename(QStringLiteral("d1"), QStringLiteral("d2")));
    }

    // The file arrives under the folder's new name; nothing is left under
    // the old names.
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("d2/f.txt")), QByteArray("f"), 30000);
    QCOMPARE(cloud.read(QStringLiteral("d2/a.txt")), QByteArray("a"));
    settle(folder);
    QCOMPARE(disk.read(QStringLiteral("d2/f.txt")), QByteArray("f"));
}

void TestLiveRenameBurst::nestedFolderRenamedWithNewFiles()
{
    // The folder lost from sight holds a subfolder: the whole tree is looked
    // at again, not its top level alone.
    SyncFolder* folder = liveFolder(QStringLiteral("Deep"));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("d1/sub/a.txt"), "a"));
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

    QVERIFY(disk.rename(QStringLiteral("d1"), QStringLiteral("d2")));
    QVERIFY(disk.insert(QStringLiteral("d2/sub/deeper.txt"), "deeper"));
    QVERIFY(disk.insert(QStringLiteral("d2/sub/new/inner.txt"), "inner"));

    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("d2/sub/deeper.txt")), QByteArray("deeper"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("d2/sub/new/inner.txt")), QByteArray("inner"), 30000);
    settle(folder);
}

void TestLiveRenameBurst::cloudFileIntoFolderTheDiskRenames_data()
{
    QTest::addColumn<bool>("cloudFirst");
    QTest::addColumn<int>("gapMs");
    // Found by the live soak (seeds 1 and 4): the other device puts a new
    // file into a folder the disk renames a moment before or after. The
    // announcement names the folder by its id; the download is planned for
    // the folder's old path, which the disk no longer has.
    QTest::newRow("cloud first, rename 20 ms later") << true << 20;
    QTest::newRow("cloud first, rename 400 ms later") << true << 400;
    QTest::newRow("rename first, cloud 100 ms later (before the watcher tells)") << false << 100;
}

void TestLiveRenameBurst::cloudFileIntoFolderTheDiskRenames()
{
    QFETCH(bool, cloudFirst);
    QFETCH(int, gapMs);
    SyncFolder* folder = liveFolder(QStringLiteral("Into"));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("y/a.txt"), "a"));
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

    if (cloudFirst) {
        QVERIFY(cloud.insert(QStringLiteral("y/notes.md"), "from the other device"));
        QTest::qWait(gapMs);
        QVERIFY(disk.rename(QStringLiteral("y"), QStringLiteral("y6")));
    } else {
        QVERIFY(disk.rename(QStringLiteral("y"), QStringLiteral("y6")));
        QTest::qWait(gapMs);
        QVERIFY(cloud.insert(QStringLiteral("y/notes.md"), "from the other device"));
    }
    QVERIFY(disk.insert(QStringLiteral("y6/new.txt"), "new"));

    // The folder keeps the disk's name on both sides, with all three files.
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("y6/new.txt")), QByteArray("new"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("y6/notes.md")), QByteArray("from the other device"), 30000);
    QCOMPARE(disk.read(QStringLiteral("y6/a.txt")), QByteArray("a"));
    QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("y"))));
    settle(folder);
}

void TestLiveRenameBurst::fileMovedIntoRenamedFolderMeetsCloudFile_data()
{
    QTest::addColumn<int>("gapMs");
    // Found by the live soak (seed 60): the disk renames a folder and moves
    // a file into it; the other device saves a new document of the same
    // name into the folder (still under its old name in the cloud). The
    // download planned for the old path finds no folder and is dropped; the
    // disk's file then went up by name over the other device's document,
    // which was lost on both sides.
    QTest::newRow("cloud 30 ms after the disk") << 30;
    QTest::newRow("cloud 300 ms after the disk") << 300;
}

void TestLiveRenameBurst::fileMovedIntoRenamedFolderMeetsCloudFile()
{
    QFETCH(int, gapMs);
    SyncFolder* folder = liveFolder(QStringLiteral("MoveMeets"));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("r.txt"), "the disk's report"));
    QVERIFY(disk.insert(QStringLiteral("y/a.txt"), "a"));
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

    QVERIFY(disk.rename(QStringLiteral("y"), QStringLiteral("y6")));
    QVERIFY(disk.rename(QStringLiteral("r.txt"), QStringLiteral("y6/r.txt")));
    QTest::qWait(gapMs);
    QVERIFY(cloud.insert(QStringLiteral("y/r.txt"), "the other device's report"));

    // Both versions survive under the folder's new name, on both sides.
    const auto versions = [&]() {
        QByteArrayList found;
        for (const QString& path : EndToEndFixture::diskView(folder->localPath()).keys()) {
            if (path.startsWith(QLatin1String("y6/r")))
                found << disk.read(path);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    const QByteArrayList both({"the disk's report", "the other device's report"});
    QTRY_COMPARE_WITH_TIMEOUT(versions(), both, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(EndToEndFixture::diskView(folder->localPath()), fx.cloudView(folder->cloudPath()),
                              30000);
    settle(folder);
    QCOMPARE(versions(), both);
    QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("r.txt"))));
}

void TestLiveRenameBurst::uploadIntoFolderTheCloudRenames_data()
{
    QTest::addColumn<QString>("diskName");
    QTest::addColumn<int>("held");
    // Found by the live soak (seed 61): the disk renames folder x and moves
    // a file into it, and the other device renames the same folder 10 ms
    // later. The cloud's name is the later one and is carried out on the
    // disk while the file's upload waits (queued, or for its name check):
    // the upload then looked for its file under the folder's former name,
    // failed, and left the file marked as on its way, so no later look took
    // it up. The folder queries held back: the removal check of the file's
    // old place first, then the upload's name check.
    QTest::newRow("file moved in, upload queued") << QString() << 1;
    QTest::newRow("file moved in, upload in its name check") << QString() << 2;
    QTest::newRow("folder renamed on the disk, file moved in") << QStringLiteral("\u00c4rger9") << 2;
}

void TestLiveRenameBurst::uploadIntoFolderTheCloudRenames()
{
    QFETCH(QString, diskName);
    QFETCH(int, held);
    SyncFolder* folder = liveFolder(QStringLiteral("CloudRenames"));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray report = patternBytes(4974);
    QVERIFY(disk.insert(QStringLiteral("Report 2.txt"), report));
    QVERIFY(disk.insert(QStringLiteral("x/a.txt"), "a"));
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

    // The folder queries after the burst are held back; the other device
    // renames the folder while the last of them waits.
    QuorvelEmulator& emu = fx.session.emu;
    const int queries = emu.requestCount(QStringLiteral("queryFolder"));
    const int renames = emu.requestCount(QStringLiteral("modifyFolder"));
    emu.delayNext(QStringLiteral("queryFolder"), held, 2500);
    const QString at = diskName.isEmpty() ? QStringLiteral("x") : diskName;
    if (!diskName.isEmpty())
        QVERIFY(disk.rename(QStringLiteral("x"), diskName));
    QVERIFY(disk.rename(QStringLiteral("Report 2.txt"), at + QStringLiteral("/Report 2.txt")));
    if (!diskName.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("modifyFolder")) > renames, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("queryFolder")) >= queries + held, 30000);
    QVERIFY(cloud.rename(at, QStringLiteral("x7")));

    // The cloud's name holds on both sides, with the moved file in it.
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("x7/Report 2.txt")), report, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("x7/a.txt")), QByteArray("a"), 30000);
    settle(folder);
    QCOMPARE(disk.read(QStringLiteral("x7/Report 2.txt")), report);
    QVERIFY(!QFileInfo::exists(disk.at(at)));
    QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("Report 2.txt"))));
}

// With the client running, another device renames the synced folder
// "IT'S.BIN" to "album" and, a moment later, the disk renames the synced
// folder "PHOTOS 2026" to the same name (engine soak seed 1009475, here
// live). The service refuses the disk's rename, and the cloud's could not
// be carried to the disk: each folder held the name on its side, at every
// run. The disk's folder steps aside under a conflict name with its
// rename, and the cloud's folder takes the name on the disk.
void TestLiveRenameBurst::twoFoldersRenamedOntoOneName()
{
    SyncFolder* folder = liveFolder(QStringLiteral("OneName"));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray theirs = patternBytes(1201, 't');
    const QByteArray mine = patternBytes(1307, 'm');
    QVERIFY(disk.insert(QStringLiteral("IT'S.BIN/x.txt"), theirs));
    QVERIFY(disk.insert(QStringLiteral("PHOTOS 2026/NOTES.BIN"), mine));
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("PHOTOS 2026/NOTES.BIN")), mine, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

    QVERIFY(cloud.rename(QStringLiteral("IT'S.BIN"), QStringLiteral("album")));
    QVERIFY(disk.rename(QStringLiteral("PHOTOS 2026"), QStringLiteral("album")));

    // The folder's retry after the refused rename is part of the wait.
    QString aside;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            const QStringList kept = QDir(folder->localPath())
                                         .entryList({ QStringLiteral("album (Conflicted *") }, QDir::Dirs);
            aside = kept.value(0);
            return kept.size() == 1 && disk.read(QStringLiteral("album/x.txt")) == theirs
                && cloud.read(aside + QStringLiteral("/NOTES.BIN")) == mine;
        }(),
        120000);
    settle(folder);
    QCOMPARE(disk.read(aside + QStringLiteral("/NOTES.BIN")), mine);
    QCOMPARE(cloud.read(QStringLiteral("album/x.txt")), theirs);
}

void TestLiveRenameBurst::folderMovedOntoRemovedName_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("cloudGained");
    // Found by the soak (seed 7051): in one interval the disk removes a
    // folder and moves another onto its name. The folder there was taken
    // for the removed one (its marker written over), so the removal was
    // never sent and the rename was refused by the name the removed folder
    // still held in the cloud, on every run.
    QTest::newRow("live") << true << false;
    QTest::newRow("stopped") << false << false;
    // Another device put a file into the removed folder meanwhile: that
    // folder stays in the cloud with the new file, under a conflict name.
    QTest::newRow("stopped, the removed folder gained a file in the cloud") << false << true;
}

void TestLiveRenameBurst::folderMovedOntoRemovedName()
{
    QFETCH(bool, live);
    QFETCH(bool, cloudGained);
    const QString unique = QStringLiteral("Taken") + QString::number(++m_count);
    SyncFolder* folder = fx.addFolder(unique, docs + unique, true, SyncFolder::BidirectionalMode, live ? 1 : 0);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QuorvelEmulator& emu = fx.session.emu;
    const QString& user = fx.session.user;
    const QString removed = QStringLiteral("\u00fcn\u00ef");
    const QString moved = QStringLiteral("Photos 2026");
    const QByteArray movedBytes = patternBytes(5932, 'm');
    QVERIFY(disk.insert(removed + QStringLiteral("/old.bin"), patternBytes(372, 'o')));
    QVERIFY(disk.insert(moved + QStringLiteral("/ lead and trail .bin"), movedBytes));
    if (live) {
        QSignalSpy finished(fx.controller, &SyncController::syncFinished);
        QVERIFY(fx.controller->startIndexFolders());
        QVERIFY(EndToEndFixture::waitFor(finished, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
    } else {
        QVERIFY(fx.syncOnce() > 0);
        QCOMPARE(fx.syncOnce(), 0);
    }
    const QString movedId = emu.folderId(user, cloud.at(moved));
    const QString fileId = emu.documentId(user, cloud.at(moved + QStringLiteral("/ lead and trail .bin")));
    QVERIFY(!movedId.isEmpty() && !fileId.isEmpty());

    if (cloudGained)
        QVERIFY(cloud.insert(removed + QStringLiteral("/theirs.txt"), "another device's"));
    QVERIFY(disk.remove(removed));
    QVERIFY(disk.rename(moved, removed));

    if (live) {
        QTRY_COMPARE_WITH_TIMEOUT(emu.folderId(user, cloud.at(removed)), movedId, 30000);
        settle(folder);
    } else {
        for (int run = 0; run < 3; ++run)
            QVERIFY(fx.syncOnce() >= 0);
        QCOMPARE(fx.syncOnce(), 0);
        COMPARE_THREE_VIEWS(fx, folder);
    }
    // The moved folder holds the name in the cloud with its own ids; the
    // removed folder's file is gone.
    QCOMPARE(emu.folderId(user, cloud.at(removed)), movedId);
    QCOMPARE(emu.documentId(user, cloud.at(removed + QStringLiteral("/ lead and trail .bin"))), fileId);
    QCOMPARE(cloud.read(removed + QStringLiteral("/ lead and trail .bin")), movedBytes);
    const QStringList inCloud = emu.tree(user, folder->cloudPath());
    QVERIFY2(inCloud.filter(QStringLiteral("old.bin")).isEmpty(), qPrintable(inCloud.join(QStringLiteral(", "))));
    QVERIFY2(inCloud.filter(moved).isEmpty(), qPrintable(inCloud.join(QStringLiteral(", "))));
    const QStringList aside = inCloud.filter(QRegularExpression(QStringLiteral("^\u00fcn\u00ef \\(Conflicted from [^/]*\\)/$")));
    if (!cloudGained) {
        QCOMPARE(inCloud.size(), 2);
        return;
    }
    // The other device's file survives on both sides, in the old folder
    // under its conflict name.
    QVERIFY2(aside.size() == 1 && inCloud.size() == 4, qPrintable(inCloud.join(QStringLiteral(", "))));
    QCOMPARE(cloud.read(aside.first() + QStringLiteral("theirs.txt")), QByteArray("another device's"));
    QCOMPARE(disk.read(aside.first() + QStringLiteral("theirs.txt")), QByteArray("another device's"));
}

void TestLiveRenameBurst::uploadOnlyFolderMovedOntoRemovedName()
{
    // The same in an upload-only folder, which never removes the cloud's
    // folder of the name: the moved folder is taken for that one (its file
    // goes up there) and the run settles. Taken for a rename, the rename
    // onto the name was refused on every run.
    const QString unique = QStringLiteral("UpTaken") + QString::number(++m_count);
    SyncFolder* folder = fx.addFolder(unique, docs + unique, true, SyncFolder::UploadMode, 0);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("a/old.bin"), patternBytes(372, 'o')));
    QVERIFY(disk.insert(QStringLiteral("b/x.bin"), patternBytes(5932, 'm')));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(disk.remove(QStringLiteral("a")));
    QVERIFY(disk.rename(QStringLiteral("b"), QStringLiteral("a")));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(cloud.read(QStringLiteral("a/x.bin")), patternBytes(5932, 'm'));
}

namespace {

enum class Kind { OwnTwoWay, ShareUpdate, ShareCreate, OwnUploadOnly };

// The other side of a sync folder: its cloud folder as another device of the
// account that holds it (for a followed share, its owner) sees it.
struct OtherSide
{
    SyncFolder* folder = nullptr;
    CloudModifier cloud;
};

} // namespace

Q_DECLARE_METATYPE(Kind)

void TestLiveRenameBurst::folderRenamedAwayAndMadeAgain_data()
{
    QTest::addColumn<Kind>("kind");
    // Found by the live soak (seed 19037): the disk renames a synced folder
    // away and makes a new folder under its name at the moment the watcher
    // hands the first change over. The new folder was taken for the old one
    // (same name, a row for it) and never looked into: its new file never
    // went up, and the old folder's file, gone from it, stayed in the cloud.
    QTest::newRow("own folder, two-way") << Kind::OwnTwoWay;
    QTest::newRow("followed share, \"update\"") << Kind::ShareUpdate;
    // The service refuses the removal of the file the new folder lacks: it
    // comes down into the new folder again.
    QTest::newRow("followed share, \"create\"") << Kind::ShareCreate;
    QTest::newRow("own folder, upload-only") << Kind::OwnUploadOnly;
}

void TestLiveRenameBurst::folderRenamedAwayAndMadeAgain()
{
    QFETCH(Kind, kind);
    QuorvelEmulator& emu = fx.session.emu;
    const QString unique = QStringLiteral("Again") + QString::number(++m_count);
    OtherSide side;
    if (kind == Kind::ShareUpdate || kind == Kind::ShareCreate) {
        const QString owner = QStringLiteral("robin");
        if (emu.userId(owner).isEmpty())
            QVERIFY(!emu.addAccount(owner, QStringLiteral("pw of robin"), QStringLiteral("Robin"),
                                    QStringLiteral("Hood")).isEmpty());
        const QString ownerPath = QStringLiteral("vmos://") + unique;
        side.folder = fx.addFollowedShare(owner, ownerPath, unique,
                                          kind == Kind::ShareUpdate ? QStringLiteral("update") : QStringLiteral("create"), 1);
        side.cloud = CloudModifier{ &emu, owner, ownerPath };
    } else {
        side.folder = fx.addFolder(unique, docs + unique, true,
                                   kind == Kind::OwnUploadOnly ? SyncFolder::UploadMode : SyncFolder::BidirectionalMode, 1);
        side.cloud = fx.cloud(side.folder);
    }
    QVERIFY(side.folder);
    SyncFolder* folder = side.folder;
    const LocalModifier disk = fx.local(folder);
    const CloudModifier& cloud = side.cloud;
    const QString name = QStringLiteral("\u00c4rger");
    const QByteArray data = patternBytes(2674, 'd');
    const QByteArray report = patternBytes(2295, 'r');
    QVERIFY(disk.insert(name + QStringLiteral("/data.dat"), data));
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(name + QStringLiteral("/data.dat")), data, 30000);

    // The new folder is made the moment the watcher hands over the change
    // the rename made: after its look for folders that came back under
    // their names, before the look at their parent.
    // Set on the sync thread, where the watcher hands its changes over.
    std::atomic<bool> made{ false };
    const QMetaObject::Connection madeAgain = connect(
            folder, &SyncFolder::directoryChanged, folder,
            [&](const QString&, const LiveSyncMap&) {
                if (made.load() || QFileInfo::exists(disk.at(name)))
                    return;
                made = disk.insert(name + QStringLiteral("/Report 2.txt"), report);
            },
            Qt::DirectConnection);
    QVERIFY(disk.rename(name, QStringLiteral("x6")));
    QTRY_VERIFY_WITH_TIMEOUT(made.load(), 30000);
    disconnect(madeAgain);

    // The new file goes up into the folder of its name; the old folder's
    // file stays in the cloud under the name the disk gave it.
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(name + QStringLiteral("/Report 2.txt")), report, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("x6/data.dat")), data, 30000);
    // Disk, cloud and rows agree, for two seconds on end, with nothing
    // running. An upload-only folder never carries a removal up: the old
    // folder's file stays in the cloud (and in the rows) under its name.
    const bool keepsRemoved = kind == Kind::OwnUploadOnly;
    const QString oldFile = name + QStringLiteral("/data.dat");
    const auto differences = [&]() {
        const TreeView onDisk = EndToEndFixture::diskView(folder->localPath());
        const TreeView inCloud = fx.cloudView(cloud.root, cloud.user);
        const TreeView rows = EndToEndFixture::databaseView(folder->snapshot()->folderId());
        TreeView wantCloud = onDisk;
        TreeView wantRows = EndToEndFixture::sizesOf(folder->localPath(), onDisk);
        if (keepsRemoved) {
            wantCloud.insert(oldFile, digestOf(data));
            wantRows.insert(oldFile, QString::number(data.size()));
        }
        if (wantCloud == inCloud && wantRows == rows)
            return QString();
        return QStringLiteral("\n disk: ") + EndToEndFixture::describe(onDisk) + QStringLiteral("\n cloud: ")
            + EndToEndFixture::describe(inCloud) + QStringLiteral("\n rows: ") + EndToEndFixture::describe(rows);
    };
    QElapsedTimer steady;
    steady.start();
    const bool agreed = QTest::qWaitFor([&]() {
        if (!idle() || !differences().isEmpty())
            steady.restart();
        return steady.elapsed() > 2000;
    }, 60000);
    QVERIFY2(agreed, qPrintable(differences()));
    QCOMPARE(disk.read(name + QStringLiteral("/Report 2.txt")), report);
    QCOMPARE(disk.read(QStringLiteral("x6/data.dat")), data);
    // Where the removal was taken, the old folder's file is gone from the
    // folder of its name; where the service refused it, it came back to the
    // disk.
    const bool kept = kind == Kind::ShareCreate || keepsRemoved;
    QCOMPARE(cloud.read(oldFile), kept ? data : QByteArray());
    QCOMPARE(disk.read(oldFile), kind == Kind::ShareCreate ? data : QByteArray());
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY2(differences().isEmpty(), qPrintable(differences()));
}

QTEST_MAIN(TestLiveRenameBurst)
#include "tst_liverenameburst.moc"
