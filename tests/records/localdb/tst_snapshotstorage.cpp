/*
 * Checks that a tree of snapshot entries held in memory and its rows in the folder and document
 * tables stay in step. Each test starts from a fresh database, builds a tree through the small
 * helpers, changes it, and then compares row counts or column values. Where reading matters, a
 * second Snapshot is given the root's folder id and loaded from the rows, one level per call, from
 * the root downwards. Ids tie everything together: a folder needs its own id before files are
 * added beneath it, and an entry without an id has no row.
 */
#include "dbtest.h"
#include "tests.h"

#include "records/localdb/databasebatch.h"
#include "records/localdb/databaseutility.h"
#include "records/localdb/facades/folderdbfacade.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QScopedPointer>
#include <QThread>

using namespace DbTest;

namespace {

// One fixed time for every file, so that a reloaded entry can be compared exactly. It has no
// milliseconds; the stored text still ends in ".000".
const QDateTime modified(QDate(2024, 5, 6), QTime(7, 8, 9));

// The id and checksum are set before addChild, because addChild is the step that writes the row.
// An entry that has no id at that moment joins the tree in memory only.
SnapshotEntry* addFolder(SnapshotEntry* parent, const QString& name, const QString& id)
{
    auto* entry = new SnapshotEntry(parent, parent->relativePath(false), name);
    entry->setFolderId(id);
    entry->setChecksum("2024-01-02 03:04:05");
    SnapshotEntry::addChild(parent, entry);
    return entry;
}

// The folder id is copied from the parent when the file is made, so the parent must already have
// its own. The checksum follows from the id: file 102 gets "md5-102", which the tests later expect
// to read back.
SnapshotEntry* addFile(SnapshotEntry* parent, const QString& name, const QString& id, qint64 size = 10)
{
    auto* entry = new SnapshotEntry(parent, name, size, modified);
    entry->setFolderId(parent->folderId());
    entry->setDocumentId(id);
    entry->setChecksum("md5-" + id);
    SnapshotEntry::addChild(parent, entry);
    return entry;
}

// A stored tree: root 1 { top.txt(101), a(2) { mid.txt(102), b(3) { deep.txt(103) } } }
Snapshot* storedTree()
{
    // The caller owns the returned tree; the tests hold it in a QScopedPointer.
    auto* snapshot = new Snapshot("/home/u/Sync", QString(), "Sync");
    // The root gets its id before anything is added, as addFile copies it into its entries. This
    // call also writes the root's own row, which is why the tree has three folder rows and not
    // two.
    SnapshotEntry::changeRootFolderId(snapshot->rootEntry(), "1");
    SnapshotEntry* root = snapshot->rootEntry();
    addFile(root, "top.txt", "101");
    SnapshotEntry* a = addFolder(root, "a", "2");
    addFile(a, "mid.txt", "102");
    SnapshotEntry* b = addFolder(a, "b", "3");
    addFile(b, "deep.txt", "103");
    return snapshot;
}

// Reads a tree back from the database, loading only the named levels.
QStringList childNames(SnapshotEntry* folder)
{
    QStringList names;
    // Names come in child order, so comparisons check the order as well. The slash on folders
    // keeps a file and a folder of the same name apart.
    for (int i = 0; i < folder->childCount(); ++i)
        names << folder->child(i)->name() + (folder->child(i)->isFile() ? "" : "/");
    return names;
}

// Chained calls pass one result straight on as the next folder, so every name on such a path has
// to exist.
SnapshotEntry* childNamed(SnapshotEntry* folder, const QString& name)
{
    return folder->findChildByName(name, false);
}

// The condition is pasted into the SQL as it stands, so callers give literal SQL. The default "1"
// is true for every row and counts the whole table.
int rows(const QString& table, const QString& where = "1")
{
    return scalar("SELECT count(*) FROM " + table + " WHERE " + where).toInt();
}

} // namespace

