// The sync requests against the emulated service over loopback TLS: each
// request changes the cloud and the local side, and the three views (disk,
// emulator, database rows) are compared afterwards.

#include "../../support/capturedlines.h"
#include "syncfixture.h"

#include "api/download/downloadmanager.h"
#include "api/download/quorveldownloadrequest.h"
#include "cloud/cloudfolder.h"
#include "engine/requests/syncrequest.h"
#include "engine/requests/syncrequestcreatefolder.h"
#include "engine/requests/syncrequestcreatepath.h"
#include "engine/requests/syncrequestdownload.h"
#include "engine/requests/syncrequestremove.h"
#include "engine/requests/syncrequestrename.h"
#include "engine/requests/syncrequestupload.h"
#include "foundation/utils/utility.h"
#include "records/localdb/databasebatch.h"

#include <QtTest>

namespace {

// What run saw of one request. The defaults describe a request that was refused and stayed silent:
// not executed, no signal of either kind, no error code. A test compares the counts with exactly 0
// or 1, so a request that ends twice is caught as well as one that never ends.
struct Outcome
{
    bool executed = false;
    int completed = 0;
    int failed = 0;
    SyncRequest::ErrorCode code = SyncRequest::NoError;
    // The request carried by the first signal, which need not be the one that did the last piece
    // of work: in a chain the follow-up ends the run, yet followUpChain expects the first request
    // here. It stays null when no signal came.
    SyncRequest* reported = nullptr;
};

// Runs the request to its end as the controller would: execute, then wait
// for exactly one of the two signals.
Outcome run(SyncRequest* request, int timeoutMs = 30000)
{
    Outcome outcome;
    // Both spies are attached before execute, because a request may report its failure from inside
    // that call, as FixedRequest does through onFailed. Attached later, they would miss it and the
    // counts would stay 0.
    QSignalSpy done(request, &SyncRequest::syncRequestComplete);
    QSignalSpy failed(request, &SyncRequest::syncRequestFailed);
    outcome.executed = request->execute();
    // The result of the wait is dropped on purpose: after a timeout both counts are 0, and the
    // caller's comparison with 1 fails with a clearer message. A refused execute is not waited
    // for, since nothing was started.
    if (outcome.executed)
        (void)QTest::qWaitFor([&]() { return done.count() + failed.count() > 0; }, timeoutMs);
    // Late second signals would show up here.
    QTest::qWait(20);
    // The counts are taken after the extra 20 ms, not when the wait ends. A request that completes
    // and then also fails gives completed 1 and failed 1 here, and the tests that compare both
    // counts notice it.
    outcome.completed = done.count();
    outcome.failed = failed.count();
    outcome.code = request->errorCode();
    if (!done.isEmpty())
        outcome.reported = done.first().at(0).value<SyncRequest*>();
    else if (!failed.isEmpty())
        outcome.reported = failed.first().at(0).value<SyncRequest*>();
    // The request is still alive and still belongs to the caller, which reads its entry, names or
    // ids after the run and then deletes it.
    return outcome;
}

// A request that only ever fails its execute with the given code, or
// completes at once when the code is NoError.
class FixedRequest : public SyncRequest
{
public:
    // The client, the folder and the entry are null, so whatever the base does for this request in
    // execute, abort and chaining has to work without them. The type RemoveFile is only there to
    // fill the base's argument. In the initialiser, code(code) sets the member from the parameter
    // of the same name.
    FixedRequest(ErrorCode code, QObject* parent = nullptr)
        : SyncRequest(RemoveFile, nullptr, nullptr, QString(), nullptr, nullptr, parent), code(code)
    {
    }
    bool execute() override
    {
        // The failure is reported synchronously and execute returns false, so the caller sees both
        // the signal and the refusal. In a chain this is the follow-up that fails the moment it is
        // started.
        if (code != NoError) {
            onFailed(code, false);
            return false;
        }
        // The completion comes from the next turn of the event loop, so the caller has the true
        // from execute before the end is signalled. The timer is bound to this object: if the
        // request is deleted first, the lambda does not run. One progress signal goes ahead of the
        // completion, which lets followUpChain count exactly one that was passed on.
        QTimer::singleShot(0, this, [this]() {
            emit progress(this, 5, 10);
            emit syncRequestComplete(this);
        });
        return true;
    }
    // There is no transfer to cancel, so what abortWithErrorSignals observes comes from the base
    // class alone.
    void abortRequest() override {}
    // Decides in execute how the request ends: NoError completes it, another value is the failure
    // it reports.
    ErrorCode code;
};

} // namespace

// The test class. One fixture serves the whole run: initTestCase starts it, init signs in before
// each test function or data row, cleanup drops the folders afterwards. The emulator's cloud tree
// outlives a single test, so tests use cloud folders of their own and count requests either from
// clearRequests or against a number taken beforehand.
class TestSyncRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failureMapping_data();
    void failureMapping();
    void typeTexts();
    void abortWithErrorSignals();
    void followUpChain_data();
    void followUpChain();
    void fileEntryTotals();

    void uploadBySize_data();
    void uploadBySize();
    void uploadUpdateChangingEncryption();
    void uploadIllegalName_data();
    void uploadIllegalName();
    void uploadAbortOfNewFile();
    void stopOfQueuedNewFilesLogsNoLinePerFile();
    void uploadDroppedWhileSteppingAside();
    void uploadWhoseFolderTookAnotherName_data();
    void uploadWhoseFolderTookAnotherName();
    void uploadIntoFollowedShareSubfolder();
    void uploadProgressAndEmptyAnswer();
    void uploadPreconditions_data();
    void uploadPreconditions();

    void downloadThroughStaging();
    void downloadNeverReplacesAFileWrittenAfterItsCheck();
    void downloadNeverReplacesAFileWrittenInPlaceAfterItsCheck_data();
    void downloadNeverReplacesAFileWrittenInPlaceAfterItsCheck();
    void downloadLeavesAFileAProgramHoldsForWriting_data();
    void downloadLeavesAFileAProgramHoldsForWriting();
    void downloadAbort();
    void downloadRenameFails();
    void downloadTargetFolderMissing();
    void requestFreedWhileRunning();
    void downloadCorrupted_data();
    void downloadCorrupted();

    void removeRequests_data();
    void removeRequests();
    void folderRemovalChecksTheCloudSubtree_data();
    void folderRemovalChecksTheCloudSubtree();
    void renameRequests_data();
    void renameRequests();

    void createFolderChain();
    void createFolderWithRefusedName();
    void createFolderWithoutSyncFolder();
    void createPathResolvesCreatesAndBinds();
    void createPathConnectionLost();

    void followedShareOperations();
    void refusedItemLeavesOthersRunning();

private:
    // The name is only a prefix; a running number is added, so a test must take the real path from
    // the folder returned and not build it from the name.
    SyncFolder* plainFolder(const QString& name = QStringLiteral("Plain"));
    // A sync folder following bob's share of the cloud path (made), with
    // entries for the subfolders given.
    SyncFolder* followedFolder(const QString& sharedPath, const QStringList& subfolders,
                               const QString& access = QStringLiteral("create"));
    // Looks in the tree of the signed-in user. For a document that bob owns, the tests keep the id
    // that putFile or folderId returned for bob instead.
    QString cloudId(const QString& path) const { return fx.session.emu.documentId(fx.session.user, path); }
    // A download of the cloud's f.txt (made with these bytes) into the
    // folder, started and slowed down so the disk can change meanwhile.
    SyncRequestDownload* startSlowDownload(SyncFolder* folder, const QByteArray& content);
    // The download request that the manager has at work, or null. A test needs it to install its
    // own check before the replace, which SyncRequestDownload itself is not asked for.
    static QuorvelDownloadRequest* runningTransfer();
    // The same, over an f.txt on the disk holding "the last sync's
    // version" when the check comes (the test's hook stands in for the
    // comparison with the last sync); target: its path.
    SyncRequestDownload* startOverTheLastSync(SyncFolder* folder, const QByteArray& content, QString* target);

    // Holds the emulator session, the client, the local tree and the folders made. It is shared by
    // the tests, so a fault, a quota or a drive flag set in one test has to be undone there, or it
    // would meet the next one.
    SyncFixture fx;
};

// Returns with the transfer still under way. The caller owns the request, and a null return means
// that execute refused and the request is already freed. Size, ids and checksum are taken from the
// emulator, so the file has to be put there before the request is built.
SyncRequestDownload* TestSyncRequests::startSlowDownload(SyncFolder* folder, const QByteArray& content)
{
    const QString cloudPath = folder->cloudPath() + QStringLiteral("/f.txt");
    fx.session.emu.putFile(fx.session.user, cloudPath, content);
    // Holds the next download answer back by 300 ms. That is the window in which the caller
    // changes the disk and installs its hook, so the caller must not wait for anything before it
    // has done both.
    fx.session.emu.delayNext(QStringLiteral("download"), 1, 300);
    auto* download = new SyncRequestDownload(
        fx.client.get(), folder, QStringLiteral("f.txt"), nullptr, content.size(), QDateTime(),
        QDateTime::currentDateTimeUtc(), fx.session.emu.folderId(fx.session.user, folder->cloudPath()),
        cloudId(cloudPath), fx.session.emu.fileMd5(fx.session.user, cloudPath), 1, nullptr, false);
    if (!download->execute()) {
        delete download;
        return nullptr;
    }
    return download;
}

// The local file is written after the download was started, inside its delay, so the name is still
// free when execute looks at the folder. The path is handed out before anything can fail. If the
// write fails, the running download is freed here and the caller gets null.
SyncRequestDownload* TestSyncRequests::startOverTheLastSync(SyncFolder* folder, const QByteArray& content,
                                                           QString* target)
{
    *target = fx.localPath(folder, QStringLiteral("f.txt"));
    SyncRequestDownload* download = startSlowDownload(folder, content);
    if (download && !SyncFixture::writeFile(*target, "the last sync's version")) {
        delete download;
        return nullptr;
    }
    return download;
}

QuorvelDownloadRequest* TestSyncRequests::runningTransfer()
{
    QuorvelDownloadRequest* transfer = nullptr;
    for (QuorvelRequest* running : DownloadManager::getInstance()->requests()) {
        // Requests of another kind in the manager are passed over. With several downloads the last
        // one in the list would win, so a caller should have just one running, as the tests here
        // do.
        if (auto* one = qobject_cast<QuorvelDownloadRequest*>(running))
            transfer = one;
    }
    return transfer;
}

void TestSyncRequests::initTestCase()
{
    // Lets a signal argument of this pointer type travel in a QVariant. The spies store their
    // arguments that way, and run reads them back with value<SyncRequest*>().
    qRegisterMetaType<SyncRequest*>();
    // A failed check in initTestCase makes Qt Test skip the test functions, so none of them runs
    // without the emulated service.
    QVERIFY(fx.start("SyncRequests"));
}

void TestSyncRequests::init()
{
    // Runs before every test function and again before every data row. When the sign-in fails, the
    // function is not entered.
    QVERIFY(fx.signIn());
}

void TestSyncRequests::cleanup()
{
    // Deferred deletions of finished requests run before the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Comes after the deferred deletions, because finished requests were built with pointers to
    // these folders and their entries.
    fx.clearFolders();
}

// The counter is shared by all prefixes and grows over the whole run: a first call with Plain
// gives Plain1, a following one with Secret gives Secret2. No two folders therefore meet in one
// cloud path, even across data rows of the same test.
SyncFolder* TestSyncRequests::plainFolder(const QString& name)
{
    // A cloud folder of its own for every folder: the emulator keeps its
    // tree from test to test.
    static int made = 0;
    const QString unique = name + QString::number(++made);
    return fx.addFolder(unique, QStringLiteral("vmos://Documents/") + unique);
}

// ---------------------------------------------------------------------------
// The base

