/*
 * Tests the sync folder class with no server: how constructors derive names and defaults, when
 * mode changes are accepted, how conflict and free names are built, what the failure report says,
 * how folders sort, and how the remote cursor walks a cloud tree. Qt Test runs the private slots
 * in declaration order and repeats a slot for the rows of its matching _data function. Tests build
 * their own SyncFolder objects, so they share no folder state. The login data in the CloudProfile
 * singleton is the exception, and the drive test clears it before and after use.
 */
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QRegularExpression>
#include <QScopedPointer>
#include <QtTest>

namespace {

// "T" in an expected conflict name stands for the local time of the call.
bool matchesWithTime(const QString& actual, const QString& expected, const QDateTime& before, const QDateTime& after)
{
    // The clock may tick between the two bounds and the call, so whole seconds are tried with one
    // second of slack at both ends. With before 12:00:00.900 and after 12:00:01.100, t runs
    // 11:59:59.900, 12:00:00.900, 12:00:01.900. Without the slack it would stop at 12:00:00.900
    // and miss a name stamped 12.00.01.
    for (QDateTime t = before.addSecs(-1); t <= after.addSecs(1); t = t.addSecs(1)) {
        // A fresh copy is needed on every pass, because replace() changes the string in place and
        // the placeholder would be gone after the first try.
        QString candidate = expected;
        // The replacement is case sensitive and hits every capital T, so an expected name must
        // hold no other capital T. "README" and "report" are fine, a name like "Test" would be
        // garbled.
        candidate.replace("T", t.toString("yyyy-MM-dd hh.mm.ss"));
        if (candidate == actual)
            return true;
    }
    return false;
}

// Entries made here differ in nothing but their path, since the other two arguments are constant.
// Tests that use it therefore depend on names alone.
void addPath(Snapshot* snapshot, const QString& path)
{
    snapshot->addFilePath(path, 1, QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
}

} // namespace

// Slots are found by name through the meta object. A function ending in _data fills the table for
// the slot with the same name in front, so the two must be renamed together.
class TestSyncFolder : public QObject
{
    Q_OBJECT

private slots:
    void pathConstructor_data();
    void pathConstructor();
    void favoriteConstructor();
    void offeredShareConstructor_data();
    void offeredShareConstructor();
    void copyConstructor();
    void folderModes_data();
    void folderModes();
    void favoriteTypeForcesDownload();
    void plainSetters();
    void conflictNames_data();
    void conflictNames();
    void availableNames();
    void failureReport();
    void clearFailuresRemovesEntries();
    void sortOrder_data();
    void sortOrder();
    void cloudFolderName_data();
    void cloudFolderName();
    void scanSnapshots();
    void cloudDriveBySchemeOfCloudPath_data();
    void cloudDriveBySchemeOfCloudPath();
    void remoteCursorWalksDepthFirst();
    void remoteCursorSkipsRemovedFolders();
    void remoteCursorResetsAfterFailure();
    void remoteCursorStaysAboveUnreadableFolders();
};

void TestSyncFolder::pathConstructor_data()
{
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<QString>("cloudPath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasSnapshot");

    QTest::newRow("drive path") << "/home/u/Pics" << "vmos://Documents/Pictures" << "Pictures" << true;
    QTest::newRow("favourite path") << "/home/u/s" << "Favorites://Holiday share" << "Holiday share" << true;
    QTest::newRow("no slash") << "/home/u/x" << "plain" << "plain" << true;
    QTest::newRow("backslash") << "/home/u/x" << "a\\b\\c" << "c" << true;
    QTest::newRow("trailing slash") << "/home/u/x" << "vmos://Documents/" << "" << true;
    // The literal local path "Unknown" means that there is no local side, and then no snapshot is
    // created. An empty local path is a different case and still gets one, as the next row shows.
    QTest::newRow("no local side") << "Unknown" << "vmos://Documents/D" << "D" << false;
    QTest::newRow("empty local path") << "" << "vmos://Documents/E" << "E" << true;
}

void TestSyncFolder::pathConstructor()
{
    // The variable name and type must agree with the addColumn() call in the data function,
    // because QFETCH looks the column up by name and checks its type at run time.
    QFETCH(QString, localPath);
    QFETCH(QString, cloudPath);
    QFETCH(QString, name);
    QFETCH(bool, hasSnapshot);

    SyncFolder folder(localPath, cloudPath);
    QCOMPARE(folder.name(), name);
    QCOMPARE(folder.localPath(), localPath);
    QCOMPARE(folder.cloudPath(), cloudPath);
    QCOMPARE(folder.snapshot() != nullptr, hasSnapshot);
    // snapshot() is null for the "Unknown" row, so its contents may be looked at only under this
    // condition.
    if (hasSnapshot) {
        QCOMPARE(folder.snapshot()->rootEntry()->name(), name);
        // The root entry carries the folder's name but an empty path: paths inside the snapshot
        // are relative to the root, and the local path is kept on the snapshot itself.
        QVERIFY(folder.snapshot()->rootEntry()->path().isEmpty());
        QCOMPARE(folder.snapshot()->path(), localPath);
    }
    // A new folder has the id -1 until setId() is called, and favoriteType() likewise starts at
    // -1, which differs from 0, the value for read access.
    QCOMPARE(folder.id(), -1);
    QCOMPARE(folder.folderType(), 0);
    // QCOMPARE wants the same type on both sides. folderMode() is compared as an int, hence the
    // cast of the enum value here and in the tests below.
    QCOMPARE(folder.folderMode(), int(SyncFolder::BidirectionalMode));
    QCOMPARE(folder.folderSyncMode(), 1);
    QVERIFY(folder.isLiveSync());
    // A folder starts out inactivated although live sync and all three transfer flags are already
    // on, so setInactivated(false) has to be called to make it active.
    QVERIFY(folder.isInactivated());
    QVERIFY(folder.backup());
    QVERIFY(!folder.overwrite() && !folder.ignore());
    QVERIFY(folder.uploadMode() && folder.downloadMode() && folder.removeMode());
    QVERIFY(!folder.isSuggested() && !folder.isConfirmed() && !folder.isFavorite());
    QVERIFY(!folder.resetCacheRequested());
    QCOMPARE(folder.favoriteType(), -1);
    QVERIFY(folder.configSource().isEmpty());
    QCOMPARE(folder.lastSyncString(), QString(""));
}

// Passing a favorite id and type to the constructor yields folder type 2, which is what
// isFavorite() goes by here. The mode stays bidirectional and no cache reset is requested.
void TestSyncFolder::favoriteConstructor()
{
    SyncFolder folder("/home/u/f", "Favorites://Team", "321", SyncFolder::CreateFavorite);
    QVERIFY(folder.isFavorite());
    QCOMPARE(folder.folderType(), 2);
    QCOMPARE(folder.favoriteId(), QString("321"));
    QCOMPARE(folder.favoriteType(), 1);
    QCOMPARE(folder.name(), QString("Team"));
    QCOMPARE(folder.folderMode(), int(SyncFolder::BidirectionalMode));
    QVERIFY(!folder.resetCacheRequested());
}

// The access text decides both the favorite type and the mode: "update" gives 2 and "create" gives
// 1, both bidirectional, while "read" gives 0 and download mode.
void TestSyncFolder::offeredShareConstructor_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<int>("favoriteType");
    QTest::addColumn<int>("mode");

