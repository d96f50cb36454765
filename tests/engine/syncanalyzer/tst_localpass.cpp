/*
 * Checks how a local pass of the analyzer turns differences between the disk and the snapshot into
 * events. Each test but the time zone one builds its own fixture, whose synced files and folders
 * exist both on disk and as snapshot entries, then alters the disk or an entry and runs a pass.
 * Most tests read the result as short strings through one helper, and the order of those strings
 * is part of what is checked. The time zone test calls the comparison of times directly, and the
 * last one runs the mode that queues work instead of collecting it.
 */
#include "fixture.h"
#include "../../support/filerights.h"
#include "tests.h"

#include "engine/controllers/localchange.h"
#include "foundation/utils/utility.h"

#include <ctime>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The local events of one collect-mode pass, as "type:path[>newName]".
QStringList collect(AnalyzerFixture& f, SnapshotEntry* level = nullptr)
{
    // Without a level the pass starts at the root entry. Nothing is cleared here, so the result is
    // whatever the folder's list of local events holds once the pass is over.
    f.analyzer.runLocalPass(f.folder, level ? level : f.rootEntry(), nullptr, false);
    QStringList out;
    SyncEventList* events = f.folder->localEvents();
    for (int i = 0; i < events->count(); ++i) {
        SyncEvent* event = events->at(i);
        // Only an event that carries a new name gets the tail: a rename of a to b reads "2:a>b", a
        // removal of a just "3:a".
        out << QString::number(event->type()) + ":" + event->path()
                   + (event->newName().isEmpty() ? QString() : ">" + event->newName());
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is no test
// itself: it fills the table for the slot of the same name, which then runs once for each row.
class TestLocalPass : public QObject
{
    Q_OBJECT

private slots:
    void unchangedTreeYieldsNothing();
    void editsAdditionsAndRemovals();
    void transferCopiesAndBusyEntriesAreLeftAlone();
    void fileAndFolderTradePlaces();
    void folderRenameFoundByMarker_data();
    void folderRenameFoundByMarker();
    void fileRenameFoundByDigest();
    void unreadableNewFileIsNoRename();
    void unreadableLevelIsNoEmptiedFolder_data();
    void unreadableLevelIsNoEmptiedFolder();
    void sameSizeEditWithinTheSecond();
    void oldRowsWithoutMillisecondsFallBackToTheDigest();
    void clockAgreesWithTheTimeZone();
    void nullLevelYieldsNothing();
    void levelOutsideTheFolderIsNotRead();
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
    // These three names have no snapshot entry, so as ordinary files each would come out as an
    // addition.
    f.write("movie.mkv.parts_downloading_qvs", "partial");
    f.write("report.txt.cse", "cipher");
    f.write("report.txt.csc", "packed");
    SnapshotEntry* running = f.syncedFile("running.txt", "r", "501");
    running->setState(2);
    f.write("running.txt", "changed while it transfers");
    SnapshotEntry* missing = f.syncedFile("uploading.txt", "u", "502");
    missing->setState(2);
    QVERIFY(QFile::remove(f.abs("uploading.txt")));
    // Neither the entry nor its missing file may lead to a removal, although the state is left as
    // the fixture set it.
    SnapshotEntry* staging = f.syncedFile("x.parts_downloading_qvs", "s", "503");
    staging->setIname("x.parts_downloading_qvs");
    QVERIFY(QFile::remove(f.abs("x.parts_downloading_qvs")));
    QCOMPARE(collect(f), QStringList{});
}

void TestLocalPass::fileAndFolderTradePlaces()
{
    AnalyzerFixture f;
    f.syncedFile("was a file", "x", "501");
    f.syncedFolder("was a folder", "2000");
    QVERIFY(QFile::remove(f.abs("was a file")));
    QVERIFY(QDir(f.abs("was a folder")).removeRecursively());
    QVERIFY(QDir().mkpath(f.abs("was a file")));
    f.write("was a folder", "now a file");
    // Each name gives two events, one for the old kind and one for the new. They follow the order
    // of the pass, not of the names: the vanished folder comes first and the removed file last, so
    // "was a file" is added as a folder before it is removed as a file.
    QCOMPARE(collect(f), QStringList({ "3:was a folder", "0:was a file", "0:was a folder", "3:was a file" }));
}

void TestLocalPass::folderRenameFoundByMarker_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("new name") << "Photos" << "Pictures";
    // On a disk that tells case apart these are two names, and the pass must still see one folder
    // renamed rather than one removed and one added.
    QTest::newRow("case only") << "photos" << "Photos";
}

void TestLocalPass::folderRenameFoundByMarker()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    AnalyzerFixture f;
    SnapshotEntry* folder = f.syncedFolder(from, "2000");
    QVERIFY(QDir(f.root).rename(from, to));
    // One rename; the directory under its new name is known by it.
    QCOMPARE(collect(f), QStringList{ "2:" + from + ">" + to });
    QCOMPARE(folder->newName(), to);
}

