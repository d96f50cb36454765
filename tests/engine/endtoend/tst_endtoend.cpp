// Sync stories through the real controller on its own thread against the
// emulated service: change the disk and the cloud, sync, compare the disk,
// the cloud and the database rows, sync again and expect nothing to do.

#include "endtoendfixture.h"

#include "cloud/cloudprofile.h"
#include "records/localdb/databaseutility.h"
#include "records/localdb/facades/syncfolderdbfacade.h"
#include "records/syncfolder/scheduler.h"

#include <QSqlDriver>
#include <QtTest>

#include <sqlite3.h>

namespace {

// What the connection the counters are set on writes, counted by SQLite
// itself: its commits, and its statements that remove rows.
QAtomicInt commits;
QAtomicInt removals;

int countCommit(void*)
{
    commits.fetchAndAddRelaxed(1);
    return 0;
}

int countRemoval(unsigned, void*, void*, void* sql)
{
    if (qstrnicmp(static_cast<const char*>(sql), "DELETE", 6) == 0)
        removals.fetchAndAddRelaxed(1);
    return 0;
}

// Sets the counters on (or takes them off) the calling thread's connection.
bool countWrites(bool on)
{
    const QVariant handle = sqManager::database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    if (!db)
        return false;
    sqlite3_commit_hook(db, on ? countCommit : nullptr, nullptr);
    sqlite3_trace_v2(db, on ? SQLITE_TRACE_STMT : 0, on ? countRemoval : nullptr, nullptr);
    return true;
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fx;
    const QString docs = QStringLiteral("vmos://Documents/");

    // The emulator keeps its accounts' trees for the whole program: each
    // story (and each row) works in a cloud folder of its own.
    QString unique(const QString& base) const
    {
        const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return tag.isEmpty() ? base : base + QLatin1Char('_') + tag;
    }

    // Every story ends like this: the views agree, and one more run plans
    // nothing.
    void settle(SyncFolder* folder)
    {
        COMPARE_THREE_VIEWS(fx, folder);
        QCOMPARE(fx.syncOnce(), 0);
        COMPARE_THREE_VIEWS(fx, folder);
    }

    // Runs until one plans nothing (a rename on the disk is no request), at
    // most four: 0 then, else what the last run planned (-1: it timed out).
    int syncUntilQuiet()
    {
        int planned = -1;
        for (int run = 0; run < 4 && planned != 0; ++run) {
            planned = fx.syncOnce();
            if (planned < 0)
                return -1;
        }
        return planned;
    }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void signInAndFirstIndexing();
    void firstSyncBothWays();
    void firstSyncOfSmallFilesReusesConnections();
    void cloudRootMadeWhenMissing();
    void localEdit_data();
    void localEdit();
    void remoteEdit();
    void remoteRenameAndEditInOneRun_data();
    void remoteRenameAndEditInOneRun();
    void conflictKeepsBothVersions();
    void renameBothSidesThenRestart();
    void twoItemsRenamedOntoOneNameFromBothSides_data();
    void twoItemsRenamedOntoOneNameFromBothSides();
    void folderAndFileRenamedOntoOneNameFromBothSides_data();
    void folderAndFileRenamedOntoOneNameFromBothSides();
    void deleteInEachMode_data();
    void deleteInEachMode();
    void localRootDeletedComesBack();
    void cloudRootDeletedComesBack();
    void unmountedRootIsNotRecreated();
    void connectionCut_data();
    void connectionCut();
    void cutOfOneFileByItsPath();
    void liveSyncThroughWatcherAndNotifications();
    void driveUsageFollowsEachRun();
    void driveUsageAskedOncePerRun();
    void driveFullThenFreed();
    void removeFolderWithCloudDeleteWhileAnotherIsListed();
    void scheduledRun();
    void localEditDuringDownloadIsKept();
    void passingServerErrorKeepsTheEntry();
    void refusedCredentialsKeepLiveFoldersActive();
    void persistentListingFailureBacksOff();
    void stopOfQueuedNewFilesCommitsOnce();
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
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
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

// A first sync of many small cloud files: each new connection to the
// service costs a TLS handshake, which for a small file is more work than
// the file itself. The service answers keep-alive, so the whole run (its
// listings, its downloads and the reachability checks beside it) opens a
// handful of connections, not one per file. (Files that go up in segments
// take a connection each by design, so only downloads are counted here.)
void TestEndToEnd::firstSyncOfSmallFilesReusesConnections()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Many"), docs + QStringLiteral("Many"));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const int files = 80;
    auto nameOf = [](int i) { return QStringLiteral("d%1/f%2.txt").arg(i % 4).arg(i); };
    auto contentOf = [](int i) { return patternBytes(1024 + (i * 7919) % (7 * 1024), char('a' + i % 20)); };
    for (int i = 0; i < files; ++i)
        QVERIFY(cloud.insert(nameOf(i), contentOf(i)));

    const int before = fx.session.emu.acceptedConnections();
    QVERIFY(fx.syncOnce() > 0);
    const int opened = fx.session.emu.acceptedConnections() - before;
    for (int i = 0; i < files; ++i)
        QCOMPARE(disk.read(nameOf(i)), contentOf(i));
    QVERIFY2(opened <= files / 8,
             qPrintable(QStringLiteral("%1 connections for %2 downloads").arg(opened).arg(files)));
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

void TestEndToEnd::localEdit_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("grows") << QByteArray("short") << QByteArray("a longer text");
    QTest::newRow("shrinks") << patternBytes(3000) << QByteArray("tiny");
    // Same size, written within the same second as the synchronised version.
    QTest::newRow("same size, same second") << QByteArray("abcdef") << QByteArray("uvwxyz");
    QTest::newRow("over a segment") << patternBytes(1024 * 1024 + 3) << patternBytes(1024 * 1024 + 3, 'x');
}

void TestEndToEnd::localEdit()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    SyncFolder* folder = fx.addFolder(unique(QStringLiteral("Edit")), docs + unique(QStringLiteral("Edit")));
    const LocalModifier disk = fx.local(folder);
    QVERIFY(disk.insert(QStringLiteral("sub/file.bin"), before));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(disk.insert(QStringLiteral("sub/file.bin"), after));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("sub/file.bin")), after);
    settle(folder);
}

