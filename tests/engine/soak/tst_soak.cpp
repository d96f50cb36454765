// The randomized two-sided soak: for each seed, rounds of random work on
// the disk and in the cloud with faults and restarts, each round synced
// until quiet and checked for lost data, convergence, termination and
// stray files; resident memory stays flat across the rounds.
//
// QUORVEL_SOAK_SEEDS picks the seeds ("1-1000", "17", "3,9,20-40"); the
// default is the short soak of the test suite. A failing seed prints the
// seed, its settings and the shortest list of steps that still fails;
// running that seed again runs the same steps.

#include "soakrunner.h"
#include "../../support/slowbuild.h"

#include "foundation/utils/trashcan.h"

#include <QGuiApplication>
#include <QtTest>

namespace {

const char* const kShortSoak = "1-30";

QList<quint32> seedsFrom(const QByteArray& text)
{
    QList<quint32> seeds;
    for (const QByteArray& part : text.split(',')) {
        const QList<QByteArray> range = part.trimmed().split('-');
        const quint32 first = range.value(0).toUInt();
        const quint32 last = range.size() > 1 ? range.value(1).toUInt() : first;
        for (quint32 seed = first; seed <= last && seeds.size() < 1000000; ++seed)
            seeds << seed;
    }
    return seeds;
}

void say(const QString& line)
{
    printf("%s\n", qPrintable(line));
    fflush(stdout);
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private:
    EndToEndFixture fx;
    // A fresh sign-in and a new sync folder of that mode, its name the stem
    // and a number; null when the client did not sign in.
    SyncFolder* freshFolder(const QString& stem, int mode);

private slots:
    void initTestCase();
    void cleanupTestCase();

    void soak();

    // Cases the soak found, kept as stories.
    void oneWayFolderSameNameOnBothSides_data();
    void oneWayFolderSameNameOnBothSides();
    void folderRemovedHereGainedFileInCloud_data();
    void folderRemovedHereGainedFileInCloud();
    void downloadOnlyFolderRemovedHereGainedFileInCloud();
    void uploadOnlyFolderRemovedInCloud();
    void uploadOnlyFolderMadeAgainAfterARestart();
    void removedAndWrittenUnderANewNameMeetsACloudEdit();
    void writtenAgainInTheCloudAfterARemovalHere_data();
    void writtenAgainInTheCloudAfterARemovalHere();
    void cloudEditThenRename_data();
    void cloudEditThenRename();
    void fileAndFolderOfOneName_data();
    void fileAndFolderOfOneName();
    void diskRenameOntoNewCloudName_data();
    void diskRenameOntoNewCloudName();
    void uploadOnlyFolderRenamedOnBothSides();
    void uploadOnlyFileRenamedInCloudEditedHere();
    void fileEditedInFolderMadeThisSession_data();
    void fileEditedInFolderMadeThisSession();
    void cleanedNameTakenHere_data();
    void cleanedNameTakenHere();
    void folderHereFileInCloudSameName_data();
    void folderHereFileInCloudSameName();
    void cloudRenameOntoRemovedName_data();
    void cloudRenameOntoRemovedName();
    void downloadOnlyFolderRenamedHereGainedFileInCloud_data();
    void downloadOnlyFolderRenamedHereGainedFileInCloud();
    void renamedOnOneSideRewrittenOnTheOther_data();
    void renamedOnOneSideRewrittenOnTheOther();
    void cloudFolderMoved_data();
    void cloudFolderMoved();
    void sameNewBytesOnBothSides();
    void cloudRenameOfFileEditedHere_data();
    void cloudRenameOfFileEditedHere();
    void diskRenameMeetsCloudRewrite_data();
    void diskRenameMeetsCloudRewrite();
    void cloudRenameOntoNewDiskNameOfFileEditedHere_data();
    void cloudRenameOntoNewDiskNameOfFileEditedHere();
    void uploadOnlyFolderRenamedInCloudGainedFileHere_data();
    void uploadOnlyFolderRenamedInCloudGainedFileHere();
    void uploadOnlyCloudRenameOntoNameRemovedThere();
    void uploadOnlyRenameBackOntoANameAnotherRenameTook();
    void cloudRenameOfFileRemovedHere_data();
    void cloudRenameOfFileRemovedHere();
    void uploadOnlyFolderRemovedThereFileRemovedHere();
    void uploadOnlyFileRewrittenOnBothSides_data();
    void uploadOnlyFileRewrittenOnBothSides();
    void uploadOnlyNewFileCleanedOntoNewCloudName_data();
    void uploadOnlyNewFileCleanedOntoNewCloudName();
    void uploadOnlyRenamedOntoNewCloudName_data();
    void uploadOnlyRenamedOntoNewCloudName();
    void uploadOnlyConflictsWithinOneSecond();
    void cloudFolderReplacedByFile_data();
    void cloudFolderReplacedByFile();
    void cloudFileReplacedByFolder_data();
    void cloudFileReplacedByFolder();
    void downloadOnlyFolderGoneHereGainedFolderInCloud_data();
    void downloadOnlyFolderGoneHereGainedFolderInCloud();
    void downloadOnlyFileOnNameOfFolderGoneHere_data();
    void downloadOnlyFileOnNameOfFolderGoneHere();
    void uploadOnlyListingFailsAfterRestart_data();
    void uploadOnlyListingFailsAfterRestart();
    void cloudFolderRenameCarriesNewFileOntoNewCloudFile();
    void cloudRenameOfRewrittenFileOntoRemovedName_data();
    void cloudRenameOfRewrittenFileOntoRemovedName();
    void cloudMoveOutThenNewFileOfItsName();
    void cloudRenameOntoNameFreedLaterThenRemovedHere();
    void uploadOnlyRenamedAwayThenAnotherOntoItsNameRewrittenHere_data();
    void uploadOnlyRenamedAwayThenAnotherOntoItsNameRewrittenHere();
    void oneWayMoveOntoPlaceContentCameFrom_data();
    void oneWayMoveOntoPlaceContentCameFrom();
    void foundCases_data();
    void foundCases();
};

SyncFolder* TestSoak::freshFolder(const QString& stem, int mode)
{
    if (!fx.signIn())
        return nullptr;
    static int made = 0;
    const QString name = stem + QString::number(++made);
    return fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true, mode);
}

void TestSoak::initTestCase()
{
    QVERIFY(fx.start("tst_soak"));
}

void TestSoak::cleanupTestCase()
{
    fx.finish();
}

void TestSoak::soak()
{
    QByteArray spec = qgetenv("QUORVEL_SOAK_SEEDS");
    if (spec.isEmpty())
        spec = kShortSoak;
    const bool shrinking = qgetenv("QUORVEL_SOAK_SHRINK") != "0";
    const QList<quint32> seeds = seedsFrom(spec);
    QVERIFY(!seeds.isEmpty());

    SoakRunner runner(fx);
    QElapsedTimer clock;
    clock.start();
    int rounds = 0, operations = 0, faults = 0, restarts = 0;
    QList<quint32> failed;
    for (quint32 seed : seeds) {
        QElapsedTimer seedClock;
        seedClock.start();
        const SoakRunner::Result result = runner.run(seed);
        rounds += result.rounds;
        operations += result.operations;
        faults += result.faults;
        restarts += result.restarts;
        say(QStringLiteral("soak: seed %1 (%2): %3 rounds, %4 operations, %5 faults, %6 restarts, %7 in %8 s")
                .arg(seed).arg(SoakRunner::settingsOf(seed)).arg(result.rounds).arg(result.operations)
                .arg(result.faults).arg(result.restarts)
                .arg(result.failure.isEmpty() ? QStringLiteral("ok") : QStringLiteral("FAILED"))
                .arg(seedClock.elapsed() / 1000.0, 0, 'f', 1));
        if (result.failure.isEmpty())
            continue;
        failed << seed;
        QString failure = result.failure;
        const SoakScript steps = shrinking ? runner.shrink(seed, result, &failure) : result.script;
        QStringList lines;
        lines << QStringLiteral("soak: FAILURE seed %1 (%2): %3").arg(seed).arg(SoakRunner::settingsOf(seed), failure);
        lines << QStringLiteral("soak: shortest steps found (%1 of %2):").arg(steps.size()).arg(result.script.size());
        for (int i = 0; i < steps.size(); ++i)
            lines << QStringLiteral("soak:   %1. %2").arg(i + 1).arg(steps.at(i).describe());
        lines << QStringLiteral("soak: the first failure was: %1").arg(result.failure);
        lines << QStringLiteral("soak: again with QUORVEL_SOAK_SEEDS=%1").arg(seed);
        say(lines.join(QLatin1Char('\n')));
    }
    const qint64 residentEnd = SoakRunner::residentKb();
    say(QStringLiteral("soak: seeds %1, rounds %2, operations %3, faults %4, restarts %5, failures %6, "
                       "duration %7 s, resident memory %8 kB after round 10, %9 kB at the end")
            .arg(seeds.size()).arg(rounds).arg(operations).arg(faults).arg(restarts).arg(failed.size())
            .arg(clock.elapsed() / 1000).arg(runner.residentAtRound10()).arg(residentEnd));

    QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("failing seeds: ") + [&failed]() {
        QStringList list;
        for (quint32 s : failed)
            list << QString::number(s);
        return list.join(QStringLiteral(", "));
    }()));
    // The sanitizer's allocator keeps freed memory in quarantine: resident
    // memory says nothing about growth there, and its leak check does. A
    // short run (the one the test suite makes) is too short to tell growth
    // from the allocator keeping its high-water mark: there the figures are
    // printed above, and the long soak (scripts/soak) holds the 10% rule.
    if (runner.residentAtRound10() > 0 && rounds >= 300 && !underAddressSanitizer())
        QVERIFY2(residentEnd <= runner.residentAtRound10() * 11 / 10,
                 qPrintable(QStringLiteral("resident memory grew from %1 kB after round 10 to %2 kB")
                                .arg(runner.residentAtRound10()).arg(residentEnd)));
}

void TestSoak::oneWayFolderSameNameOnBothSides_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("download-only") << int(SyncFolder::DownloadMode);
    QTest::newRow("upload-only") << int(SyncFolder::UploadMode);
}

void TestSoak::oneWayFolderSameNameOnBothSides()
{
    // The same new name on both sides with different contents: a
    // download-only folder's cloud wins once (the disk's version goes to
    // the trash); an upload-only folder leaves the disk as it is, keeps the
    // other device's new file in the cloud under a conflict name and sends
    // the disk's up under the name. The next run has nothing to do.
    QFETCH(int, mode);
    QVERIFY(fx.signIn());
    const QString name = QStringLiteral("SameName_") + QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char('-'));
    SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true, mode);
    QVERIFY(fx.local(folder).insert(QStringLiteral("data"), patternBytes(1999, 'l')));
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("data"), patternBytes(38685, 'c')));
    QVERIFY(fx.syncOnce() > 0);
    if (mode == SyncFolder::UploadMode) {
        QCOMPARE(fx.diskView(folder->localPath()).keys(), QStringList{QStringLiteral("data")});
        QCOMPARE(fx.local(folder).read(QStringLiteral("data")), patternBytes(1999, 'l'));
        QCOMPARE(fx.cloud(folder).read(QStringLiteral("data")), patternBytes(1999, 'l'));
        const QStringList inCloud = fx.session.emu.tree(fx.session.user, folder->cloudPath());
        const QStringList aside = inCloud.filter(QStringLiteral("data (Conflicted from "));
        QVERIFY2(aside.size() == 1 && inCloud.size() == 2, qPrintable(inCloud.join(QStringLiteral(", "))));
        QCOMPARE(fx.cloud(folder).read(aside.first()), patternBytes(38685, 'c'));
    } else {
        QCOMPARE(fx.cloud(folder).read(QStringLiteral("data")), patternBytes(38685, 'c'));
        QCOMPARE(fx.local(folder).read(QStringLiteral("data")), patternBytes(38685, 'c'));
    }
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(fx.syncOnce(), 0);
    if (mode == SyncFolder::DownloadMode) {
        // The disk's version was replaced, not lost: it is in the trash.
        const QString trashed = QDir(Trashcan::homeTrashPath()).filePath(QStringLiteral("files/data"));
        QCOMPARE(LocalModifier{QFileInfo(trashed).absolutePath()}.read(QStringLiteral("data")),
                 patternBytes(1999, 'l'));
    }
}

void TestSoak::folderRemovedHereGainedFileInCloud_data()
{
    // What another device does in the folder while this one removes it.
    QTest::addColumn<QString>("cloudPath");
    QTest::addColumn<QByteArray>("cloudBytes");
    QTest::newRow("new file in it") << QStringLiteral("notes/Ünïcødé.txt") << QByteArray("new elsewhere");
    QTest::newRow("new file a level down") << QStringLiteral("notes/deep/it's new.txt") << QByteArray("deeper");
    QTest::newRow("known file edited") << QStringLiteral("notes/deep/kept.txt") << QByteArray("edited elsewhere");
}

void TestSoak::folderRemovedHereGainedFileInCloud()
{
    // Seed 133: a folder removed on the disk while another device put a new
    // file in it. The new file is nobody's old version: it comes down, and
    // the cloud folder is not removed with it; what the disk knew goes.
    QFETCH(QString, cloudPath);
    QFETCH(QByteArray, cloudBytes);
    QVERIFY(fx.signIn());
    const QString name = QStringLiteral("Gained_%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' '));
    SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name);
    QVERIFY(fx.cloud(folder).mkdir(QStringLiteral("notes/deep")));
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("notes/old.txt"), "old"));
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("notes/deep/kept.txt"), "kept"));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.local(folder).remove(QStringLiteral("notes")));
    QVERIFY(fx.cloud(folder).insert(cloudPath, cloudBytes));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.cloud(folder).read(cloudPath), cloudBytes);
    QCOMPARE(fx.local(folder).read(cloudPath), cloudBytes);
    // The file the disk knew and no other device touched goes on its own.
    QVERIFY(fx.cloud(folder).read(QStringLiteral("notes/old.txt")).isEmpty());
    QVERIFY(!QFileInfo::exists(fx.local(folder).at(QStringLiteral("notes/old.txt"))));
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::downloadOnlyFolderRemovedHereGainedFileInCloud()
{
    // Seed 32: a download-only folder keeps a folder removed on the disk
    // removed, until the cloud gains a file in it: then the folder is made
    // again and the file comes down, once.
    QVERIFY(fx.signIn());
    SyncFolder* folder = fx.addFolder(QStringLiteral("DownGained"), QStringLiteral("vmos://Documents/DownGained"), true,
                                      SyncFolder::DownloadMode);
    QVERIFY(fx.cloud(folder).mkdir(QStringLiteral("日本語.bin")));
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(QFileInfo(fx.local(folder).at(QStringLiteral("日本語.bin"))).isDir());
    QVERIFY(fx.local(folder).remove(QStringLiteral("日本語.bin")));
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("日本語.bin/it's.txt"), "new in the cloud"));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.local(folder).read(QStringLiteral("日本語.bin/it's.txt")), QByteArray("new in the cloud"));
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("日本語.bin/it's.txt")), QByteArray("new in the cloud"));
}

