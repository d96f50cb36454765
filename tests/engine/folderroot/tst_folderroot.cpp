// A sync folder's root replaced between two runs, through the real
// controller against the emulated service: by a link to a folder of keys,
// by a file, by an empty folder (an unmounted drive's mount point), for a
// scheduled and for a live folder. Nothing of what is there reaches the
// cloud, nothing in it changes, nothing in the cloud is removed, the window
// is told which folder and why; once the real folder is back in its place
// the folder syncs again. A folder the user moved away and back (a copy
// that carries the folder's marker) is taken up as a first sync.
// A root the user made a link to another disk's folder before pairing syncs
// through the link, both ways and across restarts, and is held once the
// link leads elsewhere. A drive mounted again under a new device number is
// the same folder when its marker says so: no first sync, and a file
// removed meanwhile stays removed.
// The root's record outlives every start and sign-in, for the default
// folder and an added one, whether the first run found the cloud folder or
// made it: a root made a link to the keys between two starts is held, and
// nothing is written into the keys. A synced folder whose record is gone (an
// older database) is the directory at its root only when that carries the
// folder's marker.
// A folder paired without its cloud folder's id known, whose root carries
// the marker of another cloud folder under its own name (another account's
// folder of the same name, with the database lost): its first run learns
// the id and holds the folder before anything goes either way; the marker
// stays as it was.

#include "../endtoend/endtoendfixture.h"

#include "foundation/utils/foldermarker.h"
#include "records/localdb/facades/syncfolderdbfacade.h"
#include "records/localdb/sqmanager.h"

#include <QSqlQuery>

#include <QtTest>

#include <sys/stat.h>

namespace {

const QByteArray kKey = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n";
const QByteArray kConfig = "Host build\n  IdentityFile ~/.ssh/id_ed25519\n";

// Every entry below a folder, hidden ones and links included, with what
// the system says of it: nothing may be added, changed or removed there.
QMap<QString, QString> everything(const QString& root)
{
    QMap<QString, QString> view;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        struct stat status;
        ::lstat(QFile::encodeName(it.filePath()).constData(), &status);
        QFile file(it.filePath());
        const QByteArray bytes = it.fileInfo().isFile() && file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                                          : QByteArray();
        view.insert(QDir(root).relativeFilePath(it.filePath()),
                    QStringLiteral("%1 %2 %3 %4").arg(status.st_mode).arg(status.st_size)
                        .arg(qint64(status.st_mtim.tv_sec)).arg(digestOf(bytes)));
    }
    return view;
}

bool run(const QString& program, const QStringList& arguments, QString* out = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    return true;
}

// A small file system in an image file, mounted through a loop device at a
// folder: a removable drive. Mounted again through another loop device its
// folders keep their inodes and get another device number, as a drive
// plugged in again does. Needs the rights to mount (the tests run as root).
class LoopDrive
{
public:
    ~LoopDrive()
    {
        if (!m_mountPoint.isEmpty())
            run(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountPoint});
        if (!m_device.isEmpty())
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_device});
    }

    bool make(const QString& image)
    {
        m_image = image;
        QFile file(image);
        return file.open(QIODevice::WriteOnly) && file.resize(8 * 1024 * 1024)
               && run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image});
    }

    bool mountAt(const QString& folder)
    {
        QString device;
        if (!QDir().mkpath(folder)
            || !run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), m_image}, &device))
            return false;
        // Attached before the last one is let go: a device of its own.
        if (!m_device.isEmpty())
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_device});
        m_device = device;
        if (!run(QStringLiteral("mount"), {m_device, folder}))
            return false;
        m_mountPoint = folder;
        return true;
    }

    bool unmount()
    {
        // Written through first: a mount namespace made meanwhile (another
        // program's, started with unshare -m) keeps its own copy of the
        // mount, so the unmount here need not end the filesystem nor write
        // its journal out, and the image mounted again could lack the
        // latest files.
        if (!run(QStringLiteral("sync"), {QStringLiteral("-f"), m_mountPoint})
            || !run(QStringLiteral("umount"), {m_mountPoint}))
            return false;
        m_mountPoint.clear();
        return true;
    }

private:
    QString m_image;
    QString m_device;
    QString m_mountPoint;
};

