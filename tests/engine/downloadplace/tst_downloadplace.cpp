// Sync stories through the real controller where the disk changes the place
// a download goes to while it runs: the folder it writes into is moved,
// the file it replaces carries the user's permission bits, and a program
// saves over the file the moment it is in place. A download
// writes into a staging file beside its target and moves it into place at
// the end; neither the staging file nor the user's settings may be lost on
// the way.

#include "../endtoend/endtoendfixture.h"

#include "api/download/quorveldownloadrequest.h"
#include "api/download/stagedflush.h"

#include <QMutex>
#include <QWaitCondition>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStagingSuffix = QStringLiteral(".parts_downloading_qvs");

QStringList stagingFilesBelow(const QString& root)
{
    QStringList found;
    QDirIterator it(root, { QLatin1Char('*') + kStagingSuffix }, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    return found;
}

// Permission bits of the file at path (not followed through a link); -1
// when there is none.
int modeOf(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// What a new file is made with here: read-write for everyone, less the
// process's umask.
int defaultFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return int(0666 & ~mask);
}

// Stands in for the flush of a complete staging file and holds it until
// the test lets it go: the moment between a download's last byte and its
// rename into place.
class FlushHold
{
public:
    int flush(int fd)
    {
        QMutexLocker lock(&m_mutex);
        ++m_waiting;
        while (!m_open)
            m_opened.wait(&m_mutex);
        --m_waiting;
        return ::fsync(fd) == 0 ? 0 : errno;
    }
    void open()
    {
        QMutexLocker lock(&m_mutex);
        m_open = true;
        m_opened.wakeAll();
    }
    void close()
    {
        QMutexLocker lock(&m_mutex);
        m_open = false;
    }
    int waiting() const
    {
        QMutexLocker lock(&m_mutex);
        return m_waiting;
    }

private:
    mutable QMutex m_mutex;
    QWaitCondition m_opened;
    bool m_open = true;
    int m_waiting = 0;
};

FlushHold& flushHold()
{
    static FlushHold hold;
    return hold;
}

} // namespace

class TestDownloadPlace : public QObject
{
    Q_OBJECT

    EndToEndFixture fx;
    const QString docs = QStringLiteral("vmos://Documents/");

    // A sync folder of its own for each test and row: the account's cloud
    // outlives a test.
    SyncFolder* freshFolder(const QString& stem)
    {
        static int made = 0;
        const QString name = stem + QString::number(++made);
        return fx.addFolder(name, docs + name);
    }

    // Syncs until a run plans nothing (at most five runs); false when a run
    // did not end.
    bool syncUntilQuiet()
    {
        for (int run = 0; run < 5; ++run) {
            const int planned = fx.syncOnce();
            if (planned < 0)
                return false;
            if (planned == 0)
                return true;
        }
        return false;
    }

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_downloadplace")); }
    void init()
    {
        QVERIFY(fx.signIn());
        StagedFlush::setFlushFunction({});
    }
    void cleanup()
    {
        flushHold().open();
        StagedFlush::setFlushFunction({});
        QuorvelDownloadRequest::setAfterPlaceForTests({});
    }
    void cleanupTestCase() { fx.finish(); }

