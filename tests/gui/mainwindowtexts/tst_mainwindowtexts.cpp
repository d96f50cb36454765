// The texts and figures the main window derives from the sync side's
// reports: the status strip's progress table and the elapsed-time line.
#include <QtTest>

#include "gui/mainwindow/syncprogresstext.h"
#include "foundation/utils/utility.h"

// Feeds fixed inputs to the static functions of SyncProgressText and compares the texts and
// numbers that come back, so no window and no running sync is needed. A slot ending in _data fills
// a table, and Qt Test then runs the slot of the same name without that ending once per row. Tests
// share no state, as inputs come from the row or from a report built inside the test. Values in a
// row are streamed in the order of the addColumn calls and must have the column's exact type,
// hence the LL suffixes and the int casts of enums.
class TestMainWindowTexts : public QObject
{
    Q_OBJECT

private slots:
    void progressTable_data();
    void progressTable();
    void itemNames_data();
    void itemNames();
    void shownOnlyWhileRunning();
    void elapsedTexts_data();
    void elapsedTexts();
    void launchKindFollowsTheWork_data();
    void launchKindFollowsTheWork();
};

// The rows pin three ways of filling the bar: folders alone while no size or files are known,
// bytes plus weighted folders while analysis still runs, and bytes plus files once the bytes are
// through. The file position in the text is files - remaining + 1, held at the file count: with 2
// files and 0 remaining it reads "2 of 2", not 3.
void TestMainWindowTexts::progressTable_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qlonglong>("size");
    QTest::addColumn<qlonglong>("completed");
    QTest::addColumn<qlonglong>("files");
    QTest::addColumn<qlonglong>("remaining");
    QTest::addColumn<qlonglong>("analyzed");
    QTest::addColumn<qlonglong>("folders");
    QTest::addColumn<qlonglong>("speed");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("pausing");
    QTest::addColumn<qlonglong>("done");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<QString>("status");

    // All 1000 bytes are through but 3 of the 5 files remain, so a file now counts as one unit:
    // total is 1000 + 5 = 1005 and done is 1000 + (5 - 3) = 1002. The text names the file in hand,
    // (5 - 3) + 1 = 3.
    QTest::newRow("bytes done, files settling")
        << "/home/u/Quorvel/a.txt" << 1000LL << 1000LL << 5LL << 3LL << 4LL << 4LL << 2000LL
        << false << false << 1002LL << 1005LL
        << "Syncing: a.txt (Upload) 3 of 5  " + Utility::readableFileSize(2000) + "/s";
    // Size and file count are both 0, so the bar runs on folders, 10 of 40, and the text speaks of
    // folders too.
    QTest::newRow("indexing 10 of 40")
        << "" << 0LL << 0LL << 0LL << 0LL << 10LL << 40LL << 0LL << false << false << 10LL << 40LL
        << "Indexing: 10 of 40 folders";
    // Just the text is lifted from 0 to 1; the bar's done value stays 0.
    QTest::newRow("no folder analysed yet shows 1")
        << "" << 0LL << 0LL << 0LL << 0LL << 0LL << 3LL << 0LL << false << false << 0LL << 3LL
        << "Indexing: 1 of 3 folders";
    // A hundredth of the 1000 bytes is 10 per folder, so total is 1000 + 2 * 10 = 1020 and done is
    // 500 + 1 * 10 = 510. Files add nothing here, because bytes are still outstanding.
    QTest::newRow("folders weigh a hundredth while analysing")
        << "/x/b.bin" << 1000LL << 500LL << 2LL << 1LL << 1LL << 2LL << 100LL << false << false
        << 510LL << 1020LL << "Syncing: b.bin (Upload) 2 of 2  " + Utility::readableFileSize(100) + "/s";
    // The pause text replaces the whole status, item name and speed included, and starts with a
    // space. The bar keeps its plain byte values, 500 of 1000, since both folders are analysed.
    QTest::newRow("paused") << "/x/b.bin" << 1000LL << 500LL << 2LL << 1LL << 2LL << 2LL << 100LL
                            << true << false << 500LL << 1000LL << " (Paused!)";
    QTest::newRow("pausing") << "/x/b.bin" << 1000LL << 500LL << 2LL << 1LL << 2LL << 2LL << 100LL
                             << false << true << 500LL << 1000LL << " (Pausing...)";
    // Before a speed was measured (the run's first second) none is shown:
    // "0 B/s" read as a run that hangs.
    QTest::newRow("no speed measured yet")
        << "/x/b.bin" << 1000LL << 500LL << 2LL << 0LL << 2LL << 2LL << -1LL << false << false
        << 500LL << 1000LL << "Syncing: b.bin (Upload) 2 of 2";
    // A measured speed of 0 is shown, unlike the -1 of the row above. With no path, "Indexing"
    // takes the place of the name and the "(Upload)" part is dropped.
    QTest::newRow("empty path reads Indexing")
        << "" << 1000LL << 500LL << 2LL << 1LL << 2LL << 2LL << 0LL << false << false << 500LL
        << 1000LL << "Syncing: Indexing 2 of 2  " + Utility::readableFileSize(0) + "/s";
}

