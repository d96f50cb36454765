/*
 * Checks what a local pass reports once the disk no longer matches the snapshot of the last sync.
 * A test fills a fresh AnalyzerFixture with synced entries, changes the files underneath them and
 * compares the events, order included, with short strings. In these, type 0 is something new, 1 an
 * edit, 2 a rename and 3 a removal. The tests go through collect(), except the last two, which
 * call the analyzer directly.
 */
#include "fixture.h"
#include "tests.h"

#include "utils/utility.h"

namespace {

// The local events of one collect-mode pass, as "type:path[>newName]".
QStringList collect(AnalyzerFixture& f, SnapshotEntry* level = nullptr)
{
    // A null level stands for the root here, so the test of a null level can't use this helper.
    f.analyzer.runLocalPass(f.folder, level ? level : f.rootEntry(), nullptr, false);
    QStringList out;
    SyncEventList* events = f.folder->localEvents();
    for (int i = 0; i < events->count(); ++i) {
        SyncEvent* event = events->at(i);
        out << QString::number(event->type()) + ":" + event->path()
                   + (event->newName().isEmpty() ? QString() : ">" + event->newName());
    }
    return out;
}

} // namespace

class TestLocalPass : public QObject
{
    Q_OBJECT

private slots:
    void unchangedTreeYieldsNothing();
    void editsAdditionsAndRemovals();
    void transferCopiesAndBusyEntriesAreLeftAlone();
    void folderRenameFoundByMarker_data();
    void folderRenameFoundByMarker();
    void fileRenameFoundByDigest();
    void unreadableNewFileIsNoRename();
    void sameSizeEditWithinTheSecond();
    void oldRowsWithoutMillisecondsFallBackToTheDigest();
    void nullLevelYieldsNothing();
    void liveModeQueuesAtOnce();
};

void TestLocalPass::unchangedTreeYieldsNothing()
{
    AnalyzerFixture f;
    f.syncedFile("a.txt", "aaa", "501");
    f.syncedFolder("sub", "2000");
    QCOMPARE(collect(f), QStringList{});
    QVERIFY(f.fileRequests.isEmpty());
}

void TestLocalPass::editsAdditionsAndRemovals()
{
    AnalyzerFixture f;
    f.syncedFile("edited.txt", "one", "501");
    f.syncedFile("gone.txt", "two", "502");
    f.syncedFolder("vanished", "2000");
    f.write("edited.txt", "one more");
    QVERIFY(QFile::remove(f.abs("gone.txt")));
    QVERIFY(QDir(f.abs("vanished")).removeRecursively());
    f.write("new.txt", "new");
    QVERIFY(QDir().mkpath(f.abs("newdir")));
    f.write(".hidden", "never new");

    // Changed files and vanished folders, new folders, new files, removals.
    QCOMPARE(collect(f), QStringList({ "1:edited.txt", "3:vanished", "0:newdir", "0:new.txt", "3:gone.txt" }));
}

void TestLocalPass::transferCopiesAndBusyEntriesAreLeftAlone()
{
    AnalyzerFixture f;
    // These three have no snapshot entry and would count as new files but for their endings.
    f.write("movie.mkv.parts_downloading_qvs", "partial");
    f.write("report.txt.cse", "cipher");
    f.write("report.txt.csc", "packed");
    SnapshotEntry* running = f.syncedFile("running.txt", "r", "501");
    // State 2 marks an entry as busy: the edit below gives no 1:running.txt, and the missing
    // uploading.txt no 3:uploading.txt.
    running->setState(2);
    f.write("running.txt", "changed while it transfers");
    SnapshotEntry* missing = f.syncedFile("uploading.txt", "u", "502");
    missing->setState(2);
    QVERIFY(QFile::remove(f.abs("uploading.txt")));
    // This entry isn't put in state 2, so its removal has to be passed over because of its name.
    SnapshotEntry* staging = f.syncedFile("x.parts_downloading_qvs", "s", "503");
    staging->setIname("x.parts_downloading_qvs");
    QVERIFY(QFile::remove(f.abs("x.parts_downloading_qvs")));
    QCOMPARE(collect(f), QStringList{});
}

void TestLocalPass::folderRenameFoundByMarker_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("new name") << "Photos" << "Pictures";
    QTest::newRow("case only") << "photos" << "Photos";
}

void TestLocalPass::folderRenameFoundByMarker()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    AnalyzerFixture f;
    SnapshotEntry* folder = f.syncedFolder(from, "2000");
    // The directory is renamed on disk while the entry keeps its old name, so comparing names
    // alone would give a removal and an addition.
    QVERIFY(QDir(f.root).rename(from, to));
    // One rename; the directory under its new name is known by it.
    QCOMPARE(collect(f), QStringList{ "2:" + from + ">" + to });
    QCOMPARE(folder->newName(), to);
}

