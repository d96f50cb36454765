/*
 * Checks that sync folders, and the favourite data tied to them, survive the trip into the local
 * SQLite database and back. Before a test runs, init() asks for a fresh database. A test then
 * builds SyncFolder objects in memory and writes them through their own methods or directly
 * through SyncFolderDBFacade. The outcome is read in two ways: column() and rows() query the
 * tables with plain SQL, while loadAll() rebuilds objects through the facade, so a wrong write can
 * be told from a wrong read. runSyncFolderStorageTests() is the entry point that runs the class.
 */
#include "dbtest.h"
#include "tests.h"

#include "records/localdb/databaseutility.h"
#include "records/localdb/facades/syncfolderdbfacade.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QScopedPointer>
#include <QSqlRecord>
#include <QThread>

using namespace DbTest;

namespace {

// Both times are whole seconds. The tables hold times as text such as 2024-04-05 06:07:08, so
// milliseconds here could not be expected to come back.
const QDateTime lastRun(QDate(2024, 4, 5), QTime(6, 7, 8));
const QDateTime created(QDate(2023, 1, 2), QTime(3, 4, 5));

// The caller owns the returned folders and has to delete them. "42" is the account under which the
// folders inserted with insertIntoDB() are expected to appear.
QList<SyncFolder*> loadAll(const QString& owner = "42")
{
    return SyncFolderDBFacade::getAllSFInSFTable(owner);
}

// The name goes into the statement unquoted, as a column: column(5, "name") runs SELECT name FROM
// syncfolder_table WHERE id = 5.
QVariant column(int id, const QString& name)
{
    return scalar("SELECT " + name + " FROM syncfolder_table WHERE id = " + QString::number(id));
}

// The default condition "1" is true for any row, so without a second argument the whole table is
// counted. The condition is raw SQL: an apostrophe inside a text has to be doubled, as in
// 'owner''1'.
int rows(const QString& table, const QString& where = "1")
{
    return scalar("SELECT count(*) FROM " + table + " WHERE " + where).toInt();
}

// Builds a followed share in memory only; the caller owns it and decides when it is inserted. The
// web share id is derived from the favourite id, so "900" gives "ws-900" and two favourites can be
// told apart. The apostrophe in the user name makes each insert of such a folder a quoting test as
// well.
SyncFolder* favorite(const QString& localPath, const QString& name, const QString& favoriteId, int type)
{
    auto* folder = new SyncFolder(localPath, "Favorites://" + name, favoriteId,
                                  SyncFolder::FavoriteType(type));
    folder->setSharingUsername("owner'1");
    folder->setWebShareId("ws-" + favoriteId);
    return folder;
}

} // namespace

class TestSyncFolderStorage : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void foldersRoundTrip_data();
    void foldersRoundTrip();
    void favoriteRoundTrip();
    void insertIsSkippedOrRefused();
    void rowIdsAreNeverReused();
    void updateSettersWriteOneColumn_data();
    void updateSettersWriteOneColumn();
    void setterOnFolderWithoutRowInserts();
    void refusedModeWritesNothing();
    void favoriteSettersMatchOneRow();
    void fullUpdate();
    void fullUpdateMovingToAnotherPathAfterLostRow();
    void deleteCascadesFavoriteRow();
    void loadIsPerOwnerAndSorted();
    void offeredShareTakesStoredSettings();
    void rowConverterDefaults();
    void twoThreadsInsertFolders();
    void rowIdIsTheInsertedRowsEvenWhenAnotherFollows();
};

// Qt Test calls this before each test function and again before each data row, which is why a test
// may expect exactly one row after one insert. If it fails, the test function is not run.
void TestSyncFolderStorage::init()
{
    QVERIFY(freshDatabase());
}

