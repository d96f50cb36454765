// Document operations, downloads and one-request uploads of the API client,
// against the emulated service over loopback TLS.

#include "../apioperations/emulatorsession.h"

#include "api/quorvelrequest.h"
#include "api/throttleddevice.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "records/syncfolder/snapshot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(CloudFolder*)
Q_DECLARE_METATYPE(CloudFileInfo*)
Q_DECLARE_METATYPE(QuorvelRequest*)

namespace {

QByteArray md5Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestApiDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void renameDocument_data();
    void renameDocument();
    void moveDocument();
    void deleteDocument_data();
    void deleteDocument();
    void configurationDocument();
    void streams();

    void download_data();
    void download();
    void downloadRefusedTarget_data();
    void downloadRefusedTarget();
    void downloadFailureKeepsTarget();

    void upload();

    void uploadBodyOutlivesItsRequest();
    void uploadUnreadableFile();
    void uploadToFavorite_data();
    void uploadToFavorite();

private:

    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
    QTemporaryDir dir;
};

void TestApiDocuments::initTestCase()
{
    qRegisterMetaType<CloudFolder*>();
    qRegisterMetaType<CloudFileInfo*>();
    qRegisterMetaType<QuorvelRequest*>();
    QVERIFY(dir.isValid());
    QVERIFY(session.start());
}

void TestApiDocuments::init()
{
    EmulatorSession::forgetEverything();
    session.emu.clearFaults();
    client = session.newClient();
    QVERIFY(session.signIn(*client));
}

// ---------------------------------------------------------------------------
// Documents

void TestApiDocuments::renameDocument_data()
{
    QTest::addColumn<QString>("cacheFlag");
    QTest::newRow("cache follows") << "true";
    QTest::newRow("cache untouched") << "";
}

void TestApiDocuments::renameDocument()
{
    QFETCH(QString, cacheFlag);
    QuorvelEmulator& emu = session.emu;
    const QString folderPath = QStringLiteral("vmos://Rename ") + QTest::currentDataTag();
    const QString documentId = emu.putFile(session.user, folderPath + QStringLiteral("/old.txt"), "text");
    const QString folderId = emu.folderId(session.user, folderPath);
    QSignalSpy tree(client.get(), &QuorvelUnthreaded::foldersXML);
    client->getFolderXML(QStringLiteral("vmos"), emu.rootFolderId(session.user), QString());
    QVERIFY(tree.wait(10000));
    CloudFolder* cached = CloudFolderCache::find(folderId);
    QVERIFY(cached);
    QVERIFY(!cached->fileInfoById(documentId));

    // Markup characters in the name reach the service as typed.
    const QString newName = QStringLiteral("R&D draft & v2 &amp;.txt");
    QSignalSpy renamed(client.get(), &QuorvelUnthreaded::documentRenamed);
    QuorvelRequest* request = client->renameDocument(folderId, documentId, newName, cacheFlag);
    QSignalSpy done(request, qOverload<>(&QuorvelRequest::success));
    QVERIFY(renamed.wait(10000));
    QCOMPARE(done.size(), 1);
    QCOMPARE(renamed.at(0).at(0).toString(), folderId);
    QCOMPARE(renamed.at(0).at(1).toString(), documentId);
    QCOMPARE(emu.documentId(session.user, folderPath + QLatin1Char('/') + newName), documentId);

    CloudFileInfo* entry = cached->fileInfoById(documentId);
    if (cacheFlag.isEmpty()) {
        QVERIFY(!entry);
    } else {
        // Not listed before: the answer adds it under the new name.
        QVERIFY(entry);
        QCOMPARE(entry->name(), newName);
        QCOMPARE(entry->folderId(), folderId);
    }
}

void TestApiDocuments::moveDocument()
{
    QuorvelEmulator& emu = session.emu;
    const QString documentId = emu.putFile(session.user, QStringLiteral("vmos://From/a.txt"), "moving");
    const QString to = emu.makeFolder(session.user, QStringLiteral("vmos://To"));
    QuorvelRequest* request = client->moveFile(emu.folderId(session.user, QStringLiteral("vmos://From")),
                                               documentId, to, QStringLiteral("b & c.txt"));
    QSignalSpy done(request, qOverload<>(&QuorvelRequest::success));
    QVERIFY(done.wait(10000));
    QCOMPARE(emu.documentId(session.user, QStringLiteral("vmos://To/b & c.txt")), documentId);
    QVERIFY(emu.documentId(session.user, QStringLiteral("vmos://From/a.txt")).isEmpty());
}

