/*
 * Feeds the sync analyzer removals reported by the cloud and checks what is left on disk, what the
 * snapshot and database still know, and which requests were queued. The usual path is to build a
 * fixture, sync some entries, change the disk if the case needs it, pass a type 3 event to
 * resolveEvent and then read the fixture's request lists; one test calls removeDir directly. The
 * tests own the events, so any failure flag is read before the event is deleted. Expected requests
 * are written as a request number and a path, such as "4:docs".
 */
#include "fixture.h"
#include "tests.h"

#include "foundation/utils/trashcan.h"

#include <QProcess>
#include <QUrl>

namespace {

// Builds the event from the live entry, so it must be called before the analyzer can drop that
// entry. The caller owns the result. A folder gets the fixed parent id "1000", the one the root's
// direct children use here, so only top-level folders should be passed.
SyncEvent* cloudRemoval(SnapshotEntry* entry, bool file)
{
    const QString path = entry->relativePath(false);
    SyncEvent* event = file ? new SyncEvent(3, path, entry->documentId(), entry->folderId(),
                                            entry->size(), entry->modified(), entry)
                            : new SyncEvent(3, path, entry->folderId(), "1000", entry);
    // Neither constructor takes the parent entry, so it is set separately.
    event->setParentEntry(entry->parent());
    return event;
}

// Reads the record kept beside a trashed file, under the name the file has in the trash. A record
// that cannot be opened gives a null string, so the callers' contains() checks fail.
QString infoFileOf(const QString& trashedName)
{
    QFile info(Trashcan::homeTrashPath() + "/info/" + trashedName + ".trashinfo");
    if (!info.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(info.readAll());
}

} // namespace

class TestRemovals : public QObject
{
    Q_OBJECT

private slots:
    void folderRemovalKeepsWhatTheCloudNeverHad();
    void folderRemovalOfAnUnchangedTreeGoesToTheTrash();
    void fileRemovalKeepsAnEditedFile();
    void fileThatCannotBeRemovedKeepsItsEntry();
    void removeDirNeverFollowsLinksNorLeavesTheFolder();
    void fileRemovalOfALinkKeepsItAndReadsNothing();
    void removalRefusedByMode_data();
    void removalRefusedByMode();
    void cloudFolderRemovalDropsRequestsInside_data();
    void cloudFolderRemovalDropsRequestsInside();
};

// Of the four files in the folder only plain.txt still matches the last sync, so it alone goes to
// the trash. The edited, hidden and new files hold content the cloud does not have and must stay.
void TestRemovals::folderRemovalKeepsWhatTheCloudNeverHad()
{
    AnalyzerFixture f;
    SnapshotEntry* docs = f.syncedFolder("docs", "2000");
    f.syncedFile("docs/plain.txt", "plain", "501");
    SnapshotEntry* edited = f.syncedFile("docs/edited.txt", "before", "502");
    Q_UNUSED(edited)
    f.write("docs/edited.txt", "after the last sync");
    // Default directory listings leave dot files out, so this one shows that hidden files are kept
    // as well.
    f.write("docs/.hidden", "never uploaded");
    f.write("docs/new.txt", "created since");

    SyncEvent* removal = cloudRemoval(docs, false);
    f.analyzer.resolveEvent(f.folder, removal, false);
    QVERIFY(!removal->isFailed());
    delete removal;

    QCOMPARE(f.names("docs"), QStringList({ ".hidden", "edited.txt", "new.txt" }));
    QVERIFY(f.trashed().contains("plain.txt"));
    // The record stores the original path percent-encoded, with "/" excluded from the encoding so
    // that the separators stay as they are.
    QVERIFY(infoFileOf("plain.txt").contains("Path=" + QUrl::toPercentEncoding(f.abs("docs/plain.txt"), "/")));
    // The cloud folder is gone: it is made again for what stayed, under a
    // new entry that knows none of the old files.
    QVERIFY(!f.folder->findEntry("docs/plain.txt"));
    QVERIFY(!f.folder->findEntry("docs/edited.txt"));
    // One folder request covers everything that stayed. The comparison is exact, so an extra
    // folder request would fail as well.
    QCOMPARE(AnalyzerFixture::describe(f.folderRequests), QStringList{ "4:docs" });
}

// Nothing changed since the last sync, so the whole tree may go, nested folder included. The
// nested file is looked up under its own name, which shows that files reach the trash one by one
// and not as part of one trashed folder.
void TestRemovals::folderRemovalOfAnUnchangedTreeGoesToTheTrash()
{
    AnalyzerFixture f;
    SnapshotEntry* tree = f.syncedFolder("tree", "2001");
    f.syncedFolder("tree/inner", "2002");
    f.syncedFile("tree/inner/deep one.txt", "deep", "511");
    f.syncedFile("tree/top.txt", "top", "512");

    SyncEvent* removal = cloudRemoval(tree, false);
    f.analyzer.resolveEvent(f.folder, removal, false);
    QVERIFY(!removal->isFailed());
    delete removal;

    QVERIFY(!QFileInfo::exists(f.abs("tree")));
    QVERIFY(f.trashed().contains("deep one.txt"));
    // The space becomes %20 inside the record, while the record's own file name keeps the plain
    // space.
    QVERIFY(infoFileOf("deep one.txt").contains("deep%20one.txt"));
    QVERIFY(infoFileOf("deep one.txt").contains("DeletionDate="));
    QVERIFY(!f.folder->findEntry("tree"));
    // Counting rows by document id shows that the removal reaches the database and not just the
    // entries in memory.
    QCOMPARE(AnalyzerFixture::documentRows("511"), 0);
    QCOMPARE(AnalyzerFixture::documentRows("512"), 0);
    // No file stayed behind, so there is no reason to make the folder in the cloud again.
    QVERIFY(f.folderRequests.isEmpty());
}

// The file grew from 3 to 26 bytes after the sync, so it no longer matches its entry. The local
// edit wins over the cloud's removal: the file stays and a request is queued, which is why
// resolveEvent returns true.
void TestRemovals::fileRemovalKeepsAnEditedFile()
{
    AnalyzerFixture f;
    SnapshotEntry* entry = f.syncedFile("kept.txt", "old", "501");
    f.write("kept.txt", "edited after the last sync");
    SyncEvent* removal = cloudRemoval(entry, true);
    QVERIFY(f.analyzer.resolveEvent(f.folder, removal, false));
    delete removal;
    QCOMPARE(f.names(), QStringList{ "kept.txt" });
    QCOMPARE(AnalyzerFixture::describe(f.fileRequests), QStringList{ "0:kept.txt" });
}

// A removal that fails on disk must leave the entry and its database row in place, or the file
// would still exist while the sync had forgotten it.
void TestRemovals::fileThatCannotBeRemovedKeepsItsEntry()
{
    AnalyzerFixture f;
    f.syncedFolder("locked", "2000");
    SnapshotEntry* entry = f.syncedFile("locked/file.txt", "data", "501");
    // A file nobody may remove: an immutable file where the rights of the
    // test would allow it anyway, else a folder without write permission.
    const QString file = f.abs("locked/file.txt");
    // Only exit code 0 counts as success; a missing chattr or a refused flag gives another value
    // and leads to the permission route.
    const bool immutable = QProcess::execute("chattr", { "+i", file }) == 0;
    const QFile::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!immutable)
        QVERIFY(QFile::setPermissions(f.abs("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Has to run before the final checks: a failing QVERIFY returns from the function at once, and
    // the locked file would then block the clean-up of the temporary folder.
    auto release = [&]() {
        if (immutable)
            QProcess::execute("chattr", { "-i", file });
        else
            QFile::setPermissions(f.abs("locked"), open);
    };
    // The folder can still be writable after the permission change, for instance when the test
    // runs as root, and then the removal would succeed.
    if (!immutable && QFileInfo(f.abs("locked")).isWritable()) {
        release();
        QSKIP("no way to make a file unremovable here");
    }
    SyncEvent* removal = cloudRemoval(entry, true);
    f.analyzer.resolveEvent(f.folder, removal, false);
    const bool failed = removal->isFailed();
    delete removal;
    release();
    QVERIFY(failed);
    QVERIFY(QFileInfo::exists(file));
    // Compares pointers, so an entry dropped and made anew would not pass.
    QCOMPARE(f.folder->findEntry("locked/file.txt"), entry);
    QCOMPARE(AnalyzerFixture::documentRows("501"), 1);
}

// Covers three paths: a folder holding a link, a folder outside the sync folder, and one that does
// not exist.
void TestRemovals::removeDirNeverFollowsLinksNorLeavesTheFolder()
{
    AnalyzerFixture f;
    QTemporaryDir outside;
    QFile precious(outside.filePath("precious.txt"));
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.write("keep me");
    precious.close();

    f.syncedFolder("linked", "2000");
    QVERIFY(QFile::link(outside.path(), f.abs("linked/elsewhere")));
    // The link is left alone, so its folder cannot be emptied and the call reports false.
    QVERIFY(!f.analyzer.removeDir(f.folder, f.abs("linked")));
    QVERIFY(QFileInfo::exists(outside.filePath("precious.txt")));
    QVERIFY(QFileInfo(f.abs("linked/elsewhere")).isSymLink());

    // A path outside the sync folder is never removed.
    QVERIFY(!f.analyzer.removeDir(f.folder, outside.path()));
    QVERIFY(QFileInfo::exists(outside.filePath("precious.txt")));
    // A folder that is already missing counts as removed, so the result is true.
    QVERIFY(f.analyzer.removeDir(f.folder, f.abs("missing")));
}

// A synced file has been replaced by a link to a file outside the sync folder. Treating it as an
// edited file would upload the target's content, so the link stays, nothing is queued and the
// result is false.
void TestRemovals::fileRemovalOfALinkKeepsItAndReadsNothing()
{
    AnalyzerFixture f;
    QTemporaryDir outside;
    QFile secret(outside.filePath("secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("not for the cloud");
    secret.close();
    SnapshotEntry* entry = f.syncedFile("link.txt", "x", "501");
    // QFile::link does not replace an existing file, so the synced one has to go first.
    QVERIFY(QFile::remove(f.abs("link.txt")));
    QVERIFY(QFile::link(outside.filePath("secret.txt"), f.abs("link.txt")));
    SyncEvent* removal = cloudRemoval(entry, true);
    QVERIFY(!f.analyzer.resolveEvent(f.folder, removal, false));
    delete removal;
    QVERIFY(QFileInfo(f.abs("link.txt")).isSymLink());
    QVERIFY(QFileInfo::exists(outside.filePath("secret.txt")));
    QVERIFY(f.fileRequests.isEmpty());
}

// The expected queue also gives the expected return value: an empty list means false. For an item
// kept in upload mode the request is number 0 for a file and 4 for a folder.
void TestRemovals::removalRefusedByMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("file");
    QTest::addColumn<QStringList>("queue");
    QTest::newRow("download only, file") << int(SyncFolder::DownloadMode) << true << QStringList{};
    QTest::newRow("download only, folder") << int(SyncFolder::DownloadMode) << false << QStringList{};
    QTest::newRow("upload only, file") << int(SyncFolder::UploadMode) << true << QStringList{ "0:item" };
    QTest::newRow("upload only, folder") << int(SyncFolder::UploadMode) << false << QStringList{ "4:item" };
}

void TestRemovals::removalRefusedByMode()
{
    QFETCH(int, mode);
    QFETCH(bool, file);
    QFETCH(QStringList, queue);
    AnalyzerFixture f(mode);
    SnapshotEntry* entry = file ? f.syncedFile("item", "x", "501") : f.syncedFolder("item", "2000");
    SyncEvent* removal = cloudRemoval(entry, file);
    QCOMPARE(f.analyzer.resolveEvent(f.folder, removal, false), !queue.isEmpty());
    delete removal;
    // The local item survives in all four rows; the modes differ only in whether it is queued
    // again.
    QVERIFY(QFileInfo::exists(f.abs("item")));
    // A row fills at most one of the two lists, so joining them lets one column describe both.
    QCOMPARE(AnalyzerFixture::describe(f.fileRequests) + AnalyzerFixture::describe(f.folderRequests), queue);
}

void TestRemovals::cloudFolderRemovalDropsRequestsInside_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("running");
    QTest::newRow("removal of a file inside, queued") << "removal" << false;
    QTest::newRow("removal of a file inside, running") << "removal" << true;
    QTest::newRow("upload of a new file inside, queued") << "upload" << false;
    QTest::newRow("download into a subfolder, running") << "download" << true;
}

// Requests of the disk's side that point into a folder the cloud removes:
// their entries go with the folder's, so the requests go too (a removal of a
// moved-out file, sent after the folder had gone, read freed memory). A
// request beside the folder stays; what the disk still holds goes up again
// with the folder made anew.
void TestRemovals::cloudFolderRemovalDropsRequestsInside()
{
    QFETCH(QString, kind);
    QFETCH(bool, running);
    AnalyzerFixture f;
    SnapshotEntry* docs = f.syncedFolder("docs", "2000");
    SnapshotEntry* inner = f.syncedFolder("docs/inner", "2001");
    SnapshotEntry* gone = f.syncedFile("docs/inner/gone.txt", "gone", "501");
    SnapshotEntry* beside = f.syncedFile("beside.txt", "beside", "502");

    // The analyzer receives the bare pointer, so the event is kept alive until the test ends.
    QScopedPointer<SyncEvent> event;
    if (kind == "removal") {
        QVERIFY(QFile::remove(f.abs("docs/inner/gone.txt")));
        // This request points at an entry inside the folder about to be removed, so it must not
        // outlive that entry.
        event.reset(new SyncEvent(3, "docs/inner/gone.txt", "501", "2001", 4, QDateTime(), gone));
        event->setParentEntry(inner);
        QVERIFY(f.analyzer.addRemoveRemoteFile(f.folder, event.data(), true));
    } else if (kind == "upload") {
        f.write("docs/inner/new.txt", "new");
        const QFileInfo info(f.abs("docs/inner/new.txt"));
        // A file that was never synced has no document id and no entry; its path and parent entry
        // are what tie it to the folder.
        event.reset(new SyncEvent(0, "docs/inner/new.txt", QString(), "2001", info.size(), info.lastModified(),
                                  nullptr));
        event->setParentEntry(inner);
        QVERIFY(f.analyzer.addUpload(f.folder, event.data(), true));
    } else {
        event.reset(new SyncEvent(0, "docs/inner/down.txt", "601", "2001", 3, QDateTime(), nullptr));
        event->setParentEntry(inner);
        QVERIFY(f.analyzer.addDownload(f.folder, event.data(), true));
    }
    QCOMPARE(f.fileRequests.size(), 1);
    // Moving the request by hand stands in for a started transfer; no data is sent.
    if (running)
        f.running.append(f.fileRequests.takeFirst());
    QVERIFY(QFile::remove(f.abs("beside.txt")));
    QScopedPointer<SyncEvent> besideRemoval(new SyncEvent(3, "beside.txt", "502", "1000", 6, QDateTime(), beside));
    besideRemoval->setParentEntry(f.rootEntry());
    QVERIFY(f.analyzer.addRemoveRemoteFile(f.folder, besideRemoval.data(), true));
    // Preparing the requests may already have added to this count, so only the difference is
    // checked later.
    const int droppedBefore = f.dropped.count();
    QSignalSpy stopped(&f.analyzer, &SyncAnalyzer::runningRequestDropped);

    SyncEvent* removal = cloudRemoval(docs, false);
    f.analyzer.resolveEvent(f.folder, removal, false);
    QVERIFY(!removal->isFailed());
    delete removal;

    QCOMPARE(AnalyzerFixture::describe(f.fileRequests), QStringList{ "2:beside.txt" });
    QCOMPARE(AnalyzerFixture::describe(f.running), QStringList{});
    QCOMPARE(f.dropped.count(), droppedBefore + 1);
    // Only a running one leaves the controller to start the next itself.
    QCOMPARE(stopped.count(), running ? 1 : 0);
    QVERIFY(!f.folder->findEntry("docs/inner"));
    // new.txt was never uploaded, so it stays and keeps its folders on disk, and docs is requested
    // again. In the other cases nothing worth keeping is left: gone.txt is either deleted already
    // or unchanged, so the whole tree goes.
    if (kind == "upload") {
        QCOMPARE(f.names("docs/inner"), QStringList{ "new.txt" });
        QCOMPARE(AnalyzerFixture::describe(f.folderRequests), QStringList{ "4:docs" });
    } else {
        QVERIFY(!QFileInfo::exists(f.abs("docs")));
        QVERIFY(f.folderRequests.isEmpty());
    }
}

// Returns the result of qExec, which is 0 when all tests pass, so a caller can combine it with the
// results of other test classes.
int runRemovalTests(int argc, char* argv[])
{
    TestRemovals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_removals.moc"
