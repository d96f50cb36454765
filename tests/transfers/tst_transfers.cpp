#include "transferfixture.h"

#include <QThread>
#include <QtTest>

#include <signal.h>
#include <sys/resource.h>

namespace {
const qint64 MiB = 1048576;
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
    // within 64 MiB of what the process held before it.
    void largeDownloadHoldsAboutOneReadInMemory()
    {
        const QString name = QStringLiteral("large.bin");
        QString expectedMd5;
        {
            const QByteArray content = randomBytes(256 * MiB);
            expectedMd5 = md5Of(content);
            QVERIFY(!f.session.emu.putFile(f.user(), QStringLiteral("vmos://") + name, content).isEmpty());
        }
        std::unique_ptr<CloudFileInfo> listed(f.listed(name, name, false));
        const QString target = f.local.filePath(name);
        const qint64 before = residentKiB("VmRSS:");
        QVERIFY2(resetPeakResident(), "the peak resident size cannot be reset");
        Outcome down;
        QVERIFY(f.download(target, listed.get(), &down));
        QVERIFY2(down.ok, qPrintable(down.errorCode));
        QCOMPARE(down.md5, expectedMd5);
        QCOMPARE(QFileInfo(target).size(), 256 * MiB);
        const qint64 peak = residentKiB("VmHWM:");
        QVERIFY2(peak - before <= 64 * 1024,
                 qPrintable(QStringLiteral("resident %1 KiB before, peak %2 KiB during the download")
                                    .arg(before).arg(peak)));
        QFile::remove(target);
        QVERIFY(f.session.emu.removeItem(f.user(), QStringLiteral("vmos://") + name));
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

    // Writing 5 to clear_refs sets the peak (VmHWM) back to the present size.
    static bool resetPeakResident()
    {
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
    }
};

QTEST_GUILESS_MAIN(TestTransfers)
#include "tst_transfers.moc"