// The values after << must follow the order of the columns added above them. Several names are
// picked to break careless statement building: quotes end an SQL text early, "100%1" would be
// altered by a later QString::arg(), and "owner" is also a column of the table.
void TestSyncFolderStorage::foldersRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("synced");

    QTest::newRow("ordinary") << "Pictures" << 0 << 2 << 1 << true;
    QTest::newRow("default folder") << "Quorvel" << 1 << 1 << 0 << false;
    QTest::newRow("apostrophe") << "O'Brien" << 0 << 0 << 1 << true;
    QTest::newRow("quotes") << "a'b\"c" << 0 << 1 << 0 << false;
    QTest::newRow("placeholder") << "100%1" << 0 << 2 << 0 << true;
    QTest::newRow("column name") << "owner" << 0 << 2 << 1 << false;
    QTest::newRow("entity") << "a&amp;b" << 0 << 2 << 1 << true;
    QTest::newRow("unicode") << QString::fromUtf8("Фото 写真 🎉") << 0 << 2 << 1 << true;
    QTest::newRow("long name") << QString(80, 'x') << 0 << 2 << 1 << true;
}

void TestSyncFolderStorage::foldersRoundTrip()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(int, mode);
    QFETCH(int, method);
    QFETCH(bool, synced);

    SyncFolder folder("/home/u/" + name, "vmos://Documents/" + name);
    // A true result is demanded only for types other than 0; for 0 the row passes whatever the
    // call returns.
    QVERIFY(folder.setFolderType(type) || type == 0);
    folder.setFolderMode(mode);
    folder.setFolderSyncMode(method);
    folder.setEncrypted(true);
    folder.setInactivated(false);
    folder.snapshot()->setFolderId("777");
    folder.snapshot()->setCreated(created);
    if (synced)
        folder.setLastSync(lastRun);
    folder.insertIntoDB();
    QVERIFY(folder.id() > 0);
    // The insert leaves last_run NULL for a folder that has not synchronised yet. The full update
    // writes an empty text instead, see fullUpdate().
    QCOMPARE(column(folder.id(), "last_run").isNull(), !synced);

    const QList<SyncFolder*> loaded = loadAll();
    // The size has to be checked before first(), which must not be called on an empty list;
    // QCOMPARE leaves the function when it fails.
    QCOMPARE(loaded.size(), 1);
    QScopedPointer<SyncFolder> back(loaded.first());
    QCOMPARE(back->id(), folder.id());
    QCOMPARE(back->name(), name);
    QCOMPARE(back->localPath(), folder.localPath());
    QCOMPARE(back->cloudPath(), folder.cloudPath());
    QCOMPARE(back->folderType(), type);
    QCOMPARE(back->folderMode(), mode);
    QCOMPARE(back->folderSyncMode(), method);
    // Live sync is not a value of its own here: it has to follow from the sync method, true for 1
    // and false for 0.
    QCOMPARE(back->isLiveSync(), method == 1);
    QCOMPARE(back->isEncrypted(), true);
    QCOMPARE(back->isInactivated(), false);
    QCOMPARE(back->isConfirmed(), true);
    QCOMPARE(back->snapshot()->folderId(), QString("777"));
    QCOMPARE(back->snapshot()->created(), created);
    QCOMPARE(back->hasSynchronized(), synced);
    QCOMPARE(back->lastSyncString(), synced ? QString("2024-04-05 06:07:08") : QString());
    // -1 marks a folder that is not a followed share and so has no favourite type.
    QCOMPARE(back->favoriteType(), -1);

    // Written again through the one-column setter, still read back unchanged.
    QVERIFY(SyncFolderDBFacade::updateSFName(folder.id(), name));
    QCOMPARE(column(folder.id(), "name").toString(), name);
}

