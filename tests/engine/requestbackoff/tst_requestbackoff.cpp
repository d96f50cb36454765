// Which ends of a request make its folder wait: a failure backs off (the
// folder is tried again later, each time later), a cut answer among them:
// the service answered, so the connection is not taken for lost. An upload
// that the disk overtakes (its file rewritten while its bytes go up) is no
// failure: the newer content goes up soon after, with no back-off. A
// request held for the folder's retry and reported again before it must
// not keep the folder busy: the retry then sends it. Nor is a download
// that brings a newer version than it was sent for (the other device wrote
// the file again meanwhile): the folder is listed again and the newer
// version comes down at once.

#include "../endtoend/endtoendfixture.h"
#include "../../support/capturedlines.h"
#include "records/syncfolder/filewatcher.h"

#include <QtTest>

#include <functional>

namespace {

struct Row
{
    const char* name;
    // Arms the service's fault for the upload that is about to go out.
    std::function<void(QuorvelEmulator&)> arm;
};

const QList<Row>& rows()
{
    static const QList<Row> table = {
        { "upload answered 500",
          [](QuorvelEmulator& e) { e.failNext(QStringLiteral("upload"), 1, 500); } },
        // The answer's head came, its body was cut: the service answered,
        // so it is a failure like the one above, not a lost connection.
        { "upload's answer cut short",
          [](QuorvelEmulator& e) { e.cutNext(QStringLiteral("upload"), 1); } },
    };
    return table;
}

// An upload in segments of a file that the disk rewrites, shorter, while
// the first segment's answer is held. In a live folder the watcher's report
// of the rewrite meets the running upload; in a folder synchronised on
// demand nobody reports it, and the upload finds its last segment shorter
// than announced.
struct OvertakenRow
{
    const char* name;
    // The file was synchronised before (its upload updates a document).
    bool synced;
    bool live;
};

const QList<OvertakenRow>& overtakenRows()
{
    static const QList<OvertakenRow> table = {
        { "live, a new file", false, true },
        { "live, an update of a synchronised file", true, true },
        { "on demand, an update of a synchronised file", true, false },
    };
    return table;
}

// How the disk's new file in a folder waiting for its retry is asked to
// go: the window's "sync now" (every folder), the folder's own sync, or
// nothing at all (a live folder's watcher reports it).
struct AskedRow
{
    const char* name;
    int method;
    std::function<bool(SyncController*, SyncFolder*)> ask;
};

const QList<AskedRow>& askedRows()
{
    static const QList<AskedRow> table = {
        { "sync now", 0, [](SyncController* c, SyncFolder*) { return c->startSync(); } },
        { "the folder's own sync", 0, [](SyncController* c, SyncFolder* f) { return c->startSyncFolder(f); } },
        { "sync now, live folders", 1, [](SyncController* c, SyncFolder*) { return c->startSync(); } },
        { "a live folder's watcher", 1, nullptr },
    };
    return table;
}

} // namespace

class TestRequestBackoff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_requestbackoff")); }
    void init()
    {
        QVERIFY(fx.signIn());
        warnings.reset(new CapturedWarnings);
    }
    void cleanup()
    {
        fx.session.emu.clearFaults();
        warnings.reset();
    }
    void cleanupTestCase() { fx.finish(); }

    void failureBacksOff_data();
    void failureBacksOff();
    void overtakenUploadWaitsNoBackoff_data();
    void overtakenUploadWaitsNoBackoff();
    void heldRenameGoesAtTheRetry();
    void failedListingStopsTheRunCleanly();
    void fileWrittenTwiceDuringAnUploadComesDown();
    void downloadIntoAFolderTheDiskMovedIsNoFailure();
    void askedSyncTakesAFolderWaitingForItsRetry_data();
    void askedSyncTakesAFolderWaitingForItsRetry();
    void repeatedFailureStillWaitsLonger();
    void failuresOfOneMomentWaitOnce_data();
    void failuresOfOneMomentWaitOnce();
    void runCutByTheReturnIsRunAgain();

private:
    // Two folders, the second with a subfolder whose next listing the
    // service refuses: its run fails and it waits for its retry.
    SyncFolder* folderWaitingForItsRetry(const QString& name, int method, SyncFolder** beside);
    // A two-way folder "vmos://Documents/<name>" whose first run took
    // start.txt up, the controller idle again; null when that failed.
    SyncFolder* syncedFolder(const QString& name, int method);
    bool idle() const { return fx.controller->state() == SyncController::Stopped; }

    EndToEndFixture fx;
    std::unique_ptr<CapturedWarnings> warnings;
};