void TestSyncRequests::failureMapping_data()
{
    QTest::addColumn<int>("type");
    // 2 stands for a followed share, the value that uploadIntoFollowedShareSubfolder reads from
    // such a folder. The rows with 0 are for an ordinary folder.
    QTest::addColumn<int>("folderType");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("auth");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    using R = SyncRequest;
    // The first three rows fix the order of the checks by setting two flags at once: a lost
    // connection wins over a locked drive, and that wins over refused credentials. Each flag also
    // wins over the text, which is why the texts there match nothing in particular.
    QTest::newRow("lost wins over locked") << 0 << 0 << true << true << false << "x" << int(R::InternetConnectionLost);
    QTest::newRow("locked wins over auth") << 3 << 0 << false << true << true << "x" << int(R::DriveWriteLocked);
    QTest::newRow("auth") << 6 << 0 << false << false << true << "" << int(R::AuthenticationFailure);
    // Without a text and without a flag there is nothing to tell failures apart, so each type from
    // 0 to 7 must fall back to the general error.
    for (int type = 0; type <= 7; ++type)
        QTest::addRow("empty text, type %d", type) << type << 0 << false << false << false << "" << int(R::GeneralError);
    // The text is recognised inside a longer message here, with words before and after it. The
    // comparison for folder creation further down is stricter.
    QTest::newRow("upload term too long") << 0 << 0 << false << false << false << "Error: Term too long here" << int(R::NameTooLong);
    QTest::newRow("upload cannot open") << 0 << 0 << false << false << false << "Could not open file" << int(R::FileNotFound);
    // This row and the next differ in the folder type alone. The same answer means a missing
    // folder in the user's own drive, but a share that is gone when the folder follows someone
    // else's.
    QTest::newRow("upload not found, ordinary") << 0 << 0 << false << false << false << "Folder Not Found!" << int(R::NotFound);
    QTest::newRow("upload not found, share") << 0 << 2 << false << false << false << "Folder Not Found!" << int(R::FollowedShareNotFound);
    // A file removal takes "Document not found" and "404" as the file being gone, but not this
    // text about a folder. Were it accepted, a missing parent folder would pass for a file that is
    // already deleted.
    QTest::newRow("remove file, longer text") << 2 << 0 << false << false << false << "Folder Not Found!" << int(R::GeneralError);
    QTest::newRow("remove file, document not found") << 2 << 0 << false << false << false << "Document not found" << int(R::FileNotFound);
    QTest::newRow("remove file, 404") << 2 << 0 << false << false << false << "404" << int(R::FileNotFound);
    QTest::newRow("remove folder, not found") << 3 << 0 << false << false << false << "Not Found" << int(R::NotFound);
    // The whole text has to be 409. The row below puts the same number inside a longer text and
    // must get the general error, so a 409 that merely occurs in a message does not count as an
    // existing folder.
    QTest::newRow("create folder, 409") << 4 << 0 << false << false << false << "409" << int(R::FolderExists);
    QTest::newRow("create folder, 409 inside") << 4 << 0 << false << false << false << "error 409" << int(R::GeneralError);
    // A renamed item the service no longer has: no retry finds it, the
    // next listing decides.
    QTest::newRow("rename, not found") << 7 << 0 << false << false << false << "Not Found" << int(R::FileNotFound);
    // The same kind of answer gives a different code by type: NotFound for a folder (type 6),
    // FileNotFound for a file (type 7).
    QTest::newRow("rename folder, not found") << 6 << 0 << false << false << false << "404" << int(R::NotFound);
    QTest::newRow("rename, another failure") << 7 << 0 << false << false << false << "Internal error" << int(R::GeneralError);
}

void TestSyncRequests::failureMapping()
{
    QFETCH(int, type);
    QFETCH(int, folderType);
    QFETCH(bool, lost);
    QFETCH(bool, locked);
    QFETCH(bool, auth);
    QFETCH(QString, text);
    QFETCH(int, expected);
    // Codes travel through the table as int, so the enumerator is cast before the comparison.
    // mapFailure is static and works from its arguments alone, which is why no request is needed
    // here.
    QCOMPARE(int(SyncRequest::mapFailure(type, folderType, lost, locked, auth, text)), expected);
}

void TestSyncRequests::typeTexts()
{
    // The position in this list is the request type, so the order matters: 2 is the removal of a
    // file, 7 the renaming of a file. Inserting a type in the middle of the enum shifts the texts
    // and fails this test.
    const QStringList activities{"Uploading", "Downloading", "Removing File", "Removing Folder",
                                 "Creating Remote Folder", "Creating Root Folder", "Renaming Folder",
                                 "Renaming File"};
    for (int type = 0; type < activities.size(); ++type)
        QCOMPARE(SyncRequest::activityText(type), activities.at(type));
    QCOMPARE(SyncRequest::actionText(3), QStringLiteral("removed on Cloud"));
    // 8 is one past the last type and -1 is below the first. Both must give an empty string
    // instead of reading outside the table.
    QCOMPARE(SyncRequest::activityText(8), QString());
    QCOMPARE(SyncRequest::actionText(-1), QString());
    // A request of the base class itself, with a type outside the table and no client, folder or
    // entry. It has no work of its own, so execute must refuse without touching any of the null
    // pointers.
    SyncRequest bare(9, nullptr, nullptr, QString(), nullptr, nullptr);
    QVERIFY(!bare.execute());
    QVERIFY(!bare.isFolderRequest());
}

// Aborting with NoError is the silent form the controller uses when it has already written the
// request off; aborting with a real code is the loud form and signals the failure once.
void TestSyncRequests::abortWithErrorSignals()
{
    FixedRequest quiet(SyncRequest::NoError);
    // Set before the abort, to show that the silent form leaves an earlier code alone and does not
    // overwrite it with NoError.
    quiet.setErrorCode(SyncRequest::NameTooLong);
    QSignalSpy quietFailed(&quiet, &SyncRequest::syncRequestFailed);
    quiet.abortWithError(SyncRequest::NoError);
    QCOMPARE(quietFailed.count(), 0);
    QCOMPARE(quiet.errorCode(), SyncRequest::NameTooLong);
    // 3 is the status of an aborted request. uploadAbortOfNewFile finds the same value after
    // stopping a real transfer.
    QCOMPARE(quiet.status(), 3);

    FixedRequest loud(SyncRequest::NoError);
    QSignalSpy loudFailed(&loud, &SyncRequest::syncRequestFailed);
    // No execute came before this. The loud form reports its failure for a request that was never
    // started too, so a queued request can be ended this way.
    loud.abortWithError(SyncRequest::GeneralError);
    QCOMPARE(loudFailed.count(), 1);
    QCOMPARE(loud.errorCode(), SyncRequest::GeneralError);
}

void TestSyncRequests::followUpChain_data()
{
    QTest::addColumn<int>("followUpCode");
    QTest::newRow("follow-up completes") << int(SyncRequest::NoError);
    QTest::newRow("follow-up fails at once") << int(SyncRequest::ParentIdMissing);
}

// When the first request has done its work it starts the one set with setNextRequest, and the pair
// ends as one: the signal goes out once, for the first request, with the follow-up's result.
void TestSyncRequests::followUpChain()
{
    QFETCH(int, followUpCode);
    // The first request is a real one: a folder creation in the cloud.
    SyncFolder* folder = plainFolder();
    QDir().mkpath(fx.localPath(folder, QStringLiteral("made")));
    auto* first = new SyncRequestCreateFolder(fx.client.get(), folder, QStringLiteral("made"), QString(),
                                              nullptr, QString(), nullptr);
    // Made without a parent, so nothing but the first request can free it. The QPointer turns null
    // on deletion, which is how the end of the test sees who owned it.
    QPointer<FixedRequest> next = new FixedRequest(SyncRequest::ErrorCode(followUpCode));
    first->setNextRequest(next);
    QSignalSpy progress(first, &SyncRequest::progress);
    const Outcome outcome = run(first);
    QVERIFY(outcome.executed);
    // Holds in both rows. Although the follow-up ends the chain, the listener is told about the
    // request it knows.
    QCOMPARE(outcome.reported, first);
    if (followUpCode == SyncRequest::NoError) {
        QCOMPARE(outcome.completed, 1);
        QCOMPARE(outcome.failed, 0);
        // The one progress signal is the 5 of 10 from the follow-up, sent on with the first
        // request as its sender. The folder creation itself adds none.
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.first().at(0).value<SyncRequest*>(), first);
    } else {
        // The folder was created in the cloud by then, but a chain counts as failed when its
        // follow-up fails, and the code of the follow-up is what the first request shows.
        QCOMPARE(outcome.completed, 0);
        QCOMPARE(outcome.failed, 1);
        QCOMPARE(int(outcome.code), followUpCode);
    }
    // The follow-up goes with the first request.
    delete first;
    // The follow-up may be freed with deleteLater, so the pending deletions are run by hand before
    // the pointer is looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(next.isNull());
}

// Checks that adding and removing a file entry keep the byte totals of the snapshot in step. The
// totals are compared with a number taken beforehand, so 40 bytes added and then removed must lead
// back exactly to it.
void TestSyncRequests::fileEntryTotals()
{
    SyncFolder* folder = plainFolder();
    Snapshot* snapshot = folder->snapshot();
    // A bare request of type 0 that is not executed. It is here for the entry helpers which the
    // real requests inherit.
    SyncRequest helper(0, fx.client.get(), folder, QString(), nullptr, nullptr);
    // Category 4 is where a file with the extension unknownext is counted. An extension that the
    // snapshot knows would move another total and leave this one as it was.
    const qint64 before = snapshot->bytesByCategory(4);
    SnapshotEntry* entry = helper.addFileEntryToParent(40, QStringLiteral("data.unknownext"),
                                                       QDateTime::currentDateTime(),
                                                       snapshot->rootEntry(), snapshot);
    QVERIFY(entry);
    QCOMPARE(snapshot->bytesByCategory(4), before + 40);
    QCOMPARE(entry->iname(), QStringLiteral("data.unknownext"));
    QCOMPARE(entry->isize(), qint64(40));
    // An entry a pending event still refers to stays.
    entry->addPendingEvent();
    // Refused while the entry has a pending event: freeing it now would leave that event with a
    // dangling pointer. The same call a few lines down, after the event was taken back, removes
    // the entry and its bytes.
    helper.removeSnapshotEntryFromParent(snapshot, snapshot->rootEntry(), entry, true);
    QCOMPARE(folder->findEntry(QStringLiteral("data.unknownext")), entry);
    entry->removePendingEvent();
    helper.removeSnapshotEntryFromParent(snapshot, snapshot->rootEntry(), entry, true);
    QVERIFY(!folder->findEntry(QStringLiteral("data.unknownext")));
    QCOMPARE(snapshot->bytesByCategory(4), before);
}

// ---------------------------------------------------------------------------
// Uploads

void TestSyncRequests::uploadBySize_data()
{
    // The rows sit on both sides of the limit. A plain file of 2000 bytes is still sent in one
    // multipart request and 2001 bytes go through the upload manager. An encrypted file takes the
    // manager's way at either size.
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("throughManager");
    QTest::newRow("2000 bytes, plain: multipart") << 2000 << false << false;
    QTest::newRow("2001 bytes, plain: manager") << 2001 << false << true;
    QTest::newRow("2000 bytes, encrypted: manager") << 2000 << true << true;
    QTest::newRow("2001 bytes, encrypted: manager") << 2001 << true << true;
}

void TestSyncRequests::uploadBySize()
{
    QFETCH(int, size);
    QFETCH(bool, encrypted);
    QFETCH(bool, throughManager);

    SyncFolder* folder = plainFolder(encrypted ? QStringLiteral("Secret") : QStringLiteral("Plain"));
    // Set before the request is built and run, so the upload sees the folder as encrypted from the
    // start.
    folder->setEncrypted(encrypted);
    const QByteArray content = SyncFixture::bytes(size);
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, QStringLiteral("f.bin")), content));
    // Empties the emulator's list, so the count of "upload" calls below belongs to this upload and
    // not to an earlier row.
    fx.session.emu.clearRequests();

    auto* upload = new SyncRequestUpload(fx.client.get(), folder, QStringLiteral("f.bin"), nullptr,
                                         QString(), false, nullptr);
    // The constructor has already put the entry in the snapshot and marked it as taken: 1 is the
    // state of a waiting item, 3 that of a synchronised one after the run.
    QCOMPARE(upload->entry()->state(), 1);
    const Outcome outcome = run(upload);
    QVERIFY(outcome.executed);
    QCOMPARE(outcome.failed, 0);
    QCOMPARE(outcome.completed, 1);
    QCOMPARE(upload->usesUploadManager(), throughManager);
    // The operation "upload" is the multipart one, so seeing it must go together with not using
    // the manager. For 2001 bytes the count has to be 0, for 2000 plain bytes it has to be above
    // 0.
    QCOMPARE(fx.session.emu.requestCount(QStringLiteral("upload")) > 0, !throughManager || size <= 0);

    // Cloud: one document; plain bytes as sent, or something else when
    // encrypted. The entry says what was stored.
    const QStringList cloud = fx.session.emu.tree(fx.session.user, folder->cloudPath());
    // The stored name is read from the tree and not assumed, because an encrypted document is
    // stored under another name than the local file.
    QCOMPARE(cloud.size(), 1);
    const QByteArray stored = fx.session.emu.fileContent(fx.session.user, folder->cloudPath() + "/" + cloud.first());
    SnapshotEntry* entry = folder->findEntry(QStringLiteral("f.bin"));
    QVERIFY(entry);
    QCOMPARE(entry->state(), 3);
    QCOMPARE(entry->isEncrypted(), encrypted);
    // An equality in both directions: plain files must arrive byte for byte, and encrypted ones
    // must not be readable in the cloud as they are on the disk.
    QCOMPARE(stored == content, !encrypted);
    QVERIFY(!entry->documentId().isEmpty());
    // The checksum is that of the local bytes in the encrypted case too. A later look at the disk
    // can so be compared with the entry without decrypting anything.
    QCOMPARE(entry->checksum(), Utility::fileChecksum(fx.localPath(folder, QStringLiteral("f.bin"))));
    // In these lists a row starts with d: for a document and f: for a folder, followed by the name
    // without its path.
    QCOMPARE(fx.databaseRows(), QStringList{QStringLiteral("d:f.bin")});
    // The local file is untouched.
    QCOMPARE(SyncFixture::readFile(fx.localPath(folder, QStringLiteral("f.bin"))), content);
    delete upload;
}

