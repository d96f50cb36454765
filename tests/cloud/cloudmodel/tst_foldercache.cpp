/*
 * Exercises three folder caches that turn folder, favourites and atom XML into CloudFolder trees
 * and find folders by id or by path. The caches are reached through static calls and outlive a
 * single test, so each test starts with emptied ones and fills them from fixture files or inline
 * XML. The checks go back through the caches' own lookups, where a folder normally takes two keys,
 * its id and its path, so size() reveals stray or lost keys. Cached folders belong to the cache
 * until remove() hands one back, which a CloudFolder subclass that counts its deletions helps to
 * check.
 */
#include <QDomDocument>
#include <QFile>
#include <QtTest>

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfolderfavcache.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudselectfoldercache.h"

namespace {

// Reads a fixture from the directory given by TEST_DATA_DIR at build time. A fixture that can't be
// opened or parsed ends the whole run through qFatal, so callers need not check the result.
QDomDocument load(const QString& name)
{
    QFile file(QStringLiteral(TEST_DATA_DIR "/") + name);
    QDomDocument document;
    // The order matters: setContent reads from the device, so the file has to be open first, and
    // the short circuit skips parsing when opening fails.
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        qFatal("fixture %s missing or broken", qPrintable(name));
    return document;
}

// Inline counterpart of load(). The snippets use prefixes such as fs: without declaring them; this
// parses because setContent does no namespace processing by default, and the prefix stays part of
// the tag name.
QDomDocument parse(const QByteArray& xml)
{
    QDomDocument document;
    if (!document.setContent(xml))
        qFatal("inline XML does not parse");
    return document;
}

// Raised by each CountingFolder destructor and never reset by init(), so a test that reads it must
// set it to zero first.
int g_deleted = 0;

// Stands in for a plain CloudFolder so that the cache's deletions can be counted. The count relies
// on the cache deleting through a CloudFolder pointer and reaching this destructor.
class CountingFolder : public CloudFolder
{
public:
    CountingFolder(const QString& name, const QString& id)
        : CloudFolder(QStringLiteral("vmos"), name, id, false) {}
    ~CountingFolder() override { ++g_deleted; }
};

// Looks a key, id or path, up in CloudFolderCache and gives the id of the folder found, or "-" for
// a miss. A missing folder thus shows up as a failed comparison instead of a null dereference.
QString idAt(const QString& key)
{
    CloudFolder* folder = CloudFolderCache::find(key);
    return folder ? folder->id() : QStringLiteral("-");
}

} // namespace