void TestEndToEnd::remoteEdit()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Remote"), docs + QStringLiteral("Remote"));
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(cloud.insert(QStringLiteral("notes.txt"), "first"));
    QVERIFY(cloud.insert(QStringLiteral("deep/er/data.bin"), patternBytes(5000)));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(cloud.append(QStringLiteral("notes.txt"), " and more"));
    QVERIFY(cloud.insert(QStringLiteral("deep/er/data.bin"), patternBytes(5000, 'q')));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.local(folder).read(QStringLiteral("notes.txt")), QByteArray("first and more"));
    QCOMPARE(fx.local(folder).read(QStringLiteral("deep/er/data.bin")), patternBytes(5000, 'q'));
    settle(folder);
}

// Found by the live soak (seeds 300, 326): the other device renamed a file
// (case only, or to another name) and saved it again while this device did
// not hear of it; the run renamed the file and left its old bytes on the
// disk until some later run.
void TestEndToEnd::remoteRenameAndEditInOneRun_data()
{
    QTest::addColumn<QString>("newName");
    QTest::newRow("case only") << QStringLiteral("A.TXT");
    QTest::newRow("another name") << QStringLiteral("renamed.txt");
}

void TestEndToEnd::remoteRenameAndEditInOneRun()
{
    QFETCH(QString, newName);
    SyncFolder* folder = fx.addFolder(QStringLiteral("RenameEdit"), docs + unique(QStringLiteral("RenameEdit")));
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(cloud.insert(QStringLiteral("a.txt"), "first"));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(cloud.rename(QStringLiteral("a.txt"), newName));
    QVERIFY(cloud.insert(newName, "saved again under the new name"));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.local(folder).read(newName), QByteArray("saved again under the new name"));
    QVERIFY(!QFileInfo::exists(fx.local(folder).at(QStringLiteral("a.txt"))));
    settle(folder);
}

void TestEndToEnd::conflictKeepsBothVersions()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Clash"), docs + QStringLiteral("Clash"));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("plan.txt"), "common"));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(disk.insert(QStringLiteral("plan.txt"), "edited on this device"));
    QVERIFY(cloud.insert(QStringLiteral("plan.txt"), "edited elsewhere"));
    QVERIFY(fx.syncOnce() > 0);

    // Both versions are on both sides, one of them under a conflict name.
    const TreeView disk1 = EndToEndFixture::diskView(folder->localPath());
    QCOMPARE(disk1.size(), 2);
    QVERIFY(disk1.contains(QStringLiteral("plan.txt")));
    const QString copy = disk1.lastKey() == QLatin1String("plan.txt") ? disk1.firstKey() : disk1.lastKey();
    QVERIFY2(copy.contains(QLatin1String(" (Conflicted from ")) || copy.contains(QLatin1String(" (Conflicted by ")),
             qPrintable(copy));
    QSet<QString> contents{digestOf("edited on this device"), digestOf("edited elsewhere")};
    QCOMPARE(QSet<QString>({disk1.value(QStringLiteral("plan.txt")), disk1.value(copy)}), contents);
    settle(folder);
}

void TestEndToEnd::renameBothSidesThenRestart()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Names"), docs + QStringLiteral("Names"));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("d1/a.txt"), "a"));
    QVERIFY(disk.insert(QStringLiteral("b.txt"), "b"));
    QVERIFY(cloud.insert(QStringLiteral("d2/c.txt"), "c"));
    QVERIFY(cloud.insert(QStringLiteral("e.txt"), "e"));
    QVERIFY(fx.syncOnce() > 0);

    QVERIFY(disk.rename(QStringLiteral("b.txt"), QStringLiteral("b renamed.txt")));
    QVERIFY(disk.rename(QStringLiteral("d1"), QStringLiteral("d1 renamed")));
    QVERIFY(cloud.rename(QStringLiteral("e.txt"), QStringLiteral("e renamed.txt")));
    QVERIFY(cloud.rename(QStringLiteral("d2"), QStringLiteral("d2 renamed")));
    QVERIFY(fx.syncOnce() > 0);
    TreeView expected{{QStringLiteral("b renamed.txt"), digestOf("b")},
                      {QStringLiteral("d1 renamed"), QStringLiteral("dir")},
                      {QStringLiteral("d1 renamed/a.txt"), digestOf("a")},
                      {QStringLiteral("d2 renamed"), QStringLiteral("dir")},
                      {QStringLiteral("d2 renamed/c.txt"), digestOf("c")},
                      {QStringLiteral("e renamed.txt"), digestOf("e")}};
    QCOMPARE(EndToEndFixture::diskView(folder->localPath()), expected);
    settle(folder);

    // Started again on the same database: nothing to do, nothing changes.
    const QString localPath = folder->localPath();
    const int before = fx.session.emu.requestCount(QStringLiteral("upload"));
    QVERIFY(fx.restart());
    folder = fx.folderAt(localPath);
    QVERIFY(folder);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(EndToEndFixture::diskView(localPath), expected);
    QCOMPARE(fx.session.emu.requestCount(QStringLiteral("upload")), before);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestEndToEnd::twoItemsRenamedOntoOneNameFromBothSides_data()
{
    // Between two syncs another device renames " lead and trail .txt" to
    // "ça va.txt" and the synced "notes.bin" to "data", while this disk
    // renames " lead and trail .txt" to "data" too. Only the two renames of
    // the lead file are one item's; the two renames onto "data" are two
    // items', and each keeps its own content. The order the folder first
    // met the two files decides which cloud rename is settled first. Every
    // kind of folder settles its events the same way.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("access"); // a followed share's level; empty for an own folder
    QTest::addColumn<bool>("notesFirst");
    QTest::addColumn<bool>("leadRenamedThere");
    const int both = SyncFolder::BidirectionalMode;
    struct Kind {
        const char* name;
        int mode;
        const char* access;
    };
    const Kind kinds[] = {
        { "own two-way", both, "" },
        { "followed share \"update\"", both, "update" },
        { "followed share \"create\"", both, "create" },
        { "own upload-only", SyncFolder::UploadMode, "" },
        { "own download-only", SyncFolder::DownloadMode, "" },
        { "followed share \"read\"", SyncFolder::DownloadMode, "read" },
    };
    for (const Kind& kind : kinds) {
        for (const bool notesFirst : { true, false }) {
            const QString row = QLatin1String(kind.name)
                + (notesFirst ? QStringLiteral(", notes.bin synced first") : QStringLiteral(", lead file synced first"));
            QTest::newRow(qPrintable(row)) << kind.mode << QString::fromLatin1(kind.access) << notesFirst << true;
        }
        // Only the disk renames the lead file onto "data".
        const QString alone = QLatin1String(kind.name) + QStringLiteral(", the lead file renamed here only");
        QTest::newRow(qPrintable(alone)) << kind.mode << QString::fromLatin1(kind.access) << true << false;
    }
}