void TestSyncRequests::uploadUpdateChangingEncryption()
{
    // An uploaded plain file in a folder now set to encryption: the new
    // encrypted document is stored first, the old one deleted afterwards.
    SyncFolder* folder = plainFolder();
    const QString local = fx.localPath(folder, QStringLiteral("doc.txt"));
    // 3000 bytes, above the multipart limit, so this first plain upload goes through the manager
    // as the encrypted ones will.
    QVERIFY(SyncFixture::writeFile(local, SyncFixture::bytes(3000)));
    auto* first = new SyncRequestUpload(fx.client.get(), folder, QStringLiteral("doc.txt"), nullptr,
                                        QString(), false, nullptr);
    QCOMPARE(run(first).completed, 1);
    const QString oldId = folder->findEntry(QStringLiteral("doc.txt"))->documentId();
    delete first;

    // The new upload fails: the old document stays in the cloud.
    folder->setEncrypted(true);
    QVERIFY(SyncFixture::writeFile(local, SyncFixture::bytes(3100, 'b')));
    // Fails the opening of the upload session, the first step on the manager's way. The old
    // document must not have been touched by then: deleting it first would leave the cloud with no
    // version at all.
    fx.session.emu.failNext(QStringLiteral("uploadSession"), 1, 500);
    auto* failing = new SyncRequestUpload(fx.client.get(), folder, QStringLiteral("doc.txt"), nullptr,
                                          QString(), true, nullptr);
    const Outcome failed = run(failing);
    // The failure may come as a signal or already as a refusal from execute. What counts is that
    // the cloud and the entry are unchanged afterwards.
    QVERIFY(failed.failed == 1 || !failed.executed);
    QCOMPARE(fx.session.emu.tree(fx.session.user, folder->cloudPath()), QStringList{"doc.txt"});
    SnapshotEntry* entry = folder->findEntry(QStringLiteral("doc.txt"));
    QVERIFY(entry);
    // The entry still points at the old document. With the id of a document that was never stored,
    // the next update would have nothing to replace.
    QCOMPARE(entry->documentId(), oldId);
    delete failing;

    auto* update = new SyncRequestUpload(fx.client.get(), folder, QStringLiteral("doc.txt"), nullptr,
                                         QString(), true, nullptr);
    QCOMPARE(run(update).completed, 1);
    entry = folder->findEntry(QStringLiteral("doc.txt"));
    QVERIFY(entry->isEncrypted());
    QVERIFY(entry->documentId() != oldId);
    // The old document is deleted after the upload was reported as complete, so its disappearance
    // is waited for. The name doc.txt stands for the plain version, as the encrypted one is stored
    // under a different name.
    QTRY_VERIFY_WITH_TIMEOUT(!fx.session.emu.tree(fx.session.user, folder->cloudPath()).contains("doc.txt"), 10000);
    QCOMPARE(fx.session.emu.tree(fx.session.user, folder->cloudPath()).size(), 1);
    QCOMPARE(fx.databaseRows(), QStringList{QStringLiteral("d:doc.txt")});
    delete update;
}

void TestSyncRequests::uploadIllegalName_data()
{
    QTest::addColumn<bool>("serviceFails");
    QTest::newRow("upload succeeds: new name stays") << false;
    QTest::newRow("upload fails: old name back") << true;
}

// The service does not take a colon in a name, so the upload renames the local file first and then
// sends it. The new name may stay only if the upload succeeds; otherwise the file gets back the
// name the user gave it.
void TestSyncRequests::uploadIllegalName()
{
    QFETCH(bool, serviceFails);
    SyncFolder* folder = plainFolder();
    // Five bytes and plain, which means one multipart request. That is why the fault below is set
    // on "upload" and not on the manager's operations.
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, QStringLiteral("a:b.txt")), "colon"));
    if (serviceFails)
        fx.session.emu.failNext(QStringLiteral("upload"), 1, 500);
    auto* upload = new SyncRequestUpload(fx.client.get(), folder, QStringLiteral("a:b.txt"), nullptr,
                                         QString(), false, nullptr);
    const Outcome outcome = run(upload);
    QVERIFY(outcome.executed);
    // Checked in both rows, since uploadName keeps the name that was tried even when the local
    // file has its old one again.
    QCOMPARE(upload->uploadName(), QStringLiteral("a_b.txt"));
    if (serviceFails) {
        QCOMPARE(outcome.failed, 1);
        QCOMPARE(SyncFixture::diskTree(folder->localPath()), QStringList{"a:b.txt"});
        QVERIFY(fx.session.emu.tree(fx.session.user, folder->cloudPath()).isEmpty());
        // The entry under the tried name must go with the failure. Left behind, it would name a
        // file that is no longer on the disk.
        QVERIFY(!folder->findEntry(QStringLiteral("a_b.txt")));
        QVERIFY(fx.databaseRows().isEmpty());
    } else {
        QCOMPARE(outcome.completed, 1);
        QCOMPARE(SyncFixture::diskTree(folder->localPath()), QStringList{"a_b.txt"});
        QCOMPARE(fx.session.emu.tree(fx.session.user, folder->cloudPath()), QStringList{"a_b.txt"});
        SnapshotEntry* entry = folder->findEntry(QStringLiteral("a_b.txt"));
        QVERIFY(entry);
        QCOMPARE(entry->iname(), QStringLiteral("a_b.txt"));
        QCOMPARE(fx.databaseRows(), QStringList{"d:a_b.txt"});
    }
    delete upload;
}

// Stops a running upload of a file that the cloud does not have. Everything the request added to
// the snapshot has to be taken back, while the user's file stays, so the next run sees a new file
// again.
void TestSyncRequests::uploadAbortOfNewFile()
{
    SyncFolder* folder = plainFolder();
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, QStringLiteral("big.bin")), SyncFixture::bytes(50000)));
    const qint64 filesBefore = folder->snapshot()->files();
    // The answers to both steps are held back, so the upload hangs at whichever it has reached and
    // cannot finish before the abort.
    fx.session.emu.withholdNext(QStringLiteral("uploadSession"), 1);
    fx.session.emu.withholdNext(QStringLiteral("uploadSegment"), 1);
    auto* upload = new SyncRequestUpload(fx.client.get(), folder, QStringLiteral("big.bin"), nullptr,
                                         QString(), false, nullptr);
    // The file is counted as soon as the request is built, before execute. That is the count the
    // abort has to undo.
    QCOMPARE(folder->snapshot()->files(), filesBefore + 1);
    QSignalSpy failed(upload, &SyncRequest::syncRequestFailed);
    QVERIFY(upload->execute());
    // Gives the request time to go out, so a running transfer is stopped here and not one that has
    // yet to begin. The same wait after the abort is there for a late failure signal to show up.
    QTest::qWait(200);
    upload->abortWithError(SyncRequest::NoError);
    QTest::qWait(200);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(upload->status(), 3);
    QVERIFY(!folder->findEntry(QStringLiteral("big.bin")));
    QCOMPARE(folder->snapshot()->files(), filesBefore);
    QVERIFY(fx.session.emu.tree(fx.session.user, folder->cloudPath()).isEmpty());
    QCOMPARE(SyncFixture::diskTree(folder->localPath()), QStringList{"big.bin"});
    delete upload;
    fx.session.emu.clearFaults();
}


void TestSyncRequests::stopOfQueuedNewFilesLogsNoLinePerFile()
{
    // A stop (the tray's Exit among them) abandons every queued upload of a
    // file the cloud has not got yet, in one database batch: each entry
    // leaves the snapshot and its row goes. After a folder of a few thousand
    // new files was added, the program wrote two log lines for every row
    // removed, and Exit waited seconds for a terminal to take them in.
    SyncFolder* folder = plainFolder(QStringLiteral("Queued"));
    // Also the limit for the log: one line per file would make at least 40, so fewer than 40 lines
    // show that the rows were not removed and logged one by one.
    const int queued = 40;
    QStringList names;
    QList<SyncRequestUpload*> uploads;
    for (int i = 0; i < queued; ++i) {
        names << QStringLiteral("new%1.txt").arg(i);
        QVERIFY(SyncFixture::writeFile(fx.localPath(folder, names.last()), names.last().toUtf8()));
        // Built but not executed, as in a queue that has not got to them. The constructor alone
        // makes the entry that the stop must clear away.
        uploads << new SyncRequestUpload(fx.client.get(), folder, names.last(), nullptr, QString(), false,
                                         nullptr);
    }
    // Taken after the requests were built, so it already includes their 40 files. The check below
    // therefore expects 40 less, not the same number.
    const qint64 filesBefore = folder->snapshot()->files();
    QStringList loggedLines;
    {
        CapturedLines logged;
        {
            // The inner block ends the batch before the lines are read. The rows go when the batch
            // closes, and reading inside the block would miss what that step logs.
            DatabaseBatch stop;
            for (SyncRequestUpload* upload : qAsConst(uploads))
                upload->abortWithError(SyncRequest::NoError);
        }
        loggedLines = CapturedLines::all();
    }
    QVERIFY2(loggedLines.size() < queued,
             qPrintable(QStringLiteral("%1 lines for %2 files").arg(loggedLines.size()).arg(queued)));
    // The folder's rows went in a few statements, each timed as every row
    // removal is: its start and its length.
    const int starts = loggedLines.filter(QRegularExpression("^deleteFromTable start:  \"\\d{4}-")).size();
    QVERIFY2(starts >= 1, qPrintable(loggedLines.join('\n')));
    // Each statement logs a start and a length, so the two counts have to match. With at least one
    // start demanded above, an empty log cannot pass for a good result.
    QCOMPARE(loggedLines.filter(QRegularExpression("^deleteFromTable diff:  \"\\d+\"$")).size(), starts);
    // Abandoned as on a lost connection: the files stay on the disk for the
    // next run, with no entry and no row claiming they were synced.
    for (const QString& name : qAsConst(names))
        QVERIFY(!folder->findEntry(name));
    QCOMPARE(folder->snapshot()->files(), filesBefore - queued);
    QCOMPARE(fx.databaseRows(), QStringList());
    // The tree is read after the stop: 40 files were written and 40 must still be there, since
    // abandoning an upload is no reason to delete anything.
    QCOMPARE(SyncFixture::diskTree(folder->localPath()).size(), queued);
    qDeleteAll(uploads);
}

void TestSyncRequests::uploadDroppedWhileSteppingAside()
{
    // Another device's version is announced while the upload's segment is
    // on its way: the upload stops and leaves the keeping of both versions
    // for the next turn of the event loop. Before that turn the controller
    // drops the request (its folder goes, the run stops), which cancels it
    // silently and counts it as ended. The dropped request must then report
    // nothing: a failure from it was counted a second time.
    SyncFolder* folder = plainFolder(QStringLiteral("Aside"));
    const QByteArray mine = SyncFixture::bytes(50000);
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, QStringLiteral("big.bin")), mine));
    // The emulator counts on from test to test, so the number so far is kept and the wait below
    // asks for more than that, not for a fixed value.
    const int segments = fx.session.emu.requestCount(QStringLiteral("uploadSegment"));
    // The segment is received but not answered. The upload is then certainly in the middle of its
    // transfer when the other version is announced.
    fx.session.emu.withholdNext(QStringLiteral("uploadSegment"), 1);
    auto* upload = new SyncRequestUpload(fx.client.get(), folder, QStringLiteral("big.bin"), nullptr,
                                         QString(), false, nullptr);
    QSignalSpy failed(upload, &SyncRequest::syncRequestFailed);
    QSignalSpy completed(upload, &SyncRequest::syncRequestComplete);
    QVERIFY(upload->execute());
    QTRY_VERIFY_WITH_TIMEOUT(fx.session.emu.requestCount(QStringLiteral("uploadSegment")) > segments, 10000);
    QVERIFY(upload->usesUploadManager());

    // A checksum of other bytes than those being sent. With the checksum of the upload itself, the
    // announced version could be taken for the upload's own result.
    const QString theirs = QString::fromLatin1(
        QCryptographicHash::hash("stored by the other device", QCryptographicHash::Md5).toHex());
    // True says that the upload takes the stepping aside on itself. The abort has to follow at
    // once: any wait between the two would let the queued turn run and the case would be lost.
    QVERIFY(upload->stepAsideFor(SyncRequestUpload::CloudVersion{ QStringLiteral("their-id"),
                                                                  QStringLiteral("big.bin"), theirs, false }));
    upload->abortWithError(SyncRequest::NoError);
    // Now the event loop turns, and the step left for the next turn would run here if the abort
    // had not withdrawn it.
    QTest::qWait(300);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(completed.count(), 0);
    QCOMPARE(SyncFixture::diskTree(folder->localPath()), QStringList{"big.bin"});
    // Neither renamed nor overwritten: the dropped request must not begin keeping both versions
    // either, as nobody would follow its work to the end.
    QCOMPARE(SyncFixture::readFile(fx.localPath(folder, QStringLiteral("big.bin"))), mine);
    delete upload;
    fx.session.emu.clearFaults();
}