void TestApiDocuments::deleteDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("byId");
    QTest::newRow("by id") << "gone.txt" << true;
    QTest::newRow("by name") << "old & new &lt;.xml" << false;
}

void TestApiDocuments::deleteDocument()
{
    QFETCH(QString, name);
    QFETCH(bool, byId);
    QuorvelEmulator& emu = session.emu;
    const QString path = QStringLiteral("vmos://Delete/") + name;
    const QString documentId = emu.putFile(session.user, path, "x");
    const QString folderId = emu.folderId(session.user, QStringLiteral("vmos://Delete"));

    QSignalSpy removed(client.get(), &QuorvelUnthreaded::pathRemoveSuccess);
    client->deleteDocument(folderId, name, byId ? documentId : QString());
    QVERIFY(removed.wait(10000));
    QCOMPARE(removed.at(0).at(0).toString(), QString());
    QVERIFY(emu.documentId(session.user, path).isEmpty());
    const QByteArray body = session.lastRequest(QStringLiteral("deleteDocument")).body;
    if (byId)
        QVERIFY(body.contains("<document id=\"" + documentId.toUtf8() + "\" />"));
    else
        QVERIFY(body.contains("<document>old &amp; new &amp;lt;.xml</document>"));
}

void TestApiDocuments::configurationDocument()
{
    QuorvelEmulator& emu = session.emu;
    const QString devices = emu.makeFolder(session.user, QStringLiteral("lib://Devices"));
    const QString name = QStringLiteral("Anna's Laptop & more.xml");
    const QByteArray first("<device name=\"Laptop\"><folder path=\"a &amp; b\"/></device>");
    QSignalSpy created(client.get(), &QuorvelUnthreaded::fileCreated);
    QSignalSpy saveFailed(client.get(), &QuorvelUnthreaded::fileSaveFailed);

    client->createDocument(name, devices, QStringLiteral("application/xml"), QString::fromUtf8(first), false);
    QVERIFY(created.wait(10000));
    QCOMPARE(emu.fileContent(session.user, QStringLiteral("lib://Devices/") + name), first);

    const QByteArray second("<device name=\"Laptop\"><folder path=\"c\"/></device>");
    client->saveDocument(devices, QString(), name, QString::fromUtf8(second));
    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 2, 10000);
    QCOMPARE(emu.fileContent(session.user, QStringLiteral("lib://Devices/") + name), second);

    // Saving a document that is not there fails, so that it gets created.
    client->saveDocument(devices, QString(), QStringLiteral("Other.xml"), QString::fromUtf8(second));
    QVERIFY(saveFailed.wait(10000));
    QCOMPARE(created.size(), 2);
}

void TestApiDocuments::streams()
{
    QuorvelEmulator& emu = session.emu;
    const QDateTime clientTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QByteArray content(12345, 's');
    const QString documentId = emu.putFile(session.user, QStringLiteral("vmos://Streams/s.bin"), content, clientTime);
    CloudFileInfo file;
    file.setId(documentId);
    file.setFolderId(emu.folderId(session.user, QStringLiteral("vmos://Streams")));
    SnapshotEntry entry(nullptr, QStringLiteral("s.bin"), 1, QDateTime());

    QSignalSpy answered(client.get(), &QuorvelUnthreaded::itemStreams);
    QuorvelRequest* request = client->getStreams(&entry, &file);
    QVERIFY(answered.wait(10000));
    QCOMPARE(answered.at(0).at(0).value<QuorvelRequest*>(), request);
    QCOMPARE(entry.size(), qint64(content.size()));
    QCOMPARE(entry.modified(), clientTime);
}

// ---------------------------------------------------------------------------
// Downloads

void TestApiDocuments::download_data()
{
    QTest::addColumn<QString>("cloudName");
    QTest::addColumn<bool>("byId");
    QTest::newRow("by id") << "report.pdf" << true;
    QTest::newRow("by name") << "my report #1 %20 & more.pdf" << false;
}

