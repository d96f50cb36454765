// The folder analysis worker on real temporary trees: the plan from the
// analysis diffs, the direct comparison, SnapshotDiff's own comparison, the
// worker's thread, checksums and renamed-copy names.

#include "synctree.h"

#include "engine/drop/analyzefolderdb.h"
#include "engine/drop/snapshotcompare.h"
#include "engine/drop/snapshotdiff.h"
#include "records/syncfolder/syncplanconflict.h"

#include <QtTest>

#include <functional>

using Scenario = std::function<void(SyncTree&)>;
// Qt Test keeps column values by metatype, so addColumn and QFETCH need this to carry a
// std::function.
Q_DECLARE_METATYPE(Scenario)

namespace {

// Files written without a time are dated one hour back, so a write with this time differs from
// them by about 70 minutes, far more than a file system's time resolution.
const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(600);

// Gives "code path" for each conflict and, unlike SyncTree::plan(), leaves the folder's list as it
// is.
QStringList conflictsOf(SyncFolder& folder)
{
    QStringList list;
    for (SyncPlanConflict* conflict : folder.conflicts())
        list << QStringLiteral("%1 %2").arg(conflict->conflictCode()).arg(conflict->entry()->relativePath(false));
    return list;
}

// Gives "kind path" in the order the diff holds them. In the rows of diffCompare_data 0 stands for
// an added entry, 1 for a deleted one, 2 for a changed one and 3 for a moved or renamed one.
QStringList diffList(SnapshotDiff* diff)
{
    QStringList list;
    for (SnapshotDiffEntry* entry : diff->diffs())
        list << QStringLiteral("%1 %2").arg(entry->kind()).arg(entry->path());
    return list;
}

// A tree with a.txt, docs/b.txt and docs/sub/c.txt in step on both sides.
void base(SyncTree& t)
{
    // The contents are 5, 5 and 7 bytes long. Edits that leave the time at its default change the
    // length as well, as "alpha" to "alpha 2" goes from 5 to 7 bytes, because two default times
    // differ only by the moment between the writes.
    t.syncedFile(QStringLiteral("a.txt"), "alpha");
    t.syncedFolder(QStringLiteral("docs"));
    t.syncedFile(QStringLiteral("docs/b.txt"), "bravo");
    t.syncedFolder(QStringLiteral("docs/sub"));
    t.syncedFile(QStringLiteral("docs/sub/c.txt"), "charlie");
}

// The folders of the worker's finished jobs, in order, kept on the test's
// own thread. A QSignalSpy would be written from the worker's thread while
// the test reads it, and its wait() misses a job that ends before the wait
// begins; a connection to the test object would outlive the test, so a job
// that ends after it would write into a list that is gone.
class FinishedJobs : public QObject
{
public:
    explicit FinishedJobs(AnalyzeFolderDB& worker)
    {
        // Being the receiver, this object gets the queued call in its own thread, and the
        // connection ends with it. The list therefore grows only while the test's thread handles
        // events, as it does inside the QTRY macros and qWait().
        connect(&worker, &AnalyzeFolderDB::analyzeFinished, this,
                [this](SyncFolder* folder) { folders << folder; }, Qt::QueuedConnection);
    }
    int count() const { return folders.size(); }
    QList<SyncFolder*> folders;
};

}

// Each test builds its own trees and worker, so no state passes from one to the next. A slot
// ending in _data fills the rows for the slot of the same name, which Qt Test then runs once per
// row.
class TestFolderAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void syncPlan_data();
    void syncPlan();
    void stagingFileStaysOnDisk();
    void localFileAgainstCloudFolder();
    void deletedOnBothSides();
    void hotsyncPlan();

    void directComparison_data();
    void directComparison();
    void liveComparisonNeedsSizeOrTime();

    void diffCompare_data();
    void diffCompare();
    void diffWithDifferentRootsIsEmpty();
    void diffOrderAndCoveredItem();
    void diffRemoteFlatWithdrawsPlanItems();
    void conflictCodes_data();
    void conflictCodes();
    void sameContent_data();
    void sameContent();

    void jobsRunInOrderAndStop();
    void pauseHoldsTheJob();
    void abortFlagStopsOnlyItsFolder();
    void fileChecksum();
    void folderCreationTimes();
    void changeFileName_data();
    void changeFileName();
};

// ---------------------------------------------------------------------------
// The plan from the analysis diffs

