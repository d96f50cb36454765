// Sync stories through the real controller where the local side cannot take
// what the cloud holds: cloud names no disk may take as they are, a disk
// that is full, folders and files the disk will not let the client read.
// The rest of the folder syncs and settles; the user learns what failed.

#include "../endtoend/endtoendfixture.h"
#include "../../support/capturedlines.h"
#include "../../support/syncthreadasuser.h"
#include "records/syncfolder/filewatcher.h"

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

// The two ways a folder is synced, each story's rows: by runs (the sync
// method 0) and live (1).
struct SyncMethod {
    const char* name;
    int method;
};
const SyncMethod kSyncMethods[] = {
    {"synced by runs", 0},
    {"synced live", 1},
};

const QFileDevice::Permissions kFolderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::ExeOther;
const QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The part of a view at or below the folder (every path for the root).
TreeView below(const TreeView& view, const QString& folder)
{
    TreeView part;
    for (auto it = view.constBegin(); it != view.constEnd(); ++it) {
        if (folder.isEmpty() || it.key() == folder || it.key().startsWith(folder + QLatin1Char('/')))
            part.insert(it.key(), it.value());
    }
    return part;
}

// The disk and the rows at or below a folder the disk will not let the
// client read, and the whole cloud, as they were before: a run is to leave
// them so.
struct LeftAlone {
    QString locked;
    TreeView disk;
    TreeView rows;
    TreeView cloud;

    // Empty when all is as it was; otherwise what differs.
    QString differences(const EndToEndFixture& fx, SyncFolder* folder) const
    {
        const QString rootId = folder->snapshot()->folderId();
        const QPair<TreeView, TreeView> views[] = {
            {below(EndToEndFixture::diskView(folder->localPath()), locked), below(disk, locked)},
            {below(EndToEndFixture::databaseView(rootId), locked), below(rows, locked)},
            {fx.cloudView(folder->cloudPath()), cloud},
        };
        const char* const names[] = {"disk", "rows", "cloud"};
        QString differs;
        for (int i = 0; i < 3; ++i) {
            const QString now = EndToEndFixture::describe(views[i].first);
            const QString was = EndToEndFixture::describe(views[i].second);
            if (now != was)
                differs += QLatin1String(names[i]) + QStringLiteral(" now: ") + now + QStringLiteral(" was: ") + was
                           + QLatin1Char('\n');
        }
        return differs;
    }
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
    void cloudNamesLongerThanTheDiskTakes();
    void cloudItemsWhereLocalLinksAre();
    void liveCloudNameTheDiskCannotHold();
    void fullDiskNamedToTheUser();
    void unreadableFolderIsLeftAloneOnBothSides();
    void newCloudFolderInUnreadableFolderWaits();
    void unreadableFolderReadableAgainAfterRestart();
    void unreadableFileIsLeftAloneOnBothSides();
    void unwritableFolderNamedAndWaitedFor();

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

// Names longer than a directory entry takes (255 bytes in the file-name
// encoding: bytes, not characters) are unfit names like "..": each is one
// failed item, logged once, never downloaded; a name of exactly 255 bytes
// comes down. The next run has nothing to do.
void TestLocalFaults::cloudNamesLongerThanTheDiskTakes()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Long"), docs + QStringLiteral("Long"));
    const CloudModifier cloud = fx.cloud(folder);
    const QString fits = QString(251, QLatin1Char('f')) + QStringLiteral(".txt");
    const QString tooLong = QString(252, QLatin1Char('l')) + QStringLiteral(".txt");
    // 128 characters, 256 bytes.
    const QString wide = QString(128, QChar(0x00e9));
    const QString longFolder = QString(256, QLatin1Char('d'));
    QVERIFY(cloud.insert(fits, "fits"));
    QVERIFY(cloud.insert(tooLong, "too long"));
    QVERIFY(cloud.insert(wide, "wide"));
    QVERIFY(cloud.insert(longFolder + QStringLiteral("/inner.txt"), "inner"));
    fx.session.emu.clearRequests();

