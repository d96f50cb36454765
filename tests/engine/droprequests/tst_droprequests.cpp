// Upload and rename requests of dropped files, against the emulated service
// over loopback TLS, and the numbered renaming of local files.

#include "../../api/apioperations/emulatorsession.h"

#include "engine/drop/renamerequest.h"
#include "engine/drop/uploadrequest.h"
#include "api/quorvelrequest.h"
#include "cloud/cloudfolder.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// QSignalSpy keeps signal arguments as QVariants, and the request signals spied on below carry the
// request's own pointer, so both pointer types must be known to the meta-type system.
Q_DECLARE_METATYPE(UploadRequest*)
Q_DECLARE_METATYPE(RenameRequest*)

namespace {

// Creates the parent folders as needed and replaces whatever the file held. True means that the
// file opened and every byte was accepted, so a test can wrap the call in QVERIFY.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// How one request ended: "finished", "failed <code>"; every signal counted.
struct UploadOutcome
{
    // One text per signal, in order of arrival. Tests compare the whole list, so a missing report
    // and a doubled one both fail.
    QStringList ends;
    // Stays -1 unless uploadFinished delivers a value, which keeps "never finished" apart from a
    // size of 0.
    qint64 sizeDiff = -1;
};

}

// One emulator session and one temporary folder serve the whole run, while the client is replaced
// before each test function and data row. Tests therefore use file and cloud folder names of their
// own, so that leftovers of one cannot decide the outcome of another.
class TestDropRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void dropUploadOfFolderItem();
    void dropUploadOfSingleFileUnderEntryName();
    void dropUploadIntoExistingFolder_data();
    void dropUploadIntoExistingFolder();
    void dropUploadWithoutTarget();
    void dropUploadOfMissingFile();
    void dropUploadFailures_data();
    void dropUploadFailures();
    void dropUploadAbortedByDeletion();

    void syncFolderUploadCleansName();
    void syncFolderUploadCreatesParent();
    void syncFolderUploadIntoFollowedShare();

    void changesFileName_data();
    void changesFileName();

    void renameFile_data();
    void renameFile();
    void renameFolder();
    void renameAnswersGoToTheirOwnRequest();
    void renameFailure();

private:
    void warmUp();
    UploadOutcome run(UploadRequest& request, bool once);
    QStringList runRename(RenameRequest& request);

    // Declared before the client, so it is destroyed after it: members go in reverse order, and
    // the emulator outlives the client talking to it.
    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
    QTemporaryDir local;
};

void TestDropRequests::initTestCase()
{
    qRegisterMetaType<UploadRequest*>();
    qRegisterMetaType<RenameRequest*>();
    QVERIFY(session.start());
    QVERIFY(local.isValid());
    // Made once for the whole run. The upload tests put their targets below this folder and do not
    // create it themselves.
    QVERIFY(!session.emu.makeFolder(session.user, QStringLiteral("vmos://Documents")).isEmpty());
}

void TestDropRequests::init()
{
    // Qt Test runs this before each data row as well. Client state and pending faults of the
    // previous row go first, so a fault that was armed but never used cannot hit the sign-in or
    // the folder fetch below.
    EmulatorSession::forgetEverything();
    session.emu.clearFaults();
    client = session.newClient();
    // Must come before the folder fetch, which asks for the tree of the signed-in user.
    QVERIFY(session.signIn(*client));
    warmUp();
}

void TestDropRequests::warmUp()
{
    // The spy is attached before the request is sent, so the answer cannot slip past it. Waiting
    // for it means the folder tree has reached the client when this returns. Folders made in the
    // cloud afterwards stay unknown until the next call.
    QSignalSpy tree(client.get(), &QuorvelUnthreaded::foldersXML);
    client->getFolderXML(QStringLiteral("vmos"), session.emu.rootFolderId(session.user), QString());
    QVERIFY(tree.wait(10000));
}