// QtTest runs the private slots as tests, apart from the special names: init() and
// cleanupTestCase() are hooks, and a slot ending in _data supplies rows for its namesake. Since
// the class has Q_OBJECT in a source file, the moc output is included at the end.
class TestFolderCache : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and again before each data row, so no test sees
    // folders left by another, even one that stopped early at a failed check.
    void init()
    {
        CloudFolderCache::clear();
        CloudFolderFavCache::clear();
        CloudSelectFolderCache::clear();
    }

    // Empties the caches once more after the last test, whose folders no further init() would
    // free.
    void cleanupTestCase() { init(); }

    // Covers the first fill of an empty cache, the same listing repeated, and a different listing
    // merged into the cached tree.
    void listingMerge()
    {
        const QDomDocument listing = load(QStringLiteral("folder-listing.xml"));
        CloudFolder* root = CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), listing);
        QVERIFY(root);
        QCOMPARE(root->id(), QStringLiteral("R"));
        QCOMPARE(CloudFolderCache::find(QStringLiteral("R")), root);
        QCOMPARE(CloudFolderCache::find(QStringLiteral("vmos://")), root);
        QCOMPARE(idAt(QStringLiteral("D")), QStringLiteral("D"));
        QCOMPARE(CloudFolderCache::findByPath(QStringLiteral("vmos://Documents/"))->id(), QStringLiteral("D"));
        QCOMPARE(idAt(QStringLiteral("vmos://Documents/Music")), QStringLiteral("M"));
        // Checks the parent link as well as the keys, since a folder could be filed under the
        // right path and still hang in the wrong place in the tree.
        QCOMPARE(CloudFolderCache::find(QStringLiteral("M"))->parentFolder()->id(), QStringLiteral("D"));
        // A folder without a name is dropped with everything below it.
        QCOMPARE(idAt(QStringLiteral("E")), QStringLiteral("-"));
        QCOMPARE(idAt(QStringLiteral("E2")), QStringLiteral("-"));
        // Of two siblings with one name the first stays.
        QCOMPARE(idAt(QStringLiteral("vmos://Pictures")), QStringLiteral("P"));
        QCOMPARE(idAt(QStringLiteral("P-dup")), QStringLiteral("-"));
        QCOMPARE(idAt(QStringLiteral("O")), QStringLiteral("-"));
        // Documents and Pictures remain; the nameless folder and the second Pictures must not hang
        // in the tree either.
        QCOMPARE(root->childFolderCount(), 2);
        // Four folders, R, D, M and P, each under an id and a path, make 4 x 2 = 8 keys.
        QCOMPARE(CloudFolderCache::instance()->size(), 8);

        // The same listing again adds nothing.
        QCOMPARE(CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), listing), root);
        QCOMPARE(CloudFolderCache::instance()->size(), 8);
        QCOMPARE(root->childFolderCount(), 2);

        // A later listing of the cached root files new folders under its path;
        // known folders keep their fields.
        const QDomDocument later = load(QStringLiteral("root-listing.xml"));
        // Passes the root element where the first call passed the whole document; both are
        // accepted. Getting the same pointer back shows that the cached root was merged into, not
        // replaced, so pointers held by callers stay valid.
        QCOMPARE(CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), later.documentElement()), root);
        QCOMPARE(idAt(QStringLiteral("vmos://X")), QStringLiteral("X"));
        QCOMPARE(idAt(QStringLiteral("X")), QStringLiteral("X"));
        QCOMPARE(idAt(QStringLiteral("vmos://Documents")), QStringLiteral("D"));
        QCOMPARE(CloudFolderCache::find(QStringLiteral("D"))->checksum(), QStringLiteral("c-docs"));
        // N is new, but its parent D was already cached, so the merge has to descend into known
        // folders instead of skipping them.
        QCOMPARE(idAt(QStringLiteral("vmos://Documents/New")), QStringLiteral("N"));
        QCOMPARE(idAt(QStringLiteral("D-again")), QStringLiteral("-"));
    }

    void listingNotFound()
    {
        // The folder element sits one level below a foreign root element. The update does not
        // search for it there, returns null and caches nothing.
        const QDomDocument wrapped = parse("<a><b/><fs:folder id=\"Q\" name=\"q\"/></a>");
        QVERIFY(!CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), wrapped));
        QVERIFY(!CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), QDomNode()));
        QVERIFY(CloudFolderCache::instance()->isEmpty());
    }

    // Rows pair a path with the id expected for it, where "-" means that no folder is found.
    void findByPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("id");
        QTest::newRow("exact") << "vmos://Documents" << "D";
        QTest::newRow("trailing slash") << "vmos://Documents/" << "D";
        QTest::newRow("trailing backslash") << "vmos://Documents\\" << "D";
        QTest::newRow("doubled slash kept") << "vmos://Documents//" << "-";
        // The root key itself ends in slashes, so trimming must not turn it into a miss.
        QTest::newRow("drive root") << "vmos://" << "R";
        QTest::newRow("other case") << "vmos://documents" << "-";
    }

    void findByPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, id);
        // Has to be repeated for each row because init() has emptied the cache in between.
        CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), load(QStringLiteral("folder-listing.xml")));
        CloudFolder* folder = CloudFolderCache::findByPath(path);
        QCOMPARE(folder ? folder->id() : QStringLiteral("-"), id);
    }

    // Each folder is stored under two keys, so a clear() that simply deleted every value would
    // free it twice. The counter shows one deletion per folder.
    void clearFreesEachFolderOnce()
    {
        g_deleted = 0;
        for (int i = 0; i < 3; ++i) {
            CountingFolder* folder = new CountingFolder(QStringLiteral("f%1").arg(i), QStringLiteral("id%1").arg(i));
            CloudFolderCache::insert(folder, QStringLiteral("vmos://f%1").arg(i));
            folder->addFileInfo(new CloudFileInfo); // documents go with their folder
        }
        // Three folders with an id key and a path key each give 6 entries, yet clear() may delete
        // only 3 objects.
        QCOMPARE(CloudFolderCache::instance()->size(), 6);
        CloudFolderCache::clear();
        QCOMPARE(g_deleted, 3);
        QVERIFY(CloudFolderCache::instance()->isEmpty());

        // A folder replaced under both its keys is still freed, once.
        g_deleted = 0;
        CloudFolderCache::insert(new CountingFolder(QStringLiteral("a"), QStringLiteral("1")), QStringLiteral("vmos://a"));
        CloudFolderCache::insert(new CountingFolder(QStringLiteral("a"), QStringLiteral("1")), QStringLiteral("vmos://a"));
        // The second folder has the same id and path as the first and takes over both keys,
        // leaving 2 entries and no key for the first.
        QCOMPARE(CloudFolderCache::instance()->size(), 2);
        CloudFolderCache::clear();
        // Counts both folders after clear(). The test leaves open whether the replaced one is
        // freed on insertion or only here.
        QCOMPARE(g_deleted, 2);
    }

    // Renaming a folder changes the paths of everything below it, so the path keys of descendants
    // must move too, while id keys stay. Here D and its child M each swap one path key for
    // another.
    void renameRekeysDescendants()
    {
        CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), load(QStringLiteral("folder-listing.xml")));
        CloudFolderCache::renameFolder(QStringLiteral("D"), QStringLiteral("Papers"));
        QCOMPARE(idAt(QStringLiteral("vmos://Papers")), QStringLiteral("D"));
        QCOMPARE(idAt(QStringLiteral("vmos://Documents")), QStringLiteral("-"));
        QCOMPARE(idAt(QStringLiteral("vmos://Papers/Music")), QStringLiteral("M"));
        QCOMPARE(idAt(QStringLiteral("vmos://Documents/Music")), QStringLiteral("-"));
        QCOMPARE(idAt(QStringLiteral("M")), QStringLiteral("M"));
        QCOMPARE(CloudFolderCache::find(QStringLiteral("M"))->path(), QStringLiteral("vmos://Papers/Music"));
        QCOMPARE(idAt(QStringLiteral("vmos://Pictures")), QStringLiteral("P"));
        // Still 8 keys: the old path keys were taken out, not left beside the new ones.
        QCOMPARE(CloudFolderCache::instance()->size(), 8);

        // An id that is not cached makes the rename do nothing.
        CloudFolderCache::renameFolder(QStringLiteral("nothing"), QStringLiteral("x"));
        QCOMPARE(CloudFolderCache::instance()->size(), 8);
    }

    void renameBelowNamedRoot()
    {
        // Below a named drive root the keys differ from path(); the rename
        // still moves the folder and its children.
        const QDomDocument listing = parse(
            "<fs:folder id=\"R\" name=\"Home\"><fs:folder id=\"A\" name=\"a\">"
            "<fs:folder id=\"B\" name=\"b\"/></fs:folder></fs:folder>");
        CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), listing);
        QCOMPARE(idAt(QStringLiteral("vmos://a/b")), QStringLiteral("B"));
        CloudFolderCache::renameFolder(QStringLiteral("A"), QStringLiteral("c"));
        QCOMPARE(idAt(QStringLiteral("vmos://c")), QStringLiteral("A"));
        QCOMPARE(idAt(QStringLiteral("vmos://c/b")), QStringLiteral("B"));
        QCOMPARE(idAt(QStringLiteral("vmos://a/b")), QStringLiteral("-"));

        // Removal takes the folder out under the key it was filed under too.
        CloudFolder* b = CloudFolderCache::find(QStringLiteral("B"));
        // From here on the cache no longer frees b, so the test must. It is detached from its
        // parent before the delete, or the parent, still cached, would keep a dangling child
        // pointer.
        QVERIFY(CloudFolderCache::remove(b));
        QCOMPARE(idAt(QStringLiteral("vmos://c/b")), QStringLiteral("-"));
        b->parentFolder()->removeChildFolder(b);
        delete b;
    }

    // One feed may hold documents of several folders. Each entry is filed by the folder id it
    // names, so the feed here fills both D and M, while the call returns just one folder, D.
    void documentsGoToTheirOwnFolder()
    {
        CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), load(QStringLiteral("folder-listing.xml")));
        const QDomDocument feed = load(QStringLiteral("atom-feed.xml"));
        CloudFolder* result = CloudFolderCache::addFileInfosFromAtom(feed.documentElement());
        CloudFolder* docs = CloudFolderCache::find(QStringLiteral("D"));
        CloudFolder* music = CloudFolderCache::find(QStringLiteral("M"));
        QCOMPARE(result, docs);
        QCOMPARE(docs->fileInfoCount(), 1);
        QCOMPARE(docs->fileInfoAt(0)->name(), QStringLiteral("report.pdf"));
        QCOMPARE(music->fileInfoCount(), 1);
        QCOMPARE(music->fileInfoAt(0)->name(), QStringLiteral("secret.txt"));

        // Listed again: merged by name, nothing added.
        CloudFolderCache::addFileInfosFromAtom(feed.documentElement());
        // The feed was added twice, so a count of 2 here would mean that entries are appended
        // without looking for the name.
        QCOMPARE(docs->fileInfoCount(), 1);
        QCOMPARE(music->fileInfoCount(), 1);

        // The entry names a folder id that is not in the cache. No folder is created for it and
        // the result is null, as it is for a feed without entries.
        const QDomDocument uncached = parse(
            "<atom:feed><atom:entry><atom:title>t</atom:title><dc:folder>NOPE</dc:folder></atom:entry></atom:feed>");
        QVERIFY(!CloudFolderCache::addFileInfosFromAtom(uncached.documentElement()));
        QVERIFY(!CloudFolderCache::addFileInfosFromAtom(parse("<atom:feed/>").documentElement()));
    }

    void removeAndInsert()
    {
        CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), load(QStringLiteral("folder-listing.xml")));
        CloudFolder* pictures = CloudFolderCache::find(QStringLiteral("P"));
        // One call drops both the id key and the path key, as the next two lookups confirm. The
        // folder object survives and can still be used.
        QVERIFY(CloudFolderCache::remove(pictures));
        QVERIFY(!CloudFolderCache::find(QStringLiteral("P")));
        QVERIFY(!CloudFolderCache::find(QStringLiteral("vmos://Pictures")));
        // A second removal finds nothing and reports false.
        QVERIFY(!CloudFolderCache::remove(pictures));
        // Removed from the cache, the folder is its caller's again.
        pictures->parentFolder()->removeChildFolder(pictures);
        delete pictures;

        CloudFolder* created = new CloudFolder(QStringLiteral("vmos"), QStringLiteral("New"), QStringLiteral("NEW"), false);
        // insert() is handed only the folder and its path key, so the test links parent and child
        // itself, in both directions, before filing the folder.
        created->setParentFolder(CloudFolderCache::find(QStringLiteral("D")));
        CloudFolderCache::find(QStringLiteral("D"))->addChildFolder(created);
        // The path is passed in, while the id key comes from the folder itself. From now on the
        // cache owns the folder, so it is not deleted here.
        CloudFolderCache::insert(created, QStringLiteral("vmos://Documents/New"));
        QCOMPARE(CloudFolderCache::findByPath(QStringLiteral("vmos://Documents/New/")), created);
        QCOMPARE(CloudFolderCache::find(QStringLiteral("NEW")), created);
    }

    void dumpListsEveryKey()
    {
        CloudFolderCache::insert(new CloudFolder(QStringLiteral("vmos"), QString(), QStringLiteral("R"), false),
                                 QStringLiteral("vmos://"));
        // The expected messages must be announced before dump() runs. QtTest also fails the test
        // if an announced message never comes, so these two lines are the actual check. The inner
        // quotes are those qDebug puts around a QString.
        QTest::ignoreMessage(QtDebugMsg, "\"R\" : \"vmos://\"");
        QTest::ignoreMessage(QtDebugMsg, "\"vmos://\" : \"vmos://\"");
        CloudFolderCache::dump();
    }

    // Starts with calls on an empty cache, which must return null or do nothing, then loads the
    // favourites and adds the contents of one share.
    void favoriteCache()
    {
        QVERIFY(!CloudFolderFavCache::find(QStringLiteral("F1")));
        QVERIFY(!CloudFolderFavCache::findByPath(QStringLiteral("Favorites://Trip")));
        CloudFolderFavCache::renameFolder(QStringLiteral("F1"), QStringLiteral("x"));
        QVERIFY(CloudFolderFavCache::instance()->isEmpty());
        // The same call succeeds further down; it returns null here because F1 is not cached yet.
        QVERIFY(!CloudFolderFavCache::addEntriesFromAtom(load(QStringLiteral("share-listing.xml")).documentElement(),
                                                        QStringLiteral("FAV-T"), QStringLiteral("F1")));

        const QDomDocument list = load(QStringLiteral("favorites.xml"));
        CloudFolder* root = CloudFolderFavCache::updateFromFavoritesXML(QStringLiteral("fav"), list.documentElement());
        QVERIFY(root);
        QCOMPARE(root->name(), QStringLiteral("RootFavorite"));
        QCOMPARE(CloudFolderFavCache::find(QStringLiteral("fav://")), root);
        QCOMPARE(CloudFolderFavCache::find(QStringLiteral("fav://Trip"))->id(), QStringLiteral("F1"));
        QVERIFY(!CloudFolderFavCache::find(QStringLiteral("F4"))); // no name, dropped
        QVERIFY(!CloudFolderFavCache::find(QStringLiteral("FS1"))); // not a favourite element

        // Adds the share's subfolders and documents below the cached folder F1 and returns that
        // folder.
        CloudFolder* trip = CloudFolderFavCache::addEntriesFromAtom(
            load(QStringLiteral("share-listing.xml")).documentElement(), QStringLiteral("FAV-T"), QStringLiteral("F1"));
        QCOMPARE(trip, CloudFolderFavCache::find(QStringLiteral("F1")));
        QCOMPARE(trip->childFolderCount(), 1);
        // find() returns a plain CloudFolder pointer, and favoriteId() and access() need the
        // derived type. The cast gives null if the subfolder was created as another type, which
        // the next check catches.
        auto* day = dynamic_cast<CloudFavoriteFolder*>(CloudFolderFavCache::find(QStringLiteral("C1")));
        QVERIFY(day);
        QCOMPARE(day->favoriteId(), QStringLiteral("FAV-T"));
        QCOMPARE(day->access(), 2);
        QCOMPARE(day->parentFolder(), trip);
        QCOMPARE(trip->fileInfoCount(), 1);
        QCOMPARE(trip->fileInfoAt(0)->folderId(), QStringLiteral("F1"));
        // The cast is needed because QCOMPARE wants both sides to have the same type.
        QCOMPARE(trip->fileInfoAt(0)->size(), qint64(12));
    }

    // This cache takes favourites and ordinary folders from one document, and shares no entries
    // with CloudFolderCache.
    void selectCacheFavorites()
    {
        const QDomDocument list = load(QStringLiteral("favorites.xml"));
        CloudFolder* root = CloudSelectFolderCache::updateFromFolderXML(QStringLiteral("Favorites"), list.documentElement());
        QVERIFY(root);
        QCOMPARE(CloudSelectFolderCache::find(QStringLiteral("Favorites://")), root);
        QCOMPARE(CloudSelectFolderCache::find(QStringLiteral("0")), root);
        QCOMPARE(CloudSelectFolderCache::find(QStringLiteral("Favorites://Trip"))->id(), QStringLiteral("F1"));
        QCOMPARE(CloudSelectFolderCache::find(QStringLiteral("Favorites://Work"))->id(), QStringLiteral("F2"));
        QVERIFY(!CloudSelectFolderCache::find(QStringLiteral("F4")));
        // FS1 is accepted here although CloudFolderFavCache leaves it out of the same fixture.
        QCOMPARE(CloudSelectFolderCache::find(QStringLiteral("Favorites://NotInFavorites"))->id(), QStringLiteral("FS1"));
        // Kept to compare with after the repeated listing, which must add no keys.
        const int size = CloudSelectFolderCache::instance()->size();
        QVERIFY(CloudFolderCache::instance()->isEmpty());

        QCOMPARE(CloudSelectFolderCache::updateFromFolderXML(QStringLiteral("Favorites"), list.documentElement()), root);
        QCOMPARE(CloudSelectFolderCache::instance()->size(), size);

        // A cached root takes new shares under its own path, the root's name.
        const QDomDocument more = parse("<favorites id=\"0\"><favorite id=\"S\" name=\"Sun\" folder_id=\"F9\"/></favorites>");
        CloudSelectFolderCache::updateFromFolderXML(QStringLiteral("Favorites"), more.documentElement());
        QCOMPARE(CloudSelectFolderCache::find(QStringLiteral("/Sun"))->id(), QStringLiteral("F9"));
        QVERIFY(!CloudSelectFolderCache::find(QStringLiteral("Favorites://Sun")));

        // Fills the other cache first, so that its 8 keys can show that clearing this one leaves
        // it alone.
        CloudFolderCache::updateFromFolderXML(QStringLiteral("vmos"), load(QStringLiteral("folder-listing.xml")));
        CloudSelectFolderCache::clear();
        QVERIFY(CloudSelectFolderCache::instance()->isEmpty());
        QCOMPARE(CloudFolderCache::instance()->size(), 8);
    }

    // In an ordinary folder listing, favourite elements are skipped, and a folder without a name
    // is kept together with its children, unlike in CloudFolderCache.
    void selectCacheFolders()
    {
        const QDomDocument listing = parse(
            "<fs:folder id=\"R\" name=\"\"><favorite id=\"FV\" name=\"Fav\"/>"
            "<fs:folder id=\"E\" name=\"\"><fs:folder id=\"E2\" name=\"Kept\"/></fs:folder></fs:folder>");
        CloudFolder* root = CloudSelectFolderCache::updateFromFolderXML(QStringLiteral("vmos"), listing.documentElement());
        QVERIFY(root);
        QVERIFY(!CloudSelectFolderCache::find(QStringLiteral("FV")));
        // The nameless E gets the same path key as the root and takes it over. The root can then
        // be reached only by its id, R.
        QCOMPARE(CloudSelectFolderCache::find(QStringLiteral("vmos://"))->id(), QStringLiteral("E"));
        QCOMPARE(CloudSelectFolderCache::find(QStringLiteral("R")), root);
        QCOMPARE(CloudSelectFolderCache::find(QStringLiteral("vmos:///Kept"))->id(), QStringLiteral("E2"));
        QVERIFY(CloudFolderCache::instance()->isEmpty());
        // The reverse of the check in selectCacheFavorites(): clearing CloudFolderCache leaves the
        // root here in place.
        CloudFolderCache::clear();
        QCOMPARE(CloudSelectFolderCache::find(QStringLiteral("R")), root);
    }
};

// Entry point for a runner that supplies main(). Returns the result of qExec, which is 0 when all
// tests pass.
int runFolderCacheTests(int argc, char* argv[])
{
    TestFolderCache test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_foldercache.moc"
