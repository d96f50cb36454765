#include "api/quorvelrequest.h"
#include "api/throttleddevice.h"
#include "cloud/cloudfileinfo.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kEmptyMd5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestQuorvelRequest : public QObject
{
    Q_OBJECT

private slots:
    void actionCodes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("login") << "login" << 1;
        QTest::newRow("letter case differs") << "Login" << 0;
        QTest::newRow("upper-case action") << "POPMESSAGE" << 2;
        QTest::newRow("upload") << "upload" << 9;
        QTest::newRow("no prefix match") << "uploadAdvanced" << 10;
        QTest::newRow("prefix of a name") << "uploadAdv" << 0;
        QTest::newRow("GET") << "GET" << 14;
        QTest::newRow("download") << "download" << 17;
        QTest::newRow("createPorts") << "createPorts" << 22;
        QTest::newRow("sendPortURI") << "sendPortURI" << 23;
        QTest::newRow("downloadupdate") << "downloadupdate" << 24;
        QTest::newRow("checkDeviceName") << "checkDeviceName" << 40;
        QTest::newRow("last") << "deleteLifeStream" << 45;
        QTest::newRow("trailing blank") << "login " << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("unknown") << "listEverything" << 0;
    }

    void actionCodes()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QuorvelRequest request(name, nullptr);
        QCOMPARE(request.requestType(), code);
        QCOMPARE(QuorvelRequest::actionCode(name), code);
    }

    void abortWithoutReplyOnlyMarksAborted()
    {
        QuorvelRequest request(QStringLiteral("newFolder"), nullptr);
        QVERIFY(!request.isAborted());
        QVERIFY(!request.isRunning());
        request.abortRequest();
        request.abortRequest();
        QVERIFY(request.isAborted());
        QVERIFY(!request.reply());
    }

    void downloadGetsItsFinalName_data()
    {
        QTest::addColumn<QString>("staged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("plain") << "photo.jpg.parts_downloading_qvs" << "photo.jpg" << false;
        QTest::newRow("encrypted copy") << "photo.jpg.cse.parts_downloading_qvs" << "photo.jpg"
                                        << false;
        QTest::newRow("replaces an older file") << "notes.txt.parts_downloading_qvs"
                                                << "notes.txt" << true;
    }

    void downloadGetsItsFinalName()
    {
        QFETCH(QString, staged);
        QFETCH(QString, target);
        QFETCH(bool, targetExists);
        QTemporaryDir dir;
        const QString stagedPath = dir.filePath(staged);
        const QString targetPath = dir.filePath(target);
        QVERIFY(writeFile(stagedPath, "new content"));
        if (targetExists)
            QVERIFY(writeFile(targetPath, "old"));

        QuorvelRequest request(QStringLiteral("download"), nullptr);
        request.setFilePath(stagedPath);
        QSignalSpy success(&request, qOverload<QString, bool>(&QuorvelRequest::success));
        request.sendDownloadSuccess();

        QCOMPARE(success.count(), 1);
        QCOMPARE(success.at(0).at(0).toString(), kEmptyMd5); // nothing fed the hash here
        QCOMPARE(success.at(0).at(1).toBool(), false);
        QCOMPARE(readFile(targetPath), QByteArray("new content"));
        QVERIFY(!QFile::exists(stagedPath));
    }

    // A file without the staging suffix has no other name to go to: it must
    // stay where it is, and the request says that the rename failed.
    void downloadWithoutStagingNameKeepsTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("already-final.txt"));
        QVERIFY(writeFile(path, "keep me"));
        QuorvelRequest request(QStringLiteral("download"), nullptr);
        request.setFilePath(path);
        QSignalSpy success(&request, qOverload<QString, bool>(&QuorvelRequest::success));
        request.sendDownloadSuccess();
        QCOMPARE(success.count(), 1);
        QCOMPARE(success.at(0).at(1).toBool(), true);
        QCOMPARE(readFile(path), QByteArray("keep me"));
    }

    void failedDownloadRemovesThePartialFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.iso.parts_downloading_qvs"));
        QVERIFY(writeFile(path, "partial"));
        QuorvelRequest request(QStringLiteral("download"), nullptr);
        request.setFilePath(path);
        QSignalSpy failed(&request, &QuorvelRequest::failed);
        request.sendDownloadFailed(true, false, false, QStringLiteral("0"));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toBool(), true);
        QCOMPARE(failed.at(0).at(3).toString(), QStringLiteral("0"));
    }

    // The completed upload records the MD5 of what the device sent, unless
    // the caller knew the checksum already.
    void uploadCompletionCarriesTheSentChecksum_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::newRow("from the device") << QString();
        QTest::newRow("preset by the caller") << QStringLiteral("0123456789abcdef0123456789abcdef");
    }

    void uploadCompletionCarriesTheSentChecksum()
    {
        QFETCH(QString, preset);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("up.txt"));
        QVERIFY(writeFile(path, "upload me"));
        ThrottledDevice device(path, QStringLiteral("up.txt"));
        device.setSpeedLimit(0, true);
        QVERIFY(device.open(QIODevice::ReadOnly));
        device.close();
        QByteArray sink(4096, '\0');
        while (device.read(sink.data(), sink.size()) > 0) {
        }

        QuorvelRequest request(QStringLiteral("upload"), nullptr);
        request.setThrottledDevice(&device);
        request.setChecksum(preset);
        CloudFileInfo info;
        info.setMd5(QStringLiteral("from-the-service"));
        QList<CloudFileInfo*> completed;
        connect(&request, &QuorvelRequest::uploadComplete,
                [&completed](CloudFileInfo* file) { completed.append(file); });
        request.sendUploadComplete(&info);

        QCOMPARE(completed, QList<CloudFileInfo*>{&info});
        const QString sent = QString::fromLatin1(
                QCryptographicHash::hash("upload me", QCryptographicHash::Md5).toHex());
        if (preset.isEmpty()) {
            QCOMPARE(request.checksum(), sent);
            QCOMPARE(info.checksum(), sent);
            QCOMPARE(info.md5(), sent);
        } else {
            QCOMPARE(request.checksum(), preset);
            QVERIFY(info.checksum().isEmpty());
            QCOMPARE(info.md5(), QStringLiteral("from-the-service"));
        }
        request.setThrottledDevice(nullptr);
    }
};

QTEST_MAIN(TestQuorvelRequest)
#include "tst_quorvelrequest.moc"
