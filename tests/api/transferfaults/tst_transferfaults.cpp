#include "../transfers/transferfixture.h"

#include "testcertificates.h"

#include "api/download/madestaging.h"
#include "api/transferstall.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <thread>
#include <unistd.h>


namespace {
const qint64 MiB = 1048576;

// The plaintext split into streams, each encrypted alone as a client that
// appends to an encrypted document writes them.
QList<QByteArray> encryptedStreams(const QList<QByteArray>& plain, QTemporaryDir& dir)
{
    QList<QByteArray> out;
    for (int i = 0; i < plain.size(); ++i) {
        const QString in = dir.filePath(QStringLiteral("stream-plain"));
        const QString cipher = dir.filePath(QStringLiteral("stream-cipher"));
        QFile file(in);
        file.open(QIODevice::WriteOnly);
        file.write(plain.at(i));
        file.close();
        Crypto crypto(0);
        crypto.encrypt_file("quorvel_files", QFile::encodeName(in).constData(),
                            QFile::encodeName(cipher).constData(), 0, nullptr);
        out.append(TransferFixture::readLocal(cipher));
    }
    return out;
}

QByteArray joined(const QList<QByteArray>& parts)
{
    QByteArray all;
    for (const QByteArray& part : parts)
        all += part;
    return all;
}

} // namespace

// An HTTPS server that answers every GET with the head of a 1,000,000-byte
// body and its first 100,000 bytes, and then sends nothing more.
class StallingServer : public QTcpServer
{
public:
    explicit StallingServer(const TestCertificates& certificates) : m_certificates(certificates) {}
    int answered = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_certificates.serverCertificate);
        socket->setPrivateKey(m_certificates.serverKey);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket]() {
            const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
            socket->setProperty("head", head);
            if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            ++answered;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Length: 1000000\r\n\r\n");
            socket->write(QByteArray(100000, 'u'));
        });
        socket->startServerEncryption();
    }

private:
    TestCertificates m_certificates;
};

// While it lives, the worker that makes the downloads' staging files is
// kept busy: a download started meanwhile waits with its file unmade.
class HeldStagingWorker
{
public:
    HeldStagingWorker()
        : m_holder([this]() {
              MadeStaging::runOnWorker([this]() {
                  m_entered.release();
                  m_release.acquire();
              });
          })
    {
        m_entered.acquire();
    }
    ~HeldStagingWorker() { release(); }
    void release()
    {
        if (!m_holder.joinable())
            return;
        m_release.release();
        m_holder.join();
    }

private:
    QSemaphore m_entered;
    QSemaphore m_release;
    std::thread m_holder;
};

class TestTransferFaults : public QObject
{
    Q_OBJECT

    TransferFixture f;
    QTemporaryDir scratch;

    QList<QByteArray> seedStreams(const QString& cloudName, const QList<QByteArray>& plain, bool encrypted)
    {
        const QList<QByteArray> stored = encrypted ? encryptedStreams(plain, scratch) : plain;
        f.session.emu.putFileStreams(f.user(), QStringLiteral("vmos://") + cloudName, stored);
        return stored;
    }