    QTest::newRow("update") << "update" << 2 << int(SyncFolder::BidirectionalMode);
    QTest::newRow("create") << "create" << 1 << int(SyncFolder::BidirectionalMode);
    QTest::newRow("read") << "read" << 0 << int(SyncFolder::DownloadMode);
    // The comparison is case sensitive. "Update" is not "update", so it falls back to the most
    // restricted case, type 0 with download mode, as unknown text does.
    QTest::newRow("unknown text") << "Update" << 0 << int(SyncFolder::DownloadMode);
}

void TestSyncFolder::offeredShareConstructor()
{
    QFETCH(QString, access);
    QFETCH(int, favoriteType);
    QFETCH(int, mode);

    Utility::Favorite offer;
    offer.name = "Shared Stuff";
    offer.id = "77";
    offer.folderId = "5000";
    offer.access = access;
    offer.webShare.id = "ws-1";
    offer.webShare.name = "The share";
    offer.webShare.sharingUser.userName = "bob";

    SyncFolder folder(offer);
    QCOMPARE(folder.folderType(), 3);
    QVERIFY(!folder.isFavorite());
    QCOMPARE(folder.cloudPath(), QString("Favorites://Shared Stuff"));
    QCOMPARE(folder.name(), QString("Shared Stuff"));
    QVERIFY(folder.localPath().isEmpty());
    QVERIFY(folder.snapshot());
    QCOMPARE(folder.snapshot()->folderId(), QString("5000"));
    QCOMPARE(folder.favoriteId(), QString("77"));
    QCOMPARE(folder.webShareId(), QString("ws-1"));
    QCOMPARE(folder.webShareName(), QString("The share"));
    QCOMPARE(folder.sharingUsername(), QString("bob"));
    QCOMPARE(folder.favoriteType(), favoriteType);
    QCOMPARE(folder.folderMode(), mode);
    QCOMPARE(folder.favorite().folderId, QString("5000"));
}