// One data row per table row, by its index.
template <typename Row>
void addRows(const QList<Row>& table)
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < table.size(); ++i)
        QTest::newRow(table.at(i).name) << i;
}

void TestRequestBackoff::failureBacksOff_data()
{
    addRows(rows());
}

void TestRequestBackoff::failureBacksOff()
{
    QFETCH(int, row);
    const Row& r = rows().at(row);
    const QString name = QStringLiteral("Backoff%1").arg(row);
    SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true,
                                      SyncFolder::BidirectionalMode, 1);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("start.txt"), "start"));
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
    CapturedWarnings::clear();

    QuorvelEmulator& emu = fx.session.emu;
    QSignalSpy lost(fx.controller, &SyncController::connectionDown);
    const int uploads = emu.requestCount(QStringLiteral("upload"));
    r.arm(emu);
    QVERIFY(disk.insert(QStringLiteral("log.txt"), "first version\n"));
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("upload")) > uploads, 30000);
    // Backed off: the folder waits for its retry, and the connection was
    // never taken for lost.
    QTRY_VERIFY_WITH_TIMEOUT(!CapturedWarnings::with(QStringLiteral("Retrying")).isEmpty(), 20000);
    QVERIFY2(lost.isEmpty(), "the failure took the connection down");
    // Any run lists the folder and sends what was held: the file goes up.
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(cloud.read(QStringLiteral("log.txt")), QByteArray("first version\n"));
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestRequestBackoff::overtakenUploadWaitsNoBackoff_data()
{
    addRows(overtakenRows());
}

void TestRequestBackoff::overtakenUploadWaitsNoBackoff()
{
    QFETCH(int, row);
    const OvertakenRow& r = overtakenRows().at(row);
    const QString name = QStringLiteral("Overtaken%1").arg(row);
    const QString file = QStringLiteral("video.bin");
    // Three segments: the third is read only once the first is answered.
    const QByteArray first = patternBytes(3 * 1024 * 1024 + 1000, 'a');
    const QByteArray newer = patternBytes(1536 * 1024, 'n');
    SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true,
                                      SyncFolder::BidirectionalMode, r.live ? 1 : 0);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("start.txt"), "start"));
    if (r.synced)
        QVERIFY(disk.insert(file, patternBytes(5000, 'z')));
    // The start's run takes live folders only.
    QVERIFY(fx.syncOnce() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
    if (r.synced)
        QCOMPARE(cloud.read(file), patternBytes(5000, 'z'));
    CapturedWarnings::clear();

    QuorvelEmulator& emu = fx.session.emu;
    const int segments = emu.requestCount(QStringLiteral("uploadSegment"));
    emu.delayNext(QStringLiteral("uploadSegment"), 1, 2500);
    QVERIFY(disk.insert(file, first));
    if (!r.live)
        QVERIFY(fx.controller->startSync());
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("uploadSegment")) > segments, 30000);
    // The first segment is with the service, the second read ahead; the
    // disk writes the file anew, shorter, in place.
    QElapsedTimer sinceRewrite;
    sinceRewrite.start();
    QVERIFY(disk.insert(file, newer));

    // The newer content goes up well before the first back-off (30 s).
    QTRY_VERIFY_WITH_TIMEOUT(cloud.read(file) == newer, 10000);
    qInfo("the newer content was in the cloud %lld ms after the rewrite", sinceRewrite.elapsed());
    QVERIFY(fx.settledLive(folder));
    QVERIFY2(CapturedWarnings::with(QStringLiteral("Retrying")).isEmpty(),
             qPrintable(CapturedWarnings::with(QStringLiteral("Retrying")).join(QLatin1Char('\n'))));
    QVERIFY2(CapturedWarnings::with(QStringLiteral("onSyncRequestFailed")).isEmpty(),
             qPrintable(CapturedWarnings::with(QStringLiteral("onSyncRequestFailed")).join(QLatin1Char('\n'))));
    QCOMPARE(folder->failedRequests(), 0);
    // Nothing lost: the disk keeps the newer content, the cloud holds it.
    QCOMPARE(disk.read(file), newer);
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(fx.waitForSyncThread());
    // No entry is left taken by the upload that was overtaken.
    SnapshotEntry* entry = folder->findEntry(file);
    QVERIFY(entry);
    QCOMPARE(entry->state(), 3);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestRequestBackoff::heldRenameGoesAtTheRetry()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("HeldRename"), QStringLiteral("vmos://Documents/HeldRename"),
                                      true, SyncFolder::BidirectionalMode, 1);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("notes.md"), "my notes\n"));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.settledLive(folder));
    CapturedWarnings::clear();

    // The service refuses the rename once: the folder backs off.
    QuorvelEmulator& emu = fx.session.emu;
    emu.failNext(QStringLiteral("renameDocument"), 1, 500);
    QVERIFY(disk.rename(QStringLiteral("notes.md"), QStringLiteral("Report 2.txt")));
    QTRY_VERIFY_WITH_TIMEOUT(!CapturedWarnings::with(QStringLiteral("Retrying")).isEmpty(), 20000);
    const int renames = emu.requestCount(QStringLiteral("renameDocument"));
    // Before the retry the disk reports the folder again: the rename is
    // planned anew and held, the new file goes up.
    QVERIFY(disk.insert(QStringLiteral("later.txt"), "written after the refusal\n"));
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("later.txt")), QByteArray("written after the refusal\n"),
                              20000);
    QCOMPARE(emu.requestCount(QStringLiteral("renameDocument")), renames);
    // Nothing runs while the folder waits for its retry.
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 10000);

    // The retry (30 s after the refusal) sends the rename.
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("Report 2.txt")), QByteArray("my notes\n"), 45000);
    QVERIFY(fx.settledLive(folder));
    QCOMPARE(disk.read(QStringLiteral("Report 2.txt")), QByteArray("my notes\n"));
    COMPARE_THREE_VIEWS(fx, folder);
}