void TestFolderAnalysis::syncPlan_data()
{
    // The change is applied between base() and the scan, and the plan is compared in exact order.
    // Of the item types, 0 answers a local edit and 1 a cloud edit, 2 a deletion in the cloud and
    // 3 a local one, 4 a new cloud folder, 9 a local move and 10 a cloud rename.
    QTest::addColumn<int>("mode");
    QTest::addColumn<Scenario>("change");
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<QStringList>("conflicts");
    const int both = SyncFolder::BidirectionalMode;
    const int up = SyncFolder::UploadMode;
    const int down = SyncFolder::DownloadMode;

    QTest::newRow("nothing changed") << both << Scenario([](SyncTree&) {}) << QStringList() << QStringList();
    QTest::newRow("edited locally") << both << Scenario([](SyncTree& t) { t.write("docs/b.txt", "bravo two"); })
                                    << QStringList("0 docs/b.txt") << QStringList();
    // A change of time alone is a change.
    QTest::newRow("touched locally") << both << Scenario([](SyncTree& t) { t.write("docs/b.txt", "bravo", later); })
                                     << QStringList("0 docs/b.txt") << QStringList();
    // The local edit is neither planned nor reported as a conflict, and the cloud's version is not
    // fetched over it. A local deletion in the same mode, further down, does bring the file back.
    QTest::newRow("edited locally, download only")
        << down << Scenario([](SyncTree& t) { t.write("docs/b.txt", "bravo two"); }) << QStringList() << QStringList();
    // Only the checksum of the cloud entry differs; its size and time stay as base() made them, so
    // the checksum alone must reveal the edit.
    QTest::newRow("edited in the cloud")
        << both << Scenario([](SyncTree& t) { t.remote()->findEntry("docs/b.txt")->setChecksum(SyncTree::md5("new")); })
        << QStringList("1 docs/b.txt") << QStringList();
    // A path in conflict gets no plan item. Code 4 is the updated/updated pair of
    // conflictCodes_data.
    QTest::newRow("edited on both sides")
        << both << Scenario([](SyncTree& t) {
               t.write("a.txt", "alpha local");
               t.remote()->findEntry("a.txt")->setChecksum(SyncTree::md5("alpha cloud"));
           })
        << QStringList() << QStringList("4 a.txt");
    QTest::newRow("deleted locally") << both << Scenario([](SyncTree& t) { t.remove("a.txt"); })
                                     << QStringList("3 a.txt") << QStringList();
    QTest::newRow("deleted locally, download only")
        << down << Scenario([](SyncTree& t) { t.remove("a.txt"); }) << QStringList("1 a.txt") << QStringList();
    QTest::newRow("deleted in the cloud")
        << both << Scenario([](SyncTree& t) { t.remote()->removeByPath("docs/sub/c.txt"); })
        << QStringList("2 docs/sub/c.txt") << QStringList();
    // The same deletion as in the row before, but an upload-only folder restores the cloud's copy
    // (0) where a bidirectional one deletes the local file (2).
    QTest::newRow("deleted in the cloud, upload only")
        << up << Scenario([](SyncTree& t) { t.remote()->removeByPath("docs/sub/c.txt"); })
        << QStringList("0 docs/sub/c.txt") << QStringList();
    // The edit wins over the deletion: the file goes up again and no conflict is listed, although
    // conflictCode() has a code, 8, for updated/deleted.
    QTest::newRow("edited locally, deleted in the cloud")
        << both << Scenario([](SyncTree& t) {
               t.write("a.txt", "alpha again");
               t.remote()->removeByPath("a.txt");
           })
        << QStringList("0 a.txt") << QStringList();
    QTest::newRow("new on each side")
        << both << Scenario([](SyncTree& t) {
               t.write("docs/new-local.txt", "nl");
               t.remoteFile("docs/new-cloud.txt", "nc", "D:nc");
           })
        << QStringList{"0 docs/new-local.txt", "1 docs/new-cloud.txt"} << QStringList();
    // The main tree has no entry for the path, so both sides report a new file. Equal content
    // settles it, even though the cloud entry is dated now and the local file an hour back.
    QTest::newRow("new on both sides alike")
        << both << Scenario([](SyncTree& t) {
               t.write("same.txt", "same");
               t.remoteFile("same.txt", "same", "D:same");
           })
        << QStringList() << QStringList();
    QTest::newRow("new on both sides, different")
        << both << Scenario([](SyncTree& t) {
               t.write("same.txt", "mine");
               t.remoteFile("same.txt", "theirs", "D:same");
           })
        << QStringList() << QStringList("1 same.txt");
    // A download-only folder takes the cloud's file, not the differing local one.
    QTest::newRow("new on both sides, different, download only")
        << down << Scenario([](SyncTree& t) {
               t.write("same.txt", "mine");
               t.remoteFile("same.txt", "theirs", "D:same");
           })
        << QStringList("1 same.txt") << QStringList();
    // The move must come out as one item under the old path, not as a deletion and an upload. A
    // QVERIFY inside a scenario returns from the lambda alone: the failure is recorded, but
    // syncPlan() runs on.
    QTest::newRow("moved locally")
        << both << Scenario([](SyncTree& t) {
               QVERIFY(QFile::rename(t.abs("docs/b.txt"), t.abs("docs/b-renamed.txt")));
           })
        << QStringList("9 docs/b.txt") << QStringList();
    // The entry keeps its document id "D:docs/b.txt", which the main entry shares, so the new name
    // reads as a rename. The item carries the old path here; in the direct comparison's row it
    // carries the new one.
    QTest::newRow("renamed in the cloud")
        << both << Scenario([](SyncTree& t) { t.remote()->findEntry("docs/b.txt")->setName("b-cloud.txt"); })
        << QStringList("10 docs/b.txt") << QStringList();
    // The folder's item has to precede that of the file inside it, since the plan is taken from
    // the head.
    QTest::newRow("new folder in the cloud")
        << both << Scenario([](SyncTree& t) {
               t.remote()->addFolderPath("photos")->setFolderId("F:photos");
               t.remoteFile("photos/p.jpg", "pic", "D:p");
           })
        << QStringList{"4 photos", "1 photos/p.jpg"} << QStringList();
    QTest::newRow("cloud entry without folder id")
        << both << Scenario([](SyncTree& t) { t.remoteFile("ghost.txt", "g", "D:g")->setFolderId(QString()); })
        << QStringList() << QStringList();
    // The cloud is untouched in this row, so code 3 does not come from an updated/added pair as it
    // does in conflictCodes_data; the local edit in such a folder is itself the conflict.
    QTest::newRow("edited locally in a followed share with create access")
        << both << Scenario([](SyncTree& t) {
               t.folder->setFolderType(2);
               t.folder->setFavoriteType(SyncFolder::CreateFavorite);
               t.write("a.txt", "alpha edited");
           })
        << QStringList() << QStringList("3 a.txt");
    // Both sides want the name "report". The local folder keeps it and goes up, while the cloud
    // file comes down as "report.file"; the type 9 item has to come before both.
    QTest::newRow("local folder against a new cloud file without extension")
        << both << Scenario([](SyncTree& t) {
               QVERIFY(QDir().mkpath(t.abs("report")));
               t.remoteFile("report", "cloud report", "D:report");
           })
        << QStringList{"9 report", "5 report", "1 report.file"} << QStringList();
}