// Sets nearly all properties away from their defaults first, so that a property the copy forgot
// would show up as a default value.
void TestSyncFolder::copyConstructor()
{
    // The owner is declared before its children on the stack. Locals are destroyed in reverse
    // order, so the children unregister themselves first; the other way round the owner would
    // delete objects that live on the stack.
    QObject owner;
    SyncFolder original("/home/u/orig", "vmos://Documents/Cloud name", &owner);
    original.setName("Other name");
    original.setFolderType(2);
    original.setFavoriteId("12");
    original.setFavoriteType(SyncFolder::UpdateFavorite);
    original.setSharingUsername("carol");
    original.setWebShareId("w");
    original.setFolderMode(SyncFolder::UploadMode);
    original.setFolderSyncMode(0);
    original.setInactivated(false);
    original.setEncrypted(true);
    original.setConfirmed(true);
    original.setConfigSource("laptop.xml");
    original.setOverwrite(true);
    original.setStatus(4);
    original.setLastSync(QDateTime(QDate(2024, 1, 1), QTime(1, 1, 1)));
    original.setId(9);
    original.snapshot()->setFolderId("600");

    SyncFolder copy(&original);
    QCOMPARE(copy.parent(), &owner);
    // The copy derives its name from the cloud path again, so the "Other name" set on the original
    // is lost.
    QCOMPARE(copy.name(), QString("Cloud name"));
    QCOMPARE(copy.localPath(), QString("/home/u/orig"));
    // A copy asks for a cache reset and has the id -1, so it does not pass for the stored original
    // with id 9. The cloud folder id in its snapshot is carried over.
    QVERIFY(copy.resetCacheRequested());
    QCOMPARE(copy.snapshot()->folderId(), QString("600"));
    QCOMPARE(copy.folderType(), 2);
    QVERIFY(copy.isFavorite());
    QCOMPARE(copy.favoriteId(), QString("12"));
    QCOMPARE(copy.favoriteType(), 2);
    QCOMPARE(copy.sharingUsername(), QString("carol"));
    QCOMPARE(copy.webShareId(), QString("w"));
    QCOMPARE(copy.folderMode(), int(SyncFolder::UploadMode));
    QVERIFY(copy.uploadMode() && !copy.downloadMode());
    QCOMPARE(copy.folderSyncMode(), 0);
    QVERIFY(!copy.isLiveSync());
    QVERIFY(!copy.isInactivated());
    QVERIFY(copy.isEncrypted() && copy.isConfirmed() && copy.overwrite());
    QCOMPARE(copy.configSource(), QString("laptop.xml"));
    QCOMPARE(copy.status(), 4);
    // That a synchronization has taken place is carried over separately from its time, so this is
    // true while lastSync() is null.
    QVERIFY(copy.hasSynchronized());
    QVERIFY(copy.lastSync().isNull());   // the time itself is not copied
    QCOMPARE(copy.id(), -1);
}

// A change is refused if the mode is already set, if the status is 1, 2 or 3, or if a favorite
// (type 2) with read access (0) would have to upload. A reset is requested when an accepted change
// leaves a one-way mode, as upload to both does. Going from both to one way needs none.
void TestSyncFolder::folderModes_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("folderType");
    QTest::addColumn<int>("favoriteType");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("reset");
    // The three digits are in the order upload, download, remove. Removing is on in bidirectional
    // mode only, so the values are "100", "010" and "111".
    QTest::addColumn<QString>("flags");   // upload, download, remove

    const int U = SyncFolder::UploadMode, D = SyncFolder::DownloadMode, B = SyncFolder::BidirectionalMode;
    QTest::newRow("upload to download") << U << D << 0 << 0 << 0 << true << true << "010";
    QTest::newRow("download to upload") << D << U << 0 << 0 << 0 << true << true << "100";
    QTest::newRow("download to both") << D << B << 0 << 0 << 0 << true << true << "111";
    QTest::newRow("upload to both") << U << B << 0 << 0 << 0 << true << true << "111";
    QTest::newRow("both to download") << B << D << 0 << 0 << 0 << true << false << "010";
    QTest::newRow("both to upload") << B << U << 0 << 0 << 0 << true << false << "100";
    QTest::newRow("same mode") << D << D << 0 << 0 << 0 << false << false << "010";
    QTest::newRow("queued") << B << D << 0 << 0 << 1 << false << false << "111";
    QTest::newRow("listing") << B << D << 0 << 0 << 2 << false << false << "111";
    QTest::newRow("transferring") << B << D << 0 << 0 << 3 << false << false << "111";
    QTest::newRow("done for now") << B << D << 0 << 0 << 4 << true << false << "010";
    QTest::newRow("read-only share to upload") << D << U << 2 << 0 << 0 << false << false << "010";
    QTest::newRow("read-only share to both") << D << B << 2 << 0 << 0 << false << false << "010";
    QTest::newRow("writable share to both") << D << B << 2 << 1 << 0 << true << true << "111";
    // The read-only rule applies to folder type 2. The same favorite type 0 on an offered share,
    // type 3, does not stop the change.
    QTest::newRow("offered read-only to both") << D << B << 3 << 0 << 0 << true << true << "111";
}