class TestSnapshotStorage : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void treeReadsBackOneLevelAtATime();
    void aLevelMadeThisSessionReadsOnlyWhatItLacks();
    void namesReadBackExactly_data();
    void namesReadBackExactly();
    // Qt Test finds the data for a slot by the "_data" suffix. Forwarding lets the batched
    // removals run over the same awkward names as the plain round trip.
    void removalsByNameInABatch_data() { namesReadBackExactly_data(); }
    void removalsByNameInABatch();
    void entriesWithoutIdGetNoRow();
    void storeCloudIdOnFiles();
    void storeCloudIdOnFolders();
    void aRowTakesItsIdFromAnotherPlace();
    void rootIdChangeRekeysTheTree();
    void syncFolderIdChangeRekeysTheTree();
    void rewritingAFolderRowKeepsItsSubtree();
    void removals();
    void markedRowsAndOrphans();
    void ownersAreKeptApart();
    void aFileRowKeepsItsStoredForm();
    void aRowLookupLeavesNoReadOpen();
};

// Qt Test calls this before each test function and again before each data row, so tests can reuse
// the same ids and count whole tables.
void TestSnapshotStorage::init()
{
    QVERIFY(freshDatabase());
}

void TestSnapshotStorage::treeReadsBackOneLevelAtATime()
{
    QScopedPointer<Snapshot> stored(storedTree());
    QCOMPARE(rows("syncfolder_folder_table"), 3);
    QCOMPARE(rows("syncfolder_document_table"), 3);
    // The root's row names itself as its parent: all three id columns hold 1.
    QCOMPARE(rows("syncfolder_folder_table", "child_folder_id = 1 AND folder_id = 1 AND root_folder_id = 1"), 1);

    Snapshot fresh("/home/u/Sync", QString(), "Sync");
    // The empty tree has to know its root id before the load, since that is what connects it to
    // the stored rows.
    fresh.setFolderId("1");
    SnapshotEntry* root = fresh.rootEntry();
    SnapshotEntry::loadChildrenFromDatabase(root);
    QVERIFY(root->isLoaded());
    // The root's own row also has folder_id 1, yet it must not come back as its own child. Files
    // come before folders.
    QCOMPARE(childNames(root), QStringList({ "top.txt", "a/" }));

    SnapshotEntry* a = childNamed(root, "a");
    // Loading the root makes "a" known with its id and checksum but does not go into it. Its level
    // stays empty until it is loaded itself.
    QVERIFY(!a->isLoaded());
    QCOMPARE(a->childCount(), 0);
    QCOMPARE(a->folderId(), QString("2"));
    QCOMPARE(a->checksum(), QString("2024-01-02 03:04:05"));

    SnapshotEntry::loadChildrenFromDatabase(a);
    QCOMPARE(childNames(a), QStringList({ "mid.txt", "b/" }));
    SnapshotEntry::loadChildrenFromDatabase(a);   // a loaded level is never read twice
    QCOMPARE(childNames(a), QStringList({ "mid.txt", "b/" }));

    SnapshotEntry* mid = childNamed(a, "mid.txt");
    QCOMPARE(mid->documentId(), QString("102"));
    QCOMPARE(mid->folderId(), QString("2"));
    QCOMPARE(mid->size(), qint64(10));
    // After a load the getters with the leading "i" give the same stored values as the plain ones.
    QCOMPARE(mid->isize(), qint64(10));
    QCOMPARE(mid->modified(), modified);
    QCOMPARE(mid->imodified(), modified);
    QCOMPARE(mid->iname(), QString("mid.txt"));
    QCOMPARE(mid->checksum(), QString("md5-102"));
    // addFile sets only the checksum, so this shows that the main checksum takes the same value
    // when none was given separately.
    QCOMPARE(mid->mainChecksum(), QString("md5-102"));

    SnapshotEntry* b = childNamed(a, "b");
    SnapshotEntry::loadChildrenFromDatabase(b);
    QCOMPARE(childNames(b), QStringList({ "deep.txt" }));
}