void TestSyncFolderStorage::favoriteRoundTrip()
{
    QScopedPointer<SyncFolder> folder(favorite("/home/u/Shared", "Holiday's", "900", 2));
    folder->insertIntoDB();
    QVERIFY(folder->id() > 0);
    // All conditions sit in one WHERE clause, so a count of 1 proves that the values are in the
    // same row and tied to this folder's id. Only the sharing user name was set, yet
    // sharing_user_id is expected to hold the same text.
    QCOMPARE(rows("favorite_table", "syncfolder_id = " + QString::number(folder->id())
                                        + " AND favorite_id = 900 AND favorite_type = 2 "
                                          "AND sharing_username = 'owner''1' AND sharing_user_id = 'owner''1' "
                                          "AND webshare_id = 'ws-900'"),
             1);

    const QList<SyncFolder*> loaded = loadAll();
    QCOMPARE(loaded.size(), 1);
    QScopedPointer<SyncFolder> back(loaded.first());
    QVERIFY(back->isFavorite());
    QCOMPARE(back->cloudPath(), QString("Favorites://Holiday's"));
    QCOMPARE(back->favoriteId(), QString("900"));
    QCOMPARE(back->favoriteType(), 2);
    QCOMPARE(back->sharingUsername(), QString("owner'1"));
    QCOMPARE(back->webShareId(), QString("ws-900"));

    // A favourite row that went missing leaves the folder listed with empty data.
    QVERIFY(exec("DELETE FROM favorite_table"));
    const QList<SyncFolder*> again = loadAll();
    QCOMPARE(again.size(), 1);
    QScopedPointer<SyncFolder> bare(again.first());
    QVERIFY(bare->favoriteId().isEmpty());
}

// Collects the folders that must not reach the tables. Most are tried through more than one route,
// because the one-column setters and the full update can insert a missing row and need the same
// guard as insertIntoDB(). The facade reports a refusal by returning false.
void TestSyncFolderStorage::insertIsSkippedOrRefused()
{
    SyncFolder noLocalSide(QString(), "vmos://Documents/x");
    noLocalSide.insertIntoDB();
    // A setter on a folder without a row normally inserts it, so this is a second attempt to store
    // a folder that has no local path. The id staying -1 shows that neither attempt did.
    noLocalSide.updateInactivated(false);
    QCOMPARE(noLocalSide.id(), -1);

    QScopedPointer<SyncFolder> noFavoriteId(favorite("/home/u/f", "f", QString(), 0));
    noFavoriteId->insertIntoDB();
    QVERIFY(!SyncFolderDBFacade::insertSFInSFTable(noFavoriteId.data(), "42"));

    SyncFolder suggested("/home/u/s", "vmos://Documents/s");
    suggested.setSuggested(true);
    suggested.insertIntoDB();
    suggested.updateInDB(QString());

    // An offer without a stored counterpart becomes a folder of type 3. Giving it a local path is
    // not enough to make it storable; the type alone must keep it out.
    Utility::Favorite offer;
    offer.name = "offered";
    offer.id = "55";
    SyncFolder offered(offer);
    QCOMPARE(offered.folderType(), 3);
    offered.setLocalPath("/home/u/offered");
    offered.insertIntoDB();
    offered.updateInactivated(false);
    QVERIFY(!SyncFolderDBFacade::insertSFInSFTable(&offered, "42"));

    // The path and cloud path are fine here; only the owner is wrong, since no account 99 was
    // added. The id must stay -1, or the folder would seem to have a row.
    SyncFolder unknownOwner("/home/u/o", "vmos://Documents/o");
    QVERIFY(!SyncFolderDBFacade::insertSFInSFTable(&unknownOwner, "99"));
    QCOMPARE(unknownOwner.id(), -1);

    // One check for all the folders above: none of them may have left a row, not even a favourite
    // row without its folder.
    QCOMPARE(rows("syncfolder_table"), 0);
    QCOMPARE(rows("favorite_table"), 0);

    SyncFolder once("/home/u/once", "vmos://Documents/once");
    once.insertIntoDB();
    const int id = once.id();
    // A folder that already has a row is refused a second insert, and it must keep the id of the
    // first one, since later updates depend on that id.
    QVERIFY(!SyncFolderDBFacade::insertSFInSFTable(&once, "42"));
    QCOMPARE(once.id(), id);
    QCOMPARE(rows("syncfolder_table"), 1);
}

