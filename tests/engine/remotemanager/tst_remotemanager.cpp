// The cloud tree fetch against the emulated service: levels one cloud folder
// at a time, paged document listings, folders waiting their turn, answers of
// other callers, the root lookup, and listings that would never end.

#include "../../support/capturedlines.h"
#include "../syncrequests/syncfixture.h"

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "engine/controllers/syncremotemanager.h"
#include "engine/requests/syncrequestcreatefolder.h"
#include "engine/requests/syncrequestdownload.h"
#include "engine/requests/syncrequestupload.h"

#include <QDomDocument>
#include <QSet>
#include <QtTest>

Q_DECLARE_METATYPE(SyncFolder*)
Q_DECLARE_METATYPE(CloudFolder*)
Q_DECLARE_METATYPE(SnapshotEntry*)

namespace {

// Plays the controller: every listed level makes the snapshot entries of its
// child folders (as the analysis would) and asks for the next level; a
// folder is done when the manager says there is nothing left.
struct Walker
{
    SyncRemoteManager& manager;
    QStringList levels;      // "<folder>:<level path>", in the order listed
    QStringList failures;    // "<folder>:<flags>"
    QSet<SyncFolder*> done;
    QHash<QString, int> documents;  // documents per level
    // Every listed document against its snapshot entry: "<path> <same|differs|new>".
    QStringList comparison;

    QList<QMetaObject::Connection> connections;

    ~Walker()
    {
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
    }

    explicit Walker(SyncRemoteManager& m) : manager(m)
    {
        connections << QObject::connect(&manager, &SyncRemoteManager::folderFetched, &manager,
                         [this](SyncFolder* folder, CloudFolder* level, SnapshotEntry* entry) {
                             const QString key = folder->name() + QLatin1Char(':') + entry->relativePath(true);
                             levels << key;
                             documents.insert(key, level->fileInfoCount());
                             for (int i = 0; i < level->fileInfoCount(); ++i) {
                                 CloudFileInfo* info = level->fileInfoAt(i);
                                 SnapshotEntry* known = entry->findChildByName(info->name(), false);
                                 const QString state = !known ? QStringLiteral("new")
                                     : (known->documentId() == info->id() && known->mainChecksum() == info->md5())
                                         ? QStringLiteral("same") : QStringLiteral("differs");
                                 const QString where = entry->relativePath(true);
                                 comparison << (where.isEmpty() ? info->name() : where + "/" + info->name())
                                                   + " " + state;
                             }
                             for (int i = 0; i < level->childFolderCount(); ++i) {
                                 const QString child = entry->relativePath(true).isEmpty()
                                     ? level->childFolderAt(i)->name()
                                     : entry->relativePath(true) + "/" + level->childFolderAt(i)->name();
                                 if (!folder->findEntry(child))
                                     folder->snapshot()->addFolderPath(child);
                             }
                             QTimer::singleShot(0, &manager, [this, folder]() {
                                 if (!manager.executeNextFetch(folder, false))
                                     done.insert(folder);
                             });
                         });
        connections << QObject::connect(&manager, &SyncRemoteManager::remoteFetchComplete, &manager,
                         [this](SyncFolder* folder) { done.insert(folder); });
        connections << QObject::connect(&manager, &SyncRemoteManager::folderFetchFailed, &manager,
                         [this](SyncFolder* folder, bool lost, bool locked, bool missing, bool auth) {
                             failures << QStringLiteral("%1:%2%3%4%5")
                                             .arg(folder ? folder->name() : QStringLiteral("null"))
                                             .arg(int(lost)).arg(int(locked)).arg(int(missing)).arg(int(auth));
                             if (folder)
                                 done.insert(folder);
                         });
    }

    bool start(const QList<SyncFolder*>& folders)
    {
        for (SyncFolder* folder : folders) {
            if (!manager.executeNextFetch(folder, false))
                done.insert(folder);
        }
        return QTest::qWaitFor([&]() { return done.size() == folders.size(); }, 60000);
    }
};

QString atomFeed(int total, int start, int perPage)
{
    return QStringLiteral("<?xml version=\"1.0\"?><atom:feed xmlns:atom=\"http://www.w3.org/2005/Atom\" "
                          "xmlns:os=\"http://a9.com/-/spec/opensearch/1.1/\"><os:totalResults>%1"
                          "</os:totalResults><os:startIndex>%2</os:startIndex><os:itemsPerPage>%3"
                          "</os:itemsPerPage></atom:feed>")
        .arg(total).arg(start).arg(perPage);
}


} // namespace

class TestRemoteManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void levelsOneFolderAtATime();
    void documentsInPages();
    void twoFoldersInterleaved();
    void sameFolderAskingAgain();
    void foreignListingsIgnored();
    void rootLookup_data();
    void rootLookup();
    void fetchNeverHangs_data();
    void fetchNeverHangs();
    void stopAndAbort();
    void missingRootCreated();
    void followedShareListed();
    void followedShareListingNotTakenFromAnother();
    void followedSharePathGivenToAnotherFolder();
    void pagesThatShiftAreListedAgain_data();
    void pagesThatShiftAreListedAgain();
    void storyBothSides();

private:
    // carl's folder vmos://<name> with the files (relative paths), shared
    // with "update" access and followed by this account.
    bool followCarlsShare(const QString& name, const QStringList& files, QString* share, QString* favorite);
    SyncFolder* cloudFolder(const QString& name, const QStringList& subfolders = QStringList());
    QList<int> queriedOffsets() const;

    SyncFixture fx;
    std::unique_ptr<SyncRemoteManager> manager;
};

void TestRemoteManager::initTestCase()
{
    qRegisterMetaType<SyncFolder*>();
    qRegisterMetaType<CloudFolder*>();
    qRegisterMetaType<SnapshotEntry*>();
    QVERIFY(fx.start("RemoteManager"));
}

void TestRemoteManager::init()
{
    QVERIFY(fx.signIn());
    manager.reset(new SyncRemoteManager(fx.client.get()));
    fx.session.emu.clearRequests();
}

void TestRemoteManager::cleanup()
{
    manager.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fx.clearFolders();
}

// A sync folder whose cloud folder has the subfolders (paths below it).
SyncFolder* TestRemoteManager::cloudFolder(const QString& name, const QStringList& subfolders)
{
    static int made = 0;
    const QString unique = name + QString::number(++made);
    const QString cloudPath = QStringLiteral("vmos://Documents/") + unique;
    for (const QString& sub : subfolders)
        fx.session.emu.makeFolder(fx.session.user, cloudPath + "/" + sub);
    return fx.addFolder(unique, cloudPath);
}

QList<int> TestRemoteManager::queriedOffsets() const
{
    QList<int> offsets;
    for (const QuorvelEmulator::Request& request : fx.session.emu.requests()) {
        if (request.operation != QLatin1String("queryFolder"))
            continue;
        QDomDocument body;
        body.setContent(request.body);
        offsets << body.elementsByTagName(QStringLiteral("offset")).at(0).toElement().text().toInt();
    }
    return offsets;
}

void TestRemoteManager::levelsOneFolderAtATime()
{
    SyncFolder* folder = cloudFolder(QStringLiteral("Tree"), {"a/a1", "a/a2", "b", "c/c1"});
    fx.session.emu.putFile(fx.session.user, folder->cloudPath() + "/a/a2/deep.txt", "deep");
    Walker walker(*manager);
    QVERIFY(walker.start({folder}));
    QVERIFY(walker.failures.isEmpty());
    const QString n = folder->name() + ":";
    // Down the first children; the other siblings wait, oldest first.
    QCOMPARE(walker.levels, (QStringList{n, n + "a", n + "a/a1", n + "b", n + "c", n + "c/c1", n + "a/a2"}));
    QCOMPARE(walker.documents.value(n + "a/a2"), 1);
    // The root was bound to its cloud folder by the lookup.
    QCOMPARE(folder->snapshot()->folderId(), fx.session.emu.folderId(fx.session.user, folder->cloudPath()));
    QCOMPARE(manager->currentFolder(), nullptr);
}