void TestSyncFolder::folderModes()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, folderType);
    QFETCH(int, favoriteType);
    QFETCH(int, status);
    QFETCH(bool, accepted);
    QFETCH(bool, reset);
    QFETCH(QString, flags);

    SyncFolder subject("/home/u/m", "vmos://Documents/m");
    // The start mode is set first, because the folder type, favorite type and status set
    // afterwards are the very things that can make setFolderMode() refuse.
    subject.setFolderMode(from);
    subject.setFolderType(folderType);
    subject.setFavoriteType(favoriteType);
    subject.setStatus(status);
    // Guards the setup: moving the favorite type from its initial -1 to 0 must not have changed
    // the mode, and going from the default bidirectional mode to a one-way mode must not have
    // requested a reset. Otherwise the checks below would prove nothing.
    QCOMPARE(subject.folderMode(), from);
    QVERIFY(!subject.resetCacheRequested());

    QCOMPARE(subject.setFolderMode(to), accepted);
    QCOMPARE(subject.folderMode(), accepted ? to : from);
    QCOMPARE(subject.resetCacheRequested(), reset);
    // The bools become ints, so the flags join into a string such as "010", and a failure shows
    // all three at once.
    const QString actualFlags = QString::number(subject.uploadMode()) + QString::number(subject.downloadMode())
                                + QString::number(subject.removeMode());
    QCOMPARE(actualFlags, flags);
}

// Losing write access, here a change from update (2) to read (0), forces the folder into download
// mode. After that a return to bidirectional mode is refused, as for other read-only favorites.
void TestSyncFolder::favoriteTypeForcesDownload()
{
    SyncFolder folder("/home/u/f", "Favorites://Team", "321", SyncFolder::UpdateFavorite);
    folder.setFavoriteType(SyncFolder::ReadFavorite);
    QCOMPARE(folder.folderMode(), int(SyncFolder::DownloadMode));
    QCOMPARE(folder.favoriteType(), 0);
    QVERIFY(!folder.setFolderMode(SyncFolder::BidirectionalMode));

    // The constructor does not apply this rule: a favorite created with read access stays
    // bidirectional. It is the change of type that forces the mode, not the type itself.
    SyncFolder readOnly("/home/u/g", "Favorites://Other", "322", SyncFolder::ReadFavorite);
    readOnly.setFavoriteType(SyncFolder::ReadFavorite);   // 0 to 0 forces nothing
    QCOMPARE(readOnly.folderMode(), int(SyncFolder::BidirectionalMode));
}

void TestSyncFolder::plainSetters()
{
    SyncFolder folder("/home/u/p", "vmos://Documents/p");
    // Activating a folder must also clear the abort mark on its snapshot, so the mark is set first
    // to make that effect visible.
    folder.snapshot()->abort();
    folder.setInactivated(false);
    QVERIFY(!folder.snapshot()->isAborted());
    QVERIFY(!folder.isInactivated());

    // Marking a folder as suggested also inactivates it. Taking the mark away does not, so a
    // folder activated in between stays active.
    folder.setSuggested(true);
    QVERIFY(folder.isSuggested() && folder.isInactivated());
    folder.setInactivated(false);
    folder.setSuggested(false);
    QVERIFY(!folder.isInactivated());

    QVERIFY(folder.setFolderType(1));
    // The setter returns whether anything changed, so the second call with the same type gives
    // false.
    QVERIFY(!folder.setFolderType(1));
    QVERIFY(folder.isQuorvelFolder());

    // Only sync mode 1, the default, counts as live sync among the values tried. Both 0 and 2 turn
    // it off.
    QVERIFY(folder.setFolderSyncMode(0));
    QVERIFY(!folder.isLiveSync());
    QVERIFY(folder.setFolderSyncMode(2));
    QVERIFY(!folder.isLiveSync());

    // The text is cut to whole seconds, not rounded: 23:59:59.500 stays 23:59:59 and does not roll
    // over into the next year. Setting the time also marks the snapshot as synchronized.
    folder.setLastSync(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 500)));
    QCOMPARE(folder.lastSyncString(), QString("2024-12-31 23:59:59"));
    QVERIFY(folder.snapshot()->hasSynchronized());
}

// The note goes before the last dot, so "archive.tar.gz" keeps only "gz" as its extension. Without
// a dot it goes at the end.
void TestSyncFolder::conflictNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("from");
    QTest::addColumn<QString>("expected");

    QTest::newRow("nested") << "docs/report.pdf" << "laptop" << true << "report (Conflicted from laptop T).pdf";
    QTest::newRow("two dots") << "archive.tar.gz" << "laptop" << true << "archive.tar (Conflicted from laptop T).gz";
    QTest::newRow("no extension") << "README" << "laptop" << true << "README (Conflicted from laptop T)";
    // A name that begins with a dot is kept whole and the note is appended, even though a second
    // dot follows.
    QTest::newRow("hidden") << ".x.txt" << "laptop" << true << ".x.txt (Conflicted from laptop T)";
    // The "by" form has two spaces between user and time, where the "from" form has one. The
    // comparison is exact, so the spaces count.
    QTest::newRow("by user") << "report.pdf" << "someuser" << false << "report (Conflicted by someuser  T).pdf";
    // A conflict copy goes into the file's own directory: the name never
    // keeps a directory part, also for a path that begins with "/".
    QTest::newRow("leading slash") << "/a/b.txt" << "pc" << true << "b (Conflicted from pc T).txt";
}