// SQLite by default gives a new row the highest id in use plus one. With ids 1 and 2 and the
// second row deleted, the third folder would then get 2 again, and anything still holding the old
// id would point at the wrong folder. The test demands an id above 2.
void TestSyncFolderStorage::rowIdsAreNeverReused()
{
    SyncFolder first("/home/u/1", "vmos://Documents/1");
    SyncFolder second("/home/u/2", "vmos://Documents/2");
    SyncFolder third("/home/u/3", "vmos://Documents/3");
    first.insertIntoDB();
    second.insertIntoDB();
    // Copied before the delete, so that the last comparison does not depend on what id() returns
    // for a deleted folder.
    const int secondId = second.id();
    QVERIFY(secondId > first.id());
    second.deleteFromDB();
    QVERIFY(!SyncFolderDBFacade::deleteSFInSFTable(-1));
    third.insertIntoDB();
    QVERIFY(third.id() > secondId);
}

// The number selects the case in the switch of the test function, so both lists must be changed
// together. The last value is the text expected in the column, and it differs from what the folder
// is inserted with; otherwise a setter that does nothing would pass. Flags are stored as the words
// true and false.
void TestSyncFolderStorage::updateSettersWriteOneColumn_data()
{
    QTest::addColumn<int>("setter");
    QTest::addColumn<QString>("columnName");
    QTest::addColumn<QString>("stored");

    QTest::newRow("name") << 0 << "name" << "it's %1";
    QTest::newRow("local path") << 1 << "local_path" << "/home/u/moved'here";
    QTest::newRow("cloud path") << 2 << "cloud_path" << "vmos://Documents/Other";
    QTest::newRow("inactivated") << 3 << "inactivated" << "true";
    QTest::newRow("folder mode") << 4 << "folder_mode" << "1";
    QTest::newRow("sync method") << 5 << "folder_method" << "0";
    QTest::newRow("folder type") << 6 << "folder_type" << "1";
    QTest::newRow("encrypted") << 7 << "encrypted" << "false";
    QTest::newRow("created") << 8 << "created" << "2022-12-31 23:59:58";
    QTest::newRow("folder id") << 9 << "folder_id" << "31337";
}

void TestSyncFolderStorage::updateSettersWriteOneColumn()
{
    QFETCH(int, setter);
    QFETCH(QString, columnName);
    QFETCH(QString, stored);

    SyncFolder folder("/home/u/Docs", "vmos://Documents/Docs");
    folder.setInactivated(false);
    folder.setEncrypted(true);
    folder.insertIntoDB();
    // Copies the whole row before the change. The record keeps its own values, so the query can
    // end with the lambda and is no longer open on the table when the setter writes.
    const QSqlRecord before = [&] {
        QSqlQuery q(sqManager::database());
        q.exec("SELECT * FROM syncfolder_table");
        q.next();
        return q.record();
    }();

    switch (setter) {
    case 0: folder.updateName(stored); break;
    case 1: folder.updateLocalPath(stored); break;
    case 2: folder.updateCloudPath(stored); break;
    case 3: folder.updateInactivated(true); break;
    case 4: folder.updateFolderMode(1); break;
    case 5: folder.updateFolderSyncMode(0); break;
    case 6: folder.updateFolderType(1); break;
    case 7: folder.updateEncrypted(false, true); break;
    case 8: folder.updateCreated(QDateTime::fromString(stored, "yyyy-MM-dd hh:mm:ss")); break;
    case 9: folder.updateFolderId(stored); break;
    }

    QSqlQuery after(sqManager::database());
    QVERIFY(after.exec("SELECT * FROM syncfolder_table"));
    QVERIFY(after.next());
    // Walks over the columns of the table itself instead of a fixed list, so a column added later
    // is checked too. The changed column is compared as text, which lets "1" match a number; the
    // others must equal the earlier value exactly.
    for (int i = 0; i < before.count(); ++i) {
        const QString name = before.fieldName(i);
        if (name == columnName)
            QCOMPARE(after.record().value(name).toString(), stored);
        else
            QCOMPARE(after.record().value(name), before.value(name));
    }
    // A second row would mean that the setter inserted the folder again instead of updating it.
    QVERIFY(!after.next());
    if (setter == 2)
        QCOMPARE(folder.name(), QString("Other"));   // in memory only; the column keeps the old name
}