void TestSyncRequests::uploadWhoseFolderTookAnotherName_data()
{
    QTest::addColumn<bool>("known");
    QTest::newRow("new file") << false;
    QTest::newRow("known file") << true;
}

void TestSyncRequests::uploadWhoseFolderTookAnotherName()
{
    // The folder above the file takes another name while the upload waits
    // for its check of the cloud. The upload fails as not found; the file's
    // entry must not stay marked as on its way, or no later look at the
    // folder takes the file up again: a new file's entry goes (the file is
    // new at the next look), a known file's is the last synced state again.
    QFETCH(bool, known);
    SyncFolder* folder = plainFolder(QStringLiteral("Renamed"));
    QuorvelEmulator& emu = fx.session.emu;
    const QString subCloud = folder->cloudPath() + QStringLiteral("/Sub");
    // The entry carries the id of the cloud folder just made. The upload needs it to ask the cloud
    // about the folder before it sends the file.
    SnapshotEntry* sub = SyncFixture::folderEntry(folder, QStringLiteral("Sub"), emu.makeFolder(fx.session.user, subCloud));
    const QByteArray content = SyncFixture::bytes(3000);
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, QStringLiteral("Sub/f.txt")), content));
    if (known) {
        emu.putFile(fx.session.user, subCloud + QStringLiteral("/f.txt"), "the synced version");
        // Describes the last synchronised state: 18 bytes, the length of "the synced version",
        // with the document's id and checksum and state 3. The local file has other content, so
        // the upload is a real update.
        SnapshotEntry* entry = folder->snapshot()->addFilePath(QStringLiteral("Sub/f.txt"), 18, QDateTime());
        SnapshotEntry::storeCloudId(entry, cloudId(subCloud + QStringLiteral("/f.txt")));
        entry->setMainChecksum(emu.fileMd5(fx.session.user, subCloud + QStringLiteral("/f.txt")));
        entry->setState(3);
    }
    // Counted before the upload is built. A new file raises the number by one until its entry
    // goes, a known file does not change it, so both rows must end at this value.
    const qint64 filesBefore = folder->snapshot()->files();

    // The check of the cloud is answered after one second. The folder is renamed within that time,
    // between the start of the upload and its first use of the local path.
    emu.delayNext(QStringLiteral("queryFolder"), 1, 1000);
    auto* upload = new SyncRequestUpload(fx.client.get(), folder, QStringLiteral("Sub/f.txt"), nullptr, QString(),
                                         known, sub);
    QSignalSpy failed(upload, &SyncRequest::syncRequestFailed);
    QVERIFY(upload->execute());
    SnapshotEntry* entry = folder->findEntry(QStringLiteral("Sub/f.txt"));
    QVERIFY(entry);
    // 2 marks the item as being transferred. This is the mark that must not be left behind when
    // the upload fails.
    QCOMPARE(entry->state(), 2);
    QVERIFY(QDir(folder->localPath()).rename(QStringLiteral("Sub"), QStringLiteral("Other")));
    // The snapshot follows the disk by hand here. The entry of the file hangs below sub, so from
    // now on it is found as Other/f.txt, while the request was built with the path Sub/f.txt.
    sub->setName(QStringLiteral("Other"));
    sub->setIname(QStringLiteral("Other"));

    QVERIFY(failed.wait(30000));
    QCOMPARE(upload->errorCode(), SyncRequest::NotFound);
    SnapshotEntry* left = folder->findEntry(QStringLiteral("Other/f.txt"));
    if (known) {
        // The same object, not a fresh entry: what was known about the synchronised version, its
        // id among it, must survive the failed update.
        QCOMPARE(left, entry);
        QCOMPARE(left->state(), 3);
        QCOMPARE(left->iname(), QStringLiteral("f.txt"));
    } else {
        QVERIFY(!left);
    }
    QCOMPARE(folder->snapshot()->files(), filesBefore);
    // The cloud is as before: the old bytes for a known file, and nothing under that path for a
    // new one.
    QCOMPARE(emu.fileContent(fx.session.user, subCloud + QStringLiteral("/f.txt")),
             known ? QByteArray("the synced version") : QByteArray());
    QCOMPARE(SyncFixture::readFile(fx.localPath(folder, QStringLiteral("Other/f.txt"))), content);
    delete upload;
    emu.clearFaults();
}

SyncFolder* TestSyncRequests::followedFolder(const QString& sharedPath, const QStringList& subfolders,
                                             const QString& access)
{
    QuorvelEmulator& emu = fx.session.emu;
    const QString bob = QStringLiteral("bob");
    // The emulator keeps its accounts from test to test, so bob is added once and found again by
    // the later tests that follow a share of his.
    if (emu.userId(bob).isEmpty())
        emu.addAccount(bob, QStringLiteral("pw of bob"));
    emu.makeFolder(bob, sharedPath);
    for (const QString& sub : subfolders)
        emu.makeFolder(bob, sharedPath + "/" + sub);
    const QString name = sharedPath.section(QLatin1Char('/'), -1);
    const QString share = emu.createWebShare(bob, sharedPath, name, access);
    const QString favorite = emu.followWebShare(fx.session.user, share);
    // The share could not be followed. Callers check for null before they use the folder.
    if (favorite.isEmpty())
        return nullptr;
    // The folder gets the favourite as its cloud path and not bob's path. Tests that look into the
    // cloud therefore have to name bob and his path themselves.
    auto* folder = new SyncFolder(fx.localTree->filePath(name), name, favorite, SyncFolder::CreateFavorite);
    // Handed to the fixture at once, so cleanup takes care of this folder as it does of those made
    // by addFolder.
    fx.folders << folder;
    QDir().mkpath(folder->localPath());
    folder->insertIntoDB();
    // The root and the subfolders below get the ids from bob's tree. Without a cloud id a parent
    // makes an upload into it end with ParentIdMissing, as uploadPreconditions shows.
    SyncFixture::bindRoot(folder, emu.folderId(bob, sharedPath));
    for (const QString& sub : subfolders) {
        SyncFixture::folderEntry(folder, sub, emu.folderId(bob, sharedPath + "/" + sub));
        QDir(folder->localPath()).mkpath(sub);
    }
    return folder;
}

void TestSyncRequests::uploadIntoFollowedShareSubfolder()
{
    QuorvelEmulator& emu = fx.session.emu;
    SyncFolder* folder = followedFolder(QStringLiteral("vmos://Shared"), {"Photos", "Photos/2012"});
    QVERIFY(folder);
    QCOMPARE(folder->folderType(), 2);
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, QStringLiteral("Photos/2012/a.jpg")), SyncFixture::bytes(5000)));
    // The followed share's upload skips the checks of the user's own drive.
    emu.fillQuota(fx.session.user, QStringLiteral("vmos"));

    // No parent entry is passed. The request has to find Photos/2012 through its path.
    auto* upload = new SyncRequestUpload(fx.client.get(), folder, QStringLiteral("Photos/2012/a.jpg"),
                                         nullptr, QString(), false, nullptr);
    const Outcome outcome = run(upload);
    // Restored before the first check, because a failing check leaves the function and the full
    // drive would spoil later tests. The value is 10 GiB; the qint64 at the front keeps the
    // product from overflowing an int.
    emu.setQuota(fx.session.user, QStringLiteral("vmos"), qint64(10) * 1024 * 1024 * 1024);
    QVERIFY(outcome.executed);
    QCOMPARE(outcome.completed, 1);
    QCOMPARE(emu.fileContent(QStringLiteral("bob"), QStringLiteral("vmos://Shared/Photos/2012/a.jpg")),
             SyncFixture::bytes(5000));
    QByteArray header;
    // The names are compared in lower case since HTTP header names have no fixed case. The value
    // must be the folder inside the share, without the name of the file and without the share's
    // own name.
    for (const auto& pair : fx.session.lastRequest(QStringLiteral("uploadToFavorite")).headers) {
        if (pair.first.toLower() == "relative_path")
            header = pair.second;
    }
    QCOMPARE(header, QByteArray("Photos/2012"));
    delete upload;
}

void TestSyncRequests::uploadProgressAndEmptyAnswer()
{
    SyncFolder* folder = plainFolder();
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, QStringLiteral("p.txt")), SyncFixture::bytes(100)));
    // The service answers the upload without saying what it stored.
    fx.session.emu.failNext(QStringLiteral("upload"), 1, 200, QString(), "<nothing/>");
    auto* upload = new SyncRequestUpload(fx.client.get(), folder, QStringLiteral("p.txt"), nullptr, QString(),
                                         false, nullptr);
    QCOMPARE(upload->size(), qint64(100));
    QSignalSpy progress(upload, &SyncRequest::progress);
    // The progress is fed in by hand before execute, so the numbers are exact and do not depend on
    // how the transfer is cut up.
    upload->onUploadProgress(40, 100);
    upload->onUploadProgress(0, 100);
    // A report of 0 after 40 does not take the progress back; the amount done stays at 40.
    QCOMPARE(upload->completed(), qint64(40));
    upload->onUploadProgress(500, 600);
    // The transfer may count more bytes than the file has. The request limits its own amount to
    // the 100 bytes of the file, while the signal below passes on 500 of 600 unchanged.
    QCOMPARE(upload->completed(), qint64(100));
    QCOMPARE(progress.last().at(1).toLongLong(), 500);
    QCOMPARE(progress.last().at(2).toLongLong(), 600);

    const Outcome outcome = run(upload);
    QVERIFY(outcome.executed);
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(outcome.code, SyncRequest::GeneralError);
    // The new entry is not left taken: it is gone, and so is any row.
    QVERIFY(!folder->findEntry(QStringLiteral("p.txt")));
    QVERIFY(fx.databaseRows().isEmpty());
    delete upload;
}

void TestSyncRequests::uploadPreconditions_data()
{
    // The rows name a state, and the test brings it about for that row alone. Each state has to be
    // found before anything is sent, as a refusal from execute.
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("expected");
    QTest::newRow("drive full") << "full" << int(SyncRequest::DriveFull);
    QTest::newRow("drive write-locked") << "locked" << int(SyncRequest::DriveWriteLocked);
    QTest::newRow("parent without cloud id") << "createme" << int(SyncRequest::ParentIdMissing);
    // The entry is made with its parents, which have no cloud id yet.
    QTest::newRow("parent folder never synchronised") << "noparent" << int(SyncRequest::ParentIdMissing);
    QTest::newRow("name leaves the folder") << "dotdot" << int(SyncRequest::GeneralError);
}