// A live folder whose run is stopped by a failed listing of a subfolder
// while a download of a new cloud file still comes: the download goes with
// the stop and leaves no record of a file that never arrived, and the disk
// watcher, paused for it, watches again while the folder waits for its
// retry. The retry brings the file down (it is no removal of the user's to
// carry to the cloud), and then there is nothing to do.
void TestRequestBackoff::failedListingStopsTheRunCleanly()
{
    SyncFolder* folder = syncedFolder(QStringLiteral("Watched"), 1);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(folder->fileWatcher());
    QVERIFY(!folder->fileWatcher()->isPaused());

    QuorvelEmulator& emu = fx.session.emu;
    const QByteArray big = patternBytes(2 * 1024 * 1024, 'b');
    QVERIFY(cloud.insert(QStringLiteral("big.bin"), big));
    QVERIFY(cloud.insert(QStringLiteral("sub/s.txt"), "s"));
    const QString subId = emu.folderId(fx.session.user, cloud.at(QStringLiteral("sub")));
    QVERIFY(!subId.isEmpty());
    // The download is still coming when the listing of "sub" fails.
    emu.paceNext(QStringLiteral("download"), 1, 400);
    emu.failNext(QStringLiteral("/v1/folders/") + subId, 1, 500);
    CapturedWarnings::clear();
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(!CapturedWarnings::with(QStringLiteral("Retrying")).isEmpty());
    QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("big.bin"))));
    QVERIFY(!folder->fileWatcher()->isPaused());

    emu.clearFaults();
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(cloud.read(QStringLiteral("big.bin")), big);
    QCOMPARE(disk.read(QStringLiteral("big.bin")), big);
    QCOMPARE(disk.read(QStringLiteral("sub/s.txt")), QByteArray("s"));
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