void TestEndToEnd::twoItemsRenamedOntoOneNameFromBothSides()
{
    QFETCH(int, mode);
    QFETCH(QString, access);
    QFETCH(bool, notesFirst);
    QFETCH(bool, leadRenamedThere);
    const QString lead = QStringLiteral(" lead and trail .txt");
    const QString notes = QStringLiteral("notes.bin");
    const QString cava = QString::fromUtf8("ça va.txt");
    const QString data = QStringLiteral("data");
    const QByteArray leadBytes = patternBytes(313, 'l');
    const QByteArray notesBytes = patternBytes(72, 'n');

    const QString name = unique(QStringLiteral("OneName"));
    SyncFolder* folder = nullptr;
    CloudModifier cloud;
    QString owner;
    if (access.isEmpty()) {
        folder = fx.addFolder(name, docs + name, true, mode);
        cloud = fx.cloud(folder);
    } else {
        owner = QStringLiteral("robin");
        QuorvelEmulator& emu = fx.session.emu;
        if (emu.userId(owner).isEmpty())
            QVERIFY(!emu.addAccount(owner, QStringLiteral("pw of robin"), QStringLiteral("Robin"),
                                    QStringLiteral("Hood")).isEmpty());
        folder = fx.addFollowedShare(owner, QStringLiteral("vmos://") + name, name, access);
        QVERIFY(folder);
        QCOMPARE(folder->folderMode(), mode);
        cloud = CloudModifier{ &emu, owner, QStringLiteral("vmos://") + name };
    }
    const LocalModifier disk = fx.local(folder);
    // Each file is met in a run of its own, in the row's order, made on
    // the side the folder takes files from.
    auto make = [&](const QString& path, const QByteArray& bytes) {
        return mode == SyncFolder::UploadMode ? disk.insert(path, bytes) : cloud.insert(path, bytes);
    };
    QVERIFY(make(notesFirst ? notes : lead, notesFirst ? notesBytes : leadBytes));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(make(notesFirst ? lead : notes, notesFirst ? leadBytes : notesBytes));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(disk.read(lead), leadBytes);
    QCOMPARE(disk.read(notes), notesBytes);

    if (leadRenamedThere)
        QVERIFY(cloud.rename(lead, cava));
    QVERIFY(cloud.rename(notes, data));
    QVERIFY(disk.rename(lead, data));
    // What the disk and the cloud hold once a run plans nothing is what
    // they keep.
    QCOMPARE(syncUntilQuiet(), 0);

    const TreeView diskAfter = EndToEndFixture::diskView(folder->localPath());
    const TreeView cloudAfter = fx.cloudView(cloud.root, owner);
    const QString views = QStringLiteral("\n disk: ") + EndToEndFixture::describe(diskAfter)
        + QStringLiteral("\n cloud: ") + EndToEndFixture::describe(cloudAfter);
    const QString leadDigest = digestOf(leadBytes);
    const QString notesDigest = digestOf(notesBytes);
    TreeView want;
    TreeView wantCloud;
    if (mode == SyncFolder::UploadMode) {
        // The disk's names stand: the lead file takes "data" in the cloud
        // too, and the notes take back the name the disk knows them by.
        want = {{data, leadDigest}, {notes, notesDigest}};
        wantCloud = want;
    } else if (leadRenamedThere) {
        // The cloud's names stand: the lead file's two renames are settled
        // as one (the cloud's name wins, the content being the same), and
        // the notes come to "data" on the disk as well.
        want = {{cava, leadDigest}, {data, notesDigest}};
        wantCloud = want;
    } else if (access == QLatin1String("create")) {
        // A share that lets no rename through: the disk's file goes back
        // to the name the cloud holds it by.
        want = {{lead, leadDigest}, {data, notesDigest}};
        wantCloud = want;
    } else {
        // The notes take "data", which the cloud gave them; the lead file
        // keeps the disk's rename under a conflict name beside them (the
        // cloud's copy follows in a two-way folder; a download-only folder
        // sends nothing up).
        QString aside;
        for (auto it = diskAfter.constBegin(); it != diskAfter.constEnd(); ++it) {
            if (it.key().startsWith(QStringLiteral("data (Conflicted ")))
                aside = it.key();
        }
        QVERIFY2(!aside.isEmpty(), qPrintable(views));
        want = {{aside, leadDigest}, {data, notesDigest}};
        wantCloud = mode == SyncFolder::DownloadMode ? TreeView{{lead, leadDigest}, {data, notesDigest}} : want;
    }
    QVERIFY2(diskAfter == want, qPrintable(views));
    QVERIFY2(cloudAfter == wantCloud, qPrintable(views));
    if (mode == SyncFolder::BidirectionalMode && access.isEmpty())
        settle(folder);
}

