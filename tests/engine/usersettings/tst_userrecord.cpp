// The user record: its folder list (duplicates, order, grid), schedule and
// reset rules, the load of the stored folders, and use from two threads.

#include "../../support/settingsdb.h"
#include "tests.h"

#include "records/localdb/databaseutility.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QThread>
#include <QtTest>

#include <atomic>

using namespace SettingsDb;

namespace {

// Owns the folders a test makes; the record never deletes them.
struct Folders {
    // Refused duplicates are listed here too, so they are freed like the accepted folders.
    QList<SyncFolder*> made;
    ~Folders() { qDeleteAll(made); }
    // Tests declare Folders before the User. Locals are destroyed in reverse order, so the record
    // goes first and does not outlive the folders it points to.
    SyncFolder* add(const QString& local, const QString& cloud, int type = 0)
    {
        auto* folder = new SyncFolder(local, cloud);
        folder->setFolderType(type);
        made << folder;
        return folder;
    }
};

} // namespace

// Only the test of stored folders opens a database; the others work on records in memory.
class TestUserRecord : public QObject
{
    Q_OBJECT

private slots:
    void constructionDefaults();
    void duplicatesAreRefusedAndToldApart();
    void listIsSortedAfterAdd();
    void gridCells();
    void scheduleAndReset();
    void favoriteLookupAndCounts();
    void loadStoredFoldersFreesRefusedDuplicates();
    void twoThreadsUseTheRecord();
};