void TestFolderAnalysis::syncPlan()
{
    QFETCH(int, mode);
    QFETCH(Scenario, change);
    QFETCH(QStringList, plan);
    QFETCH(QStringList, conflicts);

    SyncTree tree(mode);
    base(tree);
    // Cloud changes act on the remote tree at once, but disk changes reach the local tree only
    // through the scan, so the scenario has to run before scanLocal().
    change(tree);
    tree.scanLocal();
    AnalyzeFolderDB worker;
    // Called directly, the analysis runs on the test's thread and the plan is complete on return.
    // There is no waiting, and the order of the items can be compared.
    worker.AnalyzeSyncFolder(tree.folder.get());
    QCOMPARE(tree.plan(), plan);
    QCOMPARE(conflictsOf(*tree.folder), conflicts);
}

void TestFolderAnalysis::stagingFileStaysOnDisk()
{
    SyncTree tree;
    base(tree);
    tree.write("docs/big.iso.parts_downloading_qvs", "half a download");
    tree.scanLocal();
    AnalyzeFolderDB worker;
    worker.AnalyzeSyncFolder(tree.folder.get());
    QCOMPARE(tree.plan(), QStringList());
    QVERIFY(QFile::exists(tree.abs("docs/big.iso.parts_downloading_qvs")));
    // scanLocal() enters whatever is on the disk, so the missing entry shows that the analysis
    // took the staging file out of the local tree while leaving the file itself alone.
    QVERIFY(!tree.local()->findEntry("docs/big.iso.parts_downloading_qvs"));
}

void TestFolderAnalysis::localFileAgainstCloudFolder()
{
    SyncTree tree;
    base(tree);
    tree.write("notes", "local notes");
    // A folder in the cloud and a file on the disk now claim the same path, and the main tree
    // knows neither.
    tree.remote()->addFolderPath("notes")->setFolderId("F:notes");
    tree.remoteFile("notes/inside.txt", "i", "D:inside");
    tree.scanLocal();
    AnalyzeFolderDB worker;
    worker.AnalyzeSyncFolder(tree.folder.get());
    // The local file makes room under ".file"; the cloud folder comes down.
    QCOMPARE(tree.plan(), (QStringList{"0 notes.file", "4 notes", "1 notes/inside.txt"}));
    // The rename has happened on the disk by the time the analysis returns; it is not left for a
    // plan item to carry out.
    QVERIFY(QFile::exists(tree.abs("notes.file")));
    // isFile() is also false for a path that does not exist. That is wanted here, because the item
    // that creates the folder has been planned but not carried out.
    QVERIFY(!QFileInfo(tree.abs("notes")).isFile());
}

void TestFolderAnalysis::deletedOnBothSides()
{
    SyncTree tree;
    base(tree);
    tree.remove("docs/b.txt");
    tree.remote()->removeByPath("docs/b.txt");
    tree.scanLocal();
    AnalyzeFolderDB worker;
    // A QSignalSpy will do in this test, since AnalyzeSyncFolder() is called directly and a signal
    // it sends arrives on the same thread.
    QSignalSpy removed(&worker, &AnalyzeFolderDB::removeEntry);
    worker.AnalyzeSyncFolder(tree.folder.get());
    // Gone from the cloud as well: the local comparison drops the main
    // entry, so neither side reports it and nothing is planned.
    QCOMPARE(tree.plan(), QStringList());
    QVERIFY(!tree.main()->findEntry("docs/b.txt"));
    QCOMPARE(removed.size(), 0);
}