void TestSyncRequests::uploadPreconditions()
{
    QFETCH(QString, condition);
    QFETCH(int, expected);
    SyncFolder* folder = plainFolder();
    QString path = QStringLiteral("sub/f.txt");
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, path), "x"));
    SnapshotEntry* sub = folder->snapshot()->addFolderPath(QStringLiteral("sub"));
    // For the other rows the subfolder gets the id of the root, a real folder in the cloud. The
    // missing id is then the reason for a refusal in its own row only.
    sub->setFolderId(condition == QLatin1String("createme") ? QStringLiteral("createme")
                                                              : folder->snapshot()->folderId());
    CloudDrive* drive = folder->cloudDrive();
    QVERIFY(drive);
    // The drive outlives this folder's test row, so its size is kept to be put back after the run.
    const qint64 used = drive->currentSize();
    if (condition == QLatin1String("full"))
        drive->setCurrentSize(drive->quotaLimit() + 1);
    if (condition == QLatin1String("locked"))
        drive->setWriteLocked(true);
    if (condition == QLatin1String("noparent"))
        path = QStringLiteral("nowhere/f.txt");
    if (condition == QLatin1String("dotdot"))
        path = QStringLiteral("../outside.txt");
    fx.session.emu.clearRequests();
    auto* upload = new SyncRequestUpload(fx.client.get(), folder, path, nullptr, QString(), false, nullptr);
    const Outcome outcome = run(upload);
    // The drive is put right before the checks. A check that fails returns at once, and a full or
    // locked drive would make later uploads fail for the wrong reason.
    drive->setCurrentSize(used);
    drive->setWriteLocked(false);
    QVERIFY(!outcome.executed);
    // A refusal is told by the false from execute and the error code, without a signal. A
    // controller that counted both would book the same request twice.
    QCOMPARE(outcome.failed, 0);
    QCOMPARE(int(outcome.code), expected);
    QCOMPARE(fx.session.emu.requestCount(QStringLiteral("upload")), 0);
    // The entry that the constructor made is gone after the refusal as well, so the file is looked
    // at afresh in the next run.
    QVERIFY(!folder->findEntry(path));
    delete upload;
}

// ---------------------------------------------------------------------------
// Downloads

void TestSyncRequests::downloadThroughStaging()
{
    SyncFolder* folder = plainFolder();
    const QByteArray content = SyncFixture::bytes(70000);
    const QString cloudPath = folder->cloudPath() + QStringLiteral("/Sub/d.bin");
    fx.session.emu.putFile(fx.session.user, cloudPath, content);
    SyncFixture::folderEntry(folder, QStringLiteral("Sub"),
                             fx.session.emu.folderId(fx.session.user, folder->cloudPath() + "/Sub"));
    QDir().mkpath(fx.localPath(folder, QStringLiteral("Sub")));
    // The folder counts a download from the moment the request is built until it ends. The count
    // is compared with this number before, during and after the transfer.
    const int downloadsBefore = folder->downloadCount();

    // 600 ms in which the entry can be looked at in the middle of the transfer. That is also why
    // this test does not use run, which returns when everything is over.
    fx.session.emu.delayNext(QStringLiteral("download"), 1, 600);
    auto* download = new SyncRequestDownload(
        fx.client.get(), folder, QStringLiteral("Sub/d.bin"), nullptr, content.size(), QDateTime(),
        QDateTime::currentDateTimeUtc(), fx.session.emu.folderId(fx.session.user, folder->cloudPath() + "/Sub"),
        cloudId(cloudPath), fx.session.emu.fileMd5(fx.session.user, cloudPath), 1, nullptr, false);
    QCOMPARE(folder->downloadCount(), downloadsBefore + 1);
    QSignalSpy done(download, &SyncRequest::syncRequestComplete);
    QVERIFY(download->execute());
    SnapshotEntry* entry = folder->findEntry(QStringLiteral("Sub/d.bin"));
    QVERIFY(entry);
    QCOMPARE(entry->state(), 2);
    // During the transfer the entry is found under its real path, but iname carries the staging
    // suffix, since the bytes are being written to a file of that name beside the target.
    QVERIFY(entry->iname().endsWith(SyncRequestDownload::stagingSuffix));
    QVERIFY(done.wait(30000));
    QCOMPARE(folder->downloadCount(), downloadsBefore);
    QCOMPARE(SyncFixture::readFile(fx.localPath(folder, QStringLiteral("Sub/d.bin"))), content);
    // The tree lists no staging file, so it was renamed and not copied. The parentheses around the
    // list are needed because the preprocessor would take its comma as one between macro
    // arguments.
    QCOMPARE(SyncFixture::diskTree(folder->localPath()), (QStringList{"Sub/", "Sub/d.bin"}));
    QCOMPARE(entry->iname(), QStringLiteral("d.bin"));
    QCOMPARE(entry->state(), 3);
    QCOMPARE(entry->documentId(), cloudId(cloudPath));
    QCOMPARE(entry->checksum(), fx.session.emu.fileMd5(fx.session.user, cloudPath));
    QCOMPARE(fx.databaseRows(), (QStringList{"d:d.bin", "f:Sub"}));
    delete download;
}

void TestSyncRequests::downloadNeverReplacesAFileWrittenAfterItsCheck()
{
    // The check just before the rename moves a changed file aside; the user
    // saves the file again in that moment, under its name. That new version
    // is judged in turn (here: kept aside as well), never replaced unseen.
    SyncFolder* folder = plainFolder();
    const QByteArray content("the cloud's version");
    const QString target = fx.localPath(folder, QStringLiteral("f.txt"));
    SyncRequestDownload* download = startSlowDownload(folder, content);
    QVERIFY(download);
    QSignalSpy done(download, &SyncRequest::syncRequestComplete);
    // Saved on the disk while the download runs.
    QVERIFY(SyncFixture::writeFile(target, "changed on the disk"));
    QuorvelDownloadRequest* transfer = runningTransfer();
    QVERIFY(transfer);
    int checks = 0;
    // This takes the place of the comparison with the last sync. True lets the replace go on and
    // false stops it. First call: the changed file goes to .aside1 and the new save appears under
    // the name. Second call: that save goes to .aside2, and the name is free. The counter is
    // captured by reference, so it has to outlive the transfer.
    transfer->setBeforeReplace([&checks](const QString& path) {
        ++checks;
        // With no file under the name there is nothing to protect, and the download may take it.
        if (!QFileInfo::exists(path))
            return true;
        if (!QFile::rename(path, path + QStringLiteral(".aside%1").arg(checks)))
            return false;
        if (checks == 1)
            SyncFixture::writeFile(path, "saved again in that moment");
        return true;
    });
    QVERIFY(done.wait(30000));
    QCOMPARE(SyncFixture::readFile(target), content);
    QCOMPARE(SyncFixture::readFile(target + QStringLiteral(".aside1")), QByteArray("changed on the disk"));
    QCOMPARE(SyncFixture::readFile(target + QStringLiteral(".aside2")), QByteArray("saved again in that moment"));
    // Two and not one: finding a file again after the first check has to lead to a second check.
    // Two and not more: once the name is free the download takes it.
    QCOMPARE(checks, 2);
    delete download;
}

void TestSyncRequests::downloadNeverReplacesAFileWrittenInPlaceAfterItsCheck_data()
{
    // The row without an append is the counterpart: it shows that the second look after the swap
    // does not keep aside a file that nobody changed.
    QTest::addColumn<bool>("writtenAfterTheCheck");
    QTest::newRow("left as the check saw it") << false;
    QTest::newRow("appended to after the check") << true;
}

void TestSyncRequests::downloadNeverReplacesAFileWrittenInPlaceAfterItsCheck()
{
    // The check finds the file as the last sync saw it; a program appends
    // to it before the download takes the name. The file that held the name
    // is looked at again after the swap: only the version the check judged
    // may go, the appended one is judged in turn (here: kept aside).
    QFETCH(bool, writtenAfterTheCheck);
    SyncFolder* folder = plainFolder();
    const QByteArray content("the cloud's version");
    QString target;
    SyncRequestDownload* download = startOverTheLastSync(folder, content, &target);
    QVERIFY(download);
    QSignalSpy done(download, &SyncRequest::syncRequestComplete);
    QuorvelDownloadRequest* transfer = runningTransfer();
    QVERIFY(transfer);
    int checks = 0;
    transfer->setBeforeReplace([&checks, writtenAfterTheCheck](const QString& path) {
        ++checks;
        if (checks == 1) {
            // Judged unchanged; the append comes right after the judgement.
            if (writtenAfterTheCheck) {
                // The file object ends with this block, which closes the file. The appended bytes
                // are then on the disk before the check returns and the swap begins.
                QFile file(path);
                if (!file.open(QIODevice::Append) || file.write(" and an append") < 0)
                    return false;
            }
            return true;
        }
        // The second call, which comes only for a version that the first did not judge. It keeps
        // the file, so the appended text can be read below.
        return QFile::rename(path, path + QStringLiteral(".aside"));
    });
    QVERIFY(done.wait(30000));
    QCOMPARE(SyncFixture::readFile(target), content);
    // Hidden files are listed too, so a staging file or a swapped-out file left behind would show
    // up in the comparison.
    const QStringList left = QDir(folder->localPath()).entryList(QDir::Files | QDir::Hidden);
    if (writtenAfterTheCheck) {
        QCOMPARE(checks, 2);
        QCOMPARE(SyncFixture::readFile(target + QStringLiteral(".aside")),
                 QByteArray("the last sync's version and an append"));
        QCOMPARE(left, QStringList({ QStringLiteral("f.txt"), QStringLiteral("f.txt.aside") }));
    } else {
        QCOMPARE(checks, 1);
        QCOMPARE(left, QStringList({ QStringLiteral("f.txt") }));
    }
    delete download;
}

void TestSyncRequests::downloadLeavesAFileAProgramHoldsForWriting_data()
{
    // The open mode goes through the table as an int and is turned back into an OpenMode by the
    // test. The deciding difference between the rows is whether the handle can write.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("held for reading") << int(QIODevice::ReadOnly) << true;
    QTest::newRow("held for reading and writing") << int(QIODevice::ReadWrite) << false;
    QTest::newRow("held for appending") << int(QIODevice::Append) << false;
}

void TestSyncRequests::downloadLeavesAFileAProgramHoldsForWriting()
{
    // The file is what the last sync saw, and a program has it open. One
    // that only reads keeps reading the old file after the replace. One
    // that may write would write on into the removed file: the file stays,
    // the download fails (to come again), and what the program writes
    // then is in the file under its name.
    QFETCH(int, mode);
    QFETCH(bool, replaced);
    SyncFolder* folder = plainFolder();
    const QByteArray content("the cloud's version");
    QString target;
    SyncRequestDownload* download = startOverTheLastSync(folder, content, &target);
    QVERIFY(download);
    QSignalSpy done(download, &SyncRequest::syncRequestComplete);
    QSignalSpy failed(download, &SyncRequest::syncRequestFailed);
    QFile program(target);
    // Opened while the download is still held back by its delay, so the program has the file in
    // its hands before the replace is tried.
    QVERIFY(program.open(QIODevice::OpenMode(mode)));
    QuorvelDownloadRequest* transfer = runningTransfer();
    QVERIFY(transfer);
    // Judged as the last sync saw it.
    transfer->setBeforeReplace([](const QString&) { return true; });
    // Either end is accepted here, since it depends on the row. The line below then tells which
    // one it has to be.
    QVERIFY(QTest::qWaitFor([&]() { return !done.isEmpty() || !failed.isEmpty(); }, 30000));
    QCOMPARE(done.count(), replaced ? 1 : 0);
    QCOMPARE(SyncFixture::readFile(target), replaced ? content : QByteArray("the last sync's version"));
    if (!replaced) {
        // A file opened for reading and writing starts at position 0, so without this the save
        // would overwrite the beginning instead of following the old text.
        QVERIFY(program.seek(program.size()));
        QVERIFY(program.write(" and the program's save") > 0);
        // Brings the bytes from the buffer of the QFile to the disk. The next line reads the file
        // by its name, through another handle, and finds them only if the name still belongs to
        // the file that the program has open.
        QVERIFY(program.flush());
        QCOMPARE(SyncFixture::readFile(target), QByteArray("the last sync's version and the program's save"));
    }
    program.close();
    // No staging file is left either way.
    QCOMPARE(QDir(folder->localPath()).entryList(QDir::Files | QDir::Hidden), QStringList({ QStringLiteral("f.txt") }));
    delete download;
}

// The counterpart of uploadAbortOfNewFile: a silent stop of a file that is new on this side has to
// leave no trace on the disk, in the snapshot or in the database, and the folder's download count
// has to come down again.
void TestSyncRequests::downloadAbort()
{
    SyncFolder* folder = plainFolder();
    const QString cloudPath = folder->cloudPath() + QStringLiteral("/held.bin");
    fx.session.emu.putFile(fx.session.user, cloudPath, SyncFixture::bytes(9000));
    // Both operations are held back, so the download cannot finish before the abort whichever of
    // them it sends.
    fx.session.emu.withholdNext(QStringLiteral("download"), 1);
    fx.session.emu.withholdNext(QStringLiteral("getAppendStreams"), 1);
    const int downloadsBefore = folder->downloadCount();
    auto* download = new SyncRequestDownload(
        fx.client.get(), folder, QStringLiteral("held.bin"), nullptr, 9000, QDateTime(), QDateTime(),
        folder->snapshot()->folderId(), cloudId(cloudPath), fx.session.emu.fileMd5(fx.session.user, cloudPath), 1,
        nullptr, false);
    QSignalSpy failed(download, &SyncRequest::syncRequestFailed);
    QVERIFY(download->execute());
    QTest::qWait(200);
    download->abortWithError(SyncRequest::NoError);
    QTest::qWait(200);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(folder->downloadCount(), downloadsBefore);
    QVERIFY(!folder->findEntry(QStringLiteral("held.bin")));
    // Covers the staging file as well: the folder was empty before and has to be empty again.
    QVERIFY(SyncFixture::diskTree(folder->localPath()).isEmpty());
    QVERIFY(fx.databaseRows().isEmpty());
    delete download;
    fx.session.emu.clearFaults();
}

