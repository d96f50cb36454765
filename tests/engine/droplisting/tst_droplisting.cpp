// The listing worker on real temporary trees: drop plans of dropped folders
// and files, snapshot scans, links, long names, stop, pause and order.

#include "engine/drop/filedb.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/syncfolder/syncplanitem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

namespace {

// Creates the missing parent folders first, so a test can lay out a nested tree with one call per
// file. True only when the file opened and write took every byte. The default content is one byte
// long, which is where the size 1 in many expected plans comes from.
bool writeFile(const QString& path, const QByteArray& content = QByteArray("x"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// "type path size" of every planned item, head first; empties the plan.
QStringList drainPlan(SyncFolder& folder)
{
    QStringList items;
    // takeNextItem hands the item over, so it is deleted here once its text is copied; a null ends
    // the loop. Reading the plan therefore uses it up, and a second call on the same folder would
    // return an empty list.
    while (SyncPlanItem* item = folder.takeNextItem()) {
        items << QStringLiteral("%1 %2 %3").arg(item->type()).arg(item->path()).arg(item->size());
        delete item;
    }
    return items;
}

// Walks the tree depth first in the order the entries are stored, without sorting, so a comparison
// also checks the scan's order. A folder shows up as its path with a slash, followed by its
// contents: a folder A holding c.txt gives "A/", "A/c.txt". The entry must not be null.
QStringList entryNames(const SnapshotEntry* entry, const QString& prefix = QString())
{
    QStringList names;
    for (int i = 0; i < entry->childCount(); ++i) {
        const SnapshotEntry* child = entry->child(i);
        const QString path = prefix + child->name();
        names << (child->isFile() ? path : path + QLatin1Char('/'));
        if (!child->isFile())
            names << entryNames(child, path + QLatin1Char('/'));
    }
    return names;
}

}

// Receives the worker's signals on the test's thread.
class Recorder : public QObject
{
    Q_OBJECT
public:
    // Passing this as the context object makes Qt queue signals emitted on another thread to the
    // recorder's own thread, so the lists need no lock. Queued signals arrive only while the test
    // runs its event loop, which is why the tests wait with QTRY macros or qWait before they look.
    explicit Recorder(FileDB& db)
    {
        connect(&db, &FileDB::dropLoaded, this, [this](SyncFolder* f) { events << QStringLiteral("loaded"); loaded << f; });
        connect(&db, &FileDB::traverseStopped, this, [this](SyncFolder*) { events << QStringLiteral("stopped"); });
        connect(&db, &FileDB::traversedDirProgress, this,
                [this](QString path, int count) { progress << QStringLiteral("%1 %2").arg(path).arg(count); });
        connect(&db, &FileDB::snapshotGenerated, this, [this](Snapshot*) { events << QStringLiteral("generated"); });
        // Goes into the same list as the other signals, so a test that compares the whole list
        // also proves that this one was not sent, as the hot scan does.
        connect(&db, &FileDB::filesAdded, this, [this](Snapshot*, qlonglong, qlonglong) { events << QStringLiteral("added"); });
    }
    // One list across the signal kinds, so their relative order can be checked. Progress is kept
    // apart because its many reports would drown that order.
    QStringList events;
    QStringList progress;
    // Borrowed pointers, compared only by identity to tell which job's folder was reported.
    QList<SyncFolder*> loaded;
};

// Each test builds its own folders, FileDB and Recorder. The FileDB is declared after the
// SyncFolders whose pointers its jobs hold, so it is destroyed before them; keep that order when
// adding a test.
class TestDropListing : public QObject
{
    Q_OBJECT

private slots:
    void dropFolderPlan_data();
    void dropFolderPlan();
    void dropFolderSkipsLongAndHiddenNames();
    void dropFolderStaysInsideItself();
    void dropFiles();
    void dropFilesEmpty();
    void stopWhilePaused();
    void abortedSnapshotStopsOnlyItsJobs();
    void cancelJobsBeforeTheyRun();
    void snapshotScan();
    void hotSnapshotScan();
    void jobsRunInQueueOrder();
    void destroyWhilePaused();
};

void TestDropListing::dropFolderPlan_data()
{
    QTest::addColumn<QString>("target");
    // Every target is listed, the share dialog's included.
    QTest::newRow("dropped files") << "vmos://Documents/Dropped Files";
    QTest::newRow("documents") << "vmos://Documents";
}

void TestDropListing::dropFolderPlan()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Holiday"));
    QVERIFY(writeFile(root + QStringLiteral("/2013/beach.jpg"), "12345"));
    QVERIFY(writeFile(root + QStringLiteral("/a.txt"), "ab"));
    // The leading space must survive into the planned path untrimmed, and it sorts ahead of the
    // digits of 2013.
    QVERIFY(writeFile(root + QStringLiteral("/ space first.txt"), "s"));
    QVERIFY(QDir(root).mkpath(QStringLiteral("empty")));

    SyncFolder dropFolder(QString(), target);
    // Two folders take part in a drop: the first, without a local path, lends only its snapshot to
    // the job, while this one names the folder on disk and receives the plan.
    SyncFolder dropped(root, target);
    FileDB db;
    Recorder recorder(db);
    db.addDropFolderJob(dropFolder.snapshot(), &dropped);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList(QStringLiteral("loaded")), 10000);
    QCOMPARE(recorder.loaded.value(0), &dropped);
    // Each folder's item before its contents, in name order without regard
    // to case, under the dropped folder's own name.
    QCOMPARE(drainPlan(dropped), (QStringList{
        "0 Holiday/ space first.txt 1",
        "5 Holiday/2013 0",
        "0 Holiday/2013/beach.jpg 5",
        "0 Holiday/a.txt 2",
        "5 Holiday/empty 0",
    }));
    // The first report names the dropped folder with a count of 0, before anything is counted. Six
    // reports in all is one more than the five planned items.
    QCOMPARE(recorder.progress.first(), QStringLiteral("Holiday 0"));
    QCOMPARE(recorder.progress.size(), 6);
}

