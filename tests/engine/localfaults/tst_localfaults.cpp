// Sync stories through the real controller where the local side cannot take
// what the cloud holds: cloud names no disk may take as they are, and a
// disk that is full. The rest of the folder syncs and settles; the user
// learns what failed.

#include "../endtoend/endtoendfixture.h"
#include "../../support/capturedwarnings.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The process may write no file beyond the limit while this lives: a write
// meets EFBIG as it would meet ENOSPC on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_previous;
        limit.rlim_cur = rlim_t(bytes);
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool isActive() const { return m_active; }

private:
    struct rlimit m_previous;
    void (*m_previousHandler)(int);
    bool m_active = false;
};

} // namespace

class TestLocalFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void cloudNamesTheDiskCannotHold();
    void liveCloudNameTheDiskCannotHold();
    void fullDiskNamedToTheUser();

private:
    EndToEndFixture fx;
    std::unique_ptr<CapturedWarnings> warnings;
    const QString docs = QStringLiteral("vmos://Documents/");
};

void TestLocalFaults::initTestCase()
{
    QVERIFY(fx.start("tst_localfaults"));
}

void TestLocalFaults::init()
{
    QVERIFY(fx.signIn());
    warnings.reset(new CapturedWarnings);
}

void TestLocalFaults::cleanup()
{
    warnings.reset();
}

void TestLocalFaults::cleanupTestCase()
{
    fx.finish();
}

// A cloud folder "." and "..", and a document "a/b" beside the folder "a"
// whose own document "b" the user has: each fails alone, once; everything else comes down, and the next run has nothing to
// do and schedules no retry.
void TestLocalFaults::cloudNamesTheDiskCannotHold()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Odd"), docs + QStringLiteral("Odd"));
    const CloudModifier cloud = fx.cloud(folder);
    QuorvelEmulator& emu = fx.session.emu;
    const QString user = fx.session.user;
    QVERIFY(cloud.insert(QStringLiteral("fine.txt"), "fine"));
    QVERIFY(cloud.insert(QStringLiteral("a/b"), "the real b"));
    QVERIFY(cloud.insert(QStringLiteral("deep/inner.txt"), "inner"));
    QVERIFY(!emu.makeFolderNamed(user, cloud.root, QStringLiteral(".")).isEmpty());
    QVERIFY(!emu.makeFolderNamed(user, cloud.root, QStringLiteral("..")).isEmpty());
    QVERIFY(!emu.putFileNamed(user, cloud.root, QStringLiteral("a/b"), "the hostile b").isEmpty());

    QVERIFY(fx.syncOnce() > 0);
    const LocalModifier disk = fx.local(folder);
    TreeView expected;
    expected.insert(QStringLiteral("fine.txt"), digestOf("fine"));
    expected.insert(QStringLiteral("a"), QStringLiteral("dir"));
    expected.insert(QStringLiteral("a/b"), digestOf("the real b"));
    expected.insert(QStringLiteral("deep"), QStringLiteral("dir"));
    expected.insert(QStringLiteral("deep/inner.txt"), digestOf("inner"));
    QCOMPARE(EndToEndFixture::describe(EndToEndFixture::diskView(folder->localPath())),
             EndToEndFixture::describe(expected));
    // Nothing beside the sync folder either.
    QCOMPARE(QDir(fx.syncRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Odd")});
    QCOMPARE(EndToEndFixture::sizesOf(folder->localPath(), expected),
             EndToEndFixture::databaseView(folder->snapshot()->folderId()));

    // Again: nothing to do, the user's "a/b" as it was.
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(EndToEndFixture::describe(EndToEndFixture::diskView(folder->localPath())),
             EndToEndFixture::describe(expected));
    QCOMPARE(disk.read(QStringLiteral("a/b")), QByteArray("the real b"));

    // Each unfit name is one failed item, logged once over both runs; no
    // retry was scheduled for the folder.
    QStringList failed = folder->failedPaths();
    failed.sort();
    QCOMPARE(failed, QStringList({QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b")}));
    QCOMPARE(CapturedWarnings::with(QStringLiteral("AddFailure")).size(), 3);
    QCOMPARE(CapturedWarnings::with(QStringLiteral("Retrying")), QStringList());
    QCOMPARE(CapturedWarnings::with(QStringLiteral("SYNC_UNKNOWN_ERROR")), QStringList());
}

// The same document "a/b" reported by the change notifications of a live
// folder: the user's "a/b" stays, the item fails alone, and what comes
// after it still arrives.
void TestLocalFaults::liveCloudNameTheDiskCannotHold()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("LiveOdd"), docs + QStringLiteral("LiveOdd"), true,
                                      SyncFolder::BidirectionalMode, 1);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(cloud.insert(QStringLiteral("a/b"), "the real b"));
    QSignalSpy finished(fx.controller, &SyncController::syncFinished);
    QVERIFY(fx.controller->startIndexFolders());
    QVERIFY(EndToEndFixture::waitFor(finished, 60000));
    QCOMPARE(disk.read(QStringLiteral("a/b")), QByteArray("the real b"));
    auto idle = [this]() { return fx.controller->state() == SyncController::Stopped; };
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

    QVERIFY(!fx.session.emu.putFileNamed(fx.session.user, cloud.root, QStringLiteral("a/b"), "the hostile b")
                 .isEmpty());
    QVERIFY(cloud.insert(QStringLiteral("after.txt"), "after"));
    QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("after.txt")), QByteArray("after"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
    QCOMPARE(disk.read(QStringLiteral("a/b")), QByteArray("the real b"));
    QCOMPARE(folder->failedPaths(), QStringList{QStringLiteral("a/b")});
    QCOMPARE(QDir(fx.syncRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("LiveOdd")});
}

// A download into a full disk fails as a full disk: the controller names
// the sync folder to the window, the file is not half written, and the
// download comes down once there is space.
void TestLocalFaults::fullDiskNamedToTheUser()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Full"), docs + QStringLiteral("Full"));
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray big = patternBytes(3 * 1024 * 1024);
    QVERIFY(cloud.insert(QStringLiteral("big.bin"), big));
    QSignalSpy full(fx.controller, &SyncController::localDiskFull);
    {
        FileSizeLimit limit(1024 * 1024);
        QVERIFY(limit.isActive());
        QVERIFY(fx.syncOnce() >= 0);
    }
    QCOMPARE(full.size(), 1);
    QCOMPARE(full.at(0).at(0).toString(), folder->localPath());
    QCOMPARE(CapturedWarnings::with(QStringLiteral("SYNC_LOCAL_DISK_FULL")).size(), 1);
    QVERIFY(!QFileInfo::exists(fx.local(folder).at(QStringLiteral("big.bin"))));

    // With space again the next run brings it down.
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.local(folder).read(QStringLiteral("big.bin")), big);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

QTEST_MAIN(TestLocalFaults)
#include "tst_localfaults.moc"