// Starts the request and spins the event loop until it reports an end or 15 seconds pass. On a
// timeout the list stays empty, and the caller's comparison fails. The drop tests pass true for
// once and the sync-folder tests pass false, which selects executeOnce() or execute().
UploadOutcome TestDropRequests::run(UploadRequest& request, bool once)
{
    UploadOutcome outcome;
    connect(&request, &UploadRequest::uploadFinished, this, [&](UploadRequest* r, qint64 size) {
        QCOMPARE(r, &request);
        outcome.ends << QStringLiteral("finished");
        outcome.sizeDiff = size;
    });
    connect(&request, &UploadRequest::uploadFailed, this,
            [&](UploadRequest* r, UploadRequest::errorCode code) {
                QCOMPARE(r, &request);
                // The enum value is written as a number, so "failed 5" in a test stands for error
                // code 5 of UploadRequest.
                outcome.ends << QStringLiteral("failed %1").arg(int(code));
            });
    if (once)
        request.executeOnce();
    else
        request.execute();
    (void)QTest::qWaitFor([&outcome]() { return !outcome.ends.isEmpty(); }, 15000);
    // A second report would show up here.
    QTest::qWait(100);
    return outcome;
}

// ---------------------------------------------------------------------------
// Drop variant

void TestDropRequests::dropUploadOfFolderItem()
{
    // The dropped folder itself is the local root, while the request's path starts with that
    // folder's name. The request has to take "Holiday/" off for the local side and keep it for the
    // cloud side.
    const QString root = local.filePath(QStringLiteral("Holiday"));
    const QByteArray bytes = QByteArray("beach pixels ").repeated(700);
    QVERIFY(writeFile(root + QStringLiteral("/2013/beach.jpg"), bytes));
    SyncFolder folder(root, QStringLiteral("vmos://Documents/Dropped Files"));

    UploadRequest request(client.get(), &folder, QStringLiteral("Holiday/2013/beach.jpg"),
                          QStringLiteral("vmos://Documents/Dropped Files/"), nullptr);
    QSignalSpy progress(&request, &UploadRequest::uploadProgress);
    const UploadOutcome outcome = run(request, true);
    QCOMPARE(outcome.ends, QStringList(QStringLiteral("finished")));
    // Nothing was stored under this cloud path before, so the reported difference is the full
    // size: 13 bytes repeated 700 times, 9100 in all.
    QCOMPARE(outcome.sizeDiff, qint64(bytes.size()));
    QVERIFY(!progress.isEmpty());

    // The path below the dropped folder, and the cloud folders made on the way.
    QCOMPARE(request.path(), QStringLiteral("2013/beach.jpg"));
    // The target, the dropped folder's name and the subfolder are joined, with a closing slash:
    // "Dropped Files/" + "Holiday/" + "2013/". The file name is not part of it.
    QCOMPARE(request.dropQuorvelPath(), QStringLiteral("vmos://Documents/Dropped Files/Holiday/2013/"));
    QCOMPARE(request.localFile(), root + QStringLiteral("/2013/beach.jpg"));
    const QString cloudFile = QStringLiteral("vmos://Documents/Dropped Files/Holiday/2013/beach.jpg");
    QCOMPARE(session.emu.fileContent(session.user, cloudFile), bytes);
    // The request must have taken over the ids the service assigned, both for the document and for
    // the folder created on the way.
    QCOMPARE(request.documentId(), session.emu.documentId(session.user, cloudFile));
    QCOMPARE(request.documentName(), QStringLiteral("beach.jpg"));
    QCOMPARE(request.folderId(),
             session.emu.folderId(session.user, QStringLiteral("vmos://Documents/Dropped Files/Holiday/2013")));
}

