#include "transferfixture.h"

#include <QThread>
#include <QtTest>

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

namespace {
const qint64 MiB = 1048576;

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
};

QTEST_GUILESS_MAIN(TestTransfers)
#include "tst_transfers.moc"