void TestSyncFolder::conflictNames()
{
    QFETCH(QString, path);
    QFETCH(QString, user);
    QFETCH(bool, from);
    QFETCH(QString, expected);

    // The times are taken on both sides of the call, which brackets the moment that conflictName()
    // put into the name.
    const QDateTime before = QDateTime::currentDateTime();
    const QString actual = SyncFolder::conflictName(path, user, from);
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY2(matchesWithTime(actual, expected, before, after), qPrintable(actual));
}

// The result is a bare file name without its directory, while the search is done in the directory
// of the given path. The number is put before the extension, or at the end if there is none.
void TestSyncFolder::availableNames()
{
    SyncFolder folder("/home/u/drop", "vmos://Documents/drop");
    Snapshot* local = folder.createLocalSnapshot();
    Snapshot* remote = folder.createRemoteSnapshot();
    for (Snapshot* snapshot : { local, remote }) {
        addPath(snapshot, "a/b.txt");
        addPath(snapshot, "a/b - 1.txt");
    }
    // "b - 1.txt" is in both snapshots and "b - 2.txt" in the remote one only, so the search goes
    // on to 3.
    addPath(remote, "a/b - 2.txt");     // taken on one side is taken
    QCOMPARE(folder.availableName("a/b.txt"), QString("b - 3.txt"));

    // The original name is treated differently from the numbered candidates: found in the local
    // snapshot alone, it is returned unchanged.
    addPath(local, "a/only-local.txt");
    QCOMPARE(folder.availableName("a/only-local.txt"), QString("only-local.txt"));
    addPath(local, "README");
    addPath(remote, "README");
    QCOMPARE(folder.availableName("README"), QString("README - 1"));
}

// Every kind of failure makes hasFailures() true, but the report lists only names that are too
// long. With an upload failure and a missing file it is still empty.
void TestSyncFolder::failureReport()
{
    SyncFolder folder("/home/u/r", "vmos://Documents/r");
    QVERIFY(!folder.hasFailures());
    // The expected warning has to be announced before the call that prints it. If the text never
    // appears, Qt Test fails the test, so this also checks the message, in which "r" is the
    // folder's name.
    QTest::ignoreMessage(QtWarningMsg, "AddFailure (r):  \"upload/failed.txt\"  | Reason:  1");
    folder.addFailure("upload/failed.txt", SyncPlanFailure::UploadFailed);
    folder.addFailure("missing.txt", SyncPlanFailure::FileNotFound);
    QVERIFY(folder.hasFailures());
    QCOMPARE(folder.failureReport(), QString());

    // Paths of more than 40 characters are shortened to the first 18, three dots and the last 22.
    // This path is 18 + 1 + 22 = 41 long, so just its slash is replaced and the result has 18 + 3
    // + 22 = 43 characters. The second path has exactly 40 and is kept.
    const QString longPath = "aaaaaaaaaaaaaaaaaa/bbbbbbbbbbbbbbbbbbbbbb";   // 41 characters
    QCOMPARE(longPath.size(), 41);
    folder.addFailure(longPath, SyncPlanFailure::NameTooLong);
    folder.addFailure("forty-characters/exactly-kept-as-it-is.x", SyncPlanFailure::NameTooLong);
    const QString report = folder.failureReport();
    QCOMPARE(report, QString("These files could not be uploaded due to too long filenames.\n"
                             "These files will continue giving errors every synchronization until you rename "
                             "or remove them locally.\n\n")
                         + longPath.left(18) + "..." + longPath.right(22) + "\n"
                         + "forty-characters/exactly-kept-as-it-is.x\n");
    QCOMPARE((longPath.left(18) + "..." + longPath.right(22)).size(), 43);

    // With false the list of failures is emptied and nothing else is asked for; the next test
    // covers true.
    folder.clearFailures(false);
    QVERIFY(!folder.hasFailures());
    QCOMPARE(folder.failureReport(), QString());
}

// With true the failed paths are also taken out of the folder's own snapshot and of both scan
// snapshots. The neighbour in the same directory must survive, which shows that single entries are
// removed and not the directory.
void TestSyncFolder::clearFailuresRemovesEntries()
{
    SyncFolder folder("/home/u/c", "vmos://Documents/c");
    Snapshot* local = folder.createLocalSnapshot();
    Snapshot* remote = folder.createRemoteSnapshot();
    for (Snapshot* snapshot : { folder.snapshot(), local, remote }) {
        addPath(snapshot, "d/bad.txt");
        addPath(snapshot, "d/good.txt");
    }
    folder.addFailure("d/bad.txt", SyncPlanFailure::NameTooLong);
    folder.clearFailures(true);
    for (Snapshot* snapshot : { folder.snapshot(), local, remote }) {
        QVERIFY(!snapshot->findEntry("d/bad.txt"));
        QVERIFY(snapshot->findEntry("d/good.txt"));
    }
}