void TestMainWindowTexts::progressTable()
{
    QFETCH(QString, path);
    SyncProgressReport r;
    r.currentTypeStr = QStringLiteral("Upload");
    r.currentFilePath = path;
    QFETCH(qlonglong, size);
    r.totalSyncSize = size;
    QFETCH(qlonglong, completed);
    r.totalCompleted = completed;
    QFETCH(qlonglong, files);
    r.totalFiles = files;
    QFETCH(qlonglong, remaining);
    r.totalFilesRemaining = remaining;
    QFETCH(qlonglong, analyzed);
    r.analyzedFolderCount = analyzed;
    QFETCH(qlonglong, folders);
    r.totalFolderCount = folders;
    QFETCH(qlonglong, speed);
    r.syncSpeed = speed;
    // The figures of the current file are the same for all rows, because they must pass through
    // whatever the totals are. At 10 of 20 the file is half done, so currentComplete has to be
    // false.
    r.currentFilesCompleted = 10;
    r.currentFilesTotal = 20;
    QFETCH(bool, paused);
    QFETCH(bool, pausing);

    const SyncProgressView v = SyncProgressText::view(r, paused, pausing);
    QTEST(qlonglong(v.done), "done");
    QTEST(qlonglong(v.total), "total");
    QTEST(v.statusText, "status");
    // The size text uses the raw byte counts, not the weighted bar values: the first row reads
    // 1000 of 1000 bytes here although its bar stands at 1002 of 1005.
    QCOMPARE(v.sizeText, Utility::readableFileSize(double(completed)) + " of "
                             + Utility::readableFileSize(double(size)));
    QCOMPARE(v.currentDone, 10);
    QCOMPARE(v.currentTotal, 20);
    QVERIFY(!v.currentComplete);
}

void TestMainWindowTexts::itemNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    const QString n32 = QStringLiteral("abcdefghijklmnopqrstuvwxyz012345");
    const QString n33 = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456");
    // Guards the boundary the rows rest on. If the sample had another length, this check would
    // fail and return before a row is added.
    QCOMPARE(n32.size(), 32);
    QTest::newRow("32 whole") << "/a/" + n32 << n32;
    // One character over the limit keeps the first 20 and the last 9 characters around three dots,
    // 20 + 3 + 9 = 32, so the shortened name is as long as the longest whole one.
    QTest::newRow("33 shortened") << "/a/" + n33 << "abcdefghijklmnopqrst...yz0123456";
    // The name is what follows the last slash, so a path that ends in one gives an empty name.
    QTest::newRow("folder path ends in slash") << "/a/b/" << "";
    QTest::newRow("bare name") << "c.txt" << "c.txt";
}

void TestMainWindowTexts::itemNames()
{
    QFETCH(QString, path);
    QTEST(SyncProgressText::itemName(path), "shown");
}

// Paused counts as running here, so the progress stays in view during a pause, while idle, offline
// and signed out hide it.
void TestMainWindowTexts::shownOnlyWhileRunning()
{
    QVERIFY(SyncProgressText::isShownIn(Utility::StateSyncing));
    QVERIFY(SyncProgressText::isShownIn(Utility::StatePaused));
    QVERIFY(!SyncProgressText::isShownIn(Utility::StateIdle));
    QVERIFY(!SyncProgressText::isShownIn(Utility::StateOffline));
    QVERIFY(!SyncProgressText::isShownIn(Utility::StateSignedOut));
}