    QVERIFY(fx.syncOnce() > 0);
    TreeView expected;
    expected.insert(fits, digestOf("fits"));
    QCOMPARE(EndToEndFixture::describe(EndToEndFixture::diskView(folder->localPath())),
             EndToEndFixture::describe(expected));
    QCOMPARE(EndToEndFixture::sizesOf(folder->localPath(), expected),
             EndToEndFixture::databaseView(folder->snapshot()->folderId()));
    // Again: nothing to do, and the long names were never asked for.
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(EndToEndFixture::describe(EndToEndFixture::diskView(folder->localPath())),
             EndToEndFixture::describe(expected));
    QCOMPARE(fx.session.emu.requestCount(QStringLiteral("download")), 1);

    QStringList failed = folder->failedPaths();
    failed.sort();
    QStringList unfit{tooLong, wide, longFolder};
    unfit.sort();
    QCOMPARE(failed, unfit);
    QCOMPARE(CapturedWarnings::with(QStringLiteral("AddFailure")).size(), 3);
    QCOMPARE(CapturedWarnings::with(QStringLiteral("Retrying")), QStringList());
    // The cloud keeps them as they are.
    QCOMPARE(cloud.read(tooLong), QByteArray("too long"));
    QCOMPARE(cloud.read(wide), QByteArray("wide"));
    QCOMPARE(cloud.read(longFolder + QStringLiteral("/inner.txt")), QByteArray("inner"));
}

// Links in the sync folder are not synced, and what a link leads to is
// never read or written. A cloud item new to this device whose place a
// link of the user takes (to a file, to a folder, dangling) is one failed
// item, logged once: the link, what it leads to and the cloud item stay as
// they are, the rest of the folder syncs, and the next run has nothing to do.
void TestLocalFaults::cloudItemsWhereLocalLinksAre()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("Links"), docs + QStringLiteral("Links"));
    const CloudModifier cloud = fx.cloud(folder);
    const LocalModifier disk = fx.local(folder);
    const QString outside = fx.home->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/dir")));
    QVERIFY(LocalModifier{outside}.insert(QStringLiteral("secret.txt"), "secret"));
    QVERIFY(LocalModifier{outside}.insert(QStringLiteral("dir/held.txt"), "held"));
    struct Case {
        const char* name;
        const char* leadsTo;   // below outside
        bool cloudFolder;
    };
    const Case cases[] = {
        {"file-to-file.txt", "secret.txt", false},
        {"file-to-folder.txt", "dir", false},
        {"file-dangling.txt", "missing.txt", false},
        {"folder-to-folder", "dir", true},
        {"folder-to-file", "secret.txt", true},
    };
    QStringList linked;
    for (const Case& c : cases) {
        const QString name = QLatin1String(c.name);
        linked << name;
        QVERIFY(c.cloudFolder ? cloud.insert(name + QStringLiteral("/inner.txt"), "cloud inner")
                              : cloud.insert(name, "cloud content"));
        QVERIFY(QFile::link(outside + QLatin1Char('/') + QLatin1String(c.leadsTo), disk.at(name)));
    }
    QVERIFY(cloud.insert(QStringLiteral("fine.txt"), "fine"));
    const TreeView outsideBefore = EndToEndFixture::diskView(outside);
    const TreeView cloudBefore = fx.cloudView(folder->cloudPath());

    auto linksUntouched = [&]() {
        for (const Case& c : cases) {
            if (QFileInfo(disk.at(QLatin1String(c.name))).symLinkTarget()
                != outside + QLatin1Char('/') + QLatin1String(c.leadsTo))
                return false;
        }
        return true;
    };
    for (int run = 0; run < 2; ++run) {
        const int planned = fx.syncOnce();
        QVERIFY(run == 0 ? planned > 0 : planned == 0);
        QVERIFY(linksUntouched());
        QCOMPARE(EndToEndFixture::describe(EndToEndFixture::diskView(outside)),
                 EndToEndFixture::describe(outsideBefore));
        QCOMPARE(disk.read(QStringLiteral("fine.txt")), QByteArray("fine"));
        QCOMPARE(EndToEndFixture::describe(fx.cloudView(folder->cloudPath())),
                 EndToEndFixture::describe(cloudBefore));
        TreeView rows;
        rows.insert(QStringLiteral("fine.txt"), QStringLiteral("4"));
        QCOMPARE(EndToEndFixture::describe(EndToEndFixture::databaseView(folder->snapshot()->folderId())),
                 EndToEndFixture::describe(rows));
    }
    QStringList failed = folder->failedPaths();
    failed.sort();
    linked.sort();
    QCOMPARE(failed, linked);
    QCOMPARE(CapturedWarnings::with(QStringLiteral("AddFailure")).size(), linked.size());
    QCOMPARE(CapturedWarnings::with(QStringLiteral("Retrying")), QStringList());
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