// The keys in order of weight: folder type 1 first, suggestions last, active before inactive,
// lower type, higher sync mode, higher folder mode, then name. In the deciding rows the winner is
// worse on the lighter keys, mostly by the name "z" against "a", so a wrong order of keys would
// turn the result round.
void TestSyncFolder::sortOrder_data()
{
    // type, suggested, inactivated, method, mode, name
    QTest::addColumn<QVariantList>("a");
    QTest::addColumn<QVariantList>("b");
    QTest::addColumn<bool>("aFirst");
    QTest::addColumn<bool>("bFirst");

    auto f = [](int type, bool suggested, bool inactive, int method, int mode, const QString& name) {
        return QVariantList{ type, suggested, inactive, method, mode, name };
    };
    QTest::newRow("default folder first") << f(1, true, true, 0, 0, "z") << f(0, false, false, 1, 2, "a") << true << false;
    QTest::newRow("suggestion last") << f(0, false, true, 0, 0, "z") << f(0, true, true, 1, 2, "a") << true << false;
    QTest::newRow("active first") << f(2, false, false, 0, 0, "z") << f(0, false, true, 1, 2, "a") << true << false;
    QTest::newRow("lower type") << f(0, false, false, 0, 0, "z") << f(2, false, false, 1, 2, "a") << true << false;
    QTest::newRow("higher method") << f(0, false, false, 1, 0, "z") << f(0, false, false, 0, 2, "a") << true << false;
    QTest::newRow("higher mode") << f(0, false, false, 1, 2, "z") << f(0, false, false, 1, 1, "a") << true << false;
    QTest::newRow("name") << f(0, false, false, 1, 2, "Alpha") << f(0, false, false, 1, 2, "beta") << true << false;
    // Names that differ only in case rank as equal, so neither folder comes before the other.
    QTest::newRow("case only") << f(0, false, false, 1, 2, "Photos") << f(0, false, false, 1, 2, "photos") << false << false;
    QTest::newRow("two defaults") << f(1, false, false, 1, 2, "b") << f(1, false, false, 1, 2, "a") << false << true;
}

void TestSyncFolder::sortOrder()
{
    QFETCH(QVariantList, a);
    QFETCH(QVariantList, b);
    QFETCH(bool, aFirst);
    QFETCH(bool, bFirst);

    // Reads the list by position, so the indexes must follow the order in which the lambda f of
    // the data function packs its values.
    auto make = [](const QVariantList& v) {
        auto* folder = new SyncFolder("/home/u/" + v[5].toString(), "vmos://Documents/" + v[5].toString());
        folder->setFolderType(v[0].toInt());
        // This has to come before setInactivated(), because setSuggested(true) inactivates the
        // folder and would overwrite the value of the row.
        folder->setSuggested(v[1].toBool());
        folder->setInactivated(v[2].toBool());
        folder->setFolderSyncMode(v[3].toInt());
        folder->setFolderMode(v[4].toInt());
        return folder;
    };
    QScopedPointer<SyncFolder> first(make(a));
    QScopedPointer<SyncFolder> second(make(b));
    // Both directions are checked, and a folder against itself, because sorting needs a strict
    // order: two folders may never each come before the other, nor one before itself.
    QCOMPARE(first->lessThan(second.data()), aFirst);
    QCOMPARE(second->lessThan(first.data()), bFirst);
    QVERIFY(!first->lessThan(first.data()));
}

void TestSyncFolder::cloudFolderName_data()
{
    QTest::addColumn<QString>("cloudPath");
    QTest::addColumn<QString>("expected");
    QTest::newRow("drive path") << "vmos://Documents/Old" << "vmos://Documents/New";
    QTest::newRow("favourite") << "Favorites://Old" << "Favorites://New";
    QTest::newRow("trailing slash") << "vmos://Documents/Old/" << "vmos://Documents/Old/New";
    QTest::newRow("no slash") << "Old" << "New";
}

void TestSyncFolder::cloudFolderName()
{
    QFETCH(QString, cloudPath);
    QFETCH(QString, expected);
    SyncFolder folder("/home/u/n", cloudPath);
    // The name is remembered because it must not follow the cloud path: it is derived at
    // construction and stays as it is when the cloud folder is renamed.
    const QString name = folder.name();
    folder.setCloudFolderName("New");
    QCOMPARE(folder.cloudPath(), expected);
    QCOMPARE(folder.name(), name);
}

// The two scan snapshots keep their location in different places: the local one in path(), the
// remote one in the path of its root entry, with path() left empty.
void TestSyncFolder::scanSnapshots()
{
    SyncFolder folder("/home/u/scan", "vmos://Documents/scan");
    Snapshot* local = folder.createLocalSnapshot();
    QCOMPARE(local, folder.localSnapshot());
    QCOMPARE(local->path(), QString("/home/u/scan"));
    QCOMPARE(local->rootEntry()->name(), QString("scan"));
    Snapshot* remote = folder.createRemoteSnapshot();
    QCOMPARE(remote->rootEntry()->path(), QString("vmos://Documents/scan"));
    QCOMPARE(remote->rootEntry()->name(), QString("scan"));
    QVERIFY(remote->path().isEmpty());

    // Aborting marks the folder's own snapshot and the local scan, but leaves the remote snapshot
    // alone.
    folder.abortScans();
    QVERIFY(folder.snapshot()->isAborted());
    QVERIFY(local->isAborted());
    QVERIFY(!remote->isAborted());

    // Without a local side neither scan snapshot can be created, and both calls return null.
    // abortScans() must then cope with a folder that has no snapshots at all.
    SyncFolder noLocalSide("Unknown", "vmos://Documents/u");
    QVERIFY(!noLocalSide.createLocalSnapshot());
    QVERIFY(!noLocalSide.createRemoteSnapshot());
    noLocalSide.abortScans();
}