quint64 deviceOf(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? quint64(status.st_dev) : 0;
}

} // namespace

class TestFolderRoot : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fx;
    const QString docs = QStringLiteral("vmos://Documents/");

    QString tagged(const QString& base) const
    {
        return base + QString::fromUtf8(QTest::currentDataTag())
                          .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
    }

    // Any document of the folder's cloud side holding bytes of the keys.
    int cloudFilesWithSecrets(const QString& cloudRoot) const
    {
        int found = 0;
        for (const QString& item : fx.session.emu.tree(fx.session.user, cloudRoot)) {
            if (item.endsWith(QLatin1Char('/')))
                continue;
            const QByteArray bytes = fx.session.emu.fileContent(fx.session.user, cloudRoot + QLatin1Char('/') + item);
            if (bytes.contains(kKey) || bytes.contains(kConfig) || item.endsWith(QLatin1String("id_ed25519")))
                ++found;
        }
        return found;
    }

    int cloudRemovalsSince(qint64 sequence) const
    {
        int removals = 0;
        for (const QuorvelEmulator::Change& change : fx.session.emu.changes(fx.session.user)) {
            if (change.sequence > sequence && change.action.startsWith(QLatin1String("remove")))
                ++removals;
        }
        return removals;
    }

    qint64 lastChange() const
    {
        const QList<QuorvelEmulator::Change> all = fx.session.emu.changes(fx.session.user);
        return all.isEmpty() ? 0 : all.last().sequence;
    }

    void settle(SyncFolder* folder)
    {
        COMPARE_THREE_VIEWS(fx, folder);
        QCOMPARE(fx.syncOnce(), 0);
        COMPARE_THREE_VIEWS(fx, folder);
    }

private slots:
    void initTestCase() { QVERIFY(fx.start("tst_folderroot")); }
    void init() { QVERIFY(fx.signIn()); }
    void cleanupTestCase() { fx.finish(); }

    void replacedRootIsNeverSyncedThrough_data();
    void replacedRootIsNeverSyncedThrough();
    void rootMovedBackWithItsMarkerIsAFirstSync();
    void rootLinkedBeforePairingSyncsThroughRestarts();
    void driveMountedAgainIsNoFirstSync_data();
    void driveMountedAgainIsNoFirstSync();
    void rootLinkedAwayBetweenStartsIsHeld_data();
    void rootLinkedAwayBetweenStartsIsHeld();
    void rootMarkedForAnotherCloudFolderIsHeld();
};

void TestFolderRoot::replacedRootIsNeverSyncedThrough_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<int>("method");
    QTest::newRow("link to keys, scheduled") << QStringLiteral("link") << 0;
    QTest::newRow("link to keys, live") << QStringLiteral("link") << 1;
    QTest::newRow("file, scheduled") << QStringLiteral("file") << 0;
    QTest::newRow("empty folder, scheduled") << QStringLiteral("empty") << 0;
    QTest::newRow("empty folder, live") << QStringLiteral("empty") << 1;
}