void TestSnapshotStorage::aLevelMadeThisSessionReadsOnlyWhatItLacks()
{
    // The folders of a tree made in memory hold every child they wrote a
    // row for; reading their level later must not add those a second time
    // (a duplicate kept an old size and time, and its file was uploaded
    // again on every run), while a row they lack still comes in.
    QScopedPointer<Snapshot> stored(storedTree());
    SnapshotEntry* a = childNamed(stored->rootEntry(), "a");
    // Having children in memory does not make a folder count as loaded. Otherwise the load below
    // would return at once and never find the row it lacks.
    QVERIFY(!a->isLoaded());

    Snapshot other("/home/u/Sync", QString(), "Sync");
    other.setFolderId("1");
    SnapshotEntry::loadChildrenFromDatabase(other.rootEntry());
    SnapshotEntry* otherA = childNamed(other.rootEntry(), "a");
    SnapshotEntry::loadChildrenFromDatabase(otherA);
    // Adding through the second tree writes row 104 to the database while the first tree knows
    // nothing of it.
    addFile(otherA, "other.txt", "104");

    SnapshotEntry::loadChildrenFromDatabase(a);
    QVERIFY(a->isLoaded());
    // The entries already held keep their places and the missing one is appended, so "other.txt"
    // follows the folder here, unlike in a level read from nothing.
    QCOMPARE(childNames(a), QStringList({ "mid.txt", "b/", "other.txt" }));
    SnapshotEntry* b = childNamed(a, "b");
    SnapshotEntry::loadChildrenFromDatabase(b);
    QCOMPARE(childNames(b), QStringList({ "deep.txt" }));
    // The root is read last on purpose: its level must also take in no second "top.txt" or "a"
    // after the levels beneath it were loaded.
    SnapshotEntry::loadChildrenFromDatabase(stored->rootEntry());
    QCOMPARE(childNames(stored->rootEntry()), QStringList({ "top.txt", "a/" }));
}

// Each name would be damaged by a different mistake in building SQL or converting text. With
// QString::arg, for example, the "%1" in "100%1.txt" could be replaced by a value filled in later;
// the entities must not be decoded to "&", "<" or ">".
void TestSnapshotStorage::namesReadBackExactly_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("apostrophe") << "O'Brien.txt";
    QTest::newRow("quotes") << "a'b\"c";
    QTest::newRow("placeholder") << "100%1.txt";
    QTest::newRow("column name") << "name";
    QTest::newRow("keyword") << "DELETE";
    QTest::newRow("entity stays") << "a&amp;b";
    QTest::newRow("entities stay") << "&lt;x&gt;";
    QTest::newRow("unicode") << QString::fromUtf8("Grüße 文件 🎉.txt");
}

void TestSnapshotStorage::namesReadBackExactly()
{
    QFETCH(QString, name);
    Snapshot snapshot("/home/u/Sync", QString(), "Sync");
    SnapshotEntry::changeRootFolderId(snapshot.rootEntry(), "1");
    addFile(snapshot.rootEntry(), name, "101");
    // The folder takes the same name as the file, so a single reload covers the text handling of
    // both tables.
    addFolder(snapshot.rootEntry(), name, "2");

    Snapshot fresh("/home/u/Sync", QString(), "Sync");
    fresh.setFolderId("1");
    SnapshotEntry::loadChildrenFromDatabase(fresh.rootEntry());
    QCOMPARE(childNames(fresh.rootEntry()), QStringList({ name, name + "/" }));
    // Child 0 is the file, because a loaded level lists files first.
    QCOMPARE(fresh.rootEntry()->child(0)->iname(), name);

    // The file is matched by its name when removed.
    SnapshotEntry::removeChild(snapshot.rootEntry(), snapshot.rootEntry()->child(0));
    QCOMPARE(rows("syncfolder_document_table"), 0);
}

void TestSnapshotStorage::removalsByNameInABatch()
{
    // A stop abandons thousands of entries at once: in a batch their
    // removals by name run together when it ends. The same rows go as one
    // by one: that name exactly, in its folder only.
    QFETCH(QString, name);
    Snapshot snapshot("/home/u/Sync", QString(), "Sync");
    SnapshotEntry::changeRootFolderId(snapshot.rootEntry(), "1");
    SnapshotEntry* root = snapshot.rootEntry();
    SnapshotEntry* a = addFolder(root, "a", "2");
    // Four rows, two of which may go. 101 and 104 are removed; 102 has a longer name in the same
    // folder and 103 the same name in another folder, so a match that is too loose would take one
    // of them.
    addFile(root, name, "101");
    addFile(root, name + "x", "102");
    addFile(a, name, "103");
    addFile(root, "plain.txt", "104");
    {
        DatabaseBatch batch;
        {
            // A batch within it adds to it.
            DatabaseBatch inner;
            SnapshotEntry::removeChild(root, childNamed(root, name));
        }
        SnapshotEntry::removeChild(root, childNamed(root, "plain.txt"));
        // Both entries have been removed from the tree and the inner batch has ended, yet all four
        // rows are still there. Only the end of the outer batch runs the removals.
        QCOMPARE(rows("syncfolder_document_table"), 4);
    }
    QCOMPARE(rows("syncfolder_document_table"), 2);
    QCOMPARE(rows("syncfolder_document_table", "document_id = 102 AND folder_id = 1"), 1);
    QCOMPARE(rows("syncfolder_document_table", "document_id = 103 AND folder_id = 2"), 1);
    // This is the tree in memory, not a reload, so "a/" comes first, as it was added first.
    QCOMPARE(childNames(root), QStringList({ "a/", name + "x" }));
}