void TestRemoteManager::documentsInPages()
{
    SyncFolder* folder = cloudFolder(QStringLiteral("Big"));
    for (int i = 0; i < 2345; ++i)
        fx.session.emu.putFile(fx.session.user, folder->cloudPath() + QStringLiteral("/f%1.txt").arg(i, 4, 10, QChar('0')),
                               QByteArray::number(i));
    fx.session.emu.clearRequests();
    QSignalSpy fetched(manager.get(), &SyncRemoteManager::folderFetched);
    CapturedLines logged;
    QVERIFY(manager->executeNextFetch(folder, false));
    QVERIFY(fetched.wait(60000));
    const QStringList loggedLines = CapturedLines::all();
    CloudFolder* level = fetched.first().at(1).value<CloudFolder*>();
    QCOMPARE(level->fileInfoCount(), 2345);
    // Each page after the first begins with the last entry of the page
    // before: a shift between them shows.
    QCOMPARE(queriedOffsets(), (QList<int>{0, 999, 1998}));
    // Each page read is logged with where the next one starts, the total and
    // the folder's name.
    const QStringList done = loggedLines.filter(QStringLiteral("onFolderItemsFetched listing done: "));
    QCOMPARE(done.size(), 3);
    const QStringList offsets = {"999", "1998", "2345"};
    for (int i = 0; i < offsets.size(); ++i) {
        const QRegularExpression line(QStringLiteral("^onFolderItemsFetched listing done:  %1 / 2345  folder:  \"?Big\\d*\"?$")
                                          .arg(offsets.at(i)));
        QVERIFY2(line.match(done.at(i)).hasMatch(), qPrintable(done.at(i)));
    }
    QVERIFY(level->fileInfoByName(QStringLiteral("f2344.txt")));
}

void TestRemoteManager::twoFoldersInterleaved()
{
    SyncFolder* first = cloudFolder(QStringLiteral("One"), {"s1", "s2"});
    SyncFolder* second = cloudFolder(QStringLiteral("Two"), {"t1"});
    Walker walker(*manager);
    QVERIFY(walker.start({first, second}));
    QVERIFY(walker.failures.isEmpty());
    const QString a = first->name() + ":";
    const QString b = second->name() + ":";
    QCOMPARE(walker.levels.size(), 5);
    for (const QString& level : {a, a + "s1", a + "s2", b, b + "t1"})
        QCOMPARE(walker.levels.count(level), 1);
    // The second folder waited for the first one's level, not its whole tree.
    QCOMPARE(walker.levels.at(0), a);
    QCOMPARE(walker.levels.at(1), b);
    QVERIFY(walker.levels.indexOf(b + "t1") < walker.levels.indexOf(a + "s2"));
    QVERIFY(manager->waitingFolders().isEmpty());
}

void TestRemoteManager::sameFolderAskingAgain()
{
    SyncFolder* first = cloudFolder(QStringLiteral("Busy"));
    SyncFolder* second = cloudFolder(QStringLiteral("Queued"));
    fx.session.emu.delayNext(QStringLiteral("folderpath"), 1, 500);
    QVERIFY(manager->executeNextFetch(first, false));
    QVERIFY(manager->executeNextFetch(first, false));
    for (int i = 0; i < 3; ++i)
        QVERIFY(manager->executeNextFetch(second, false));
    QCOMPARE(manager->currentFolder(), first);
    QCOMPARE(manager->waitingFolders(), QList<SyncFolder*>{second});
    QSignalSpy fetched(manager.get(), &SyncRemoteManager::folderFetched);
    QTRY_COMPARE_WITH_TIMEOUT(fetched.count(), 2, 30000);
    QCOMPARE(fx.session.emu.requestCount(QStringLiteral("folderpath")), 2);
}

