// A sync folder's root replaced between two runs, through the real
// controller against the emulated service: by a link to a folder of keys,
// by a file, by an empty folder (an unmounted drive's mount point), for a
// scheduled and for a live folder. Nothing of what is there reaches the
// cloud, nothing in it changes, nothing in the cloud is removed, the window
// is told which folder and why; once the real folder is back in its place
// the folder syncs again. A folder the user moved away and back (a copy
// that carries the folder's marker) is taken up as a first sync.

#include "../endtoend/endtoendfixture.h"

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

QTEST_MAIN(TestFolderRoot)
#include "tst_folderroot.moc"