    // The other device puts a new version of d/big.bin; while it comes
    // down the disk moves d into e/. The download ends without its staging
    // file anywhere in the tree, and the runs after it end as a move made
    // between two runs does: the folder is gone from d and new in e/d, and
    // as the cloud's d holds a version the last sync did not see, d stays
    // and that version comes down into it: both versions survive.
    void folderMovedDuringADownload_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<int>("afterMs");
        // The answer is held back: the staging file is there, still empty.
        QTest::newRow("before the first byte, 10 ms") << QStringLiteral("answer held") << 10;
        QTest::newRow("before the first byte, 50 ms") << QStringLiteral("answer held") << 50;
        // The answer comes slice by slice: the staging file is half full.
        QTest::newRow("half-way, 10 ms") << QStringLiteral("answer paced") << 10;
        QTest::newRow("half-way, 30 ms") << QStringLiteral("answer paced") << 30;
        QTest::newRow("half-way, 50 ms") << QStringLiteral("answer paced") << 50;
        // Every byte is in and checked; only the flush before the rename
        // into place is left.
        QTest::newRow("before the rename, 10 ms") << QStringLiteral("flush held") << 10;
        QTest::newRow("before the rename, 50 ms") << QStringLiteral("flush held") << 50;
    }

    void folderMovedDuringADownload()
    {
        QFETCH(QString, moment);
        QFETCH(int, afterMs);
        SyncFolder* folder = freshFolder(QStringLiteral("Moving"));
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        const QByteArray first = patternBytes(3 * 1024 * 1024 + 5, 'a');
        QVERIFY(cloud.insert(QStringLiteral("d/big.bin"), first));
        QVERIFY(cloud.insert(QStringLiteral("d/small.txt"), "small"));
        QVERIFY(cloud.insert(QStringLiteral("e/other.txt"), "other"));
        QVERIFY(fx.syncOnce() > 0);
        COMPARE_THREE_VIEWS(fx, folder);
        // The three versions stored just before that run may be announced
        // while its requests go: the controller then lists the folder again
        // by itself once the run ends. That run ends first, so that the
        // download timed below is the one of the new version.
        QVERIFY(fx.settledLive(folder));

        const QByteArray second = patternBytes(3 * 1024 * 1024 + 17, 'q');
        QVERIFY(cloud.insert(QStringLiteral("d/big.bin"), second));
        const QString staging = disk.at(QStringLiteral("d/big.bin") + kStagingSuffix);
        const QString documentPath = fx.documentRequestPath(cloud.at(QStringLiteral("d/big.bin")));
        std::function<bool()> momentCome;
        if (moment == QLatin1String("answer held")) {
            fx.session.emu.delayNext(documentPath, 1, 1500);
            momentCome = [&]() { return QFileInfo::exists(staging); };
        } else if (moment == QLatin1String("answer paced")) {
            fx.session.emu.paceNext(documentPath, 1, 150);
            momentCome = [&]() { return QFileInfo(staging).size() >= 1024 * 1024; };
        } else {
            flushHold().close();
            StagedFlush::setFlushFunction([](int fd) { return flushHold().flush(fd); });
            momentCome = []() { return flushHold().waiting() > 0; };
        }

        QSignalSpy finished(fx.controller, &SyncController::syncFinished);
        // The announcement of the new version may start its download
        // before the test asks for a run: either run fetches it.
        QVERIFY(fx.controller->startSync() || fx.controller->state() == SyncController::Syncing);
        QVERIFY(QTest::qWaitFor(momentCome, 30000));
        QTest::qWait(afterMs);
        QVERIFY(disk.rename(QStringLiteral("d"), QStringLiteral("e/d")));
        flushHold().open();
        QVERIFY(EndToEndFixture::waitFor(finished, 60000));
        QVERIFY(fx.waitForSyncThread());
        StagedFlush::setFlushFunction({});

        QVERIFY(syncUntilQuiet());
        QCOMPARE(stagingFilesBelow(folder->localPath()), QStringList());
        QCOMPARE(disk.read(QStringLiteral("e/d/big.bin")), first);
        QCOMPARE(disk.read(QStringLiteral("e/d/small.txt")), QByteArray("small"));
        QCOMPARE(disk.read(QStringLiteral("d/big.bin")), second);
        COMPARE_THREE_VIEWS(fx, folder);
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(stagingFilesBelow(folder->localPath()), QStringList());
    }

    // A client ended in the middle of a download leaves its staging file
    // behind; the disk then moves its folder elsewhere, where no download
    // will ever write over it. The next start's runs remove it, and only
    // it: a file of the user's that merely ends alike stays.
    void leftoverOfAnEndedClientInAMovedFolder()
    {
        SyncFolder* folder = freshFolder(QStringLiteral("Ended"));
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QVERIFY(cloud.insert(QStringLiteral("d/big.bin"), patternBytes(2 * 1024 * 1024, 'a')));
        QVERIFY(cloud.insert(QStringLiteral("e/other.txt"), "other"));
        QVERIFY(fx.syncOnce() > 0);

        // The staging file as the client makes it, half written; a second
        // name for it outlives the request (a process ended by a signal
        // never removes it).
        const QString target = disk.at(QStringLiteral("d/big.bin"));
        const QString kept = disk.at(QStringLiteral("d/.kept"));
        {
            QuorvelDownloadRequest request(QStringLiteral("download"), target, QString(), QString(), QStringList());
            QVERIFY(request.open());
            QVERIFY(::link(QFile::encodeName(QuorvelDownloadRequest::stagingPath(target)).constData(),
                           QFile::encodeName(kept).constData()) == 0);
        }
        QVERIFY(disk.rename(QStringLiteral("d/.kept"), QStringLiteral("d/big.bin") + kStagingSuffix));
        QVERIFY(disk.append(QStringLiteral("d/big.bin") + kStagingSuffix, patternBytes(700000, 'z')));
        // The user's own file of that ending, with bytes of its own.
        QVERIFY(disk.insert(QStringLiteral("mine") + kStagingSuffix, "the user's"));
        const QString localPath = folder->localPath();
        QVERIFY(fx.restart());
        folder = fx.folderAt(localPath);
        QVERIFY(folder);
        QVERIFY(disk.rename(QStringLiteral("d"), QStringLiteral("e/d")));

        QVERIFY(syncUntilQuiet());
        QCOMPARE(stagingFilesBelow(folder->localPath()), QStringList{QStringLiteral("mine") + kStagingSuffix});
        QCOMPARE(disk.read(QStringLiteral("mine") + kStagingSuffix), QByteArray("the user's"));
        QCOMPARE(disk.read(QStringLiteral("e/d/big.bin")), patternBytes(2 * 1024 * 1024, 'a'));
        QCOMPARE(cloud.read(QStringLiteral("e/d/big.bin")), patternBytes(2 * 1024 * 1024, 'a'));
        QCOMPARE(fx.syncOnce(), 0);
    }

    // A file replaced by another device's version keeps the permission
    // bits the user gave it; a new file gets the usual ones.
    void replacedFileKeepsItsMode_data()
    {
        QTest::addColumn<int>("mode");   // -1: no file of that name yet
        QTest::newRow("locked, 0000") << 0000;
        QTest::newRow("private, 0600") << 0600;
        QTest::newRow("group may read, 0640") << 0640;
        QTest::newRow("new file") << -1;
    }

    void replacedFileKeepsItsMode()
    {
        QFETCH(int, mode);
        SyncFolder* folder = freshFolder(QStringLiteral("Modes"));
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QVERIFY(cloud.insert(QStringLiteral("keep.txt"), "keep"));
        if (mode >= 0) {
            QVERIFY(cloud.insert(QStringLiteral("doc.txt"), "the first version"));
            QVERIFY(fx.syncOnce() > 0);
            QVERIFY(::chmod(QFile::encodeName(disk.at(QStringLiteral("doc.txt"))).constData(), mode_t(mode)) == 0);
            QCOMPARE(modeOf(disk.at(QStringLiteral("doc.txt"))), mode);
        } else {
            QVERIFY(fx.syncOnce() > 0);
        }

        QVERIFY(cloud.insert(QStringLiteral("doc.txt"), "the other device's version, longer"));
        QVERIFY(fx.syncOnce() > 0);
        QCOMPARE(disk.read(QStringLiteral("doc.txt")), QByteArray("the other device's version, longer"));
        QCOMPARE(modeOf(disk.at(QStringLiteral("doc.txt"))), mode >= 0 ? mode : defaultFileMode());
        COMPARE_THREE_VIEWS(fx, folder);
        QCOMPARE(fx.syncOnce(), 0);
        QCOMPARE(modeOf(disk.at(QStringLiteral("doc.txt"))), mode >= 0 ? mode : defaultFileMode());
    }

    void savedOverRightAfterItIsPlaced_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("live") << 1;
        QTest::newRow("at a run") << 0;
    }

    // Another device writes a new version of notes.txt; the moment the
    // download has put it in place, a program that had the file open saves
    // over it (seed 21335 of the live soak: the user's save came 0.09 s
    // after the other device's). The file's row was read from the disk
    // after that save, so the save passed for the version that came down
    // and never went up: the disk and the cloud differed for good, and the
    // next cloud version would have replaced the save as a file the last
    // sync saw. Now the save goes up over the version it was made on, live
    // and at the next run alike.
    void savedOverRightAfterItIsPlaced()
    {
        QFETCH(int, method);
        static int made = 0;
        const QString name = QStringLiteral("Placed%1").arg(++made);
        SyncFolder* folder = fx.addFolder(name, docs + name, true, SyncFolder::BidirectionalMode, method);
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QVERIFY(cloud.insert(QStringLiteral("notes.txt"), "the first version"));
        QVERIFY(syncUntilQuiet());
        QCOMPARE(disk.read(QStringLiteral("notes.txt")), QByteArray("the first version"));

        const QByteArray mine = "the user's save over the other device's version, a little longer";
        bool saved = false;
        QuorvelDownloadRequest::setAfterPlaceForTests([&](const QString& target) {
            if (saved || !target.endsWith(QStringLiteral("/notes.txt")))
                return;
            // In place, as an editor holding the file open writes.
            QFile file(target);
            if (file.open(QIODevice::ReadWrite | QIODevice::Truncate) && file.write(mine) == mine.size())
                saved = true;
        });
        QVERIFY(cloud.insert(QStringLiteral("notes.txt"), "the other device's version"));
        if (method == 1) {
            QTRY_VERIFY_WITH_TIMEOUT(saved, 60000);
            QTRY_COMPARE_WITH_TIMEOUT(cloud.read(QStringLiteral("notes.txt")), mine, 60000);
            QVERIFY(fx.settledLive(folder));
        } else {
            QVERIFY(fx.syncOnce() > 0);
            QVERIFY(saved);
            QVERIFY(syncUntilQuiet());
        }
        QuorvelDownloadRequest::setAfterPlaceForTests({});
        QCOMPARE(disk.read(QStringLiteral("notes.txt")), mine);
        QCOMPARE(cloud.read(QStringLiteral("notes.txt")), mine);
        COMPARE_THREE_VIEWS(fx, folder);
        QCOMPARE(fx.syncOnce(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDownloadPlace)
#include "tst_downloadplace.moc"