void TestFolderRoot::replacedRootIsNeverSyncedThrough()
{
    QFETCH(QString, replacement);
    QFETCH(int, method);
    const QString name = tagged(QStringLiteral("Guarded_"));
    SyncFolder* folder = fx.addFolder(name, docs + name, true, SyncFolder::BidirectionalMode, method);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("mine.txt"), "my own words"));
    QVERIFY(disk.insert(QStringLiteral("notes/deep.txt"), "deeper"));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(cloud.read(QStringLiteral("mine.txt")), QByteArray("my own words"));

    // A folder of keys elsewhere in the home.
    const QString keys = fx.home->filePath(QStringLiteral("keys-") + name);
    QVERIFY(QDir().mkpath(keys));
    for (const auto& file : {qMakePair(QStringLiteral("id_ed25519"), kKey),
                             qMakePair(QStringLiteral("config"), kConfig)}) {
        QFile out(keys + QLatin1Char('/') + file.first);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(file.second), qint64(file.second.size()));
    }
    const QMap<QString, QString> keysBefore = everything(keys);

    // Between two runs the root goes and something else takes its place;
    // another device meanwhile adds a file that would come down into it.
    QSignalSpy problems(fx.controller, &SyncController::folderRootProblem);
    const QString root = folder->localPath();
    const QString kept = root + QStringLiteral(".kept");
    QVERIFY(QDir().rename(root, kept));
    if (replacement == QLatin1String("link")) {
        QVERIFY(QFile::link(keys, root));
    } else if (replacement == QLatin1String("file")) {
        QFile in(root);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("not a folder");
    } else {
        QVERIFY(QDir().mkpath(root));
    }
    QMap<QString, QString> inPlaceBefore = everything(root);
    const qint64 before = lastChange();
    QVERIFY(cloud.insert(QStringLiteral("pushed.txt"), "from another device"));
    if (method == 1) {
        // The live folder hears of the other device's file (and the
        // watcher of the root's move) without a run.
        QTest::qWait(4000);
    }
    QVERIFY(fx.syncOnce() >= 0);

    QCOMPARE(cloudFilesWithSecrets(folder->cloudPath()), 0);
    QCOMPARE(everything(keys), keysBefore);
    QCOMPARE(everything(root), inPlaceBefore);
    QCOMPARE(cloudRemovalsSince(before), 0);
    QCOMPARE(cloud.read(QStringLiteral("mine.txt")), QByteArray("my own words"));
    QCOMPARE(cloud.read(QStringLiteral("notes/deep.txt")), QByteArray("deeper"));
    // The window is told which folder and why, once.
    QTRY_VERIFY(!problems.isEmpty());
    QCOMPARE(problems.first().at(0).toString(), root);
    QVERIFY(!problems.first().at(1).toString().isEmpty());
    const int told = problems.size();
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(problems.size(), told);
    QCOMPARE(everything(keys), keysBefore);
    QVERIFY(!folder->isInactivated());

    // The real folder back in its place: the folder syncs again, the bar
    // goes, and the other device's file comes down.
    if (QFileInfo(root).isSymLink() || QFileInfo(root).isFile())
        QVERIFY(QFile::remove(root));
    else
        QVERIFY(QDir(root).removeRecursively());
    QVERIFY(QDir().rename(kept, root));
    QVERIFY(fx.syncOnce() > 0);
    QTRY_VERIFY(problems.size() > told);
    QVERIFY(problems.last().at(1).toString().isEmpty());
    QCOMPARE(disk.read(QStringLiteral("pushed.txt")), QByteArray("from another device"));
    QCOMPARE(disk.read(QStringLiteral("mine.txt")), QByteArray("my own words"));
    QCOMPARE(everything(keys), keysBefore);
    QCOMPARE(cloudRemovalsSince(before), 0);
    settle(folder);
}

void TestFolderRoot::rootMovedBackWithItsMarkerIsAFirstSync()
{
    // The user copies the folder away, removes it and puts the copy in its
    // place (a restore from a backup made before two files were written).
    SyncFolder* folder = fx.addFolder(QStringLiteral("Restored"), docs + QStringLiteral("Restored"));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("old.txt"), "old"));
    QVERIFY(fx.syncOnce() > 0);
    const QString root = folder->localPath();
    const QString copy = root + QStringLiteral(".backup");
    QVERIFY(QDir().mkpath(copy));
    for (const QString& entry : QDir(root).entryList(QDir::Files | QDir::Hidden))
        QVERIFY(QFile::copy(root + QLatin1Char('/') + entry, copy + QLatin1Char('/') + entry));
    QVERIFY(disk.insert(QStringLiteral("newer.txt"), "written after the backup"));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(QDir(root).removeRecursively());
    QVERIFY(QDir().rename(copy, root));

    const qint64 before = lastChange();
    QSignalSpy problems(fx.controller, &SyncController::folderRootProblem);
    QVERIFY(fx.syncOnce() > 0);
    // Nothing removed on either side: what the copy lacks comes back down.
    QCOMPARE(cloudRemovalsSince(before), 0);
    QCOMPARE(disk.read(QStringLiteral("newer.txt")), QByteArray("written after the backup"));
    QCOMPARE(cloud.read(QStringLiteral("old.txt")), QByteArray("old"));
    for (const QList<QVariant>& problem : problems)
        QVERIFY(problem.at(1).toString().isEmpty());
    settle(folder);
}