void TestRemoteManager::foreignListingsIgnored()
{
    // Another user of the client lists other folders while a level is in
    // flight, one of them a folder that is gone: neither answer is this
    // fetch's, which completes with its own content.
    SyncFolder* folder = cloudFolder(QStringLiteral("Own"), {"mine"});
    SyncFolder* other = cloudFolder(QStringLiteral("Other"), {"theirs"});
    Walker walker(*manager);
    fx.session.emu.delayNext(QStringLiteral("queryFolder"), 1, 1500);
    QVERIFY(manager->executeNextFetch(folder, false));
    SnapshotEntry foreignEntry(nullptr, QString(), QStringLiteral("foreign"));
    QSignalSpy sharedFailure(fx.client.get(), &QuorvelUnthreaded::folderListFailed);
    QTest::qWait(300);
    fx.client->getFolderListing(QStringLiteral("folders/") + other->snapshot()->folderId(), &foreignEntry,
                                QStringLiteral("vmos"), QString(), QStringLiteral("false"));
    fx.client->queryFolder(other->snapshot()->folderId(), &foreignEntry, 0, 1000, QStringLiteral("queryFolder"));
    fx.client->getFolderListing(QStringLiteral("folders/999999999"), &foreignEntry, QStringLiteral("vmos"),
                                QString(), QStringLiteral("false"));
    QTRY_VERIFY_WITH_TIMEOUT(sharedFailure.count() == 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!walker.levels.isEmpty() || !walker.failures.isEmpty(), 30000);
    QVERIFY2(walker.failures.isEmpty(), qPrintable(walker.failures.join(',')));
    QCOMPARE(walker.levels.first(), folder->name() + ":");
    QVERIFY(folder->findEntry(QStringLiteral("mine")));
    QVERIFY(!folder->findEntry(QStringLiteral("theirs")));
    QTRY_VERIFY_WITH_TIMEOUT(walker.done.contains(folder), 30000);
    QVERIFY(walker.failures.isEmpty());
}

void TestRemoteManager::rootLookup_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("found");
    QTest::newRow("whole path") << "" << true;
    QTest::newRow("last level missing") << "missing" << false;
    // A service that answers with the deepest folder it has: the folder
    // found for part of the path is another folder.
    QTest::newRow("answer matches part of the path") << "partial" << false;
    QTest::newRow("matching folder without id") << "noid" << false;
}

void TestRemoteManager::rootLookup()
{
    QFETCH(QString, answer);
    QFETCH(bool, found);
    static int made = 0;
    const QString trap = QStringLiteral("Trap") + QString::number(++made);
    const QString trapId = fx.session.emu.makeFolder(fx.session.user, "vmos://Documents/" + trap + "/Other");
    QVERIFY(!trapId.isEmpty());
    const QString cloudPath = "vmos://Documents/" + trap + (answer.isEmpty() ? "/Other" : "/Target");
    SyncFolder* folder = fx.addFolder(trap, cloudPath, false);
    const QString docsId = fx.session.emu.folderId(fx.session.user, QStringLiteral("vmos://Documents"));
    const QString parentId = fx.session.emu.folderId(fx.session.user, "vmos://Documents/" + trap);
    const QString rootId = fx.session.emu.rootFolderId(fx.session.user);
    const QString chain = QStringLiteral(
        "<?xml version=\"1.0\"?><fs:folder xmlns:fs=\"http://api.quorvel.example/ns/fs\" id=\"%1\" name=\"\" "
        "system=\"root\"><fs:folder id=\"%2\" name=\"Documents\"><fs:folder id=\"%3\" name=\"%4\">%5"
        "</fs:folder></fs:folder></fs:folder>");
    if (answer == QLatin1String("partial")) {
        fx.session.emu.failNext(QStringLiteral("folderpath"), 1, 200, QString(),
                                chain.arg(rootId, docsId, parentId, trap,
                                          "<fs:folder id=\"" + trapId + "\" name=\"Other\"/>").toUtf8());
    } else if (answer == QLatin1String("noid")) {
        fx.session.emu.failNext(QStringLiteral("folderpath"), 1, 200, QString(),
                                chain.arg(rootId, docsId, parentId, trap, "<fs:folder name=\"Target\"/>").toUtf8());
    }
    Walker walker(*manager);
    QVERIFY(walker.start({folder}));
    if (found) {
        QVERIFY(walker.failures.isEmpty());
        QCOMPARE(folder->snapshot()->folderId(), trapId);
    } else {
        QCOMPARE(walker.failures, QStringList{folder->name() + ":0010"});
        QVERIFY(walker.levels.isEmpty());
        // Never bound to another cloud folder.
        QVERIFY(folder->snapshot()->folderId().isEmpty());
    }
}

void TestRemoteManager::fetchNeverHangs_data()
{
    QTest::addColumn<int>("answers");
    QTest::addColumn<QString>("body");
    QTest::newRow("page size 0") << 1 << atomFeed(5, 0, 0);
    QTest::newRow("same page again") << 2 << atomFeed(5, 0, 2);
    QTest::newRow("page that goes back") << 2 << atomFeed(5, 1, 1);
}