void TestApiDocuments::download()
{
    QFETCH(QString, cloudName);
    QFETCH(bool, byId);
    QuorvelEmulator& emu = session.emu;
    const QByteArray content = QByteArray(200000, 'd') + "end";
    const QString documentId = emu.putFile(session.user, QStringLiteral("vmos://Down/") + cloudName, content);
    const QString folderId = emu.folderId(session.user, QStringLiteral("vmos://Down"));
    const QString target = dir.filePath(QStringLiteral("download-") + QTest::currentDataTag());
    QVERIFY(writeFile(target, "older version"));

    QSignalSpy progress(client.get(), &QuorvelUnthreaded::downloadProgress);
    QuorvelRequest* request = client->download(folderId, cloudName, target, 0, byId ? documentId : QString());
    QVERIFY(request);
    QVERIFY(QFile::exists(target + QStringLiteral(".parts_downloading_qvs")));
    QSignalSpy done(request, qOverload<QString, bool>(&QuorvelRequest::success));
    QVERIFY(done.wait(10000));
    QCOMPARE(done.at(0).at(0).toString(), emu.fileMd5(session.user, QStringLiteral("vmos://Down/") + cloudName));
    QCOMPARE(done.at(0).at(1).toBool(), false);
    QCOMPARE(readFile(target), content);
    QVERIFY(!QFile::exists(target + QStringLiteral(".parts_downloading_qvs")));
    QVERIFY(!progress.isEmpty());

    const QByteArray path = session.lastRequest(QStringLiteral("download")).path;
    const QByteArray key = byId ? documentId.toUtf8() : ":" + QUrl::toPercentEncoding(cloudName);
    QCOMPARE(path, "/v1/documents/" + folderId.toUtf8() + '/' + key + "/1");
}

void TestApiDocuments::downloadRefusedTarget_data()
{
    QTest::addColumn<QString>("relativeTarget");
    QTest::newRow("parent folder") << "inner/../../escaped.txt";
    QTest::newRow("file name ..") << "inner/..";
    QTest::newRow("folder, no file name") << "inner/";
}

void TestApiDocuments::downloadRefusedTarget()
{
    QFETCH(QString, relativeTarget);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("inner")));
    const QString documentId = session.emu.putFile(session.user, QStringLiteral("vmos://Refused/x.txt"), "x");
    const QString folderId = session.emu.folderId(session.user, QStringLiteral("vmos://Refused"));
    const int before = session.emu.requestCount(QStringLiteral("download"));

    const QString target = dir.path() + QLatin1Char('/') + relativeTarget;
    QVERIFY(!client->download(folderId, QString(), target, 0, documentId));
    QVERIFY(!client->downloadFromFavorite(QStringLiteral("1"), target, QStringLiteral("x.txt")));
    QTest::qWait(100);
    QCOMPARE(session.emu.requestCount(QStringLiteral("download")), before);
    QVERIFY(client->getRequests().isEmpty());
    QVERIFY(!QFile::exists(QDir(dir.path()).absoluteFilePath(QStringLiteral("../escaped.txt"))));
}

void TestApiDocuments::downloadFailureKeepsTarget()
{
    const QString folderId = session.emu.makeFolder(session.user, QStringLiteral("vmos://Missing"));
    const QString target = dir.filePath(QStringLiteral("kept.txt"));
    QVERIFY(writeFile(target, "mine"));

    QSignalSpy failed(client.get(), &QuorvelUnthreaded::downloadFailed);
    QuorvelRequest* request = client->download(folderId, QString(), target, 0, QStringLiteral("999999"));
    QVERIFY(request);
    QSignalSpy requestFailed(request, &QuorvelRequest::failed);
    QVERIFY(failed.wait(10000));
    QCOMPARE(requestFailed.size(), 1);
    QCOMPARE(readFile(target), QByteArray("mine"));
    QVERIFY(!QFile::exists(target + QStringLiteral(".parts_downloading_qvs")));
}

// ---------------------------------------------------------------------------
// Uploads

void TestApiDocuments::upload()
{
    QuorvelEmulator& emu = session.emu;
    const QString folderId = emu.makeFolder(session.user, QStringLiteral("vmos://Up"));
    const QByteArray content("a small file\n");
    const QString local = dir.filePath(QStringLiteral("small.txt"));
    QVERIFY(writeFile(local, content));

    QuorvelRequest* request = client->upload(local, QStringLiteral("small & 'quoted' #1.txt"), folderId,
                                             QStringLiteral("caller"));
    QVERIFY(request);
    QCOMPARE(request->tag(), local + QStringLiteral("|caller"));
    QSignalSpy complete(request, &QuorvelRequest::uploadComplete);
    QVERIFY(complete.wait(10000));
    std::unique_ptr<CloudFileInfo> info(complete.at(0).at(0).value<CloudFileInfo*>());
    QVERIFY(info);
    const QString path = QStringLiteral("vmos://Up/small & 'quoted' #1.txt");
    QCOMPARE(info->id(), emu.documentId(session.user, path));
    QCOMPARE(info->checksum(), QString::fromLatin1(md5Hex(content)));
    QCOMPARE(emu.fileContent(session.user, path), content);
    QVERIFY(!request->throttledDevice());
}