// A synced folder the disk will not let the client read (not to be opened,
// or opened with no look at its entries allowed) is no emptied folder: the
// run leaves it as it is on both sides -- nothing of it removed in the
// cloud, nothing of the other device's written into it, its rows kept --
// and tells the user once, naming it; the rest of the sync folder syncs.
// Readable again, the next run brings it level; unreadable once more, the
// user is told again.
void TestLocalFaults::unreadableFolderIsLeftAloneOnBothSides()
{
    struct Case {
        const char* name;
        const char* locked;   // relative to the sync folder; "" is its root
        QFileDevice::Permissions mode;
    };
    const Case cases[] = {
        {"not to be opened", "keep", QFileDevice::Permissions()},
        {"entries not to be looked at", "keep", QFileDevice::ReadOwner | QFileDevice::ReadGroup},
        {"the sync folder itself", "", QFileDevice::Permissions()},
    };
    int index = 0;
    for (const Case& c : cases) {
        const QString locked = QLatin1String(c.locked);
        const QString name = QStringLiteral("Locked") + QString::number(++index);
        SyncFolder* folder = fx.addFolder(name, docs + name);
        const CloudModifier cloud = fx.cloud(folder);
        const LocalModifier disk = fx.local(folder);
        QVERIFY(cloud.insert(QStringLiteral("keep/a.txt"), "a"));
        QVERIFY(cloud.insert(QStringLiteral("keep/inner/c.txt"), "c"));
        QVERIFY(disk.insert(QStringLiteral("keep/b.txt"), "b from the disk"));
        QVERIFY(disk.insert(QStringLiteral("top.txt"), "top"));
        QVERIFY(fx.syncOnce() > 0);
        COMPARE_THREE_VIEWS(fx, folder);
        const QString lockedPath = locked.isEmpty() ? folder->localPath() : disk.at(locked);
        LeftAlone before{locked, EndToEndFixture::diskView(folder->localPath()),
                         EndToEndFixture::databaseView(folder->snapshot()->folderId()), TreeView()};

        // The other device writes into the folder and beside it.
        QVERIFY(cloud.insert(QStringLiteral("keep/a.txt"), "a, the other device's edit"));
        QVERIFY(cloud.insert(QStringLiteral("keep/new.txt"), "new from the other device"));
        QVERIFY(cloud.insert(QStringLiteral("beside.txt"), "beside"));
        before.cloud = fx.cloudView(folder->cloudPath());
        QSignalSpy told(fx.controller, &SyncController::localItemUnreadable);
        QVERIFY(QFile::setPermissions(lockedPath, c.mode));
        {
            SyncThreadAsOrdinaryUser asUser(fx.controller);
            for (int run = 0; run < 2; ++run) {
                QVERIFY2(fx.syncOnce() >= 0, c.name);
                QCOMPARE(before.differences(fx, folder), QString());
                // The rest of the sync folder syncs.
                if (!locked.isEmpty())
                    QCOMPARE(disk.read(QStringLiteral("beside.txt")), QByteArray("beside"));
                QCOMPARE(told.size(), 1);
                QCOMPARE(told.at(0).at(0).toString(), folder->localPath());
                QCOMPARE(told.at(0).at(1).toString(), lockedPath);
                QCOMPARE(told.at(0).at(2).toBool(), true);
            }
        }

        // Readable again: the next run brings it level, and then there is
        // nothing to do.
        QVERIFY(QFile::setPermissions(lockedPath, kFolderMode));
        {
            SyncThreadAsOrdinaryUser asUser(fx.controller);
            QVERIFY(fx.syncOnce() > 0);
            QCOMPARE(disk.read(QStringLiteral("keep/new.txt")), QByteArray("new from the other device"));
            QCOMPARE(disk.read(QStringLiteral("keep/a.txt")), QByteArray("a, the other device's edit"));
            QCOMPARE(fx.syncOnce(), 0);
            COMPARE_THREE_VIEWS(fx, folder);

            // Unreadable once more: told once more.
            QVERIFY(QFile::setPermissions(lockedPath, c.mode));
            QVERIFY(fx.syncOnce() >= 0);
            QCOMPARE(told.size(), 2);
        }
        QVERIFY(QFile::setPermissions(lockedPath, kFolderMode));
        QCOMPARE(fx.syncOnce(), 0);
        COMPARE_THREE_VIEWS(fx, folder);
    }
}

