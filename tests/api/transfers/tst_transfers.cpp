#include "transferfixture.h"

#include "api/download/stagedflush.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <sys/resource.h>

namespace {
const qint64 MiB = 1048576;

// Answers one HTTP request with `blocks` copies of a block, written from a
// thread of its own as fast as the connection takes them.
class BlockSender
{
public:
    BlockSender(const QByteArray& block, int blocks) : m_block(block), m_blocks(blocks)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
                || listen(m_listener, 1) != 0
                || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this]() { serve(); });
    }
    ~BlockSender()
    {
        if (m_listener >= 0)
            shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    static bool sendAll(int fd, const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }
    void serve()
    {
        const int fd = accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            return;
        QByteArray head;
        char buffer[4096];
        while (!head.contains("\r\n\r\n")) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            head.append(buffer, int(n));
        }
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                                  + QByteArray::number(qint64(m_block.size()) * m_blocks) + "\r\n\r\n";
        bool ok = sendAll(fd, answer.constData(), size_t(answer.size()));
        for (int i = 0; ok && i < m_blocks; ++i)
            ok = sendAll(fd, m_block.constData(), size_t(m_block.size()));
        close(fd);
    }

    QByteArray m_block;
    int m_blocks;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};
// Bytes the process holds from the allocator, every thread's arenas.
double heapInUse()
{
    return double(mallinfo2().uordblks) + double(mallinfo2().hblkhd);
}
}

class TestTransfers : public QObject
{
    Q_OBJECT

    TransferFixture f;

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("QuorvelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_transfers"));
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(f.start());
    }

    void init()
    {
        f.session.emu.clearFaults();
        f.uploads->setPlainUploadsUpTo(0);
        f.downloads->setStallTimeout(60000);
    }

    // Up as segments or as one multipart POST, plain or encrypted, and back
    // down: the same bytes, the same MD5, on both sides.
    void roundTrip_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("plainUpload");
        QTest::addColumn<bool>("encrypted");
        for (qint64 size : { qint64(0), qint64(1), qint64(2000), qint64(2001), MiB - 1, MiB, MiB + 1, 64 * MiB }) {
            for (bool plain : { false, true }) {
                for (bool encrypted : { false, true }) {
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(size)
                                                     .arg(plain ? QStringLiteral("plain") : QStringLiteral("segmented"))
                                                     .arg(encrypted ? QStringLiteral("encrypted") : QStringLiteral("clear"))))
                            << size << plain << encrypted;
                }
            }
        }
    }

    void roundTrip()
    {
        QFETCH(qint64, size);
        QFETCH(bool, plainUpload);
        QFETCH(bool, encrypted);
        if (plainUpload)
            f.uploads->setPlainUploadsUpTo(qint64(1) << 40);
        const QByteArray content = randomBytes(size);
        const QString name = QStringLiteral("round-%1-%2-%3.bin").arg(size).arg(plainUpload).arg(encrypted);
        const QString path = f.writeLocal(name, content);

        Outcome up;
        QVERIFY(f.upload(path, name, encrypted, &up));
        QVERIFY2(up.ok, qPrintable(up.errorCode));
        const QString cloudName = encrypted ? name + QStringLiteral(".cse") : name;
        bool found = false;
        const QByteArray stored = f.session.emu.fileContent(f.user(), QStringLiteral("vmos://") + cloudName, &found);
        QVERIFY(found);
        QCOMPARE(qint64(stored.size()), encrypted ? Crypto::cipherSize(size) : size);
        if (!encrypted)
            QVERIFY(stored == content);
        QCOMPARE(up.info->md5(), md5Of(stored));
        // The temporary encrypted copy is gone, and never was beside the file.
        QCOMPARE(QDir(f.local.path()).entryList({ QStringLiteral("*.cse") }, QDir::Files), QStringList());
        QVERIFY(QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                     + QStringLiteral("/encrypting")).entryList(QDir::Files).isEmpty());

        const QString target = f.local.filePath(QStringLiteral("down-") + name);
        Outcome down;
        std::unique_ptr<CloudFileInfo> listed(f.listed(cloudName, QStringLiteral("down-") + name, encrypted));
        QVERIFY(f.download(target, listed.get(), &down));
        QVERIFY2(down.ok, qPrintable(down.errorCode));
        QCOMPARE(down.md5, md5Of(content));
        QVERIFY(TransferFixture::readLocal(target) == content);
        QVERIFY(f.noStagingLeft());
        QFile::remove(path);
        QFile::remove(target);
    }

    // A download holds about one read's worth of the answer, whatever the
    // file's size: the peak resident memory over a 256 MiB download stays
    // within 64 MiB of what the process held before it. The answer comes
    // from a plain sender on a thread of its own, as fast as the socket
    // takes it (the emulator here shares the test's thread, so it could
    // never send ahead of the reading).
    void largeDownloadHoldsAboutOneReadInMemory()
    {
        const int blocks = 256;
        const QByteArray block = randomBytes(MiB);
        QCryptographicHash whole(QCryptographicHash::Md5);
        for (int i = 0; i < blocks; ++i)
            whole.addData(block);
        const QString expectedMd5 = QString::fromLatin1(whole.result().toHex());

        BlockSender sender(block, blocks);
        QVERIFY(sender.port() > 0);
        const QString serviceHost = f.downloads->host();
        f.downloads->setHost(QStringLiteral("http://127.0.0.1:%1/").arg(sender.port()));
        auto* info = new CloudFileInfo;
        info->setId(QStringLiteral("large"));
        info->setFolderId(QStringLiteral("folder"));
        info->setName(QStringLiteral("large.bin"));
        info->setMd5(expectedMd5);
        std::unique_ptr<CloudFileInfo> listed(info);
        const QString target = f.local.filePath(QStringLiteral("large.bin"));

        const qint64 before = residentKiB("VmRSS:");
        QVERIFY2(resetPeakResident(), "the peak resident size cannot be reset");
        Outcome down;
        const bool ended = f.download(target, listed.get(), &down);
        const qint64 peak = residentKiB("VmHWM:");
        f.downloads->setHost(serviceHost);
        QVERIFY(ended);
        QVERIFY2(down.ok, qPrintable(down.errorCode));
        QCOMPARE(down.md5, expectedMd5);
        QCOMPARE(QFileInfo(target).size(), blocks * MiB);
        QVERIFY2(peak - before <= 64 * 1024,
                 qPrintable(QStringLiteral("resident %1 KiB before, peak %2 KiB during the download")
                                    .arg(before).arg(peak)));
        QFile::remove(target);
    }

