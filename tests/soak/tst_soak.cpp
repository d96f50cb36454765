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

#include "utils/trashcan.h"

#include <QApplication>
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

bool underAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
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

private slots:
    void initTestCase();
    void cleanupTestCase();

    void soak();

    // Cases the soak found, kept as stories.
    void oneWayFolderSameNameOnBothSides_data();
    void oneWayFolderSameNameOnBothSides();
    void folderRemovedHereGainedFileInCloud();
    void downloadOnlyFolderRemovedHereGainedFileInCloud();
    void uploadOnlyFolderRemovedInCloud();
    void cloudEditThenRename_data();
    void cloudEditThenRename();
    void cloudRenameOfFileEditedHere_data();
    void cloudRenameOfFileEditedHere();
    void foundCases_data();
    void foundCases();
};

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
    // The same new name on both sides with different contents: the folder's
    // source side wins once, and the next run has nothing to do.
    QFETCH(int, mode);
    QVERIFY(fx.signIn());
    const QString name = QStringLiteral("SameName_") + QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char('-'));
    SyncFolder* folder = fx.addFolder(name, QStringLiteral("vmos://Documents/") + name, true, mode);
    QVERIFY(fx.local(folder).insert(QStringLiteral("data"), patternBytes(1999, 'l')));
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("data"), patternBytes(38685, 'c')));
    QVERIFY(fx.syncOnce() > 0);
    const QByteArray winner = mode == SyncFolder::DownloadMode ? patternBytes(38685, 'c') : patternBytes(1999, 'l');
    QCOMPARE(fx.local(folder).read(QStringLiteral("data")), winner);
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("data")), winner);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(fx.syncOnce(), 0);
    if (mode == SyncFolder::DownloadMode) {
        // The disk's version was replaced, not lost: it is in the trash.
        const QString trashed = QDir(Trashcan::homeTrashPath()).filePath(QStringLiteral("files/data"));
        QCOMPARE(LocalModifier{QFileInfo(trashed).absolutePath()}.read(QStringLiteral("data")),
                 patternBytes(1999, 'l'));
    }
}

void TestSoak::folderRemovedHereGainedFileInCloud()
{
    // Seed 133: a folder removed on the disk while another device put a new
    // file in it. The new file is nobody's old version: it comes down, and
    // the cloud folder is not removed with it.
    QVERIFY(fx.signIn());
    SyncFolder* folder = fx.addFolder(QStringLiteral("Gained"), QStringLiteral("vmos://Documents/Gained"));
    QVERIFY(fx.cloud(folder).mkdir(QStringLiteral("notes")));
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("notes/old.txt"), "old"));
    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(fx.local(folder).remove(QStringLiteral("notes")));
    QVERIFY(fx.cloud(folder).insert(QStringLiteral("notes/Ünïcødé.txt"), "new elsewhere"));
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(fx.syncOnce() >= 0);
    // Not fixed yet: the local pass turns the removed folder into one
    // removal of the cloud folder, which takes the files the client never
    // saw with it. Fixing it means removing a folder's known contents one
    // by one (each checked against the cloud) rather than the whole folder.
    QEXPECT_FAIL("", "a folder removed on the disk takes the cloud's new files in it along", Abort);
    QCOMPARE(fx.cloud(folder).read(QStringLiteral("notes/Ünïcødé.txt")), QByteArray("new elsewhere"));
    QCOMPARE(fx.local(folder).read(QStringLiteral("notes/Ünïcødé.txt")), QByteArray("new elsewhere"));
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
    // Two-way: an upload that failed as it started (its file renamed away
    // by the cloud's rename) left the run waiting for a finished folder.
    QTest::newRow("seed 44, two-way, upload of a file renamed away") << quint32(44);
    QTest::newRow("seed 127, two-way, upload of a file renamed away") << quint32(127);
    QTest::newRow("seed 751, two-way, upload of a file renamed away") << quint32(751);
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
    QApplication app(argc, argv);
    TestSoak test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_soak.moc"