void TestDropListing::dropFolderSkipsLongAndHiddenNames()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Names"));
    // 236 letters plus the four of ".txt" make 240 characters, the longest name still planned. The
    // next name has 237 + 4 = 241 and is left out, so the pair pins the limit from both sides.
    const QString name240 = QString(236, QLatin1Char('a')) + QStringLiteral(".txt");
    const QString name241 = QString(237, QLatin1Char('b')) + QStringLiteral(".txt");
    QVERIFY(writeFile(root + QLatin1Char('/') + name240));
    QVERIFY(writeFile(root + QLatin1Char('/') + name241));
    QVERIFY(writeFile(root + QStringLiteral("/.hidden")));
    QVERIFY(writeFile(root + QStringLiteral("/.hiddendir/inside.txt")));
    SyncFolder dropFolder(QString(), QStringLiteral("vmos://Documents/Dropped Files"));
    SyncFolder dropped(root, QStringLiteral("vmos://Documents/Dropped Files"));
    FileDB db;
    Recorder recorder(db);
    db.addDropFolderJob(dropFolder.snapshot(), &dropped);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events.size(), 1, 10000);
    // One item is left of four files: the long name, the hidden file and the file inside the
    // hidden folder are gone, and the hidden folder has no item of its own either.
    QCOMPARE(drainPlan(dropped), QStringList(QStringLiteral("0 Names/%1 1").arg(name240)));
}