void TestEndToEnd::folderAndFileRenamedOntoOneNameFromBothSides_data()
{
    QTest::addColumn<bool>("cloudFolder");   // what the other device renames is a folder
    QTest::newRow("the cloud renames a file") << false;
    QTest::newRow("seed 1009475, the cloud renames a folder") << true;
}

void TestEndToEnd::folderAndFileRenamedOntoOneNameFromBothSides()
{
    // The disk renames the synced folder "PHOTOS 2026" to "album" while
    // another device renames the synced file "IT'S.TXT" (or the synced
    // folder "IT'S.BIN") to "album". The disk's folder steps aside under a
    // conflict name, with its own rename, and the cloud's item takes the
    // name. (A file taken for one rename left the cloud with both items
    // of the name and the disk with the file's old name, for good; a
    // folder's rename was refused on the disk for the disk's folder and in
    // the cloud for the cloud's, at every run.)
    QFETCH(bool, cloudFolder);
    const QString name = cloudFolder ? QStringLiteral("NameClash") : QStringLiteral("KindClash");
    SyncFolder* folder = fx.addFolder(name, docs + name);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray file = patternBytes(2005, 'f');
    const QByteArray inside = patternBytes(2004, 'i');
    const QString theirs = cloudFolder ? QStringLiteral("IT'S.BIN") : QStringLiteral("IT'S.TXT");
    QVERIFY(disk.insert(cloudFolder ? theirs + QStringLiteral("/x.txt") : theirs, file));
    QVERIFY(disk.insert(QStringLiteral("PHOTOS 2026/NOTES.BIN"), inside));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);

    QVERIFY(disk.rename(QStringLiteral("PHOTOS 2026"), QStringLiteral("album")));
    QVERIFY(cloud.rename(theirs, QStringLiteral("album")));
    QCOMPARE(syncUntilQuiet(), 0);

    const TreeView after = EndToEndFixture::diskView(folder->localPath());
    QString aside;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        if (it.key().startsWith(QStringLiteral("album (Conflicted ")) && it.value() == QLatin1String("dir"))
            aside = it.key();
    }
    QVERIFY2(!aside.isEmpty(), qPrintable(EndToEndFixture::describe(after)));
    TreeView want{{aside, QStringLiteral("dir")}, {aside + QStringLiteral("/NOTES.BIN"), digestOf(inside)}};
    if (cloudFolder) {
        want.insert(QStringLiteral("album"), QStringLiteral("dir"));
        want.insert(QStringLiteral("album/x.txt"), digestOf(file));
    } else {
        want.insert(QStringLiteral("album"), digestOf(file));
    }
    QCOMPARE(after, want);
    settle(folder);
}

void TestEndToEnd::deleteInEachMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("onDisk");       // the deletion is made on the disk
    QTest::addColumn<bool>("localAfter");   // the file is on the disk afterwards
    QTest::addColumn<bool>("cloudAfter");
    const int both = SyncFolder::BidirectionalMode;
    const int up = SyncFolder::UploadMode;
    const int down = SyncFolder::DownloadMode;
    QTest::newRow("two-way, on disk") << both << true << false << false;
    QTest::newRow("two-way, in cloud") << both << false << false << false;
    // One-way folders never remove: the other side keeps its copy.
    QTest::newRow("upload, on disk") << up << true << false << true;
    QTest::newRow("upload, in cloud") << up << false << true << true;
    // A file removed from a download-only folder stays removed on the disk
    // until the cloud copy changes.
    QTest::newRow("download, on disk") << down << true << false << true;
    QTest::newRow("download, in cloud") << down << false << true << false;
}

void TestEndToEnd::deleteInEachMode()
{
    QFETCH(int, mode);
    QFETCH(bool, onDisk);
    QFETCH(bool, localAfter);
    QFETCH(bool, cloudAfter);
    SyncFolder* folder = fx.addFolder(unique(QStringLiteral("Gone")), docs + unique(QStringLiteral("Gone")), true, mode);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    // The item starts on the side the folder takes it from.
    if (mode == SyncFolder::DownloadMode)
        QVERIFY(cloud.insert(QStringLiteral("dir/x.txt"), "x"));
    else
        QVERIFY(disk.insert(QStringLiteral("dir/x.txt"), "x"));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.session.emu.fileContent(fx.session.user, cloud.at(QStringLiteral("dir/x.txt"))), QByteArray("x"));
    QVERIFY(QFileInfo::exists(disk.at(QStringLiteral("dir/x.txt"))));

    if (onDisk)
        QVERIFY(disk.remove(QStringLiteral("dir/x.txt")));
    else
        QVERIFY(cloud.remove(QStringLiteral("dir/x.txt")));
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(QFileInfo::exists(disk.at(QStringLiteral("dir/x.txt"))), localAfter);
    QCOMPARE(!fx.session.emu.documentId(fx.session.user, cloud.at(QStringLiteral("dir/x.txt"))).isEmpty(),
             cloudAfter);
    QCOMPARE(fx.syncOnce(), 0);
    if (mode == SyncFolder::BidirectionalMode)
        settle(folder);
}

void TestEndToEnd::localRootDeletedComesBack()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("RootL"), docs + QStringLiteral("RootL"));
    QVERIFY(fx.local(folder).insert(QStringLiteral("k/keep.txt"), "keep"));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(QDir(folder->localPath()).removeRecursively());
    // The root is made again and filled from the cloud; nothing of the
    // cloud side goes, at any depth.
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("k/keep.txt")), QByteArray("keep"));
    QCOMPARE(fx.local(folder).read(QStringLiteral("k/keep.txt")), QByteArray("keep"));
    settle(folder);
}