void TestLocalPass::fileRenameFoundByDigest()
{
    AnalyzerFixture f;
    // The first two contents are 11 bytes long and the third is 14, so size alone rules out
    // other.txt and only the digest can tell the first two apart.
    f.syncedFile("first.txt", "same size A", "501");
    f.syncedFile("second.txt", "same size B", "502");
    f.syncedFile("other.txt", "different size", "503");
    QVERIFY(QFile::remove(f.abs("first.txt")));
    QVERIFY(QFile::remove(f.abs("other.txt")));
    QVERIFY(QFile::rename(f.abs("second.txt"), f.abs("renamed.txt")));
    // The file's openings, to see its digest made once for both candidates.
    const int watch = inotify_init1(IN_NONBLOCK);
    QVERIFY(watch >= 0);
    // The watch is set after the rename and just before the pass, so openings made while the
    // fixture was being built are not counted.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(f.abs("renamed.txt")).constData(), IN_OPEN) >= 0);
    // The second same-size candidate is the one: it matches by content.
    QCOMPARE(collect(f), QStringList({ "2:second.txt>renamed.txt", "3:first.txt", "3:other.txt" }));
    char buffer[4096];
    int opens = 0;
    // The descriptor does not block, so once the queue is drained read returns -1 and the loop
    // ends. On a blocking one that last read would wait forever.
    for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            opens += (event->mask & IN_OPEN) ? 1 : 0;
            // Records vary in length: a fixed header, then len bytes of name. One read can return
            // several of them, so the step has to include len to land on the next header.
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    QCOMPARE(opens, 1);
}

void TestLocalPass::unreadableNewFileIsNoRename()
{
    AnalyzerFixture f;
    SnapshotEntry* gone = f.syncedFile("gone.txt", "12345", "501");
    // Both files hold 5 bytes, so size does not tell them apart. If a failed digest counted as
    // equal to this empty checksum, the result would be "2:gone.txt>locked.txt".
    gone->setChecksum(QString());
    QVERIFY(QFile::remove(f.abs("gone.txt")));
    f.write("locked.txt", "12345");
    QVERIFY(QFile::setPermissions(f.abs("locked.txt"), QFileDevice::Permissions()));
    {
        WithoutFileRightsOverride asOrdinaryUser;
        // Makes sure the premise holds: a process that overrides file rights could open the file
        // anyway, and the test would then prove nothing.
        QVERIFY(!QFile(f.abs("locked.txt")).open(QIODevice::ReadOnly));
        // No digest matches nothing, not even an entry without a checksum;
        // the file itself is passed over (nothing of it can be sent), and
        // the user is told of it.
        QSignalSpy told(&f.analyzer, &SyncAnalyzer::localItemUnreadable);
        QCOMPARE(collect(f), QStringList({ "3:gone.txt" }));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.at(0).at(1).toString(), QStringLiteral("locked.txt"));
    }
    QFile::setPermissions(f.abs("locked.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TestLocalPass::unreadableLevelIsNoEmptiedFolder_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("not to be opened") << 0;
    // Read without search permission lets the names be listed, but looking up any of the entries
    // fails. Mode 0 already fails at the listing.
    QTest::newRow("entries not to be looked at") << int(QFileDevice::ReadOwner | QFileDevice::ReadUser);
}

// A level the disk will not list whole yields no event: none of what the
// snapshot knows there is missing, and the user is told once, until the
// level was read again.
void TestLocalPass::unreadableLevelIsNoEmptiedFolder()
{
    QFETCH(int, mode);
    AnalyzerFixture f;
    f.syncedFile("a.txt", "aaa", "501");
    SnapshotEntry* sub = f.syncedFolder("sub", "2000");
    f.syncedFile("sub/known.txt", "kkk", "502");
    SnapshotEntry* inner = f.syncedFolder("sub/inner", "2001");
    f.write("sub/new.txt", "new");
    const QFileDevice::Permissions open = QFile::permissions(f.abs("sub"));
    QSignalSpy told(&f.analyzer, &SyncAnalyzer::localItemUnreadable);
    QVERIFY(QFile::setPermissions(f.abs("sub"), QFileDevice::Permissions(mode)));
    {
        WithoutFileRightsOverride asOrdinaryUser;
        QCOMPARE(collect(f, sub), QStringList{});
        QCOMPARE(collect(f, sub), QStringList{});
        // Nor is anything inside it named on its own.
        QCOMPARE(collect(f, inner), QStringList{});
        // Seen from the root, sub still exists, so it must not be reported as removed either.
        QCOMPARE(collect(f), QStringList{});
    }
    // Four passes ran into the closed folder, and they gave one notice between them.
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).at(1).toString(), QStringLiteral("sub"));
    QCOMPARE(told.at(0).at(2).toBool(), true);
    QVERIFY(QFile::setPermissions(f.abs("sub"), open));
    // Only new.txt is reported, as known.txt and inner are still in place. This successful read
    // also ends the silence, which is why closing the folder again brings the count to 2.
    QCOMPARE(collect(f, sub), QStringList{ "0:sub/new.txt" });
    QVERIFY(QFile::setPermissions(f.abs("sub"), QFileDevice::Permissions(mode)));
    {
        WithoutFileRightsOverride asOrdinaryUser;
        collect(f, sub);
    }
    QVERIFY(QFile::setPermissions(f.abs("sub"), open));
    QCOMPARE(told.size(), 2);
}