    // Paths of the stream downloads the emulator saw, in order.
    QStringList streamRequests(const QString& documentId) const
    {
        QStringList paths;
        for (const QuorvelEmulator::Request& r : f.session.emu.requests()) {
            if (r.operation == QLatin1String("download") && r.path.contains(documentId.toUtf8()))
                paths.append(QString::fromUtf8(r.path.mid(r.path.lastIndexOf('/') + 1)));
        }
        return paths;
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("QuorvelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_transferfaults"));
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(scratch.isValid());
        QVERIFY(f.start());
    }

    // A transfer a failed test left behind must not write into its
    // outcome, which lived on that test's stack.
    void cleanup()
    {
        f.uploads->abortAllRequests();
        f.downloads->abortAllRequests();
        spinUntil([]() { return false; }, 50);
    }

    void init()
    {
        f.session.emu.clearFaults();
        f.session.emu.clearRequests();
        f.uploads->setPlainUploadsUpTo(0);
        f.uploads->setSpeedLimit(0, true, false);
        f.downloads->setStallTimeout(60000);
    }

    // ---- Streams ---------------------------------------------------------

    // Twelve streams arrive in the order of their numbers ("10" after "9"),
    // appended into one file; encrypted streams are decrypted one by one.
    void manyStreams_data()
    {
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("clear") << false;
        QTest::newRow("encrypted") << true;
    }

    void manyStreams()
    {
        QFETCH(bool, encrypted);
        QList<QByteArray> plain;
        for (int i = 0; i < 12; ++i)
            plain.append(randomBytes(1000 + i * 777));
        const QString name = encrypted ? QStringLiteral("streams.bin.cse") : QStringLiteral("streams.bin");
        const QList<QByteArray> stored = seedStreams(name, plain, encrypted);
        const QString target = f.local.filePath(QStringLiteral("streams-%1.bin").arg(encrypted));

        Outcome down;
        CloudFileInfo* info = f.listed(name, QFileInfo(target).fileName(), encrypted, 12);
        QCOMPARE(info->md5(), md5Of(joined(stored)));
        QVERIFY(f.download(target, info, &down));
        delete info;
        QVERIFY2(down.ok, qPrintable(down.errorCode));
        QVERIFY(TransferFixture::readLocal(target) == joined(plain));
        QCOMPARE(down.md5, md5Of(joined(plain)));
        const QStringList expected{ "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12" };
        QCOMPARE(streamRequests(f.session.emu.documentId(f.user(), QStringLiteral("vmos://") + name)), expected);
        QVERIFY(f.noStagingLeft());
    }

    // A pause in the middle of a stream, then a resume: the stream comes
    // again from its first byte, and what it had written before the pause
    // is neither kept twice nor hashed twice nor decrypted twice.
    void pauseMidStreamAndResume_data()
    {
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("clear") << false;
        QTest::newRow("encrypted") << true;
    }

    void pauseMidStreamAndResume()
    {
        QFETCH(bool, encrypted);
        const QList<QByteArray> plain{ randomBytes(300000), randomBytes(32 * MiB + 5), randomBytes(7000) };
        const QString name = QStringLiteral("paused-%1.bin").arg(encrypted) + (encrypted ? ".cse" : "");
        seedStreams(name, plain, encrypted);
        // Stream 2 arrives over seconds, not at once: on a busy machine a
        // stream sent whole could be in before the first progress report.
        f.session.emu.paceNext(QStringLiteral("download"), 3, 25);
        const QString target = f.local.filePath(QStringLiteral("paused-%1.bin").arg(encrypted));

        Outcome down;
        CloudFileInfo* info = f.listed(name, QFileInfo(target).fileName(), encrypted, 3);
        QPointer<QuorvelRequest> request = f.startDownload(target, info, &down);
        delete info;
        QVERIFY(request);
        qint64 pausedAt = -1;
        qint64 streamTotal = 0;
        QMetaObject::Connection pauser = connect(request, &QuorvelRequest::progress, this,
                [&](qint64 done, qint64 total) {
                    auto* download = qobject_cast<QuorvelDownloadRequest*>(request.data());
                    if (pausedAt < 0 && download && download->currentStreamName() == QLatin1String("2")
                            && done > 0 && done < total) {
                        pausedAt = done;
                        streamTotal = total;
                        f.downloads->pauseAllRequests();
                    }
                });
        QVERIFY(spinUntil([&]() { return pausedAt >= 0 || down.finished; }, 60000));
        disconnect(pauser);
        QVERIFY2(pausedAt > 0 && pausedAt < streamTotal, "the pause did not land inside stream 2");
        QVERIFY(!down.finished);
        QCOMPARE(f.downloads->requestCount(), 1);  // paused, still listed
        f.downloads->resumeRequests();
        QVERIFY(spinUntil([&]() { return down.finished; }, 120000));
        QVERIFY2(down.ok, qPrintable(down.errorCode));
        QVERIFY(TransferFixture::readLocal(target) == joined(plain));
        QCOMPARE(down.md5, md5Of(joined(plain)));
        QVERIFY(f.noStagingLeft());
    }

    // Paused while the stream names are asked for: the resume asks again
    // and fetches every stream, not stream 1 alone.
    void pauseWhileStreamsAreListed()
    {
        const QList<QByteArray> plain{ randomBytes(5000), randomBytes(6000), randomBytes(7000) };
        seedStreams(QStringLiteral("listed.bin"), plain, false);
        f.session.emu.delayNext(QStringLiteral("getAppendStreams"), 1, 1500);
        const QString target = f.local.filePath(QStringLiteral("listed.bin"));
        Outcome down;
        CloudFileInfo* info = f.listed(QStringLiteral("listed.bin"), QStringLiteral("listed.bin"), false, 3);
        QVERIFY(f.startDownload(target, info, &down));
        delete info;
        f.downloads->pauseAllRequests();
        f.downloads->resumeRequests();
        QVERIFY(spinUntil([&]() { return down.finished; }, 30000));
        QVERIFY2(down.ok, qPrintable(down.errorCode));
        QVERIFY(TransferFixture::readLocal(target) == joined(plain));
    }

    // ---- Integrity -------------------------------------------------------

    // Whatever goes wrong, the old file stays exactly as it was and no
    // staging file is left behind.
    void failedDownloadKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("errorCode");
        QTest::addColumn<bool>("connectionLost");
        QTest::newRow("a byte flipped") << QStringLiteral("corrupt") << false << QStringLiteral("MD5 mismatch") << false;
        QTest::newRow("a byte flipped, encrypted") << QStringLiteral("corrupt") << true
                                                    << QStringLiteral("MD5 mismatch") << false;
        // The service answered, and its answer was cut: a failure of the
        // download, not a lost connection.
        QTest::newRow("cut mid-stream") << QStringLiteral("cut") << false << QString() << false;
        QTest::newRow("cut mid-stream, encrypted") << QStringLiteral("cut") << true << QString() << false;
        // Left without an answer until given up: as an upload, a failure
        // named for it, not a lost connection (the service may be up).
        QTest::newRow("server stops sending") << QStringLiteral("stall") << false << TransferStall::givenUpText()
                                              << false;
        // The text names the cause, also when the write that met the limit
        // took part of its bytes (Qt itself then says "Unknown error").
        const QString full = QStringLiteral("Write failed: disk full: File too large");
        QTest::newRow("disk full") << QStringLiteral("full") << false << full << false;
        QTest::newRow("disk full, encrypted") << QStringLiteral("full") << true << full << false;
        QTest::newRow("disk full inside a write") << QStringLiteral("full inside") << false << full << false;
        QTest::newRow("disk full inside a write, encrypted") << QStringLiteral("full inside") << true << full
                                                             << false;
    }

    void failedDownloadKeepsTheOldFile()
    {
        QFETCH(QString, fault);
        QFETCH(bool, encrypted);
        QFETCH(QString, errorCode);
        QFETCH(bool, connectionLost);
        const QByteArray content = randomBytes(4 * MiB + 3);
        const QString name = QStringLiteral("kept-%1-%2.bin").arg(fault).arg(encrypted);
        const QString cloudName = encrypted ? name + QStringLiteral(".cse") : name;
        seedStreams(cloudName, { content }, encrypted);
        const QByteArray old("the old version, which must survive");
        const QString target = f.writeLocal(name, old);

        if (fault == QLatin1String("corrupt"))
            f.session.emu.corruptNext(QStringLiteral("download"), 1);
        else if (fault == QLatin1String("cut"))
            f.session.emu.cutNext(QStringLiteral("download"), 1);
        else if (fault == QLatin1String("stall")) {
            f.session.emu.withholdNext(QStringLiteral("download"), 1);
            f.downloads->setStallTimeout(1500);
        }
        Outcome down;
        CloudFileInfo* info = f.listed(cloudName, name, encrypted);
        bool waited = false;
        {
            // A file system that takes no more than 1 MiB per file.
            std::unique_ptr<FileSizeLimit> full;
            if (fault.startsWith(QLatin1String("full"))) {
                // 1 MiB, or 1001 bytes past it: no write ends there.
                full.reset(new FileSizeLimit(fault == QLatin1String("full") ? MiB : MiB + 1001));
                QVERIFY(full->isActive());
            }
            waited = f.download(target, info, &down);
        }
        delete info;

        QVERIFY(waited);
        QVERIFY(!down.ok);
        QVERIFY2(down.errorCode.startsWith(errorCode), qPrintable(down.errorCode));
        QCOMPARE(down.internetConnectionLost, connectionLost);
        QCOMPARE(TransferFixture::readLocal(target), old);
        QVERIFY(f.noStagingLeft());

        // Without the fault the same download goes through.
        f.session.emu.clearFaults();
        f.downloads->setStallTimeout(60000);
        Outcome again;
        info = f.listed(cloudName, name, encrypted);
        QVERIFY(f.download(target, info, &again));
        delete info;
        QVERIFY2(again.ok, qPrintable(again.errorCode));
        QVERIFY(TransferFixture::readLocal(target) == content);
    }

    // An encrypted document whose stored bytes are damaged in a way the
    // listing agrees with (cut inside a piece, or a changed padding byte)
    // still never reaches the target: the decryption fails the download.
    void damagedCipherFailsTheDownload_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut inside the last piece") << QStringLiteral("truncate");
        QTest::newRow("padding changed") << QStringLiteral("flip");
    }

    void damagedCipherFailsTheDownload()
    {
        QFETCH(QString, damage);
        QByteArray cipher = encryptedStreams({ randomBytes(5000) }, scratch).first();
        if (damage == QLatin1String("truncate"))
            cipher.chop(7);
        else // the last byte of the block before: flips the padding's last byte in CBC
            cipher[cipher.size() - 17] = char(cipher.at(cipher.size() - 17) ^ 0x21);
        const QString cloudName = QStringLiteral("damaged-%1.bin.cse").arg(damage);
        f.session.emu.putFile(f.user(), QStringLiteral("vmos://") + cloudName, cipher);
        const QString name = QStringLiteral("damaged-%1.bin").arg(damage);
        const QString target = f.writeLocal(name, "old");
        Outcome down;
        CloudFileInfo* info = f.listed(cloudName, name, true);
        QCOMPARE(info->md5(), md5Of(cipher));
        QVERIFY(f.download(target, info, &down));
        delete info;
        QVERIFY(!down.ok);
        QCOMPARE(down.errorCode, QStringLiteral("Decryption failed"));
        QCOMPARE(TransferFixture::readLocal(target), QByteArray("old"));
        QVERIFY(f.noStagingLeft());
    }

    // An encrypted copy that cannot be made is a failure to start, never an
    // upload of something else.
    void failedEncryptionIsAFailure()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        QVERIFY(QDir().mkpath(folder));
        QDir(folder + QStringLiteral("/encrypting")).removeRecursively();
        {
            // A file where the copies' folder should be.
            QFile blocker(folder + QStringLiteral("/encrypting"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const QString path = f.writeLocal(QStringLiteral("secret.bin"), randomBytes(5000));
        Outcome up;
        QPointer<QuorvelRequest> request = f.startUpload(path, QStringLiteral("secret.bin"), true, &up);
        QFile::remove(folder + QStringLiteral("/encrypting"));
        QVERIFY(!request);
        bool found = true;
        f.session.emu.fileContent(f.user(), QStringLiteral("vmos://secret.bin.cse"), &found);
        QVERIFY(!found);
        QCOMPARE(TransferFixture::readLocal(path).size(), 5000);
    }

    // A cloud name is untrusted: it never names another place, and the
    // staging file is found by its exact path.
    void namesAndTargets()
    {
        const QByteArray content = randomBytes(3000);
        f.session.emu.putFile(f.user(), QStringLiteral("vmos://x.parts_downloading_qvs"), content);
        f.session.emu.putFile(f.user(), QStringLiteral("vmos://report.cse"), content);
        const QString x = f.writeLocal(QStringLiteral("x"), "x stays");
        const QString report = f.writeLocal(QStringLiteral("report"), "report stays");

        for (const QString& name : { QStringLiteral("x.parts_downloading_qvs"), QStringLiteral("report.cse") }) {
            Outcome down;
            CloudFileInfo* info = f.listed(name, name, false);
            QVERIFY(f.download(f.local.filePath(name), info, &down));
            delete info;
            QVERIFY2(down.ok, qPrintable(down.errorCode));
            QVERIFY(TransferFixture::readLocal(f.local.filePath(name)) == content);
        }
        QCOMPARE(TransferFixture::readLocal(x), QByteArray("x stays"));
        QCOMPARE(TransferFixture::readLocal(report), QByteArray("report stays"));
        // Not a staging file: the document of that name.
        QVERIFY(QFile::remove(f.local.filePath(QStringLiteral("x.parts_downloading_qvs"))));

        // Names that would lead elsewhere are refused before anything is written.
        QVERIFY(QDir(f.local.path()).mkpath(QStringLiteral("a")));
        const QString other = f.writeLocal(QStringLiteral("a/b"), "other file");
        for (const QString& name : { QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral(".") }) {
            auto* info = f.listed(QStringLiteral("report.cse"), name, false);
            Outcome none;
            QVERIFY(!f.startDownload(f.local.path() + QLatin1Char('/') + name, info, &none));
            delete info;
        }
        QCOMPARE(TransferFixture::readLocal(other), QByteArray("other file"));

        // A folder standing where the file should go.
        QVERIFY(QDir(f.local.path()).mkpath(QStringLiteral("folder.bin")));
        auto* info = f.listed(QStringLiteral("report.cse"), QStringLiteral("folder.bin"), false);
        Outcome none;
        QVERIFY(!f.startDownload(f.local.filePath(QStringLiteral("folder.bin")), info, &none));
        delete info;
        QVERIFY(QFileInfo(f.local.filePath(QStringLiteral("folder.bin"))).isDir());
        QVERIFY(f.noStagingLeft());

        // Names of 240 to 255 bytes: the staging name is shortened to fit.
        for (int length : { 240, 250, 255 }) {
            const QString longName = QString(length - 4, QLatin1Char('n')) + QStringLiteral(".bin");
            f.session.emu.putFile(f.user(), QStringLiteral("vmos://") + longName, content);
            Outcome down;
            CloudFileInfo* longInfo = f.listed(longName, longName, false);
            QVERIFY(f.download(f.local.filePath(longName), longInfo, &down));
            delete longInfo;
            QVERIFY2(down.ok, qPrintable(down.errorCode));
            QVERIFY(TransferFixture::readLocal(f.local.filePath(longName)) == content);
        }
        QVERIFY(f.noStagingLeft());
    }

    // The update package is written with the same checks: a short write is
    // a failure, and the incomplete file goes.
    void updateDownloadIntoAFullDisk()
    {
        const QString id = f.session.emu.putFile(f.user(), QStringLiteral("vmos://update.pkg"), randomBytes(3 * MiB));
        const QString url = f.session.emu.baseUrl().toString() + QStringLiteral("documents/") + f.rootId()
                            + QLatin1Char('/') + id + QStringLiteral("/1");
        f.client->setCredentials(f.user(), f.session.digest());
        const QString savePath = f.local.filePath(QStringLiteral("update.pkg"));
        QSignalSpy failed(f.client.get(), &QuorvelUnthreaded::downloadUpdateFailed);
        QSignalSpy done(f.client.get(), &QuorvelUnthreaded::updateFileDownloaded);
        {
            FileSizeLimit full(MiB);
            QVERIFY(full.isActive());
            QVERIFY(f.client->downloadUpdate(url, savePath));
            QVERIFY(spinUntil([&]() { return !failed.isEmpty() || !done.isEmpty(); }, 30000));
        }
        QCOMPARE(failed.size(), 1);
        QVERIFY(done.isEmpty());
        QVERIFY(!QFileInfo::exists(savePath));
    }

    // A server that sends the head and a tenth of the update and then
    // nothing: the update download gives up after the stall time of the
    // sync downloads, and the partial file goes.
    void updateDownloadFromAStalledServer()
    {
        const TestCertificates certificates = TestCertificates::generate();
        QVERIFY(certificates.isValid());
        QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
        trusted.addCaCertificate(certificates.caCertificate);
        QSslConfiguration::setDefaultConfiguration(trusted);
        StallingServer server(certificates);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const QString url = QStringLiteral("https://127.0.0.1:%1/update.pkg").arg(server.serverPort());
        const QString savePath = f.local.filePath(QStringLiteral("stalled-update.pkg"));
        QSignalSpy failed(f.client.get(), &QuorvelUnthreaded::downloadUpdateFailed);
        QSignalSpy done(f.client.get(), &QuorvelUnthreaded::updateFileDownloaded);
        QSignalSpy progress(f.client.get(), &QuorvelUnthreaded::downloadUpdateProgress);
        f.downloads->setStallTimeout(1500);
        QVERIFY(f.client->downloadUpdate(url, savePath));
        const bool ended = spinUntil([&]() { return !failed.isEmpty() || !done.isEmpty(); }, 15000);
        f.downloads->setStallTimeout(60000);
        QVERIFY(ended);
        // The server answered with its tenth, which arrived before the stall.
        QCOMPARE(server.answered, 1);
        qint64 received = 0;
        for (const QList<QVariant>& step : progress)
            received = qMax(received, step.at(0).toLongLong());
        QCOMPARE(received, qint64(100000));
        QCOMPARE(failed.size(), 1);
        QVERIFY(done.isEmpty());
        QVERIFY(!QFileInfo::exists(savePath));
    }

    // ---- Upload failures -------------------------------------------------

    void uploadFailures_data()
    {
        QTest::addColumn<QString>("match");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("serviceCode");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("writeLocked");
        QTest::addColumn<bool>("authentication");
        QTest::addColumn<bool>("relogin");
        QTest::addColumn<QString>("errorCode");
        const QString segment = QStringLiteral("uploadSegment");
        QTest::newRow("403 write-locked") << segment << 403 << "7101" << QByteArray() << true << false << false << QString();
        QTest::newRow("405 write-locked") << segment << 405 << "7101" << QByteArray() << true << false << false << QString();
        QTest::newRow("403 refused") << segment << 403 << QString() << QByteArray() << false << false << false << QString();
        QTest::newRow("405 other code") << segment << 405 << "42" << QByteArray() << false << false << false << QString();
        QTest::newRow("405 without code") << segment << 405 << QString() << QByteArray() << false << true << true << QString();
        QTest::newRow("500 with a SOAP error") << segment << 500 << QString()
                                               << QByteArray("<fault><error code=\"42\">no</error></fault>")
                                               << false << false << false << QStringLiteral("42");
        // A 4xx the network layer has no name for arrives as unknown content:
        // a plain failure of the item, no lost connection, no sign-out.
        QTest::newRow("422 unknown content") << segment << 422 << QString() << QByteArray() << false << false << false
                                             << QString();
        QTest::newRow("204 without a body") << segment << 204 << QString() << QByteArray() << false << false << false
                                            << QString();
        QTest::newRow("token refused, write-locked") << QStringLiteral("uploadSession") << 403 << "7101" << QByteArray()
                                                     << true << false << false << QString();
        QTest::newRow("token without a token") << QStringLiteral("uploadSession") << 200 << QString()
                                               << QByteArray("no token here") << false << false << false << QString();
        QTest::newRow("plain upload write-locked") << QStringLiteral("upload") << 405 << "7101" << QByteArray()
                                                   << true << false << false << QString();
        QTest::newRow("plain upload refused") << QStringLiteral("upload") << 403 << QString() << QByteArray() << false
                                              << false << false << QString();
        // A stored document whose MD5 is not that of the bytes sent.
        QTest::newRow("answer with another MD5") << segment << 200 << QString()
                << QByteArray("<atom:entry xmlns:atom=\"http://www.w3.org/2005/Atom\" "
                              "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><atom:title>f.bin</atom:title>"
                              "<dc:md5>00000000000000000000000000000000</dc:md5></atom:entry>")
                << false << false << false << QStringLiteral("MD5 mismatch");
    }

    void uploadFailures()
    {
        QFETCH(QString, match);
        QFETCH(int, status);
        QFETCH(QString, serviceCode);
        QFETCH(QByteArray, body);
        QFETCH(bool, writeLocked);
        QFETCH(bool, authentication);
        QFETCH(bool, relogin);
        QFETCH(QString, errorCode);
        if (match == QLatin1String("upload"))
            f.uploads->setPlainUploadsUpTo(MiB);
        f.session.emu.failNext(match, 1, status, serviceCode, body);
        const QString path = f.writeLocal(QStringLiteral("f.bin"), randomBytes(5000));
        QSignalSpy reloginAsked(f.uploads, &NetworkManager::authenticateError);
        Outcome up;
        QVERIFY(f.upload(path, QStringLiteral("f.bin"), false, &up));
        QVERIFY(!up.ok);
        QCOMPARE(up.internetConnectionLost, false);
        QCOMPARE(up.driveWriteLocked, writeLocked);
        QCOMPARE(up.authenticationFailure, authentication);
        QCOMPARE(!reloginAsked.isEmpty(), relogin);
        if (!errorCode.isNull())
            QCOMPARE(up.errorCode, errorCode);
        QCOMPARE(f.uploads->requestCount(), 0);
    }

    void downloadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("serviceCode");
        QTest::addColumn<bool>("writeLocked");
        QTest::addColumn<bool>("authentication");
        QTest::newRow("403 write-locked") << 403 << "7101" << true << false;
        QTest::newRow("405 write-locked") << 405 << "7101" << true << false;
        QTest::newRow("403 refused") << 403 << QString() << false << false;
        QTest::newRow("405 without code") << 405 << QString() << false << true;
        QTest::newRow("404") << 404 << QString() << false << false;
        QTest::newRow("422 unknown content") << 422 << QString() << false << false;
    }

    void downloadFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, serviceCode);
        QFETCH(bool, writeLocked);
        QFETCH(bool, authentication);
        f.session.emu.putFile(f.user(), QStringLiteral("vmos://refused.bin"), "abc");
        const QString target = f.writeLocal(QStringLiteral("refused.bin"), "old");
        f.session.emu.failNext(QStringLiteral("download"), 1, status, serviceCode);
        QSignalSpy reloginAsked(f.downloads, &NetworkManager::authenticateError);
        Outcome down;
        CloudFileInfo* info = f.listed(QStringLiteral("refused.bin"), QStringLiteral("refused.bin"), false);
        QVERIFY(f.download(target, info, &down));
        delete info;
        QVERIFY(!down.ok);
        QCOMPARE(down.driveWriteLocked, writeLocked);
        QCOMPARE(down.authenticationFailure, authentication);
        QCOMPARE(!reloginAsked.isEmpty(), authentication);
        QCOMPARE(TransferFixture::readLocal(target), QByteArray("old"));
        QVERIFY(f.noStagingLeft());
    }

    // ---- Upload: lost connections, pause, resume -------------------------

    // The connection drops under a segment: the upload waits paused, then
    // resumes with that segment, and the bytes sent twice count once.
    void connectionCutMidSegmentThenResumed()
    {
        const QByteArray content = randomBytes(3 * MiB + 10);
        const QString path = f.writeLocal(QStringLiteral("cut.bin"), content);
        // Qt sends a request again when the connection closes before any
        // answer; four drops get through to the upload.
        f.session.emu.dropNext(QStringLiteral("uploadSegment"), 4);
        QSignalSpy lost(f.uploads, &NetworkManager::connectionLost);
        Outcome up;
        QVERIFY(f.startUpload(path, QStringLiteral("cut.bin"), false, &up));
        QVERIFY(spinUntil([&]() { return !lost.isEmpty() || up.finished; }, 60000));
        QVERIFY(!up.finished);
        QCOMPARE(f.uploads->requestCount(), 1);
        f.session.emu.clearFaults();
        f.uploads->resumeRequests();
        QVERIFY(spinUntil([&]() { return up.finished; }, 60000));
        QVERIFY2(up.ok, qPrintable(up.errorCode));
        QVERIFY(f.session.emu.fileContent(f.user(), QStringLiteral("vmos://cut.bin")) == content);
        QCOMPARE(up.info->md5(), md5Of(content));
    }

    // The service not there at all (the connection refused, as while it
    // starts again) is a lost connection like a dropped one: the upload
    // waits paused for the return and then goes on, instead of failing and
    // waiting for the run's next retry.
    void serviceAwayPausesTheUpload()
    {
        const QByteArray content = randomBytes(3 * MiB + 5);
        const QString path = f.writeLocal(QStringLiteral("refused.bin"), content);
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        const QString host = f.session.emu.baseUrl().toString();
        f.uploads->setHost(QStringLiteral("https://127.0.0.1:%1/v1/").arg(closedPort));
        QSignalSpy lost(f.uploads, &NetworkManager::connectionLost);
        Outcome up;
        QVERIFY(f.startUpload(path, QStringLiteral("refused.bin"), false, &up));
        const bool told = spinUntil([&]() { return !lost.isEmpty() || up.finished; }, 30000);
        f.uploads->setHost(host);
        QVERIFY(told);
        QVERIFY2(!up.finished, qPrintable(up.errorCode));
        QCOMPARE(f.uploads->requestCount(), 1);
        f.uploads->resumeRequests();
        QVERIFY(spinUntil([&]() { return up.finished; }, 60000));
        QVERIFY2(up.ok, qPrintable(up.errorCode));
        QVERIFY(f.session.emu.fileContent(f.user(), QStringLiteral("vmos://refused.bin")) == content);
    }

    // Resumed when the service answers again and lost again before the
    // service answered any of it (the service, started anew, drops what it
    // no longer knows): the upload fails without a second loss, for the
    // sync engine to start afresh, instead of waiting paused to be resumed
    // and lost again at every return.
    void lostAgainRightAfterItsResume()
    {
        const QByteArray content = randomBytes(3 * MiB + 10);
        const QString path = f.writeLocal(QStringLiteral("again.bin"), content);
        f.session.emu.dropNext(QStringLiteral("uploadSegment"), 1000);
        QSignalSpy lost(f.uploads, &NetworkManager::connectionLost);
        Outcome up;
        QVERIFY(f.startUpload(path, QStringLiteral("again.bin"), false, &up));
        QVERIFY(spinUntil([&]() { return !lost.isEmpty() || up.finished; }, 60000));
        QVERIFY(!up.finished);
        f.uploads->resumeRequests();
        QVERIFY(spinUntil([&]() { return up.finished; }, 60000));
        f.session.emu.clearFaults();
        QVERIFY(!up.ok);
        QVERIFY(!up.internetConnectionLost);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(f.uploads->requestCount(), 0);
    }

    // The service takes a request of an upload and never answers it: at
    // the stall limit (the downloads' own) the upload is given up as a
    // failure of its own, not as a lost connection, which would pause it
    // and send it again at once into the same silence.
    void unansweredUploadIsGivenUp_data()
    {
        QTest::addColumn<QString>("match");
        QTest::addColumn<bool>("afterLoss");
        QTest::newRow("plain post") << QStringLiteral("upload") << false;
        QTest::newRow("token request") << QStringLiteral("uploadSession") << false;
        QTest::newRow("segment") << QStringLiteral("uploadSegment") << false;
        QTest::newRow("segment resumed after a lost connection") << QStringLiteral("uploadSegment") << true;
    }

    void unansweredUploadIsGivenUp()
    {
        QFETCH(QString, match);
        QFETCH(bool, afterLoss);
        if (match == QLatin1String("upload"))
            f.uploads->setPlainUploadsUpTo(MiB);
        const QByteArray content = randomBytes(50000);
        const QString path = f.writeLocal(QStringLiteral("silent.bin"), content);
        QSignalSpy lost(f.uploads, &NetworkManager::connectionLost);
        Outcome up;
        if (afterLoss) {
            f.session.emu.dropNext(match, 4);
            QVERIFY(f.startUpload(path, QStringLiteral("silent.bin"), false, &up));
            QVERIFY(spinUntil([&]() { return !lost.isEmpty() || up.finished; }, 60000));
            QVERIFY(!up.finished);
        }
        f.session.emu.clearFaults();
        f.session.emu.withholdNext(match, 1);
        f.downloads->setStallTimeout(1500);
        QSignalSpy lostLater(f.uploads, &NetworkManager::connectionLost);
        QElapsedTimer took;
        took.start();
        bool ended = false;
        if (afterLoss) {
            f.uploads->resumeRequests();
            ended = spinUntil([&]() { return up.finished; }, 20000);
        } else {
            ended = f.upload(path, QStringLiteral("silent.bin"), false, &up);
        }
        f.downloads->setStallTimeout(60000);
        f.session.emu.clearFaults();
        QVERIFY(ended);
        QVERIFY(took.elapsed() < 15000);
        QVERIFY(!up.ok);
        QVERIFY(!up.internetConnectionLost);
        QCOMPARE(up.errorCode, TransferStall::givenUpText());
        QCOMPARE(lostLater.count(), 0);
        QCOMPARE(f.uploads->requestCount(), 0);

        // Answered, the same upload goes through.
        Outcome again;
        QVERIFY(f.upload(path, QStringLiteral("silent.bin"), false, &again));
        QVERIFY2(again.ok, qPrintable(again.errorCode));
        QVERIFY(f.session.emu.fileContent(f.user(), QStringLiteral("vmos://silent.bin")) == content);
    }

    // An upload in segments reports its bytes in order: Qt's closing report
    // of each segment (nothing sent of nothing) must not put the bar back to
    // the segment's start.
    void segmentedUploadProgressNeverGoesBack()
    {
        const QByteArray content = randomBytes(3 * MiB + 501);
        const QString path = f.writeLocal(QStringLiteral("forward.bin"), content);
        Outcome up;
        QPointer<QuorvelRequest> request = f.startUpload(path, QStringLiteral("forward.bin"), false, &up);
        QVERIFY(request);
        QList<qint64> reported;
        connect(request, &QuorvelRequest::progress, this, [&](qint64 done, qint64) { reported << done; });
        QVERIFY(spinUntil([&]() { return up.finished; }, 60000));
        QVERIFY2(up.ok, qPrintable(up.errorCode));
        QVERIFY(reported.size() > 3);
        for (int i = 1; i < reported.size(); ++i)
            QVERIFY2(reported.at(i) >= reported.at(i - 1),
                     qPrintable(QStringLiteral("went back from %1 to %2").arg(reported.at(i - 1)).arg(reported.at(i))));
    }

    // Paused during the second segment and resumed: the segment goes again
    // with the same range and session; the MD5 counts its bytes once.
    void pauseDuringSegmentAndResume()
    {
        const QByteArray content = randomBytes(3 * MiB + 77);
        const QString path = f.writeLocal(QStringLiteral("pause.bin"), content);
        Outcome up;
        QPointer<QuorvelRequest> request = f.startUpload(path, QStringLiteral("pause.bin"), false, &up);
        QVERIFY(request);
        bool paused = false;
        QMetaObject::Connection pauser = connect(request, &QuorvelRequest::progress, this, [&](qint64 done, qint64) {
            if (!paused && done > MiB) {
                paused = true;
                f.uploads->pauseAllRequests();
            }
        });
        QVERIFY(spinUntil([&]() { return paused || up.finished; }, 60000));
        disconnect(pauser);
        QVERIFY(paused);
        spinUntil([]() { return false; }, 300);
        QVERIFY(!up.finished);
        f.uploads->resumeRequests();
        QVERIFY(spinUntil([&]() { return up.finished; }, 60000));
        QVERIFY2(up.ok, qPrintable(up.errorCode));
        QVERIFY(f.session.emu.fileContent(f.user(), QStringLiteral("vmos://pause.bin")) == content);
        QCOMPARE(up.info->md5(), md5Of(content));
        QStringList ranges;
        QSet<QByteArray> sessions;
        for (const QuorvelEmulator::Request& r : f.session.emu.requests()) {
            if (r.operation != QLatin1String("uploadSegment"))
                continue;
            for (const auto& h : r.headers) {
                if (h.first == "X-Content-Range")
                    ranges.append(QString::fromLatin1(h.second));
                if (h.first == "Session-ID")
                    sessions.insert(h.second);
            }
        }
        QCOMPARE(sessions.size(), 1);
        QVERIFY(ranges.count(QStringLiteral("bytes 1048576-2097151/3145805")) >= 1);
    }

    // The service holds the first MiB of an earlier upload: only the rest is
    // sent, and the upload reports the MD5 of the whole file.
    void resumedUploadReportsTheWholeFile()
    {
        const QByteArray content = randomBytes(2 * MiB + 500);
        const QString path = f.writeLocal(QStringLiteral("resumed.bin"), content);
        const QString id = f.session.emu.putFile(f.user(), QStringLiteral("vmos://resumed.bin"), content.left(int(MiB)));
        auto* info = new CloudFileInfo;
        info->setResumeUpload(true);
        info->setId(id);
        info->setFolderId(f.rootId());
        info->setSize(MiB);
        info->setMd5(md5Of(content.left(int(MiB))));
        info->setMainChecksum(md5Of(content.left(int(MiB))));
        Outcome up;
        QVERIFY(f.upload(path, QStringLiteral("resumed.bin"), false, &up, info));
        QVERIFY2(up.ok, qPrintable(up.errorCode));
        QVERIFY(f.session.emu.fileContent(f.user(), QStringLiteral("vmos://resumed.bin")) == content);
        QCOMPARE(up.info->md5(), md5Of(content));
        qint64 sent = 0;
        for (const QuorvelEmulator::Request& r : f.session.emu.requests()) {
            if (r.operation == QLatin1String("uploadSegment"))
                sent += r.body.size();
        }
        QCOMPARE(sent, qint64(content.size()) - MiB);
    }

    // A file that shrinks after the upload began fails cleanly: what was
    // announced is never more than what is sent.
    void fileShrinksDuringUpload()
    {
        const QByteArray content = randomBytes(3 * MiB);
        const QString path = f.writeLocal(QStringLiteral("shrinks.bin"), content);
        Outcome up;
        QVERIFY(f.startUpload(path, QStringLiteral("shrinks.bin"), false, &up));
        QVERIFY(QFile::resize(path, MiB + MiB / 2));
        QVERIFY(spinUntil([&]() { return up.finished; }, 60000));
        QVERIFY(!up.ok);
        QCOMPARE(up.errorCode, QStringLiteral("File changed during upload"));
        bool found = true;
        f.session.emu.fileContent(f.user(), QStringLiteral("vmos://shrinks.bin"), &found);
        QVERIFY(!found);
        // Started again from scratch, it goes through.
        Outcome again;
        QVERIFY(f.upload(path, QStringLiteral("shrinks.bin"), false, &again));
        QVERIFY2(again.ok, qPrintable(again.errorCode));
        QVERIFY(f.session.emu.fileContent(f.user(), QStringLiteral("vmos://shrinks.bin")) == content.left(int(MiB + MiB / 2)));
    }

    // ---- Multipart framing -----------------------------------------------

    // A file holding the boundary the client once always used is stored
    // whole, and file names cannot add header lines.
    void multipartFraming()
    {
        f.uploads->setPlainUploadsUpTo(MiB);
        QByteArray tricky = "--7d44e178b0434\r\nContent-Disposition: form-data; name=\"Filedata\"; "
                            "filename=\"evil\"\r\n\r\nxyz\r\n--7d44e178b0434--\r\n";
        tricky += QByteArray(129 - tricky.size(), 'p');
        QCOMPARE(tricky.size(), 129);
        const QString path = f.writeLocal(QStringLiteral("tricky.bin"), tricky);
        for (const QString& name : { QStringLiteral("tricky.bin"), QStringLiteral("50% off; \u00e9t\u00e9.bin") }) {
            Outcome up;
            QVERIFY(f.upload(path, name, false, &up));
            QVERIFY2(up.ok, qPrintable(up.errorCode));
            QCOMPARE(f.session.emu.fileContent(f.user(), QStringLiteral("vmos://") + name), tricky);
        }
        // A quote and a line break stay inside the quoted name: the service
        // refuses the name instead of reading a header from it.
        Outcome up;
        QVERIFY(f.upload(path, QStringLiteral("a\"b\r\nX-Injected: 1.bin"), false, &up));
        QVERIFY(!up.ok);
        for (const QuorvelEmulator::Request& r : f.session.emu.requests()) {
            QVERIFY(!r.body.contains("\r\nX-Injected"));
            for (const auto& h : r.headers)
                QVERIFY(h.first != "X-Injected");
        }
    }

    // ---- Threads and ownership -------------------------------------------

    // Pause, resume and abort of all transfers, called from another thread,
    // are carried onto the managers' thread.
    void bulkOperationsFromAnotherThread()
    {
        const QByteArray content = randomBytes(2 * MiB + 1);
        const QString path = f.writeLocal(QStringLiteral("threaded.bin"), content);
        f.session.emu.delayNext(QStringLiteral("uploadSession"), 1, 1000);
        Outcome up;
        QPointer<QuorvelRequest> request = f.startUpload(path, QStringLiteral("threaded.bin"), false, &up);
        QVERIFY(request);
        auto runElsewhere = [](std::function<void()> call) {
            std::unique_ptr<QThread> thread(QThread::create(call));
            thread->start();
            thread->wait();
        };
        runElsewhere([this]() { f.uploads->pauseAllRequests(); });
        spinUntil([]() { return false; }, 1500);
        QVERIFY(!up.finished);
        QCOMPARE(f.uploads->requestCount(), 1);
        runElsewhere([this]() { f.uploads->resumeRequests(); });
        QVERIFY(spinUntil([&]() { return up.finished; }, 60000));
        QVERIFY2(up.ok, qPrintable(up.errorCode));
        QVERIFY(f.session.emu.fileContent(f.user(), QStringLiteral("vmos://threaded.bin")) == content);

        // Abort all: the transfers end without an outcome and are freed.
        f.session.emu.delayNext(QStringLiteral("uploadSession"), 1, 2000);
        Outcome aborted;
        QPointer<QuorvelRequest> doomed = f.startUpload(path, QStringLiteral("aborted.bin"), false, &aborted);
        QVERIFY(doomed);
        runElsewhere([this]() { f.uploads->abortAllRequests(); });
        QVERIFY(spinUntil([&]() { return doomed.isNull(); }, 10000));
        // One transfer, from another thread as well.
        f.session.emu.delayNext(QStringLiteral("uploadSession"), 1, 2000);
        Outcome single;
        QPointer<QuorvelRequest> one = f.startUpload(path, QStringLiteral("aborted.bin"), false, &single);
        QVERIFY(one);
        QuorvelRequest* target = one.data();
        runElsewhere([this, target]() { f.uploads->abortRequest(target); });
        QVERIFY(spinUntil([&]() { return one.isNull(); }, 10000));
        QVERIFY(!single.finished);
        QCOMPARE(f.uploads->requestCount(), 0);
        spinUntil([]() { return false; }, 2500);
        QVERIFY(!aborted.finished);
        bool found = true;
        f.session.emu.fileContent(f.user(), QStringLiteral("vmos://aborted.bin"), &found);
        QVERIFY(!found);
    }

    // A segment stopped while its bytes go out (a sync upload stepping aside
    // for another device's version does that from inside the change
    // channel's answer). Qt's network thread asks the reply for more bytes
    // through queued calls, and one it sent before it learnt of the abort
    // still reaches the reply afterwards: the reply must be gone before the
    // segment's bytes are, or that late call reads freed memory. The late
    // call is posted here as the network thread would post it. Rows: the
    // segment stopped, and paused first (a lost connection) then stopped.
    void abortWhileTheNetworkThreadAsksForBytes_data()
    {
        QTest::addColumn<bool>("pausedFirst");
        QTest::newRow("stopped") << false;
        QTest::newRow("paused, then stopped") << true;
    }

    void abortWhileTheNetworkThreadAsksForBytes()
    {
        QFETCH(bool, pausedFirst);
        const QByteArray content = randomBytes(600 * 1024);
        const QString path = f.writeLocal(QStringLiteral("asked.bin"), content);
        // Slow enough that the segment is still going when it is stopped.
        f.uploads->setSpeedLimit(64, false, false);
        Outcome up;
        QPointer<QuorvelRequest> request = f.startUpload(path, QStringLiteral("asked.bin"), false, &up);
        QVERIFY(request);
        qint64 sent = 0;
        connect(request, &QuorvelRequest::progress, this, [&sent](qint64 done, qint64) { sent = done; });
        QVERIFY(spinUntil([&]() { return sent > 32 * 1024 || up.finished; }, 30000));
        QVERIFY(!up.finished);
        QPointer<QNetworkReply> segment = request->reply();
        QVERIFY(segment);
        QVERIFY(segment->metaObject()->indexOfMethod("wantUploadDataSlot(qlonglong)") >= 0);

        QObject answer;
        QMetaObject::invokeMethod(&answer, [&]() {
            if (pausedFirst)
                f.uploads->pauseAllRequests();
            f.uploads->abortRequest(request.data());
            if (segment)
                QMetaObject::invokeMethod(segment.data(), "wantUploadDataSlot", Qt::QueuedConnection,
                                          Q_ARG(qint64, 16 * 1024));
        }, Qt::QueuedConnection);
        QVERIFY(spinUntil([&]() { return request.isNull() && segment.isNull(); }, 10000));
        spinUntil([]() { return false; }, 300);
        QVERIFY(!up.finished);
        QCOMPARE(f.uploads->requestCount(), 0);
        bool found = true;
        f.session.emu.fileContent(f.user(), QStringLiteral("vmos://asked.bin"), &found);
        QVERIFY(!found);
    }

    // An abort from another thread travels to the managers' thread; the
    // request may be freed before it arrives (its holder let it go, or its
    // outcome came first). The abort then finds nothing to do.
    void abortFromAnotherThreadAfterTheRequestWasFreed()
    {
        const QString path = f.writeLocal(QStringLiteral("let-go.bin"), randomBytes(MiB + 1));
        f.session.emu.delayNext(QStringLiteral("uploadSession"), 1, 2000);
        Outcome up;
        QPointer<QuorvelRequest> request = f.startUpload(path, QStringLiteral("let-go.bin"), false, &up);
        QVERIFY(request);
        QuorvelRequest* target = request.data();
        // The holder lets it go first; the abort from elsewhere arrives after.
        request->deleteLater();
        std::unique_ptr<QThread> elsewhere(QThread::create([this, target]() { f.uploads->abortRequest(target); }));
        elsewhere->start();
        elsewhere->wait();
        QVERIFY(spinUntil([&]() { return request.isNull(); }, 5000));
        spinUntil([]() { return false; }, 2500);
        QVERIFY(!up.finished);
        QCOMPARE(f.uploads->requestCount(), 0);
        bool found = true;
        f.session.emu.fileContent(f.user(), QStringLiteral("vmos://let-go.bin"), &found);
        QVERIFY(!found);
    }

    // ---- The staging file ------------------------------------------------

    // A download's staging file is made on a worker before its request
    // goes out. What happens to the download meanwhile decides: aborted or
    // freed, nothing is asked and no file is left once the worker gets to
    // it; paused, it goes once resumed; its folder gone, it fails as a start
    // that could not make its file (and no folder is made again).
    void whileTheStagingFileIsMade_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("aborted") << QStringLiteral("abort");
        QTest::newRow("freed by its holder") << QStringLiteral("free");
        QTest::newRow("paused, then resumed") << QStringLiteral("pause");
        QTest::newRow("its folder removed") << QStringLiteral("remove folder");
    }

    void whileTheStagingFileIsMade()
    {
        QFETCH(QString, step);
        const QByteArray content = randomBytes(5000);
        const QString cloudName = QStringLiteral("made-%1.bin").arg(QTest::currentDataTag()).replace(' ', '-');
        seedStreams(cloudName, { content }, false);
        const QString folder = f.local.filePath(cloudName + QStringLiteral("-folder"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/file.bin");
        auto asked = [&]() {
            const QByteArray stream = '/' + f.session.emu.documentId(f.user(), QStringLiteral("vmos://") + cloudName).toUtf8()
                                      + QByteArrayLiteral("/1");
            int count = 0;
            for (const QuorvelEmulator::Request& r : f.session.emu.requests())
                count += r.operation == QLatin1String("download") && r.path.endsWith(stream) && r.status != 401;
            return count;
        };
        auto stagingLeft = [&]() {
            return QDir(folder).entryList({ QStringLiteral("*.parts_downloading_qvs") }, QDir::Files | QDir::Hidden);
        };

        Outcome down;
        QPointer<QuorvelRequest> request;
        {
            HeldStagingWorker held;
            CloudFileInfo* info = f.listed(cloudName, QStringLiteral("file.bin"), false);
            request = f.startDownload(target, info, &down);
            delete info;
            QVERIFY(request);
            auto* download = qobject_cast<QuorvelDownloadRequest*>(request.data());
            QVERIFY(download && download->isOpening());
            QCOMPARE(f.downloads->requestCount(), 1);
            spinUntil([]() { return false; }, 200);
            QCOMPARE(asked(), 0);
            if (step == QLatin1String("abort"))
                f.downloads->abortRequest(request);
            else if (step == QLatin1String("free"))
                request->deleteLater();
            else if (step == QLatin1String("pause"))
                f.downloads->pauseAllRequests();
            else
                QVERIFY(QDir(folder).removeRecursively());
        }

        if (step == QLatin1String("abort") || step == QLatin1String("free")) {
            QVERIFY(spinUntil([&]() { return request.isNull(); }, 5000));
            spinUntil([]() { return false; }, 500);
            QVERIFY(!down.finished);
            QCOMPARE(asked(), 0);
            QCOMPARE(stagingLeft(), QStringList());
            QVERIFY(!QFileInfo::exists(target));
            QCOMPARE(f.downloads->requestCount(), 0);
        } else if (step == QLatin1String("pause")) {
            spinUntil([]() { return false; }, 500);
            QVERIFY(!down.finished);
            QCOMPARE(asked(), 0);
            QCOMPARE(f.downloads->requestCount(), 1);
            f.downloads->resumeRequests();
            QVERIFY(spinUntil([&]() { return down.finished; }, 30000));
            QVERIFY2(down.ok, qPrintable(down.errorCode));
            QVERIFY(TransferFixture::readLocal(target) == content);
            QCOMPARE(asked(), 1);
            QCOMPARE(stagingLeft(), QStringList());
        } else {
            QVERIFY(spinUntil([&]() { return down.finished; }, 30000));
            QVERIFY(!down.ok);
            QCOMPARE(down.errorCode, QuorvelDownloadRequest::stagingNotMadeText());
            QCOMPARE(asked(), 0);
            QVERIFY(!QFileInfo::exists(folder));
        }
    }

    // Whatever stands under the staging name when a download begins is put
    // aside by name, never written through: a second name of a user's file
    // planted there, or a link to a file elsewhere, leaves that file's bytes
    // as they were. (The staging file was opened and cut short in place,
    // so the user's file took the download's bytes.)
    void stagingNameHeldBeforeTheDownload_data()
    {
        QTest::addColumn<QString>("held");
        QTest::newRow("a second name of a user's file") << QStringLiteral("hard link");
        QTest::newRow("a link to a file elsewhere") << QStringLiteral("symbolic link");
        QTest::newRow("a download's leftover") << QStringLiteral("leftover");
    }

    void stagingNameHeldBeforeTheDownload()
    {
        QFETCH(QString, held);
        const QByteArray content = randomBytes(7000);
        const QString cloudName = QStringLiteral("held-%1.bin").arg(held).replace(' ', '-');
        seedStreams(cloudName, { content }, false);
        const QString target = f.local.filePath(cloudName);
        const QString staging = QuorvelDownloadRequest::stagingPath(target);
        const QByteArray mine("the user's own bytes, under another name");
        const QString other = f.writeLocal(cloudName + QStringLiteral(".mine"), mine);
        QVERIFY(!other.isEmpty());
        if (held == QLatin1String("hard link"))
            QCOMPARE(::link(QFile::encodeName(other).constData(), QFile::encodeName(staging).constData()), 0);
        else if (held == QLatin1String("symbolic link"))
            QVERIFY(QFile::link(other, staging));
        else
            QVERIFY(!f.writeLocal(QFileInfo(staging).fileName(), randomBytes(20000)).isEmpty());

        Outcome down;
        CloudFileInfo* info = f.listed(cloudName, cloudName, false);
        QVERIFY(f.download(target, info, &down));
        delete info;
        QVERIFY2(down.ok, qPrintable(down.errorCode));
        QVERIFY(TransferFixture::readLocal(target) == content);
        QCOMPARE(TransferFixture::readLocal(other), mine);
        QVERIFY(!QFileInfo(staging).exists() && !QFileInfo(staging).isSymLink());
    }

    // A download stopped or paused in the middle of its stream gives its
    // connection back: after more stops than Qt keeps connections to one
    // host, the next download still goes through.
    void stoppedDownloadsGiveTheirConnectionsBack()
    {
        const QByteArray content = randomBytes(4 * MiB);
        f.session.emu.putFile(f.user(), QStringLiteral("vmos://long.bin"), content);
        const QString target = f.local.filePath(QStringLiteral("long.bin"));
        for (int i = 0; i < 8; ++i) {
            f.session.emu.paceNext(QStringLiteral("download"), 1, 200);
            Outcome down;
            CloudFileInfo* info = f.listed(QStringLiteral("long.bin"), QStringLiteral("long.bin"), false);
            QPointer<QuorvelRequest> request = f.startDownload(target, info, &down);
            delete info;
            QVERIFY(request);
            qint64 received = 0;
            connect(request, &QuorvelRequest::progress, this, [&received](qint64 done, qint64) { received = done; });
            QVERIFY(spinUntil([&]() { return received > 0 || down.finished; }, 30000));
            QVERIFY(!down.finished);
            if (i % 2)
                f.downloads->pauseAllRequests();
            f.downloads->abortAllRequests();
            QVERIFY(spinUntil([&]() { return request.isNull(); }, 5000));
        }
        f.session.emu.clearFaults();
        f.downloads->setStallTimeout(10000);
        Outcome whole;
        CloudFileInfo* info = f.listed(QStringLiteral("long.bin"), QStringLiteral("long.bin"), false);
        QVERIFY(f.download(target, info, &whole));
        delete info;
        QVERIFY2(whole.ok, qPrintable(whole.errorCode));
        QVERIFY(TransferFixture::readLocal(target) == content);
    }

    // A request is freed once its outcome is delivered; a holder that drops
    // it early (deleteLater) takes it off the manager's list.
    void requestsAreFreed()
    {
        const QString path = f.writeLocal(QStringLiteral("freed.bin"), randomBytes(4000));
        Outcome up;
        QPointer<QuorvelRequest> request = f.startUpload(path, QStringLiteral("freed.bin"), false, &up);
        QVERIFY(request);
        QVERIFY(spinUntil([&]() { return up.finished && request.isNull(); }, 30000));

        f.session.emu.putFile(f.user(), QStringLiteral("vmos://dropped.bin"), randomBytes(4000));
        f.session.emu.delayNext(QStringLiteral("download"), 1, 1000);
        Outcome down;
        CloudFileInfo* info = f.listed(QStringLiteral("dropped.bin"), QStringLiteral("dropped.bin"), false);
        QPointer<QuorvelRequest> dropped = f.startDownload(f.local.filePath(QStringLiteral("dropped.bin")), info, &down);
        delete info;
        QVERIFY(dropped);
        QCOMPARE(f.downloads->requestCount(), 1);
        dropped->deleteLater();
        QVERIFY(spinUntil([&]() { return dropped.isNull(); }, 5000));
        QCOMPARE(f.downloads->requestCount(), 0);
        spinUntil([]() { return false; }, 1500);
        QVERIFY(!down.finished);
        QVERIFY(f.noStagingLeft());
    }
};

QTEST_GUILESS_MAIN(TestTransferFaults)
#include "tst_transferfaults.moc"