void TestEndToEnd::cloudRootDeletedComesBack()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("RootC"), docs + QStringLiteral("RootC"));
    QVERIFY(fx.local(folder).insert(QStringLiteral("k/keep.txt"), "keep"));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.session.emu.removeItem(fx.session.user, folder->cloudPath()));
    // The cloud root is made again and filled from the disk.
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.local(folder).read(QStringLiteral("k/keep.txt")), QByteArray("keep"));
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("k/keep.txt")), QByteArray("keep"));
    settle(folder);
}

namespace {
// Whether the database lists the folder as switched off, as the next start
// reads it.
bool storedInactive(const SyncFolder* folder)
{
    bool found = false;
    bool inactive = false;
    for (SyncFolder* row : SyncFolderDBFacade::getAllSFInSFTable(DatabaseUtility::userId())) {
        if (row->localPath() == folder->localPath()) {
            found = true;
            inactive = row->isInactivated();
        }
        delete row;
    }
    return found && inactive;
}
} // namespace

void TestEndToEnd::unmountedRootIsNotRecreated()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("drive/Media"), docs + QStringLiteral("Media"));
    QVERIFY(fx.local(folder).insert(QStringLiteral("song.mp3"), "la la"));
    QVERIFY(fx.syncOnce() > 0);
    QSignalSpy missing(fx.controller, &SyncController::localFolderNotFound);
    // The folder that held the root is gone too, as with an unmounted drive.
    QVERIFY(QDir(QDir(fx.syncRoot()).filePath(QStringLiteral("drive"))).removeRecursively());
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(EndToEndFixture::waitFor(missing));
    QVERIFY(!QFileInfo::exists(folder->localPath()));
    QVERIFY(folder->isInactivated());
    // Stored so, or the next start would sync it again.
    QVERIFY(storedInactive(folder));
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("song.mp3")), QByteArray("la la"));
    // Switched off, it takes no part in the next run, which finds nothing.
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(!QFileInfo::exists(folder->localPath()));
}

void TestEndToEnd::connectionCut_data()
{
    QTest::addColumn<QString>("match");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("drops");
    // A cut answer fails its request (the service did answer); a connection
    // closed before any answer is a lost connection.
    QTest::addColumn<bool>("lost");
    QTest::newRow("mid-upload, small") << QStringLiteral("upload") << true << 0 << false;
    // A segment's answer has no body to cut: the connection closes instead.
    QTest::newRow("mid-upload, segment") << QStringLiteral("uploadSegment") << true << 1 << true;
    QTest::newRow("mid-download") << QStringLiteral("download") << false << 0 << false;
    QTest::newRow("mid-listing") << QStringLiteral("folders") << false << 0 << false;
}

void TestEndToEnd::connectionCut()
{
    QFETCH(QString, match);
    QFETCH(bool, upload);
    QFETCH(int, drops);
    QFETCH(bool, lost);
    const QString name = unique(QStringLiteral("Cut"));
    SyncFolder* folder = fx.addFolder(name, docs + name);
    const QByteArray big = patternBytes(3 * 1024 * 1024 + 11, 'k');
    if (upload) {
        QVERIFY(fx.local(folder).insert(QStringLiteral("small.txt"), "small"));
        QVERIFY(fx.local(folder).insert(QStringLiteral("in/big.bin"), big));
    } else {
        QVERIFY(fx.cloud(folder).insert(QStringLiteral("small.txt"), "small"));
        QVERIFY(fx.cloud(folder).insert(QStringLiteral("in/big.bin"), big));
    }
    QVERIFY(fx.syncThroughCut(match, drops));
    QCOMPARE(fx.lossSeen, lost);
    // Whatever the cut left, the next run completes the work; no partial
    // file is in place.
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.local(folder).read(QStringLiteral("in/big.bin")), big);
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("in/big.bin")), big);
    settle(folder);
}

void TestEndToEnd::cutOfOneFileByItsPath()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("OneCut"), docs + QStringLiteral("OneCut"));
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray big = patternBytes(2 * 1024 * 1024 + 1, 'm');
    QVERIFY(cloud.insert(QStringLiteral("a.txt"), "a"));
    QVERIFY(cloud.insert(QStringLiteral("z/big.bin"), big));
    QVERIFY(cloud.insert(QStringLiteral("z/c.txt"), "c"));
    // Only the big file's download is cut; the others come through.
    QVERIFY(fx.syncThroughCut(fx.documentRequestPath(cloud.at(QStringLiteral("z/big.bin")))));
    QVERIFY(!fx.lossSeen);
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.local(folder).read(QStringLiteral("z/big.bin")), big);
    QVERIFY(!QFileInfo::exists(fx.local(folder).at(QStringLiteral("z/big.bin.parts_downloading_qvs"))));
    settle(folder);
}