void TestFolderAnalysis::hotsyncPlan()
{
    SyncTree tree;
    base(tree);
    tree.write("a.txt", "alpha edited");
    tree.write("fresh.txt", "fresh");
    tree.remove("docs/sub/c.txt");
    // AnalyzeSyncFolder() answers such a cloud edit with "1 docs/b.txt"; the hotsync pass must
    // leave it out.
    tree.remote()->findEntry("docs/b.txt")->setChecksum(SyncTree::md5("cloud"));
    tree.scanLocal();
    AnalyzeFolderDB worker;
    // The result is compared unsorted, so the order counts: the deletion leads, although its file
    // lies two folders deep, and the two uploads follow.
    worker.AnalyzeHotsyncFolder(tree.folder.get(), nullptr);
    // Only what changed locally; the cloud's change is not its business.
    QCOMPARE(tree.plan(), (QStringList{"3 docs/sub/c.txt", "0 a.txt", "0 fresh.txt"}));
}

// ---------------------------------------------------------------------------
// The direct comparison

void TestFolderAnalysis::directComparison_data()
{
    // The rows largely repeat those of syncPlan_data for the other way of comparing, where some
    // results differ. The expected lists are sorted before the check, so their order here has no
    // meaning.
    QTest::addColumn<int>("mode");
    QTest::addColumn<Scenario>("change");
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<QStringList>("conflicts");
    const int both = SyncFolder::BidirectionalMode;
    const int up = SyncFolder::UploadMode;
    const int down = SyncFolder::DownloadMode;

    QTest::newRow("nothing changed") << both << Scenario([](SyncTree&) {}) << QStringList() << QStringList();
    QTest::newRow("edited locally") << both << Scenario([](SyncTree& t) { t.write("a.txt", "alpha 2"); })
                                    << QStringList("0 a.txt") << QStringList();
    QTest::newRow("edited in the cloud")
        << both << Scenario([](SyncTree& t) { t.remote()->findEntry("a.txt")->setChecksum(SyncTree::md5("x")); })
        << QStringList("1 a.txt") << QStringList();
    QTest::newRow("edited on both sides")
        << both << Scenario([](SyncTree& t) {
               t.write("a.txt", "alpha 2");
               t.remote()->findEntry("a.txt")->setChecksum(SyncTree::md5("x"));
           })
        << QStringList() << QStringList("4 a.txt");
    // Both names of the entry are changed, and the item is expected under the new path,
    // "a-cloud.txt", instead of the old one.
    QTest::newRow("renamed in the cloud")
        << both << Scenario([](SyncTree& t) {
               SnapshotEntry* r = t.remote()->findEntry("a.txt");
               r->setName("a-cloud.txt");
               r->setIname("a-cloud.txt");
           })
        << QStringList("10 a-cloud.txt") << QStringList();
    QTest::newRow("moved locally")
        << both << Scenario([](SyncTree& t) { QVERIFY(QFile::rename(t.abs("a.txt"), t.abs("a-moved.txt"))); })
        << QStringList("9 a.txt") << QStringList();
    // The folder and the file in it get an item each, 7 and 3. SnapshotDiff reports the same
    // removal as the single difference "1 docs/sub".
    QTest::newRow("folder deleted locally")
        << both << Scenario([](SyncTree& t) { QVERIFY(QDir(t.abs("docs/sub")).removeRecursively()); })
        << QStringList{"7 docs/sub", "3 docs/sub/c.txt"} << QStringList();
    QTest::newRow("deleted locally, download only")
        << down << Scenario([](SyncTree& t) { t.remove("a.txt"); }) << QStringList("1 a.txt") << QStringList();
    QTest::newRow("deleted in the cloud, upload only")
        << up << Scenario([](SyncTree& t) { t.remote()->removeByPath("a.txt"); })
        << QStringList("0 a.txt") << QStringList();
    // The cloud's edit wins over the local deletion: the file is fetched again and no conflict is
    // listed, though conflictCode() gives 7 for deleted/updated.
    QTest::newRow("deleted locally, edited in the cloud")
        << both << Scenario([](SyncTree& t) {
               t.remove("a.txt");
               t.remote()->findEntry("a.txt")->setChecksum(SyncTree::md5("x"));
           })
        << QStringList("1 a.txt") << QStringList();
    QTest::newRow("new on both sides alike")
        << both << Scenario([](SyncTree& t) {
               t.write("same.txt", "same");
               t.remoteFile("same.txt", "same", "D:same");
           })
        << QStringList() << QStringList();
    QTest::newRow("cloud entry without folder id")
        << both << Scenario([](SyncTree& t) { t.remoteFile("ghost.txt", "g", "D:g")->setFolderId(QString()); })
        << QStringList() << QStringList();
}