void TestRemoteManager::fetchNeverHangs()
{
    QFETCH(int, answers);
    QFETCH(QString, body);
    SyncFolder* folder = cloudFolder(QStringLiteral("Loop"));
    fx.session.emu.failNext(QStringLiteral("queryFolder"), answers, 200, QString(), body.toUtf8());
    Walker walker(*manager);
    QVERIFY(walker.start({folder}));
    QCOMPARE(walker.failures, QStringList{folder->name() + ":0000"});
    QVERIFY(walker.levels.isEmpty());
    QCOMPARE(manager->currentFolder(), nullptr);
    QVERIFY(fx.session.emu.requestCount(QStringLiteral("queryFolder")) <= answers + 1);
}

void TestRemoteManager::stopAndAbort()
{
    SyncFolder* first = cloudFolder(QStringLiteral("StopA"));
    SyncFolder* second = cloudFolder(QStringLiteral("StopB"));
    SyncFolder* third = cloudFolder(QStringLiteral("StopC"));
    QSignalSpy fetched(manager.get(), &SyncRemoteManager::folderFetched);
    QSignalSpy failed(manager.get(), &SyncRemoteManager::folderFetchFailed);
    fx.session.emu.delayNext(QStringLiteral("folderpath"), 2, 400);
    QVERIFY(manager->executeNextFetch(first, false));
    QVERIFY(manager->executeNextFetch(second, false));
    QVERIFY(manager->executeNextFetch(third, false));
    // A waiting folder only leaves the list.
    manager->stopFetch(second);
    QCOMPARE(manager->waitingFolders(), QList<SyncFolder*>{third});
    // The current one is cancelled and the next one starts.
    manager->stopFetch(first);
    QCOMPARE(manager->currentFolder(), third);
    QVERIFY(fetched.wait(30000));
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(fetched.first().at(0).value<SyncFolder*>(), third);

    // After abortAll nothing answers, nothing waits, and the next start is
    // turned away once.
    fx.session.emu.delayNext(QStringLiteral("folderpath"), 1, 400);
    QVERIFY(manager->executeNextFetch(first, false));
    QVERIFY(manager->executeNextFetch(second, false));
    QVERIFY(manager->abortAll());
    QVERIFY(manager->waitingFolders().isEmpty());
    QCOMPARE(manager->currentFolder(), nullptr);
    QTest::qWait(1000);
    QCOMPARE(fetched.count(), 1);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!manager->executeNextFetch(second, false));
    QVERIFY(!manager->isAborted());
    QCOMPARE(manager->currentFolder(), nullptr);
}

void TestRemoteManager::missingRootCreated()
{
    // As the controller does it: the listing finds no root, the root is
    // created, and the listing starts again from it.
    SyncFolder* folder = fx.addFolder(QStringLiteral("Fresh"), QStringLiteral("vmos://Documents/Fresh/Root"), false);
    QSignalSpy fetched(manager.get(), &SyncRemoteManager::folderFetched);
    QSignalSpy failed(manager.get(), &SyncRemoteManager::folderFetchFailed);
    QVERIFY(manager->executeNextFetch(folder, false));
    QVERIFY(failed.wait(30000));
    QCOMPARE(failed.first().at(3).toBool(), true);
    failed.clear();
    QVERIFY(manager->createRoot(folder));
    QVERIFY(fetched.wait(30000));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(fetched.first().at(2).value<SnapshotEntry*>(), folder->snapshot()->rootEntry());
    const QString id = fx.session.emu.folderId(fx.session.user, QStringLiteral("vmos://Documents/Fresh/Root"));
    QVERIFY(!id.isEmpty());
    QCOMPARE(folder->snapshot()->folderId(), id);
}

bool TestRemoteManager::followCarlsShare(const QString& name, const QStringList& files, QString* share,
                                         QString* favorite)
{
    QuorvelEmulator& emu = fx.session.emu;
    const QString carl = QStringLiteral("carl");
    if (emu.userId(carl).isEmpty() && emu.addAccount(carl, QStringLiteral("pw of carl")).isEmpty())
        return false;
    for (const QString& file : files) {
        if (emu.putFile(carl, QStringLiteral("vmos://") + name + QLatin1Char('/') + file, file.toUtf8()).isEmpty())
            return false;
    }
    *share = emu.createWebShare(carl, QStringLiteral("vmos://") + name, name, QStringLiteral("update"));
    *favorite = emu.followWebShare(fx.session.user, *share);
    return !favorite->isEmpty();
}

