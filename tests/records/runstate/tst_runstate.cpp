/*
 * Exercises a sync folder's run state: status and counters, the rules for its file watcher, the
 * cache reset, the matching of cloud folders to snapshot entries, and the small records of local
 * changes. The first step of the run opens a real database under a temporary home and signs a user
 * in, and later tests depend on both. Each test function, or each of its data rows, then gets a
 * fresh temporary directory, in which liveFolder() builds real folders for the watcher to watch.
 * The reset test fills the tree through the storedFolder() and storedFile() helpers and counts
 * table rows to compare the snapshot in memory with what is stored.
 */
#include <QtTest>

#include <QSqlQuery>
#include <QTemporaryDir>

#include "records/syncfolder/filewatcher.h"
#include "records/localdb/sqmanager.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/localfileinfo.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"

namespace {

// Gives the first column of the first result row. A statement that fails and one that yields no
// row both give an invalid QVariant, so callers can't tell the two apart.
QVariant scalar(const QString& statement)
{
    QSqlQuery query(sqManager::database());
    if (!query.exec(statement) || !query.next())
        return QVariant();
    return query.value(0);
}

// The condition is pasted in as raw SQL, so "1" counts the whole table. An invalid QVariant turns
// into 0 here, which means that a failed statement reads as an empty table.
int rows(const QString& table, const QString& where)
{
    return scalar("SELECT count(*) FROM " + table + " WHERE " + where).toInt();
}

// The old profile is cleared first so that nothing of an earlier login remains. The user id goes
// into the XML unescaped and must be plain text without markup characters.
void signIn(const QString& userId)
{
    CloudProfile::instance()->clear();
    CloudProfile::instance()->readLoginResponse(
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<vlm:loginResponse xmlns:vlm=\"urn:quorvel:vlm\"><userid>" + userId.toUtf8()
        + "</userid></vlm:loginResponse></soap:Body></soap:Envelope>");
}

// Makes a folder entry whose path is the parent's own relative path, so the parent must already
// hang in its tree. The id is set before addChild(), so the entry is complete when it joins the
// tree.
SnapshotEntry* storedFolder(SnapshotEntry* parent, const QString& name, const QString& id)
{
    auto* entry = new SnapshotEntry(parent, parent->relativePath(false), name);
    entry->setFolderId(id);
    SnapshotEntry::addChild(parent, entry);
    return entry;
}

// The file takes its folder id from the parent, so the parent needs its id first. Size and time
// are arbitrary: the tests that use this look at the rows, not at these values.
void storedFile(SnapshotEntry* parent, const QString& name, const QString& id)
{
    auto* entry = new SnapshotEntry(parent, name, 3, QDateTime::currentDateTime());
    entry->setFolderId(parent->folderId());
    entry->setDocumentId(id);
    SnapshotEntry::addChild(parent, entry);
}

// A cloud tree of folders given as paths below its root.
CloudFolder* cloudTree(const QString& rootName, const QStringList& paths, bool favorite = false)
{
    // The root's name is not part of the paths. Each step looks only among the children of the
    // current folder, so common beginnings are shared while equal names on different levels stay
    // apart: "Rock/Music/Music" and "Music/Music" make five folders. The caller gets the root and
    // has to free the tree.
    auto* root = new CloudFolder("vmos", rootName, favorite);
    for (const QString& path : paths) {
        CloudFolder* at = root;
        for (const QString& name : path.split('/')) {
            CloudFolder* child = at->childFolderByName(name);
            if (!child) {
                child = new CloudFolder("vmos", name, favorite);
                // Both directions are linked: the parent pointer for walks up to the root, the
                // child list for find() and for the lookup at the next path step.
                child->setParentFolder(at);
                at->addChildFolder(child);
            }
            at = child;
        }
    }
    return root;
}

QSet<QString> asSet(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

// The path has to exist in the tree. A missing step would give a null folder, and the next step
// would be called on it.
CloudFolder* find(CloudFolder* root, const QString& path)
{
    CloudFolder* at = root;
    // Splitting an empty string gives a list with one empty name, not an empty list, so the root
    // needs its own case.
    if (path.isEmpty())
        return at;
    for (const QString& name : path.split('/'))
        at = at->childFolderByName(name);
    return at;
}

} // namespace

class TestRunState : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, because the database opened in initTestCase() stays in use
    // across all tests.
    QTemporaryDir m_home;
    // Made in init() and deleted in cleanup(). Folders held by a test's local pointers are
    // destroyed when the test function returns, so they are gone before their directory is.
    QTemporaryDir* m_dir = nullptr;