// Another device makes a new folder inside a folder the disk will not let
// the client read, and a file elsewhere. The file comes down; nothing in
// the locked folder changes on either side, and the run ends without a
// failure or a retry (the new cloud folder has no record: listing it
// stopped the whole sync folder on every run). Readable again, the new
// folder and its file come down, and then there is nothing to do.
void TestLocalFaults::newCloudFolderInUnreadableFolderWaits()
{
    for (const SyncMethod& c : kSyncMethods) {
        const QString name = QStringLiteral("LockedNew") + QString::number(c.method);
        SyncFolder* folder = fx.addFolder(name, docs + name, true, SyncFolder::BidirectionalMode, c.method);
        const CloudModifier cloud = fx.cloud(folder);
        const LocalModifier disk = fx.local(folder);
        const QString locked = QStringLiteral("keep");
        QVERIFY(cloud.insert(QStringLiteral("keep/a.txt"), "a"));
        QVERIFY(cloud.insert(QStringLiteral("keep/inner/c.txt"), "c"));
        QVERIFY(disk.insert(QStringLiteral("top.txt"), "top"));
        QVERIFY(fx.syncOnce() > 0);
        COMPARE_THREE_VIEWS(fx, folder);
        LeftAlone before{locked, EndToEndFixture::diskView(folder->localPath()),
                         EndToEndFixture::databaseView(folder->snapshot()->folderId()), TreeView()};

        QVERIFY(cloud.insert(QStringLiteral("keep/fresh/new.txt"), "new in a new folder"));
        QVERIFY(cloud.insert(QStringLiteral("beside.txt"), "beside"));
        before.cloud = fx.cloudView(folder->cloudPath());
        CapturedWarnings::clear();
        QVERIFY(QFile::setPermissions(disk.at(locked), QFileDevice::Permissions()));
        {
            SyncThreadAsOrdinaryUser asUser(fx.controller);
            for (int run = 0; run < 2; ++run) {
                QVERIFY2(fx.syncOnce() >= 0, c.name);
                QCOMPARE(disk.read(QStringLiteral("beside.txt")), QByteArray("beside"));
                QCOMPARE(before.differences(fx, folder), QString());
                // The run ended well: no failed listing, no retry planned.
                QCOMPARE(CapturedWarnings::with(QStringLiteral("onRemoteFetchFailed")), QStringList());
                QCOMPARE(CapturedWarnings::with(QStringLiteral("Retrying")), QStringList());
                QCOMPARE(folder->failedRequests(), 0);
                if (folder->fileWatcher())
                    QVERIFY(!folder->fileWatcher()->isPaused());
            }
        }

        QVERIFY(QFile::setPermissions(disk.at(locked), kFolderMode));
        {
            SyncThreadAsOrdinaryUser asUser(fx.controller);
            QVERIFY(fx.syncOnce() > 0);
            QCOMPARE(disk.read(QStringLiteral("keep/fresh/new.txt")), QByteArray("new in a new folder"));
            QCOMPARE(fx.syncOnce(), 0);
            COMPARE_THREE_VIEWS(fx, folder);
        }
        QCOMPARE(CapturedWarnings::with(QStringLiteral("Retrying")), QStringList());
    }
}