void TestEndToEnd::liveSyncThroughWatcherAndNotifications()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Live"), docs + QStringLiteral("Live"), true,
                                      SyncFolder::BidirectionalMode, 1);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("start.txt"), "start"));
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QCOMPARE(cloud.read(QStringLiteral("start.txt")), QByteArray("start"));
    auto idle = [this]() { return fx.controller->state() == SyncController::Stopped; };

    // A file written on the disk reaches the cloud through the watcher,
    // without a run being started.
    CloudDrive* home = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
    QVERIFY(home);
    // The drive's figure is asked for once the run has ended: it is taken
    // here once it has come.
    QTRY_COMPARE_WITH_TIMEOUT(home->currentSize(),
                              fx.session.emu.usedBytes(fx.session.user, QStringLiteral("vmos")), 30000);
    const qint64 usedBefore = home->currentSize();
    const int downloadsBefore = fx.session.emu.requestCount(QStringLiteral("download"));
    QVERIFY(disk.insert(QStringLiteral("typed.txt"), "typed live"));
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("typed.txt")), QByteArray("typed live"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
    // The service reports this client's own upload back; the client counts
    // its size and downloads nothing.
    QTRY_COMPARE_WITH_TIMEOUT(home->currentSize(), usedBefore + qint64(strlen("typed live")), 30000);
    QCOMPARE(fx.session.emu.requestCount(QStringLiteral("download")), downloadsBefore);

    // A file another device puts in the cloud arrives through the change
    // notifications.
    QVERIFY(cloud.insert(QStringLiteral("pushed.txt"), "pushed from elsewhere"));
    QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("pushed.txt")), QByteArray("pushed from elsewhere"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

    // An edit of a known file comes as a file change.
    QVERIFY(disk.append(QStringLiteral("start.txt"), " and edited"));
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("start.txt")), QByteArray("start and edited"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
    settle(folder);
}

void TestEndToEnd::driveUsageFollowsEachRun()
{
    // Files past the segment size and small ones go up in one run; another
    // device adds a file beside them. When the run has ended the window's
    // drive figure is the service's, whatever the change notifications did
    // or did not add up.
    SyncFolder* folder = fx.addFolder(QStringLiteral("Usage"), docs + QStringLiteral("Usage"));
    const LocalModifier disk = fx.local(folder);
    QVERIFY(disk.insert(QStringLiteral("large.bin"), patternBytes(3 * 1048576 + 17)));
    for (int i = 0; i < 5; ++i)
        QVERIFY(disk.insert(QStringLiteral("small-%1.txt").arg(i), patternBytes(1000 + i)));
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("elsewhere.bin"), patternBytes(250000, 'k')));
    CloudDrive* home = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
    QVERIFY(home);
    // A stale figure, as an earlier sign-in left it.
    home->setCurrentSize(4 * 1000 * 1000);
    QSignalSpy refreshed(fx.controller, &SyncController::updateSpaceLeftProgress);
    QVERIFY(fx.syncOnce() > 0);
    const qint64 used = fx.session.emu.usedBytes(fx.session.user, QStringLiteral("vmos"));
    QVERIFY(used > 3 * 1048576);
    QTRY_COMPARE_WITH_TIMEOUT(home->currentSize(), used, 15000);
    QVERIFY(!refreshed.isEmpty());
    settle(folder);
}

void TestEndToEnd::driveUsageAskedOncePerRun()
{
    // The change channel announces each file this device stores; the
    // window's figure is added up from the announcements, and the
    // service's own figure is asked for once the run has ended. Asked after
    // every announcement instead, a first sync put one more question to the
    // service for each file it sent, in the middle of its uploads.
    SyncFolder* folder = fx.addFolder(QStringLiteral("Asked"), docs + QStringLiteral("Asked"));
    const LocalModifier disk = fx.local(folder);
    const int files = 30;
    for (int i = 0; i < files; ++i)
        QVERIFY(disk.insert(QStringLiteral("f%1.txt").arg(i), patternBytes(1000 + 211 * i)));
    CloudDrive* home = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
    QVERIFY(home);
    const int asked = fx.session.emu.requestCount(QStringLiteral("getDriveInfo"));
    const int announced = fx.session.emu.requestCount(QStringLiteral("ports"));
    QVERIFY(fx.syncOnce() > 0);
    settle(folder);
    const qint64 used = fx.session.emu.usedBytes(fx.session.user, QStringLiteral("vmos"));
    QTRY_COMPARE_WITH_TIMEOUT(home->currentSize(), used, 15000);
    // The channel did announce the uploads (the figure could follow them).
    QVERIFY(fx.session.emu.requestCount(QStringLiteral("ports")) - announced >= 2);
    const int questions = fx.session.emu.requestCount(QStringLiteral("getDriveInfo")) - asked;
    QVERIFY2(questions <= 3, qPrintable(QStringLiteral("%1 drive questions for %2 uploads").arg(questions).arg(files)));
}

void TestEndToEnd::driveFullThenFreed()
{
    // Something elsewhere on the drive, then a drive filled to the byte.
    QVERIFY(!fx.session.emu.putFile(fx.session.user, docs + QStringLiteral("Filler/old.bin"),
                                    patternBytes(100000)).isEmpty());
    fx.session.emu.fillQuota(fx.session.user, QStringLiteral("vmos"));
    SyncFolder* folder = fx.addFolder(QStringLiteral("Full"), docs + QStringLiteral("Full"));
    QVERIFY(fx.local(folder).insert(QStringLiteral("one.txt"), "one"));
    QVERIFY(fx.local(folder).insert(QStringLiteral("two.txt"), "two"));
    const int uploadsBefore = fx.session.emu.requestCount(QStringLiteral("upload"));

    QSignalSpy full(fx.controller, &SyncController::driveIsFull);
    QSignalSpy notFull(fx.controller, &SyncController::driveIsNotFull);
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startSync());
    QVERIFY(EndToEndFixture::waitFor(full, 60000));
    // The message names the folder whose upload found no room.
    QCOMPARE(full.first().at(1).value<SyncFolder*>(), folder);
    QVERIFY(fx.session.emu.documentId(fx.session.user, folder->cloudPath() + QStringLiteral("/one.txt")).isEmpty());
    QVERIFY(finished.isEmpty());

    // Another device removes the old file: the notification shows room,
    // and the held uploads run, each once.
    QVERIFY(fx.session.emu.removeItem(fx.session.user, docs + QStringLiteral("Filler/old.bin")));
    QVERIFY(EndToEndFixture::waitFor(notFull, 60000));
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("one.txt")), QByteArray("one"));
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("two.txt")), QByteArray("two"));
    // One refused by the full drive, then each of the two once.
    QCOMPARE(fx.session.emu.requestCount(QStringLiteral("upload")) - uploadsBefore, 3);
    settle(folder);
}