void TestSnapshotStorage::entriesWithoutIdGetNoRow()
{
    Snapshot snapshot("/home/u/Sync", QString(), "Sync");
    SnapshotEntry::changeRootFolderId(snapshot.rootEntry(), "1");
    // A null id is what a file has before the cloud has given it one. The entry must still count
    // as a child, though it has no row.
    SnapshotEntry* file = addFile(snapshot.rootEntry(), "new.txt", QString());
    SnapshotEntry* folder = addFolder(snapshot.rootEntry(), "new", QString());
    QCOMPARE(snapshot.rootEntry()->childCount(), 2);
    QCOMPARE(rows("syncfolder_document_table"), 0);
    // The one folder row is the root's own.
    QCOMPARE(rows("syncfolder_folder_table"), 1);

    // An empty id means "keep the present one". Here there is none to keep, so there is nothing to
    // key a row by and none may appear.
    SnapshotEntry::storeCloudId(file, QString());
    SnapshotEntry::storeCloudId(folder, QString());
    QCOMPARE(rows("syncfolder_document_table"), 0);
    QCOMPARE(rows("syncfolder_folder_table"), 1);

    // Once the ids are known the rows are written.
    SnapshotEntry::storeCloudId(file, "200");
    SnapshotEntry::storeCloudId(folder, "20");
    QCOMPARE(rows("syncfolder_document_table", "document_id = 200 AND folder_id = 1 AND root_folder_id = 1"), 1);
    QCOMPARE(rows("syncfolder_folder_table", "child_folder_id = 20 AND folder_id = 1 AND root_folder_id = 1"), 1);
}

void TestSnapshotStorage::storeCloudIdOnFiles()
{
    QScopedPointer<Snapshot> snapshot(storedTree());
    SnapshotEntry* top = childNamed(snapshot->rootEntry(), "top.txt");

    // Empty id: the row is rewritten (name, size, checksums), the id kept.
    top->setName("renamed.txt");
    top->setSize(99);
    top->setChecksum("new-md5");
    SnapshotEntry::storeCloudId(top, QString());
    QCOMPARE(top->documentId(), QString("101"));
    // Only the checksum was changed, and the main checksum column follows it. The id in the WHERE
    // clause shows that the same row was rewritten.
    QCOMPARE(scalar("SELECT name || '|' || size || '|' || checksum || '|' || main_checksum "
                    "FROM syncfolder_document_table WHERE document_id = 101").toString(),
             QString("renamed.txt|99|new-md5|new-md5"));

    // A new id re-keys the row.
    SnapshotEntry::storeCloudId(top, "111");
    QCOMPARE(top->documentId(), QString("111"));
    QCOMPARE(rows("syncfolder_document_table", "document_id = 101"), 0);
    QCOMPARE(rows("syncfolder_document_table", "document_id = 111 AND name = 'renamed.txt'"), 1);

    // A row that does not exist is inserted.
    QVERIFY(exec("DELETE FROM syncfolder_document_table WHERE document_id = 111"));
    // The row is gone but the entry still holds 111, so even a call with an empty id has what it
    // needs to write the row anew.
    SnapshotEntry::storeCloudId(top, QString());
    QCOMPARE(rows("syncfolder_document_table", "document_id = 111"), 1);
}