void TestRemoteManager::followedShareListed()
{
    QString share;
    QString favorite;
    QVERIFY(followCarlsShare(QStringLiteral("Holiday"), { QStringLiteral("top.jpg"), QStringLiteral("Day1/a.jpg") },
                             &share, &favorite));
    // Known only by the share's id: the favourite's own id is learnt.
    auto* folder = new SyncFolder(fx.localTree->filePath(QStringLiteral("Holiday")), QStringLiteral("Holiday"),
                                  QStringLiteral("unknown"), SyncFolder::ReadFavorite);
    folder->setWebShareId(share);
    fx.folders << folder;
    folder->insertIntoDB();

    Walker walker(*manager);
    QVERIFY(walker.start({folder}));
    QVERIFY2(walker.failures.isEmpty(), qPrintable(walker.failures.join(',')));
    QCOMPARE(folder->favoriteId(), favorite);
    QCOMPARE(folder->favoriteType(), int(SyncFolder::UpdateFavorite));
    QCOMPARE(walker.levels, (QStringList{folder->name() + ":", folder->name() + ":Day1"}));
    QCOMPARE(walker.documents.value(folder->name() + ":"), 1);
    QCOMPARE(walker.documents.value(folder->name() + ":Day1"), 1);
}

// Between the follower's listings the owner renames Day1 to Old and makes
// a new Day1 with a document of its own. Listed by path, the new folder
// answers for the old: its document names its folder, which is not the one
// asked for, so the listing is no answer (a failure, tried again later),
// never the content of the folder asked for.
void TestRemoteManager::followedSharePathGivenToAnotherFolder()
{
    QuorvelEmulator& emu = fx.session.emu;
    QString share;
    QString favorite;
    QVERIFY(followCarlsShare(QStringLiteral("Plans"), { QStringLiteral("top.txt"), QStringLiteral("Day1/a.txt") },
                             &share, &favorite));
    auto* folder = new SyncFolder(fx.localTree->filePath(QStringLiteral("Plans")), QStringLiteral("Plans"),
                                  favorite, SyncFolder::UpdateFavorite);
    folder->setWebShareId(share);
    fx.folders << folder;
    folder->insertIntoDB();

    const QString carl = QStringLiteral("carl");
    bool swapped = false;
    emu.betweenNext(QStringLiteral("getFavItem"), 1, 0,
                    [](const QByteArray& target, const QByteArray&) { return target.contains("Day1"); },
                    [&]() {
                        swapped = emu.renameItem(carl, QStringLiteral("vmos://Plans/Day1"), QStringLiteral("Old"))
                                  && !emu.putFile(carl, QStringLiteral("vmos://Plans/Day1/b.txt"), "b").isEmpty();
                    });
    Walker walker(*manager);
    walker.start({folder});
    QVERIFY(swapped);
    QVERIFY2(!walker.levels.contains(folder->name() + ":Day1"), qPrintable(walker.levels.join(',')));
    QCOMPARE(walker.failures.size(), 1);
}

// Another caller of the same client (the check of a removal in the share)
// lists a subfolder of the share while the manager waits for the share's
// top level, and its answer comes first: the manager took it for the top
// level's, and the top's own file was missing from the level.
void TestRemoteManager::followedShareListingNotTakenFromAnother()
{
    QuorvelEmulator& emu = fx.session.emu;
    QString share;
    QString favorite;
    QVERIFY(followCarlsShare(QStringLiteral("Crossed"),
                             { QStringLiteral("top.jpg"), QStringLiteral("Day1/a.jpg"), QStringLiteral("Day1/b.jpg") },
                             &share, &favorite));
    auto* folder = new SyncFolder(fx.localTree->filePath(QStringLiteral("Crossed")), QStringLiteral("Crossed"),
                                  favorite, SyncFolder::UpdateFavorite);
    folder->setWebShareId(share);
    fx.folders << folder;
    folder->insertIntoDB();

    // The manager's first listing of the top waits; the other caller's
    // listing of Day1 is answered at once.
    emu.delayNext(QStringLiteral("getFavItem"), 1, 1500);
    Walker walker(*manager);
    QVERIFY(manager->executeNextFetch(folder, false));
    // The favourites list answered, the manager asks for the top level.
    QTRY_VERIFY_WITH_TIMEOUT(emu.requestCount(QStringLiteral("getFavorites")) >= 1, 10000);
    // On its way to the service, which holds its answer.
    QTest::qWait(300);
    QuorvelRequest* other = fx.client->getFavItem(favorite, emu.folderId(QStringLiteral("carl"),
                                                                         QStringLiteral("vmos://Crossed/Day1")),
                                                  QStringLiteral("Day1"), 0, 1000);
    QVERIFY(other);
    QTRY_VERIFY_WITH_TIMEOUT(walker.done.contains(folder), 20000);
    QVERIFY2(walker.failures.isEmpty(), qPrintable(walker.failures.join(',')));
    QCOMPARE(walker.levels, (QStringList{folder->name() + ":", folder->name() + ":Day1"}));
    QCOMPARE(walker.documents.value(folder->name() + ":"), 1);
    QCOMPARE(walker.documents.value(folder->name() + ":Day1"), 2);
}