void TestDropRequests::dropUploadOfSingleFileUnderEntryName()
{
    const QString file = local.filePath(QStringLiteral("single/a.txt"));
    QVERIFY(writeFile(file, "new a"));
    // An older file already holds the name a.txt in the target folder, so an upload under the
    // plain name would collide with it.
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://Documents/Shared Files/a.txt"),
                                 "old a").isEmpty());
    // putFile may have created the target folder after init() fetched the tree, so the client has
    // to fetch it again to know the folder.
    warmUp();
    // A single dropped file has no local root folder, hence the empty local path. The request gets
    // the absolute file path instead.
    SyncFolder dropFolder(QString(), QStringLiteral("vmos://Documents/Shared Files"));
    SnapshotEntry clash(nullptr, QStringLiteral("a.txt"), 5, QDateTime::currentDateTimeUtc());
    // The entry's iname differs from its name, and it is the iname that the upload must use in the
    // cloud. The local file keeps the name a.txt.
    clash.setIname(QStringLiteral("a - 1.txt"));

    UploadRequest request(client.get(), &dropFolder, file,
                          QStringLiteral("vmos://Documents/Shared Files/"), &clash);
    QCOMPARE(run(request, true).ends, QStringList(QStringLiteral("finished")));
    // With no root to strip, the path stays the absolute one, unlike for an item of a dropped
    // folder.
    QCOMPARE(request.path(), file);
    QCOMPARE(request.dropQuorvelPath(), QStringLiteral("vmos://Documents/Shared Files/"));
    QCOMPARE(session.emu.fileContent(session.user, QStringLiteral("vmos://Documents/Shared Files/a - 1.txt")),
             QByteArray("new a"));
    // The file that held the name first must come through with its old content.
    QCOMPARE(session.emu.fileContent(session.user, QStringLiteral("vmos://Documents/Shared Files/a.txt")),
             QByteArray("old a"));
    QCOMPARE(request.documentName(), QStringLiteral("a - 1.txt"));
}

void TestDropRequests::dropUploadIntoExistingFolder_data()
{
    QTest::addColumn<bool>("cached");
    QTest::newRow("cached") << true;
    QTest::newRow("not cached") << false;
}

void TestDropRequests::dropUploadIntoExistingFolder()
{
    QFETCH(bool, cached);
    // A folder that exists in the cloud. Cached, the upload goes straight
    // into it. Not cached, the path request finds it existing and reaches
    // only its parent: the file must not land in the parent instead.
    static int round = 0;
    // Each row needs a new folder name: Existing1 for the first, Existing2 for the second. If the
    // second row reused Existing1, the fetch in init() would already have made it known to the
    // client, and the uncached case would not be tested.
    const QString cloud = QStringLiteral("vmos://Documents/Existing%1").arg(++round);
    QVERIFY(!session.emu.makeFolder(session.user, cloud).isEmpty());
    if (cached)
        warmUp();
    const QString file = local.filePath(QStringLiteral("existing.txt"));
    QVERIFY(writeFile(file, "into existing"));
    UploadRequest request(client.get(), nullptr, file, cloud + QLatin1Char('/'), nullptr);
    const QStringList ends = run(request, true).ends;
    QCOMPARE(ends.size(), 1);
    QCOMPARE(ends, QStringList(cached ? QStringLiteral("finished") : QStringLiteral("failed 0")));
    // For the uncached row the comparison with an empty array shows that the target folder did not
    // receive the file either.
    QCOMPARE(session.emu.fileContent(session.user, cloud + QStringLiteral("/existing.txt")),
             cached ? QByteArray("into existing") : QByteArray());
    // Holds for both rows: the parent folder must not contain the file, whether the upload
    // succeeded or was refused.
    QVERIFY(session.emu.documentId(session.user, QStringLiteral("vmos://Documents/existing.txt")).isEmpty());
}

void TestDropRequests::dropUploadWithoutTarget()
{
    // The count is taken beforehand because the emulator may have served uploads for earlier
    // tests; what matters is that it does not grow.
    const int uploads = session.emu.requestCount(QStringLiteral("upload"));
    UploadRequest request(client.get(), nullptr, local.filePath(QStringLiteral("x")), QString(), nullptr);
    // The local file was not created by this test either, yet the code is 0 and not the 5 of a
    // missing file: the empty target decides the report.
    QCOMPARE(run(request, true).ends, QStringList(QStringLiteral("failed 0")));
    QCOMPARE(session.emu.requestCount(QStringLiteral("upload")), uploads);
}