void TestSyncFolderStorage::setterOnFolderWithoutRowInserts()
{
    SyncFolder folder("/home/u/New", "vmos://Documents/New");
    QCOMPARE(folder.id(), -1);
    // With id -1 there is no row to update, so the setter has to insert the whole folder,
    // including the value just set.
    folder.updateInactivated(false);
    QVERIFY(folder.id() > 0);
    QCOMPARE(column(folder.id(), "inactivated").toString(), QString("false"));

    // A row lost behind the folder's back is written again as a whole.
    QVERIFY(exec("DELETE FROM syncfolder_table"));
    // The object still holds its old positive id here, so the id alone cannot tell that the row is
    // gone. Looking for the local path as well as the method shows that more than the one column
    // was written.
    folder.updateFolderSyncMode(0);
    QCOMPARE(rows("syncfolder_table", "folder_method = 0 AND local_path = '/home/u/New'"), 1);
}

void TestSyncFolderStorage::refusedModeWritesNothing()
{
    // Favourite type 0 is a read-only share, for which download is the mode that gets accepted.
    QScopedPointer<SyncFolder> readOnly(favorite("/home/u/ro", "ro", "901", 0));
    QVERIFY(readOnly->setFolderMode(SyncFolder::DownloadMode));
    readOnly->insertIntoDB();
    readOnly->updateFolderMode(SyncFolder::UploadMode);
    readOnly->updateFolderMode(SyncFolder::BidirectionalMode);
    // Object and column are both checked, since a refusal that changed only one of them would
    // leave the two disagreeing.
    QCOMPARE(readOnly->folderMode(), int(SyncFolder::DownloadMode));
    QCOMPARE(column(readOnly->id(), "folder_mode").toInt(), 1);

    SyncFolder busy("/home/u/busy", "vmos://Documents/busy");
    busy.insertIntoDB();
    // While the status is 2, a change of mode has to be refused for an ordinary folder too, so the
    // mode it was inserted with, 2 for both directions, remains.
    busy.setStatus(2);
    busy.updateFolderMode(SyncFolder::UploadMode);
    QCOMPARE(busy.folderMode(), int(SyncFolder::BidirectionalMode));
    QCOMPARE(column(busy.id(), "folder_mode").toInt(), 2);
}

void TestSyncFolderStorage::favoriteSettersMatchOneRow()
{
    QScopedPointer<SyncFolder> one(favorite("/home/u/one", "one", "901", 1));
    QScopedPointer<SyncFolder> two(favorite("/home/u/two", "two", "902", 1));
    one->insertIntoDB();
    two->insertIntoDB();

    // The facade needs the favourite id and the folder's row id to belong together. 902 is the
    // favourite of the second folder, so pairing it with the first folder's id matches no row and
    // must return false. The next call crosses them the other way, and the third uses a folder id
    // that has no row.
    QVERIFY(!SyncFolderDBFacade::updateFavWebshareId("902", "nope", one->id()));
    QVERIFY(!SyncFolderDBFacade::updateFavSharingUsername("901", "nope", two->id()));
    QVERIFY(!SyncFolderDBFacade::updateFavFavoriteId(12345, "903"));
    QCOMPARE(rows("favorite_table", "webshare_id = 'nope' OR sharing_username = 'nope' OR favorite_id = 903"), 0);

    one->updateWebShareId("ws'new");
    one->updateSharingUsername("O'Brien");
    one->updateFavoriteType(0);   // a writable share turning read-only goes to download mode
    QCOMPARE(one->folderMode(), int(SyncFolder::DownloadMode));
    // Changed last, so the setters above still work on a row that carries 901. The query below
    // then finds their results under 911.
    one->updateFavoriteId("911");
    QCOMPARE(rows("favorite_table", "favorite_id = 911 AND webshare_id = 'ws''new' "
                                    "AND sharing_username = 'O''Brien' AND favorite_type = 0"),
             1);
    // The second favourite must still hold the values it was inserted with, which shows that the
    // setters did not reach beyond their own row.
    QCOMPARE(rows("favorite_table", "favorite_id = 902 AND webshare_id = 'ws-902' "
                                    "AND sharing_username = 'owner''1' AND favorite_type = 1"),
             1);

    // Only followed shares write favourite data.
    SyncFolder plain("/home/u/plain", "vmos://Documents/plain");
    plain.insertIntoDB();
    plain.updateWebShareId("x");
    // The refusal covers the object as well: the web share id must not change in memory when it is
    // not stored.
    QVERIFY(plain.webShareId().isEmpty());
}