void TestSoak::uploadOnlyFolderRemovedInCloud()
{
    // Seed 65: a cloud folder removed under an upload-only folder is made
    // again and its file uploaded into the new folder, once.
    QVERIFY(fx.signIn());
    SyncFolder* folder = fx.addFolder(QStringLiteral("UpRemoved"), QStringLiteral("vmos://Documents/UpRemoved"), true,
                                      SyncFolder::UploadMode);
    QVERIFY(fx.local(folder).insert(QStringLiteral("Archive/ça va.bin"), patternBytes(31937)));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.cloud(folder).remove(QStringLiteral("Archive")));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("Archive/ça va.bin")), patternBytes(31937));
    QCOMPARE(fx.syncOnce(), 0);
}

void TestSoak::uploadOnlyFolderMadeAgainAfterARestart()
{
    // Seed 1019330: after a restart, a folder's level is read from its
    // rows only when a listing reaches it. An upload-only folder whose
    // cloud folder was removed makes it again and looks at what the disk
    // holds in it at once: unread, its file looked new, went up beside its
    // row, and the two rows of one name sent it up again on every run.
    // Now the rows are read first: the file goes up once, one row holds it.
    QVERIFY(fx.signIn());
    SyncFolder* folder = fx.addFolder(QStringLiteral("UpAgain"), QStringLiteral("vmos://Documents/UpAgain"), true,
                                      SyncFolder::UploadMode);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("ünï/Ünïcødé.bin"), patternBytes(2002)));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.syncOnce() >= 0);

    QVERIFY(cloud.remove(QStringLiteral("ünï")));
    const QString localPath = folder->localPath();
    QVERIFY(fx.restart());
    folder = fx.folderAt(localPath);
    QVERIFY(folder);
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(cloud.read(QStringLiteral("ünï/Ünïcødé.bin")), patternBytes(2002));
    COMPARE_THREE_VIEWS(fx, folder);
    QVERIFY(fx.restart());
    QCOMPARE(fx.syncOnce(), 0);
}

void TestSoak::removedAndWrittenUnderANewNameMeetsACloudEdit()
{
    // Seed 1022559: the disk removes a synced file and writes its bytes
    // under a new name, which the client takes for a rename, while another
    // device edits the file. The edit goes with the rename: the new name
    // holds the other device's version on both sides (the bytes the disk
    // wrote are the version the edit replaced). The checker took the disk's
    // write for a new version that was lost; it is mended, the client
    // unchanged.
    QVERIFY(fx.signIn());
    SyncFolder* folder = fx.addFolder(QStringLiteral("MovedEdited"), QStringLiteral("vmos://Documents/MovedEdited"), true,
                                      SyncFolder::BidirectionalMode);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("with space.txt"), patternBytes(700)));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(disk.remove(QStringLiteral("with space.txt")));
    QVERIFY(disk.insert(QStringLiteral("ça va.txt"), patternBytes(700)));
    QVERIFY(cloud.insert(QStringLiteral("with space.txt"), patternBytes(1999, 'e')));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(cloud.read(QStringLiteral("ça va.txt")), patternBytes(1999, 'e'));
    QVERIFY(!fx.cloudView(folder->cloudPath()).contains(QStringLiteral("with space.txt")));
}

void TestSoak::writtenAgainInTheCloudAfterARemovalHere_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("sameBytes");
    QTest::addColumn<bool>("onDisk");
    QTest::addColumn<bool>("inCloud");
    // A version is its content: written again with the bytes the last sync
    // saw, the file is still that version. Seed 1021364's checker took it
    // for a new one that a download-only folder had to bring back.
    QTest::newRow("two-way, the same bytes: removed there too") << int(SyncFolder::BidirectionalMode) << true << false
                                                                 << false;
    QTest::newRow("two-way, other bytes: kept, and back here") << int(SyncFolder::BidirectionalMode) << false << true
                                                               << true;
    QTest::newRow("download-only, the same bytes: stays removed here") << int(SyncFolder::DownloadMode) << true
                                                                      << false << true;
    QTest::newRow("download-only, other bytes: back here") << int(SyncFolder::DownloadMode) << false << true << true;
}

void TestSoak::writtenAgainInTheCloudAfterARemovalHere()
{
    // The disk removes a synced file while another device writes it twice,
    // the second time with the bytes it had, or with others.
    QFETCH(int, mode);
    QFETCH(bool, sameBytes);
    QFETCH(bool, onDisk);
    QFETCH(bool, inCloud);
    QVERIFY(fx.signIn());
    const QString name = QStringLiteral("Again%1%2").arg(mode).arg(sameBytes ? "S" : "O");
    SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true, SyncFolder::FolderMode(mode));
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(cloud.insert(QStringLiteral("ça va.bin"), QByteArray()));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(disk.remove(QStringLiteral("ça va.bin")));
    QVERIFY(cloud.insert(QStringLiteral("ça va.bin"), patternBytes(230)));
    const QByteArray last = sameBytes ? QByteArray() : patternBytes(231, 'o');
    QVERIFY(cloud.insert(QStringLiteral("ça va.bin"), last));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(QFileInfo::exists(disk.at(QStringLiteral("ça va.bin"))), onDisk);
    QCOMPARE(fx.cloudView(folder->cloudPath()).contains(QStringLiteral("ça va.bin")), inCloud);
    if (onDisk)
        QCOMPARE(disk.read(QStringLiteral("ça va.bin")), last);
    if (inCloud)
        QCOMPARE(cloud.read(QStringLiteral("ça va.bin")), last);
}

void TestSoak::cloudEditThenRename_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("two-way") << int(SyncFolder::BidirectionalMode);
    QTest::newRow("download-only") << int(SyncFolder::DownloadMode);
}

void TestSoak::cloudEditThenRename()
{
    // Seed 71: another device edits a file and then renames it; the disk
    // gets the new name and the new content.
    QFETCH(int, mode);
    QVERIFY(fx.signIn());
    const QString name = QStringLiteral("EditRename_") + QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char('-'));
    SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true, mode);
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("it's.bin"), patternBytes(33)));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("it's.bin"), patternBytes(5000, 'n')));
    QVERIFY(fx.cloud(folder).rename(QStringLiteral("it's.bin"), QStringLiteral("notes.bin")));
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.local(folder).read(QStringLiteral("notes.bin")), patternBytes(5000, 'n'));
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("notes.bin")), patternBytes(5000, 'n'));
    QCOMPARE(fx.syncOnce(), 0);
}

void TestSoak::fileAndFolderOfOneName_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("diskHasFolder");
    const struct { const char* name; int mode; } modes[] = {
        {"two-way", SyncFolder::BidirectionalMode},
        {"upload-only", SyncFolder::UploadMode},
        {"download-only", SyncFolder::DownloadMode},
    };
    for (const auto& m : modes) {
        QTest::addRow("%s, folder on the disk, file in the cloud", m.name) << m.mode << true;
        QTest::addRow("%s, file on the disk, folder in the cloud", m.name) << m.mode << false;
    }
}

void TestSoak::fileAndFolderOfOneName()
{
    // Seed 198: the disk makes a folder "data.txt" while another device
    // puts a file of that name into the cloud (and the other way round).
    // Neither item takes the other's place: an upload-only folder puts the
    // disk's item up beside the cloud's, which it never removes; otherwise
    // the disk's item steps aside under a conflict name and the cloud's
    // comes down, and a two-way folder carries the disk's item up too.
    QFETCH(int, mode);
    QFETCH(bool, diskHasFolder);
    QVERIFY(fx.signIn());
    const QString name = QStringLiteral("Clash%1_%2").arg(mode).arg(int(diskHasFolder));
    SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true, mode);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray mine = patternBytes(2000, 'l');
    const QByteArray theirs = patternBytes(15843, 'c');
    const QString inner = QStringLiteral("data.txt/inner.bin");
    QVERIFY(disk.insert(QStringLiteral("Report"), patternBytes(700)));
    if (diskHasFolder) {
        QVERIFY(disk.insert(inner, mine));
        QVERIFY(cloud.insert(QStringLiteral("data.txt"), theirs));
    } else {
        QVERIFY(disk.insert(QStringLiteral("data.txt"), mine));
        QVERIFY(cloud.insert(inner, theirs));
    }
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);

    // The bytes of the disk's (or the cloud's) item, whether it is the file
    // or the folder's file, at a place of one side.
    auto holds = [&](auto side, const QString& place, bool folderItem, const QByteArray& bytes) {
        return side.read(folderItem ? place + QStringLiteral("/inner.bin") : place) == bytes;
    };
    const QString conflictPrefix = QStringLiteral("data (Conflicted from ");
    auto conflictOnDisk = [&]() {
        const QStringList names = QDir(folder->localPath()).entryList({conflictPrefix + QLatin1Char('*')},
                                                                     QDir::AllEntries | QDir::NoDotAndDotDot);
        return names.size() == 1 ? names.first() : QString();
    };
    if (mode == SyncFolder::UploadMode) {
        // The disk is as it was; the cloud holds both items under the name.
        QVERIFY(holds(disk, QStringLiteral("data.txt"), diskHasFolder, mine));
        QVERIFY(conflictOnDisk().isEmpty());
        QVERIFY(holds(cloud, QStringLiteral("data.txt"), diskHasFolder, mine));
        QVERIFY(holds(cloud, QStringLiteral("data.txt"), !diskHasFolder, theirs));
        return;
    }
    // The cloud's item holds the name on the disk, the disk's own is kept
    // beside it.
    const QString aside = conflictOnDisk();
    QVERIFY2(!aside.isEmpty(), qPrintable(EndToEndFixture::describe(fx.diskView(folder->localPath()))));
    QVERIFY(holds(disk, QStringLiteral("data.txt"), !diskHasFolder, theirs));
    QVERIFY(holds(disk, aside, diskHasFolder, mine));
    QVERIFY(holds(cloud, QStringLiteral("data.txt"), !diskHasFolder, theirs));
    if (mode == SyncFolder::DownloadMode) {
        QVERIFY(cloud.read(aside).isEmpty() && cloud.read(aside + QStringLiteral("/inner.bin")).isEmpty());
        return;
    }
    QVERIFY(holds(cloud, aside, diskHasFolder, mine));
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::diskRenameOntoNewCloudName_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("two-way") << int(SyncFolder::BidirectionalMode);
    QTest::newRow("upload-only") << int(SyncFolder::UploadMode);
    QTest::newRow("download-only") << int(SyncFolder::DownloadMode);
}