void TestRemoteManager::pagesThatShiftAreListedAgain_data()
{
    QTest::addColumn<QString>("access");  // empty: an own folder
    QTest::newRow("own folder") << QString();
    QTest::newRow("followed share, read") << QStringLiteral("read");
    QTest::newRow("followed share, update") << QStringLiteral("update");
}

// Another device removes a document of the first page and adds one that
// is listed last, between two pages of the listing (4 s apart): the total
// stays, and the document that slides from the second page onto the first
// was on neither (the sync took it as removed in the cloud). The second
// page begins with the last entry of the first, so the shift shows: the
// level is listed again, whole, once. An own folder lists its documents
// oldest first, a followed share by name: both put f1000.txt first on the
// second page.
void TestRemoteManager::pagesThatShiftAreListedAgain()
{
    QFETCH(QString, access);
    QuorvelEmulator& emu = fx.session.emu;
    const QString carl = QStringLiteral("carl");
    if (emu.userId(carl).isEmpty())
        QVERIFY(!emu.addAccount(carl, QStringLiteral("pw of carl")).isEmpty());
    static int made = 0;
    const QString name = QStringLiteral("Shifted%1").arg(++made);
    const QString owner = access.isEmpty() ? fx.session.user : carl;
    const QString cloudPath = QStringLiteral("vmos://Documents/") + name;
    emu.makeFolder(owner, cloudPath);
    for (int i = 0; i < 1200; ++i)
        emu.putFile(owner, cloudPath + QStringLiteral("/f%1.txt").arg(i, 4, 10, QChar('0')), QByteArray::number(i));
    SyncFolder* folder = nullptr;
    if (access.isEmpty()) {
        folder = fx.addFolder(name, cloudPath);
    } else {
        const QString share = emu.createWebShare(carl, cloudPath, name, access);
        QVERIFY(!emu.followWebShare(fx.session.user, share).isEmpty());
        folder = new SyncFolder(fx.localTree->filePath(name), name, QStringLiteral("unknown"),
                                SyncFolder::ReadFavorite);
        folder->setWebShareId(share);
        fx.folders << folder;
        folder->insertIntoDB();
    }
    emu.clearRequests();
    const QString operation = access.isEmpty() ? QStringLiteral("queryFolder") : QStringLiteral("getFavItem");
    bool changed = false;
    emu.betweenNext(
        operation, 1, 4000,
        [](const QByteArray& target, const QByteArray& body) {
            return !target.contains("offset=0") && !body.contains("<offset>0</offset>");
        },
        [&]() {
            emu.removeItem(owner, cloudPath + QStringLiteral("/f0005.txt"));
            emu.putFile(owner, cloudPath + QStringLiteral("/zz-added.txt"), "added");
            changed = true;
        });

    Walker walker(*manager);
    QVERIFY(walker.start({folder}));
    QVERIFY2(walker.failures.isEmpty(), qPrintable(walker.failures.join(',')));
    QVERIFY(changed);
    QCOMPARE(walker.documents.value(folder->name() + ":"), 1200);
    const QStringList listed = walker.comparison;
    QVERIFY2(listed.contains(QStringLiteral("f1000.txt new")), "the document that slid was not listed");
    QVERIFY(listed.contains(QStringLiteral("zz-added.txt new")));
    QVERIFY(!listed.contains(QStringLiteral("f0005.txt new")));
    if (access.isEmpty())
        QCOMPARE(queriedOffsets(), (QList<int>{0, 999, 0, 999}));
    else
        QCOMPARE(emu.requestCount(operation), 4);
}