void TestSyncFolderStorage::fullUpdate()
{
    QScopedPointer<SyncFolder> folder(favorite("/home/u/fav", "fav", "905", 2));
    folder->insertIntoDB();
    // These three setters change the object only. updateInDB() then has to write all of it in one
    // go, the favourite type into its own table, and take over the new local path from its
    // argument.
    folder->setName("renamed");
    folder->setLastSync(lastRun);
    folder->setFavoriteType(1);
    folder->updateInDB("/home/u/elsewhere");
    QCOMPARE(folder->localPath(), QString("/home/u/elsewhere"));
    QCOMPARE(rows("syncfolder_table", "name = 'renamed' AND local_path = '/home/u/elsewhere' "
                                      "AND last_run = '2024-04-05 06:07:08'"),
             1);
    QCOMPARE(rows("favorite_table", "favorite_type = 1"), 1);

    // A folder that never synchronised gets an empty text, and still reads
    // back as never synchronised.
    SyncFolder fresh("/home/u/fresh", "vmos://Documents/fresh");
    fresh.insertIntoDB();
    QVERIFY(column(fresh.id(), "last_run").isNull());
    fresh.updateInDB(QString());
    QCOMPARE(column(fresh.id(), "last_run").toString(), QString(""));
    // The table holds the favourite as well, so the fresh folder is picked out by its id; each
    // loaded folder is deleted by hand.
    for (SyncFolder* loaded : loadAll()) {
        if (loaded->id() == fresh.id())
            QVERIFY(!loaded->hasSynchronized());
        delete loaded;
    }

    // Out-of-range values fail the checks and change nothing.
    fresh.setFolderSyncMode(7);
    QVERIFY(!SyncFolderDBFacade::updateSFInSFTable(&fresh, QString()));
    QCOMPARE(column(fresh.id(), "folder_method").toInt(), 1);
    QVERIFY(!SyncFolderDBFacade::updateSFCreated(fresh.id(), QDateTime()));
    QVERIFY(!SyncFolderDBFacade::updateSFFolderType(fresh.id(), -1));
}

// Combines two cases: the row is gone, so the full update must insert instead, and the path
// changes in the same call. The inserted row has to carry the new path, and the final count rules
// out an extra row with the old one.
void TestSyncFolderStorage::fullUpdateMovingToAnotherPathAfterLostRow()
{
    SyncFolder folder("/home/u/old", "vmos://Documents/f");
    folder.insertIntoDB();
    QVERIFY(exec("DELETE FROM syncfolder_table"));
    folder.updateInDB("/home/u/new");
    QCOMPARE(folder.localPath(), QString("/home/u/new"));
    QCOMPARE(rows("syncfolder_table", "local_path = '/home/u/new'"), 1);
    QCOMPARE(rows("syncfolder_table"), 1);
}

void TestSyncFolderStorage::deleteCascadesFavoriteRow()
{
    QScopedPointer<SyncFolder> folder(favorite("/home/u/fav", "fav", "906", 2));
    folder->insertIntoDB();
    QCOMPARE(rows("favorite_table"), 1);
    // Only the folder is deleted here; its favourite row has to go with it, or it would point at a
    // folder id that no longer exists.
    folder->deleteFromDB();
    QCOMPARE(rows("syncfolder_table"), 0);
    QCOMPARE(rows("favorite_table"), 0);
}