void TestDropListing::dropFolderStaysInsideItself()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Linked"));
    const QString outside = dir.filePath(QStringLiteral("Outside"));
    QVERIFY(writeFile(outside + QStringLiteral("/secret.txt")));
    QVERIFY(writeFile(root + QStringLiteral("/in/own.txt")));
    QVERIFY(QFile::link(outside, root + QStringLiteral("/to-outside")));
    QVERIFY(QFile::link(outside + QStringLiteral("/secret.txt"), root + QStringLiteral("/secret-link.txt")));
    // Following this link would lead to in/loop/in/loop and so on without end.
    QVERIFY(QFile::link(root, root + QStringLiteral("/in/loop")));
    // The plan lists this under the link's own name but with size 1, the size of the file it
    // points to.
    QVERIFY(QFile::link(root + QStringLiteral("/in/own.txt"), root + QStringLiteral("/own-link.txt")));

    SyncFolder dropFolder(QString(), QStringLiteral("vmos://Documents"));
    SyncFolder dropped(root, QStringLiteral("vmos://Documents"));
    FileDB db;
    Recorder recorder(db);
    db.addDropFolderJob(dropFolder.snapshot(), &dropped);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList(QStringLiteral("loaded")), 10000);
    // Nothing from outside, the loop back to the root not entered; a link
    // to a file inside the folder is uploaded as that file.
    QCOMPARE(drainPlan(dropped), (QStringList{
        "5 Linked/in 0",
        "0 Linked/in/own.txt 1",
        "0 Linked/own-link.txt 1",
    }));
}

void TestDropListing::dropFiles()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("sub/b.bin"));
    QVERIFY(writeFile(a, "aaa"));
    QVERIFY(writeFile(b, "bbbbbb"));
    SyncFolder dropFolder(QString(), QStringLiteral("vmos://Documents/Shared Files"));
    FileDB db;
    Recorder recorder(db);
    // Here one folder fills both roles: its snapshot controls the job and it receives the plan.
    db.addDropFilesJob(dropFolder.snapshot(), &dropFolder, {a, b});
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList(QStringLiteral("loaded")), 10000);
    // Single files keep the full path they were given, unlike a dropped folder's items, whose
    // paths start at the folder's name. The sizes 3 and 6 are the lengths of the contents written
    // above.
    QCOMPARE(drainPlan(dropFolder), (QStringList{QStringLiteral("0 %1 3").arg(a), QStringLiteral("0 %1 6").arg(b)}));
    QCOMPARE(recorder.progress, (QStringList{"Adding single files 1", "Adding single files 2"}));
}

// An empty list still ends with the loaded signal, so whoever waits for the job gets an answer,
// though there is no progress and no item.
void TestDropListing::dropFilesEmpty()
{
    SyncFolder dropFolder(QString(), QStringLiteral("vmos://Documents/Dropped Files"));
    FileDB db;
    Recorder recorder(db);
    db.addDropFilesJob(dropFolder.snapshot(), &dropFolder, {});
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList(QStringLiteral("loaded")), 10000);
    QVERIFY(recorder.progress.isEmpty());
    QCOMPARE(dropFolder.itemCount(), 0);
}

void TestDropListing::stopWhilePaused()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Tree/a.txt"))));
    SyncFolder dropFolder(QString(), QStringLiteral("vmos://Documents"));
    SyncFolder dropped(dir.filePath(QStringLiteral("Tree")), QStringLiteral("vmos://Documents"));
    SyncFolder later(dir.filePath(QStringLiteral("Tree")), QStringLiteral("vmos://Documents"));
    FileDB db;
    Recorder recorder(db);
    // Paused before anything is queued; otherwise the worker could finish the small tree before
    // the test looks.
    db.pause();
    db.addDropFolderJob(dropFolder.snapshot(), &dropped);
    db.addDropFolderJob(dropFolder.snapshot(), &later);
    QTRY_VERIFY_WITH_TIMEOUT(db.isBusy(), 10000);
    // Runs the event loop as well as waiting, so a signal sent by the held job would have reached
    // the recorder by now.
    QTest::qWait(200);
    // Held at its first stop query: nothing listed yet.
    QVERIFY(recorder.events.isEmpty());
    db.stop();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList(QStringLiteral("stopped")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(db.isFinished(), 10000);
    // Compared again once the worker has finished: the wait above passes at the first "stopped",
    // while an event for the job still in the queue would make the list longer.
    QCOMPARE(recorder.events, QStringList(QStringLiteral("stopped")));
    QCOMPARE(dropped.itemCount(), 0);
    QCOMPARE(later.itemCount(), 0);
}