void TestSyncRequests::downloadRenameFails()
{
    // An update of a synchronised file whose place is taken by a non-empty
    // folder while it downloads: the staging file cannot take the name.
    SyncFolder* folder = plainFolder();
    const QString cloudPath = folder->cloudPath() + QStringLiteral("/r.txt");
    fx.session.emu.putFile(fx.session.user, cloudPath, "new content");
    // An entry as after an earlier sync, with the 3 bytes of "old". Its checksum is a plain word
    // that no real checksum can equal, so any update of it would be noticed at the end.
    SnapshotEntry* entry = folder->snapshot()->addFilePath(QStringLiteral("r.txt"), 3, QDateTime::currentDateTime());
    entry->setIname(QStringLiteral("r.txt"));
    entry->setFolderId(folder->snapshot()->folderId());
    SnapshotEntry::storeCloudId(entry, cloudId(cloudPath));
    entry->setChecksum(QStringLiteral("old"));
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, QStringLiteral("r.txt")), "old"));

    fx.session.emu.delayNext(QStringLiteral("download"), 1, 800);
    // The size of 11 is the length of "new content", and the checksum comes from the emulator. The
    // transfer itself is correct and only the taking of the name can go wrong.
    auto* download = new SyncRequestDownload(
        fx.client.get(), folder, QStringLiteral("r.txt"), nullptr, 11, QDateTime(), QDateTime(),
        folder->snapshot()->folderId(), cloudId(cloudPath), fx.session.emu.fileMd5(fx.session.user, cloudPath), 1,
        nullptr, false);
    QSignalSpy done(download, &SyncRequest::syncRequestComplete);
    QSignalSpy failed(download, &SyncRequest::syncRequestFailed);
    QVERIFY(download->execute());
    // The file makes way for a folder of the same name during the 800 ms delay. The file inside it
    // is what must survive: a replace that cleared the place first would destroy it.
    QFile::remove(fx.localPath(folder, QStringLiteral("r.txt")));
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, QStringLiteral("r.txt/keep.txt")), "user data"));
    QTRY_VERIFY_WITH_TIMEOUT(done.count() + failed.count() > 0, 30000);
    QCOMPARE(SyncFixture::readFile(fx.localPath(folder, QStringLiteral("r.txt/keep.txt"))), QByteArray("user data"));
    for (const QString& item : SyncFixture::diskTree(folder->localPath()))
        QVERIFY2(!item.contains(QStringLiteral(".parts_downloading_qvs")), qPrintable(item));
    // Nothing recorded as synchronised.
    QCOMPARE(entry->checksum(), QStringLiteral("old"));
    // The request completes; the folder is taken up again later.
    QCOMPARE(done.count(), 1);
    QCOMPARE(failed.count(), 0);
    QVERIFY(folder->syncNotCompleted());
    QCOMPARE(entry->iname(), QStringLiteral("r.txt"));
    delete download;
}

void TestSyncRequests::downloadTargetFolderMissing()
{
    SyncFolder* folder = plainFolder();
    const QString cloudPath = folder->cloudPath() + QStringLiteral("/Gone/x.txt");
    fx.session.emu.putFile(fx.session.user, cloudPath, "x");
    // Cloud and snapshot both know the folder Gone, but it is not made on the disk. The request
    // has to notice this before it asks the service for anything.
    SyncFixture::folderEntry(folder, QStringLiteral("Gone"),
                             fx.session.emu.folderId(fx.session.user, folder->cloudPath() + "/Gone"));
    fx.session.emu.clearRequests();
    auto* download = new SyncRequestDownload(
        fx.client.get(), folder, QStringLiteral("Gone/x.txt"), nullptr, 1, QDateTime(), QDateTime(),
        QString(), cloudId(cloudPath), QString(), 1, nullptr, false);
    const Outcome outcome = run(download);
    QVERIFY(!outcome.executed);
    QCOMPARE(outcome.code, SyncRequest::NotFound);
    QCOMPARE(fx.session.emu.requestCount(QStringLiteral("download")), 0);
    // The entry made by the constructor is taken back, so a refused download does not look like a
    // file that exists here.
    QVERIFY(!folder->findEntry(QStringLiteral("Gone/x.txt")));
    delete download;
}

void TestSyncRequests::requestFreedWhileRunning()
{
    // The controller frees a request whose transfer still runs: the transfer
    // request goes with it, once, and the manager forgets it.
    SyncFolder* folder = plainFolder();
    const QString cloudPath = folder->cloudPath() + QStringLiteral("/slow.bin");
    fx.session.emu.putFile(fx.session.user, cloudPath, SyncFixture::bytes(4000));
    // Without an answer the transfer stays in the manager until the request is deleted, so the
    // deletion surely meets a running one.
    fx.session.emu.withholdNext(QStringLiteral("download"), 1);
    auto* download = new SyncRequestDownload(
        fx.client.get(), folder, QStringLiteral("slow.bin"), nullptr, 4000, QDateTime(), QDateTime(),
        folder->snapshot()->folderId(), cloudId(cloudPath), fx.session.emu.fileMd5(fx.session.user, cloudPath), 1,
        nullptr, false);
    QVERIFY(download->execute());
    // The transfer reaches the manager some time after execute. Waiting for it first makes the 0
    // below mean that it was removed, not that it had yet to arrive.
    QTRY_COMPARE_WITH_TIMEOUT(DownloadManager::getInstance()->requestCount(), 1, 10000);
    // Deleted without an abort before it. The destructor alone has to withdraw the transfer.
    delete download;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE_WITH_TIMEOUT(DownloadManager::getInstance()->requestCount(), 0, 10000);
    fx.session.emu.clearFaults();
}

void TestSyncRequests::downloadCorrupted_data()
{
    // The two ways a download can take: an ordinary folder goes through the download manager and a
    // followed share through the API client. Each has to compare the checksum, so each gets its
    // own row.
    QTest::addColumn<bool>("followed");
    QTest::newRow("own folder, download manager") << false;
    QTest::newRow("followed share, API client") << true;
}

void TestSyncRequests::downloadCorrupted()
{
    // A byte changed on the way: the update is not taken, the old file and
    // its entry stay as they were.
    QFETCH(bool, followed);
    QuorvelEmulator& emu = fx.session.emu;
    SyncFolder* folder = followed ? followedFolder(QStringLiteral("vmos://Flipped"), {})
                                  : plainFolder(QStringLiteral("Flipped"));
    QVERIFY(folder);
    const QString owner = followed ? QStringLiteral("bob") : fx.session.user;
    // The cloud path of a followed folder is the favourite and not a path in bob's drive, so the
    // path for the emulator is written out in that case.
    const QString cloudPath = (followed ? QStringLiteral("vmos://Flipped") : folder->cloudPath())
                              + QStringLiteral("/f.bin");
    const QByteArray content = SyncFixture::bytes(30000, 'k');
    const QString documentId = emu.putFile(owner, cloudPath, content);
    // The earlier state, with 3 bytes and a made-up checksum. A test that began without an entry
    // could not show that a damaged update leaves the old one alone.
    SnapshotEntry* entry = folder->snapshot()->addFilePath(QStringLiteral("f.bin"), 3, QDateTime::currentDateTime());
    entry->setIname(QStringLiteral("f.bin"));
    entry->setChecksum(QStringLiteral("old checksum"));
    entry->setFolderId(folder->snapshot()->folderId());
    SnapshotEntry::storeCloudId(entry, documentId);
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, QStringLiteral("f.bin")), "old"));

    // The fault has to be set on the operation that this row uses; set on the other, it would wait
    // for a call that does not come and the download would succeed.
    emu.corruptNext(followed ? QStringLiteral("downloadFromFavorite") : QStringLiteral("download"), 1);
    auto* download = new SyncRequestDownload(fx.client.get(), folder, QStringLiteral("f.bin"), nullptr,
                                             content.size(), QDateTime(), QDateTime(),
                                             folder->snapshot()->folderId(), documentId,
                                             emu.fileMd5(owner, cloudPath), 1, nullptr, false);
    const Outcome outcome = run(download);
    QVERIFY(outcome.executed);
    QCOMPARE(outcome.completed, 0);
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(SyncFixture::readFile(fx.localPath(folder, QStringLiteral("f.bin"))), QByteArray("old"));
    // The damaged bytes were written to a staging file, and this shows that it was removed again.
    QCOMPARE(SyncFixture::diskTree(folder->localPath()), QStringList{"f.bin"});
    QCOMPARE(folder->findEntry(QStringLiteral("f.bin")), entry);
    QCOMPARE(entry->checksum(), QStringLiteral("old checksum"));
    QCOMPARE(entry->iname(), QStringLiteral("f.bin"));
    delete download;
}

// ---------------------------------------------------------------------------
// Removals and renames

void TestSyncRequests::removeRequests_data()
{
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<bool>("goneAlready");
    QTest::addColumn<int>("expected");
    QTest::newRow("file") << false << false << int(SyncRequest::NoError);
    QTest::newRow("file, document not found") << false << true << int(SyncRequest::FileNotFound);
    QTest::newRow("folder") << true << false << int(SyncRequest::NoError);
    QTest::newRow("folder, not found") << true << true << int(SyncRequest::NotFound);
}

// Removes an item that is already deleted here from the cloud. Whether the service deletes it or
// says it is gone, the goal is reached, so the entry and its row go in both cases; only the signal
// and the code differ.
void TestSyncRequests::removeRequests()
{
    QFETCH(bool, isFolder);
    QFETCH(bool, goneAlready);
    QFETCH(int, expected);
    QuorvelEmulator& emu = fx.session.emu;
    SyncFolder* folder = plainFolder();
    const QString rootId = folder->snapshot()->folderId();
    const QString name = isFolder ? QStringLiteral("dir") : QStringLiteral("f.txt");
    const QString cloudPath = folder->cloudPath() + "/" + name;
    QString id;
    SnapshotEntry* entry = nullptr;
    // Lives on the stack and is declared before the request that points to it, which is deleted at
    // the end of the test while this is still valid.
    CloudFolder cloudFolder(QStringLiteral("vmos"), name, false);
    if (isFolder) {
        id = emu.makeFolder(fx.session.user, cloudPath);
        entry = SyncFixture::folderEntry(folder, name, id);
    } else {
        id = emu.putFile(fx.session.user, cloudPath, "bytes");
        entry = folder->snapshot()->addFilePath(name, 5, QDateTime::currentDateTime());
        entry->setFolderId(rootId);
        SnapshotEntry::storeCloudId(entry, id);
    }
    // Making the entry with its cloud id has written one row. Without this check, the empty list
    // at the end could mean that there was nothing to delete.
    QCOMPARE(fx.databaseRows().size(), 1);
    // The document's answer has status 500, so the code can come only from its text. The folder is
    // refused with 404.
    if (goneAlready) {
        if (isFolder)
            emu.failNext(QStringLiteral("deleteFolder"), 1, 404, QString(), "Not Found");
        else
            emu.failNext(QStringLiteral("deleteDocument"), 1, 500, QString(), "Document not found");
    }
    SyncRequest* remove = isFolder
        ? new SyncRequestRemove(fx.client.get(), folder, name, entry, &cloudFolder, rootId, id, nullptr)
        : new SyncRequestRemove(fx.client.get(), folder, name, entry, rootId, id, nullptr);
    // A folder's entries are announced before they are freed, while they
    // are still in the snapshot: requests queued inside go first.
    int announced = 0;
    bool announcedInPlace = false;
    // All three conditions are looked at inside the signal, because the entry may be freed as soon
    // as it returns. The comparison with entry afterwards would be too late.
    connect(remove, &SyncRequest::entriesLeaving, this, [&](SyncRequest* request, SnapshotEntry* top) {
        ++announced;
        announcedInPlace = request == remove && top == entry && folder->findEntry(name) == entry;
    });
    const Outcome outcome = run(remove);
    QVERIFY(outcome.executed);
    QCOMPARE(int(outcome.code), expected);
    QCOMPARE(outcome.completed + outcome.failed, 1);
    QCOMPARE(outcome.failed, goneAlready ? 1 : 0);
    // Either way the item is gone from the snapshot and the database.
    QVERIFY(!folder->findEntry(name));
    QVERIFY(fx.databaseRows().isEmpty());
    if (isFolder)
        QVERIFY(cloudFolder.isRemoved());
    // A file has no entries below it for which other requests might be queued, so only the removal
    // of a folder announces itself.
    QCOMPARE(announced, isFolder ? 1 : 0);
    QCOMPARE(announcedInPlace, isFolder);
    // In the other rows the fault answered in place of a deletion, so the emulator still has the
    // item and the tree is not looked at.
    if (!goneAlready)
        QVERIFY(emu.tree(fx.session.user, folder->cloudPath()).isEmpty());
    delete remove;
}