void TestUserRecord::constructionDefaults()
{
    User user;
    QCOMPARE(user.scheduleType(), 0);
    QCOMPARE(user.scheduleHour(), 0);
    QCOMPARE(user.scheduleDayIndex(), 0);
    QVERIFY(user.useScheduler());
    QVERIFY(!user.hasLastRun());
    QVERIFY(!user.lastRun().isValid());
    QVERIFY(!user.created().isValid());
    QCOMPARE(user.speedLimitType(), QString("MAX"));
    QCOMPARE(user.customSpeed(), 250);
    QCOMPARE(user.folderCount(), 0);

    user.setLastRun(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    QVERIFY(user.hasLastRun());
}

void TestUserRecord::duplicatesAreRefusedAndToldApart()
{
    Folders folders;
    User user;
    // The first folder is stored at index 0; a duplicate is refused with -1.
    QCOMPARE(user.addFolder(folders.add("/home/a/Docs", "vmos://Docs")), 0);
    // The expected message must be announced before the call that logs it. It is also a check: Qt
    // Test fails the function if the message does not come.
    QTest::ignoreMessage(QtDebugMsg, "User::addFolder->trying to add folder that already exist!");
    QCOMPARE(user.addFolder(folders.add("/home/a/Docs", "vmos://Docs")), -1);
    QCOMPARE(user.folderCount(), 1);

    // Matching in one path only, or differing in letter case, is another folder.
    QCOMPARE(user.addFolder(folders.add("/home/a/Docs", "vmos://Other")), 1);
    QCOMPARE(user.addFolder(folders.add("/home/a/Other", "vmos://Docs")), 2);
    QCOMPARE(user.addFolder(folders.add("/home/a/docs", "vmos://Docs")), 3);
    QCOMPARE(user.folderCount(), 4);
    QCOMPARE(user.addFolder(nullptr), -1);
}

// The order depends on the folder type as well as the cloud path. By path alone the type 1 folder
// would stand between Alpha and Zeta, yet it comes first.
void TestUserRecord::listIsSortedAfterAdd()
{
    Folders folders;
    User user;
    SyncFolder* zeta = folders.add("/z", "vmos://Zeta");
    SyncFolder* alpha = folders.add("/a", "vmos://Alpha");
    SyncFolder* home = folders.add("/h", "vmos://Quorvel", 1);
    user.addFolder(zeta);
    // Returned is the size before the append, not where the sort put it.
    QCOMPARE(user.addFolder(alpha), 1);
    // The result is 2, the old size, although the sort moves this folder to index 0. A caller
    // cannot use the returned number as a position in the sorted list.
    QCOMPARE(user.addFolder(home), 2);
    QCOMPARE(user.folders(), (QList<SyncFolder*>{home, alpha, zeta}));

    // The legacy reader appends as read; sortFolders restores the order.
    User legacy;
    legacy.appendFolder(zeta);
    // appendFolder makes no duplicate check: the same pointer is listed twice, which gives the
    // count of 3 below.
    legacy.appendFolder(zeta);
    legacy.appendFolder(home);
    QCOMPARE(legacy.folderAt(0), zeta);
    legacy.sortFolders();
    QCOMPARE(legacy.folderAt(0), home);
    QCOMPARE(legacy.folderCount(), 3);
}

void TestUserRecord::gridCells()
{
    Folders folders;
    User user;
    for (int i = 0; i < 13; ++i)
        user.appendFolder(folders.add(QString("/f%1").arg(i), QString("vmos://f%1").arg(i)));

    // The grid has six columns, filled row by row. Index 7 is 1 * 6 + 1, so row 1, column 1; index
    // 12 is 2 * 6 + 0, so row 2, column 0.
    const struct { int index, row, column; } cells[] = {{5, 0, 5}, {7, 1, 1}, {12, 2, 0}};
    for (const auto& cell : cells) {
        SyncFolder* folder = user.folderAt(cell.index);
        QCOMPARE(user.folderRow(folder), cell.row);
        QCOMPARE(user.folderColumn(folder), cell.column);
        QCOMPARE(user.folderAtCell(cell.row, cell.column), folder);
    }
    // Cell (2, 1) would be index 13, one past the last of the 13 folders. Such positions give
    // null.
    QVERIFY(!user.folderAtCell(2, 1));
    QVERIFY(!user.folderAt(-1));
    QVERIFY(!user.folderAt(user.folderCount()));

    SyncFolder* unlisted = folders.add("/x", "vmos://x");
    // For a folder that is not listed, row 0 looks like a real row; the column of -1 is what tells
    // it apart. These are the values that -1 / 6 and -1 % 6 have in C++.
    QCOMPARE(user.folderRow(unlisted), 0);
    QCOMPARE(user.folderColumn(unlisted), -1);

    // Index 13 equals the count and -1 lies before the list. Both are ignored, so the count stays
    // 13.
    user.removeFolderAt(13);
    user.removeFolderAt(-1);
    QCOMPARE(user.folderCount(), 13);
    SyncFolder* second = user.folderAt(1);
    user.removeFolderAt(0);
    QCOMPARE(user.folderCount(), 12);
    QCOMPARE(user.folderAt(0), second);
}

void TestUserRecord::scheduleAndReset()
{
    User user;
    // Type 0 is the daily schedule. Its weekday has no meaning, and scheduleDay() gives 0 for the
    // -1 set here, while type 1 below gives back the 3 it was set to.
    user.setSchedule(0, 7, -1);
    QVERIFY(user.isDailySchedule());
    QCOMPARE(user.scheduleDay(), 0);
    QCOMPARE(user.scheduleTime(), QTime(7, 0, 0));
    user.setSchedule(1, 23, 3);
    QVERIFY(!user.isDailySchedule());
    QCOMPARE(user.scheduleDay(), 3);

    user.setDeviceName("laptop");
    user.setUnfinishedSync(true);
    user.setLastRun(QDateTime::currentDateTime());
    user.setSpeedLimitType("CUSTOM");
    user.setCustomSpeed(12);
    user.setUseScheduler(false);
    user.setUserName("anna");
    // Each value set above differs from its default, so the checks below separate what the reset
    // clears from what it leaves alone.
    user.resetSettings();
    QCOMPARE(user.deviceName(), QString());
    QVERIFY(!user.unfinishedSync());
    QVERIFY(!user.hasLastRun());
    QCOMPARE(user.speedLimitType(), QString("MAX"));
    QCOMPARE(user.customSpeed(), 250);
    // Kept: the schedule, the scheduler switch and the sign-in data.
    QCOMPARE(user.scheduleType(), 1);
    QCOMPARE(user.scheduleHour(), 23);
    QCOMPARE(user.scheduleDayIndex(), 3);
    QVERIFY(!user.useScheduler());
    QCOMPARE(user.userName(), QString("anna"));
}

void TestUserRecord::favoriteLookupAndCounts()
{
    Folders folders;
    User user;
    SyncFolder* noId = folders.add("/s0", "Favorites://NoId", 2);
    SyncFolder* share = folders.add("/s1", "Favorites://Share", 2);
    share->setFavoriteId("77");
    SyncFolder* ordinary = folders.add("/o", "vmos://o");
    ordinary->setFavoriteId("77");
    // The ordinary folder comes first and carries the same id "77", so a lookup by id alone would
    // return it. Only the type 2 folder may be found.
    for (SyncFolder* folder : {ordinary, noId, share})
        user.appendFolder(folder);

    QCOMPARE(user.findFavoriteFolderById("77"), share);
    // An empty id must not match the favorite that has no id set, and "7" must not match "77" as a
    // prefix.
    QVERIFY(!user.findFavoriteFolderById(""));
    QVERIFY(!user.findFavoriteFolderById("7"));

    // All three flags are set explicitly, so the counts of 1 and 2 do not depend on what a new
    // folder starts with.
    ordinary->setInactivated(false);
    noId->setInactivated(true);
    share->setInactivated(false);
    QCOMPARE(user.inactivatedFolderCount(), 1);
    QCOMPARE(user.activeFolderCount(), 2);
}

void TestUserRecord::loadStoredFoldersFreesRefusedDuplicates()
{
    QVERIFY(freshDatabase());
    QVERIFY(exec("INSERT INTO user_table (user_id, username, use_scheduler, created, speed_limit_type) "
                 "VALUES(42, 'u', 'false', '', 'MAX')"));

    User user;
    // Having no stored folders is a success, not an error: the load returns true and logs a count
    // of 0.
    QTest::ignoreMessage(QtDebugMsg, "loadUserSyncFolders:  0");
    QVERIFY(UserManager::loadUserSyncFolders(&user));
    QCOMPARE(user.folderCount(), 0);

    SyncFolder stored("/home/a/Docs", "vmos://Docs");
    stored.insertIntoDB();
    QVERIFY(stored.id() != -1);
    QVERIFY(UserManager::loadUserSyncFolders(&user));
    QCOMPARE(user.folderCount(), 1);
    // A QPointer becomes null when its object is deleted. If the second load freed the listed
    // folder instead of the new copy, the comparison with first.data() would fail.
    QPointer<SyncFolder> first = user.folderAt(0);

    // A second load finds the same folder listed: the new copy is refused
    // and freed, the listed one stays.
    QVERIFY(UserManager::loadUserSyncFolders(&user));
    QCOMPARE(user.folderCount(), 1);
    QCOMPARE(user.folderAt(0), first.data());
    delete first.data();
}

void TestUserRecord::twoThreadsUseTheRecord()
{
    // The sync thread loads folders and settings while the GUI thread walks
    // and changes the record; without the record's lock the list's storage
    // is reallocated under the reader.
    Folders folders;
    // With 200 folders the list has to grow and shrink many times in each round, giving the two
    // threads many chances to meet.
    for (int i = 0; i < 200; ++i)
        folders.add(QString("/t%1").arg(i), QString("vmos://t%1").arg(i));
    User user;
    std::atomic<bool> done{false};

    QThread* writer = QThread::create([&] {
        for (int round = 0; round < 20; ++round) {
            // qAsConst keeps the range-for from calling the non-const begin(), which could detach
            // the shared list.
            for (SyncFolder* folder : qAsConst(folders.made))
                user.addFolder(folder);
            user.setDeviceName(QString("device %1").arg(round));
            // Each round empties the list again, so the count is 0 once the writer has ended, as
            // the last check expects.
            while (user.folderCount() > 0)
                user.removeFolderAt(0);
        }
        done = true;
    });
    writer->start();
    int seen = 0;
    while (!done) {
        // The lock is held for the whole walk. Otherwise the writer could remove a folder between
        // the count and the folderAt() call, and an index just checked would no longer exist.
        QMutexLocker locker(&user.mutex());
        for (int i = 0; i < user.folderCount(); ++i)
            seen += user.folderAt(i) ? 1 : 0;
        // From here the calls run without the outer lock, so folders() and deviceName() have to be
        // consistent by themselves.
        locker.unlock();
        // The size test is true for every list, so each pass adds at least 1 to the sum. What
        // matters is taking the list while the writer changes it.
        seen += user.folders().size() >= 0 ? 1 : 0;
        QVERIFY(user.deviceName().isEmpty() || user.deviceName().startsWith("device "));
    }
    // The thread must have ended before it is deleted, since destroying a running QThread is an
    // error in Qt. The limit of 60 seconds keeps a deadlock from hanging the run.
    QVERIFY(writer->wait(60000));
    delete writer;
    QVERIFY(seen > 0);
    QCOMPARE(user.folderCount(), 0);
}

int runUserRecordTests(int argc, char* argv[])
{
    TestUserRecord test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_userrecord.moc"