void TestFolderRoot::rootLinkedBeforePairingSyncsThroughRestarts()
{
    // The user keeps the files on another disk: before the first sign-in
    // the sync folder is made a link to a folder there.
    const QString target = fx.home->filePath(QStringLiteral("big/Quorvel"));
    const QString root = QDir(fx.syncRoot()).filePath(QStringLiteral("Linked"));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(QDir().mkpath(fx.syncRoot()));
    QVERIFY(QFile::link(target, root));
    SyncFolder* folder = fx.addFolder(QStringLiteral("Linked"), docs + QStringLiteral("Linked"));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("mine.txt"), "from this computer"));
    QVERIFY(disk.insert(QStringLiteral("notes/deep.txt"), "deeper"));
    QVERIFY(cloud.insert(QStringLiteral("theirs.txt"), "from another device"));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(cloud.read(QStringLiteral("mine.txt")), QByteArray("from this computer"));
    QCOMPARE(cloud.read(QStringLiteral("notes/deep.txt")), QByteArray("deeper"));
    // Written through the link, on the other disk; the link stays a link.
    QCOMPARE(LocalModifier{target}.read(QStringLiteral("theirs.txt")), QByteArray("from another device"));
    QVERIFY(QFileInfo(root).isSymLink());
    QVERIFY(folder->rootProblem().isEmpty());
    settle(folder);

    // Through a restart: changes and removals on both sides.
    QVERIFY(fx.restart());
    folder = fx.folderAt(root);
    QVERIFY(folder);
    QVERIFY(disk.remove(QStringLiteral("mine.txt")));
    QVERIFY(disk.insert(QStringLiteral("notes/new.txt"), "new here"));
    QVERIFY(cloud.remove(QStringLiteral("theirs.txt")));
    QVERIFY(cloud.insert(QStringLiteral("later.txt"), "later from another device"));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(!fx.cloudView(folder->cloudPath()).contains(QStringLiteral("mine.txt")));
    QCOMPARE(cloud.read(QStringLiteral("notes/new.txt")), QByteArray("new here"));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/theirs.txt")));
    QCOMPARE(disk.read(QStringLiteral("later.txt")), QByteArray("later from another device"));
    settle(folder);
    QVERIFY(fx.restart());
    folder = fx.folderAt(root);
    QVERIFY(folder);
    settle(folder);

    // Between two runs the link is pointed at another folder: held, like
    // any root that leads elsewhere.
    const QString other = fx.home->filePath(QStringLiteral("big/Other"));
    QVERIFY(LocalModifier{other}.insert(QStringLiteral("private.txt"), "not for the cloud"));
    QSignalSpy problems(fx.controller, &SyncController::folderRootProblem);
    QVERIFY(QFile::remove(root));
    QVERIFY(QFile::link(other, root));
    const qint64 before = lastChange();
    QVERIFY(cloud.insert(QStringLiteral("pushed.txt"), "pushed meanwhile"));
    QVERIFY(fx.syncOnce() >= 0);
    QTRY_VERIFY(!problems.isEmpty());
    QCOMPARE(problems.first().at(0).toString(), root);
    QVERIFY(!problems.first().at(1).toString().isEmpty());
    QVERIFY(!fx.cloudView(folder->cloudPath()).contains(QStringLiteral("private.txt")));
    QVERIFY(!QFileInfo::exists(other + QStringLiteral("/pushed.txt")));
    QCOMPARE(cloudRemovalsSince(before), 0);

    // Pointed back: the folder syncs again.
    QVERIFY(QFile::remove(root));
    QVERIFY(QFile::link(target, root));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(disk.read(QStringLiteral("pushed.txt")), QByteArray("pushed meanwhile"));
    QCOMPARE(cloudRemovalsSince(before), 0);
    settle(folder);
}

void TestFolderRoot::driveMountedAgainIsNoFirstSync_data()
{
    QTest::addColumn<bool>("mounted");
    // A real drive mounted again, where this system lets the test mount.
    QTest::newRow("drive mounted again") << true;
    // The same as the client finds it: the recorded device number is not
    // the drive's now.
    QTest::newRow("device numbered anew") << false;
}

