/*
 * Checks the analyzer's request builders one call at a time: a test makes a SyncEvent by hand,
 * passes it to one of the add methods, then looks at the returned request, at the fixture's queues
 * (fileRequests, small, folderRequests) and at its sent and dropped records. Every test function
 * builds its own AnalyzerFixture and keeps ownership of the events it makes. A null return is not
 * always a plain refusal: the builder may have chained a request behind a running one or put the
 * disk back. Where a request must count as already running, runningRequest moves it out of its
 * queue into the fixture's running list.
 */
#include "fixture.h"
#include "tests.h"

#include "engine/controllers/shareaccess.h"

#include "cloud/cloudprofile.h"

namespace {

// Makes the event of a new local file: type 0, no cloud id yet, parent folder id "1000", hung
// under the root entry. The caller owns the result. The fixed default time is enough where only
// size or path matter; tests about changed files pass the real time of the file.
SyncEvent* upload(AnalyzerFixture& f, const QString& path, qint64 size, bool live,
                  const QDateTime& modified = QDateTime(QDate(2026, 1, 1), QTime(1, 0)))
{
    auto* event = new SyncEvent(0, path, QString(), "1000", size, modified, nullptr);
    event->setParentEntry(f.rootEntry());
    event->setLive(live);
    return event;
}

// Unlike upload, the event carries a cloud id and a null time. Both helpers use type 0, so the
// direction comes from the add method the test calls and not from the event.
SyncEvent* download(AnalyzerFixture& f, const QString& path, qint64 size, bool live)
{
    auto* event = new SyncEvent(0, path, "601", "1000", size, QDateTime(), nullptr);
    event->setParentEntry(f.rootEntry());
    event->setLive(live);
    return event;
}

// A request the controller runs now: it stands in for one the builders
// queued (same kind, path, entry, size and time); nothing is sent.
class RunningRequest : public SyncRequest
{
public:
    // Takes over what it needs from queued during construction and keeps no pointer to it, so
    // queued may be deleted right afterwards.
    explicit RunningRequest(SyncRequest* queued)
        : SyncRequest(queued->type(), nullptr, queued->syncFolder(), queued->path(), queued->entry(),
                      queued->parentEntry())
    {
        setSize(queued->size());
        setModified(queued->modified());
        // Status 1 is what marks the request as running; after an abort the tests expect 3
        // instead.
        setStatus(1);
    }
    bool execute() override { return true; }
    // Empty on purpose for the tests: the status change and the failure signal they look for have
    // to come from the code that aborts, not from this class.
    void abortRequest() override {}
};

// Swaps a queued request for a running copy and returns the copy. The pointer passed in is dead
// afterwards, so callers must go on with the returned one. It must not be null, as its fields are
// read.
SyncRequest* runningRequest(AnalyzerFixture& f, SyncRequest* queued)
{
    // The caller does not say which queue holds the request, so all three are tried; removeOne
    // does nothing where it is absent. This has to happen before the delete below, or a queue
    // would keep a dangling pointer.
    for (QList<SyncRequest*>* list : { &f.fileRequests, &f.small, &f.folderRequests })
        list->removeOne(queued);
    // The constructor reads from queued, so the copy must be made before the delete.
    SyncRequest* running = new RunningRequest(queued);
    delete queued;
    f.running.append(running);
    return running;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills a table first, and its partner then runs once per row, reading the columns by name through
// QFETCH; a renamed column or slot must therefore change in both places. As the class sits in a
// .cpp file, its moc output has to be included at the end of that file.
class TestBuilders : public QObject
{
    Q_OBJECT

private slots:
    void queuePlacement_data();
    void queuePlacement();
    void fileLargerThanTheDriveAllows();
    void duplicateUploads();
    void duplicateChecksDoNotWalkTheQueue();
    void duplicateCheckFollowsAMovedRequest();
    void removalReplacesWaitingUpload();
    void folderRemovalReplacesWaitingCreation();
    void anyOtherRequestBlocks();
    void renameChainsBehindRunningRequest();
    void renameOfRunningUpload();
    void folderRemovalDropsRequestsInside();
    void modeRefusals_data();
    void modeRefusals();
    void shareRefusalsPutBack_data();
    void shareRefusalsPutBack();
    void renameRewritesOnlyTheLastSegment();
    void unsafeCloudNamesAreRefused();
};

// The rows sit on both sides of two limits. A live upload is small up to 9,999,999 bytes and a
// live download up to 99,999,999; one byte more sends either to fileRequests. The rows that are
// not live use the sizes just below the limits, to show that a low size alone does not lead to the
// small queue.
void TestBuilders::queuePlacement_data()
{
    QTest::addColumn<bool>("isUpload");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("small");
    QTest::newRow("live upload 9,999,999") << true << qint64(9999999) << true << true;
    QTest::newRow("live upload 10,000,000") << true << qint64(10000000) << true << false;
    QTest::newRow("upload 9,999,999") << true << qint64(9999999) << false << false;
    QTest::newRow("live download 99,999,999") << false << qint64(99999999) << true << true;
    QTest::newRow("live download 100,000,000") << false << qint64(100000000) << true << false;
    QTest::newRow("download 99,999,999") << false << qint64(99999999) << false << false;
}

void TestBuilders::queuePlacement()
{
    QFETCH(bool, isUpload);
    QFETCH(qint64, size);
    QFETCH(bool, live);
    QFETCH(bool, small);
    AnalyzerFixture f;
    // The file on the disk holds one byte in every row. The size that decides the queue is the one
    // in the event.
    f.write("file.bin", "x");
    QScopedPointer<SyncEvent> event(isUpload ? upload(f, "file.bin", size, live) : download(f, "file.bin", size, live));
    SyncRequest* request = isUpload ? f.analyzer.addUpload(f.folder, event.data(), true)
                                    : f.analyzer.addDownload(f.folder, event.data(), true);
    QVERIFY(request);
    // The two checks together make sure that the request is in exactly one of the two queues.
    QCOMPARE(f.small.contains(request), small);
    QCOMPARE(f.fileRequests.contains(request), !small);
    QCOMPARE(f.sent.count(), 1);
}

// The limit is inclusive: a file of exactly maxFileSize bytes is queued without a word, one byte
// more is refused and reported once. Arguments 1 and 2 of the signal are the absolute path and the
// size taken from the event.
void TestBuilders::fileLargerThanTheDriveAllows()
{
    AnalyzerFixture f;
    f.write("big.bin", "x");
    const qint64 max = AnalyzerFixture::drive()->maxFileSize();
    QSignalSpy tooBig(&f.analyzer, &SyncAnalyzer::fileSizeToBig);
    QScopedPointer<SyncEvent> atMax(upload(f, "big.bin", max, false));
    QVERIFY(f.analyzer.addUpload(f.folder, atMax.data(), true));
    QCOMPARE(tooBig.count(), 0);

    // A second name is used so that the refusal can only come from the size and not from the
    // upload of big.bin that still waits.
    f.write("bigger.bin", "x");
    QScopedPointer<SyncEvent> over(upload(f, "bigger.bin", max + 1, false));
    QVERIFY(!f.analyzer.addUpload(f.folder, over.data(), true));
    QCOMPARE(tooBig.count(), 1);
    QCOMPARE(tooBig.at(0).at(1).toString(), f.abs("bigger.bin"));
    QCOMPARE(tooBig.at(0).at(2).toLongLong(), max + 1);
    QCOMPARE(f.fileRequests.size(), 1);
}

// Takes one path through the states a new upload can meet: the same version waiting, an older
// version waiting, an older version running. Size and time in the event, held against those of the
// earlier request, tell whether the file has changed.
void TestBuilders::duplicateUploads()
{
    AnalyzerFixture f;
    f.write("a.txt", "one");
    // A new QFileInfo is made after each write, because an existing one may return cached values.
    // The contents are 3, 7 and 13 bytes long, so every change shows in the size even if the file
    // time does not advance between two writes.
    const QFileInfo info(f.abs("a.txt"));
    QScopedPointer<SyncEvent> first(upload(f, "a.txt", info.size(), false, info.lastModified()));
    SyncRequest* queued = f.analyzer.addUpload(f.folder, first.data(), true);
    QVERIFY(queued);
    // The same size and time: nothing new.
    QVERIFY(!f.analyzer.addUpload(f.folder, first.data(), true));
    QCOMPARE(f.fileRequests.size(), 1);

    // Changed since: the waiting upload is replaced.
    f.write("a.txt", "one two");
    const QFileInfo changed(f.abs("a.txt"));
    QScopedPointer<SyncEvent> second(upload(f, "a.txt", changed.size(), false, changed.lastModified()));
    SyncRequest* replacement = f.analyzer.addUpload(f.folder, second.data(), true);
    QVERIFY(replacement);
    // The replaced request is reported as dropped, so whoever follows the queue can forget it.
    QCOMPARE(f.dropped.count(), 1);
    QCOMPARE(f.fileRequests, QList<SyncRequest*>{ replacement });

    // Changed while it runs: the running upload is aborted and a new one queued.
    replacement = runningRequest(f, replacement);
    // The spy has to watch the running copy; the request that was queued is already deleted by the
    // swap above.
    QSignalSpy failed(replacement, &SyncRequest::syncRequestFailed);
    f.write("a.txt", "one two three");
    const QFileInfo again(f.abs("a.txt"));
    QScopedPointer<SyncEvent> third(upload(f, "a.txt", again.size(), false, again.lastModified()));
    SyncRequest* newest = f.analyzer.addUpload(f.folder, third.data(), true);
    QVERIFY(newest);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(replacement->status(), 3);
    // The controller takes the failed request out; it stays listed till then.
    QCOMPARE(f.running, QList<SyncRequest*>{ replacement });
    QCOMPARE(f.fileRequests, QList<SyncRequest*>{ newest });
}

void TestBuilders::duplicateChecksDoNotWalkTheQueue()
{
    // A large first sync queues tens of thousands of downloads; each new
    // one is checked against what is queued already. The requests a check
    // looks at must not grow with the queue.
    AnalyzerFixture f;
    const int files = 2000;
    // Holds for each addDownload how many queued requests its check looked at, taken as the
    // difference of a running total.
    QVector<qint64> compared;
    for (int i = 0; i < files; ++i) {
        const qint64 before = f.analyzer.queuedRequestsCompared();
        // Every name is new, so no check ends early on a match.
        QScopedPointer<SyncEvent> event(download(f, QStringLiteral("f%1.txt").arg(i), 10, false));
        QVERIFY(f.analyzer.addDownload(f.folder, event.data(), true));
        compared << f.analyzer.queuedRequestsCompared() - before;
    }
    QCOMPARE(f.fileRequests.size(), files);
    qint64 first = 0;
    qint64 last = 0;
    // Adds up the first hundred checks and the last hundred, items 0 to 99 and 1900 to 1999. The
    // sums must be equal. A check that walked the whole queue would give 4,950 at the start and
    // 194,950 at the end.
    for (int i = 0; i < 100; ++i) {
        first += compared.at(i);
        last += compared.at(files - 100 + i);
    }
    QCOMPARE(last, first);

    // A path that is queued is still refused.
    QScopedPointer<SyncEvent> again(download(f, QStringLiteral("f7.txt"), 10, false));
    QVERIFY(!f.analyzer.addDownload(f.folder, again.data(), true));
    QCOMPARE(f.fileRequests.size(), files);
}

void TestBuilders::duplicateCheckFollowsAMovedRequest()
{
    // A queued request whose folder took another name stands for its new
    // path; one freed stands for nothing.
    AnalyzerFixture f;
    QScopedPointer<SyncEvent> first(download(f, QStringLiteral("a/x.txt"), 10, false));
    SyncRequest* queued = f.analyzer.addDownload(f.folder, first.data(), true);
    QVERIFY(queued);
    // The request stays queued while its path changes from a/x.txt to b/x.txt. What the duplicate
    // check looks up has to change along with it; otherwise the next two answers would be swapped,
    // with b/x.txt accepted and a/x.txt refused.
    queued->followRename(QStringLiteral("a"), QStringLiteral("b"));
    QCOMPARE(queued->path(), QStringLiteral("b/x.txt"));
    QScopedPointer<SyncEvent> moved(download(f, QStringLiteral("b/x.txt"), 10, false));
    QVERIFY(!f.analyzer.addDownload(f.folder, moved.data(), true));
    QScopedPointer<SyncEvent> old(download(f, QStringLiteral("a/x.txt"), 10, false));
    // Nothing stands for the old path any more, so a second request can be queued there.
    SyncRequest* atOldPath = f.analyzer.addDownload(f.folder, old.data(), true);
    QVERIFY(atOldPath);
    QVERIFY(SyncRequest::anyAt(f.folder, QStringLiteral("b/x.txt")));
    // Taken out of the queue before the delete, so that the fixture keeps no dead pointer.
    // Afterwards b/x.txt must be unknown, while the request at a/x.txt, once the path of the
    // deleted one, must still be found.
    f.fileRequests.removeOne(queued);
    delete queued;
    QVERIFY(!SyncRequest::anyAt(f.folder, QStringLiteral("b/x.txt")));
    QVERIFY(SyncRequest::anyAt(f.folder, QStringLiteral("a/x.txt")));
}

// A removal outranks an upload of the same file that has not started: the upload is dropped and
// the removal takes its place in the queue.
void TestBuilders::removalReplacesWaitingUpload()
{
    AnalyzerFixture f;
    SnapshotEntry* entry = f.syncedFile("a.txt", "one", "501");
    f.write("a.txt", "changed");
    QScopedPointer<SyncEvent> up(upload(f, "a.txt", 7, false));
    up->setEntry(entry);
    QVERIFY(f.analyzer.addUpload(f.folder, up.data(), true));
    entry->setState(0);
    QScopedPointer<SyncEvent> removal(new SyncEvent(3, "a.txt", "501", "1000", 7, QDateTime(), entry));
    QVERIFY(f.analyzer.addRemoveRemoteFile(f.folder, removal.data(), true));
    // In these lists the number before the colon is the kind of request: 0 upload, 1 download, 2
    // removal of a file, 3 removal of a folder, 7 rename.
    QCOMPARE(AnalyzerFixture::describe(f.fileRequests), QStringList{ "2:a.txt" });
    QCOMPARE(f.dropped.count(), 1);
}

// The same rule for folders, whose requests wait in folderRequests.
void TestBuilders::folderRemovalReplacesWaitingCreation()
{
    AnalyzerFixture f;
    QVERIFY(QDir().mkpath(f.abs("dir")));
    QScopedPointer<SyncEvent> create(new SyncEvent(0, "dir", QString(), "1000", nullptr));
    QVERIFY(f.analyzer.addCreateRemoteFolder(f.folder, create.data(), true));
    // Neither event has an entry and only this one has a cloud id, so the path is what ties the
    // removal to the waiting creation.
    QScopedPointer<SyncEvent> removal(new SyncEvent(3, "dir", "2000", "1000", nullptr));
    QVERIFY(f.analyzer.addRemoveRemoteFolder(f.folder, removal.data(), true));
    QCOMPARE(AnalyzerFixture::describe(f.folderRequests), QStringList{ "3:dir" });
    QCOMPARE(f.dropped.count(), 1);
}

// The counterpart of removalReplacesWaitingUpload: a waiting download is not replaced by a
// removal. The builder returns null and leaves the queue as it was, so the removal has to be
// offered again later.
void TestBuilders::anyOtherRequestBlocks()
{
    AnalyzerFixture f;
    SnapshotEntry* entry = f.syncedFile("a.txt", "one", "501");
    QScopedPointer<SyncEvent> down(download(f, "a.txt", 3, false));
    QVERIFY(f.analyzer.addDownload(f.folder, down.data(), true));
    entry->setState(0);
    QScopedPointer<SyncEvent> removal(new SyncEvent(3, "a.txt", "501", "1000", 3, QDateTime(), entry));
    QVERIFY(!f.analyzer.addRemoveRemoteFile(f.folder, removal.data(), true));
    QCOMPARE(AnalyzerFixture::describe(f.fileRequests), QStringList{ "1:a.txt" });
    // The local actions too: a cloud rename waits while a request is queued.
    QScopedPointer<SyncEvent> rename(new SyncEvent(2, "a.txt", "501", "1000", 3, QDateTime(), entry));
    rename->setNewName("b.txt");
    QVERIFY(!f.analyzer.addRenameLocal(f.folder, rename.data()));
    // addRenameLocal works on the disk itself and not through a queue, so a refusal has to show
    // there: the file keeps its name.
    QVERIFY(QFileInfo::exists(f.abs("a.txt")));
}

// A rename whose entry already has a running request is hung on that request as its nextRequest
// and does not enter a queue. The builder still returns null, so the caller can't tell this case
// from a refusal by the return value.
void TestBuilders::renameChainsBehindRunningRequest()
{
    AnalyzerFixture f;
    SnapshotEntry* entry = f.syncedFile("a.txt", "one", "501");
    // The entry's request runs under a path the event no longer has.
    QScopedPointer<SyncEvent> earlier(upload(f, "a.txt", 3, false));
    earlier->setEntry(entry);
    SyncRequest* uploading = f.analyzer.addUpload(f.folder, earlier.data(), true);
    QVERIFY(uploading);
    uploading = runningRequest(f, uploading);
    // The upload keeps running under a.txt while the entry and the event now say moved.txt. A
    // search by the event's path would find nothing, so the running request has to be found
    // through the entry.
    entry->setName("moved.txt");
    entry->setState(2);
    // Remembered before the call, because a rename that is only chained must leave the folder's
    // count unchanged.
    const int renames = f.folder->renameCount();
    QScopedPointer<SyncEvent> rename(new SyncEvent(2, "moved.txt", "501", "1000", 3, QDateTime(), entry));
    rename->setNewName("b.txt");
    QVERIFY(!f.analyzer.addRenameRemoteFile(f.folder, rename.data(), true));
    QVERIFY(uploading->nextRequest());
    QCOMPARE(uploading->nextRequest()->path(), QStringLiteral("b.txt"));
    QCOMPARE(f.folder->renameCount(), renames);
    QVERIFY(f.fileRequests.isEmpty());
}

// Offers the same rename twice while the file's upload runs. Only the size in the event differs,
// and it decides between waiting and aborting.
void TestBuilders::renameOfRunningUpload()
{
    AnalyzerFixture f;
    SnapshotEntry* entry = f.syncedFile("a.txt", "one", "501");
    const QFileInfo info(f.abs("a.txt"));
    QScopedPointer<SyncEvent> up(upload(f, "a.txt", info.size(), false, info.lastModified()));
    up->setEntry(entry);
    SyncRequest* uploading = runningRequest(f, f.analyzer.addUpload(f.folder, up.data(), true));
    // The disk already has the new name, while the events still carry a.txt as path and b.txt as
    // new name, as after a rename made by the user.
    QVERIFY(QFile::rename(f.abs("a.txt"), f.abs("b.txt")));

    // The upload carries the same file: the rename waits for the next run.
    QScopedPointer<SyncEvent> same(new SyncEvent(2, "a.txt", "501", "1000", info.size(), info.lastModified(), entry));
    same->setNewName("b.txt");
    QVERIFY(!f.analyzer.addRenameRemoteFile(f.folder, same.data(), true));
    QCOMPARE(uploading->status(), 1);

    // The upload is outdated: it is aborted, and the file goes up under its new name.
    QSignalSpy failed(uploading, &SyncRequest::syncRequestFailed);
    // One byte more than the running upload carries is enough to make it outdated.
    QScopedPointer<SyncEvent> other(new SyncEvent(2, "a.txt", "501", "1000", info.size() + 1, info.lastModified(), entry));
    other->setNewName("b.txt");
    entry->setState(0);
    QVERIFY(f.analyzer.addRenameRemoteFile(f.folder, other.data(), true));
    QCOMPARE(failed.count(), 1);
    // Kind 0 and not 7: with the first upload aborted, the file is sent as a whole under b.txt and
    // no rename is queued.
    QCOMPARE(AnalyzerFixture::describe(f.fileRequests), QStringList{ "0:b.txt" });
}

// Four requests wait when folder A is removed: A/b.txt in fileRequests, A/d.txt in small, the
// creation of A/C in folderRequests, and AB/c.txt, which lies outside. The first three go, hence
// the count of 3 at the end, and the removal itself is queued.
void TestBuilders::folderRemovalDropsRequestsInside()
{
    AnalyzerFixture f;
    QVERIFY(QDir().mkpath(f.abs("A/C")));
    f.write("A/b.txt", "b");
    f.write("A/d.txt", "d");
    // The path AB/c.txt also begins with the letter A. Comparing by a bare prefix without the
    // slash would drop this neighbour too.
    f.write("AB/c.txt", "c");
    QScopedPointer<SyncEvent> inside(upload(f, "A/b.txt", 1, false));
    // One byte and live, so this upload lands in the small queue and makes the removal search
    // there as well.
    QScopedPointer<SyncEvent> smallInside(upload(f, "A/d.txt", 1, true));
    QScopedPointer<SyncEvent> neighbour(upload(f, "AB/c.txt", 1, false));
    QScopedPointer<SyncEvent> folder(new SyncEvent(0, "A/C", QString(), "1000", nullptr));
    QVERIFY(f.analyzer.addUpload(f.folder, inside.data(), true));
    QVERIFY(f.analyzer.addUpload(f.folder, smallInside.data(), true));
    QVERIFY(f.analyzer.addUpload(f.folder, neighbour.data(), true));
    QVERIFY(f.analyzer.addCreateRemoteFolder(f.folder, folder.data(), true));

    QScopedPointer<SyncEvent> removal(new SyncEvent(3, "A", "2000", "1000", nullptr));
    QVERIFY(f.analyzer.addRemoveRemoteFolder(f.folder, removal.data(), true));
    QCOMPARE(AnalyzerFixture::describe(f.fileRequests), QStringList{ "0:AB/c.txt" });
    // No live upload into the removed folder survives either.
    QCOMPARE(AnalyzerFixture::describe(f.small), QStringList{});
    QCOMPARE(AnalyzerFixture::describe(f.folderRequests), QStringList{ "3:A" });
    QCOMPARE(f.dropped.count(), 3);
}

// Folder type 2 with favorite 1 is a share that only accepts new files: even in two-way mode it
// refuses updates, renames and removals. The rows with type 0 check the direction of the folder
// instead, where a one-way folder refuses what would work against its direction. The last row
// shows that the same removal goes through in a plain two-way folder.
void TestBuilders::modeRefusals_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("folderType");
    QTest::addColumn<int>("favorite");
    QTest::addColumn<QString>("builder");
    QTest::addColumn<bool>("made");
    const int up = SyncFolder::UploadMode, down = SyncFolder::DownloadMode, both = SyncFolder::BidirectionalMode;
    QTest::newRow("upload in download mode") << down << 0 << 0 << "upload" << false;
    QTest::newRow("download in upload mode") << up << 0 << 0 << "download" << false;
    QTest::newRow("create folder in download mode") << down << 0 << 0 << "createFolder" << false;
    QTest::newRow("rename file in download mode") << down << 0 << 0 << "renameFile" << false;
    QTest::newRow("remove file in upload mode") << up << 0 << 0 << "removeFile" << false;
    QTest::newRow("remove folder in download mode") << down << 0 << 0 << "removeFolder" << false;
    QTest::newRow("update in a create share") << both << 2 << 1 << "update" << false;
    QTest::newRow("new file in a create share") << both << 2 << 1 << "upload" << true;
    QTest::newRow("rename in a create share") << both << 2 << 1 << "renameFile" << false;
    QTest::newRow("remove in a create share") << both << 2 << 1 << "removeFile" << false;
    QTest::newRow("remove folder in a create share") << both << 2 << 1 << "removeFolder" << false;
    QTest::newRow("two-way remove") << both << 0 << 0 << "removeFile" << true;
}

void TestBuilders::modeRefusals()
{
    QFETCH(int, mode);
    QFETCH(int, folderType);
    QFETCH(int, favorite);
    QFETCH(QString, builder);
    QFETCH(bool, made);
    AnalyzerFixture f(mode, folderType);
    if (folderType == 2)
        f.folder->setFavoriteType(favorite);
    f.write("x.txt", "x");
    QDir().mkpath(f.abs("dir"));
    SyncAnalyzer& a = f.analyzer;
    // The upload and update rows both end in addUpload; only the event type, 0 for a new file and
    // 1 for a new version, tells them apart, and the create share decides by it. The rename and
    // removal rows keep type 0, as there the called builder says what is wanted.
    QScopedPointer<SyncEvent> file(new SyncEvent(builder == "update" ? 1 : 0, "x.txt", "501", "1000", 1,
                                                 QDateTime(), nullptr));
    file->setNewName("y.txt");
    QScopedPointer<SyncEvent> dir(new SyncEvent(0, "dir", "2000", "1000", nullptr));
    // Stays null when no branch below matches, so a new builder name in the table needs its own
    // branch here.
    SyncRequest* request = nullptr;
    if (builder == "upload" || builder == "update")
        request = a.addUpload(f.folder, file.data(), true);
    else if (builder == "download")
        request = a.addDownload(f.folder, file.data(), true);
    else if (builder == "createFolder")
        request = a.addCreateRemoteFolder(f.folder, dir.data(), true);
    else if (builder == "renameFile")
        request = a.addRenameRemoteFile(f.folder, file.data(), true);
    else if (builder == "removeFile")
        request = a.addRemoveRemoteFile(f.folder, file.data(), true);
    else if (builder == "removeFolder")
        request = a.addRemoveRemoteFolder(f.folder, dir.data(), true);
    QCOMPARE(request != nullptr, made);
    // A refused change must not be announced as sent either.
    QCOMPARE(f.sent.count(), made ? 1 : 0);
}

void TestBuilders::shareRefusalsPutBack_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("left");   // the disk's names after the builder
    QTest::addColumn<bool>("entryKept");
    QTest::addColumn<QString>("keptAs");     // what the window is told the disk holds instead; "-": not told
    const int up = SyncFolder::UploadMode, both = SyncFolder::BidirectionalMode;
    // The word conflict in the left column is not a file name. It tells the test to expect a
    // single file with a generated name, which then also takes the place of keptAs.
    QTest::newRow("save, two-way: the disk's version aside") << both << "save" << QStringList{ "conflict" } << false
                                                             << "conflict";
    QTest::newRow("save, upload-only: left as it is") << up << "save" << QStringList{ "x.txt" } << true << "-";
    QTest::newRow("rename, two-way: back under its name") << both << "rename" << QStringList{ "x.txt" } << true
                                                          << "x.txt";
    // Here keptAs is empty, which differs from "-": the window is told once, but with no name. The
    // entry of x.txt is given up, and both files stay on the disk.
    QTest::newRow("rename, its name taken: goes up as new") << both << "rename onto taken"
                                                            << QStringList{ "x.txt", "y.txt" } << false << "";
    QTest::newRow("rename, upload-only: left as it is") << up << "rename" << QStringList{ "y.txt" } << true << "-";
}