void TestFolderAnalysis::directComparison()
{
    QFETCH(int, mode);
    QFETCH(Scenario, change);
    QFETCH(QStringList, plan);
    QFETCH(QStringList, conflicts);

    SyncTree tree(mode);
    base(tree);
    change(tree);
    tree.scanLocal();
    // The worker is declared after the tree and so is destroyed before it; the folder its thread
    // works on outlives it.
    AnalyzeFolderDB worker;
    FinishedJobs finished(worker);
    // The first argument picks the kind of job: 2 for the direct comparison here, 1 for the jobs
    // of the queue tests, 3 for the live pass and 4 for creation times.
    worker.addJob(2, tree.folder.get(), QString());
    // The job runs on the worker's thread, so the plan may not be read before the finished signal
    // has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QStringList got = tree.plan();
    // Both lists are sorted as text, where "10 x" comes before "9 y". That is harmless, as the
    // same order applies to both.
    got.sort();
    plan.sort();
    QCOMPARE(got, plan);
    QCOMPARE(conflictsOf(*tree.folder), conflicts);
}

void TestFolderAnalysis::liveComparisonNeedsSizeOrTime()
{
    SyncTree tree;
    base(tree);
    // The content is the same five bytes, so a pass that went by size or checksum would miss the
    // file.
    tree.write("docs/b.txt", "bravo", later);  // time alone
    tree.write("docs/sub/c.txt", "charlie!");  // size and time
    tree.remoteFile("docs/cloud-only.txt", "c", "D:co");
    tree.scanLocal();
    AnalyzeFolderDB worker;
    FinishedJobs finished(worker);
    // The pass starts at "docs". That "docs/sub/c.txt" is planned as well shows that it goes down
    // into subfolders.
    worker.addJob(3, tree.folder.get(), QStringLiteral("docs"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QStringList got = tree.plan();
    got.sort();
    // Cloud-only entries of the level are not the live pass's to plan.
    QCOMPARE(got, (QStringList{"0 docs/b.txt", "0 docs/sub/c.txt"}));
}

// ---------------------------------------------------------------------------
// SnapshotDiff's own comparison

void TestFolderAnalysis::diffCompare_data()
{
    // The remote column picks which side is compared with the main tree. The differences are
    // checked in the order in which the diff holds them.
    QTest::addColumn<bool>("remote");
    QTest::addColumn<Scenario>("change");
    QTest::addColumn<QStringList>("diffs");

    QTest::newRow("local: unchanged") << false << Scenario([](SyncTree&) {}) << QStringList();
    QTest::newRow("local: time changed only")
        << false << Scenario([](SyncTree& t) { t.write("a.txt", "alpha", later); }) << QStringList("2 a.txt");
    // A removed local folder is one difference that stands for its contents, so "docs/sub/c.txt"
    // is not listed. The remote comparison further down lists both.
    QTest::newRow("local: folder removed")
        << false << Scenario([](SyncTree& t) { QVERIFY(QDir(t.abs("docs/sub")).removeRecursively()); })
        << QStringList("1 docs/sub");
    // Unlike a removal, an added folder is listed together with everything in it, and each folder
    // comes before its contents.
    QTest::newRow("local: folder added")
        << false << Scenario([](SyncTree& t) {
               t.write("new/x.txt", "x");
               t.write("new/y/z.txt", "z");
           })
        << QStringList{"0 new", "0 new/x.txt", "0 new/y", "0 new/y/z.txt"};
    // The move is one difference at the old path; "moved.txt" must not also appear as an added
    // file.
    QTest::newRow("local: moved file")
        << false << Scenario([](SyncTree& t) { QVERIFY(QFile::rename(t.abs("a.txt"), t.abs("moved.txt"))); })
        << QStringList("3 a.txt");
    // This comparison is between main and local, yet a new local file gives no difference when the
    // cloud already has the same content. That is why compare() is also handed the third tree.
    QTest::newRow("local: new file alike in the cloud")
        << false << Scenario([](SyncTree& t) {
               t.write("same.txt", "same");
               t.remoteFile("same.txt", "same", "D:same");
           })
        << QStringList();
    QTest::newRow("remote: changed")
        << true << Scenario([](SyncTree& t) { t.remote()->findEntry("a.txt")->setChecksum(SyncTree::md5("x")); })
        << QStringList("2 a.txt");
    QTest::newRow("remote: folder removed")
        << true << Scenario([](SyncTree& t) { t.remote()->removeByPath("docs/sub"); })
        << QStringList{"1 docs/sub/c.txt", "1 docs/sub"};  // deletions end up in reverse
    QTest::newRow("remote: folder added")
        << true << Scenario([](SyncTree& t) {
               t.remote()->addFolderPath("pics")->setFolderId("F:pics");
               t.remoteFile("pics/p.jpg", "p", "D:p");
           })
        << QStringList{"0 pics", "0 pics/p.jpg"};
    QTest::newRow("remote: renamed")
        << true << Scenario([](SyncTree& t) { t.remote()->findEntry("a.txt")->setName("a2.txt"); })
        << QStringList("3 a.txt");
}

void TestFolderAnalysis::diffCompare()
{
    QFETCH(bool, remote);
    QFETCH(Scenario, change);
    QFETCH(QStringList, diffs);

    SyncTree tree;
    base(tree);
    change(tree);
    tree.scanLocal();
    // The order of the trees is main, then the side being compared, then the other side, and the
    // sixth argument has to agree with that choice. The caller owns the returned diff.
    std::unique_ptr<SnapshotDiff> diff(remote
        ? SnapshotDiff::compare(tree.main(), tree.remote(), tree.local(), nullptr, nullptr, true, false)
        : SnapshotDiff::compare(tree.main(), tree.local(), tree.remote(), nullptr, nullptr, false, false));
    QCOMPARE(diffList(diff.get()), diffs);
}

void TestFolderAnalysis::diffWithDifferentRootsIsEmpty()
{
    SyncTree tree;
    base(tree);
    tree.remove("a.txt");
    tree.scanLocal();
    // Set after the scan, which makes the local snapshot anew. With equal root names the missing
    // "a.txt" would be reported as deleted; with different ones nothing is compared and the main
    // entry stays.
    tree.local()->rootEntry()->setName(QStringLiteral("Other"));
    std::unique_ptr<SnapshotDiff> diff(
        SnapshotDiff::compare(tree.main(), tree.local(), tree.remote(), nullptr, nullptr, false, false));
    QVERIFY(diff->isEmpty());
    QVERIFY(tree.main()->findEntry("a.txt"));
}

void TestFolderAnalysis::diffOrderAndCoveredItem()
{
    SyncTree tree;
    base(tree);
    tree.syncedFile(QStringLiteral("b.txt"), "b");
    tree.write("docs/b.txt", "changed");
    // "a.txt" is found first and put at the front, then "b.txt" is put before it, which gives b,
    // a. The changed "docs/b.txt" keeps its place behind them.
    tree.remove("a.txt");
    tree.remove("b.txt");
    tree.scanLocal();
    // DELETED differences of a level go to the front, last found first.
    std::unique_ptr<SnapshotDiff> diff(
        SnapshotDiff::compare(tree.main(), tree.local(), tree.remote(), nullptr, nullptr, false, false));
    QCOMPARE(diffList(diff.get()), (QStringList{"1 b.txt", "1 a.txt", "2 docs/b.txt"}));
    QVERIFY(diff->findByPath("docs/b.txt"));
    // The lookup is case-sensitive, whatever the file system under the test does.
    QVERIFY(!diff->findByPath("DOCS/b.txt"));

    // A difference at the path of the given item is not made.
    SyncPlanItem item(QStringLiteral("docs/b.txt"), 0, 0);
    std::unique_ptr<SnapshotDiff> covered(
        SnapshotDiff::compare(tree.main(), tree.local(), tree.remote(), nullptr, &item, false, false));
    QVERIFY(!covered->findByPath("docs/b.txt"));
}

void TestFolderAnalysis::diffRemoteFlatWithdrawsPlanItems()
{
    SyncTree tree;
    base(tree);
    tree.remote()->findEntry("a.txt")->setChecksum(SyncTree::md5("x"));
    tree.scanLocal();
    SyncPlanItem planned(QStringLiteral("a.txt"), 5, 0);
    SyncPlanItem other(QStringLiteral("docs/b.txt"), 5, 0);
    // The items live on the stack, so withdrawing one may only take its pointer out of the list
    // and must not delete it.
    QList<SyncPlanItem*> items{&planned, &other};
    std::unique_ptr<SnapshotDiff> diff(new SnapshotDiff(tree.main(), 0));
    diff->compareDirectoriesRemote(tree.main()->rootEntry(), tree.remote()->rootEntry(),
                                   tree.local()->rootEntry(), &items, true);
    QCOMPARE(diffList(diff.get()), QStringList("2 a.txt"));
    // The item for the changed "a.txt" is gone, replaced by the difference; "docs/b.txt" has no
    // cloud change, so its item stays.
    QCOMPARE(items, QList<SyncPlanItem*>{&other});
}

void TestFolderAnalysis::conflictCodes_data()
{
    QTest::addColumn<int>("local");
    QTest::addColumn<int>("remote");
    QTest::addColumn<int>("code");
    using K = SnapshotDiffEntry;
    // The local kind comes first, and the order matters: added/updated is 2 while updated/added is
    // 3.
    QTest::newRow("added/added") << int(K::ADDED) << int(K::ADDED) << 1;
    QTest::newRow("added/updated") << int(K::ADDED) << int(K::UPDATED) << 2;
    QTest::newRow("updated/added") << int(K::UPDATED) << int(K::ADDED) << 3;
    QTest::newRow("updated/updated") << int(K::UPDATED) << int(K::UPDATED) << 4;
    QTest::newRow("added/deleted") << int(K::ADDED) << int(K::DELETED) << 5;
    QTest::newRow("deleted/added") << int(K::DELETED) << int(K::ADDED) << 6;
    QTest::newRow("deleted/updated") << int(K::DELETED) << int(K::UPDATED) << 7;
    QTest::newRow("updated/deleted") << int(K::UPDATED) << int(K::DELETED) << 8;
    // 0 means that the pair has no conflict code. It covers a deletion on both sides and the pairs
    // with a rename listed here.
    QTest::newRow("deleted/deleted") << int(K::DELETED) << int(K::DELETED) << 0;
    QTest::newRow("rename/updated") << int(K::RENAME) << int(K::UPDATED) << 0;
    QTest::newRow("added/rename") << int(K::ADDED) << int(K::RENAME) << 0;
}

void TestFolderAnalysis::conflictCodes()
{
    QFETCH(int, local);
    QFETCH(int, remote);
    QFETCH(int, code);
    QCOMPARE(SnapshotDiff::conflictCode(local, remote), code);
}

void TestFolderAnalysis::sameContent_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal digests") << "abc" << "abc" << true;
    QTest::newRow("different") << "abc" << "abd" << false;
    // Equal strings are not enough. A checksum that could not be read says nothing about the
    // content, so two such values must not make two files count as the same.
    QTest::newRow("both unreadable") << "unavailable" << "unavailable" << false;
    QTest::newRow("both empty") << "" << "" << false;
}

void TestFolderAnalysis::sameContent()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    QCOMPARE(SnapshotCompare::sameContent(first, second), same);
}