void TestDropRequests::dropUploadOfMissingFile()
{
    UploadRequest request(client.get(), nullptr, local.filePath(QStringLiteral("nothing-here.txt")),
                          QStringLiteral("vmos://Documents/"), nullptr);
    QCOMPARE(run(request, true).ends, QStringList(QStringLiteral("failed 5")));
}

void TestDropRequests::dropUploadFailures_data()
{
    // The first three columns describe the emulator's answer. With drop set they are unused,
    // because the connection is cut and no answer is sent.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorCode");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("expected");

    // Here the service's own error code turns a 403 into failure 2. In the next row that code is
    // empty, and the text of the body leads to 6. A bare 500 ends as the general 0.
    QTest::newRow("write-locked drive") << 403 << "7101" << QByteArray() << false << "failed 2";
    QTest::newRow("name too long") << 400 << "" << QByteArray("Term too long") << false << "failed 6";
    QTest::newRow("server error") << 500 << "" << QByteArray() << false << "failed 0";
    QTest::newRow("connection dropped") << 0 << "" << QByteArray() << true << "failed 1";
}

void TestDropRequests::dropUploadFailures()
{
    QFETCH(int, status);
    QFETCH(QString, errorCode);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    QFETCH(QString, expected);

    const QString file = local.filePath(QStringLiteral("fails.txt"));
    QVERIFY(writeFile(file, "fails"));
    // Ten uploads in a row are dropped, so that sending the request again cannot turn the failure
    // into a success. An answered error is armed once. What remains unused is cleared by the next
    // init().
    if (drop)
        session.emu.dropNext(QStringLiteral("upload"), 10);
    else
        session.emu.failNext(QStringLiteral("upload"), 1, status, errorCode, body);
    UploadRequest request(client.get(), nullptr, file, QStringLiteral("vmos://Documents/"), nullptr);
    // Exactly one report, although the client also broadcasts the failure.
    QCOMPARE(run(request, true).ends, QStringList(expected));
}

void TestDropRequests::dropUploadAbortedByDeletion()
{
    const QString file = local.filePath(QStringLiteral("aborted.txt"));
    QVERIFY(writeFile(file, "never arrives"));
    // The answer is held back, so the upload is still under way when the request object is
    // deleted.
    session.emu.withholdNext(QStringLiteral("upload"), 1);
    // Created on the heap because the test has to destroy it in the middle of the upload.
    auto* request = new UploadRequest(client.get(), nullptr, file, QStringLiteral("vmos://Documents/"),
                                      nullptr);
    QSignalSpy ends(request, &UploadRequest::uploadFailed);
    request->executeOnce();
    // Deleting is meaningful once the client really holds a request; before that there would be
    // nothing to abort.
    QTRY_VERIFY_WITH_TIMEOUT(!client->getRequests().isEmpty(), 5000);
    delete request;
    // The client's request is gone with it; nothing reaches the deleted object.
    QTRY_VERIFY_WITH_TIMEOUT(client->getRequests().isEmpty(), 5000);
    // Gives late network events a chance to run against the deleted object before the cloud is
    // checked.
    QTest::qWait(100);
    QVERIFY(session.emu.documentId(session.user, QStringLiteral("vmos://Documents/aborted.txt")).isEmpty());
}

// ---------------------------------------------------------------------------
// Sync-folder variant