// Another device writes a file into a folder the disk will not let the
// client read (empty on the disk, or with a file the user added there as
// someone the folder lets in), and the client starts again while the folder
// is still locked: it never watched the folder. Once the folder can be read,
// the cloud's file comes down and the disk's goes up by themselves, with no
// run asked for, and then there is nothing to do.
void TestLocalFaults::unreadableFolderReadableAgainAfterRestart()
{
    struct Case {
        const char* name;
        const char* diskFile;   // written into the locked folder; none when null
    };
    const Case cases[] = {
        {"empty on the disk", nullptr},
        {"with the user's new file", "keep/from the disk.txt"},
    };
    const QString locked = QStringLiteral("keep");
    const QString theirs = QStringLiteral("keep/while locked.txt");
    // The sync thread outlives each controller: the guard is held by an
    // object of that thread's own.
    auto* onSyncThread = new QObject;
    onSyncThread->moveToThread(fx.syncThread);
    auto idle = [this]() { return fx.controller->state() == SyncController::Stopped; };
    int index = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("LockedRestart") + QString::number(++index);
        SyncFolder* folder = fx.addFolder(name, docs + name, true, SyncFolder::BidirectionalMode, 1);
        const QString root = folder->localPath();
        const CloudModifier cloud = fx.cloud(folder);
        const LocalModifier disk = fx.local(folder);
        QVERIFY(cloud.mkdir(locked));
        QVERIFY(disk.insert(QStringLiteral("top.txt"), "top"));
        QVERIFY(fx.syncOnce() > 0);
        COMPARE_THREE_VIEWS(fx, folder);

        QVERIFY(QFile::setPermissions(disk.at(locked), QFileDevice::Permissions()));
        QVERIFY(cloud.insert(theirs, "the other device's, written while locked"));
        const QString mine = QLatin1String(c.diskFile);
        if (c.diskFile)
            QVERIFY(disk.insert(mine, "the user's, written while locked"));
        SyncThreadAsOrdinaryUser asUser(onSyncThread);
        QVERIFY(fx.restart());
        folder = fx.folderAt(root);
        QVERIFY(folder);
        // The first run after the start, as the client makes it.
        QVERIFY2(fx.syncOnce() >= 0, c.name);
        QVERIFY(folder->unreadable().contains(locked));
        QVERIFY(!fx.cloudView(folder->cloudPath()).contains(mine));
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        // Readable again, and no run asked for: well within the rescan of
        // folders that are not watched.
        QVERIFY(QFile::setPermissions(disk.at(locked), kFolderMode));
        QTRY_COMPARE_WITH_TIMEOUT(disk.read(theirs), QByteArray("the other device's, written while locked"), 15000);
        if (c.diskFile)
            QTRY_COMPARE_WITH_TIMEOUT(cloud.read(mine), QByteArray("the user's, written while locked"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
        QVERIFY(!folder->unreadable().contains(locked));
        // Watched again: a later change there is seen as it happens.
        QStringList watched;
        QMetaObject::invokeMethod(onSyncThread, [&watched, folder]() {
            watched = folder->fileWatcher()->watchedDirectories();
        }, Qt::BlockingQueuedConnection);
        QVERIFY2(watched.contains(disk.at(locked)), c.name);
        QCOMPARE(fx.syncOnce(), 0);
        COMPARE_THREE_VIEWS(fx, folder);
    }
    QMetaObject::invokeMethod(onSyncThread, &QObject::deleteLater, Qt::QueuedConnection);
    QCOMPARE(CapturedWarnings::with(QStringLiteral("Retrying")), QStringList());
}

// A file the disk will not let the client read is neither sent up (a new
// one, or one the user changed) nor replaced by the other device's version:
// the user is told once for each. Readable again, both versions survive.
void TestLocalFaults::unreadableFileIsLeftAloneOnBothSides()
{
    SyncFolder* folder = fx.addFolder(QStringLiteral("LockedFiles"), docs + QStringLiteral("LockedFiles"));
    const CloudModifier cloud = fx.cloud(folder);
    const LocalModifier disk = fx.local(folder);
    QVERIFY(cloud.insert(QStringLiteral("edited.txt"), "as synced"));
    QVERIFY(fx.syncOnce() > 0);

    QVERIFY(disk.insert(QStringLiteral("edited.txt"), "the user's edit, longer"));
    QVERIFY(disk.insert(QStringLiteral("fresh.txt"), "the user's new file"));
    QVERIFY(cloud.insert(QStringLiteral("edited.txt"), "the other device's edit"));
    const TreeView cloudBefore = fx.cloudView(folder->cloudPath());
    QSignalSpy told(fx.controller, &SyncController::localItemUnreadable);
    for (const char* name : {"edited.txt", "fresh.txt"})
        QVERIFY(QFile::setPermissions(disk.at(QLatin1String(name)), QFileDevice::Permissions()));
    {
        SyncThreadAsOrdinaryUser asUser(fx.controller);
        for (int run = 0; run < 2; ++run) {
            QVERIFY(fx.syncOnce() >= 0);
            QCOMPARE(EndToEndFixture::describe(fx.cloudView(folder->cloudPath())),
                     EndToEndFixture::describe(cloudBefore));
            QCOMPARE(disk.read(QStringLiteral("edited.txt")), QByteArray("the user's edit, longer"));
            QStringList named;
            for (const QList<QVariant>& signal : qAsConst(told)) {
                QVERIFY(!signal.at(2).toBool());
                named << signal.at(1).toString();
            }
            named.sort();
            QCOMPARE(named, QStringList({disk.at(QStringLiteral("edited.txt")), disk.at(QStringLiteral("fresh.txt"))}));
        }
    }
    for (const char* name : {"edited.txt", "fresh.txt"})
        QVERIFY(QFile::setPermissions(disk.at(QLatin1String(name)), kFileMode));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
    QStringList versions = fx.cloudView(folder->cloudPath()).values();
    versions.sort();
    QStringList expected = {digestOf("the user's edit, longer"), digestOf("the user's new file"),
                            digestOf("the other device's edit")};
    expected.sort();
    QCOMPARE(versions, expected);
}

QTEST_MAIN(TestLocalFaults)

// Another device writes a file into a folder the disk will not let the
// client write into (mode 0555), and one beside it. The file beside comes
// down; the download into the folder fails as what it is: named to the
// window once, over every try, and logged as a folder that cannot be
// written into, not as a missing item, with no retry that doubles. Once the
// folder can be written, the file comes down within seconds with no run
// asked for, and then there is nothing to do. (It was logged as "not
// found", named to nobody, and its folder's retry climbed to half an hour
// within half a minute.)
void TestLocalFaults::unwritableFolderNamedAndWaitedFor()
{
    const QFileDevice::Permissions readOnly = kFolderMode & ~QFileDevice::WriteOwner;
    auto idle = [this]() { return fx.controller->state() == SyncController::Stopped; };
    for (const SyncMethod& c : kSyncMethods) {
        const QString name = QStringLiteral("Unwritable") + QString::number(c.method);
        SyncFolder* folder = fx.addFolder(name, docs + name, true, SyncFolder::BidirectionalMode, c.method);
        const CloudModifier cloud = fx.cloud(folder);
        const LocalModifier disk = fx.local(folder);
        QVERIFY(cloud.insert(QStringLiteral("keep/a.txt"), "a"));
        QVERIFY(disk.insert(QStringLiteral("top.txt"), "top"));
        QVERIFY(fx.syncOnce() > 0);
        COMPARE_THREE_VIEWS(fx, folder);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);

        CapturedWarnings::clear();
        QSignalSpy told(fx.controller, &SyncController::localFolderNotWritable);
        QVERIFY(QFile::setPermissions(disk.at(QStringLiteral("keep")), readOnly));
        {
            SyncThreadAsOrdinaryUser asUser(fx.controller);
            QVERIFY(cloud.insert(QStringLiteral("keep/new.txt"), "new from the other device"));
            QVERIFY(cloud.insert(QStringLiteral("beside.txt"), "beside"));
            for (int run = 0; run < 2; ++run) {
                QVERIFY2(fx.syncOnce() >= 0, c.name);
                QCOMPARE(disk.read(QStringLiteral("beside.txt")), QByteArray("beside"));
                QVERIFY(!QFileInfo::exists(disk.at(QStringLiteral("keep/new.txt"))));
                QCOMPARE(told.size(), 1);
                QCOMPARE(told.at(0).at(0).toString(), folder->localPath());
                QCOMPARE(told.at(0).at(1).toString(), disk.at(QStringLiteral("keep")));
                QVERIFY(!CapturedWarnings::with(QStringLiteral("cannot be written into")).isEmpty());
                QCOMPARE(CapturedWarnings::with(QStringLiteral("SYNC_FILE_NOT_FOUND")), QStringList());
                QCOMPARE(CapturedWarnings::with(QStringLiteral("Retrying")), QStringList());
            }

            // Writable again: down by itself.
            QVERIFY(QFile::setPermissions(disk.at(QStringLiteral("keep")), kFolderMode));
            QTRY_COMPARE_WITH_TIMEOUT(disk.read(QStringLiteral("keep/new.txt")),
                                      QByteArray("new from the other device"), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(idle(), 30000);
            QCOMPARE(fx.syncOnce(), 0);
        }
        COMPARE_THREE_VIEWS(fx, folder);
        QCOMPARE(told.size(), 1);
    }
}

#include "tst_localfaults.moc"