// The other device writes a file twice, 0.1 s apart, while the client is
// busy with an upload (held at the service for three seconds): the
// download planned for the first version waits behind the upload and then
// brings the second one. That is no failure: the folder is listed again
// and the second version is on the disk within ten seconds, three cases in
// a row, with no back-off (which made each case wait longer: 30 s, 60 s,
// 120 s).
void TestRequestBackoff::fileWrittenTwiceDuringAnUploadComesDown()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Twice"), QStringLiteral("vmos://Documents/Twice"), true,
                                      SyncFolder::BidirectionalMode, 1);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("start.txt"), "start"));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.settledLive(folder));
    CapturedWarnings::clear();

    QuorvelEmulator& emu = fx.session.emu;
    for (int round = 1; round <= 3; ++round) {
        const QString mine = QStringLiteral("mine%1.txt").arg(round);
        const QString theirs = QStringLiteral("theirs%1.txt").arg(round);
        const QByteArray second = "second version " + QByteArray::number(round);
        const int uploads = emu.requestCount(QStringLiteral("upload"));
        emu.delayNext(QStringLiteral("upload"), 1, 3000);
        QVERIFY(disk.insert(mine, "written here " + QByteArray::number(round)));
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("upload")) > uploads, 30000);
        QElapsedTimer sinceWritten;
        sinceWritten.start();
        QVERIFY(cloud.insert(theirs, "first version " + QByteArray::number(round)));
        QTest::qWait(100);
        QVERIFY(cloud.insert(theirs, second));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(disk.at(theirs)) && disk.read(theirs) == second, 10000);
        qInfo("case %d: on the disk %lld ms after the second write", round, sinceWritten.elapsed());
    }
    QVERIFY(fx.settledLive(folder));
    QVERIFY2(CapturedWarnings::with(QStringLiteral("Retrying")).isEmpty(),
             qPrintable(CapturedWarnings::with(QStringLiteral("Retrying")).join(QLatin1Char('\n'))));
    QCOMPARE(folder->failedRequests(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(fx.syncOnce(), 0);
}

// The disk renames a folder while a file the other device put in it comes
// down: the download stops (its folder moved away from under it) and the
// file comes down in the folder's new place. The disk did that, not the
// service: the folder does not back off.
void TestRequestBackoff::downloadIntoAFolderTheDiskMovedIsNoFailure()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Moved"), QStringLiteral("vmos://Documents/Moved"), true,
                                      SyncFolder::BidirectionalMode, 1);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("y/keep.txt"), "k"));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.settledLive(folder));
    CapturedWarnings::clear();

    QuorvelEmulator& emu = fx.session.emu;
    const int downloads = emu.requestCount(QStringLiteral("download"));
    emu.delayNext(QStringLiteral("download"), 1, 3000);
    QVERIFY(cloud.insert(QStringLiteral("y/new.txt"), QByteArray(300000, 'n')));
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("download")) > downloads, 30000);
    QVERIFY(disk.rename(QStringLiteral("y"), QStringLiteral("y5")));

    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(disk.at(QStringLiteral("y5/new.txt"))), 15000);
    QVERIFY(fx.settledLive(folder));
    QCOMPARE(disk.read(QStringLiteral("y5/new.txt")), QByteArray(300000, 'n'));
    QVERIFY2(CapturedWarnings::with(QStringLiteral("Retrying")).isEmpty(),
             qPrintable(CapturedWarnings::with(QStringLiteral("Retrying")).join(QLatin1Char('\n'))));
    QCOMPARE(folder->failedRequests(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(fx.syncOnce(), 0);
}

SyncFolder* TestRequestBackoff::syncedFolder(const QString& name, int method)
{
    SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true,
                                      SyncFolder::BidirectionalMode, method);
    if (!fx.local(folder).insert(QStringLiteral("start.txt"), "start") || fx.syncOnce() <= 0
        || !QTest::qWaitFor([this]() { return idle(); }, 30000))
        return nullptr;
    return folder;
}

SyncFolder* TestRequestBackoff::folderWaitingForItsRetry(const QString& name, int method, SyncFolder** beside)
{
    *beside = fx.addFolder(name + QStringLiteral("Beside"), QStringLiteral("vmos://Documents/") + name + QStringLiteral("Beside"),
                           true, SyncFolder::BidirectionalMode, method);
    SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true,
                                      SyncFolder::BidirectionalMode, method);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    if (!fx.local(*beside).insert(QStringLiteral("b.txt"), "beside") || !disk.insert(QStringLiteral("start.txt"), "start")
        || !cloud.insert(QStringLiteral("sub/s.txt"), "s"))
        return nullptr;
    if (fx.syncOnce() <= 0 || !QTest::qWaitFor([this]() { return idle(); }, 30000))
        return nullptr;
    if (disk.read(QStringLiteral("sub/s.txt")) != "s" || cloud.read(QStringLiteral("start.txt")) != "start")
        return nullptr;
    QuorvelEmulator& emu = fx.session.emu;
    const QString subId = emu.folderId(fx.session.user, cloud.at(QStringLiteral("sub")));
    if (subId.isEmpty())
        return nullptr;
    emu.failNext(QStringLiteral("/v1/folders/") + subId, 1, 500);
    CapturedWarnings::clear();
    if (fx.syncOnce() < 0 || !QTest::qWaitFor([this]() { return idle(); }, 30000))
        return nullptr;
    const QStringList retries = CapturedWarnings::with(QStringLiteral("Retrying"));
    if (retries.size() != 1 || !retries.first().contains(folder->localPath() + QStringLiteral("\" in 30 s")))
        return nullptr;
    return folder;
}