void TestDropRequests::syncFolderUploadCleansName()
{
    const QString root = local.filePath(QStringLiteral("synced"));
    // The colon is a character the upload must replace, so the test needs a file system that
    // accepts it in a file name.
    QVERIFY(writeFile(root + QStringLiteral("/a:b.txt"), "colon"));
    const QString cloud = QStringLiteral("vmos://Documents/Synced");
    QVERIFY(!session.emu.makeFolder(session.user, cloud).isEmpty());
    warmUp();
    SyncFolder folder(root, cloud);
    folder.createLocalSnapshot();
    folder.createRemoteSnapshot();

    UploadRequest request(client.get(), &folder, QStringLiteral("a:b.txt"), nullptr);
    QCOMPARE(run(request, false).ends, QStringList(QStringLiteral("finished")));
    // Cleaning the name renames the file on disk too: a:b.txt is gone, a_b.txt is there, and the
    // cloud gets the same name. Local and remote side thus agree.
    QVERIFY(QFile::exists(root + QStringLiteral("/a_b.txt")));
    QVERIFY(!QFile::exists(root + QStringLiteral("/a:b.txt")));
    QCOMPARE(session.emu.fileContent(session.user, cloud + QStringLiteral("/a_b.txt")), QByteArray("colon"));
    QVERIFY(request.entry());
    QCOMPARE(request.entry()->name(), QStringLiteral("a_b.txt"));
    QCOMPARE(request.entry()->iname(), QStringLiteral("a_b.txt"));
    QCOMPARE(request.entry()->documentId(), session.emu.documentId(session.user, cloud + QStringLiteral("/a_b.txt")));
    QVERIFY(request.remoteEntry());
    // The entry on the remote side must carry the same document id as the entry of the request,
    // since both describe one uploaded file.
    QCOMPARE(request.remoteEntry()->documentId(), request.entry()->documentId());
}

void TestDropRequests::syncFolderUploadCreatesParent()
{
    const QString root = local.filePath(QStringLiteral("synced2"));
    QVERIFY(writeFile(root + QStringLiteral("/sub/deep.txt"), "deep"));
    const QString cloud = QStringLiteral("vmos://Documents/Synced2");
    QVERIFY(!session.emu.makeFolder(session.user, cloud).isEmpty());
    warmUp();
    SyncFolder folder(root, cloud);
    folder.createLocalSnapshot();
    SnapshotEntry* parent = folder.snapshot()->addFolderPath(QStringLiteral("sub"));
    QVERIFY(parent);
    // This marker stands in place of a real folder id and tells the upload that the parent must
    // first be created in the cloud. The check below expects it to be replaced by the id the
    // service assigned.
    parent->setFolderId(QStringLiteral("createme"));
    folder.localSnapshot()->addFilePath(QStringLiteral("sub/deep.txt"), 4, QDateTime::currentDateTimeUtc());

    UploadRequest request(client.get(), &folder, QStringLiteral("sub/deep.txt"), nullptr);
    QCOMPARE(run(request, false).ends, QStringList(QStringLiteral("finished")));
    const QString subId = session.emu.folderId(session.user, cloud + QStringLiteral("/sub"));
    QVERIFY(!subId.isEmpty());
    QCOMPARE(parent->folderId(), subId);
    QCOMPARE(session.emu.fileContent(session.user, cloud + QStringLiteral("/sub/deep.txt")), QByteArray("deep"));
}