void TestLocalPass::fileRenameFoundByDigest()
{
    AnalyzerFixture f;
    // first.txt and second.txt hold 11 bytes each, other.txt 14. renamed.txt has 11 too, so size
    // rules out other.txt but leaves two candidates, and taking the first would name the wrong
    // file.
    f.syncedFile("first.txt", "same size A", "501");
    f.syncedFile("second.txt", "same size B", "502");
    f.syncedFile("other.txt", "different size", "503");
    QVERIFY(QFile::remove(f.abs("first.txt")));
    QVERIFY(QFile::remove(f.abs("other.txt")));
    QVERIFY(QFile::rename(f.abs("second.txt"), f.abs("renamed.txt")));
    // The second same-size candidate is the one: it matches by content.
    QCOMPARE(collect(f), QStringList({ "2:second.txt>renamed.txt", "3:first.txt", "3:other.txt" }));
}

void TestLocalPass::unreadableNewFileIsNoRename()
{
    AnalyzerFixture f;
    SnapshotEntry* gone = f.syncedFile("gone.txt", "12345", "501");
    // The new file has the same 5 bytes and can't be digested, so both checksums are empty: merely
    // comparing them would pass this off as a rename.
    gone->setChecksum(QString());
    QVERIFY(QFile::remove(f.abs("gone.txt")));
    f.write("locked.txt", "12345");
    QVERIFY(QFile::setPermissions(f.abs("locked.txt"), QFileDevice::Permissions()));
    if (QFile(f.abs("locked.txt")).open(QIODevice::ReadOnly))
        QSKIP("running with rights that read any file");
    // No digest matches nothing, not even an entry without a checksum.
    QCOMPARE(collect(f), QStringList({ "0:locked.txt", "3:gone.txt" }));
    QFile::setPermissions(f.abs("locked.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestLocalPass::sameSizeEditWithinTheSecond()
{
    AnalyzerFixture f;
    const QDateTime base = QDateTime::currentDateTime().addSecs(-60);
    // Fixing the milliseconds at 100 keeps the later edit within the same second: 100 + 600 is
    // 700, while a start at 900 would spill into the next.
    const QDateTime second(base.date(), QTime(base.time().hour(), base.time().minute(), base.time().second(), 100));
    SnapshotEntry* entry = f.syncedFile("note.txt", "AAAA", "501");
    f.touch("note.txt", second);
    // Read back from the disk, so that the entry holds the time as the file system stored it and
    // the first pass finds no difference.
    entry->setModified(QFileInfo(f.abs("note.txt")).lastModified());
    QCOMPARE(collect(f), QStringList{});

    // Same size, same second, a later millisecond.
    f.write("note.txt", "BBBB");
    f.touch("note.txt", second.addMSecs(600));
    QCOMPARE(collect(f), QStringList{ "1:note.txt" });
}

void TestLocalPass::oldRowsWithoutMillisecondsFallBackToTheDigest()
{
    AnalyzerFixture f;
    const QDateTime base = QDateTime::currentDateTime().addSecs(-60);
    const QDateTime whole(base.date(), QTime(base.time().hour(), base.time().minute(), base.time().second()));
    SnapshotEntry* same = f.syncedFile("same.txt", "AAAA", "501");
    SnapshotEntry* edited = f.syncedFile("edited.txt", "AAAA", "502");
    // Rows of older versions keep whole seconds only.
    same->setModified(whole);
    edited->setModified(whole);
    // Both files end up 300 ms later than their rows, with the size still 4 bytes, so it takes the
    // content to tell AAAA from BBBB.
    f.touch("same.txt", whole.addMSecs(300));
    f.write("edited.txt", "BBBB");
    f.touch("edited.txt", whole.addMSecs(300));
    QCOMPARE(collect(f), QStringList{ "1:edited.txt" });
    // The digest settled it once; the exact time is kept from now on.
    QCOMPARE(same->modified(), whole.addMSecs(300));
}

void TestLocalPass::nullLevelYieldsNothing()
{
    AnalyzerFixture f;
    f.write("new.txt", "x");
    QVERIFY(!f.analyzer.analyzeLocalFolders(f.folder, nullptr, nullptr, false));
    QCOMPARE(f.folder->localEvents()->count(), 0);
}

void TestLocalPass::liveModeQueuesAtOnce()
{
    AnalyzerFixture f;
    f.write("small.txt", "x");
    QVERIFY(f.analyzer.AnalyzeLocal(f.folder, f.rootEntry()));
    // The event shows up in f.small straight away and the folder's own list, which collect()
    // reads, stays empty.
    QCOMPARE(AnalyzerFixture::describe(f.small), QStringList{ "0:small.txt" });
    QCOMPARE(f.folder->localEvents()->count(), 0);
}

int runLocalPassTests(int argc, char* argv[])
{
    TestLocalPass test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localpass.moc"