void TestSnapshotStorage::storeCloudIdOnFolders()
{
    QScopedPointer<Snapshot> snapshot(storedTree());
    SnapshotEntry* a = childNamed(snapshot->rootEntry(), "a");

    // With an empty id the folder keeps id 2 and its row is rewritten in place, without adding a
    // second one.
    SnapshotEntry::storeCloudId(a, QString());
    QCOMPARE(a->folderId(), QString("2"));
    QCOMPARE(rows("syncfolder_folder_table", "child_folder_id = 2"), 1);

    a->setName("a renamed");
    // Re-keying a folder has to reach the rows directly beneath it, since they name it in
    // folder_id. Going from 2 to 22 must change both b's row and mid.txt's.
    SnapshotEntry::storeCloudId(a, "22");
    QCOMPARE(a->folderId(), QString("22"));
    QCOMPARE(rows("syncfolder_folder_table", "child_folder_id = 2"), 0);
    QCOMPARE(rows("syncfolder_folder_table", "child_folder_id = 22 AND name = 'a renamed'"), 1);
    QCOMPARE(rows("syncfolder_folder_table", "folder_id = 22"), 1);     // b
    QCOMPARE(rows("syncfolder_document_table", "folder_id = 22"), 1);   // mid.txt

    // Reading back proves the link: the children of "a renamed" are found only if their rows carry
    // its new id.
    Snapshot fresh("/home/u/Sync", QString(), "Sync");
    fresh.setFolderId("1");
    SnapshotEntry::loadChildrenFromDatabase(fresh.rootEntry());
    SnapshotEntry* readA = childNamed(fresh.rootEntry(), "a renamed");
    QVERIFY(readA);
    SnapshotEntry::loadChildrenFromDatabase(readA);
    QCOMPARE(childNames(readA), QStringList({ "mid.txt", "b/" }));
}

void TestSnapshotStorage::aRowTakesItsIdFromAnotherPlace()
{
    // Another device moved b/deep.txt (103) to the top, and the top level
    // was reached first; then a new document (104) took the old name.
    QScopedPointer<Snapshot> snapshot(storedTree());
    SnapshotEntry* deep = childNamed(childNamed(childNamed(snapshot->rootEntry(), "a"), "b"), "deep.txt");
    // Id 103 can belong to one entry only. Adding it at the top clears the id of the entry in b
    // and moves the row from folder 3 to folder 1, so folder 3 is left without document rows.
    SnapshotEntry* moved = addFile(snapshot->rootEntry(), "deep.txt", "103");
    QCOMPARE(deep->documentId(), QString());
    QCOMPARE(moved->documentId(), QString("103"));
    QCOMPARE(rows("syncfolder_document_table", "document_id = 103 AND folder_id = 1"), 1);
    QCOMPARE(rows("syncfolder_document_table", "folder_id = 3"), 0);
    // The old entry now has no id but still the name "deep.txt", the same as the moved one.
    // Storing 104 must add a row in folder 3 and leave row 103 alone.
    SnapshotEntry::storeCloudId(deep, "104");
    QCOMPARE(rows("syncfolder_document_table", "document_id = 103 AND folder_id = 1 AND name = 'deep.txt'"), 1);
    QCOMPARE(rows("syncfolder_document_table", "document_id = 104 AND folder_id = 3 AND name = 'deep.txt'"), 1);

    // A new id that another place holds: that place lets go of it, and the
    // entry's old row is re-keyed, not left behind.
    SnapshotEntry* mid = childNamed(childNamed(snapshot->rootEntry(), "a"), "mid.txt");
    SnapshotEntry::storeCloudId(mid, "101");
    QCOMPARE(childNamed(snapshot->rootEntry(), "top.txt")->documentId(), QString());
    QCOMPARE(rows("syncfolder_document_table", "document_id = 101 AND folder_id = 2 AND name = 'mid.txt'"), 1);
    QCOMPARE(rows("syncfolder_document_table", "document_id = 102"), 0);
    // There were four rows: 101 to 104. mid.txt gave up 102 and took 101 from top.txt, which now
    // has no row, leaving 101, 103 and 104.
    QCOMPARE(rows("syncfolder_document_table"), 3);
}