void TestDropRequests::syncFolderUploadIntoFollowedShare()
{
    QuorvelEmulator& emu = session.emu;
    const QString owner = QStringLiteral("otto");
    // The account is added if the emulator does not know it yet.
    if (emu.userId(owner).isEmpty())
        QVERIFY(!emu.addAccount(owner, QStringLiteral("pw of otto")).isEmpty());
    const QString shared = QStringLiteral("vmos://Team share");
    const QString innerId = emu.makeFolder(owner, shared + QStringLiteral("/a/b"));
    const QString shareId = emu.createWebShare(owner, shared, QStringLiteral("Team share"), QStringLiteral("create"));
    // The share belongs to the other account; the signed-in user reaches it through the favorite
    // id returned here, and the sync folder is built on that id.
    const QString favoriteId = emu.followWebShare(session.user, shareId);
    QVERIFY(!favoriteId.isEmpty());

    const QString root = local.filePath(QStringLiteral("followed"));
    QVERIFY(writeFile(root + QStringLiteral("/a/b/file.txt"), "into the share"));
    SyncFolder folder(root, QStringLiteral("vmos://Team share"), favoriteId, SyncFolder::CreateFavorite);
    folder.createLocalSnapshot();
    folder.createRemoteSnapshot();
    folder.snapshot()->addFolderPath(QStringLiteral("a"));
    // The inner folder's id is known in advance, so no folder has to be created and the upload can
    // name it directly.
    folder.snapshot()->addFolderPath(QStringLiteral("a/b"))->setFolderId(innerId);
    folder.localSnapshot()->addFilePath(QStringLiteral("a/b/file.txt"), 14, QDateTime::currentDateTimeUtc());

    UploadRequest request(client.get(), &folder, QStringLiteral("a/b/file.txt"), nullptr);
    QCOMPARE(run(request, false).ends, QStringList(QStringLiteral("finished")));
    const QuorvelEmulator::Request sent = session.lastRequest(QStringLiteral("uploadToFavorite"));
    // The request must name both the followed share and the folder inside it.
    QVERIFY(sent.target.contains(favoriteId.toUtf8()));
    QVERIFY(sent.target.contains(innerId.toUtf8()));
    QByteArray relative;
    for (const auto& header : sent.headers) {
        // Header names are case-insensitive in HTTP, so the name is lowered before comparing. If
        // the header were absent, relative would stay empty and the comparison below would fail.
        if (header.first.toLower() == "relative_path")
            relative = header.second;
    }
    // The path is relative to the share and ends at the folder; neither the share's name nor
    // file.txt belongs to it.
    QCOMPARE(relative, QByteArray("a/b"));
    QVERIFY(!request.documentId().isEmpty());
}

// ---------------------------------------------------------------------------
// Numbered renaming

void TestDropRequests::changesFileName_data()
{
    // existing lists the files to create, expected is the returned relative path, and fileAfter is
    // where the source file must be found afterwards. An empty fileAfter skips the look at the
    // disk.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("fileAfter");

    const QStringList abc{QStringLiteral("a/b/c.txt")};
    QTest::newRow("free name") << abc << "a/b/c.txt" << "d.txt" << "a/b/d.txt" << "a/b/d.txt";
    // The number goes after the whole name, extension included. With d.txt, "d.txt - 1" and "d.txt
    // - 2" taken, the first free name is "d.txt - 3".
    QTest::newRow("three taken")
        << (abc + QStringList{"a/b/d.txt", "a/b/d.txt - 1", "a/b/d.txt - 2"}) << "a/b/c.txt" << "d.txt"
        << "a/b/d.txt - 3" << "a/b/d.txt - 3";
    QStringList all = abc;
    all << "a/b/d.txt";
    for (int i = 1; i <= 10; ++i)
        all << QStringLiteral("a/b/d.txt - %1").arg(i);
    // The plain name and the numbers 1 to 10 make eleven candidates. With all of them taken the
    // method gives up: it returns an empty string and leaves the source where it was.
    QTest::newRow("all eleven taken") << all << "a/b/c.txt" << "d.txt" << "" << "a/b/c.txt";
    QTest::newRow("top level") << QStringList{"c.txt"} << "c.txt" << "d.txt" << "d.txt" << "d.txt";
    // When the folder does not exist, the result is the folder part alone, with no file name after
    // it.
    QTest::newRow("missing folder") << QStringList() << "x/y/c.txt" << "d.txt" << "x/y/" << "";
    // A new name containing "../" would move the file from a/b to a, so it is refused and c.txt
    // stays in place.
    QTest::newRow("name that leaves the folder")
        << abc << "a/b/c.txt" << "../d.txt" << "" << "a/b/c.txt";
}