void TestSyncFolderStorage::loadIsPerOwnerAndSorted()
{
    // The account must exist first, because an insert for an unknown owner is refused.
    QVERIFY(addUser(43));
    auto make = [](const QString& name, int type, bool inactive, int method, int mode) {
        SyncFolder* folder = new SyncFolder("/home/u/" + name, "vmos://Documents/" + name);
        folder->setFolderType(type);
        folder->setInactivated(inactive);
        folder->setFolderSyncMode(method);
        folder->setFolderMode(mode);
        return folder;
    };
    // The values are name, type, inactive, method and mode. The folders are inserted in an order
    // that differs from the expected one, so the result cannot come from the row ids.
    QList<SyncFolder*> folders = {
        make("zeta", 0, true, 1, 2),  make("Beta", 0, false, 0, 2), make("alpha", 0, false, 1, 1),
        make("Quorvel", 1, true, 0, 0), make("gamma", 0, false, 1, 2), make("Alpha", 0, false, 1, 1),
    };
    for (SyncFolder* folder : folders)
        folder->insertIntoDB();
    QScopedPointer<SyncFolder> otherOwner(new SyncFolder("/home/o/x", "vmos://Documents/x"));
    // insertIntoDB() takes no owner, so the facade is called directly to place a folder under the
    // second account.
    QVERIFY(SyncFolderDBFacade::insertSFInSFTable(otherOwner.data(), "43"));
    qDeleteAll(folders);

    QVERIFY(loadAll("44").isEmpty());
    const QList<SyncFolder*> loaded = loadAll();
    QStringList names;
    for (SyncFolder* folder : loaded)
        names << folder->name();
    qDeleteAll(loaded);
    // default folder, then active by method and mode and name (case-insensitive
    // ties keep either order), then inactive
    QCOMPARE(names.size(), 6);
    // Quorvel leads because of type 1, although it is inactive. The active ones follow with higher
    // method and mode first: gamma has 1 and 2, both spellings of alpha have 1 and 1, and Beta has
    // method 0. Being inactive puts zeta last in spite of its 1 and 2.
    QCOMPARE(names.mid(0, 2), QStringList({ "Quorvel", "gamma" }));
    QVERIFY(names.mid(2, 2) == QStringList({ "alpha", "Alpha" }) || names.mid(2, 2) == QStringList({ "Alpha", "alpha" }));
    QCOMPARE(names.mid(4), QStringList({ "Beta", "zeta" }));
}

void TestSyncFolderStorage::offeredShareTakesStoredSettings()
{
    QVERIFY(addUser(43));
    QScopedPointer<SyncFolder> followed(favorite("/home/u/Holiday", "Holiday", "907", 2));
    // Method 0, upload mode and the active state are set on purpose, so that the later checks can
    // recognise them as the stored settings.
    followed->setFolderSyncMode(0);
    followed->setFolderMode(SyncFolder::UploadMode);
    followed->setInactivated(false);
    followed->insertIntoDB();

    Utility::Favorite offer;
    offer.name = "Holiday";
    offer.id = "907";
    offer.folderId = "4000";
    offer.access = "update";
    offer.webShare.id = "ws";
    offer.webShare.name = "Holiday share";
    offer.webShare.sharingUser.userName = "anna";

    // The offer has the favourite id 907 of the stored folder, so the new object must become type
    // 2 and take path, method, mode and active state from the row. The user name comes from the
    // offer: "anna", not the stored "owner'1".
    SyncFolder mine(offer);
    QCOMPARE(mine.folderType(), 2);
    QCOMPARE(mine.localPath(), QString("/home/u/Holiday"));
    QCOMPARE(mine.folderSyncMode(), 0);
    QCOMPARE(mine.folderMode(), int(SyncFolder::UploadMode));
    QCOMPARE(mine.isInactivated(), false);
    QCOMPARE(mine.sharingUsername(), QString("anna"));
    QCOMPARE(mine.snapshot()->folderId(), QString("4000"));

    // Another account on this computer has not followed it.
    signIn("43");
    SyncFolder theirs(offer);
    QCOMPARE(theirs.folderType(), 3);
    QVERIFY(theirs.localPath().isEmpty());
    // Here no stored row can supply the favourite type, so the 2 has to come from the offer, whose
    // access is "update".
    QCOMPARE(theirs.favoriteType(), 2);
}