// A "create" share refuses a new version and a rename of what it holds: in
// a two-way folder the builder puts the disk back to what the cloud holds
// (sends nothing) and tells once; a one-way folder keeps the disk's.
void TestBuilders::shareRefusalsPutBack()
{
    QFETCH(int, mode);
    QFETCH(QString, change);
    QFETCH(QStringList, left);
    QFETCH(bool, entryKept);
    QFETCH(QString, keptAs);
    AnalyzerFixture f(mode, 2);
    f.folder->setFavoriteType(SyncFolder::CreateFavorite);
    f.folder->adoptRoot();
    QSignalSpy told(&f.analyzer, &SyncAnalyzer::shareRefused);
    SnapshotEntry* entry = f.syncedFile("x.txt", "synced", "501");
    SyncRequest* request = nullptr;
    if (change == "save") {
        // As long as the synced content, 6 bytes, so the size alone does not give the edit away.
        f.write("x.txt", "mine!!");
        SyncEvent saved(1, "x.txt", "501", "1000", 6, QDateTime(), entry);
        request = f.analyzer.addUpload(f.folder, &saved, true);
    } else {
        QVERIFY(QFile::rename(f.abs("x.txt"), f.abs("y.txt")));
        // Another file takes the old name before the builder runs, so y.txt can't be renamed back
        // to x.txt without overwriting it.
        if (change == "rename onto taken")
            f.write("x.txt", "another");
        SyncEvent renamed(2, "x.txt", "501", "1000", 6, QDateTime(), entry);
        renamed.setNewName("y.txt");
        request = f.analyzer.addRenameRemoteFile(f.folder, &renamed, true);
    }
    QVERIFY(!request);
    QCOMPARE(f.sent.count(), 0);
    QStringList names = f.names();
    // This name is not one of the test's own files, so it is taken out before the list is compared
    // with the expected names.
    names.removeAll(QStringLiteral(".qvfid_") + f.folder->name());
    if (left == QStringList{ "conflict" }) {
        QCOMPARE(names.size(), 1);
        // The copy's name holds the time and can't be known beforehand: it has to begin with x and
        // differ from x.txt. Its bytes, read next, prove that the user's version was moved aside
        // and not lost.
        QVERIFY2(names.first().startsWith("x") && names.first() != "x.txt", qPrintable(names.first()));
        QFile copy(f.abs(names.first()));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("mine!!"));
        keptAs = names.first();
    } else {
        QCOMPARE(names, left);
    }
    QCOMPARE(f.folder->findEntry("x.txt") != nullptr, entryKept);
    // In a one-way folder the change is refused without a notice, so there are no signal arguments
    // to look at.
    if (keptAs == "-") {
        QCOMPARE(told.count(), 0);
        return;
    }
    QCOMPARE(told.count(), 1);
    // Argument 3 tells which right was missing, Replace for a save and Rename for a rename;
    // argument 4 is the name the disk holds now.
    QCOMPARE(told.first().value(3).toInt(), int(change == "save" ? ShareAccess::Replace : ShareAccess::Rename));
    QCOMPARE(told.first().value(4).toString(), keptAs);
}