void TestEndToEnd::removeFolderWithCloudDeleteWhileAnotherIsListed()
{
    SyncFolder* gone = fx.addFolder(QStringLiteral("Leaving"), docs + QStringLiteral("Parent/Leaving"));
    QVERIFY(fx.local(gone).insert(QStringLiteral("kept.txt"), "kept on disk"));
    SyncFolder* stays = fx.addFolder(QStringLiteral("Staying"), docs + QStringLiteral("Staying"));
    QVERIFY(fx.syncOnce() > 0);
    const QString goneId = gone->snapshot()->folderId();
    QVERIFY(!goneId.isEmpty());

    // A wide tree keeps the other folder's listing busy for a while.
    for (int i = 0; i < 15; ++i)
        QVERIFY(fx.cloud(stays).insert(QStringLiteral("d%1/f.txt").arg(i), QByteArray::number(i)));
    fx.session.emu.delayNext(QStringLiteral("folders"), 4, 200);
    QSignalSpy removed(fx.controller, &SyncController::folderRemovedSuccess);
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startSync());
    QTRY_VERIFY_WITH_TIMEOUT(stays->status() == 2, 30000);
    gone->setDeleteCloudFolder(true);
    QVERIFY(fx.controller->RemoveFolder(gone));
    QVERIFY(EndToEndFixture::waitFor(removed, 30000));
    QCOMPARE(removed.first().at(1).toString(), goneId);
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));

    // The cloud folder went by its parent's listing; the parent and the
    // disk stay; the rows are gone; the other folder synced all the same.
    QTRY_VERIFY_WITH_TIMEOUT(fx.session.emu.folderId(fx.session.user, docs + QStringLiteral("Parent/Leaving")).isEmpty(), 30000);
    QVERIFY(!fx.session.emu.folderId(fx.session.user, docs + QStringLiteral("Parent")).isEmpty());
    QCOMPARE(LocalModifier{QDir(fx.syncRoot()).filePath(QStringLiteral("Leaving"))}.read(QStringLiteral("kept.txt")),
             QByteArray("kept on disk"));
    QVERIFY(EndToEndFixture::databaseView(goneId).isEmpty());
    QCOMPARE(fx.user->folderCount(), 2);
    QCOMPARE(fx.local(stays).read(QStringLiteral("d14/f.txt")), QByteArray("14"));
    settle(stays);
}

void TestEndToEnd::scheduledRun()
{
    SyncFolder* planned = fx.addFolder(QStringLiteral("Nightly"), docs + QStringLiteral("Nightly"));
    QVERIFY(fx.local(planned).insert(QStringLiteral("report.txt"), "report"));
    SyncFolder* standard = fx.user->folderAt(0)->isQuorvelFolder() ? fx.user->folderAt(0) : fx.user->folderAt(1);
    QVERIFY(standard->isQuorvelFolder());

    // As the home tab wires it: the scheduler's event starts a scheduled run.
    Scheduler scheduler;
    QObject::connect(&scheduler, &Scheduler::scheduledEvent, fx.controller,
                     [this]() { fx.controller->startScheduledSync(); }, Qt::DirectConnection);
    const QDateTime soon = QDateTime::currentDateTime().addMSecs(1000);
    if (soon.date() != QDate::currentDate())
        QSKIP("Too close to midnight for a same-day schedule");
    scheduler.setSchedule(soon.time(), 0);
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    scheduler.start();
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QCOMPARE(fx.cloud(planned).read(QStringLiteral("report.txt")), QByteArray("report"));
    // The live-sync default folder is not part of a scheduled run.
    QCOMPARE(standard->status(), 0);
    settle(planned);
}

void TestEndToEnd::localEditDuringDownloadIsKept()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Race"), docs + QStringLiteral("Race"));
    const LocalModifier disk = fx.local(folder);
    QVERIFY(disk.insert(QStringLiteral("doc.txt"), "version 1"));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("doc.txt"), "version 2 from the cloud"));

    // The download is answered late; meanwhile the user edits the file.
    const int before = fx.session.emu.requestCount(QStringLiteral("download"));
    fx.session.emu.delayNext(QStringLiteral("download"), 1, 1500);
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startSync());
    QTRY_VERIFY_WITH_TIMEOUT(fx.session.emu.requestCount(QStringLiteral("download")) > before, 30000);
    QVERIFY(disk.insert(QStringLiteral("doc.txt"), "edited here during the download"));
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));

    // The cloud version is in place and the edit survives as a conflict copy.
    QCOMPARE(disk.read(QStringLiteral("doc.txt")), QByteArray("version 2 from the cloud"));
    const TreeView view = EndToEndFixture::diskView(folder->localPath());
    QCOMPARE(view.size(), 2);
    QVERIFY(view.values().contains(digestOf("edited here during the download")));
    QVERIFY(fx.syncOnce() > 0);   // the copy goes up
    settle(folder);
}

void TestEndToEnd::passingServerErrorKeepsTheEntry()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Flaky"), docs + QStringLiteral("Flaky"));
    const LocalModifier disk = fx.local(folder);
    QVERIFY(disk.insert(QStringLiteral("edit.txt"), "before"));
    QVERIFY(fx.syncOnce() > 0);
    const TreeView rows = EndToEndFixture::databaseView(folder->snapshot()->folderId());

    // The upload of an edit meets one passing server error.
    QVERIFY(disk.insert(QStringLiteral("edit.txt"), "after the edit"));
    fx.session.emu.failNext(QStringLiteral("upload"), 1, 503);
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("edit.txt")), QByteArray("before"));
    // The file's record stays what was last synchronised ...
    QCOMPARE(EndToEndFixture::databaseView(folder->snapshot()->folderId()), rows);
    // ... so the next run uploads the edit instead of making a conflict copy.
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("edit.txt")), QByteArray("after the edit"));
    QCOMPARE(EndToEndFixture::diskView(folder->localPath()).size(), 1);
    settle(folder);
}