namespace {

bool runToEnd(SyncRequest* request)
{
    QSignalSpy done(request, &SyncRequest::syncRequestComplete);
    QSignalSpy failed(request, &SyncRequest::syncRequestFailed);
    if (!request->execute())
        return false;
    return QTest::qWaitFor([&]() { return done.count() + failed.count() > 0; }, 30000) && done.count() == 1;
}

} // namespace

void TestRemoteManager::storyBothSides()
{
    // Local changes go up, the listing then agrees with the snapshot; a
    // cloud change comes down, and the next listing agrees again.
    QuorvelEmulator& emu = fx.session.emu;
    SyncFolder* folder = cloudFolder(QStringLiteral("Story"));
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, "a.txt"), SyncFixture::bytes(100)));
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, "sub/b.bin"), SyncFixture::bytes(5000, 'q')));
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, "sub/c:d.txt"), "colon"));

    QList<SyncRequest*> requests;
    requests << new SyncRequestCreateFolder(fx.client.get(), folder, "sub", "sub", nullptr, QString(), nullptr);
    QVERIFY(runToEnd(requests.last()));
    for (const char* path : {"a.txt", "sub/b.bin", "sub/c:d.txt"}) {
        requests << new SyncRequestUpload(fx.client.get(), folder, QLatin1String(path), nullptr, QString(), false,
                                          nullptr);
        QVERIFY2(runToEnd(requests.last()), path);
    }
    const QStringList expected{"a.txt", "sub/", "sub/b.bin", "sub/c_d.txt"};
    QCOMPARE(emu.tree(fx.session.user, folder->cloudPath()), expected);
    QStringList onDisk;
    for (const QString& item : SyncFixture::diskTree(folder->localPath())) {
        if (!item.contains(QStringLiteral(".qvfid")))
            onDisk << item;
    }
    QCOMPARE(onDisk, expected);
    QCOMPARE(fx.databaseRows(), (QStringList{"d:a.txt", "d:b.bin", "d:c_d.txt", "f:sub"}));

    {
        Walker walker(*manager);
        QVERIFY(walker.start({folder}));
        walker.comparison.sort();
        QCOMPARE(walker.comparison, (QStringList{"a.txt same", "sub/b.bin same", "sub/c_d.txt same"}));
    }
    folder->clearRemoteFolders();

    // Someone changes b.bin in the cloud.
    const QByteArray changed = SyncFixture::bytes(7000, 'z');
    emu.putFile(fx.session.user, folder->cloudPath() + "/sub/b.bin", changed);
    {
        Walker walker(*manager);
        QVERIFY(walker.start({folder}));
        walker.comparison.sort();
        QCOMPARE(walker.comparison, (QStringList{"a.txt same", "sub/b.bin differs", "sub/c_d.txt same"}));
    }
    folder->clearRemoteFolders();
    const QString cloudPath = folder->cloudPath() + "/sub/b.bin";
    requests << new SyncRequestDownload(fx.client.get(), folder, "sub/b.bin", nullptr, changed.size(), QDateTime(),
                                        QDateTime(), emu.folderId(fx.session.user, folder->cloudPath() + "/sub"),
                                        emu.documentId(fx.session.user, cloudPath),
                                        emu.fileMd5(fx.session.user, cloudPath), 1, nullptr, false);
    QVERIFY(runToEnd(requests.last()));
    QCOMPARE(SyncFixture::readFile(fx.localPath(folder, "sub/b.bin")), changed);

    // Nothing left to do.
    {
        Walker walker(*manager);
        QVERIFY(walker.start({folder}));
        walker.comparison.sort();
        QCOMPARE(walker.comparison, (QStringList{"a.txt same", "sub/b.bin same", "sub/c_d.txt same"}));
    }
    QCOMPARE(fx.databaseRows(), (QStringList{"d:a.txt", "d:b.bin", "d:c_d.txt", "f:sub"}));
    qDeleteAll(requests);
}

QTEST_MAIN(TestRemoteManager)
#include "tst_remotemanager.moc"