private:
    static qint64 residentKiB(const char* field)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
        }
        return -1;
    }

    // Token requests the emulator answered with a digest challenge.
    int tokenChallenges() const
    {
        int count = 0;
        for (const QuorvelEmulator::Request& request : f.session.emu.requests())
            count += request.operation == QLatin1String("uploadSession") && request.status == 401;
        return count;
    }

    // Writing 5 to clear_refs sets the peak (VmHWM) back to the present size.
    static bool resetPeakResident()
    {
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
    }

private slots:
    // A long run of uploads keeps the client's memory flat. Each segment
    // goes on a connection of its own; what the network layer kept of every
    // closed connection grew the heap by about 9 KiB per upload. Counted in
    // heap bytes held after a warm-up, with the emulator's request log off
    // (it keeps every body); what remains per upload is the emulator's own
    // record of the new document, about 1 KiB.
    void longUploadRunKeepsMemoryFlat()
    {
        f.session.emu.setRecordRequests(false);
        const QString path = f.writeLocal(QStringLiteral("small.bin"), QByteArray(3000, 'm'));
        bool allUp = true;
        auto uploadRun = [&](int first, int count) {
            for (int i = first; i < first + count && allUp; ++i) {
                Outcome up;
                allUp = f.upload(path, QStringLiteral("memory-%1.bin").arg(i), false, &up) && up.ok;
            }
            // Deferred deletions and the queued outcomes have run.
            spinUntil([]() { return false; }, 100);
        };
        uploadRun(0, 50);
        const double before = heapInUse();
        const int counted = 300;
        uploadRun(50, counted);
        const double after = heapInUse();
        f.session.emu.setRecordRequests(true);
        QVERIFY(allUp);
        const double perUpload = (after - before) / counted;
        QVERIFY2(perUpload < 3072, qPrintable(QStringLiteral("%1 bytes per upload").arg(perUpload)));
    }

    // Small files go up one after another as single requests, the way a
    // first sync sends them. Between two of them the manager is idle for a
    // moment; that must not throw away the open connection, or every file
    // pays a TLS handshake of its own.
    void smallUploadsReuseConnections()
    {
        f.uploads->setPlainUploadsUpTo(qint64(1) << 20);
        const int files = 60;
        const int before = f.session.emu.acceptedConnections();
        for (int i = 0; i < files; ++i) {
            const QByteArray content = randomBytes(1000 + 37 * i);
            const QString name = QStringLiteral("keep-up-%1.bin").arg(i);
            const QString path = f.writeLocal(name, content);
            Outcome up;
            QVERIFY(f.upload(path, name, false, &up));
            QVERIFY2(up.ok, qPrintable(up.errorCode));
            QVERIFY(f.session.emu.fileContent(f.user(), QStringLiteral("vmos://") + name) == content);
            QFile::remove(path);
        }
        const int opened = f.session.emu.acceptedConnections() - before;
        QVERIFY2(opened <= 6, qPrintable(QStringLiteral("%1 connections for %2 uploads").arg(opened).arg(files)));
    }

    // Files above the multipart limit go up one after another in a first
    // sync: a token request, then the segment, which closes the connection
    // it went on. The manager falls idle after every file; releasing its
    // connection set there cost each file a fresh network thread and TLS
    // context and a digest challenge for its token (60 of 60 before). The
    // set is kept, still one connection per file, and released after a
    // bounded number of segment connections, whose TLS sessions it keeps.
    void segmentedUploadsShareTheTokenConnection()
    {
        const int files = UploadManager::kClosedConnectionsKept - 4;
        const QString path = f.writeLocal(QStringLiteral("token-conn.bin"), randomBytes(3000));
        // A release due from the tests before happens at the first upload.
        Outcome warm;
        QVERIFY(f.upload(path, QStringLiteral("token-conn-warm.bin"), false, &warm));
        QVERIFY2(warm.ok, qPrintable(warm.errorCode));
        const int releasesBefore = f.uploads->connectionSetReleaseCount();
        const int challengesBefore = tokenChallenges();
        const int before = f.session.emu.acceptedConnections();
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("token-conn-%1.bin").arg(i);
            Outcome up;
            QVERIFY(f.upload(path, name, false, &up));
            QVERIFY2(up.ok, qPrintable(up.errorCode));
        }
        const int opened = f.session.emu.acceptedConnections() - before;
        const int challenges = tokenChallenges() - challengesBefore;
        QVERIFY2(opened <= files + 2, qPrintable(QStringLiteral("%1 connections for %2 uploads").arg(opened).arg(files)));
        QVERIFY2(challenges <= 1, qPrintable(QStringLiteral("%1 challenges for %2 tokens").arg(challenges).arg(files)));
        const int releases = f.uploads->connectionSetReleaseCount() - releasesBefore;
        QVERIFY2(releases <= 1, qPrintable(QStringLiteral("%1 releases for %2 uploads").arg(releases).arg(files)));

        // Past the bound the set is released (between two uploads).
        for (int i = 0; i < UploadManager::kClosedConnectionsKept + 1; ++i) {
            Outcome up;
            QVERIFY(f.upload(path, QStringLiteral("token-conn-more-%1.bin").arg(i), false, &up));
            QVERIFY2(up.ok, qPrintable(up.errorCode));
        }
        QVERIFY(f.uploads->connectionSetReleaseCount() > releasesBefore);
        QFile::remove(path);
    }

    // The same first-sync order: each file's token request, then its
    // segment, which closes the connection it goes on. Token requests (and
    // whole-file posts) share one kept connection, and every segment has a
    // connection of its own, never one a token went on. Before, each token
    // request opened the connection its segment then closed: a TLS set-up
    // per file before the token could be sent (12 token connections for 12
    // files).
    void tokenRequestsShareOneKeptConnection()
    {
        const int files = 12;
        const QString path = f.writeLocal(QStringLiteral("token-kept.bin"), randomBytes(3000));
        Outcome warm;
        QVERIFY(f.upload(path, QStringLiteral("token-kept-warm.bin"), false, &warm));
        QVERIFY2(warm.ok, qPrintable(warm.errorCode));
        const int releasesBefore = f.uploads->connectionSetReleaseCount();
        f.session.emu.clearRequests();
        const int before = f.session.emu.acceptedConnections();
        for (int i = 0; i < files; ++i) {
            Outcome up;
            QVERIFY(f.upload(path, QStringLiteral("token-kept-%1.bin").arg(i), false, &up));
            QVERIFY2(up.ok, qPrintable(up.errorCode));
        }
        // A release of the connection set (after many segments) makes the
        // token's connection again.
        const int releases = f.uploads->connectionSetReleaseCount() - releasesBefore;
        QSet<int> tokenConnections;
        QList<int> segmentConnections;
        for (const QuorvelEmulator::Request& request : f.session.emu.requests()) {
            if (request.operation == QLatin1String("uploadSession"))
                tokenConnections.insert(request.connection);
            else if (request.operation == QLatin1String("uploadSegment"))
                segmentConnections << request.connection;
        }
        QCOMPARE(segmentConnections.size(), files);
        QVERIFY2(tokenConnections.size() <= 1 + releases,
                 qPrintable(QStringLiteral("%1 connections for %2 token requests").arg(tokenConnections.size()).arg(files)));
        const QSet<int> segmentSet(segmentConnections.begin(), segmentConnections.end());
        QCOMPARE(segmentSet.size(), files);
        QVERIFY(!segmentSet.intersects(tokenConnections));
        // One per segment, and the one opened for the next.
        const int opened = f.session.emu.acceptedConnections() - before;
        QVERIFY2(opened <= files + 1 + releases, qPrintable(QStringLiteral("%1 connections for %2 uploads").arg(opened).arg(files)));
        QFile::remove(path);
    }

    // Small downloads one after another share the service's connections:
    // each new one costs a TLS handshake, and a run of a thousand files
    // paid a thousand of them. The emulator answers keep-alive, so the
    // connections accepted over the run stay a handful, not one per file.
    void smallDownloadsReuseConnections()
    {
        const int files = 60;
        QVector<QByteArray> contents;
        for (int i = 0; i < files; ++i) {
            contents << randomBytes(1000 + 37 * i);
            QVERIFY(!f.session.emu.putFile(f.user(), QStringLiteral("vmos://keep-%1.bin").arg(i), contents.last()).isEmpty());
        }
        const int before = f.session.emu.acceptedConnections();
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("keep-%1.bin").arg(i);
            std::unique_ptr<CloudFileInfo> listed(f.listed(name, name, false));
            Outcome down;
            QVERIFY(f.download(f.local.filePath(name), listed.get(), &down));
            QVERIFY2(down.ok, qPrintable(down.errorCode));
            QVERIFY(TransferFixture::readLocal(f.local.filePath(name)) == contents.at(i));
        }
        const int opened = f.session.emu.acceptedConnections() - before;
        QVERIFY2(opened <= 6, qPrintable(QStringLiteral("%1 connections for %2 downloads").arg(opened).arg(files)));
    }

    // The flush that makes a download durable runs on a worker before the
    // rename. When it fails (a full disk may show only there) the download
    // fails as a full disk; when the download is aborted meanwhile it
    // delivers nothing. Either way the older file stays as it was and no
    // staging file is left.
    void flushOutcomeDecidesTheReplace_data()
    {
        QTest::addColumn<bool>("abortWhileFlushing");
        QTest::newRow("the flush fails") << false;
        QTest::newRow("aborted during the flush") << true;
    }

    void flushOutcomeDecidesTheReplace()
    {
        QFETCH(bool, abortWhileFlushing);
        const QString name = QStringLiteral("flush-%1.bin").arg(abortWhileFlushing ? "abort" : "fail");
        QVERIFY(!f.session.emu.putFile(f.user(), QStringLiteral("vmos://") + name, randomBytes(5000)).isEmpty());
        const QString target = f.writeLocal(name, QByteArray("older version"));
        QSemaphore entered;
        QSemaphore release;
        QAtomicInt left;
        StagedFlush::setFlushFunction([&](int) {
            entered.release();
            const int error = abortWhileFlushing ? (release.acquire(), 0) : ENOSPC;
            left.ref();
            return error;
        });
        std::unique_ptr<CloudFileInfo> listed(f.listed(name, name, false));
        Outcome down;
        QPointer<QuorvelRequest> request = f.startDownload(target, listed.get(), &down);
        QVERIFY(request);
        if (abortWhileFlushing) {
            QVERIFY(spinUntil([&]() { return entered.available() > 0; }, 20000));
            QVERIFY(!down.finished);
            f.downloads->abortRequest(request);
            release.release();
            QVERIFY(spinUntil([&]() { return request.isNull() && left.loadAcquire() == 1; }, 20000));
            // Whatever the worker's end queued has had its turn.
            spinUntil([]() { return false; }, 100);
            QVERIFY(!down.finished);
        } else {
            QVERIFY(spinUntil([&]() { return down.finished; }, 20000));
            QVERIFY(!down.ok);
            QVERIFY2(down.errorCode.contains(QuorvelDownloadRequest::diskFullText()), qPrintable(down.errorCode));
            QVERIFY(spinUntil([&]() { return left.loadAcquire() == 1; }, 20000));
        }
        StagedFlush::setFlushFunction({});
        QCOMPARE(entered.available(), 1);
        QCOMPARE(TransferFixture::readLocal(target), QByteArray("older version"));
        QVERIFY(f.noStagingLeft());
    }
};

QTEST_GUILESS_MAIN(TestTransfers)
#include "tst_transfers.moc"