void TestSyncRequests::folderRemovalChecksTheCloudSubtree_data()
{
    // The snapshot knows dir, dir/known.txt and dir/sub; the cloud gets
    // the row's change before the removal runs.
    QTest::addColumn<QString>("cloudPath");
    QTest::addColumn<QByteArray>("cloudBytes");
    QTest::addColumn<bool>("listingFails");
    QTest::addColumn<bool>("removedWhole");
    QTest::newRow("nothing new") << QString() << QByteArray() << false << true;
    QTest::newRow("new document") << "dir/new.txt" << QByteArray("new") << false << false;
    QTest::newRow("known document changed") << "dir/known.txt" << QByteArray("changed") << false << false;
    QTest::newRow("new document in a known folder") << "dir/sub/new.txt" << QByteArray("new") << false << false;
    QTest::newRow("new folder") << "dir/other/" << QByteArray() << false << false;
    QTest::newRow("listing fails") << QString() << QByteArray() << true << false;
}

// Before deleting a folder the request lists it in the cloud and compares it with the snapshot,
// level by level. Anything there that the snapshot does not know, or knows otherwise, means that
// another device has used the folder, and then it must stay.
void TestSyncRequests::folderRemovalChecksTheCloudSubtree()
{
    QFETCH(QString, cloudPath);
    QFETCH(QByteArray, cloudBytes);
    QFETCH(bool, listingFails);
    QFETCH(bool, removedWhole);
    QuorvelEmulator& emu = fx.session.emu;
    const QString user = fx.session.user;
    SyncFolder* folder = plainFolder();
    const QString rootId = folder->snapshot()->folderId();
    const QString cloudRoot = folder->cloudPath() + QLatin1Char('/');
    const QString dirId = emu.makeFolder(user, cloudRoot + "dir");
    const QString subId = emu.makeFolder(user, cloudRoot + "dir/sub");
    const QString knownId = emu.putFile(user, cloudRoot + "dir/known.txt", "known");
    SnapshotEntry* dir = SyncFixture::folderEntry(folder, QStringLiteral("dir"), dirId);
    SyncFixture::folderEntry(folder, QStringLiteral("dir/sub"), subId);
    SnapshotEntry* known = folder->snapshot()->addFilePath(QStringLiteral("dir/known.txt"), 5,
                                                           QDateTime::currentDateTime());
    known->setFolderId(dirId);
    // The entry has the checksum of the bytes that are in the cloud now, so the document counts as
    // unchanged unless the row replaces it further down.
    known->setMainChecksum(emu.fileMd5(user, cloudRoot + "dir/known.txt"));
    SnapshotEntry::storeCloudId(known, knownId);
    if (cloudPath.endsWith(QLatin1Char('/')))
        QVERIFY(!emu.makeFolder(user, cloudRoot + cloudPath.chopped(1)).isEmpty());
    else if (!cloudPath.isEmpty())
        QVERIFY(!emu.putFile(user, cloudRoot + cloudPath, cloudBytes).isEmpty());
    // The first listing fails. Not knowing what the folder holds has to be treated differently
    // from knowing that nothing is new.
    if (listingFails)
        emu.failNext(QStringLiteral("queryFolder"), 1, 503, QString(), "Service Unavailable");
    // Taken after the row's change, so it contains the new item. Comparing with it later shows
    // that not even a known part of the folder was deleted.
    const QStringList before = emu.tree(user, folder->cloudPath());

    CloudFolder cloudFolder(QStringLiteral("vmos"), QStringLiteral("dir"), false);
    auto* remove = new SyncRequestRemove(fx.client.get(), folder, QStringLiteral("dir"), dir, &cloudFolder,
                                         rootId, dirId, nullptr);
    const Outcome outcome = run(remove);
    QVERIFY(outcome.executed);
    QCOMPARE(cloudFolder.isRemoved(), removedWhole);
    if (listingFails) {
        // Nothing goes; the entry waits for the next run.
        QCOMPARE(outcome.failed, 1);
        // NotFound is excluded because a folder that is already gone loses its entry, as
        // removeRequests shows. Here the folder is still there and its entry has to stay.
        QVERIFY(outcome.code != SyncRequest::NoError && outcome.code != SyncRequest::NotFound);
    } else {
        // Either way a success: what stays in the cloud is for the
        // folder's own level to sort out, item by item.
        QCOMPARE(outcome.completed, 1);
        QCOMPARE(outcome.failed, 0);
    }
    if (removedWhole) {
        QVERIFY(emu.tree(user, folder->cloudPath()).isEmpty());
        QVERIFY(!folder->findEntry(QStringLiteral("dir")));
    } else {
        QCOMPARE(emu.tree(user, folder->cloudPath()), before);
        QCOMPARE(folder->findEntry(QStringLiteral("dir")), dir);
        QVERIFY(folder->findEntry(QStringLiteral("dir/known.txt")));
        // Kept in the cloud, the folder is made again on the disk to take
        // what comes down.
        QCOMPARE(QFileInfo(fx.localPath(folder, QStringLiteral("dir"))).isDir(), !listingFails);
    }
    delete remove;
}

void TestSyncRequests::renameRequests_data()
{
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("fails");
    // What the cloud and the disk have to show at the end, which can differ: an encrypted document
    // keeps the suffix .cse in the cloud that its local file does not have.
    QTest::addColumn<QString>("cloudName");
    QTest::addColumn<QString>("localName");
    QTest::newRow("file") << false << false << "b.txt" << false << "b.txt" << "b.txt";
    QTest::newRow("encrypted file") << false << true << "b.txt" << false << "b.txt.cse" << "b.txt";
    QTest::newRow("refused characters") << false << false << "b:c.txt" << false << "b_c.txt" << "b_c.txt";
    QTest::newRow("document not found") << false << false << "b.txt" << true << "a.txt" << "b.txt";
    // The local file is first renamed to b_c.txt for the service. When the service then fails, the
    // file must be b:c.txt again, the name the user chose, while the cloud keeps a.txt.
    QTest::newRow("refused characters, failure") << false << false << "b:c.txt" << true << "a.txt" << "b:c.txt";
    QTest::newRow("folder") << true << false << "newdir" << false << "newdir" << "newdir";
}

void TestSyncRequests::renameRequests()
{
    QFETCH(bool, isFolder);
    QFETCH(bool, encrypted);
    QFETCH(QString, newName);
    QFETCH(bool, fails);
    QFETCH(QString, cloudName);
    QFETCH(QString, localName);
    QuorvelEmulator& emu = fx.session.emu;
    SyncFolder* folder = plainFolder();
    const QString rootId = folder->snapshot()->folderId();
    const QString oldName = isFolder ? QStringLiteral("dir") : QStringLiteral("a.txt");
    // The stored name of an encrypted document before the renaming, a.txt.cse. The entry is made
    // with the plain name a.txt.
    const QString storedOld = encrypted ? oldName + QStringLiteral(".cse") : oldName;
    QString id;
    SnapshotEntry* entry = nullptr;
    if (isFolder) {
        id = emu.makeFolder(fx.session.user, folder->cloudPath() + "/" + oldName);
        entry = SyncFixture::folderEntry(folder, oldName, id);
        entry->setIname(oldName);
    } else {
        id = emu.putFile(fx.session.user, folder->cloudPath() + "/" + storedOld, "abc");
        entry = folder->snapshot()->addFilePath(oldName, 3, QDateTime::currentDateTime());
        entry->setIname(oldName);
        entry->setFolderId(rootId);
        SnapshotEntry::storeCloudId(entry, id);
    }
    // The user renamed the item locally.
    if (isFolder)
        QVERIFY(QDir(folder->localPath()).mkpath(newName));
    else
        QVERIFY(SyncFixture::writeFile(fx.localPath(folder, newName), "abc"));
    // The entry keeps its old name and carries the new one beside it until the cloud has followed.
    // On success the new name moves into name and iname, and this field is emptied.
    entry->setNewName(newName);
    if (fails)
        emu.failNext(QStringLiteral("renameDocument"), 1, 500, QString(), "Document not found");

    SyncRequest* rename = isFolder
        ? new SyncRequestRename(fx.client.get(), folder, oldName, entry, nullptr, rootId, id, newName, nullptr)
        : new SyncRequestRename(fx.client.get(), folder, oldName, entry, rootId, id, newName, nullptr, encrypted);
    const Outcome outcome = run(rename);
    QVERIFY(outcome.executed);
    QCOMPARE(outcome.failed, fails ? 1 : 0);
    const QStringList cloud = emu.tree(fx.session.user, folder->cloudPath());
    QCOMPARE(cloud, QStringList{isFolder ? cloudName + "/" : (fails && encrypted ? storedOld : cloudName)});
    QCOMPARE(SyncFixture::diskTree(folder->localPath()), QStringList{isFolder ? localName + "/" : localName});
    if (fails) {
        QCOMPARE(outcome.code, SyncRequest::FileNotFound);
        // Named as before for the controller, which drops it.
        QCOMPARE(rename->entry(), entry);
        // The entry goes back to the old name although the file on the disk has the new one. The
        // document is not in the cloud any more, so the new file is a matter for the next look at
        // the folder.
        QCOMPARE(entry->name(), entry->iname());
        QCOMPARE(entry->name(), oldName);
    } else {
        QCOMPARE(entry->name(), localName);
        QCOMPARE(entry->iname(), localName);
        QVERIFY(entry->newName().isEmpty());
        QCOMPARE(fx.databaseRows(), QStringList{(isFolder ? "f:" : "d:") + localName});
    }
    delete rename;
}

// ---------------------------------------------------------------------------
// Folder and path creation

void TestSyncRequests::createFolderChain()
{
    // a exists in the cloud; a/b is still to be created ("createme"); the
    // request for a/b/c creates a/b first, then c in it.
    QuorvelEmulator& emu = fx.session.emu;
    SyncFolder* folder = plainFolder();
    QVERIFY(QDir(folder->localPath()).mkpath(QStringLiteral("a/b/c")));
    const QString aId = emu.makeFolder(fx.session.user, folder->cloudPath() + "/a");
    SyncFixture::folderEntry(folder, QStringLiteral("a"), aId);
    SnapshotEntry* b = folder->snapshot()->addFolderPath(QStringLiteral("a/b"));
    // The marker in place of an id says that this folder has yet to be created in the cloud. The
    // request for c finds it on its parent and creates b first.
    b->setFolderId(SyncRequestCreateFolder::createMeMarker);
    fx.session.emu.clearRequests();

    auto* create = new SyncRequestCreateFolder(fx.client.get(), folder, QStringLiteral("a/b/c"), QStringLiteral("c"),
                                               nullptr, QString(), b);
    // The entry is made by the constructor. It is kept here to check below that the request fills
    // this same object and does not replace it with another.
    SnapshotEntry* c = create->entry();
    QVERIFY(c);
    QCOMPARE(c->state(), 1);
    const Outcome outcome = run(create);
    QVERIFY(outcome.executed);
    QCOMPARE(outcome.completed, 1);
    QCOMPARE(emu.tree(fx.session.user, folder->cloudPath()), (QStringList{"a/", "a/b/", "a/b/c/"}));
    // One call for b and one for c. A third would mean that a, which has a real id, was created
    // again.
    QCOMPARE(emu.requestCount(QStringLiteral("newFolder")), 2);
    const QString bId = emu.folderId(fx.session.user, folder->cloudPath() + "/a/b");
    const QString cId = emu.folderId(fx.session.user, folder->cloudPath() + "/a/b/c");
    QCOMPARE(folder->findEntry(QStringLiteral("a/b")), b);
    QCOMPARE(b->folderId(), bId);
    QCOMPARE(folder->findEntry(QStringLiteral("a/b/c")), c);
    QCOMPARE(c->folderId(), cId);
    // A folder is back at state 0 when its creation is done, unlike a file, which ends at 3.
    QCOMPARE(c->state(), 0);
    QCOMPARE(create->newFolderId(), cId);
    // Marker files of both new folders.
    QCOMPARE(Utility::readLocalFolderIdFile(fx.localPath(folder, "a"), bId, folder->name()), QStringLiteral("b"));
    QCOMPARE(Utility::readLocalFolderIdFile(fx.localPath(folder, "a/b"), cId, folder->name()), QStringLiteral("c"));
    QCOMPARE(fx.databaseRows(), (QStringList{"f:a", "f:b", "f:c"}));
    delete create;
}