namespace {

CloudFolder* cloudChild(CloudFolder* parent, const QString& name, const QString& id)
{
    auto* child = new CloudFolder("vmos", name, id, false);
    child->setParentFolder(parent);
    parent->addChildFolder(child);
    return child;
}

// Null entries are written as "null", so the end of a walk can be compared along with its order.
QString names(const QList<CloudFolder*>& folders)
{
    QStringList list;
    for (CloudFolder* folder : folders)
        list << (folder ? folder->name() : QString("null"));
    return list.join(",");
}

} // namespace

// The part before "://" is matched with the sysname of a drive from the login response. "vmos"
// without a scheme finds the home drive too, and a name that is not in the response finds none.
void TestSyncFolder::cloudDriveBySchemeOfCloudPath_data()
{
    QTest::addColumn<QString>("cloudPath");
    QTest::addColumn<QString>("driveId");
    QTest::newRow("home drive") << "vmos://Documents/Pictures" << "D-HOME";
    QTest::newRow("favourites") << "Favorites://Holiday" << "D-FAV";
    QTest::newRow("no scheme") << "vmos" << "D-HOME";
    QTest::newRow("unknown drive") << "lib://Devices" << "";
}

void TestSyncFolder::cloudDriveBySchemeOfCloudPath()
{
    QFETCH(QString, cloudPath);
    QFETCH(QString, driveId);
    // The profile is a singleton, so drives read earlier in the process would still be there. A
    // failed QCOMPARE returns at once and skips the clear() at the end, which makes this first one
    // necessary.
    CloudProfile::instance()->clear();
    CloudProfile::instance()->readLoginResponse(
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<vlm:loginResponse xmlns:vlm=\"urn:quorvel:vlm\"><userid>7</userid><drives>"
        "<drive><driveId>D-HOME</driveId><sysname>vmos</sysname><system>home</system></drive>"
        "<drive><driveId>D-FAV</driveId><sysname>Favorites</sysname></drive>"
        "</drives></vlm:loginResponse></soap:Body></soap:Envelope>");
    SyncFolder folder("/home/u/d", cloudPath);
    CloudDrive* drive = folder.cloudDrive();
    // A missing drive is turned into an empty string, which matches the empty id of the "unknown
    // drive" row without touching a null pointer.
    QCOMPARE(drive ? drive->id() : QString(), driveId);
    CloudProfile::instance()->clear();
}

// Each call moves the cursor on by one folder: to the first child if there is one, otherwise to
// the next waiting folder. From A it goes to A1 before B, and null marks the end.
void TestSyncFolder::remoteCursorWalksDepthFirst()
{
    SyncFolder folder("/home/u/w", "vmos://Documents/w");
    folder.snapshot()->setFolderId("1");
    auto* root = new CloudFolder("vmos", "w", "1", false);
    CloudFolder* a = cloudChild(root, "A", "2");
    cloudChild(root, "B", "3");
    cloudChild(a, "A1", "4");
    QVERIFY(!folder.nextRemoteFolder());   // nothing current yet

    folder.setCurrentRemoteFolder(root);
    QVERIFY(folder.isFetching());
    // The root counts as fetched as soon as it is set. A, A1 and B bring the total to 4, and the
    // final null adds nothing.
    QCOMPARE(folder.fetchedFolders(), qint64(1));
    QList<CloudFolder*> walk;
    for (int i = 0; i < 4; ++i)
        walk << folder.nextRemoteFolder();
    QCOMPARE(names(walk), QString("A,A1,B,null"));
    QVERIFY(!folder.isFetching());
    QCOMPARE(folder.fetchedFolders(), qint64(4));

    folder.clearRemoteFolders();   // frees the whole tree (checked under the sanitizer)
    QVERIFY(!folder.currentRemoteFolder());
    QVERIFY(!folder.nextRemoteFolder());
}

// Removed folders are passed over both as first child and while waiting in the queue, but they are
// handled differently. "gone" is deleted from the tree, whereas "queued-gone" is skipped and
// remains, so root keeps B, "queued-gone" and D.
void TestSyncFolder::remoteCursorSkipsRemovedFolders()
{
    SyncFolder folder("/home/u/w", "vmos://Documents/w");
    auto* root = new CloudFolder("vmos", "w", "1", false);
    cloudChild(root, "gone", "2")->setRemoved(true);
    cloudChild(root, "B", "3");
    cloudChild(root, "queued-gone", "4")->setRemoved(true);
    cloudChild(root, "D", "5");
    folder.setCurrentRemoteFolder(root);

    QList<CloudFolder*> walk;
    for (int i = 0; i < 3; ++i)
        walk << folder.nextRemoteFolder();
    QCOMPARE(names(walk), QString("B,D,null"));
    QCOMPARE(root->childFolderCount(), 3);   // the removed first child was taken out and deleted
}