    // A live-sync folder on a real temporary folder, active.
    SyncFolder* liveFolder(const QString& name = "Sync")
    {
        // The name sets both the local directory and the cloud path, so a test with two folders
        // has to pass two names to keep them apart.
        const QString path = m_dir->path() + "/" + name;
        // mkpath() creates the missing parents too, so this one call yields the folder, "sub" and
        // "sub/deep", the directories that the watcher tests expect on the disk.
        QDir().mkpath(path + "/sub/deep");
        auto* folder = new SyncFolder(path, "vmos://Documents/" + name);
        // An inactive folder drops the watcher's maps, as relay() checks. The sync mode is left
        // alone, since a new folder is live already; tests that want a scheduled one set mode 0.
        folder->setInactivated(false);
        return folder;
    }

private slots:
    void initTestCase()
    {
        // Has to come before the database is opened. Where Qt follows the XDG rules, it builds the
        // standard data paths from this variable and the two application names, so they end up in
        // the temporary home.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        QCoreApplication::setOrganizationName("QuorvelTest");
        QCoreApplication::setApplicationName("RunState");
        signIn("42");
        QVERIFY(sqManager::instance()->openDB());
        // The row's user_id is the 42 that signIn() was given, so the signed-in user exists in the
        // user table as well.
        QSqlQuery(sqManager::database())
            .exec("INSERT INTO user_table (user_id, username, use_scheduler, created, speed_limit_type) "
                  "VALUES(42, 'user42', 'false', '2024-01-01 00:00:00', 'DEFAULT')");
        // QSignalSpy keeps signal arguments as QVariants of registered types. relay() later reads
        // the maps back from the spies with value<LiveSyncMap>().
        registerLiveSyncMapType();
    }
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        // Deleting the QTemporaryDir also removes the directory and its content from the disk.
        delete m_dir;
        m_dir = nullptr;
    }

    // ---- Status and flags ----

    void statusFour_stampsLocalTime()
    {
        SyncFolder folder("/tmp/none", "vmos://Documents/None");
        QVERIFY(folder.isIdle());
        // One second of slack on both sides keeps the range check clear of rounding.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        folder.setStatus(4);
        QVERIFY(folder.isIdle());
        QVERIFY(folder.hasSynchronized());
        // The text form holds whole seconds, so the comparison below first strips the milliseconds
        // from the stamp: 12:00:05.678 has to equal the text's 12:00:05.
        const QDateTime stamped = folder.lastSync();
        QCOMPARE(stamped.timeSpec(), Qt::LocalTime);
        QVERIFY(stamped >= before && stamped <= QDateTime::currentDateTime().addSecs(1));
        // The stored text reads back as the same time, as the readers take it.
        QCOMPARE(QDateTime::fromString(folder.lastSyncString(), "yyyy-MM-dd hh:mm:ss"),
                 stamped.addMSecs(-stamped.time().msec()));
        // The folder and its snapshot must agree on the time of the last synchronisation.
        QCOMPARE(folder.snapshot()->lastSync(), stamped);
    }

    void busyAndIdle_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("idle");
        // Columns are busy and idle, and the row number is the status. Status 0 and 4 are idle, 1
        // to 3 are busy, while 5 and 6 are neither, so isIdle() can't be replaced by !isBusy().
        const bool table[][2] = { { false, true }, { true, false }, { true, false }, { true, false },
                                  { false, true }, { false, false }, { false, false } };
        for (int s = 0; s < 7; ++s)
            QTest::addRow("%d", s) << s << table[s][0] << table[s][1];
    }
    void busyAndIdle()
    {
        QFETCH(int, status);
        QFETCH(bool, busy);
        QFETCH(bool, idle);
        SyncFolder folder("/tmp/none", "vmos://Documents/None");
        folder.setStatus(status);
        QCOMPARE(folder.status(), status);
        QCOMPARE(folder.isBusy(), busy);
        QCOMPARE(folder.isIdle(), idle);
    }

    // Status 2 starts a pass: the event lists are emptied, a scheduled
    // folder loses its watcher, a live one keeps it.
    void statusTwo_startsAPass()
    {
        QScopedPointer<SyncFolder> live(liveFolder("Live"));
        QScopedPointer<SyncFolder> scheduled(liveFolder("Scheduled"));
        live->setupFileWatcher();
        scheduled->setupFileWatcher();
        QVERIFY(live->fileWatcher() && scheduled->fileWatcher());
        // The mode changes only after both watchers exist, so that there is one for status 2 to
        // take away.
        scheduled->setFolderSyncMode(0);
        live->remoteEvents()->append(new SyncEvent(0, "a", "", "p", 1, QDateTime(), nullptr));
        live->localEvents()->append(new SyncEvent(1, "b", "", "p", nullptr));
        // The two lists must be separate objects, each knowing its side; otherwise the counts
        // further down could both come from one list.
        QVERIFY(live->remoteEvents() != live->localEvents());
        QVERIFY(!live->remoteEvents()->isLocal() && live->localEvents()->isLocal());

        // The pointer is kept to show that the live folder has the same watcher afterwards, not a
        // newly made one.
        FileWatcher* watcher = live->fileWatcher();
        live->setStatus(2);
        scheduled->setStatus(2);
        QCOMPARE(live->remoteEvents()->count(), 0);
        QCOMPARE(live->localEvents()->count(), 0);
        QCOMPARE(live->fileWatcher(), watcher);
        QCOMPARE(scheduled->fileWatcher(), nullptr);
    }

    // A listing under way keeps a pending live change; once the listing is
    // complete the same call clears both flags.
    void hotsyncPending()
    {
        QScopedPointer<SyncFolder> folder(liveFolder());
        // A new folder counts its listing as complete, which is why the first attempt to clear the
        // flag succeeds and the second doesn't.
        QVERIFY(folder->remoteFetchComplete());
        folder->setHotsyncPending(1);
        folder->setHotsyncPending(0); // complete: accepted, the listing is invalid now
        QCOMPARE(folder->hotsyncPending(), 0);
        QVERIFY(!folder->remoteFetchComplete());
        folder->setHotsyncPending(1);
        folder->setHotsyncPending(0); // listing under way: refused
        QCOMPARE(folder->hotsyncPending(), 1);
        QVERIFY(!folder->remoteFetchComplete());
        folder->setRemoteFetchComplete();
        QVERIFY(folder->remoteFetchComplete());
        QVERIFY(folder->fileWatcher()); // the resume set the watcher up
        folder->setHotsyncPending(0);
        QCOMPARE(folder->hotsyncPending(), 0);
        QVERIFY(!folder->remoteFetchComplete());
    }

    void busyAnimation()
    {
        SyncFolder folder("/tmp/none", "vmos://Documents/None");
        // The angle grows by 30 degrees and wraps after 12 steps, while the dots run 1, 2, 3. Step
        // 12 gives 360 % 360 = 0 with 3 dots, and step 13 gives 30 with 1 dot. The 26 steps pass
        // the wrap twice.
        for (int step = 1; step <= 26; ++step) {
            folder.advanceBusyAnimation();
            QCOMPARE(folder.busyAngle(), (30 * step) % 360);
            QCOMPARE(folder.busyDots(), (step - 1) % 3 + 1);
        }
    }

    void countersAndTheirReset()
    {
        SyncFolder folder("/tmp/none", "vmos://Documents/None");
        // Two requests make active 2 and total 2. The dropped one lowers both to 1, and the
        // finished one lowers only the active count, to 0.
        folder.incrementRequestCounters();
        folder.incrementRequestCounters();
        folder.decrementRequestCounters(true);  // dropped: out of the pass too
        folder.decrementRequestCounters(false); // finished
        QCOMPARE(folder.activeRequests(), 0);
        QCOMPARE(folder.totalRequests(), 1);
        folder.decrementRequestCounters(false);
        QCOMPARE(folder.activeRequests(), -1); // not clamped
        folder.addRequestBytes(100);
        // The flag works as it does for requests. From 100 queued and 100 total, the first call
        // leaves 70 and 100, and the second, which also shrinks the total, leaves 50 and 80.
        folder.subtractRequestBytes(30, false);
        folder.subtractRequestBytes(20, true);
        QCOMPARE(folder.queuedBytes(), qint64(50));
        QCOMPARE(folder.totalBytes(), qint64(80));
        folder.incrementFolderRequests();
        folder.incrementHotsyncAnalyses();
        folder.incrementAnalyzedFolders();
        folder.setRemainingBytes(7);
        folder.addFailedRequest();
        folder.advanceBusyAnimation();

        // The copy is taken before the reset, so it shows that the constructor carries the
        // counters over to the new folder.
        QScopedPointer<SyncFolder> copy(new SyncFolder(&folder));
        QCOMPARE(copy->totalBytes(), qint64(80));
        QCOMPARE(copy->activeFolderRequests(), 1);
        QCOMPARE(copy->failedRequests(), 1);

        folder.resetCounters();
        QCOMPARE(folder.activeRequests(), 0);
        QCOMPARE(folder.totalRequests(), 0);
        QCOMPARE(folder.queuedBytes(), qint64(0));
        QCOMPARE(folder.totalBytes(), qint64(0));
        QCOMPARE(folder.activeFolderRequests(), 0);
        QCOMPARE(folder.hotsyncAnalyses(), 0);
        QCOMPARE(folder.analyzedFolders(), qint64(0));
        QCOMPARE(folder.remainingBytes(), qint64(0));
        // The reset spares the failed requests and the animation: both still hold the 1 they had
        // before it.
        QCOMPARE(folder.failedRequests(), 1);
        QCOMPARE(folder.busyDots(), 1);
    }

    void cameraFolders_data()
    {
        QTest::addColumn<QString>("cloudPath");
        QTest::addColumn<bool>("camera");
        // Each path serves as row name and as data, so a failing row names its path. The whole
        // path has to match, with the letter case; the rows after the loop each break one of these
        // conditions.
        for (const char* p : { "vmos://Documents/Pictures/iPhone Camera", "vmos://Documents/Pictures/iPad Camera",
                               "vmos://Documents/Pictures/iPod Camera", "vmos://Documents/Pictures/Android Camera",
                               "vmos://Documents/Videos/iPhone Videos", "vmos://Documents/Videos/iPad Videos",
                               "vmos://Documents/Videos/iPod Videos", "vmos://Documents/Videos/Android Videos" })
            QTest::newRow(p) << p << true;
        QTest::newRow("letter case") << "vmos://Documents/Pictures/iphone Camera" << false;
        QTest::newRow("sub-folder") << "vmos://Documents/Pictures/iPhone Camera/2024" << false;
        QTest::newRow("other") << "vmos://Documents/Pictures" << false;
    }
    void cameraFolders()
    {
        QFETCH(QString, cloudPath);
        QFETCH(bool, camera);
        SyncFolder folder("/tmp/none", cloudPath);
        QCOMPARE(folder.isCameraFolder(), camera);
    }

    // ---- The snapshot entry of a listed cloud folder ----

    void entryForCloudFolder_data()
    {
        QTest::addColumn<QString>("cloudPath");
        QTest::addColumn<QString>("listed");   // below the listed root
        QTest::addColumn<QString>("expected"); // snapshot path; "-" none
        QTest::newRow("root") << "vmos://Documents/Music" << "" << "";
        QTest::newRow("child") << "vmos://Documents/Music" << "Rock" << "Rock";
        // Only the listed root is dropped from the path, not every folder that shares its name.
        // Here the child "Music" below the root "Music" must keep its place in the result.
        QTest::newRow("child named like the root") << "vmos://Documents/Music" << "Music" << "Music";
        QTest::newRow("two levels named like the root")
            << "vmos://Documents/Music" << "Music/Music" << "Music/Music";
        QTest::newRow("repeated deeper") << "vmos://Documents/Music" << "Rock/Music/Music" << "Rock/Music/Music";
        // A plain text search for "Music/" would find it inside "OldMusic/x" and leave just "x".
        // The match must respect whole folder names.
        QTest::newRow("name ending in the root's name")
            << "vmos://Documents/Music" << "OldMusic/x" << "OldMusic/x";
        // "Jazz" is in the cloud tree but is not added to the folder's snapshot. The expected "-"
        // stands for no entry, because an empty path already means the root.
        QTest::newRow("not in the snapshot") << "vmos://Documents/Music" << "Jazz" << "-";
    }
    void entryForCloudFolder()
    {
        QFETCH(QString, cloudPath);
        QFETCH(QString, listed);
        QFETCH(QString, expected);
        SyncFolder folder("/tmp/music", cloudPath);
        for (const char* p : { "Rock/Music/Music", "Music/Music", "OldMusic/x" })
            folder.addFolderPath(p);
        QScopedPointer<CloudFolder> tree(cloudTree("Music", { "Rock/Music/Music", "Music/Music", "OldMusic/x", "Jazz" }));
        SnapshotEntry* entry = folder.entryForCloudFolder(find(tree.data(), listed));
        if (expected == "-")
            QCOMPARE(entry, nullptr);
        else
            QCOMPARE(entry, folder.findEntry(expected));
        // The scoped pointer deletes the root folder; the folders below it are released by this
        // call, which must come while the root still exists.
        tree->deleteChildren();
    }

    void entryForCloudFolderOfAShare()
    {
        // A share has its own cloud path form and its tree is built from favourite folders, yet
        // the result is the same: the path below the root finds the entry, and the root finds the
        // root entry.
        SyncFolder folder("/tmp/share", "Favorites://Holiday", "fav-1", SyncFolder::ReadFavorite);
        folder.addFolderPath("2013/Beach");
        QScopedPointer<CloudFolder> tree(cloudTree("Holiday", { "2013/Beach" }, true));
        QCOMPARE(folder.entryForCloudFolder(find(tree.data(), "2013/Beach")), folder.findEntry("2013/Beach"));
        QCOMPARE(folder.entryForCloudFolder(tree.data()), folder.snapshot()->rootEntry());
        QCOMPARE(folder.entryForCloudFolder(nullptr), nullptr);
        tree->deleteChildren();
    }

    // ---- The watcher rule ----

    void watcherRule()
    {
        QScopedPointer<SyncFolder> suggested(liveFolder("Suggested"));
        // A suggested folder gets no watcher. Pausing and resuming report false, and a request to
        // watch a path doesn't create one either.
        suggested->setSuggested(true);
        QVERIFY(!suggested->pauseFileWatcher());
        QVERIFY(!suggested->resumeFileWatcher());
        suggested->watchPath("sub", false);
        QCOMPARE(suggested->fileWatcher(), nullptr);

        QScopedPointer<SyncFolder> live(liveFolder("Live"));
        // The return value tells whether the call changed anything, so a repeated pause or resume
        // gives false.
        QVERIFY(live->pauseFileWatcher()); // made on first use, then paused
        QVERIFY(live->fileWatcher()->isPaused());
        QVERIFY(!live->pauseFileWatcher());
        QVERIFY(live->resumeFileWatcher());
        QVERIFY(!live->resumeFileWatcher());

        // Changing the mode alone is not checked here; the next use of the watcher applies the
        // rule and removes it.
        live->setFolderSyncMode(0);
        QVERIFY(!live->pauseFileWatcher()); // no longer live: the watcher goes
        QCOMPARE(live->fileWatcher(), nullptr);
    }

    // Paths are taken relative to the folder unless they lie in it; the
    // root itself is never unwatched.
    void watchAndUnwatchPaths()
    {
        QScopedPointer<SyncFolder> folder(liveFolder());
        const QString root = folder->localPath();
        // One path is given relative to the folder and one as an absolute path below it. Both end
        // up absolute in the watcher, and the root is watched as well without being asked for.
        folder->watchPath("sub", false);
        folder->watchPath(root + "/sub/deep", false);
        FileWatcher* watcher = folder->fileWatcher();
        // Compared as sets, since the order in which directories are listed is not part of the
        // rule.
        QCOMPARE(asSet(watcher->watchedDirectories()),
                 (QSet<QString>{ root, root + "/sub", root + "/sub/deep" }));

        // The plain path, the path with a trailing slash and the empty relative path all name the
        // root, and all three requests must leave the three directories watched.
        folder->unwatchPath(root, false, true);
        folder->unwatchPath(root + "/", false, true);
        folder->unwatchPath("", false, true);
        QVERIFY(watcher->watchedDirectories().contains(root));
        QCOMPARE(watcher->watchedDirectories().size(), 3);

        folder->unwatchPath("sub/deep", false, false);
        QVERIFY(!watcher->watchedDirectories().contains(root + "/sub/deep"));
        folder->unwatchPath(root + "/sub", false, true);
        QCOMPARE(watcher->watchedDirectories(), QStringList{ root });
    }

    // The folder passes its watcher's maps on with its local path, unless
    // it is inactive, not live, or about to start afresh.
    void relay()
    {
        QScopedPointer<SyncFolder> folder(liveFolder());
        QSignalSpy files(folder.data(), &SyncFolder::fileChanged);
        QSignalSpy folders(folder.data(), &SyncFolder::directoryChanged);
        const LiveSyncMap map{ { folder->localPath() + "/a.txt", 1 } };

        folder->onFileChanged(map);
        QCOMPARE(files.count(), 1);
        QCOMPARE(files.at(0).at(0).toString(), folder->localPath());
        QCOMPARE(files.at(0).at(1).value<LiveSyncMap>(), map);
        folder->onFileChanged(LiveSyncMap());
        QCOMPARE(files.count(), 1);

        // The conditions are tried one at a time. The folder is made active again before mode 0 is
        // set, so that the missing directory signal can only come from the mode.
        folder->setInactivated(true);
        folder->onFileChanged(map);
        folder->setInactivated(false);
        folder->setFolderSyncMode(0);
        folder->onDirectoryChanged(map);
        QCOMPARE(files.count(), 1);
        QCOMPARE(folders.count(), 0);
        folder->setFolderSyncMode(1);

        // A directory looked at on request comes back through the relay.
        folder->setupFileWatcher();
        folder->notifyDirectoryChanged(folder->localPath() + "/sub");
        // The answer arrives through the event loop, so the test keeps processing events until the
        // signal is there or 15 seconds have passed.
        QTRY_COMPARE_WITH_TIMEOUT(folders.count(), 1, 15000);
        QCOMPARE(folders.at(0).at(1).value<LiveSyncMap>(), (LiveSyncMap{ { folder->localPath() + "/sub", 1 } }));

        // A pending reset takes precedence: the map is dropped.
        const Snapshot* before = folder->snapshot();
        // Setting the local path asks for a reset even when the path is unchanged. The next map
        // then triggers the reset instead of a signal: the count stays at 1, the snapshot is
        // another object and the request is cleared.
        folder->setLocalPath(folder->localPath());
        folder->onFileChanged(map);
        QCOMPARE(files.count(), 1);
        QVERIFY(folder->snapshot() != before);
        QVERIFY(!folder->resetCacheRequested());
    }

    // ---- The cache reset, against the database ----

    void resetCacheRebuildsSnapshotRowsAndWatcher()
    {
        QScopedPointer<SyncFolder> folder(liveFolder("Reset"));
        Snapshot* old = folder->snapshot();
        // The root gets its id before any child is added, because the rows of the children are
        // counted by this root_folder_id.
        SnapshotEntry::changeRootFolderId(old->rootEntry(), "501");
        old->setFolderId("501");
        SnapshotEntry* sub = storedFolder(old->rootEntry(), "sub", "502");
        storedFile(old->rootEntry(), "a.txt", "601");
        storedFile(sub, "b.txt", "602");
        storedFolder(sub, "deep", "503");
        // The documents are a.txt and b.txt. The three folder rows are the root itself, "sub" and
        // "deep".
        QCOMPARE(rows("syncfolder_document_table", "root_folder_id = 501"), 2);
        QCOMPARE(rows("syncfolder_folder_table", "root_folder_id = 501"), 3);

        folder->setupFileWatcher();
        folder->watchPath("sub", false);
        folder->watchPath("sub/deep", false);
        FileWatcher* watcher = folder->fileWatcher();
        QCOMPARE(watcher->platformWatchCount(), 3);

        folder->ResetCache(); // flag clear: nothing happens
        QCOMPARE(folder->snapshot(), old);

        folder->setLocalPath(folder->localPath()); // raises the flag
        folder->watchPath("sub", false);             // the rule resets first, then watches
        QVERIFY(folder->snapshot() != old);
        QVERIFY(!folder->resetCacheRequested());
        // The cloud id survives the reset while the children do not. The root's name is that of
        // the local folder.
        QCOMPARE(folder->snapshot()->folderId(), QString("501"));
        QCOMPARE(folder->snapshot()->rootEntry()->folderId(), QString("501"));
        QCOMPARE(folder->snapshot()->rootEntry()->childCount(), 0);
        QCOMPARE(folder->snapshot()->rootEntry()->name(), QString("Reset"));
        QCOMPARE(rows("syncfolder_document_table", "root_folder_id = 501"), 0);
        // The condition "1" counts the whole table, so no row of the old tree may remain under
        // another root id either. The one row left names 501 both as child and as root.
        QCOMPARE(rows("syncfolder_folder_table", "1"), 1);
        QCOMPARE(rows("syncfolder_folder_table", "child_folder_id = 501 AND root_folder_id = 501"), 1);

        QCOMPARE(folder->fileWatcher(), watcher); // rebuilt in place
        // "sub/deep" was watched before but is not any more: the rebuilt watcher starts with the
        // root, and only "sub" was asked for again.
        QCOMPARE(asSet(watcher->watchedDirectories()),
                 (QSet<QString>{ folder->localPath(), folder->localPath() + "/sub" }));
        QCOMPARE(watcher->platformWatchCount(), 2);

        // A scheduled folder loses its watcher at the next reset.
        folder->setFolderSyncMode(0);
        folder->setLocalPath(folder->localPath());
        folder->ResetCache();
        QCOMPARE(folder->fileWatcher(), nullptr);
        QCOMPARE(folder->snapshot()->folderId(), QString("501"));
        QCOMPARE(rows("syncfolder_folder_table", "1"), 1);
    }

    // ---- Records of live changes ----

    void localFileInfo_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        // A file's name keeps the separator in front of it, "/a.txt" rather than "a.txt". Folder
        // records, tested further down, leave it out.
        QTest::newRow("slash") << "/home/u/Sync/a.txt" << "/a.txt";
        QTest::newRow("backslashes") << "C:\\Sync\\b.txt" << "\\b.txt";
        QTest::newRow("no separator") << "c.txt" << "c.txt";
    }
    void localFileInfo()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        const QDateTime time(QDate(2024, 1, 2), QTime(3, 4, 5));
        LocalFileInfo info(1, path, 12, time);
        QCOMPARE(info.path(), path);
        QCOMPARE(info.name(), name);
        QCOMPARE(info.size(), qint64(12));
        QCOMPARE(info.lastModified(), time);
        QCOMPARE(info.changeType(), 1);
        QCOMPARE(info.tag(), QString());
        // The name follows the path: a new path replaces the name as well.
        info.setPath("x/y");
        QCOMPARE(info.name(), QString("/y"));
    }

    void localFolderInfo_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("storedPath");
        QTest::addColumn<QString>("name");
        QTest::newRow("trailing slash") << "/home/u/docs/" << "/home/u/docs" << "docs";
        // Just one trailing slash is removed. "/home/u/docs//" becomes "/home/u/docs/", and as
        // nothing follows its last slash the name is empty.
        QTest::newRow("two trailing slashes") << "/home/u/docs//" << "/home/u/docs/" << "";
        QTest::newRow("backslashes") << "C:\\Sync\\docs" << "C:\\Sync\\docs" << "docs";
        QTest::newRow("no separator") << "docs" << "docs" << "docs";
        QTest::newRow("empty") << "" << "" << "";
    }
    void localFolderInfo()
    {
        QFETCH(QString, path);
        QFETCH(QString, storedPath);
        QFETCH(QString, name);
        LocalFolderInfo info(0, path, QDateTime());
        QCOMPARE(info.path(), storedPath);
        QCOMPARE(info.name(), name);
        QCOMPARE(info.changeType(), 0);
    }

    // A file that vanished before its record was made: size 0, no time.
    void vanishedFileRecord()
    {
        const QFileInfo gone(m_dir->path() + "/gone.txt");
        LocalFileInfo info(1, gone.filePath(), gone.size(), gone.lastModified());
        QCOMPARE(info.size(), qint64(0));
        QVERIFY(!info.lastModified().isValid());
    }
};

// No window is needed: a QCoreApplication gives the event loop that the watcher test waits in.
QTEST_GUILESS_MAIN(TestRunState)
#include "tst_runstate.moc"