void TestRequestBackoff::askedSyncTakesAFolderWaitingForItsRetry_data()
{
    addRows(askedRows());
}

// The folder's run failed (a subfolder's listing refused) and it waits 30 s
// for its retry. The user writes a file there and asks for a sync (or, in a
// live folder, just writes it): the file is in the cloud within seconds,
// not at the retry, and the folder is whole again.
void TestRequestBackoff::askedSyncTakesAFolderWaitingForItsRetry()
{
    QFETCH(int, row);
    const AskedRow& r = askedRows().at(row);
    SyncFolder* beside = nullptr;
    SyncFolder* folder = folderWaitingForItsRetry(QStringLiteral("Waiting%1").arg(row), r.method, &beside);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QElapsedTimer sinceFailure;
    sinceFailure.start();

    QVERIFY(disk.insert(QStringLiteral("sub/new.txt"), "written while the folder waits\n"));
    QVERIFY(fx.local(beside).insert(QStringLiteral("beside2.txt"), "beside too\n"));
    if (r.ask)
        QVERIFY(r.ask(fx.controller, folder));
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("sub/new.txt")), QByteArray("written while the folder waits\n"),
                              5000);
    qInfo("in the cloud %lld ms after the failed run", sinceFailure.elapsed());
    QVERIFY(sinceFailure.elapsed() < 25000);
    if (!r.ask) {
        QVERIFY(fx.settledLive(folder));
        QVERIFY(fx.settledLive(beside));
        // What failed still waits for the retry, which comes by itself: the
        // live change settled nothing of it.
        QuorvelEmulator& emu = fx.session.emu;
        const QString subPath = QStringLiteral("/v1/folders/") + emu.folderId(fx.session.user, cloud.at(QStringLiteral("sub")));
        const int listings = emu.requestCount(subPath);
        QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(subPath) > listings, 40000);
        qInfo("the retry listed the folder %lld ms after the failed run", sinceFailure.elapsed());
        QVERIFY(sinceFailure.elapsed() > 25000);
        QVERIFY(fx.settledLive(folder));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 10000);
        // The folder's own sync takes that folder alone.
        if (fx.cloud(beside).read(QStringLiteral("beside2.txt")).isEmpty())
            QVERIFY(fx.syncOnce() > 0);
    }
    QCOMPARE(fx.cloud(beside).read(QStringLiteral("beside2.txt")), QByteArray("beside too\n"));
    QCOMPARE(disk.read(QStringLiteral("sub/s.txt")), QByteArray("s"));
    COMPARE_THREE_VIEWS(fx, folder);
    COMPARE_THREE_VIEWS(fx, beside);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

// A failure that repeats when the user asks waits longer each time: the
// sync asked for does not undo the back-off, and the retry timed for the
// first failure does not list the folder again before the second one's.
void TestRequestBackoff::repeatedFailureStillWaitsLonger()
{
    SyncFolder* beside = nullptr;
    SyncFolder* folder = folderWaitingForItsRetry(QStringLiteral("Repeating"), 0, &beside);
    QVERIFY(folder);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    const CloudModifier cloud = fx.cloud(folder);
    QuorvelEmulator& emu = fx.session.emu;
    const QString subPath = QStringLiteral("/v1/folders/") + emu.folderId(fx.session.user, cloud.at(QStringLiteral("sub")));
    emu.failNext(subPath, 100, 500);
    const int listings = emu.requestCount(subPath);
    QVERIFY(fx.syncOnce() >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 10000);
    QCOMPARE(emu.requestCount(subPath), listings + 1);
    const QStringList retries = CapturedWarnings::with(QStringLiteral("Retrying"));
    QCOMPARE(retries.size(), 2);
    QVERIFY2(retries.last().contains(folder->localPath() + QStringLiteral("\" in 60 s")), qPrintable(retries.last()));

    // Past the first retry's time (30 s after the first failure) nothing
    // lists the folder: its wait is now the second one's.
    QTest::qWait(qMax<qint64>(0, 36000 - sinceFirst.elapsed()));
    QCOMPARE(emu.requestCount(subPath), listings + 1);
    QCOMPARE(CapturedWarnings::with(QStringLiteral("Retrying")).size(), 2);

    emu.clearFaults();
    QVERIFY(fx.syncOnce() >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 10000);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestRequestBackoff::failuresOfOneMomentWaitOnce_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("live, the watcher's report") << 1;
    QTest::newRow("on demand, a run asked for") << 0;
}