void TestApiDocuments::uploadBodyOutlivesItsRequest()
{
    // A request freed by its holder while its upload is on its way: Qt's
    // network thread goes on reading the body through the reply. The body
    // goes with the last reply that carries it, not with the request.
    QuorvelEmulator& emu = session.emu;
    const QString folderId = emu.makeFolder(session.user, QStringLiteral("vmos://Up"));
    const QString local = dir.filePath(QStringLiteral("held.bin"));
    QVERIFY(writeFile(local, QByteArray(64 * 1024, 'h')));
    emu.delayNext(QStringLiteral("upload"), 1, 1500);
    QPointer<QuorvelRequest> request(client->upload(local, QStringLiteral("held.bin"), folderId, QString()));
    QVERIFY(request);
    QPointer<QNetworkReply> reply(request->reply());
    QPointer<ThrottledDevice> body(request->throttledDevice());
    QVERIFY(reply && body);
    request->deleteLater();
    QTRY_VERIFY(!request);
    QVERIFY(reply && reply->isRunning());
    QVERIFY2(body, "the body went with its request while its reply still read it");
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
    reply->deleteLater();
    QTRY_VERIFY(!body);
}

void TestApiDocuments::uploadUnreadableFile()
{
    const QString folderId = session.emu.makeFolder(session.user, QStringLiteral("vmos://Up"));
    const int before = session.emu.requestCount(QStringLiteral("upload"));
    const QString local = dir.filePath(QStringLiteral("small.txt"));
    QVERIFY(writeFile(local, "x"));
    QVERIFY(!client->upload(dir.filePath(QStringLiteral("no such file")), QStringLiteral("a"), folderId, QString()));
    // A line break in the name would end the part's head early.
    QVERIFY(!client->upload(local, QStringLiteral("a\r\nX-Injected: 1"), folderId, QString()));
    QVERIFY(!client->uploadToFavorite(QStringLiteral("1"), folderId, QStringLiteral("/a\nb"), local,
                                      QStringLiteral("a")));
    QTest::qWait(100);
    QCOMPARE(session.emu.requestCount(QStringLiteral("upload")), before);
    QVERIFY(client->getRequests().isEmpty());
}

void TestApiDocuments::uploadToFavorite_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("leading slash") << "/Sub/x.txt" << QByteArray("Sub/x.txt");
    QTest::newRow("slash alone") << "/" << QByteArray("/");
    QTest::newRow("no leading slash") << "Sub/x.txt" << QByteArray("Sub/x.txt");
}

void TestApiDocuments::uploadToFavorite()
{
    QFETCH(QString, relativePath);
    QFETCH(QByteArray, header);
    QuorvelEmulator& emu = session.emu;
    const QString owner = QStringLiteral("olga");
    if (emu.userId(owner).isEmpty())
        emu.addAccount(owner, QStringLiteral("pw"));
    const QString folderPath = QStringLiteral("vmos://Shared ") + QTest::currentDataTag();
    const QString folderId = emu.makeFolder(owner, folderPath);
    const QString shareId = emu.createWebShare(owner, folderPath, QStringLiteral("Drop ") + QTest::currentDataTag(),
                                               QStringLiteral("create"));
    const QString favoriteId = emu.followWebShare(session.user, shareId);
    QVERIFY(!favoriteId.isEmpty());
    const QByteArray content("into the share");
    const QString local = dir.filePath(QStringLiteral("share.txt"));
    QVERIFY(writeFile(local, content));

    QSignalSpy progress(client.get(), &QuorvelUnthreaded::uploadProgress);
    QuorvelRequest* request = client->uploadToFavorite(favoriteId, folderId, relativePath, local,
                                                       QStringLiteral("x.txt"));
    QVERIFY(request);
    QVERIFY(request->isFavorite());
    QCOMPARE(request->tag(), local + QLatin1Char('|') + favoriteId + QLatin1Char('|') + folderId);
    QSignalSpy complete(request, &QuorvelRequest::uploadComplete);
    QVERIFY(complete.wait(10000));
    delete complete.at(0).at(0).value<CloudFileInfo*>();
    QCOMPARE(emu.fileContent(owner, folderPath + QStringLiteral("/x.txt")), content);
    QVERIFY(!progress.isEmpty());

    const QuorvelEmulator::Request sent = session.lastRequest(QStringLiteral("uploadToFavorite"));
    QByteArray sentHeader;
    for (const auto& pair : sent.headers) {
        if (pair.first.toLower() == "relative_path")
            sentHeader = pair.second;
    }
    QCOMPARE(sentHeader, header);
}

QTEST_MAIN(TestApiDocuments)
#include "tst_apidocuments.moc"