void TestDropRequests::changesFileName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, relativePath);
    QFETCH(QString, newName);
    QFETCH(QString, expected);
    QFETCH(QString, fileAfter);

    QTemporaryDir root;
    // Each file contains its own relative path, which lets the test recognise the source after the
    // move and tell it from the files that were already there.
    for (const QString& path : existing)
        QVERIFY(writeFile(root.filePath(path), path.toUtf8()));
    // The request is not executed; it is needed just to call the renaming method on.
    UploadRequest request(client.get(), nullptr, relativePath, QStringLiteral("vmos://x/"), nullptr);
    QCOMPARE(request.changesFileName(root.path(), relativePath, newName), expected);
    if (!fileAfter.isEmpty()) {
        QFile moved(root.filePath(fileAfter));
        QVERIFY(moved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(moved.readAll()), relativePath);
    }
    // A second call counts from the start again.
    if (expected == QLatin1String("a/b/d.txt"))
        QCOMPARE(request.changesFileName(root.path(), expected, QStringLiteral("e.txt")),
                 QStringLiteral("a/b/e.txt"));
}

// ---------------------------------------------------------------------------
// Renames

QStringList TestDropRequests::runRename(RenameRequest& request)
{
    // The text names the signal that arrived, so a folder rename reported through the file signal,
    // or the reverse, does not pass.
    QStringList ends;
    connect(&request, &RenameRequest::documentRenameFinished, this,
            [&](RenameRequest* r) { if (r == &request) ends << QStringLiteral("file"); });
    connect(&request, &RenameRequest::folderRenameFinished, this,
            [&](RenameRequest* r) { if (r == &request) ends << QStringLiteral("folder"); });
    connect(&request, &RenameRequest::renameFailed, this,
            [&](RenameRequest* r, RenameRequest::errorCode code) {
                if (r == &request)
                    ends << QStringLiteral("failed %1").arg(int(code));
            });
    request.execute();
    (void)QTest::qWaitFor([&ends]() { return !ends.isEmpty(); }, 10000);
    // Leaves time for a second report, which would lengthen the list and fail the caller's
    // comparison.
    QTest::qWait(100);
    return ends;
}

void TestDropRequests::renameFile_data()
{
    // Each forbidden character becomes one underscore: "a*b?c" has two of them and turns into
    // "a_b_c".
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<QString>("given");
    QTest::newRow("valid") << "renamed.txt" << "renamed.txt";
    QTest::newRow("colon") << "a:b.txt" << "a_b.txt";
    QTest::newRow("several") << "a*b?c" << "a_b_c";
}

void TestDropRequests::renameFile()
{
    QFETCH(QString, wanted);
    QFETCH(QString, given);

    // Every row gets its own file and cloud folder, such as file1.txt in Renames1, so no rename
    // meets the result of an earlier row.
    static int round = 0;
    const QString name = QStringLiteral("file%1.txt").arg(++round);
    const QString cloud = QStringLiteral("vmos://Documents/Renames%1").arg(round);
    const QString documentId = session.emu.putFile(session.user, cloud + QLatin1Char('/') + name, "r");
    // Looked up after putFile, since the cloud folder comes into being with that file.
    const QString folderId = session.emu.folderId(session.user, cloud);
    QVERIFY(!documentId.isEmpty());
    QTemporaryDir root;
    QVERIFY(writeFile(root.filePath(name), "r"));
    SyncFolder folder(root.path(), cloud);
    SnapshotEntry* entry = folder.snapshot()->addFilePath(name, 1, QDateTime::currentDateTimeUtc());

    RenameRequest request(client.get(), &folder, entry, folderId, documentId, wanted, false);
    QCOMPARE(runRename(request), QStringList(QStringLiteral("file")));
    QCOMPARE(request.newName(), given);
    // The same document id under the new name shows a rename, not a new upload.
    QCOMPARE(session.emu.documentId(session.user, cloud + QLatin1Char('/') + given), documentId);
    // The local file follows only when the wanted name had to be cleaned; the entry then carries
    // the cleaned name as well. With a valid name the cloud changes and the local file keeps its
    // old name.
    if (wanted != given) {
        QCOMPARE(entry->newName(), given);
        QVERIFY(QFile::exists(root.filePath(given)));
        QVERIFY(!QFile::exists(root.filePath(name)));
    } else {
        QVERIFY(QFile::exists(root.filePath(name)));
    }
}