// ---------------------------------------------------------------------------
// The worker

void TestFolderAnalysis::jobsRunInOrderAndStop()
{
    SyncTree first;
    SyncTree second;
    base(first);
    base(second);
    first.write("a.txt", "changed");
    second.write("a.txt", "changed");
    first.scanLocal();
    second.scanLocal();
    AnalyzeFolderDB worker;
    QVERIFY(!worker.isBusy());
    FinishedJobs finished(worker);
    QList<SyncFolder*>& order = finished.folders;
    // Holding the worker first lets both jobs wait in the queue together, so the finishing order
    // shows the queue's order and not the timing of the addJob() calls.
    worker.pause();
    worker.addJob(1, first.folder.get(), QString());
    worker.addJob(1, second.folder.get(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(worker.isBusy(), 10000);
    worker.resume();
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 10000);
    QCOMPARE(order, (QList<SyncFolder*>{first.folder.get(), second.folder.get()}));
    // Polled, because the last finished signal can arrive a moment before the worker has gone
    // idle.
    QTRY_VERIFY_WITH_TIMEOUT(!worker.isBusy(), 10000);

    // Stopped while held: the plan is emptied and nothing is reported.
    order.clear();
    // Gives the plan an item from before the job, so that the count of 0 further down shows that
    // stopping empties it.
    first.folder->addUpload(QStringLiteral("leftover"), 1);
    worker.pause();
    worker.addJob(1, first.folder.get(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(worker.isBusy(), 10000);
    worker.stop();
    // stop() is not taken to have ended the thread when it returns; the checks that follow need it
    // to be finished.
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 10000);
    QVERIFY(order.isEmpty());
    QCOMPARE(first.folder->itemCount(), 0);
    // A job queued afterwards starts the thread again.
    worker.addJob(1, second.folder.get(), QString());
    // resume() has not been called since the last pause(), yet this job completes: the hold does
    // not outlast the stop and the new start.
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), 1, 10000);
}