// Writes a row with plain SQL to get values in that the setters would not produce, then checks
// what loading makes of them: folder id -1 becomes an empty text, an unreadable time becomes a
// null one, and a NULL last run means not synchronised.
void TestSyncFolderStorage::rowConverterDefaults()
{
    QVERIFY(exec("INSERT INTO syncfolder_table (owner, name, local_path, cloud_path, folder_method, folder_mode, "
                 "folder_id, created, folder_type, last_run, inactivated, encrypted) VALUES(42, 'n', '/l', "
                 "'vmos://Documents/c', 0, 1, -1, 'not a time', 0, NULL, 'TRUE', 'true')"));
    const QList<SyncFolder*> loaded = loadAll();
    QCOMPARE(loaded.size(), 1);
    QScopedPointer<SyncFolder> folder(loaded.first());
    QVERIFY(folder->snapshot()->folderId().isEmpty());
    QVERIFY(folder->snapshot()->created().isNull());
    QVERIFY(!folder->hasSynchronized());
    QVERIFY(!folder->isInactivated());   // only the exact text true counts
    QVERIFY(folder->isEncrypted());
    QVERIFY(!folder->isCompressed());
    QVERIFY(!folder->resetCacheRequested());   // no stored mode asks for a cache reset
    QCOMPARE(folder->folderMode(), 1);
    QCOMPARE(folder->name(), QString("n"));
}

void TestSyncFolderStorage::twoThreadsInsertFolders()
{
    // Each thread inserts folders on its own connection; every folder must
    // get the id of its own row, whatever the other thread inserts between.
    constexpr int perThread = 100;
    // Runs on several threads at once, so it counts failures in an atomic instead of using the
    // QTest macros, which are meant for the test's own thread. A folder whose id finds no row
    // counts as wrong too.
    auto writer = [](const QString& prefix, QAtomicInt* wrongIds) {
        for (int i = 0; i < perThread; ++i) {
            SyncFolder folder("/home/u/" + prefix + QString::number(i), "vmos://Documents/" + prefix);
            folder.insertIntoDB();
            QSqlQuery query(sqManager::database());
            query.exec("SELECT local_path FROM syncfolder_table WHERE id = " + QString::number(folder.id()));
            if (!query.next() || query.value(0).toString() != folder.localPath())
                wrongIds->ref();
        }
    };
    // The threads write to this through a pointer, so it must outlive them; the waits below see to
    // that.
    QAtomicInt wrongIds;
    QScopedPointer<QThread> one(QThread::create(writer, QString("one-"), &wrongIds));
    QScopedPointer<QThread> two(QThread::create(writer, QString("two-"), &wrongIds));
    one->start();
    two->start();
    // The test's own thread is the third writer, hence 3 * 100 = 300 rows at the end.
    writer("gui-", &wrongIds);
    QVERIFY(one->wait(60000));
    QVERIFY(two->wait(60000));
    QCOMPARE(wrongIds.loadRelaxed(), 0);
    QCOMPARE(rows("syncfolder_table"), 3 * perThread);
}

void TestSyncFolderStorage::rowIdIsTheInsertedRowsEvenWhenAnotherFollows()
{
    // A temporary trigger inserts a second folder right after the first,
    // as another thread's insert may land between an insert and the read
    // of the new id. The folder must still get the id of its own row.
    QVERIFY(exec("CREATE TEMP TRIGGER another_writer AFTER INSERT ON main.syncfolder_table "
                 "WHEN NEW.local_path = '/home/u/mine' BEGIN "
                 "INSERT INTO syncfolder_table (owner, name, local_path, cloud_path, folder_method, folder_mode, "
                 "created, folder_type, inactivated) VALUES(42, 'other', '/home/u/other', 'c', 1, 2, "
                 "'2024-01-01 00:00:00', 0, 'false'); END"));
    SyncFolder folder("/home/u/mine", "vmos://Documents/mine");
    folder.insertIntoDB();
    // A temporary trigger lasts as long as its connection, so it is removed before anything else
    // is inserted.
    QVERIFY(exec("DROP TRIGGER another_writer"));
    QCOMPARE(rows("syncfolder_table"), 2);
    QCOMPARE(column(folder.id(), "local_path").toString(), QString("/home/u/mine"));
}

// The result is 0 when all tests pass, so it can serve as part of an exit code.
int runSyncFolderStorageTests(int argc, char* argv[])
{
    TestSyncFolderStorage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_syncfolderstorage.moc"