void TestDropRequests::renameFolder()
{
    const QString parentId = session.emu.makeFolder(session.user, QStringLiteral("vmos://Documents/RenParent"));
    const QString childId = session.emu.makeFolder(session.user, QStringLiteral("vmos://Documents/RenParent/Old"));
    QVERIFY(!childId.isEmpty());
    // Without sync folder and entry the rename concerns the cloud alone. The last argument selects
    // the folder variant, which is answered by folderRenameFinished.
    RenameRequest request(client.get(), nullptr, nullptr, parentId, childId, QStringLiteral("New"), true);
    QCOMPARE(runRename(request), QStringList(QStringLiteral("folder")));
    // The folder must be the same one, so its id has to be found under the new path.
    QCOMPARE(session.emu.folderId(session.user, QStringLiteral("vmos://Documents/RenParent/New")), childId);
    const QuorvelEmulator::Request sent = session.lastRequest(QStringLiteral("modifyFolder"));
    QVERIFY(sent.body.contains(parentId.toUtf8()));
    QVERIFY(sent.body.contains(childId.toUtf8()));
}

void TestDropRequests::renameAnswersGoToTheirOwnRequest()
{
    // Two renames in flight: the first answer is the second request's item,
    // and must not end the first request.
    const QString cloud = QStringLiteral("vmos://Documents/TwoRenames");
    const QString first = session.emu.putFile(session.user, cloud + QStringLiteral("/one.txt"), "1");
    const QString second = session.emu.putFile(session.user, cloud + QStringLiteral("/two.txt"), "2");
    const QString folderId = session.emu.folderId(session.user, cloud);
    // The delay applies to the first rename to arrive, so the slow request has to be executed
    // before the quick one.
    session.emu.delayNext(QStringLiteral("renameDocument"), 1, 1500);

    RenameRequest slow(client.get(), nullptr, nullptr, folderId, first, QStringLiteral("one-new.txt"), false);
    RenameRequest quick(client.get(), nullptr, nullptr, folderId, second, QStringLiteral("two-new.txt"), false);
    QSignalSpy slowDone(&slow, &RenameRequest::documentRenameFinished);
    QSignalSpy quickDone(&quick, &RenameRequest::documentRenameFinished);
    slow.execute();
    quick.execute();
    QVERIFY(quickDone.wait(10000));
    // At this point the quick answer has been delivered while the slow one is still held back; a
    // request that ended on any rename answer would show up here.
    QCOMPARE(slowDone.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(slowDone.count(), 1, 10000);
    QCOMPARE(quickDone.count(), 1);
    QCOMPARE(session.emu.documentId(session.user, cloud + QStringLiteral("/one-new.txt")), first);
}

void TestDropRequests::renameFailure()
{
    const QString cloud = QStringLiteral("vmos://Documents/RenameFails");
    const QString id = session.emu.putFile(session.user, cloud + QStringLiteral("/f.txt"), "f");
    session.emu.failNext(QStringLiteral("renameDocument"), 1, 500);
    RenameRequest request(client.get(), nullptr, nullptr, session.emu.folderId(session.user, cloud), id,
                          QStringLiteral("g.txt"), false);
    QCOMPARE(runRename(request), QStringList(QStringLiteral("failed 0")));
    // After the failed rename the file must still be found under its old name.
    QVERIFY(!session.emu.documentId(session.user, cloud + QStringLiteral("/f.txt")).isEmpty());
}

// Supplies main() with an application object and event loop. The moc include after it is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestDropRequests)
#include "tst_droprequests.moc"