void TestSnapshotStorage::rootIdChangeRekeysTheTree()
{
    QScopedPointer<Snapshot> snapshot(storedTree());
    // An empty new id changes nothing: the rows keep root 1.
    SnapshotEntry::changeRootFolderId(snapshot->rootEntry(), QString());
    QCOMPARE(rows("syncfolder_folder_table", "root_folder_id = 1"), 3);

    SnapshotEntry::changeRootFolderId(snapshot->rootEntry(), "9");
    QCOMPARE(snapshot->rootEntry()->folderId(), QString("9"));
    QCOMPARE(rows("syncfolder_folder_table", "root_folder_id = 9"), 3);
    QCOMPARE(rows("syncfolder_document_table", "root_folder_id = 9"), 3);
    // The root's row is the special case, as the root id stands in all three of its columns and
    // each has to change.
    QCOMPARE(rows("syncfolder_folder_table", "child_folder_id = 9 AND folder_id = 9"), 1);
    // A row left with the old id in any column would be cut off from the tree, so none may remain.
    QCOMPARE(rows("syncfolder_folder_table", "root_folder_id = 1 OR child_folder_id = 1 OR folder_id = 1"), 0);

    Snapshot fresh("/home/u/Sync", QString(), "Sync");
    fresh.setFolderId("9");
    SnapshotEntry::loadChildrenFromDatabase(fresh.rootEntry());
    QCOMPARE(childNames(fresh.rootEntry()), QStringList({ "top.txt", "a/" }));
    SnapshotEntry* a = childNamed(fresh.rootEntry(), "a");
    SnapshotEntry::loadChildrenFromDatabase(a);
    QCOMPARE(childNames(a), QStringList({ "mid.txt", "b/" }));
}

void TestSnapshotStorage::syncFolderIdChangeRekeysTheTree()
{
    SyncFolder folder("/home/u/Sync", "vmos://Documents/Sync");
    folder.insertIntoDB();
    QVERIFY(folder.id() != -1);
    // The first id also gives the tree its root row. It has to come before the children are added,
    // because addFile copies the root's folder id.
    folder.updateFolderId("1");
    SnapshotEntry* root = folder.snapshot()->rootEntry();
    addFolder(root, "a", "2");
    addFile(root, "top.txt", "101");
    QCOMPARE(rows("syncfolder_table", "folder_id = 1"), 1);

    folder.updateFolderId("5");
    QCOMPARE(folder.snapshot()->folderId(), QString("5"));
    QCOMPARE(root->folderId(), QString("5"));
    QCOMPARE(rows("syncfolder_table", "folder_id = 5"), 1);
    // The two rows are the root and "a".
    QCOMPARE(rows("syncfolder_folder_table", "root_folder_id = 5"), 2);
    QCOMPARE(rows("syncfolder_folder_table", "child_folder_id = 2 AND folder_id = 5"), 1);
    QCOMPARE(rows("syncfolder_document_table", "root_folder_id = 5 AND folder_id = 5"), 1);

    // The same id again still rewrites column and rows.
    QVERIFY(exec("UPDATE syncfolder_table SET folder_id = NULL"));
    folder.updateFolderId("5");
    QCOMPARE(rows("syncfolder_table", "folder_id = 5"), 1);
    QCOMPARE(rows("syncfolder_folder_table", "root_folder_id = 5"), 2);
}

void TestSnapshotStorage::rewritingAFolderRowKeepsItsSubtree()
{
    QScopedPointer<Snapshot> snapshot(storedTree());
    SnapshotEntry* a = childNamed(snapshot->rootEntry(), "a");
    // Folder rows delete what is beneath them by cascade, so writing "a" again as a delete and an
    // insert would lose b, mid.txt and deep.txt. That would leave two folder rows and one document
    // row where three of each are expected.
    QVERIFY(FolderDBFacade::insertFolInFolderTable(a, "42", "1"));
    QCOMPARE(rows("syncfolder_folder_table"), 3);
    QCOMPARE(rows("syncfolder_document_table"), 3);
}

void TestSnapshotStorage::removals()
{
    QScopedPointer<Snapshot> snapshot(storedTree());
    SnapshotEntry* root = snapshot->rootEntry();
    SnapshotEntry* a = childNamed(root, "a");

    // A file by path: by its document id.
    snapshot->removeEntry(childNamed(a, "mid.txt"));
    QCOMPARE(rows("syncfolder_document_table", "document_id = 102"), 0);
    QCOMPARE(childNames(a), QStringList({ "b/" }));

    // A folder: its row, and by the cascade every row beneath.
    SnapshotEntry::removeChild(root, a);
    QCOMPARE(childNames(root), QStringList({ "top.txt" }));
    // What is left is the root's row and top.txt: the cascade went from "a" to b and on to
    // deep.txt, two levels down.
    QCOMPARE(rows("syncfolder_folder_table"), 1);
    QCOMPARE(rows("syncfolder_document_table"), 1);

    // The whole tree, its own row included; the entries in memory stay.
    SnapshotEntryManager::removeRootEntry(root);
    QCOMPARE(rows("syncfolder_folder_table"), 0);
    QCOMPARE(rows("syncfolder_document_table"), 0);
    QCOMPARE(root->childCount(), 1);

    // An empty id is refused with false, not taken as a condition that matches something.
    QVERIFY(!FolderDBFacade::deleteFolInFolderTable(QString(), "1"));
    // The timing lines: the label, then the time or the milliseconds, unquoted.
    const QString stamp = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\d{3}";
    // Qt Test fails a test when a message announced this way never arrives, so these lines check
    // the output as well as silence it. They must come before the call that prints.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^deleteFolInFolderTable starting at: " + stamp + "$"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^deleteFolInFolderTable ended at: " + stamp + "$"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^deleteFolInFolderTable time to delete: \\d+$"));
    // Deleting an id that has no row still counts as success; false is for an id that is empty.
    QVERIFY(FolderDBFacade::deleteFolInFolderTable("404", "1"));
    QVERIFY(!DocumentDBFacade::deleteDocInDocTable(QString(), "1"));
}