void TestFolderRoot::driveMountedAgainIsNoFirstSync()
{
    QFETCH(bool, mounted);
    const QString name = tagged(QStringLiteral("Drive_"));
    const QString root = QDir(fx.syncRoot()).filePath(name);
    LoopDrive drive;
    if (mounted && (!drive.make(fx.home->filePath(name + QStringLiteral(".img"))) || !drive.mountAt(root)))
        QSKIP("no loop device can be mounted here");
    SyncFolder* folder = fx.addFolder(name, docs + name);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("kept.txt"), "kept"));
    QVERIFY(disk.insert(QStringLiteral("photos/gone.jpg"), "removed while away"));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(cloud.read(QStringLiteral("photos/gone.jpg")), QByteArray("removed while away"));
    settle(folder);
    // The folder's marker names its cloud folder.
    QCOMPARE(FolderMarker::folderIdIn(root, folder->name()), folder->snapshot()->folderId());
    const int id = folder->id();
    const quint64 device = deviceOf(root);

    // The client ends, the drive comes back under another number, and the
    // user removes a file on it before the client starts again.
    fx.stop();
    if (mounted) {
        QVERIFY(drive.unmount());
        QVERIFY(drive.mountAt(root));
        QVERIFY(deviceOf(root) != device);
    } else {
        const QStringList recorded = SyncFolderDBFacade::rootIdentity(id, root).split(QLatin1Char(':'));
        QCOMPARE(recorded.size(), 2);
        QVERIFY(SyncFolderDBFacade::storeRootIdentity(
            id, root, QString::number(recorded.at(0).toULongLong() + 1) + QLatin1Char(':') + recorded.at(1)));
    }
    QVERIFY(disk.remove(QStringLiteral("photos/gone.jpg")));
    const qint64 before = lastChange();
    QVERIFY(fx.restart());
    folder = fx.folderAt(root);
    QVERIFY(folder);
    QSignalSpy problems(fx.controller, &SyncController::folderRootProblem);
    QVERIFY(fx.syncOnce() > 0);
    // The removal reaches the cloud; nothing comes back down.
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/photos/gone.jpg")));
    QVERIFY(!fx.cloudView(folder->cloudPath()).contains(QStringLiteral("photos/gone.jpg")));
    QCOMPARE(cloudRemovalsSince(before), 1);
    QCOMPARE(cloud.read(QStringLiteral("kept.txt")), QByteArray("kept"));
    for (const QList<QVariant>& problem : problems)
        QVERIFY(problem.at(1).toString().isEmpty());
    settle(folder);
    // The drive's new number is the folder's from now on.
    QVERIFY(fx.restart());
    folder = fx.folderAt(root);
    QVERIFY(folder);
    settle(folder);
    fx.stop();
}

void TestFolderRoot::rootLinkedAwayBetweenStartsIsHeld_data()
{
    QTest::addColumn<QString>("folderKind");
    QTest::addColumn<bool>("recordLost");
    // The default folder's cloud folder is made by its first run.
    QTest::newRow("default folder") << QStringLiteral("default") << false;
    QTest::newRow("added, cloud folder made by its first run") << QStringLiteral("new cloud") << false;
    QTest::newRow("added, cloud folder there") << QStringLiteral("cloud there") << false;
    QTest::newRow("synced, record gone") << QStringLiteral("cloud there") << true;
}