// If a listing fails, the cursor steps back to the previous folder so that the step can be
// repeated. Only one step is remembered, and stepping back uses it up.
void TestSyncFolder::remoteCursorResetsAfterFailure()
{
    SyncFolder folder("/home/u/w", "vmos://Documents/w");
    folder.snapshot()->setFolderId("1");
    auto* root = new CloudFolder("vmos", "w", "1", false);
    CloudFolder* a = cloudChild(root, "A", "2");
    cloudChild(root, "B", "3");
    cloudChild(a, "A1", "4");
    cloudChild(a, "A2", "5");
    folder.setCurrentRemoteFolder(root);

    QCOMPARE(folder.nextRemoteFolder()->name(), QString("A"));
    // From A the first child is visited at once and the others join the end of the queue, behind
    // B. That is why B comes before A2 below, although A2 is a child of A.
    QCOMPARE(folder.nextRemoteFolder()->name(), QString("A1"));   // queue: B, A2
    QTest::ignoreMessage(QtWarningMsg, "resetToPreviousRemoteFolder: Not Root-> \"vmos://w/A\" : \"2\"");
    folder.resetToPreviousRemoteFolder();                          // A's listing failed
    QCOMPARE(folder.currentRemoteFolder(), a);
    QVERIFY(!folder.previousRemoteFolder());
    QVERIFY(!folder.isFetching());
    // A1 is handed out again after the step back, and the queue goes on with B and then A2 as
    // before.
    QCOMPARE(folder.nextRemoteFolder()->name(), QString("A1"));
    QCOMPARE(folder.nextRemoteFolder()->name(), QString("B"));
    QCOMPARE(folder.nextRemoteFolder()->name(), QString("A2"));

    // Back at the root: the fetching flag says so.
    SyncFolder other("/home/u/x", "vmos://Documents/x");
    other.snapshot()->setFolderId("10");
    auto* top = new CloudFolder("vmos", "x", "10", false);
    cloudChild(top, "C", "11");
    other.setCurrentRemoteFolder(top);
    other.nextRemoteFolder();
    QTest::ignoreMessage(QtWarningMsg, "resetToPreviousRemoteFolder: Is Root-> \"vmos://x\" : \"10\"");
    other.resetToPreviousRemoteFolder();
    QCOMPARE(other.currentRemoteFolder(), top);
    QVERIFY(other.isFetching());
    // No previous folder while at the root: the walk is dropped.
    QTest::ignoreMessage(QtWarningMsg, "resetToPreviousRemoteFolder: previous == 0 && is Root");
    // The step back above used up the remembered folder, so a second one has nowhere to go. The
    // current folder becomes null and the walk has to be started anew.
    other.resetToPreviousRemoteFolder();
    QVERIFY(!other.currentRemoteFolder());
}

// Below a folder the disk will not let the client read nothing is listed;
// the folder's own level is, and so is everything beside it. A noted root
// leaves only the root's own level.
void TestSyncFolder::remoteCursorStaysAboveUnreadableFolders()
{
    struct Case {
        const char* unreadable;
        const char* walk;
    };
    // Unreadable paths are relative to the root and leave out its name, so "A/A1" means A1 below
    // A. In the first row A is still handed out, but A1, A2 and A11 are not. In the second, only
    // A11 is missing.
    const Case cases[] = {
        {"A", "A,B,B1,null"},
        {"A/A1", "A,A1,B,B1,A2,null"},
        {"Ab", "A,A1,A11,B,B1,A2,null"},   // a sibling with the same start is not inside
        {"", "null"},
    };
    for (const Case& c : cases) {
        SyncFolder folder("/home/u/w", "vmos://Documents/w");
        folder.snapshot()->setFolderId("1");
        auto* root = new CloudFolder("vmos", "w", "1", false);
        CloudFolder* a = cloudChild(root, "A", "2");
        CloudFolder* b = cloudChild(root, "B", "3");
        CloudFolder* a1 = cloudChild(a, "A1", "4");
        cloudChild(a, "A2", "5");
        cloudChild(a1, "A11", "6");
        cloudChild(b, "B1", "7");
        // note() must report success, since otherwise the walk would run without the restriction
        // and the comparison would mislead.
        QVERIFY(folder.unreadable().note(QLatin1String(c.unreadable)));
        folder.setCurrentRemoteFolder(root);
        QList<CloudFolder*> walk;
        // The longest expected walk has seven entries including the null. The limit of ten ends a
        // cursor that never reaches null, which then shows up as a failed comparison and not as a
        // hang.
        do
            walk << folder.nextRemoteFolder();
        while (walk.last() && walk.size() < 10);
        QCOMPARE(names(walk), QString(c.walk));
        // A new tree is built for each case, so this one is freed before the next round.
        folder.clearRemoteFolders();
    }
}

QTEST_GUILESS_MAIN(TestSyncFolder)
#include "tst_syncfolder.moc"