void TestFolderAnalysis::pauseHoldsTheJob()
{
    SyncTree tree;
    base(tree);
    tree.write("a.txt", "changed");
    tree.scanLocal();
    AnalyzeFolderDB worker;
    FinishedJobs finished(worker);
    worker.pause();
    worker.addJob(1, tree.folder.get(), QString());
    // qWait() handles events, so a finished signal sent in these 300 ms would have been delivered;
    // a plain sleep would leave the count at 0 either way.
    QTest::qWait(300);
    QCOMPARE(finished.count(), 0);
    worker.resume();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(tree.plan(), QStringList("0 a.txt"));
}

void TestFolderAnalysis::abortFlagStopsOnlyItsFolder()
{
    SyncTree stopped;
    SyncTree going;
    base(stopped);
    base(going);
    stopped.write("a.txt", "changed");
    going.write("a.txt", "changed");
    stopped.scanLocal();
    going.scanLocal();
    AnalyzeFolderDB worker;
    FinishedJobs finished(worker);
    const QList<SyncFolder*>& done = finished.folders;
    worker.pause();
    worker.addJob(1, stopped.folder.get(), QString());
    worker.addJob(1, going.folder.get(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(worker.isBusy(), 10000);
    // The flag has to be set after addJob(), which clears it, and before resume(), while the job
    // is still held.
    stopped.main()->abort();
    worker.resume();
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 10000);
    // The stopped folder was queued first, so its report would have come first as well. Finding
    // the other folder here shows that the aborted job sent none.
    QCOMPARE(done.first(), going.folder.get());
    QCOMPARE(stopped.plan(), QStringList());
    QCOMPARE(going.plan(), QStringList("0 a.txt"));
    // Queueing clears the flag again.
    worker.addJob(1, stopped.folder.get(), QString());
    // Checked straight after addJob(), without waiting, so the flag has to be cleared in that call
    // and not later on the worker's thread.
    QVERIFY(!stopped.main()->isAborted());
}

void TestFolderAnalysis::fileChecksum()
{
    QTemporaryDir dir;
    AnalyzeFolderDB worker;
    QList<int> progress;
    // fileChecksum() is called on the test's thread, so the lambda runs inside the call and the
    // list is complete when it returns.
    connect(&worker, &AnalyzeFolderDB::entryAnalyzed, this,
            [&](Snapshot*, QString, QString, int percent, int) { progress << percent; });
    QFile empty(dir.filePath("empty"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QCOMPARE(worker.fileChecksum(dir.path(), "empty", nullptr), SyncTree::md5(QByteArray()));
    // With no bytes to read there are no steps to report, so an empty file sends 100 once.
    QCOMPARE(progress, QList<int>{100});

    progress.clear();
    const QByteArray big(100000, 'q');
    QFile file(dir.filePath("big"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(big);
    file.close();
    QCOMPARE(worker.fileChecksum(dir.path(), "big", nullptr), SyncTree::md5(big));
    // Each multiple of 5 reached before a read, once: 0 first, never 100.
    QVERIFY(!progress.isEmpty());
    // Before the first read 0 of 100000 bytes are done, hence 0. A read starts only with bytes
    // left, so the share done is then still below 100.
    QCOMPARE(progress.first(), 0);
    QVERIFY(!progress.contains(100));
    for (int percent : progress)
        QCOMPARE(percent % 5, 0);
    // A set drops repeated values, so equal sizes mean that no percentage was reported twice.
    QCOMPARE(QSet<int>(progress.begin(), progress.end()).size(), progress.size());

    QVERIFY(QDir(dir.path()).mkdir("folder"));
    // A folder has no content to digest; its checksum has to match the one that
    // SyncTree::syncedFolder() puts into the main tree.
    QCOMPARE(worker.fileChecksum(dir.path(), "folder", nullptr), Utility::fileChecksum(dir.filePath("folder")));
    // A missing file gives an empty checksum, which sameContent() does not accept as equal to
    // another empty one.
    QCOMPARE(worker.fileChecksum(dir.path(), "missing", nullptr), QString());
}

void TestFolderAnalysis::folderCreationTimes()
{
    SyncTree tree;
    base(tree);
    SnapshotEntry* docs = tree.main()->findEntry("docs");
    SnapshotEntry* sub = tree.main()->findEntry("docs/sub");
    // Entries made by base() start without a creation time, so a valid one afterwards can only
    // come from the job.
    QVERIFY(!sub->created().isValid());
    AnalyzeFolderDB worker;
    FinishedJobs finished(worker);
    // This kind of job takes an entry instead of a path. It is given "docs", and the test looks at
    // the folder below it.
    worker.addJob(4, tree.folder.get(), docs);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY(sub->created().isValid());
    // The folder was made moments ago. The wide bound rules out a far-off date without depending
    // on how fast the test runs.
    QVERIFY(qAbs(sub->created().secsTo(QDateTime::currentDateTime())) < 3600);
}

void TestFolderAnalysis::changeFileName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("expected");
    // The file keeps its directory and takes the wanted name, "new.pdf"; only its own last path
    // part is replaced.
    QTest::newRow("top level") << QStringList{"report.pdf"} << "report.pdf" << "new.pdf";
    QTest::newRow("free name") << QStringList{"d/report.pdf"} << "d/report.pdf" << "d/new.pdf";
    // "new.pdf" and its suffixes 1 to 3 are taken, so the next number, 4, is used. The suffix goes
    // after the extension.
    QTest::newRow("four taken")
        << QStringList{"d/report.pdf", "d/new.pdf", "d/new.pdf - 1", "d/new.pdf - 2", "d/new.pdf - 3"}
        << "d/report.pdf" << "d/new.pdf - 4";
    // With "new.pdf" and the suffixes 1 to 10 all present, eleven names are taken. The search
    // gives up there and returns an empty string.
    QStringList all{"d/report.pdf", "d/new.pdf"};
    for (int i = 1; i <= 10; ++i)
        all << QStringLiteral("d/new.pdf - %1").arg(i);
    QTest::newRow("all taken") << all << "d/report.pdf" << "";
    // The new path is returned even though there is no file to rename, so a result that is not
    // empty does not prove that a file exists under it.
    QTest::newRow("missing directory") << QStringList() << "x/y/report.pdf" << "x/y/new.pdf";
}

void TestFolderAnalysis::changeFileName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, relativePath);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString& path : existing) {
        QDir().mkpath(QFileInfo(dir.filePath(path)).absolutePath());
        // The file is closed by its destructor at the end of each pass, so no handle is open when
        // the worker renames it.
        QFile file(dir.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    AnalyzeFolderDB worker;
    QCOMPARE(worker.changeFileName(dir.path(), relativePath, QStringLiteral("new.pdf")), expected);
    // The worker renames on the disk, so the file must be found under the returned name. The row
    // without existing files is left out, as nothing could be renamed there.
    if (!expected.isEmpty() && !existing.isEmpty())
        QVERIFY(QFile::exists(dir.filePath(expected)));
    // When no name is free, the original file must still be in its place.
    if (expected.isEmpty())
        QVERIFY(QFile::exists(dir.filePath(relativePath)));
}

// Supplies main() with an application object, which the queued connection in FinishedJobs needs
// for its events. The moc output is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestFolderAnalysis)
#include "tst_folderanalysis.moc"