void TestSnapshotStorage::markedRowsAndOrphans()
{
    QScopedPointer<Snapshot> snapshot(storedTree());
    // With nothing marked, the clean-up succeeds and takes no rows.
    QVERIFY(DatabaseUtility::clearDeletedFolders());
    QCOMPARE(rows("syncfolder_folder_table"), 3);

    // A folder with a date in "deleted" is hidden from loading at once, while its row stays until
    // clearDeletedFolders runs.
    QVERIFY(exec("UPDATE syncfolder_folder_table SET deleted = '2024-01-01 00:00:00' WHERE child_folder_id = 3"));
    Snapshot fresh("/home/u/Sync", QString(), "Sync");
    fresh.setFolderId("1");
    SnapshotEntry::loadChildrenFromDatabase(fresh.rootEntry());
    SnapshotEntry* a = childNamed(fresh.rootEntry(), "a");
    SnapshotEntry::loadChildrenFromDatabase(a);
    QCOMPARE(childNames(a), QStringList({ "mid.txt" }));
    QVERIFY(DatabaseUtility::clearDeletedFolders());
    QCOMPARE(rows("syncfolder_folder_table"), 2);
    QCOMPARE(rows("syncfolder_document_table"), 2);   // deep.txt went with b

    // The result tells whether anything was removed: false here with no orphans, true below once
    // there is one.
    QVERIFY(!DocumentDBFacade::deleteOrphanDocs());
    // With foreign keys enforced, a document in folder 77, which has no row, would be rejected.
    // The check is switched on again before the clean-up, as the setting lasts for the connection.
    QVERIFY(exec("PRAGMA foreign_keys=OFF"));
    QVERIFY(exec("INSERT INTO syncfolder_document_table (owner, name, root_folder_id, folder_id, document_id) "
                 "VALUES(42, 'orphan', 77, 77, 500)"));
    QVERIFY(exec("PRAGMA foreign_keys=ON"));
    QVERIFY(DocumentDBFacade::deleteOrphanDocs());
    QCOMPARE(rows("syncfolder_document_table"), 2);
}

void TestSnapshotStorage::ownersAreKeptApart()
{
    QScopedPointer<Snapshot> snapshot(storedTree());
    QVERIFY(addUser(43));
    // A row of another account that happens to carry the same root id.
    QVERIFY(exec("INSERT INTO syncfolder_folder_table (name, root_folder_id, folder_id, child_folder_id, owner) "
                 "VALUES('theirs', 1, 1, 50, 43)"));

    signIn("43");
    Snapshot theirs("/home/other/Sync", QString(), "Sync");
    theirs.setFolderId("1");
    SnapshotEntry::loadChildrenFromDatabase(theirs.rootEntry());
    // Both accounts have rows under root 1. Seeing just "theirs", without top.txt or "a", shows
    // that loading is limited to the signed-in owner.
    QCOMPARE(childNames(theirs.rootEntry()), QStringList({ "theirs/" }));

    signIn("42");
    // Re-keying root 1 to 9 must be limited by owner too: the three rows of 42 change and the one
    // of 43 keeps root 1.
    SnapshotEntry::changeRootFolderId(snapshot->rootEntry(), "9");
    QCOMPARE(rows("syncfolder_folder_table", "owner = 43 AND root_folder_id = 1"), 1);
    QCOMPARE(rows("syncfolder_folder_table", "owner = 42 AND root_folder_id = 9"), 3);
}