void TestSoak::diskRenameOntoNewCloudName()
{
    // Seed 240: the disk renames a file to "Report.bin" while another
    // device puts a new "Report.bin" into the cloud. A two-way folder gives
    // the name to the disk's rename and keeps the cloud's file under a
    // conflict name on both sides (an upload-only folder in the cloud only);
    // a download-only folder brings the cloud's file down under its name and
    // keeps the disk's aside.
    QFETCH(int, mode);
    QVERIFY(fx.signIn());
    const QString name = QStringLiteral("RenameOnto%1").arg(mode);
    SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true, mode);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray old = patternBytes(7068, 'o');
    const QByteArray fresh = patternBytes(26422, 'n');
    // The file starts on the side the folder carries from.
    if (mode == SyncFolder::UploadMode)
        QVERIFY(disk.insert(QStringLiteral(" lead and trail "), old));
    else
        QVERIFY(cloud.insert(QStringLiteral(" lead and trail "), old));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(disk.read(QStringLiteral(" lead and trail ")), old);
    QCOMPARE(cloud.read(QStringLiteral(" lead and trail ")), old);
    QVERIFY(disk.rename(QStringLiteral(" lead and trail "), QStringLiteral("Report.bin")));
    QVERIFY(cloud.insert(QStringLiteral("Report.bin"), fresh));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);

    if (mode == SyncFolder::UploadMode) {
        QCOMPARE(fx.diskView(folder->localPath()).keys(), QStringList{QStringLiteral("Report.bin")});
        QCOMPARE(disk.read(QStringLiteral("Report.bin")), old);
        QCOMPARE(cloud.read(QStringLiteral("Report.bin")), old);
        const QStringList inCloud = fx.session.emu.tree(fx.session.user, folder->cloudPath());
        QCOMPARE(inCloud.size(), 2);
        const QString kept = inCloud.filter(QStringLiteral("Report (Conflicted from ")).value(0);
        QVERIFY2(!kept.isEmpty(), qPrintable(inCloud.join(QStringLiteral(", "))));
        QCOMPARE(cloud.read(kept), fresh);
        return;
    }
    const QStringList aside = QDir(folder->localPath()).entryList({QStringLiteral("Report (Conflicted from *).bin")},
                                                                 QDir::Files);
    QCOMPARE(aside.size(), 1);
    if (mode == SyncFolder::DownloadMode) {
        QCOMPARE(disk.read(QStringLiteral("Report.bin")), fresh);
        QCOMPARE(disk.read(aside.first()), old);
        // The cloud is as the other device left it.
        QCOMPARE(cloud.read(QStringLiteral("Report.bin")), fresh);
        QCOMPARE(cloud.read(QStringLiteral(" lead and trail ")), old);
        return;
    }
    QCOMPARE(disk.read(QStringLiteral("Report.bin")), old);
    QCOMPARE(disk.read(aside.first()), fresh);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::uploadOnlyFolderRenamedOnBothSides()
{
    // Seed 632: the disk renames a folder (once in case only, then to
    // "deep") and writes a file in it, while another device renames the
    // cloud folder to "Photos 2026". In an upload-only folder the disk's
    // name wins: the cloud folder takes it, and the file goes up into it.
    QVERIFY(fx.signIn());
    SyncFolder* folder = fx.addFolder(QStringLiteral("UpRenRen"), QStringLiteral("vmos://Documents/UpRenRen"), true,
                                      SyncFolder::UploadMode);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    // The service refuses ':' and '"': both names are cleaned, on the disk too.
    QVERIFY(disk.insert(QStringLiteral("x:y.txt/a \"quoted\" name"), patternBytes(319)));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(cloud.read(QStringLiteral("x_y.txt/a _quoted_ name")), patternBytes(319));
    QCOMPARE(disk.read(QStringLiteral("x_y.txt/a _quoted_ name")), patternBytes(319));

    QVERIFY(cloud.rename(QStringLiteral("x_y.txt"), QStringLiteral("Photos 2026")));
    QVERIFY(disk.rename(QStringLiteral("x_y.txt"), QStringLiteral("X_Y.TXT")));
    QVERIFY(disk.rename(QStringLiteral("X_Y.TXT"), QStringLiteral("deep")));
    QVERIFY(disk.insert(QStringLiteral("deep/a _quoted_ name"), patternBytes(89, 'n')));
    QVERIFY(disk.insert(QStringLiteral("deep/new.txt"), "new in the renamed folder"));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(cloud.read(QStringLiteral("deep/a _quoted_ name")), patternBytes(89, 'n'));
    QCOMPARE(cloud.read(QStringLiteral("deep/new.txt")), QByteArray("new in the renamed folder"));
    QVERIFY(fx.session.emu.folderId(fx.session.user, cloud.at(QStringLiteral("Photos 2026"))).isEmpty());
    COMPARE_THREE_VIEWS(fx, folder);

    // Seed 632 again: the cloud folder is removed; the upload-only folder
    // makes it again and puts both files back, once.
    QVERIFY(cloud.remove(QStringLiteral("deep")));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(cloud.read(QStringLiteral("deep/a _quoted_ name")), patternBytes(89, 'n'));
    QCOMPARE(cloud.read(QStringLiteral("deep/new.txt")), QByteArray("new in the renamed folder"));
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::uploadOnlyFileRenamedInCloudEditedHere()
{
    // Seed 31: another device renames a file of an upload-only folder while
    // the disk's copy gets new bytes of the same size. The new bytes go up
    // under the disk's name once; the cloud keeps its renamed copy.
    QVERIFY(fx.signIn());
    SyncFolder* folder = fx.addFolder(QStringLiteral("UpRenamed"), QStringLiteral("vmos://Documents/UpRenamed"), true,
                                      SyncFolder::UploadMode);
    QVERIFY(fx.local(folder).insert(QStringLiteral("Photos 2026/it's.txt"), patternBytes(32382, 'a')));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.cloud(folder).rename(QStringLiteral("Photos 2026/it's.txt"), QStringLiteral("with space")));
    QVERIFY(fx.local(folder).insert(QStringLiteral("Photos 2026/it's.txt"), patternBytes(32382, 'b')));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("Photos 2026/it's.txt")), patternBytes(32382, 'b'));
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("Photos 2026/with space")), patternBytes(32382, 'a'));
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(fx.local(folder).read(QStringLiteral("Photos 2026/it's.txt")), patternBytes(32382, 'b'));
}

void TestSoak::fileEditedInFolderMadeThisSession_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("two-way, empty file written again")
        << int(SyncFolder::BidirectionalMode) << QByteArray() << QByteArray();
    QTest::newRow("upload-only, empty file written again")
        << int(SyncFolder::UploadMode) << QByteArray() << QByteArray();
    QTest::newRow("two-way, new bytes") << int(SyncFolder::BidirectionalMode) << patternBytes(343, 'a')
                                        << patternBytes(75, 'b');
}

void TestSoak::fileEditedInFolderMadeThisSession()
{
    // Seeds 581 and 615: a file written into a folder that the same session
    // made in the cloud, then written again. At most its upload follows;
    // the run after that has nothing to do.
    QFETCH(int, mode);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    SyncFolder* folder = freshFolder(QStringLiteral("NewLevel"), mode);
    QVERIFY(folder);
    QVERIFY(fx.local(folder).insert(QStringLiteral("deep/Ünïcødé"), first));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(fx.local(folder).insert(QStringLiteral("deep/Ünïcødé"), second));
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("deep/Ünïcødé")), second);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}
void TestSoak::renamedOnOneSideRewrittenOnTheOther_data()
{
    QTest::addColumn<bool>("renamedInCloud");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("endName");
    const QString plain = QStringLiteral("with space.bin");
    QTest::newRow("renamed on the disk, rewritten in the cloud") << false << plain << plain;
    QTest::newRow("renamed in the cloud, rewritten on the disk") << true << plain << plain;
    // Seed 732: the service refuses the disk's new name and cleans it.
    QTest::newRow("renamed on the disk to a refused name, rewritten in the cloud")
        << false << QStringLiteral("a \"quoted\" name") << QStringLiteral("a _quoted_ name");
}

void TestSoak::renamedOnOneSideRewrittenOnTheOther()
{
    // Seed 610: a file renamed on one side while the other side wrote new
    // bytes under its old name (a same-size write, as an editor saves). The
    // file ends under the new name with the new bytes, on both sides, and
    // the old name is gone from both.
    QFETCH(bool, renamedInCloud);
    QFETCH(QString, newName);
    QFETCH(QString, endName);
    SyncFolder* folder = freshFolder(renamedInCloud ? QStringLiteral("RenameCloud") : QStringLiteral("RenameDisk"),
                                     SyncFolder::BidirectionalMode);
    QVERIFY(folder);
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("it's.bin"), patternBytes(243)));
    QVERIFY(fx.local(folder).insert(QStringLiteral("data.txt"), patternBytes(320, 'o')));
    QVERIFY(fx.syncOnce() > 0);
    if (renamedInCloud) {
        QVERIFY(fx.cloud(folder).rename(QStringLiteral("data.txt"), newName));
        QVERIFY(fx.local(folder).insert(QStringLiteral("data.txt"), patternBytes(320, 'n')));
    } else {
        // A case-only rename of another file goes with it, as in the seed.
        QVERIFY(fx.local(folder).rename(QStringLiteral("it's.bin"), QStringLiteral("IT'S.BIN")));
        QVERIFY(fx.local(folder).rename(QStringLiteral("data.txt"), newName));
        QVERIFY(fx.cloud(folder).insert(QStringLiteral("data.txt"), patternBytes(320, 'n')));
    }
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.local(folder).read(endName), patternBytes(320, 'n'));
    QCOMPARE(fx.cloud(folder).read(endName), patternBytes(320, 'n'));
    QVERIFY(!QFileInfo::exists(fx.local(folder).at(QStringLiteral("data.txt"))));
    QCOMPARE(fx.diskView(folder->localPath()).size(), 2);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::cloudFolderMoved_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("up two levels") << QStringLiteral("docs/ünï/ça va.bin") << QStringLiteral("ça va.bin");
    QTest::newRow("down two levels") << QStringLiteral("ça va.bin") << QStringLiteral("docs/ünï/ça va.bin");
}

void TestSoak::cloudFolderMoved()
{
    // Seed 579: another device moves a folder with a file in it two levels
    // up (or down) the sync folder. The disk follows, and so do the rows.
    QFETCH(QString, from);
    QFETCH(QString, to);
    QVERIFY(fx.signIn());
    const QString name = QStringLiteral("Moved") + QString::number(from.size());
    SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name);
    QVERIFY(fx.cloud(folder).mkdir(QStringLiteral("docs/ünï")));
    QVERIFY(fx.cloud(folder).insert(from + QStringLiteral("/日本語"), patternBytes(77)));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.local(folder).read(from + QStringLiteral("/日本語")), patternBytes(77));
    const QString toParent = to.contains(QLatin1Char('/')) ? fx.cloud(folder).at(to.section(QLatin1Char('/'), 0, -2))
                                                            : folder->cloudPath();
    QVERIFY(fx.session.emu.moveItem(fx.session.user, fx.cloud(folder).at(from), toParent, QStringLiteral("ça va.bin")));
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.local(folder).read(to + QStringLiteral("/日本語")), patternBytes(77));
    QVERIFY(!QFileInfo::exists(fx.local(folder).at(from)));
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::sameNewBytesOnBothSides()
{
    // Seed 614: an upload reached the cloud but its answer was lost with
    // the run, so the next run finds the same new bytes on both sides. The
    // row takes the new size and time, and the run after has nothing to do.
    QVERIFY(fx.signIn());
    SyncFolder* folder = fx.addFolder(QStringLiteral("SameBytes"), QStringLiteral("vmos://Documents/SameBytes"));
    QVERIFY(fx.local(folder).insert(QStringLiteral("日本語.txt"), patternBytes(18)));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.local(folder).insert(QStringLiteral("日本語.txt"), patternBytes(2000, 'e')));
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("日本語.txt"), patternBytes(2000, 'e')));
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::cleanedNameTakenHere_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("byRename");
    QTest::newRow("two-way, new file") << int(SyncFolder::BidirectionalMode) << false;
    QTest::newRow("upload-only, new file") << int(SyncFolder::UploadMode) << false;
    QTest::newRow("two-way, renamed file") << int(SyncFolder::BidirectionalMode) << true;
}

void TestSoak::cleanedNameTakenHere()
{
    // Seed 84: a file named with characters the service refuses goes up
    // under its cleaned name, which it keeps here too. A second file of the
    // refused name (written anew, or renamed to it) finds the cleaned name
    // taken: it goes up under a numbered one instead of failing on every run.
    QFETCH(int, mode);
    QFETCH(bool, byRename);
    SyncFolder* folder = freshFolder(QStringLiteral("Cleaned"), mode);
    QVERIFY(folder);
    const QString refused = QStringLiteral("a \"quoted\" name");
    const QString cleaned = QStringLiteral("a _quoted_ name");
    QVERIFY(fx.local(folder).insert(refused, patternBytes(343, 'a')));
    if (byRename)
        QVERIFY(fx.local(folder).insert(QStringLiteral("notes.txt"), patternBytes(75, 'b')));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.local(folder).read(cleaned), patternBytes(343, 'a'));
    if (byRename)
        QVERIFY(fx.local(folder).rename(QStringLiteral("notes.txt"), refused));
    else
        QVERIFY(fx.local(folder).insert(refused, patternBytes(75, 'b')));
    QCOMPARE(fx.syncOnce(), 1);
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    const QString numbered = cleaned + QStringLiteral(" - 1");
    QCOMPARE(fx.local(folder).read(numbered), patternBytes(75, 'b'));
    QCOMPARE(fx.cloud(folder).read(numbered), patternBytes(75, 'b'));
    QCOMPARE(fx.local(folder).read(cleaned), patternBytes(343, 'a'));
    QCOMPARE(fx.cloud(folder).read(cleaned), patternBytes(343, 'a'));
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::folderHereFileInCloudSameName_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("folderHere");
    QTest::newRow("two-way, folder here") << int(SyncFolder::BidirectionalMode) << true;
    QTest::newRow("two-way, file here") << int(SyncFolder::BidirectionalMode) << false;
    QTest::newRow("upload-only, folder here") << int(SyncFolder::UploadMode) << true;
    QTest::newRow("download-only, folder here") << int(SyncFolder::DownloadMode) << true;
    QTest::newRow("download-only, file here") << int(SyncFolder::DownloadMode) << false;
}