// Parent and child share the name a, so replacing the text a in the path could hit the wrong
// segment. Only a/x is right, not x/a or x/x.
void TestBuilders::renameRewritesOnlyTheLastSegment()
{
    AnalyzerFixture f;
    f.syncedFolder("a", "2000");
    SnapshotEntry* inner = f.syncedFolder("a/a", "2001");
    QScopedPointer<SyncEvent> rename(new SyncEvent(2, "a/a", "2001", "2000", inner));
    rename->setNewName("x");
    SyncRequest* request = f.analyzer.addRenameRemoteFolder(f.folder, rename.data(), true);
    QVERIFY(request);
    QCOMPARE(request->path(), QStringLiteral("a/x"));

    // The same rule for SyncEvent::setName, which rewrites the event's own path without the
    // analyzer.
    SyncEvent moved(2, "a/a", "2001", "2000", nullptr);
    moved.setName("x");
    QCOMPARE(moved.path(), QStringLiteral("a/x"));
}

// Names that come from the cloud may contain steps upwards. Each of the three builders must refuse
// them before anything is created, moved or queued outside the sync folder.
void TestBuilders::unsafeCloudNamesAreRefused()
{
    AnalyzerFixture f;
    QScopedPointer<SyncEvent> escape(download(f, "../escape.txt", 1, false));
    QVERIFY(!f.analyzer.addDownload(f.folder, escape.data(), true));
    // Goes into a, back out, and then one level above the root, so it would end as b next to the
    // sync folder. That is the place checked after the call.
    QScopedPointer<SyncEvent> folder(new SyncEvent(0, "a/../../b", "2000", "1000", nullptr));
    folder->setParentEntry(f.rootEntry());
    QVERIFY(!f.analyzer.addCreateLocalFolder(f.folder, folder.data()));
    QVERIFY(!QFileInfo::exists(f.abs("../b")));
    SnapshotEntry* entry = f.syncedFile("safe.txt", "s", "501");
    QScopedPointer<SyncEvent> rename(new SyncEvent(2, "safe.txt", "501", "1000", 1, QDateTime(), entry));
    rename->setNewName("../../outside.txt");
    // The return value is not looked at; the refusal shows in the event, which is marked as
    // failed, and in the file, which keeps its name.
    f.analyzer.addRenameLocal(f.folder, rename.data());
    QVERIFY(rename->isFailed());
    QVERIFY(QFileInfo::exists(f.abs("safe.txt")));
}

// qExec returns 0 when the tests pass and another value when some fail, which is all that main
// relies on. It also gets the command line, so Qt Test options reach this group.
int runBuilderTests(int argc, char* argv[])
{
    TestBuilders test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_builders.moc"