void TestSnapshotStorage::aFileRowKeepsItsStoredForm()
{
    // A file's row is written the same way on every path and by every
    // statement form: texts never NULL (a file without a checksum has an
    // empty one), the size a number, the ids numbers; a name with a quote
    // and a percent sign exactly. Written again, the row is replaced; the
    // next file's row keeps no value of the one before.
    Snapshot snapshot("/home/u/Sync", QString(), "Sync");
    SnapshotEntry::changeRootFolderId(snapshot.rootEntry(), "1");
    // Built by hand and not with addFile, so that no checksum is ever set. addChild writes the row
    // with size 1000; the direct insert after setSize has to replace it with 1234.
    auto* plain = new SnapshotEntry(snapshot.rootEntry(), "it's 100%.txt", 1000, modified);
    plain->setFolderId("1");
    plain->setDocumentId("101");
    SnapshotEntry::addChild(snapshot.rootEntry(), plain);
    plain->setSize(1234);
    QVERIFY(DocumentDBFacade::insertDocInDocTable(plain, "42"));
    // Written straight after the file without a checksum and with a different size, so a value
    // carried over from the previous row would show.
    addFile(snapshot.rootEntry(), "second.txt", "102", 7);

    // In SQLite typeof gives the type of the stored value, not of the column. Joining with NULL
    // gives NULL, so a single NULL text or size would empty the whole result and fail the
    // comparison.
    const QString form = "SELECT typeof(owner) || ' ' || name || ' ' || typeof(root_folder_id) || ' ' "
                         "|| typeof(folder_id) || ' ' || typeof(document_id) || ' ' || typeof(size) || ' ' "
                         "|| size || ' ' || typeof(checksum) || ' [' || checksum || '] ' || typeof(main_checksum) "
                         "|| ' [' || main_checksum || '] ' || modified_date FROM syncfolder_document_table "
                         "WHERE document_id = ";
    QCOMPARE(scalar(form + "101").toString(),
             QString("integer it's 100%.txt integer integer integer integer 1234 text [] text [] "
                     "2024-05-06 07:08:09.000"));
    QCOMPARE(scalar(form + "102").toString(),
             QString("integer second.txt integer integer integer integer 7 text [md5-102] text [md5-102] "
                     "2024-05-06 07:08:09.000"));
    QCOMPARE(rows("syncfolder_document_table"), 2);
}

void TestSnapshotStorage::aRowLookupLeavesNoReadOpen()
{
    // Whether another row holds a document's id is asked for every file
    // that comes down. Once it has answered, this thread's connection sees
    // what another connection writes next: a lookup left open would hold
    // the connection on the database as it was, and every read after it
    // would miss the other thread's rows.
    QScopedPointer<Snapshot> snapshot(storedTree());
    QString folderId, name;
    // The lookup takes the document id and the root id, and hands back the folder id and name
    // through the pointers.
    QVERIFY(DocumentDBFacade::placeOfDoc("102", "1", &folderId, &name));
    QCOMPARE(folderId + ' ' + name, QString("2 mid.txt"));

    bool written = false;
    // The insert runs on another thread to go through a connection other than this one's. The flag
    // is captured by reference and read only after wait has returned.
    QScopedPointer<QThread> writer(QThread::create([&written] {
        written = exec("INSERT INTO syncfolder_document_table (owner, name, root_folder_id, folder_id, document_id) "
                       "VALUES(42, 'other.txt', 1, 1, 201)");
    }));
    writer->start();
    QVERIFY(writer->wait(10000));
    QVERIFY(written);
    // Three rows from the stored tree plus the one the other thread wrote.
    QCOMPARE(rows("syncfolder_document_table"), 4);
    QVERIFY(DocumentDBFacade::placeOfDoc("201", "1", &folderId, &name));
    QCOMPARE(folderId + ' ' + name, QString("1 other.txt"));
    // The lookup stays within one root: 201 exists under root 1, so asking under root 2 finds
    // nothing.
    QVERIFY(!DocumentDBFacade::placeOfDoc("201", "2", &folderId, &name));
}

// qExec runs the private slots in the order they are declared and returns 0 when all of them pass.
int runSnapshotStorageTests(int argc, char* argv[])
{
    TestSnapshotStorage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_snapshotstorage.moc"