void TestLocalPass::sameSizeEditWithinTheSecond()
{
    AnalyzerFixture f;
    const QDateTime base = QDateTime::currentDateTime().addSecs(-60);
    // Fixing the milliseconds at 100 leaves room for the later edit: 100 + 600 = 700 stays within
    // the second, whereas an arbitrary 500 + 600 would run into the next.
    const QDateTime second(base.date(), QTime(base.time().hour(), base.time().minute(), base.time().second(), 100));
    SnapshotEntry* entry = f.syncedFile("note.txt", "AAAA", "501");
    f.touch("note.txt", second);
    // The time is read back from the disk, so the entry holds exactly what the pass will find
    // there.
    entry->setModified(QFileInfo(f.abs("note.txt")).lastModified());
    QCOMPARE(collect(f), QStringList{});

    // Same size, same second, a later millisecond.
    f.write("note.txt", "BBBB");
    // Writing sets a new modification time, so the chosen one has to be put on afterwards.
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
    // Both files are 4 bytes long and lie 300 ms after the time in their entries, so size and
    // whole seconds agree for both and only the content differs.
    f.touch("same.txt", whole.addMSecs(300));
    f.write("edited.txt", "BBBB");
    f.touch("edited.txt", whole.addMSecs(300));
    QCOMPARE(collect(f), QStringList{ "1:edited.txt" });
    // The digest settled it once; the exact time is kept from now on.
    QCOMPARE(same->modified(), whole.addMSecs(300));
}

void TestLocalPass::clockAgreesWithTheTimeZone()
{
    // A zone with daylight saving: times on both sides of its changes.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    // The C library takes up a changed TZ with this call. The setting holds for the whole process,
    // so the end of the test puts the old one back.
    tzset();
    LocalChange::LocalClock clock;
    // The same 1 stands in the entry and in every call of compare, which leaves the verdict to the
    // time.
    SnapshotEntry entry(nullptr, QStringLiteral("a"), 1, QDateTime());
    const qint64 start = QDateTime(QDate(2026, 3, 29), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // Five-minute steps over four days: 4 * 24 * 12 = 1152. Berlin moves its clocks forward at
    // 01:00 UTC on the first day, so the range holds times before and after the jump.
    for (qint64 step = 0; step < 4 * 24 * 12; ++step) {
        // The last term makes the times run out of order: step 6 lies 2400 seconds after the
        // start, step 7 only 2100. The one clock shared by all calls must therefore cope with
        // going back.
        const qint64 ms = start + step * 5 * 60 * 1000 + 123 + (step % 7) * 100000;
        entry.setModified(QDateTime::fromMSecsSinceEpoch(ms));
        QCOMPARE(LocalChange::compare(&entry, 1, ms, &clock), LocalChange::Verdict::Unchanged);
        QCOMPARE(LocalChange::compare(&entry, 1, ms + 1, &clock), LocalChange::Verdict::Changed);
        // An hour is just what daylight saving shifts, so a wrong offset could make these two
        // times look equal.
        QCOMPARE(LocalChange::compare(&entry, 1, ms + 3600000, &clock), LocalChange::Verdict::Changed);
    }
    // A null value means TZ was not set at all, which is not the same as set but empty, so it is
    // removed rather than written back.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

void TestLocalPass::nullLevelYieldsNothing()
{
    AnalyzerFixture f;
    f.write("new.txt", "x");
    // Unlike in the helper above, a null level does not stand for the root: the call returns false
    // and new.txt goes unreported.
    QVERIFY(!f.analyzer.analyzeLocalFolders(f.folder, nullptr, nullptr, false));
    QCOMPARE(f.folder->localEvents()->count(), 0);
}

void TestLocalPass::levelOutsideTheFolderIsNotRead()
{
    AnalyzerFixture f;
    // A folder name from the cloud that would lead out of the sync folder.
    auto* evil = new SnapshotEntry(f.rootEntry(), QString(), QStringLiteral(".."));
    evil->setFolderId("2666");
    f.rootEntry()->appendChild(evil);
    QVERIFY(!f.analyzer.analyzeLocalFolders(f.folder, evil, nullptr, false));
    QCOMPARE(f.folder->localEvents()->count(), 0);
    // The refusal has to come before anything is written: no such file may turn up in the
    // directory above the sync folder.
    QVERIFY(!QFileInfo::exists(f.root + "/../.qvfid_Sync"));
}

void TestLocalPass::liveModeQueuesAtOnce()
{
    AnalyzerFixture f;
    f.write("small.txt", "x");
    QVERIFY(f.analyzer.AnalyzeLocal(f.folder, f.rootEntry()));
    QCOMPARE(AnalyzerFixture::describe(f.small), QStringList{ "0:small.txt" });
    // In this mode the addition goes straight to the queue, and the list that collecting fills
    // stays empty.
    QCOMPARE(f.folder->localEvents()->count(), 0);
}

int runLocalPassTests(int argc, char* argv[])
{
    TestLocalPass test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localpass.moc"