void TestEndToEnd::refusedCredentialsKeepLiveFoldersActive()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Auth"), docs + QStringLiteral("Auth"), true,
                                      SyncFolder::BidirectionalMode, 1);
    QVERIFY(fx.local(folder).insert(QStringLiteral("a.txt"), "a"));
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));

    // The service refuses the credentials for a while (a password changed
    // elsewhere): the run stops and the window is told, but the live
    // folders stay switched on for when the user signs in again.
    fx.session.emu.failNext(QStringLiteral("folders"), 20, 401);
    fx.session.emu.failNext(QStringLiteral("folderpath"), 20, 401);
    QSignalSpy refused(fx.controller, &SyncController::authenticateError);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(refused, 60000));
    QTRY_COMPARE_WITH_TIMEOUT(fx.controller->state(), int(SyncController::Stopped), 30000);
    QVERIFY(!folder->isInactivated());
    fx.session.emu.clearFaults();
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestEndToEnd::persistentListingFailureBacksOff()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Stuck"), docs + QStringLiteral("Stuck"));
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("sub/deeper/x.txt"), "x"));
    QVERIFY(fx.local(folder).insert(QStringLiteral("local.txt"), "l"));
    QVERIFY(fx.syncOnce() > 0);

    // Every listing of a subfolder fails with a server error that does not
    // pass: the run ends, the folder waits for a later retry, nothing is
    // listed again and again, and nothing is removed on either side.
    fx.session.emu.failNext(QStringLiteral("folders"), 1000, 500);
    const int before = fx.session.emu.requestCount(QStringLiteral("folders"));
    QVERIFY(fx.syncOnce() >= 0);
    QTest::qWait(500);
    QVERIFY(fx.session.emu.requestCount(QStringLiteral("folders")) - before <= 3);
    QCOMPARE(fx.controller->state(), int(SyncController::Stopped));
    QVERIFY(!folder->isInactivated());
    QCOMPARE(fx.local(folder).read(QStringLiteral("sub/deeper/x.txt")), QByteArray("x"));
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("local.txt")), QByteArray("l"));

    fx.session.emu.clearFaults();
    settle(folder);
}

void TestEndToEnd::stopOfQueuedNewFilesCommitsOnce()
{
    // The tray's Exit stops the run: every queued upload of a file the
    // cloud has not got yet is abandoned, its entry leaves the snapshot and
    // its row is removed by name. After a large folder was added, each
    // removal was a statement and a commit of its own, and each statement
    // read every row of the folder: Exit waited for thousands of them.
    const QString name = QStringLiteral("Queued");
    SyncFolder* folder = fx.addFolder(name, docs + name);
    const LocalModifier disk = fx.local(folder);
    // Synced files beside the new ones: the rows a removal by name reads.
    const int synced = 50;
    for (int i = 0; i < synced; ++i)
        QVERIFY(disk.insert(QStringLiteral("old%1.txt").arg(i), QByteArray::number(i)));
    QVERIFY(fx.syncOnce() > 0);
    const TreeView rowsBefore = EndToEndFixture::databaseView(folder->snapshot()->folderId());
    QCOMPARE(rowsBefore.size(), synced);

    const int files = 300;
    for (int i = 0; i < files; ++i)
        QVERIFY(disk.insert(QStringLiteral("new%1.txt").arg(i), QByteArray::number(i)));
    // No upload is answered: every new file stays queued or on its way.
    fx.session.emu.withholdNext(QStringLiteral("upload"), files);
    QSignalSpy stopped(fx.controller, &SyncController::stopComplete);
    const qint64 planned = fx.controller->plannedRequestCount();
    QVERIFY(fx.controller->startSync());
    QTRY_VERIFY_WITH_TIMEOUT(fx.session.emu.requestCount(QStringLiteral("upload")) > 0
                                 && fx.controller->plannedRequestCount() - planned >= files, 60000);

    bool counting = false;
    QMetaObject::invokeMethod(fx.controller, [&counting]() { counting = countWrites(true); },
                              Qt::BlockingQueuedConnection);
    QVERIFY(counting);
    commits.storeRelaxed(0);
    removals.storeRelaxed(0);
    QVERIFY(fx.controller->Stop(true));
    QVERIFY(EndToEndFixture::waitFor(stopped, 60000));
    QMetaObject::invokeMethod(fx.controller, []() { countWrites(false); }, Qt::BlockingQueuedConnection);
    const int committed = commits.loadRelaxed();
    const int removed = removals.loadRelaxed();
    QVERIFY2(committed <= 1 && removed <= 2,
             qPrintable(QStringLiteral("%1 commits and %2 removal statements for a stop of %3 queued uploads")
                            .arg(committed).arg(removed).arg(files)));
    // Abandoned as before: the new files stay on the disk for the next run
    // with no entry and no row claiming they were synced, the cloud has
    // none of them, and the synced files keep theirs.
    for (int i = 0; i < files; i += 37)
        QVERIFY(!folder->findEntry(QStringLiteral("new%1.txt").arg(i)));
    QCOMPARE(EndToEndFixture::databaseView(folder->snapshot()->folderId()), rowsBefore);
    QCOMPARE(EndToEndFixture::diskView(folder->localPath()).size(), synced + files);
    QCOMPARE(fx.session.emu.tree(fx.session.user, folder->cloudPath()).size(), synced);

    fx.session.emu.clearFaults();
    QVERIFY(fx.syncOnce() > 0);
    settle(folder);
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