void TestSoak::folderHereFileInCloudSameName()
{
    // Seed 851: the disk makes a folder "data.bin" (with a file in it) while
    // another device puts a file "data.bin" into the cloud, or the other way
    // round. They are not one item: both are kept, the disk's under a
    // conflict name where the cloud's must come down, and the run after that
    // has nothing to do.
    QFETCH(int, mode);
    QFETCH(bool, folderHere);
    SyncFolder* folder = freshFolder(QStringLiteral("Kinds"), mode);
    QVERIFY(folder);
    const QByteArray inFolder = patternBytes(15135, 'f');
    const QByteArray file = patternBytes(39709, 'c');
    const LocalModifier local = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    if (folderHere) {
        QVERIFY(local.insert(QStringLiteral("data.bin/inside.bin"), inFolder));
        QVERIFY(cloud.insert(QStringLiteral("data.bin"), file));
    } else {
        QVERIFY(local.insert(QStringLiteral("data.bin"), file));
        QVERIFY(cloud.insert(QStringLiteral("data.bin/inside.bin"), inFolder));
    }
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    const TreeView disk = EndToEndFixture::diskView(folder->localPath());
    const TreeView inCloud = fx.cloudView(folder->cloudPath());
    const QString mine = folderHere ? digestOf(inFolder) : digestOf(file);
    const QString theirs = folderHere ? digestOf(file) : digestOf(inFolder);
    // The disk keeps its content; the cloud's comes down unless the folder
    // only uploads, and what the disk had goes up unless it only downloads.
    QVERIFY2(disk.values().contains(mine), qPrintable(EndToEndFixture::describe(disk)));
    if (mode != SyncFolder::UploadMode)
        QVERIFY2(disk.values().contains(theirs), qPrintable(EndToEndFixture::describe(disk)));
    if (mode != SyncFolder::DownloadMode)
        QVERIFY2(inCloud.values().contains(mine), qPrintable(EndToEndFixture::describe(inCloud)));
    // A download-only folder has the cloud's item under its own name.
    if (mode == SyncFolder::DownloadMode)
        QCOMPARE(disk.value(folderHere ? QStringLiteral("data.bin") : QStringLiteral("data.bin/inside.bin")), theirs);
    if (mode == SyncFolder::BidirectionalMode)
        COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::cloudRenameOntoRemovedName_data()
{
    QTest::addColumn<bool>("diskRenames");
    QTest::newRow("disk unchanged") << false;
    QTest::newRow("disk renames the removed file") << true;
}

void TestSoak::cloudRenameOntoRemovedName()
{
    // Seed 687: another device removes "Report.bin" and renames "notes.txt"
    // to "Report.bin"; the disk may rename its "Report.bin" meanwhile. The
    // document now named "Report.bin" is notes.txt's, not a new version of
    // the removed one: notes.txt moves onto the name, and what the disk
    // kept of the removed file stays.
    QFETCH(bool, diskRenames);
    SyncFolder* folder = freshFolder(QStringLiteral("RenameOnto"), SyncFolder::BidirectionalMode);
    QVERIFY(folder);
    const LocalModifier local = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray report = patternBytes(2000, 'r');
    const QByteArray notes = patternBytes(1995, 'n');
    QVERIFY(cloud.insert(QStringLiteral("Report.bin"), report));
    QVERIFY(cloud.insert(QStringLiteral("notes.txt"), notes));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(cloud.remove(QStringLiteral("Report.bin")));
    QVERIFY(cloud.rename(QStringLiteral("notes.txt"), QStringLiteral("Report.bin")));
    const QString kept = QStringLiteral(" lead and trail .txt");
    if (diskRenames)
        QVERIFY(local.rename(QStringLiteral("Report.bin"), kept));
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(local.read(QStringLiteral("Report.bin")), notes);
    QVERIFY(!QFileInfo::exists(local.at(QStringLiteral("notes.txt"))));
    if (diskRenames) {
        QCOMPARE(local.read(kept), report);
        QCOMPARE(cloud.read(kept), report);
    }
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::downloadOnlyFolderRenamedHereGainedFileInCloud_data()
{
    QTest::addColumn<QString>("renamedTo");
    QTest::newRow("case only") << QStringLiteral("DEEP");
    QTest::newRow("another name") << QStringLiteral("Archive");
}

void TestSoak::downloadOnlyFolderRenamedHereGainedFileInCloud()
{
    // Seed 651: the disk renames a folder of a download-only folder, which
    // never carries the rename to the cloud; then the cloud gains a file in
    // that folder. The file comes down under the cloud's folder name (made
    // again), the disk's renamed folder stays, and the run after that has
    // nothing to do.
    QFETCH(QString, renamedTo);
    SyncFolder* folder = freshFolder(QStringLiteral("DownRenamed"), SyncFolder::DownloadMode);
    QVERIFY(folder);
    const LocalModifier local = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(cloud.insert(QStringLiteral("deep/old.txt"), "old"));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(local.rename(QStringLiteral("deep"), renamedTo));
    QVERIFY(cloud.insert(QStringLiteral("deep/it's.txt"), patternBytes(1996, 'c')));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(local.read(QStringLiteral("deep/it's.txt")), patternBytes(1996, 'c'));
    QCOMPARE(local.read(renamedTo + QStringLiteral("/old.txt")), QByteArray("old"));
    // The cloud is as the other device left it.
    QCOMPARE(fx.cloudView(folder->cloudPath()).keys(),
             (QStringList{QStringLiteral("deep"), QStringLiteral("deep/it's.txt"), QStringLiteral("deep/old.txt")}));
}
void TestSoak::cloudRenameOfFileEditedHere_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::addColumn<QString>("newName");
    QTest::newRow("seed 44, other name") << QStringLiteral("RenamedAway") << QStringLiteral("日本語.bin");
    QTest::newRow("seed 127, case only") << QStringLiteral("CaseRenamedAway") << QStringLiteral("NOTES.BIN");
}

void TestSoak::cloudRenameOfFileEditedHere()
{
    // Seeds 44 and 127: another device renames a file while it is edited
    // here. The cloud's rename is carried out on the disk first, so the
    // upload of the edit finds no file under the old name and fails as it
    // starts, inside the dispatch that started it: the run still ends, and
    // the edit is not lost.
    QFETCH(QString, folderName);
    QFETCH(QString, newName);
    QVERIFY(fx.signIn());
    SyncFolder* folder = fx.addFolder(folderName, QStringLiteral("vmos://Documents/") + folderName);
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("notes.bin"), patternBytes(2004)));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.cloud(folder).rename(QStringLiteral("notes.bin"), newName));
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("it's"), patternBytes(245, 'i')));
    QVERIFY(fx.local(folder).insert(QStringLiteral("notes.bin"), patternBytes(34, 'e')));
    // The download goes first and ends after the listing: the upload is
    // then started by the dispatch that follows the download.
    fx.session.emu.delayNext(QStringLiteral("download"), 1, 800);
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
    const TreeView disk = EndToEndFixture::diskView(folder->localPath());
    QVERIFY2(disk.values().contains(digestOf(patternBytes(34, 'e'))), qPrintable(EndToEndFixture::describe(disk)));
    QCOMPARE(fx.local(folder).read(QStringLiteral("it's")), patternBytes(245, 'i'));
}

void TestSoak::diskRenameMeetsCloudRewrite_data()
{
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("finalName");
    QTest::addColumn<bool>("newNameInCloud");
    QTest::newRow("seed 732, to a name the service refuses")
        << QStringLiteral("Ünïcødé.bin") << QStringLiteral("a \"quoted\" name") << QStringLiteral("a _quoted_ name")
        << false;
    QTest::newRow("seed 976, onto a name new in the cloud")
        << QStringLiteral("Ünïcødé.txt") << QStringLiteral(" lead and trail .txt")
        << QStringLiteral(" lead and trail .txt") << true;
}