// Two files written at once, and the service refuses both uploads: one
// failure of the folder, not two, whether the live path or a run sent
// them. The folder waits for its first retry (30 s), which takes both
// files up by itself; each refusal doubling the wait kept them off the
// cloud for a minute (and three refusals within a second for two).
void TestRequestBackoff::failuresOfOneMomentWaitOnce()
{
    QFETCH(int, method);
    SyncFolder* folder = syncedFolder(QStringLiteral("OneMoment%1").arg(method), method);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QuorvelEmulator& emu = fx.session.emu;
    CapturedWarnings::clear();
    const int uploads = emu.requestCount(QStringLiteral("upload"));
    emu.failNext(QStringLiteral("upload"), 2, 500);
    QVERIFY(disk.insert(QStringLiteral("first.txt"), "first\n"));
    QVERIFY(disk.insert(QStringLiteral("second.txt"), "second\n"));
    if (method == 0)
        QVERIFY(fx.controller->startSyncFolder(folder));
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("upload")) >= uploads + 2, 20000);
    QElapsedTimer sinceFailures;
    sinceFailures.start();
    QTRY_VERIFY_WITH_TIMEOUT(!CapturedWarnings::with(QStringLiteral("Retrying")).isEmpty(), 10000);
    QTest::qWait(500);
    for (const QString& line : CapturedWarnings::with(QStringLiteral("Retrying")))
        QVERIFY2(line.contains(folder->localPath() + QStringLiteral("\" in 30 s")), qPrintable(line));

    // Nothing asked: the retry brings both up.
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("second.txt")), QByteArray("second\n"), 45000);
    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("first.txt")), QByteArray("first\n"), 5000);
    qInfo("both in the cloud %lld ms after the refusals", sinceFailures.elapsed());
    if (method == 1)
        QVERIFY(fx.settledLive(folder));
    else
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 10000);
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

// A request finds the service gone and the client takes the connection for
// lost. Meanwhile the user asks for a sync of a folder that is not live, and its
// run begins (its listing slow). The connection comes back while that run
// lists: the return restarts the client's work, and the folder the user
// asked for is run again with it. The file written before the sync goes up.
void TestRequestBackoff::runCutByTheReturnIsRunAgain()
{
    const QString name = QStringLiteral("CutByReturn");
    QuorvelEmulator& emu = fx.session.emu;
    SyncFolder* folder = syncedFolder(name, 0);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QCOMPARE(cloud.read(QStringLiteral("start.txt")), QByteArray("start"));
    QVERIFY(disk.insert(QStringLiteral("new.txt"), "written before the sync\n"));

    // What the client does when a request finds the service gone (the
    // change channel's wait, here): the reactions go offline, and the
    // poll's next answered check brings the connection back.
    emit fx.controller->connectionDown();
    QTRY_VERIFY_WITH_TIMEOUT(fx.reactions->isOffline(), 10000);
    // A run's first listing finds the folder by its path.
    const QString rootPath = QStringLiteral("/v1/folderpath/") + emu.rootFolderId(fx.session.user)
                             + QStringLiteral("/Documents/") + name;
    emu.delayNext(rootPath, 1, 3000);
    QVERIFY(fx.controller->startSync());
    QTRY_COMPARE_WITH_TIMEOUT(folder->status(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!fx.reactions->isOffline(), 10000);

    QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("new.txt")), QByteArray("written before the sync\n"),
                              15000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

QTEST_MAIN(TestRequestBackoff)
#include "tst_requestbackoff.moc"