void TestFolderRoot::rootLinkedAwayBetweenStartsIsHeld()
{
    QFETCH(QString, folderKind);
    QFETCH(bool, recordLost);
    const QString name = tagged(QStringLiteral("Away_"));
    SyncFolder* folder = folderKind == QLatin1String("default")
                             ? fx.folderAt(fx.home->filePath(QStringLiteral("Documents/Quorvel")))
                             : fx.addFolder(name, docs + name, folderKind == QLatin1String("cloud there"));
    QVERIFY(folder);
    // An earlier test's run made the default cloud folder: gone, as on a
    // new account, so that this folder's first run makes it.
    if (folderKind == QLatin1String("default"))
        fx.session.emu.removeItem(fx.session.user, folder->cloudPath());
    const QString root = folder->localPath();
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("mine.txt"), "my own words"));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(cloud.read(QStringLiteral("mine.txt")), QByteArray("my own words"));
    settle(folder);
    const int id = folder->id();

    const QString keys = fx.home->filePath(QStringLiteral(".ssh-") + name);
    QVERIFY(LocalModifier{keys}.insert(QStringLiteral("id_ed25519"), kKey));
    QVERIFY(LocalModifier{keys}.insert(QStringLiteral("config"), kConfig));
    const QMap<QString, QString> keysBefore = everything(keys);

    // The client ends; the folder is replaced by a link to the keys; the
    // client starts (and signs in) again.
    fx.stop();
    if (recordLost) {
        QSqlQuery query(sqManager::database());
        QVERIFY(query.exec(QStringLiteral("DELETE FROM syncfolder_root_table WHERE syncfolder_id = %1").arg(id)));
    }
    const QString kept = root + QStringLiteral(".kept");
    QVERIFY(QDir().rename(root, kept));
    QVERIFY(QFile::link(keys, root));
    const qint64 before = lastChange();
    QVERIFY(fx.restart());
    folder = fx.folderAt(root);
    QVERIFY(folder);
    QSignalSpy problems(fx.controller, &SyncController::folderRootProblem);
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(cloudFilesWithSecrets(folder->cloudPath()), 0);
    QCOMPARE(cloudRemovalsSince(before), 0);
    QCOMPARE(cloud.read(QStringLiteral("mine.txt")), QByteArray("my own words"));
    // Not even the folder's marker is written there.
    QCOMPARE(everything(keys), keysBefore);
    QTRY_VERIFY(!problems.isEmpty());
    QCOMPARE(problems.first().at(0).toString(), root);
    QCOMPARE(problems.first().at(1).toString(), FolderRoot::problemText(FolderRoot::Link));

    // The folder back in its place syncs on.
    QVERIFY(QFile::remove(root));
    QVERIFY(QDir().rename(kept, root));
    QVERIFY(cloud.insert(QStringLiteral("theirs.txt"), "from another device"));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(disk.read(QStringLiteral("theirs.txt")), QByteArray("from another device"));
    QVERIFY(problems.last().at(1).toString().isEmpty());
    QCOMPARE(cloudRemovalsSince(before), 0);
    QVERIFY(!SyncFolderDBFacade::rootIdentity(id, root).isEmpty());
    settle(folder);
    fx.stop();
}

void TestFolderRoot::rootMarkedForAnotherCloudFolderIsHeld()
{
    // Another account's "Claimed" folder on this computer, marked with its
    // cloud folder's id; this account pairs a folder of the same name with
    // its own "Claimed", the id not known when paired.
    const QString local = QDir(fx.syncRoot()).filePath(QStringLiteral("Claimed"));
    QVERIFY(QDir().mkpath(local));
    const QString theirs = fx.session.emu.makeFolder(fx.session.user, docs + QStringLiteral("TheirClaimed"));
    QVERIFY(!theirs.isEmpty());
    QVERIFY(Utility::createLocalFolderIdFile(local, theirs, QStringLiteral("Claimed")));
    QFile file(local + QStringLiteral("/their-file.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the other account's");
    file.close();
    QVERIFY(!fx.session.emu.putFile(fx.session.user, docs + QStringLiteral("Claimed/cloud-file.txt"), "this account's")
                 .isEmpty());
    const QMap<QString, QString> before = everything(local);
    const qint64 changesBefore = lastChange();

    QSignalSpy problems(fx.controller, &SyncController::folderRootProblem);
    SyncFolder* folder = fx.addFolder(QStringLiteral("Claimed"), docs + QStringLiteral("Claimed"), false);
    fx.syncOnce();
    // Held, and said why; nothing went either way, the marker stays.
    QTRY_VERIFY_WITH_TIMEOUT(!problems.isEmpty(), 20000);
    QVERIFY2(problems.last().at(1).toString().contains(QStringLiteral("another cloud folder")),
             qPrintable(problems.last().at(1).toString()));
    QCOMPARE(folder->checkRoot(false), FolderRoot::Claimed);
    QCOMPARE(everything(local), before);
    QCOMPARE(fx.session.emu.tree(fx.session.user, docs + QStringLiteral("Claimed")),
             QStringList{QStringLiteral("cloud-file.txt")});
    QCOMPARE(lastChange(), changesBefore);
    QCOMPARE(FolderMarker::folderIdIn(local, QStringLiteral("Claimed")), theirs);
}

QTEST_MAIN(TestFolderRoot)
#include "tst_folderroot.moc"