void TestSoak::diskRenameMeetsCloudRewrite()
{
    // Seeds 732 and 976: the disk renames a file while another device
    // writes new bytes into the same document under its old name. The
    // disk's new name is one the service cleans, or one another device has
    // just taken in the cloud. The new bytes end under the name the file
    // has on the disk, the rows describe that name, and another device's
    // file of the taken name is kept too.
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(QString, finalName);
    QFETCH(bool, newNameInCloud);
    SyncFolder* folder = freshFolder(QStringLiteral("RenameRewrite"), SyncFolder::BidirectionalMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray fresh = patternBytes(1997, 'n');
    const QByteArray other = patternBytes(40961, 't');
    QVERIFY(cloud.insert(oldName, patternBytes(117, 'o')));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(disk.rename(oldName, newName));
    if (newNameInCloud)
        QVERIFY(cloud.insert(newName, other));
    QVERIFY(cloud.insert(oldName, fresh));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
    const TreeView onDisk = EndToEndFixture::diskView(folder->localPath());
    QVERIFY2(!onDisk.contains(oldName), qPrintable(EndToEndFixture::describe(onDisk)));
    QCOMPARE(disk.read(finalName), fresh);
    QCOMPARE(cloud.read(finalName), fresh);
    if (newNameInCloud)
        QVERIFY2(onDisk.values().contains(digestOf(other)), qPrintable(EndToEndFixture::describe(onDisk)));
    else
        QCOMPARE(onDisk.size(), 1);
}

void TestSoak::cloudRenameOntoNewDiskNameOfFileEditedHere_data()
{
    QTest::addColumn<QString>("oldName");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("seed 705, empty new file, edit of another size")
        << QStringLiteral("with space.txt") << QStringLiteral("with space.bin") << patternBytes(45, 'e')
        << QByteArray();
    QTest::newRow("seed 550, edit of the same size")
        << QStringLiteral("notes.bin") << QStringLiteral("Report.txt") << patternBytes(348, 'e')
        << patternBytes(1, 'w');
}

void TestSoak::cloudRenameOntoNewDiskNameOfFileEditedHere()
{
    // Seeds 705 and 550: another device renames a file while the disk edits
    // it and writes a new file under the name the cloud renamed it to. Three
    // versions meet: none may be lost. The renamed document ends with the
    // disk's edit under the cloud's new name, the disk's new file under a
    // conflict name, on both sides.
    QFETCH(QString, oldName);
    QFETCH(QString, newName);
    QFETCH(QByteArray, edited);
    QFETCH(QByteArray, written);
    SyncFolder* folder = freshFolder(QStringLiteral("RenameOntoNew"), SyncFolder::BidirectionalMode);
    QVERIFY(folder);
    const LocalModifier local = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(cloud.insert(oldName, patternBytes(edited.size(), 'o')));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(cloud.rename(oldName, newName));
    QVERIFY(local.insert(newName, written));
    QVERIFY(local.insert(oldName, edited));
    // One run carries it all: the disk's new file steps aside, the edited
    // file takes the cloud's name and its bytes go up to the document.
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(local.read(newName), edited);
    QCOMPARE(cloud.read(newName), edited);
    QVERIFY(!QFileInfo::exists(local.at(oldName)));
    const QString stem = newName.section(QLatin1Char('.'), 0, 0);
    const QStringList aside = QDir(folder->localPath()).entryList(
        {stem + QStringLiteral(" (Conflicted from *)") + newName.mid(stem.size())}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(local.read(aside.first()), written);
    QCOMPARE(cloud.read(aside.first()), written);
    QCOMPARE(fx.diskView(folder->localPath()).size(), 2);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::uploadOnlyFolderRenamedInCloudGainedFileHere_data()
{
    QTest::addColumn<QString>("made");       // what the first sync carries up
    QTest::addColumn<QString>("renamed");    // the folder another device renames
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("written");    // the disk's new file below it
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("seed 3117, case only")
        << QStringLiteral("Photos 2026/") << QStringLiteral("Photos 2026") << QStringLiteral("PHOTOS 2026")
        << QStringLiteral("Photos 2026/Report") << patternBytes(162, 'r');
    QTest::newRow("seed 3035, case only, into a new folder a level down")
        << QStringLiteral("deep/Photos 2026/日本語.txt") << QStringLiteral("deep") << QStringLiteral("DEEP")
        << QStringLiteral("deep/ünï/notes.txt") << QByteArray();
    QTest::newRow("another name")
        << QStringLiteral("Photos 2026/") << QStringLiteral("Photos 2026") << QStringLiteral("Archive")
        << QStringLiteral("Photos 2026/Report") << patternBytes(2001, 'r');
}

void TestSoak::uploadOnlyFolderRenamedInCloudGainedFileHere()
{
    // Seeds 3117 and 3035: another device renames a folder of an upload-only
    // folder (in case only, or to another name) while the disk writes a new
    // file into it. The disk keeps its name; the cloud keeps the other
    // device's, and the new file goes up into that folder, once.
    QFETCH(QString, made);
    QFETCH(QString, renamed);
    QFETCH(QString, newName);
    QFETCH(QString, written);
    QFETCH(QByteArray, bytes);
    SyncFolder* folder = freshFolder(QStringLiteral("UpRenamedThere"), SyncFolder::UploadMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    if (made.endsWith(QLatin1Char('/')))
        QVERIFY(disk.mkdir(made));
    else
        QVERIFY(disk.insert(made, patternBytes(1999, 'm')));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(disk.insert(written, bytes));
    QVERIFY(cloud.rename(renamed, newName));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);

    // The cloud holds the disk's tree under the other device's folder name;
    // the rows describe the disk.
    const TreeView onDisk = EndToEndFixture::diskView(folder->localPath());
    TreeView expected;
    for (auto it = onDisk.constBegin(); it != onDisk.constEnd(); ++it) {
        const bool below = it.key() == renamed || it.key().startsWith(renamed + QLatin1Char('/'));
        expected.insert(below ? newName + it.key().mid(renamed.size()) : it.key(), it.value());
    }
    const TreeView inCloud = fx.cloudView(folder->cloudPath());
    QVERIFY2(inCloud == expected, qPrintable(QStringLiteral("disk: ") + EndToEndFixture::describe(onDisk)
                                             + QStringLiteral("\n cloud: ") + EndToEndFixture::describe(inCloud)));
    QCOMPARE(disk.read(written), bytes);
    QCOMPARE(EndToEndFixture::databaseView(folder->snapshot()->folderId()),
             EndToEndFixture::sizesOf(folder->localPath(), onDisk));
}

void TestSoak::uploadOnlyCloudRenameOntoNameRemovedThere()
{
    // Seed 3265: another device removes "Ünïcødé" from an upload-only
    // folder and renames "Report" to that name. The folder puts the disk's
    // "Ünïcødé" back, but not over the renamed document, whose bytes the
    // cloud must keep: that document takes back the name the disk knows it
    // by first.
    SyncFolder* folder = freshFolder(QStringLiteral("UpRenameOnto"), SyncFolder::UploadMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray removed = patternBytes(2003, 'u');
    const QByteArray report = patternBytes(31498, 'r');
    QVERIFY(disk.insert(QStringLiteral("Ünïcødé"), removed));
    QVERIFY(disk.insert(QStringLiteral("Report"), report));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(cloud.remove(QStringLiteral("Ünïcødé")));
    QVERIFY(cloud.rename(QStringLiteral("Report"), QStringLiteral("Ünïcødé")));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(disk.read(QStringLiteral("Ünïcødé")), removed);
    QCOMPARE(disk.read(QStringLiteral("Report")), report);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::uploadOnlyRenameBackOntoANameAnotherRenameTook()
{
    // Seed 1021958: another device renames "Report.bin" to "Ünïcødé" in an
    // upload-only folder, the disk writes a new "Ünïcødé", and the other
    // device renames "with space.bin" to "Report.bin". The disk's new file
    // must not go over the renamed document, which takes back its name
    // "Report.bin" first; but that name is held by the other renamed
    // document, which takes back "with space.bin" before it. (The rename
    // back was refused for the taken name on every run, and the new file
    // chained behind it never went up.)
    SyncFolder* folder = freshFolder(QStringLiteral("UpRenameRing"), SyncFolder::UploadMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray spaced = patternBytes(4111, 's');
    const QByteArray report = patternBytes(27183, 'r');
    const QByteArray fresh = patternBytes(1414, 'n');
    QVERIFY(disk.insert(QStringLiteral("with space.bin"), spaced));
    QVERIFY(disk.insert(QStringLiteral("Report.bin"), report));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(cloud.rename(QStringLiteral("Report.bin"), QStringLiteral("Ünïcødé")));
    QVERIFY(disk.insert(QStringLiteral("Ünïcødé"), fresh));
    QVERIFY(cloud.rename(QStringLiteral("with space.bin"), QStringLiteral("Report.bin")));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(disk.read(QStringLiteral("with space.bin")), spaced);
    QCOMPARE(disk.read(QStringLiteral("Report.bin")), report);
    QCOMPARE(disk.read(QStringLiteral("Ünïcødé")), fresh);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::cloudRenameOfFileRemovedHere_data()
{
    QTest::addColumn<int>("rewrittenSize");   // -1: renamed only
    QTest::newRow("seed 3028, renamed and rewritten, same size") << 26469;
    QTest::newRow("renamed and rewritten, another size") << 1998;
    QTest::newRow("renamed only") << -1;
}

void TestSoak::cloudRenameOfFileRemovedHere()
{
    // Seed 3028: another device renames a file (and may write new bytes into
    // it) while the disk removes it. What the cloud holds now is not what
    // the disk removed: it comes down under the cloud's name, once, and the
    // run after that has nothing to do.
    QFETCH(int, rewrittenSize);
    SyncFolder* folder = freshFolder(QStringLiteral("RenamedRemoved"), SyncFolder::BidirectionalMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray old = patternBytes(26469, 'o');
    const QByteArray now = rewrittenSize < 0 ? old : patternBytes(rewrittenSize, 'n');
    QVERIFY(disk.insert(QStringLiteral(" lead and trail "), old));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(cloud.rename(QStringLiteral(" lead and trail "), QStringLiteral("Report")));
    if (rewrittenSize >= 0)
        QVERIFY(cloud.insert(QStringLiteral("Report"), now));
    QVERIFY(disk.remove(QStringLiteral(" lead and trail ")));
    for (int run = 0; run < 2; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(disk.read(QStringLiteral("Report")), now);
    QCOMPARE(cloud.read(QStringLiteral("Report")), now);
    QCOMPARE(fx.diskView(folder->localPath()).keys(), QStringList{QStringLiteral("Report")});
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::uploadOnlyFolderRemovedThereFileRemovedHere()
{
    // Seeds 10734 and 10806: another device removes a folder of an
    // upload-only folder while the disk removes one of its files. The folder
    // is made again in the cloud with what the disk still has; the removed
    // file is gone on both sides and asks for nothing more.
    SyncFolder* folder = freshFolder(QStringLiteral("UpRemovedBoth"), SyncFolder::UploadMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("deep/Report.txt"), patternBytes(8550, 't')));
    QVERIFY(disk.insert(QStringLiteral("deep/Report.bin"), patternBytes(382, 'b')));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(cloud.remove(QStringLiteral("deep")));
    QVERIFY(disk.remove(QStringLiteral("deep/Report.bin")));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(cloud.read(QStringLiteral("deep/Report.txt")), patternBytes(8550, 't'));
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::uploadOnlyFileRewrittenOnBothSides_data()
{
    QTest::addColumn<QString>("cloudFolder");   // the name another device gives the folder
    QTest::addColumn<bool>("segmentDropped");   // the first upload of the round fails midway
    QTest::newRow("folder kept") << QStringLiteral("docs") << false;
    QTest::newRow("seed 10874, folder renamed there") << QStringLiteral("Photos 2026") << false;
    QTest::newRow("seed 10006, the upload fails midway") << QStringLiteral("docs") << true;
}

void TestSoak::uploadOnlyFileRewrittenOnBothSides()
{
    // Seed 10874: another device writes new bytes into a file of an
    // upload-only folder (and may rename the folder holding it) while the
    // disk writes its own new bytes into it. The disk is left as it is and
    // its bytes take the name in the cloud; what the other device wrote is
    // nobody's old version and stays in the cloud under a conflict name.
    // Both reach the cloud even when the upload fails midway once (seed
    // 10006).
    QFETCH(QString, cloudFolder);
    QFETCH(bool, segmentDropped);
    SyncFolder* folder = freshFolder(QStringLiteral("UpRewrittenBoth"), SyncFolder::UploadMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QString file = QStringLiteral("docs/Ünïcødé.txt");
    QVERIFY(disk.insert(file, patternBytes(240, 'o')));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    const QByteArray theirs = patternBytes(374, 'c');
    const QByteArray mine = patternBytes(123, 'l');
    QVERIFY(cloud.insert(file, theirs));
    QVERIFY(disk.insert(file, mine));
    if (cloudFolder != QLatin1String("docs"))
        QVERIFY(cloud.rename(QStringLiteral("docs"), cloudFolder));
    if (segmentDropped)
        fx.session.emu.dropNext(QStringLiteral("uploadSegment"), 4);
    for (int run = 0; run < 4; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    fx.session.emu.clearFaults();
    QCOMPARE(fx.syncOnce(), 0);

    const TreeView onDisk = fx.diskView(folder->localPath());
    QVERIFY2(onDisk.keys() == QStringList({QStringLiteral("docs"), file}), qPrintable(EndToEndFixture::describe(onDisk)));
    QCOMPARE(disk.read(file), mine);
    const QStringList tree = fx.session.emu.tree(fx.session.user, folder->cloudPath());
    QVERIFY2(cloud.read(cloudFolder + QStringLiteral("/Ünïcødé.txt")) == mine, qPrintable(tree.join(QStringLiteral(", "))));
    const QStringList aside = tree.filter(cloudFolder + QStringLiteral("/Ünïcødé (Conflicted from "));
    QVERIFY2(aside.size() == 1, qPrintable(tree.join(QStringLiteral(", "))));
    QCOMPARE(cloud.read(aside.first()), theirs);
    QStringList kept;
    for (const QString& item : tree) {
        if (!item.endsWith(QLatin1Char('/')) && cloud.read(item) == theirs)
            kept << item;
    }
    QVERIFY2(kept.size() == 1, qPrintable(tree.join(QStringLiteral(", "))));
}

void TestSoak::uploadOnlyNewFileCleanedOntoNewCloudName_data()
{
    QTest::addColumn<QByteArray>("theirs");   // what another device writes under the cleaned name
    QTest::newRow("seed 90082, an empty file there") << QByteArray();
    QTest::newRow("a written file there") << patternBytes(385, 'c');
}

void TestSoak::uploadOnlyNewFileCleanedOntoNewCloudName()
{
    // Seed 90082: the disk makes a file whose name the service refuses
    // while another device puts a file under the name it is cleaned to.
    // The disk's file goes up under that name; the other device's file is
    // nobody's old version and stays in the cloud under a conflict name
    // (the upload replaced it, and its bytes were lost).
    QFETCH(QByteArray, theirs);
    SyncFolder* folder = freshFolder(QStringLiteral("UpCleanedNew"), SyncFolder::UploadMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(disk.insert(QStringLiteral("kept.txt"), "kept"));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    const QByteArray mine = patternBytes(1997, 'l');
    QVERIFY(cloud.insert(QStringLiteral("x_y.txt"), theirs));
    QVERIFY(disk.insert(QStringLiteral("x:y.txt"), mine));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);

    const TreeView onDisk = fx.diskView(folder->localPath());
    QVERIFY2(onDisk.keys() == QStringList({QStringLiteral("kept.txt"), QStringLiteral("x_y.txt")}),
             qPrintable(EndToEndFixture::describe(onDisk)));
    QCOMPARE(disk.read(QStringLiteral("x_y.txt")), mine);
    const QStringList tree = fx.session.emu.tree(fx.session.user, folder->cloudPath());
    QVERIFY2(cloud.read(QStringLiteral("x_y.txt")) == mine, qPrintable(tree.join(QStringLiteral(", "))));
    const QStringList aside = tree.filter(QStringLiteral("x_y (Conflicted from "));
    QVERIFY2(aside.size() == 1, qPrintable(tree.join(QStringLiteral(", "))));
    QCOMPARE(cloud.read(aside.first()), theirs);
}

void TestSoak::uploadOnlyRenamedOntoNewCloudName_data()
{
    QTest::addColumn<bool>("rewritten");   // the disk also writes the renamed file anew
    QTest::newRow("seed 52491, renamed only") << false;
    QTest::newRow("renamed and rewritten") << true;
}

void TestSoak::uploadOnlyRenamedOntoNewCloudName()
{
    // Seed 52491: in an upload-only folder the disk renames a synced file
    // onto the name of a document another device has just written, while
    // that device renames the file to a name of its own. The disk's name
    // wins; the other device's document is nobody's old version and stays
    // in the cloud under a conflict name. The cloud's rename onto the taken
    // name was refused on every run, and the disk's rewritten file went up
    // over the other device's document.
    QFETCH(bool, rewritten);
    SyncFolder* folder = freshFolder(QStringLiteral("UpRenamedOnto"), SyncFolder::UploadMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray data = patternBytes(320, 'd');
    const QByteArray theirs = patternBytes(359, 't');
    const QByteArray mine = rewritten ? patternBytes(512, 'm') : data;
    QVERIFY(disk.insert(QStringLiteral("data.bin"), data));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(cloud.rename(QStringLiteral("data.bin"), QStringLiteral(" lead and trail .bin")));
    QVERIFY(cloud.insert(QStringLiteral(" lead and trail "), theirs));
    QVERIFY(disk.rename(QStringLiteral("data.bin"), QStringLiteral(" lead and trail ")));
    if (rewritten)
        QVERIFY(disk.insert(QStringLiteral(" lead and trail "), mine));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);

    // The disk is as the user left it.
    const TreeView onDisk = fx.diskView(folder->localPath());
    QVERIFY2(onDisk.keys() == QStringList({QStringLiteral(" lead and trail ")}),
             qPrintable(EndToEndFixture::describe(onDisk)));
    QCOMPARE(disk.read(QStringLiteral(" lead and trail ")), mine);
    const QStringList tree = fx.session.emu.tree(fx.session.user, folder->cloudPath());
    QVERIFY2(cloud.read(QStringLiteral(" lead and trail ")) == mine, qPrintable(tree.join(QStringLiteral(", "))));
    const QStringList aside = tree.filter(QStringLiteral("(Conflicted from "));
    QVERIFY2(aside.size() == 1, qPrintable(tree.join(QStringLiteral(", "))));
    QCOMPARE(cloud.read(aside.first()), theirs);
}

void TestSoak::uploadOnlyConflictsWithinOneSecond()
{
    // Seed 920697: in an upload-only folder one file is written on both
    // sides, synced, and written on both sides again within the same
    // second. Each time the other device's version steps aside in the
    // cloud under a conflict name, which tells the time to the second. The
    // first copy is on no disk and in no row, so the second was given its
    // name; the service refused that rename on every sync of that second.
    for (int attempt = 0; attempt < 5; ++attempt) {
        SyncFolder* folder = freshFolder(QStringLiteral("UpTwiceASecond%1").arg(attempt), SyncFolder::UploadMode);
        QVERIFY(folder);
        const LocalModifier disk = fx.local(folder);
        const CloudModifier cloud = fx.cloud(folder);
        QVERIFY(disk.insert(QStringLiteral("doc.txt"), patternBytes(200, 'b')));
        QVERIFY(fx.syncOnce() > 0);
        QCOMPARE(fx.syncOnce(), 0);
        // The two rounds begin as a second begins, so that both fit in it.
        while (QDateTime::currentMSecsSinceEpoch() % 1000 > 20)
            QThread::msleep(2);
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        QList<QByteArray> theirs;
        QByteArray mine;
        for (int round = 0; round < 2; ++round) {
            theirs << patternBytes(300 + round, char('t' + round));
            mine = patternBytes(400 + round, char('m' + round));
            QVERIFY(cloud.insert(QStringLiteral("doc.txt"), theirs.last()));
            QVERIFY(disk.insert(QStringLiteral("doc.txt"), mine));
            QVERIFY(fx.syncOnce() >= 0);
        }
        if (QDateTime::currentSecsSinceEpoch() != second)
            continue;   // a second passed between the two: their names differ anyway
        for (int run = 0; run < 2; ++run)
            QVERIFY(fx.syncOnce() >= 0);
        QCOMPARE(fx.syncOnce(), 0);

        const TreeView onDisk = fx.diskView(folder->localPath());
        QVERIFY2(onDisk.keys() == QStringList({QStringLiteral("doc.txt")}), qPrintable(EndToEndFixture::describe(onDisk)));
        QCOMPARE(disk.read(QStringLiteral("doc.txt")), mine);
        const QStringList tree = fx.session.emu.tree(fx.session.user, folder->cloudPath());
        QCOMPARE(cloud.read(QStringLiteral("doc.txt")), mine);
        QList<QByteArray> aside;
        for (const QString& name : tree.filter(QStringLiteral("(Conflicted from ")))
            aside << cloud.read(name);
        std::sort(aside.begin(), aside.end());
        std::sort(theirs.begin(), theirs.end());
        QVERIFY2(aside == theirs, qPrintable(tree.join(QStringLiteral(", "))));
        return;
    }
    QFAIL("no two syncs fell within one second");
}

void TestSoak::cloudFolderReplacedByFile_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("newFileHere");
    QTest::newRow("two-way, new file in it here") << int(SyncFolder::BidirectionalMode) << true;
    QTest::newRow("download-only, unchanged here") << int(SyncFolder::DownloadMode) << false;
    QTest::newRow("download-only, new file in it here") << int(SyncFolder::DownloadMode) << true;
}

void TestSoak::cloudFolderReplacedByFile()
{
    // Another device removes a folder and writes a file under its name.
    // Two-way (seed 11230), the disk writing a new file into the folder:
    // the folder, with its new file, goes up again and keeps the name; the
    // cloud's file steps aside under a conflict name there and comes down.
    // Download-only (seed 20101), the cloud is the source, but the mode
    // removes nothing of the disk's: the disk's folder, changed or not,
    // steps aside under a conflict name with all it holds (nothing goes to
    // the trash) and the cloud's file comes down under its name. The run
    // after that has nothing to do.
    QFETCH(int, mode);
    QFETCH(bool, newFileHere);
    SyncFolder* folder = freshFolder(QStringLiteral("FolderToFile"), mode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QString name = QStringLiteral("with space.txt");
    const QByteArray synced = patternBytes(3201, 's');
    QVERIFY(cloud.insert(name + QStringLiteral("/data.txt"), synced));
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(QFileInfo(disk.at(name)).isDir());
    QCOMPARE(fx.syncOnce(), 0);
    const QByteArray mine = patternBytes(368, 'l');
    const QByteArray theirs = patternBytes(385, 'c');
    if (newFileHere)
        QVERIFY(disk.insert(name + QStringLiteral("/it's"), mine));
    auto trashed = []() {
        return QDir(QDir(Trashcan::homeTrashPath()).filePath(QStringLiteral("files")))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    const QStringList trashedBefore = trashed();
    QVERIFY(cloud.remove(name));
    QVERIFY(cloud.insert(name, theirs));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    const QString conflicts = QStringLiteral("with space (Conflicted from *");
    if (mode == SyncFolder::BidirectionalMode) {
        QCOMPARE(disk.read(name + QStringLiteral("/it's")), mine);
        QCOMPARE(cloud.read(name + QStringLiteral("/it's")), mine);
        const QStringList aside = QDir(folder->localPath()).entryList({conflicts}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(disk.read(aside.first()), theirs);
        QCOMPARE(cloud.read(aside.first()), theirs);
        COMPARE_THREE_VIEWS(fx, folder);
        return;
    }
    QCOMPARE(disk.read(name), theirs);
    const QStringList aside = QDir(folder->localPath()).entryList({conflicts}, QDir::Dirs);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(disk.read(aside.first() + QStringLiteral("/data.txt")), synced);
    if (newFileHere)
        QCOMPARE(disk.read(aside.first() + QStringLiteral("/it's")), mine);
    QCOMPARE(trashed(), trashedBefore);
    TreeView onDisk = EndToEndFixture::diskView(folder->localPath());
    // The folder set aside is the disk's alone.
    for (const QString& path : onDisk.keys())
        if (path.startsWith(aside.first()))
            onDisk.remove(path);
    const TreeView inCloud = fx.cloudView(folder->cloudPath());
    QCOMPARE(EndToEndFixture::describe(onDisk), EndToEndFixture::describe(inCloud));
    QCOMPARE(EndToEndFixture::describe(EndToEndFixture::sizesOf(folder->localPath(), onDisk)),
             EndToEndFixture::describe(EndToEndFixture::databaseView(folder->snapshot()->folderId())));
}

void TestSoak::cloudFileReplacedByFolder_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("changedHere");
    QTest::newRow("two-way") << int(SyncFolder::BidirectionalMode) << false;
    QTest::newRow("download-only") << int(SyncFolder::DownloadMode) << false;
    QTest::newRow("download-only, changed here") << int(SyncFolder::DownloadMode) << true;
    QTest::newRow("two-way, changed here") << int(SyncFolder::BidirectionalMode) << true;
}

void TestSoak::cloudFileReplacedByFolder()
{
    // The mirror of cloudFolderReplacedByFile: another device removes a
    // synced file and makes a folder with a file under its name. The
    // cloud's folder and file must come down, and the run after that has
    // nothing to do. Download-only, the disk's file (as the last sync saw
    // it, or changed since) is not removed for the cloud: it steps aside
    // under a conflict name with its bytes and stays the disk's alone.
    // Two-way, only a file changed since steps aside, and goes up.
    QFETCH(int, mode);
    QFETCH(bool, changedHere);
    SyncFolder* folder = freshFolder(QStringLiteral("FileToFolder"), mode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QString name = QStringLiteral("notes.txt");
    QByteArray mine = patternBytes(300, 's');
    QVERIFY(cloud.insert(name, mine));
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    if (changedHere) {
        mine = patternBytes(420, 'l');
        QVERIFY(disk.insert(name, mine));
    }
    const QByteArray theirs = patternBytes(500, 'c');
    QVERIFY(cloud.remove(name));
    QVERIFY(cloud.insert(name + QStringLiteral("/data.txt"), theirs));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(disk.read(name + QStringLiteral("/data.txt")), theirs);
    const QStringList aside = QDir(folder->localPath()).entryList({QStringLiteral("notes (Conflicted from *")},
                                                                  QDir::Files);
    if (mode == SyncFolder::BidirectionalMode) {
        // Two-way, a file as the last sync saw it goes with the cloud's
        // removal; one changed since steps aside and goes up under its
        // conflict name, never beside the cloud's folder under its own.
        QCOMPARE(aside.size(), changedHere ? 1 : 0);
        if (changedHere) {
            QCOMPARE(disk.read(aside.first()), mine);
            QCOMPARE(cloud.read(aside.first()), mine);
        }
        COMPARE_THREE_VIEWS(fx, folder);
        return;
    }
    QCOMPARE(aside.size(), 1);
    QCOMPARE(disk.read(aside.first()), mine);
    // The file set aside is the disk's alone; the rest is the cloud's.
    TreeView onDisk = EndToEndFixture::diskView(folder->localPath());
    onDisk.remove(aside.first());
    QCOMPARE(EndToEndFixture::describe(onDisk), EndToEndFixture::describe(fx.cloudView(folder->cloudPath())));
    QCOMPARE(EndToEndFixture::describe(EndToEndFixture::sizesOf(folder->localPath(), onDisk)),
             EndToEndFixture::describe(EndToEndFixture::databaseView(folder->snapshot()->folderId())));
}

void TestSoak::downloadOnlyFolderGoneHereGainedFolderInCloud_data()
{
    QTest::addColumn<QString>("movedTo");   // empty: removed
    QTest::newRow("seed 11083, moved into another folder") << QStringLiteral(" lead and trail /docs");
    QTest::newRow("removed") << QString();
}

void TestSoak::downloadOnlyFolderGoneHereGainedFolderInCloud()
{
    // Seed 11083: the disk moves (or removes) a folder of a download-only
    // folder, which never carries that to the cloud; then another device
    // makes a folder in it. The new folder comes down under the cloud's
    // names, the folder holding it made again, as a new file there would;
    // the disk's moved folder stays, and the run after that has nothing to do.
    QFETCH(QString, movedTo);
    SyncFolder* folder = freshFolder(QStringLiteral("DownGone"), SyncFolder::DownloadMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(cloud.insert(QStringLiteral("docs/old.txt"), "old"));
    QVERIFY(cloud.mkdir(QStringLiteral(" lead and trail ")));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    if (movedTo.isEmpty())
        QVERIFY(disk.remove(QStringLiteral("docs")));
    else
        QVERIFY(disk.rename(QStringLiteral("docs"), movedTo));
    QVERIFY(cloud.mkdir(QStringLiteral("docs/Archive")));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(QFileInfo(disk.at(QStringLiteral("docs/Archive"))).isDir());
    if (!movedTo.isEmpty())
        QCOMPARE(disk.read(movedTo + QStringLiteral("/old.txt")), QByteArray("old"));
    // The cloud is as the other device left it.
    QCOMPARE(fx.cloudView(folder->cloudPath()).keys(),
             (QStringList{QStringLiteral(" lead and trail "), QStringLiteral("docs"), QStringLiteral("docs/Archive"),
                          QStringLiteral("docs/old.txt")}));
}

void TestSoak::downloadOnlyFileOnNameOfFolderGoneHere_data()
{
    QTest::addColumn<QString>("gained");   // what another device adds in the folder
    QTest::addColumn<bool>("folder");      // and whether it is a folder
    QTest::newRow("seed 1006038, a file written in it") << QStringLiteral("notes.txt") << false;
    QTest::newRow("a folder made in it") << QStringLiteral("Archive") << true;
    QTest::newRow("a file two folders down") << QStringLiteral("deep/er/notes.txt") << false;
}

void TestSoak::downloadOnlyFileOnNameOfFolderGoneHere()
{
    // Seed 1006038: the disk removes a synced folder of a download-only
    // folder (never carried to the cloud) and moves one of its own files
    // onto the folder's name; then another device adds to the folder. The
    // disk's file steps aside under a conflict name with its bytes, the
    // disk's alone, and the cloud's folder comes down with what was added;
    // the download into it failed on every run and the folder never settled.
    QFETCH(QString, gained);
    QFETCH(bool, folder);
    SyncFolder* sync = freshFolder(QStringLiteral("DownFileOnFolder"), SyncFolder::DownloadMode);
    QVERIFY(sync);
    const LocalModifier disk = fx.local(sync);
    const CloudModifier cloud = fx.cloud(sync);
    const QString name = QString::fromUtf8("Ünïcødé");
    QVERIFY(cloud.insert(name + QStringLiteral("/old.txt"), "old"));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);

    const QByteArray mine = patternBytes(700, 'm');
    QVERIFY(disk.insert(QStringLiteral(" lead and trail "), mine));
    QVERIFY(disk.remove(name));
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(disk.rename(QStringLiteral(" lead and trail "), name));
    const QString added = name + QLatin1Char('/') + gained;
    QVERIFY(folder ? cloud.mkdir(added) : cloud.insert(added, "theirs"));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);

    if (folder)
        QVERIFY(QFileInfo(disk.at(added)).isDir());
    else
        QCOMPARE(disk.read(added), QByteArray("theirs"));
    const QStringList aside = QDir(sync->localPath()).entryList({name + QStringLiteral(" (Conflicted from *")},
                                                                QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(disk.read(aside.first()), mine);
    // The cloud is as the other device left it: nothing of the disk's went up.
    QVERIFY(!fx.cloudView(sync->cloudPath()).contains(aside.first()));
    QCOMPARE(cloud.read(name + QStringLiteral("/old.txt")), QByteArray("old"));
}

void TestSoak::uploadOnlyListingFailsAfterRestart_data()
{
    QTest::addColumn<bool>("cut");
    QTest::newRow("listing answered 502") << false;
    QTest::newRow("listing's answer cut short") << true;
}

void TestSoak::uploadOnlyListingFailsAfterRestart()
{
    // Seed 50032: after a restart, the first run of an upload-only folder
    // fails the listing of a folder below its root; the disk's new files
    // still go up on the next run asked for.
    QFETCH(bool, cut);
    SyncFolder* folder = freshFolder(QStringLiteral("UpListing"), SyncFolder::UploadMode);
    QVERIFY(folder);
    const QString localPath = folder->localPath();
    QVERIFY(QDir().mkpath(localPath + QStringLiteral("/deep")));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.local(folder).insert(QStringLiteral("it's"), patternBytes(212)));
    QVERIFY(fx.local(folder).insert(QStringLiteral("notes.bin"), patternBytes(398, 'n')));
    QVERIFY(fx.restart());
    folder = fx.folderAt(localPath);
    QVERIFY(folder);
    if (cut)
        fx.session.emu.cutNext(QStringLiteral("folders"), 1);
    else
        fx.session.emu.failNext(QStringLiteral("folders"), 1, 502);
    QVERIFY(fx.syncOnce() >= 0);
    fx.session.emu.clearFaults();
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("it's")), patternBytes(212));
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("notes.bin")), patternBytes(398, 'n'));
    QCOMPARE(fx.syncOnce(), 0);
}

void TestSoak::cloudFolderRenameCarriesNewFileOntoNewCloudFile()
{
    // Seed 50294: in a download-only folder another device renames a
    // folder and puts a new "Report.bin" into it, while the disk writes its
    // own new "Report.bin" into the folder under the old name. The rename
    // carried to the disk takes the disk's file along onto the cloud file's
    // name: it is the user's version, which no sync has seen, and stays on
    // the disk under a conflict name; the cloud's comes down under its
    // name. It went to the trash, as if the user had written it there.
    // (A two-way folder keeps both already: its conflicts always do.)
    SyncFolder* folder = freshFolder(QStringLiteral("CarriedOnto"), SyncFolder::DownloadMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray mine = patternBytes(143, 'd');
    const QByteArray theirs = patternBytes(1 << 20, 'c');
    QVERIFY(cloud.mkdir(QStringLiteral("deep")));
    // A folder made on the disk is no request: only its place tells.
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(QFileInfo(folder->localPath() + QStringLiteral("/deep")).isDir());
    QVERIFY(cloud.rename(QStringLiteral("deep"), QStringLiteral("Photos 2026")));
    QVERIFY(disk.insert(QStringLiteral("deep/Report.bin"), mine));
    QVERIFY(cloud.insert(QStringLiteral("Photos 2026/Report.bin"), theirs));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);

    QVERIFY(!QFileInfo::exists(folder->localPath() + QStringLiteral("/deep")));
    QCOMPARE(disk.read(QStringLiteral("Photos 2026/Report.bin")), theirs);
    QCOMPARE(cloud.read(QStringLiteral("Photos 2026/Report.bin")), theirs);
    const QStringList aside = QDir(folder->localPath() + QStringLiteral("/Photos 2026"))
                                  .entryList({QStringLiteral("Report (Conflicted from *).bin")}, QDir::Files);
    QVERIFY2(aside.size() == 1, qPrintable(EndToEndFixture::describe(fx.diskView(folder->localPath()))));
    QCOMPARE(disk.read(QStringLiteral("Photos 2026/") + aside.first()), mine);
    // The cloud is as the other device left it.
    QCOMPARE(fx.session.emu.tree(fx.session.user, folder->cloudPath()),
             QStringList({QStringLiteral("Photos 2026/"), QStringLiteral("Photos 2026/Report.bin")}));
}

void TestSoak::cloudRenameOfRewrittenFileOntoRemovedName_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("download-only") << int(SyncFolder::DownloadMode);
    QTest::newRow("two-way") << int(SyncFolder::BidirectionalMode);
}

void TestSoak::cloudRenameOfRewrittenFileOntoRemovedName()
{
    // Seed 53581: another device removes "Ünïcødé.txt", writes " lead and
    // trail " again and renames it to "Ünïcødé.txt". A download-only folder
    // keeps a file the cloud removed, and the rename onto its name failed at
    // every run: the new content never came down. The cloud's document takes
    // the name; the disk's old file stays beside it under a conflict name.
    // (A two-way folder sends the removed file, unchanged, to the trash.)
    QFETCH(int, mode);
    SyncFolder* folder = freshFolder(QStringLiteral("RewrittenOnto"), mode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QString name = QStringLiteral("Ünïcødé.txt");
    const QString other = QStringLiteral(" lead and trail ");
    const QByteArray removed = patternBytes(1997, 'u');
    const QByteArray rewritten = patternBytes(354, 'w');
    QVERIFY(cloud.insert(name, removed));
    QVERIFY(cloud.insert(other, QByteArray()));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(disk.read(name), removed);
    QVERIFY(cloud.remove(name));
    QVERIFY(cloud.insert(other, rewritten));
    QVERIFY(cloud.rename(other, name));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);

    QCOMPARE(disk.read(name), rewritten);
    QVERIFY(!QFileInfo::exists(disk.at(other)));
    QCOMPARE(fx.session.emu.tree(fx.session.user, folder->cloudPath()), QStringList({name}));
    const QStringList aside = QDir(folder->localPath())
                                  .entryList({QStringLiteral("Ünïcødé (Conflicted from *).txt")}, QDir::Files);
    if (mode == SyncFolder::DownloadMode) {
        QVERIFY2(aside.size() == 1, qPrintable(EndToEndFixture::describe(fx.diskView(folder->localPath()))));
        QCOMPARE(disk.read(aside.first()), removed);
    } else {
        QVERIFY2(aside.isEmpty(), qPrintable(EndToEndFixture::describe(fx.diskView(folder->localPath()))));
        COMPARE_THREE_VIEWS(fx, folder);
    }
}

void TestSoak::cloudMoveOutThenNewFileOfItsName()
{
    // Seed 54923: in a two-way folder another device moves "deep/it's.txt"
    // into a folder the disk made, and writes a new "deep/it's.txt" in its
    // place. The moved file reaches its new place on the disk and the new
    // one comes down; each has a row of its own. The old place's entry
    // kept the moved document's id, and the new document's id written
    // through it took over the moved file's row: it was left without one.
    SyncFolder* folder = freshFolder(QStringLiteral("MovedOut"), SyncFolder::BidirectionalMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray moved = patternBytes(1999, 'm');
    const QByteArray fresh = patternBytes(13314, 'n');
    QVERIFY(cloud.insert(QStringLiteral("deep/it's.txt"), moved));
    QVERIFY(disk.mkdir(QStringLiteral("Photos 2026")));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);

    QVERIFY(fx.session.emu.moveItem(fx.session.user, cloud.at(QStringLiteral("deep/it's.txt")),
                                    cloud.at(QStringLiteral("Photos 2026")), QStringLiteral("it's.txt")));
    QVERIFY(cloud.insert(QStringLiteral("deep/it's.txt"), fresh));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);

    QCOMPARE(disk.read(QStringLiteral("Photos 2026/it's.txt")), moved);
    QCOMPARE(disk.read(QStringLiteral("deep/it's.txt")), fresh);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::cloudRenameOntoNameFreedLaterThenRemovedHere()
{
    // Seed 980802, a two-way folder: another device renames "notes.bin" to
    // "NOTES.BIN" and "notes.txt" onto the freed "notes.bin". The disk's
    // rename onto "notes.bin" fails in the run that frees the name and is
    // kept for the next one, which starts over from a fresh listing. Then
    // the disk removes "notes.bin": the removal reaches the cloud, and its
    // row goes with it (it stayed, held by the kept event of the earlier
    // run, with no file on either side).
    QVERIFY(fx.signIn());
    SyncFolder* folder = fx.addFolder(QStringLiteral("RenameFreed"), QStringLiteral("vmos://Documents/RenameFreed"), true,
                                      SyncFolder::BidirectionalMode);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QByteArray text = patternBytes(204, 't');
    const QByteArray bin = patternBytes(72, 'b');
    QVERIFY(cloud.insert(QStringLiteral("notes.txt"), text));
    QVERIFY(cloud.insert(QStringLiteral("notes.bin"), bin));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);

    QVERIFY(cloud.rename(QStringLiteral("notes.bin"), QStringLiteral("NOTES.BIN")));
    QVERIFY(cloud.rename(QStringLiteral("notes.txt"), QStringLiteral("notes.bin")));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(disk.read(QStringLiteral("notes.bin")), text);
    QCOMPARE(disk.read(QStringLiteral("NOTES.BIN")), bin);
    COMPARE_THREE_VIEWS(fx, folder);

    QVERIFY(disk.remove(QStringLiteral("notes.bin")));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);
    QVERIFY(cloud.read(QStringLiteral("notes.bin")).isEmpty());
    QCOMPARE(fx.diskView(folder->localPath()).keys(), QStringList{QStringLiteral("NOTES.BIN")});
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSoak::uploadOnlyRenamedAwayThenAnotherOntoItsNameRewrittenHere_data()
{
    QTest::addColumn<QString>("awayName");
    QTest::newRow("seed 990610, renamed in case only") << QStringLiteral("日本語.TXT");
    QTest::newRow("renamed to another name") << QStringLiteral("Report.txt");
}

void TestSoak::uploadOnlyRenamedAwayThenAnotherOntoItsNameRewrittenHere()
{
    // Seed 990610: in an upload-only folder another device renames
    // "日本語.txt" (in case only, or to another name) and moves another
    // synced file, " lead and trail ", onto the freed "日本語.txt", while the
    // disk writes a new version of "日本語.txt". The disk's names win: the
    // moved file takes back its name, and the disk's new version goes up
    // under "日本語.txt" (it was left out on every run). The old version
    // stays in the cloud under the other device's name; nothing is lost.
    QFETCH(QString, awayName);
    SyncFolder* folder = freshFolder(QStringLiteral("UpMovedOnto"), SyncFolder::UploadMode);
    QVERIFY(folder);
    const LocalModifier disk = fx.local(folder);
    const CloudModifier cloud = fx.cloud(folder);
    const QString name = QStringLiteral("日本語.txt");
    const QString lead = QStringLiteral(" lead and trail ");
    const QByteArray leadBytes = patternBytes(4316, 'l');
    const QByteArray old = patternBytes(274, 'o');
    const QByteArray now = patternBytes(1999, 'n');
    QVERIFY(disk.insert(lead, leadBytes));
    QVERIFY(disk.insert(name, old));
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.syncOnce(), 0);

    QVERIFY(cloud.rename(name, awayName));
    QVERIFY(disk.insert(name, now));
    QVERIFY(cloud.rename(lead, name));
    for (int run = 0; run < 3; ++run)
        QVERIFY(fx.syncOnce() >= 0);
    QCOMPARE(fx.syncOnce(), 0);

    const TreeView onDisk = EndToEndFixture::diskView(folder->localPath());
    QCOMPARE(onDisk.keys(), (QStringList{ lead, name }));
    QCOMPARE(disk.read(name), now);
    QCOMPARE(disk.read(lead), leadBytes);
    const QString tree = fx.session.emu.tree(fx.session.user, folder->cloudPath()).join(QStringLiteral(", "));
    QVERIFY2(cloud.read(name) == now, qPrintable(tree));
    QVERIFY2(cloud.read(lead) == leadBytes, qPrintable(tree));
    QVERIFY2(cloud.read(awayName) == old, qPrintable(tree));
    QCOMPARE(EndToEndFixture::databaseView(folder->snapshot()->folderId()),
             EndToEndFixture::sizesOf(folder->localPath(), onDisk));
}

void TestSoak::oneWayMoveOntoPlaceContentCameFrom_data()
{
    // The soak's own accounting, seed 6562: in an upload-only folder the
    // disk removes "deep/a.txt" and moves a new file onto its path while
    // another device renames "deep" to "Archive", in one round or the
    // rename in an earlier one (the folder keeps the disk's "deep" as the
    // cloud's "Archive"). The disk's file goes up over the synced copy at
    // that place, as an editor's save by renaming does: that copy is what
    // the last sync saw. Only the other device's own new version there
    // must stay.
    QTest::addColumn<bool>("renamedEarlier");
    QTest::addColumn<bool>("rewrittenThere");
    QTest::addColumn<bool>("lost");
    QTest::newRow("synced copy, its folder renamed there in the round: may go") << false << false << false;
    QTest::newRow("synced copy, its folder renamed there in an earlier round: may go") << true << false << false;
    QTest::newRow("rewritten there, its folder renamed in the round: must stay") << false << true << true;
    QTest::newRow("rewritten there, its folder renamed in an earlier round: must stay") << true << true << true;
}

void TestSoak::oneWayMoveOntoPlaceContentCameFrom()
{
    QFETCH(bool, renamedEarlier);
    QFETCH(bool, rewrittenThere);
    QFETCH(bool, lost);
    const QString synced = QStringLiteral("5ynced");
    const QString theirs = QStringLiteral("7heirs");
    const QString mine = QStringLiteral("m1ne");
    const QString dir = QStringLiteral("dir");
    const QString cloudFolder = renamedEarlier ? QStringLiteral("Archive") : QStringLiteral("deep");
    const TreeView disk{{QStringLiteral("deep"), dir}, {QStringLiteral("deep/a.txt"), synced}};
    const TreeView cloud{{cloudFolder, dir}, {cloudFolder + QStringLiteral("/a.txt"), synced}};
    QMap<QString, QString> diskNames;
    if (renamedEarlier)
        diskNames.insert(QStringLiteral("Archive"), QStringLiteral("deep"));
    SoakExpectation expectation(disk, cloud, diskNames);
    if (rewrittenThere)
        expectation.write(SoakExpectation::Cloud, cloudFolder + QStringLiteral("/a.txt"), theirs);
    if (!renamedEarlier)
        expectation.move(SoakExpectation::Cloud, QStringLiteral("deep"), QStringLiteral("Archive"));
    expectation.remove(SoakExpectation::Local, QStringLiteral("deep/a.txt"));
    expectation.write(SoakExpectation::Local, QStringLiteral("a.txt"), mine);
    expectation.move(SoakExpectation::Local, QStringLiteral("a.txt"), QStringLiteral("deep/a.txt"));

    // What the client leaves: the disk's file over the cloud's, in the
    // folder the cloud calls "Archive".
    const TreeView diskAfter{{QStringLiteral("deep"), dir}, {QStringLiteral("deep/a.txt"), mine}};
    const TreeView cloudAfter{{QStringLiteral("Archive"), dir}, {QStringLiteral("Archive/a.txt"), mine}};
    const QStringList missing = expectation.lost(SyncFolder::UploadMode, diskAfter, cloudAfter);
    QVERIFY2(missing.isEmpty() != lost, qPrintable(missing.join(QLatin1Char('\n'))));
    if (lost)
        QVERIFY2(missing.join(QString()).contains(theirs), qPrintable(missing.join(QLatin1Char('\n'))));
}

void TestSoak::foundCases_data()
{
    // Seeds the soak failed on before the engine was fixed, run again in
    // full; each must now pass every check.
    QTest::addColumn<quint32>("seed");
    // Download-only: the same name written on both sides was never settled.
    QTest::newRow("seed 14, download-only, same name on both sides") << quint32(14);
    QTest::newRow("seed 17, download-only, same name on both sides") << quint32(17);
    // Download-only: a file new in the cloud in a folder removed on the disk
    // failed its download on every run.
    QTest::newRow("seed 32, download-only, removed folder gained a file") << quint32(32);
    // Upload-only: after a cloud folder was renamed the listing failed the
    // folder, and its uploads, on every run.
    QTest::newRow("seed 13, upload-only, cloud folder renamed") << quint32(13);
    // Upload-only: a file whose cloud folder was removed was uploaded into
    // the old folder's id on every run.
    QTest::newRow("seed 65, upload-only, cloud folder removed") << quint32(65);
    // Upload-only: a folder made on the disk under the name of a new cloud
    // file. It was recorded under the file's id; the cloud keeps both items,
    // which the data-loss check took for a lost file.
    QTest::newRow("seed 198, upload-only, disk folder where the cloud has a file") << quint32(198);
    // Download-only: a disk rename onto the name of a new cloud file was
    // answered with cloud renames the folder refuses: the file never came down.
    QTest::newRow("seed 240, download-only, disk rename onto a new cloud name") << quint32(240);
    QTest::newRow("seed 652, download-only, disk rename onto a new cloud name") << quint32(652);
    // Upload-only: a folder renamed on both sides kept the cloud's name;
    // then a folder made during the run read its stored children a second
    // time, and the stale copy of a file was uploaded on every run.
    QTest::newRow("seed 632, upload-only, folder renamed on both sides") << quint32(632);
    // A folder made during the session had its children read from the
    // database a second time: a stale twin of an edited file was uploaded
    // on every run.
    QTest::newRow("seed 31, upload-only, file renamed in the cloud") << quint32(31);
    QTest::newRow("seed 581, two-way, file written twice in a new folder") << quint32(581);
    QTest::newRow("seed 760, two-way, case-only rename in the cloud") << quint32(760);
    // Upload-only: a second file of a name the service refuses found the
    // cleaned name taken on the disk and failed its upload on every run.
    QTest::newRow("seed 84, upload-only, cleaned name taken") << quint32(84);
    QTest::newRow("seed 204, two-way, cleaned name taken") << quint32(204);
    // A folder on the disk and a file in the cloud of the same name were
    // taken for one folder: the file never came down.
    QTest::newRow("seed 851, two-way, folder here and file in the cloud") << quint32(851);
    // A cloud file renamed onto the name of a removed one was taken for a
    // new version of the removed one: two entries held its id.
    QTest::newRow("seed 687, two-way, cloud rename onto a removed name") << quint32(687);
    // Download-only: a file new in the cloud in a folder renamed on the
    // disk was sent to the disk's name, which no entry had, on every run.
    QTest::newRow("seed 651, download-only, folder renamed here") << quint32(651);
    // Two-way: a file renamed on one side and rewritten under its old name
    // on the other was taken as two unrelated changes; the download went
    // to the old name and the old name stayed on the disk only.
    QTest::newRow("seed 349, two-way, renamed here, rewritten in the cloud, restart") << quint32(349);
    // A one-way folder keeps taking each half of such a pair on its own:
    // settled as one conflict, the cloud's rename onto a name the disk uses
    // failed and was not tried again.
    QTest::newRow("seed 136, download-only, renamed in the cloud, rewritten here") << quint32(136);
    QTest::newRow("seed 315, two-way, renamed here, rewritten in the cloud") << quint32(315);
    QTest::newRow("seed 610, two-way, renamed here, rewritten in the cloud") << quint32(610);
    QTest::newRow("seed 797, two-way, renamed here, rewritten in the cloud") << quint32(797);
    QTest::newRow("seed 835, two-way, renamed here, rewritten in the cloud") << quint32(835);
    // Two-way: a folder moved in the cloud lost its row (and its files'
    // rows) when the old place was removed after the new one was written.
    QTest::newRow("seed 579, two-way, cloud folder moved up") << quint32(579);
    // Two-way: the same new bytes on both sides (an upload whose answer
    // was lost) left the row at the old size for good.
    QTest::newRow("seed 614, two-way, same new bytes on both sides") << quint32(614);
    // Two-way: a folder removed on the disk was removed whole in the cloud,
    // with the files another device had put in it (a level or two down).
    QTest::newRow("seed 973, two-way, removed folder gained a file two levels down") << quint32(973);
    QTest::newRow("seed 654, two-way, removed folder gained files") << quint32(654);
    QTest::newRow("seed 997, two-way, removed folder gained files") << quint32(997);
    QTest::newRow("seed 415, two-way, removed folder gained a file") << quint32(415);
    // Two-way: an upload that failed as it started (its file renamed away
    // by the cloud's rename) left the run waiting for a finished folder.
    QTest::newRow("seed 44, two-way, upload of a file renamed away") << quint32(44);
    QTest::newRow("seed 127, two-way, upload of a file renamed away") << quint32(127);
    QTest::newRow("seed 751, two-way, upload of a file renamed away") << quint32(751);
    // Two-way: a disk rename meeting the cloud's rewrite of the same file
    // brought the new bytes down under the refused name, not the cleaned
    // one; onto a name new in the cloud, the cloud rename was refused on
    // every run.
    QTest::newRow("seed 732, two-way, renamed here to a refused name, rewritten in the cloud") << quint32(732);
    QTest::newRow("seed 976, two-way, renamed here onto a new cloud name, rewritten in the cloud") << quint32(976);
    // Two-way: a cloud rename onto a name the disk had just taken, of a file
    // the disk edited, was paired with the edit; the disk rename failed on
    // every run and the edit never reached the cloud.
    QTest::newRow("seed 705, two-way, cloud rename onto a new disk name") << quint32(705);
    QTest::newRow("seed 550, two-way, cloud rename onto a new disk name") << quint32(550);
    // Upload-only: a folder another device renamed (in case only) was
    // passed over by the listing, and the disk's new file in it never went up.
    QTest::newRow("seed 3117, upload-only, cloud folder renamed in case, new file in it") << quint32(3117);
    QTest::newRow("seed 3035, upload-only, cloud folder renamed in case, new file below it") << quint32(3035);
    // Upload-only: a file removed in the cloud went up again onto the name
    // another document had just been renamed to, and replaced its bytes.
    QTest::newRow("seed 3265, upload-only, cloud rename onto a name removed there") << quint32(3265);
    // Two-way: a cloud rename of a file removed on the disk came down
    // without the document's digest, and was fetched again on every run.
    QTest::newRow("seed 3028, two-way, renamed and rewritten in the cloud, removed here") << quint32(3028);
    // Upload-only: a file removed on the disk in a folder another device
    // removed: the two removals did not pair (the folder made again has a
    // new id), and the missing file was put back on every run.
    QTest::newRow("seed 10734, upload-only, folder removed there, file removed here") << quint32(10734);
    QTest::newRow("seed 10806, upload-only, folder removed there, file removed here") << quint32(10806);
    // Upload-only: after a case-only cloud rename of a folder, a disk rename
    // onto the name of another device's new file there wins, as at any
    // place of an upload-only folder; the soak took the disk's "Photos
    // 2026/a" and the cloud's "PHOTOS 2026/a" for two places.
    QTest::newRow("seed 10687, upload-only, disk rename onto a new cloud name below a folder renamed in case") << quint32(10687);
    // Upload-only: a file written on both sides (its folder renamed there
    // too) went up over the other device's bytes, which were lost.
    QTest::newRow("seed 10874, upload-only, file written on both sides, folder renamed there") << quint32(10874);
    QTest::newRow("seed 10833, upload-only, file touched here (same bytes), written there") << quint32(10833);
    // Upload-only: both sides made a file of one name and the upload
    // failed midway; the disk's bytes must still reach the cloud.
    QTest::newRow("seed 10006, upload-only, new file of one name on both sides, segment dropped") << quint32(10006);
    QTest::newRow("seed 10010, upload-only, file written on both sides, upload failed") << quint32(10010);
    QTest::newRow("seed 10095, upload-only, file written on both sides, upload failed") << quint32(10095);
    // The cloud held a folder and a document of one name; another device's
    // move by that name took the folder, which the soak's own account of
    // the round took for the document.
    QTest::newRow("seed 11655, upload-only, move of a folder beside a document of its name") << quint32(11655);
    // Two-way: one file written on both sides twice within a second; the
    // second conflict was given the first one's name (it tells the time to
    // the second) and stepped aside on no run of that second.
    QTest::newRow("seed 11734, two-way, file written on both sides twice in a second") << quint32(11734);
    QTest::newRow("seed 11558, two-way, file written on both sides twice in a second") << quint32(11558);
    // Two-way: a folder another device replaced with a file went up again
    // with the disk's new file in it; the file was sent onto the folder on
    // every run.
    QTest::newRow("seed 11230, two-way, cloud folder replaced with a file, new file in it here") << quint32(11230);
    // Download-only: a folder another device made in a folder the disk had
    // moved away was left to a removal that never reaches the cloud; its
    // listing found no entry and failed the run every time.
    QTest::newRow("seed 11083, download-only, new cloud folder in a folder moved here") << quint32(11083);
    QTest::newRow("seed 10858, download-only, new cloud folder in a folder moved here") << quint32(10858);
    // Download-only: a folder another device replaced with a file of its
    // name stayed on the disk, and the download onto it failed on every run.
    QTest::newRow("seed 20101, download-only, cloud folder replaced with a file") << quint32(20101);
    // Download-only: a folder the disk had renamed or removed was taken as
    // unreadable, so the other device's new files in it never came down.
    QTest::newRow("seed 20196, download-only, cloud file into a folder the disk renamed") << quint32(20196);
    QTest::newRow("seed 20074, download-only, cloud file into a folder renamed by case here") << quint32(20074);
    QTest::newRow("seed 20275, download-only, cloud file into a folder removed here") << quint32(20275);
    // Upload-only: a new disk file of a refused name went up under its
    // cleaned name over another device's new file there, which was lost.
    QTest::newRow("seed 90082, upload-only, new file cleaned onto a new cloud name") << quint32(90082);
    // Download-only: another device renamed a folder and put a new file in
    // it; the rename carried to the disk took the disk's new file of that
    // name along, and it went to the trash before the cloud's came down.
    QTest::newRow("seed 50294, download-only, cloud folder rename carried a new file onto a new cloud file") << quint32(50294);
    // Upload-only: the disk renamed a file onto the name of another device's
    // new document while that device renamed it too: the cloud rename onto
    // the taken name was refused on every run.
    QTest::newRow("seed 52491, upload-only, renamed onto a new cloud name") << quint32(52491);
    // Download-only: another device removed a file and renamed a rewritten
    // one onto its name; the kept file blocked the rename on every run and
    // the new content never came down.
    QTest::newRow("seed 53581, download-only, rewritten file renamed onto a removed name") << quint32(53581);
    // Two-way: another device moved a file out of a folder and wrote a new
    // file of its name there; the moved file's row was lost.
    QTest::newRow("seed 54923, two-way, file moved out in the cloud, new file of its name") << quint32(54923);
    // Two-way, under load: after a restart the answer listing a subfolder
    // was cut and taken for a folder that had vanished; the disk's new file
    // in it did not go up.
    QTest::newRow("seed 5945, two-way, subfolder listing cut after a restart") << quint32(5945);
    // Two-way: a folder removed on the disk and another moved onto its name
    // in one interval; the moved folder was taken for the removed one, and
    // its rename was refused by the removed folder's name on every run.
    QTest::newRow("seed 7051, two-way, folder moved onto the name of one removed here") << quint32(7051);
    // Upload-only: the disk removed a file whose name the service had
    // cleaned (the cloud keeps it), then moved another file onto the name
    // it had on the disk; that file went up under the cleaned name, stored
    // over the kept document.
    QTest::newRow("seed 901945, upload-only, file moved onto the cleaned name of one removed here") << quint32(901945);
    // Upload-only: one file written on both sides twice within a second;
    // the second version stepping aside in the cloud was given the name of
    // the first, and the refused rename was planned again on every sync of
    // that second.
    QTest::newRow("seed 920697, upload-only, two conflicts of one file within a second") << quint32(920697);
    // Upload-only: the disk renames a file onto "notes.txt" while another
    // device renames the same file elsewhere and another synced file onto
    // "notes.txt"; the disk's rename was refused by that name on every run.
    // The other file goes back to the name the disk holds it under first.
    QTest::newRow("seed 930164, upload-only, renamed onto a name another device's rename took") << quint32(930164);
    // Upload-only: the disk removed a file and moved a new one onto its
    // path while another device renamed its folder; the folder went back to
    // the disk's name and the new file went up over the synced copy there.
    // The soak counted that copy as lost: a move onto the place a content
    // came from now replaces it, as a write there does.
    QTest::newRow("seed 6562, upload-only, file moved onto the path of one removed here, folder renamed there")
        << quint32(6562);
    // Upload-only: the disk removed a folder (the cloud keeps it) and moved
    // another onto its name while the cloud removed the moved one; making
    // the folder was refused for the name on every run, its rows kept for a
    // rename back that had nothing to rename.
    QTest::newRow("seed 970882, upload-only, folder moved onto the name of one removed here")
        << quint32(970882);
    // Upload-only: another device renamed a synced file onto the name of a
    // new disk file and stored a new document under the old name; the
    // rename back was refused for that name on every run. The new document
    // now steps aside under a conflict name first.
    QTest::newRow("seed 971012, upload-only, file renamed onto a new disk file's name, new document under the old")
        << quint32(971012);
    // Two-way: a cloud rename onto a name another cloud rename frees failed
    // on the disk and was kept for the next run, which dropped it without
    // giving back its hold on the document's row; the disk's removal of the
    // file later reached the cloud and left the row behind.
    QTest::newRow("seed 980802, two-way, renamed onto a freed name, removed here") << quint32(980802);
    // Upload-only: another device renamed a file in case only and moved
    // another synced file onto the freed name while the disk rewrote the
    // file: the disk's new version was left out on every run. The moved
    // file now takes back its name and the new version goes up.
    QTest::newRow("seed 990610, upload-only, rewritten here, another file moved onto its name there")
        << quint32(990610);
    // Two-way: another device renamed a synced file onto the name the disk
    // gave another one; the two renames were taken for one item's, the
    // cloud's rename was dropped and disk and cloud held different names
    // for good.
    QTest::newRow("seed 980529, two-way, two files renamed onto one name from both sides") << quint32(980529);
    // Download-only: the disk put a file under the name of a folder it had
    // removed, and another device wrote into that folder: the download into
    // it failed on every run.
    QTest::newRow("seed 1006038, download-only, a file under a removed folder's name") << quint32(1006038);
    // Two-way: another device renamed a synced folder onto the name the
    // disk gave another synced folder: each side's rename was refused by
    // the other side's folder, at every run.
    QTest::newRow("seed 1009475, two-way, two folders renamed onto one name from both sides") << quint32(1009475);
    // Upload-only: after a restart, a folder removed in the cloud was made
    // again and its file looked at before the folder's rows were read: the
    // file went up beside its row, and up again on every run.
    QTest::newRow("seed 1019330, upload-only, a folder made again after a restart") << quint32(1019330);
    // Download-only: the checker took a cloud file written again with the
    // bytes the last sync saw for a new version the disk had to get back
    // after removing it; the client keeps the removal (the checker is
    // mended, the client unchanged).
    QTest::newRow("seed 1021364, download-only, written again with its bytes after a removal here")
        << quint32(1021364);
    // Two-way: the disk removed a file and wrote its bytes under a new name
    // (a rename, as the client pairs them) while another device edited it;
    // the checker took the disk's write for a lost version (the checker is
    // mended, the client unchanged).
    QTest::newRow("seed 1022559, two-way, removed and written under a new name, edited in the cloud")
        << quint32(1022559);
    // Upload-only: a document renamed back onto its name found it taken by
    // another document the other device had renamed there; the rename back
    // was refused on every run, and the new file chained behind it never
    // went up.
    QTest::newRow("seed 1021958, upload-only, a rename back onto a name another rename took") << quint32(1021958);
    // Two-way: an upload refused for a full drive while the space bar's
    // question for the drive's figures was out asked none of its own, and
    // that answer was read for the space bar alone: the held upload was
    // never released nor told, and the run never ended (seen when the
    // seed runs beside others).
    QTest::newRow("seed 1028201, two-way, a full drive met while its figures are asked") << quint32(1028201);
}

void TestSoak::foundCases()
{
    QFETCH(quint32, seed);
    SoakRunner runner(fx);
    const SoakRunner::Result result = runner.run(seed);
    QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
    QCOMPARE(result.rounds, SoakRunner::roundsPerSeed());
}

// The soak is one test function that may run for hours: QtTest's watchdog
// (five minutes by default) is set far beyond, unless the caller set it.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    QGuiApplication app(argc, argv);
    TestSoak test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_soak.moc"