void TestDropListing::abortedSnapshotStopsOnlyItsJobs()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Tree/a.txt"))));
    SyncFolder aborted(QString(), QStringLiteral("vmos://Documents"));
    SyncFolder other(QString(), QStringLiteral("vmos://Documents"));
    SyncFolder first(dir.filePath(QStringLiteral("Tree")), QStringLiteral("vmos://Documents"));
    SyncFolder second(dir.filePath(QStringLiteral("Tree")), QStringLiteral("vmos://Documents"));
    // The flag sits on the snapshot and not on the worker, so it ends the job queued with this
    // snapshot and leaves the one queued with the other alone.
    aborted.snapshot()->abort();
    FileDB db;
    Recorder recorder(db);
    db.addDropFolderJob(aborted.snapshot(), &first);
    db.addDropFolderJob(other.snapshot(), &second);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, (QStringList{"stopped", "loaded"}), 10000);
    QCOMPARE(recorder.loaded.value(0), &second);
    QCOMPARE(first.itemCount(), 0);
    // Only a.txt counts; the dropped folder itself gets no item.
    QCOMPARE(second.itemCount(), 1);
}

void TestDropListing::cancelJobsBeforeTheyRun()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("Tree/a.txt"))));
    SyncFolder dropFolder(QString(), QStringLiteral("vmos://Documents"));
    // On the heap so that it can be deleted while the FileDB is still alive.
    auto* dropped = new SyncFolder(dir.filePath(QStringLiteral("Tree")), QStringLiteral("vmos://Documents"));
    FileDB db;
    Recorder recorder(db);
    db.pause();
    db.addDropFolderJob(dropFolder.snapshot(), dropped);
    db.addDropFilesJob(dropFolder.snapshot(), &dropFolder, {dir.filePath(QStringLiteral("Tree/a.txt"))});
    // The first job must already be running, so that the cancel meets both cases at once: one job
    // held by the pause and one still in the queue.
    QTRY_VERIFY_WITH_TIMEOUT(db.isBusy(), 10000);
    // The running job is stopped through the abort flag; the queued one is
    // taken out; afterwards nothing refers to the folder any more.
    dropFolder.snapshot()->abort();
    // Resumed only once the cancel has taken the queued job out: resumed
    // first, the worker could reach that job before the cancel did.
    std::thread resumer([&db] {
        // The resume comes from a second thread because the test's own thread is inside cancelJobs
        // at that time.
        QThread::msleep(100);
        db.resume();
    });
    db.cancelJobs(dropFolder.snapshot());
    resumer.join();
    delete dropped;
    // Cleared before the wait, so that a job left behind by mistake would run and report "loaded"
    // instead of being stopped by the flag.
    dropFolder.snapshot()->setAborted(false);
    QTest::qWait(200);
    // One event for two jobs: the running one reports its stop, the queued one disappears without
    // a signal.
    QCOMPARE(recorder.events, QStringList(QStringLiteral("stopped")));
    QCOMPARE(dropFolder.itemCount(), 0);
}

void TestDropListing::snapshotScan()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Scan"));
    const QString outside = dir.filePath(QStringLiteral("Out"));
    QVERIFY(writeFile(root + QStringLiteral("/b.txt"), "bb"));
    QVERIFY(writeFile(root + QStringLiteral("/A/c.txt"), "ccc"));
    QVERIFY(writeFile(outside + QStringLiteral("/o.txt"), "o"));
    QVERIFY(QFile::link(outside, root + QStringLiteral("/dirlink")));
    QVERIFY(QFile::link(root + QStringLiteral("/b.txt"), root + QStringLiteral("/filelink.txt")));

    Snapshot* snapshot = new Snapshot(root, QString(), QStringLiteral("Scan"));
    FileDB db;
    Recorder recorder(db);
    db.addJob(0, root, snapshot, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, (QStringList{"added", "generated"}), 10000);
    // A link to a folder is not entered; a link to a file is a file.
    QCOMPARE(entryNames(snapshot->rootEntry()), (QStringList{"b.txt", "filelink.txt", "A/", "A/c.txt"}));
    // The file link counts as a file with its target's size: b.txt 2, filelink.txt 2 and c.txt 3
    // make three files and 7 bytes.
    QCOMPARE(snapshot->files(), qint64(3));
    QCOMPARE(snapshot->bytes(), qint64(7));
    // Index 2 because this scan puts a folder's files before its subfolders, unlike the drop plan,
    // which mixes them by name. The path is relative to the root and has no trailing slash.
    QCOMPARE(snapshot->rootEntry()->child(2)->path(), QStringLiteral("A"));
    QVERIFY(!snapshot->rootEntry()->child(2)->checksum().isEmpty());
    // The worker owns the snapshot of a snapshot job from now on.
}