void TestMainWindowTexts::elapsedTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("indexing");
    QTest::addColumn<qlonglong>("elapsed");
    QTest::addColumn<qlonglong>("left");
    QTest::addColumn<QString>("text");

    // The 5 elapsed seconds play no part once an estimate is known and indexing is over.
    QTest::newRow("59 s left to the second")
        << int(Utility::StateSyncing) << false << 5LL << 59LL
        << "Estimated Time Left: 59 Seconds";
    // The unit switches at exactly 60 seconds, and a count of one takes the singular "Minute".
    QTest::newRow("60 s left in minutes") << int(Utility::StateSyncing) << false << 5LL << 60LL
                                          << "Estimated Time Left: 1 Minute";
    QTest::newRow("89 s left rounds to minutes")
        << int(Utility::StateSyncing) << false << 5LL << 89LL
        << "Estimated Time Left: 1 Minute";
    // While indexing, the elapsed time is shown even though 500 seconds are given as left.
    QTest::newRow("59 s elapsed while indexing")
        << int(Utility::StateSyncing) << true << 59LL << 500LL
        << "Total Elapsed Time: 59 Seconds";
    // An estimate of 0 means unknown, so the line falls back to the elapsed time.
    QTest::newRow("60 s elapsed, nothing left known")
        << int(Utility::StateSyncing) << false << 60LL << 0LL
        << "Total Elapsed Time: 1 Minute";
    // Paused or offline the line says why nothing moves.
    QTest::newRow("paused") << int(Utility::StatePaused) << false << 60LL << 60LL
                            << "Sync paused";
    QTest::newRow("offline") << int(Utility::StateOffline) << true << 1LL << 1LL
                             << "Waiting for the connection...";
    // A null string tells the caller to leave the text as it is, which differs from an empty text.
    QTest::newRow("idle leaves the text") << int(Utility::StateIdle) << false << 5LL << 5LL
                                          << QString();
    QTest::newRow("signed out leaves the text")
        << int(Utility::StateSignedOut) << false << 5LL << 5LL << QString();
}

void TestMainWindowTexts::elapsedTexts()
{
    QFETCH(int, state);
    QFETCH(bool, indexing);
    QFETCH(qlonglong, elapsed);
    QFETCH(qlonglong, left);
    QFETCH(QString, text);
    const QString got = SyncProgressText::elapsedText(Utility::GlobalStates(state), indexing,
                                                      elapsed, left);
    QCOMPARE(got, text);
    // QCOMPARE treats a null and an empty QString as equal, so the null case needs its own check.
    QCOMPARE(got.isNull(), text.isNull());
}

void TestMainWindowTexts::launchKindFollowsTheWork_data()
{
    QTest::addColumn<int>("launch");
    QTest::addColumn<qlonglong>("files");
    QTest::addColumn<int>("shown");
    // "Preparing hotsync" lasts while the live folders are indexed; once
    // files move the page says "Hotsync in progress".
    QTest::newRow("preparing, indexing") << int(Utility::LaunchPreparingHotsync) << 0LL
                                         << int(Utility::LaunchPreparingHotsync);
    // A file count above 0 turns preparing into hotsync: 0 files keep the first row as it was, 3
    // files change this one. The other launch kinds below ignore the count.
    QTest::newRow("preparing, uploading") << int(Utility::LaunchPreparingHotsync) << 3LL
                                          << int(Utility::LaunchHotsync);
    QTest::newRow("hotsync stays") << int(Utility::LaunchHotsync) << 3LL << int(Utility::LaunchHotsync);
    QTest::newRow("full run stays") << int(Utility::LaunchRun) << 3LL << int(Utility::LaunchRun);
}

void TestMainWindowTexts::launchKindFollowsTheWork()
{
    QFETCH(int, launch);
    QFETCH(qlonglong, files);
    SyncProgressReport report;
    report.totalFiles = files;
    QTEST(int(SyncProgressText::launchAfter(Utility::GlobalLaunchStates(launch), report)), "shown");
}

// Starts a QCoreApplication, so the test runs without a display; creating a widget here would
// abort it.
QTEST_GUILESS_MAIN(TestMainWindowTexts)
#include "tst_mainwindowtexts.moc"