void TestSyncRequests::createFolderWithRefusedName()
{
    QuorvelEmulator& emu = fx.session.emu;
    SyncFolder* folder = plainFolder();
    const QString subId = emu.makeFolder(fx.session.user, folder->cloudPath() + "/sub");
    SnapshotEntry* sub = SyncFixture::folderEntry(folder, QStringLiteral("sub"), subId);
    // The folder is renamed in its own parent directory; a name taken there
    // already is skipped.
    QVERIFY(QDir(folder->localPath()).mkpath(QStringLiteral("sub/a:b")));
    QVERIFY(QDir(folder->localPath()).mkpath(QStringLiteral("sub/a_b")));
    // The colon would become an underscore, but a_b exists beside it, so the folder ends up as a_b
    // - 1. Taking a_b would mix the contents of two folders of the user.
    auto* create = new SyncRequestCreateFolder(fx.client.get(), folder, QStringLiteral("sub/a:b"), QString(),
                                               nullptr, QString(), sub);
    const Outcome outcome = run(create);
    QCOMPARE(outcome.completed, 1);
    QCOMPARE(emu.tree(fx.session.user, folder->cloudPath() + "/sub"), QStringList{"a_b - 1/"});
    QVERIFY(QFileInfo(fx.localPath(folder, QStringLiteral("sub/a_b - 1"))).isDir());
    QVERIFY(!QFileInfo::exists(fx.localPath(folder, QStringLiteral("sub/a:b"))));
    SnapshotEntry* entry = folder->findEntry(QStringLiteral("sub/a_b - 1"));
    QVERIFY(entry);
    QCOMPARE(entry->iname(), QStringLiteral("a_b - 1"));
    delete create;

    // A failed creation gives the folder its name back.
    QVERIFY(QDir(folder->localPath()).mkpath(QStringLiteral("sub/x:y")));
    // Fails the creation after the local folder has been renamed to x_y, so the request has to
    // undo that step.
    emu.failNext(QStringLiteral("newFolder"), 1, 500);
    auto* failing = new SyncRequestCreateFolder(fx.client.get(), folder, QStringLiteral("sub/x:y"), QString(),
                                                nullptr, QString(), sub);
    const Outcome failed = run(failing);
    QCOMPARE(failed.failed, 1);
    QVERIFY(QFileInfo(fx.localPath(folder, QStringLiteral("sub/x:y"))).isDir());
    QVERIFY(!QFileInfo::exists(fx.localPath(folder, QStringLiteral("sub/x_y"))));
    QVERIFY(!folder->findEntry(QStringLiteral("sub/x_y")));
    delete failing;
}

// A folder can be created without a sync folder, as for the root of a device. The parent is then
// named by its cloud id alone, and there is neither a snapshot nor a database row to update.
void TestSyncRequests::createFolderWithoutSyncFolder()
{
    const QString parentId = fx.session.emu.makeFolder(fx.session.user, QStringLiteral("vmos://Devices"));
    auto* create = new SyncRequestCreateFolder(fx.client.get(), nullptr, QStringLiteral("Laptop"),
                                               QStringLiteral("Laptop"), nullptr, parentId, nullptr);
    const Outcome outcome = run(create);
    QCOMPARE(outcome.completed, 1);
    QCOMPARE(create->newFolderId(), fx.session.emu.folderId(fx.session.user, QStringLiteral("vmos://Devices/Laptop")));
    delete create;

    // No sync folder, no parent entry and no parent id: there is no place to create the folder in,
    // so execute has to refuse.
    auto* orphan = new SyncRequestCreateFolder(fx.client.get(), nullptr, QStringLiteral("x"), QString(), nullptr,
                                               QString(), nullptr);
    const Outcome refused = run(orphan);
    QVERIFY(!refused.executed);
    QCOMPARE(refused.code, SyncRequest::NotFound);
    delete orphan;
}

void TestSyncRequests::createPathResolvesCreatesAndBinds()
{
    // The last argument leaves the folder without a cloud id, which the next line confirms.
    // Neither New nor Deep has been made in the cloud, so the request has to create both.
    auto* folder = fx.addFolder(QStringLiteral("Deep"), QStringLiteral("vmos://Documents/New/Deep"), false);
    QVERIFY(folder->snapshot()->folderId().isEmpty());
    auto* create = new SyncRequestCreatePath(fx.client.get(), folder);
    QCOMPARE(create->type(), int(SyncRequest::CreateRootFolder));
    const Outcome outcome = run(create);
    QCOMPARE(outcome.completed, 1);
    const QString id = fx.session.emu.folderId(fx.session.user, QStringLiteral("vmos://Documents/New/Deep"));
    QVERIFY(!id.isEmpty());
    // The id has to arrive in three places that must agree: the snapshot, its root entry and the
    // row of the folder in the database. The row is read with a query of its own, so an id kept in
    // memory only would be noticed.
    QCOMPARE(folder->snapshot()->folderId(), id);
    QCOMPARE(folder->snapshot()->rootEntry()->folderId(), id);
    QSqlQuery query(sqManager::database());
    QVERIFY(query.exec(QStringLiteral("SELECT folder_id FROM syncfolder_table WHERE id = %1").arg(folder->id())));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), id);
    delete create;
}

void TestSyncRequests::createPathConnectionLost()
{
    auto* folder = fx.addFolder(QStringLiteral("Lost"), QStringLiteral("vmos://Documents/Lost"), false);
    // Ten connections are dropped and not just one, so that a repeated attempt meets the same
    // fault and does not succeed.
    fx.session.emu.dropNext(QStringLiteral("getFolderXML"), 10);
    fx.client->incrementTimeOutErrorCounter();
    auto* create = new SyncRequestCreatePath(fx.client.get(), folder);
    const Outcome outcome = run(create);
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(outcome.code, SyncRequest::InternetConnectionLost);
    // The folder stays unbound, so a later run can try the whole path again.
    QVERIFY(folder->snapshot()->folderId().isEmpty());
    delete create;
    fx.session.emu.clearFaults();
}

// ---------------------------------------------------------------------------

void TestSyncRequests::followedShareOperations()
{
    // Inside a followed share every operation goes through the share's own
    // resources, never the owner's folders directly.
    QuorvelEmulator& emu = fx.session.emu;
    const QString bob = QStringLiteral("bob");
    SyncFolder* folder = followedFolder(QStringLiteral("vmos://Team"), {"Docs"}, QStringLiteral("update"));
    QVERIFY(folder);
    // The ids come from bob's tree, since the folder and the document belong to him and the
    // signed-in user sees them through the favourite.
    const QString docsId = emu.folderId(bob, QStringLiteral("vmos://Team/Docs"));
    const QString fileId = emu.putFile(bob, QStringLiteral("vmos://Team/Docs/old.txt"), "shared");
    SnapshotEntry* file = folder->snapshot()->addFilePath(QStringLiteral("Docs/old.txt"), 6, QDateTime::currentDateTime());
    file->setIname(QStringLiteral("old.txt"));
    file->setFolderId(docsId);
    SnapshotEntry::storeCloudId(file, fileId);
    // Brings the disk to the state after a local renaming: new.txt exists under its new name, and
    // the entry for old.txt is told of it on the next line.
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, QStringLiteral("Docs/new.txt")), "shared"));
    file->setNewName(QStringLiteral("new.txt"));
    QVERIFY(QDir(folder->localPath()).mkpath(QStringLiteral("Docs/Made")));
    emu.clearRequests();

    auto* create = new SyncRequestCreateFolder(fx.client.get(), folder, QStringLiteral("Docs/Made"), QString(),
                                               nullptr, QString(), nullptr);
    QCOMPARE(run(create).completed, 1);
    auto* rename = new SyncRequestRename(fx.client.get(), folder, QStringLiteral("Docs/old.txt"), file, docsId,
                                         fileId, QStringLiteral("new.txt"), nullptr, false);
    QCOMPARE(run(rename).completed, 1);
    QCOMPARE(emu.tree(bob, QStringLiteral("vmos://Team")), (QStringList{"Docs/", "Docs/Made/", "Docs/new.txt"}));
    // Works on the entry that was just renamed, so it is addressed by its new name. The order of
    // the three requests matters: the removal needs the renaming to be finished.
    auto* remove = new SyncRequestRemove(fx.client.get(), folder, QStringLiteral("Docs/new.txt"), file, docsId,
                                         fileId, nullptr);
    QCOMPARE(run(remove).completed, 1);
    QCOMPARE(emu.tree(bob, QStringLiteral("vmos://Team")), (QStringList{"Docs/", "Docs/Made/"}));
    // A count of 0 for the operations on ordinary folders is the point of this test. The tree
    // alone would look the same if a request had changed bob's folder directly.
    for (const char* operation : {"newFolder", "renameDocument", "deleteDocument", "modifyFolder"})
        QCOMPARE(emu.requestCount(QLatin1String(operation)), 0);
    QCOMPARE(emu.requestCount(QStringLiteral("newFolderInFavorite")), 1);
    QCOMPARE(emu.requestCount(QStringLiteral("renameDocumentInFavorite")), 1);
    QCOMPARE(emu.requestCount(QStringLiteral("deleteDocumentInFavorite")), 1);
    QVERIFY(!folder->findEntry(QStringLiteral("Docs/new.txt")));
    QVERIFY(folder->findEntry(QStringLiteral("Docs/Made")));
    delete create;
    delete rename;
    delete remove;
}

void TestSyncRequests::refusedItemLeavesOthersRunning()
{
    // The service refuses one of two uploads running side by side (403
    // without a refusal of the credentials): that item fails alone, the user
    // stays signed in and the other goes through. Which of the two reaches
    // the service first is not fixed, so the refusal may meet either.
    SyncFolder* folder = plainFolder();
    const QStringList names{QStringLiteral("one.txt"), QStringLiteral("two.txt")};
    QSignalSpy signOut(fx.client.get(), &QuorvelUnthreaded::authenticateError);
    // One refusal for two uploads. It is used up by the first that reaches the service, so exactly
    // one of them can meet it.
    fx.session.emu.failNext(QStringLiteral("upload"), 1, 403);
    QList<SyncRequestUpload*> uploads;
    QList<QSignalSpy*> failed;
    QList<QSignalSpy*> done;
    for (const QString& name : names) {
        // The content is the name itself, a few bytes long. Both files therefore go as single
        // multipart requests, the operation that the fault is set on.
        QVERIFY(SyncFixture::writeFile(fx.localPath(folder, name), name.toUtf8()));
        auto* upload = new SyncRequestUpload(fx.client.get(), folder, name, nullptr, QString(), false, nullptr);
        uploads << upload;
        failed << new QSignalSpy(upload, &SyncRequest::syncRequestFailed);
        done << new QSignalSpy(upload, &SyncRequest::syncRequestComplete);
    }
    // Both are started before the event loop turns again, so they really run side by side.
    for (SyncRequestUpload* upload : qAsConst(uploads))
        QVERIFY(upload->execute());
    // Counts the ends of either kind over both uploads. It does not tell who ended how, so the
    // lines after the wait sort that out.
    const auto settled = [&] {
        int count = 0;
        for (int i = 0; i < uploads.size(); ++i)
            count += failed.at(i)->count() + done.at(i)->count();
        return count;
    };
    QTRY_COMPARE_WITH_TIMEOUT(settled(), 2, 30000);
    QCOMPARE(failed.at(0)->count() + failed.at(1)->count(), 1);
    // The index of the refused upload, 0 or 1; 1 - refused is then the other one. This works
    // because the check above has made sure that exactly one failed.
    const int refused = failed.at(0)->count() ? 0 : 1;
    QCOMPARE(uploads.at(refused)->errorCode(), SyncRequest::GeneralError);
    QCOMPARE(done.at(1 - refused)->count(), 1);
    // A 403 for one item must not be taken for lost credentials: signing out would have stopped
    // the second upload too.
    QCOMPARE(signOut.count(), 0);
    const QString through = names.at(1 - refused);
    QCOMPARE(fx.session.emu.tree(fx.session.user, folder->cloudPath()), QStringList{through});
    QCOMPARE(fx.databaseRows(), QStringList{QStringLiteral("d:") + through});
    qDeleteAll(failed);
    qDeleteAll(done);
    qDeleteAll(uploads);
}

// Supplies the main function, which makes an application object and runs the private slots. The
// moc file is included below it because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(TestSyncRequests)
#include "tst_syncrequests.moc"