void TestDropListing::hotSnapshotScan()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Hot"));
    QVERIFY(writeFile(root + QStringLiteral("/a.txt"), "aa"));
    QVERIFY(writeFile(root + QStringLiteral("/Sub/b.txt"), "b"));
    SyncFolder folder(root, QStringLiteral("vmos://Documents/Hot"));
    Snapshot* snapshot = folder.snapshot();
    FileDB db;
    Recorder recorder(db);
    // This kind of job fills the snapshot that belongs to the SyncFolder and reports only
    // "generated", without the "added" that the job of kind 0 sends first.
    db.addJob(1, root, snapshot, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.events, QStringList(QStringLiteral("generated")), 10000);
    QCOMPARE(entryNames(snapshot->rootEntry()), (QStringList{"a.txt", "Sub/", "Sub/b.txt"}));
    // Folder entries carry their name as path.
    QCOMPARE(snapshot->rootEntry()->child(1)->path(), QStringLiteral("Sub"));
    // A second scan adds the new file only.
    QVERIFY(writeFile(root + QStringLiteral("/c.txt"), "c"));
    QDir top(root);
    // Called directly on the test's thread, which is possible because the only queued job has
    // already reported its end and nothing else is working on the snapshot.
    db.makeHotSnapshot(snapshot, snapshot->rootEntry(), top);
    QCOMPARE(entryNames(snapshot->rootEntry()).count(QStringLiteral("a.txt")), 1);
    QVERIFY(entryNames(snapshot->rootEntry()).contains(QStringLiteral("c.txt")));
    // a.txt, Sub/b.txt and c.txt. Counting the two known files again would give 5.
    QCOMPARE(snapshot->files(), qint64(3));
}

void TestDropListing::jobsRunInQueueOrder()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("A/a.txt"))));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("B/b.txt"))));
    SyncFolder dropFolder(QString(), QStringLiteral("vmos://Documents"));
    SyncFolder a(dir.filePath(QStringLiteral("A")), QStringLiteral("vmos://Documents"));
    SyncFolder b(dir.filePath(QStringLiteral("B")), QStringLiteral("vmos://Documents"));
    FileDB db;
    Recorder recorder(db);
    // Holds the worker until the three jobs are queued, so the order checked below is that of the
    // queue and not of the timing of the calls.
    db.pause();
    db.addDropFolderJob(dropFolder.snapshot(), &a);
    db.addDropFolderJob(dropFolder.snapshot(), &b);
    // A job without files still takes its turn and reports its folder last.
    db.addDropFilesJob(dropFolder.snapshot(), &dropFolder, {});
    db.resume();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.loaded.size(), 3, 10000);
    QCOMPARE(recorder.loaded, (QList<SyncFolder*>{&a, &b, &dropFolder}));
}

void TestDropListing::destroyWhilePaused()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("T/a.txt"))));
    SyncFolder dropFolder(QString(), QStringLiteral("vmos://Documents"));
    SyncFolder dropped(dir.filePath(QStringLiteral("T")), QStringLiteral("vmos://Documents"));
    QElapsedTimer timer;
    {
        FileDB db;
        db.pause();
        db.addDropFolderJob(dropFolder.snapshot(), &dropped);
        // The job has to be held by the pause, not merely queued, when the destructor runs.
        QTRY_VERIFY_WITH_TIMEOUT(db.isBusy(), 10000);
        // Last statement of the block, so the time measured is that of the destructor, which runs
        // at the closing brace.
        timer.start();
    }
    // The destructor wakes the paused job instead of waiting for it for ever.
    QVERIFY(timer.elapsed() < 30000);
}

QTEST_MAIN(TestDropListing)
#include "tst_droplisting.moc"
