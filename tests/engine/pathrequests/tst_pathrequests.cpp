// Resolving and creating cloud paths through the API client, against the
// emulated service over loopback TLS.

#include "../../api/apioperations/emulatorsession.h"

#include "api/quorvelrequest.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudpath.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/createpathrequest.h"
#include "engine/requests/getfoldertree.h"
#include "engine/requests/resolvepathrequest.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Drives ResolvePathRequest, GetFolderTree and CreatePathRequest through a signed-in client
// against an emulated service, and checks the signals they send, the folders they leave in the
// caches and the requests the service recorded. One emulator session serves the whole run, so
// folders made by one test are still there for later ones, while init() gives each test a new
// client. Tests that need known folders call warmUp() first; those that leave it out make the
// request do its own listing. Faults and delays are set on the emulator before the call they are
// meant for. Many tests keep the event loop running after the expected signal, so that a second
// end would show.
Q_DECLARE_METATYPE(CloudPath*)
Q_DECLARE_METATYPE(CreatePathRequest*)

class TestPathRequests : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared: initTestCase() once, init() before each test
    // and each data row. A slot ending in _data only supplies the rows for the test of the same
    // name.
    void initTestCase();
    void init();

    void resolveFromColdCache();
    void resolveFromWarmCache_data();
    void resolveFromWarmCache();
    void resolveWithoutDrive();
    void resolveWhenListingFails();
    void resolveIgnoresOtherCallersFailure();
    void folderTreeFollowsLinks();
    void folderTreeIsBounded();
    void resolveBelowLinks();

    void createMissingLevels_data();
    void createMissingLevels();
    void createExistingPath();
    void createRefusedPaths_data();
    void createRefusedPaths();
    void createForChooser();
    void createTwoPathsAtOnce();
    void createFailsAtService();
    void createAnsweredWithoutId();
    void abortCreation();
    void createDroppedFolderWithRefusedName_data();
    void createDroppedFolderWithRefusedName();
    void droppedFolderThatCannotBeRenamed();
    void createUnderParentWithoutId();
    void requestsDroppedByTheClientEnd_data();
    void requestsDroppedByTheClientEnd();

private:
    void warmUp(const QString& mode = QString());
    // Runs the request to its end; the ends it sent, in order.
    QStringList runResolve(ResolvePathRequest& request, CloudPath** result);
    // Ids of the folders whose trees the service gave, in order.
    QStringList listedFolderIds() const;
    QString idOf(const QString& path) const { return session.emu.folderId(session.user, path); }

    // Declared before the client, so it is destroyed after it and the service outlives the client
    // that talks to it.
    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
};

void TestPathRequests::initTestCase()
{
    qRegisterMetaType<CloudPath*>();
    // QSignalSpy keeps signal arguments as QVariants, so the pointer type carried by pathCreated
    // and failedCreatePath has to be a registered metatype before a spy is set on them.
    qRegisterMetaType<CreatePathRequest*>();
    // A failure in this function makes Qt Test skip all the tests, which is right here because
    // they share this one service and its folders.
    QVERIFY(session.start());
    QuorvelEmulator& emu = session.emu;
    // Parents are made along the way: this one call also gives Documents and Documents/Music,
    // which later tests look up by path. An empty id means the folder was not made.
    QVERIFY(!emu.makeFolder(session.user, QStringLiteral("vmos://Documents/Music/Rock")).isEmpty());
    QVERIFY(!emu.makeFolder(session.user, QStringLiteral("vmos://Documents/Pictures")).isEmpty());
    // Link folders, whose contents only their own trees show.
    QVERIFY(!emu.makeFolder(session.user, QStringLiteral("vmos://Linked/A/A1/Deep")).isEmpty());
    QVERIFY(!emu.makeFolder(session.user, QStringLiteral("vmos://Linked/B/Inside")).isEmpty());
    // A1 is a link inside the link A, so Deep is reached only through three listings in turn: the
    // root, A, then A1. The tests that count or order listings depend on exactly these three
    // links; another one added here changes their numbers.
    for (const char* link : {"vmos://Linked/A", "vmos://Linked/B", "vmos://Linked/A/A1"})
        QVERIFY(emu.setLinkFolder(session.user, QLatin1String(link), true));
}

QStringList TestPathRequests::listedFolderIds() const
{
    QStringList ids;
    const QList<QuorvelEmulator::Request> requests = session.emu.requests();
    for (const QuorvelEmulator::Request& request : requests) {
        // Attempts answered with another status are left out, so a refused or failed listing does
        // not count as a tree given.
        if (request.operation != QLatin1String("getFolderXML") || request.status != 200)
            continue;
        QDomDocument body;
        body.setContent(request.body);
        // A body without a folder element adds an empty string rather than nothing, so the list
        // still has one item for each successful listing and a comparison shows the odd one.
        ids << body.elementsByTagName(QStringLiteral("folder")).at(0).toElement().attribute(QStringLiteral("id"));
    }
    return ids;
}

void TestPathRequests::init()
{
    // State left by the previous test goes first, and faults it set but did not use are cleared
    // before the sign-in, which could otherwise run into them. The emulator's record of requests
    // is not cleared here, so tests either compare with a count taken beforehand or call
    // clearRequests() themselves.
    EmulatorSession::forgetEverything();
    session.emu.clearFaults();
    client = session.newClient();
    QVERIFY(session.signIn(*client));
}

void TestPathRequests::warmUp(const QString& mode)
{
    // The mode decides which signal brings the answer: foldersXML for an empty mode,
    // selectFolderXML otherwise. The conditional compiles because both signals have the same
    // signature. The spy is set before the request goes out so the answer cannot be missed.
    QSignalSpy tree(client.get(), mode.isEmpty() ? &QuorvelUnthreaded::foldersXML
                                                 : &QuorvelUnthreaded::selectFolderXML);
    // Asks for the root's tree only. The contents of link folders are not listed by this, so tests
    // that need them must not rely on warmUp().
    client->getFolderXML(QStringLiteral("vmos"), session.emu.rootFolderId(session.user), mode);
    QVERIFY(tree.wait(10000));
}

QStringList TestPathRequests::runResolve(ResolvePathRequest& request, CloudPath** result)
{
    // Each end becomes a line of text, with the flags written as 0 or 1: lost false and noDrive
    // true gives "failed 0 1". Callers compare the whole list, which checks the kind of end, its
    // flags and their number in one step.
    QStringList ends;
    connect(&request, &ResolvePathRequest::pathResolved, this, [&](CloudPath* path) {
        ends << QStringLiteral("resolved");
        *result = path;
    });
    connect(&request, &ResolvePathRequest::pathResolveFailed, this, [&](bool lost, bool noDrive) {
        ends << QStringLiteral("failed %1 %2").arg(lost).arg(noDrive);
    });
    request.execute(client.get());
    // On a timeout the empty list goes back and the caller's comparison fails. QVERIFY cannot be
    // used here, as it leaves the function with a bare return and this one returns a value.
    if (!QTest::qWaitFor([&ends]() { return !ends.isEmpty(); }, 10000))
        return ends;
    // Anything after the first signal would be a second end.
    QTest::qWait(50);
    return ends;
}

// ---------------------------------------------------------------------------
// Resolution

void TestPathRequests::resolveFromColdCache()
{
    // Earlier tests have already added to the emulator's count, so only the difference from this
    // value means anything.
    const int listings = session.emu.requestCount(QStringLiteral("getFolderXML"));
    ResolvePathRequest request(QStringLiteral("vmos://Documents/Music/Rock"));
    CloudPath* result = nullptr;
    QCOMPARE(runResolve(request, &result), QStringList(QStringLiteral("resolved")));
    QCOMPARE(result->status(), int(CloudPath::Found));
    QVERIFY(result->folder());
    QCOMPARE(result->folder()->id(),
             session.emu.folderId(session.user, QStringLiteral("vmos://Documents/Music/Rock")));
    // The root's tree and the trees of its three link folders.
    QCOMPARE(session.emu.requestCount(QStringLiteral("getFolderXML")), listings + 4);
}

void TestPathRequests::resolveFromWarmCache_data()
{
    QTest::addColumn<QString>("path");
    // The status as a plain number: 1 for a path found whole, 0 where a level is missing, 2 where
    // the access list segment stops the walk.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("folderPath");  // of the folder in the result; empty for none

    QTest::newRow("deep") << "vmos://Documents/Music/Rock" << 1 << "vmos://Documents/Music/Rock";
    QTest::newRow("trailing slash") << "vmos://Documents/Music/" << 1 << "vmos://Documents/Music";
    QTest::newRow("drive root") << "vmos://" << 1 << "vmos://";
    // The walk stops at the first level that is not there, and the result keeps the deepest folder
    // reached: Documents here, with Missing and Deeper left over.
    QTest::newRow("missing level") << "vmos://Documents/Missing/Deeper" << 0 << "vmos://Documents";
    // Names are matched by exact case. As the very first level fails, the result holds no folder
    // at all, not even the drive's root.
    QTest::newRow("other letter case") << "vmos://documents" << 0 << "";
    // The .acl segment ends the walk with a status of its own. The folder stays at Documents,
    // although Documents has a real child called Music.
    QTest::newRow("access list segment") << "vmos://Documents/.acl/Music" << 2 << "vmos://Documents";
}

void TestPathRequests::resolveFromWarmCache()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, folderPath);

    warmUp();
    // Cleared after the warm-up, so the count of zero at the end proves that the answer came from
    // the cache alone.
    session.emu.clearRequests();
    ResolvePathRequest request(path);
    CloudPath* result = nullptr;
    // Every outcome, the stops included, ends in the one signal.
    QCOMPARE(runResolve(request, &result), QStringList(QStringLiteral("resolved")));
    QCOMPARE(result->status(), status);
    if (folderPath.isEmpty()) {
        QVERIFY(!result->folder());
    } else {
        QVERIFY(result->folder());
        QCOMPARE(result->folder()->id(), session.emu.folderId(session.user, folderPath));
    }
    QCOMPARE(session.emu.requests().size(), 0);
}

void TestPathRequests::resolveWithoutDrive()
{
    session.emu.clearRequests();
    ResolvePathRequest request(QStringLiteral("nodrive://Documents"));
    CloudPath* result = nullptr;
    // The second flag is the one set: the user has no such drive. That is settled without asking
    // the service, as the empty request record below confirms.
    QCOMPARE(runResolve(request, &result), QStringList(QStringLiteral("failed 0 1")));
    QCOMPARE(session.emu.requests().size(), 0);
}

void TestPathRequests::resolveWhenListingFails()
{
    // Works only because the cache is cold. After warmUp() the path would be found without a
    // listing, and the fault would stay unused.
    session.emu.failNext(QStringLiteral("getFolderXML"), 1, 500);
    ResolvePathRequest request(QStringLiteral("vmos://Documents"));
    CloudPath* result = nullptr;
    QCOMPARE(runResolve(request, &result), QStringList(QStringLiteral("failed 0 0")));
}

void TestPathRequests::resolveIgnoresOtherCallersFailure()
{
    // Our tree's listing is slow; meanwhile someone else's listing on the
    // same client fails.
    session.emu.delayNext(QStringLiteral("getFolderXML"), 1, 500);
    ResolvePathRequest request(QStringLiteral("vmos://Documents/Pictures"));
    QStringList ends;
    CloudPath* result = nullptr;
    connect(&request, &ResolvePathRequest::pathResolved, this, [&](CloudPath* path) {
        ends << QStringLiteral("resolved");
        result = path;
    });
    connect(&request, &ResolvePathRequest::pathResolveFailed, this,
            [&](bool, bool) { ends << QStringLiteral("failed"); });
    request.execute(client.get());

    QSignalSpy otherFailed(client.get(), &QuorvelUnthreaded::folderXMLFailed);
    client->getFolderXML(QStringLiteral("vmos"), QStringLiteral("424242"), QString());
    QVERIFY(otherFailed.wait(10000));
    // The client's folderXMLFailed signal is shared by everyone who uses it. The request must see
    // that the failure belongs to another folder id and go on waiting for its own answer.
    QVERIFY(ends.isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(!ends.isEmpty(), 10000);
    QTest::qWait(50);
    QCOMPARE(ends, QStringList(QStringLiteral("resolved")));
    QCOMPARE(result->status(), int(CloudPath::Found));
}

void TestPathRequests::folderTreeFollowsLinks()
{
    session.emu.clearRequests();
    GetFolderTree tree(QStringLiteral("vmos"), session.emu.rootFolderId(session.user));
    QSignalSpy done(&tree, &GetFolderTree::folderTree);
    QSignalSpy failed(&tree, &GetFolderTree::foldersXMLFailed);
    tree.execute(client.get());
    QVERIFY(done.wait(10000));
    // Gives a second folderTree, or a late failure, time to arrive before the counts are checked.
    QTest::qWait(50);
    QCOMPARE(done.size(), 1);
    QCOMPARE(failed.size(), 0);
    // The root, then the links in the order found, parents before the
    // links inside them.
    QCOMPARE(listedFolderIds(),
             QStringList({session.emu.rootFolderId(session.user), idOf(QStringLiteral("vmos://Linked/A")),
                          idOf(QStringLiteral("vmos://Linked/B")), idOf(QStringLiteral("vmos://Linked/A/A1"))}));
    // Deep is in the cache only if the tree of A was joined under the root's and the tree of A1
    // under that of A. Finding it by its full path checks both joins.
    CloudFolder* deep = CloudFolderCache::findByPath(QStringLiteral("vmos://Linked/A/A1/Deep"));
    QVERIFY(deep);
    QCOMPARE(deep->id(), idOf(QStringLiteral("vmos://Linked/A/A1/Deep")));
    QVERIFY(CloudFolderCache::findByPath(QStringLiteral("vmos://Linked/B/Inside")));
}

void TestPathRequests::folderTreeIsBounded()
{
    session.emu.clearRequests();
    GetFolderTree tree(QStringLiteral("vmos"), session.emu.rootFolderId(session.user));
    // The whole tree needs four listings. With a limit of two, the root and one link are listed,
    // and the request then fails instead of asking for the next link.
    tree.setFetchLimit(2);
    QSignalSpy done(&tree, &GetFolderTree::folderTree);
    QSignalSpy failed(&tree, &GetFolderTree::foldersXMLFailed);
    tree.execute(client.get());
    QVERIFY(failed.wait(10000));
    QTest::qWait(100);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toBool(), false);
    QCOMPARE(done.size(), 0);
    // Checked after the extra wait, so a listing sent beyond the limit would have been recorded by
    // now.
    QCOMPARE(listedFolderIds().size(), 2);
}

void TestPathRequests::resolveBelowLinks()
{
    // There is no warm-up here, since that would read the root's tree only. The request itself has
    // to follow A and then A1 before it can find Deep.
    ResolvePathRequest request(QStringLiteral("vmos://Linked/A/A1/Deep"));
    CloudPath* result = nullptr;
    QCOMPARE(runResolve(request, &result), QStringList(QStringLiteral("resolved")));
    QCOMPARE(result->status(), int(CloudPath::Found));
    QCOMPARE(result->folder()->id(), idOf(QStringLiteral("vmos://Linked/A/A1/Deep")));
}

// ---------------------------------------------------------------------------
// Creation

void TestPathRequests::createMissingLevels_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("existing");  // the deepest level already there
    // The number of newFolder calls expected, one for each missing level: A and then B under
    // Documents makes 2.
    QTest::addColumn<int>("created");

    QTest::newRow("two levels under a folder") << "vmos://Documents/A/B" << "vmos://Documents" << 2;
    QTest::newRow("first level under the root") << "vmos://Top" << "vmos://" << 1;
    QTest::newRow("trailing slash") << "vmos://Documents/Music/Jazz/" << "vmos://Documents/Music" << 1;
}

void TestPathRequests::createMissingLevels()
{
    QFETCH(QString, path);
    QFETCH(QString, existing);
    QFETCH(int, created);

    warmUp();
    const int before = session.emu.requestCount(QStringLiteral("newFolder"));
    CreatePathRequest request(path, false);
    QSignalSpy done(&request, &CreatePathRequest::pathCreated);
    QSignalSpy failed(&request, &CreatePathRequest::failedCreatePath);
    QVERIFY(request.execute(client.get()));
    QVERIFY(done.wait(10000));
    QTest::qWait(50);
    QCOMPARE(done.size(), 1);
    QCOMPARE(failed.size(), 0);

    QString cleanPath = path;
    if (cleanPath.endsWith(QLatin1Char('/')))
        cleanPath.chop(1);
    const QString id = session.emu.folderId(session.user, cleanPath);
    QVERIFY(!id.isEmpty());
    QCOMPARE(request.cloudFolder()->id(), id);
    QCOMPARE(session.emu.requestCount(QStringLiteral("newFolder")), before + created);
    // Filed in the cache under its path, below the level that was there.
    CloudFolder* cached = CloudFolderCache::findByPath(cleanPath);
    QCOMPARE(cached, request.cloudFolder());
    CloudFolder* top = cached;
    // Climbs from the last folder to the topmost new one, which takes created - 1 steps. For A/B
    // that is one step, from B to A, and the parent of A must then be Documents. With a single new
    // level there is no step.
    for (int i = 1; i < created; ++i)
        top = top->parentFolder();
    QVERIFY(top->parentFolder());
    QCOMPARE(top->parentFolder()->id(), session.emu.folderId(session.user, existing));
}

void TestPathRequests::createExistingPath()
{
    warmUp();
    session.emu.clearRequests();
    CreatePathRequest plain(QStringLiteral("vmos://Documents/Music"), false);
    QSignalSpy done(&plain, &CreatePathRequest::pathCreated);
    QVERIFY(plain.execute(client.get()));
    // Checked without running the event loop: when every level is in the cache, pathCreated is
    // sent from inside execute(), so callers must be connected before they call it.
    QCOMPARE(done.size(), 1);
    QCOMPARE(plain.cloudFolder()->id(), session.emu.folderId(session.user, QStringLiteral("vmos://Documents/Music")));

    // For a sync folder's entry a path that was all there is a failure.
    QTemporaryDir local;
    SyncFolder folder(local.path(), QStringLiteral("vmos://Documents"));
    CreatePathRequest forFolder(QStringLiteral("vmos://Documents/Music"), &folder, QStringLiteral("t"), nullptr,
                                false);
    QSignalSpy failed(&forFolder, &CreatePathRequest::failedCreatePath);
    // The same path that just succeeded now gives false and one failure, because the request was
    // built with a sync folder.
    QVERIFY(!forFolder.execute(client.get()));
    QCOMPARE(failed.size(), 1);
    // The record was cleared before the first of the two requests, so this covers both: neither
    // asked the service anything.
    QCOMPARE(session.emu.requests().size(), 0);
}

void TestPathRequests::createRefusedPaths_data()
{
    QTest::addColumn<QString>("path");
    // One slash at the end is accepted, as the rows for missing levels show. The second one leaves
    // a level with an empty name, and that is refused.
    QTest::newRow("empty level") << "vmos://Documents//";
    QTest::newRow("nothing after the drive") << "vmos://";
    QTest::newRow("drive the user lacks") << "nodrive://New";
}

void TestPathRequests::createRefusedPaths()
{
    QFETCH(QString, path);
    warmUp();
    session.emu.clearRequests();
    CreatePathRequest request(path, false);
    QSignalSpy done(&request, &CreatePathRequest::pathCreated);
    QSignalSpy failed(&request, &CreatePathRequest::failedCreatePath);
    // A refusal is reported twice over, by the return value and by one failedCreatePath sent
    // before execute() returns. There is no wait in this test, so a failure sent later would not
    // be counted.
    QVERIFY(!request.execute(client.get()));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(done.size(), 0);
    QCOMPARE(session.emu.requests().size(), 0);
}

void TestPathRequests::createForChooser()
{
    warmUp(QStringLiteral("selectFolder"));
    // The last argument picks the cache that is searched and filled: true stands for the folder
    // chooser's. The warm-up above uses the selectFolder mode so that this cache knows the root.
    CreatePathRequest request(QStringLiteral("vmos://Chooser/New"), true);
    QSignalSpy done(&request, &CreatePathRequest::pathCreated);
    QVERIFY(request.execute(client.get()));
    QVERIFY(done.wait(10000));
    QVERIFY(CloudSelectFolderCache::findByPath(QStringLiteral("vmos://Chooser/New")));
    // Both new levels, Chooser and New, must stay out of the ordinary cache; only the chooser's
    // may hold them.
    QVERIFY(!CloudFolderCache::findByPath(QStringLiteral("vmos://Chooser/New")));
    QVERIFY(!CloudFolderCache::findByPath(QStringLiteral("vmos://Chooser")));
}

void TestPathRequests::createTwoPathsAtOnce()
{
    warmUp();
    // The first request's answer comes last.
    session.emu.delayNext(QStringLiteral("newFolder"), 1, 500);
    CreatePathRequest first(QStringLiteral("vmos://Documents/Slow"), false);
    CreatePathRequest second(QStringLiteral("vmos://Documents/Fast"), false);
    QSignalSpy firstDone(&first, &CreatePathRequest::pathCreated);
    QSignalSpy secondDone(&second, &CreatePathRequest::pathCreated);
    QVERIFY(first.execute(client.get()));
    QVERIFY(second.execute(client.get()));
    QTRY_VERIFY_WITH_TIMEOUT(firstDone.size() == 1 && secondDone.size() == 1, 10000);
    QTest::qWait(50);
    QCOMPARE(firstDone.size(), 1);
    QCOMPARE(secondDone.size(), 1);
    // Fast is answered while the first request is still waiting on the same client. A request that
    // took any newFolder answer for its own would end here with the other's folder.
    QCOMPARE(first.cloudFolder()->name(), QStringLiteral("Slow"));
    QCOMPARE(second.cloudFolder()->name(), QStringLiteral("Fast"));
    QCOMPARE(first.cloudFolder()->id(), session.emu.folderId(session.user, QStringLiteral("vmos://Documents/Slow")));
}

void TestPathRequests::createFailsAtService()
{
    warmUp();
    CreatePathRequest request(QStringLiteral("vmos://Documents/Bad:Name/Below"), false);
    QSignalSpy done(&request, &CreatePathRequest::pathCreated);
    QSignalSpy failed(&request, &CreatePathRequest::failedCreatePath);
    // The name with the colon is not refused up front on this route: execute() returns true and
    // the failure comes later, with the service's answer.
    QVERIFY(request.execute(client.get()));
    QVERIFY(failed.wait(10000));
    // Arguments 1 and 2 of failedCreatePath are the lost and exists flags; argument 0 is the
    // request itself. A refused name sets neither.
    QCOMPARE(failed.at(0).at(1).toBool(), false);
    QCOMPARE(failed.at(0).at(2).toBool(), false);

    // The ended request no longer listens: a later creation by someone
    // else on the client does not reach it.
    CreatePathRequest other(QStringLiteral("vmos://Documents/Later"), false);
    QSignalSpy otherDone(&other, &CreatePathRequest::pathCreated);
    QVERIFY(other.execute(client.get()));
    QVERIFY(otherDone.wait(10000));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(done.size(), 0);
}

void TestPathRequests::createAnsweredWithoutId()
{
    warmUp();
    // The answer has status 200 and is well formed but carries no folder id, so the request must
    // judge the content and not just the status.
    session.emu.failNext(QStringLiteral("newFolder"), 1, 200, QString(),
                         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                         "<SOAP-ENV:Body><newFolderResponse/></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    CreatePathRequest request(QStringLiteral("vmos://Documents/NoId"), false);
    QSignalSpy done(&request, &CreatePathRequest::pathCreated);
    QSignalSpy failed(&request, &CreatePathRequest::failedCreatePath);
    QVERIFY(request.execute(client.get()));
    QVERIFY(failed.wait(10000));
    QCOMPARE(done.size(), 0);
    // A folder filed without its id would sit under the empty key and be found by any lookup with
    // an empty id.
    QVERIFY(!CloudFolderCache::find(QString()));
    QVERIFY(!CloudFolderCache::findByPath(QStringLiteral("vmos://Documents/NoId")));
}

void TestPathRequests::abortCreation()
{
    warmUp();
    // Holds the answer back so that abort() is sure to come while the request is still in flight.
    session.emu.delayNext(QStringLiteral("newFolder"), 1, 300);
    CreatePathRequest request(QStringLiteral("vmos://Documents/Aborted"), false);
    QSignalSpy done(&request, &CreatePathRequest::pathCreated);
    QSignalSpy failed(&request, &CreatePathRequest::failedCreatePath);
    QVERIFY(request.execute(client.get()));
    request.abort();
    // abort() sends the failure itself, before it returns. The wait of 800 ms below outlasts the
    // 300 ms delay and shows that the late answer adds neither a second failure nor a success.
    QCOMPARE(failed.size(), 1);
    QTest::qWait(800);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(done.size(), 0);
    QVERIFY(client->getRequests().isEmpty());
}

void TestPathRequests::createDroppedFolderWithRefusedName_data()
{
    QTest::addColumn<QStringList>("alreadyThere");
    QTest::addColumn<QString>("expected");
    // The colon becomes an underscore, so a:b turns into a_b. If the disk already has an a_b, a
    // number is added: "a_b - 1".
    QTest::newRow("cleaned name free") << QStringList() << "a_b";
    QTest::newRow("cleaned name taken") << QStringList({QStringLiteral("a_b")}) << "a_b - 1";
}

void TestPathRequests::createDroppedFolderWithRefusedName()
{
    QFETCH(QStringList, alreadyThere);
    QFETCH(QString, expected);

    // Folders stay on the emulator between rows, so each row gets a parent of its own, Drop1 and
    // then Drop2. In a shared parent the second row would meet the folders of the first.
    static int round = 0;
    const QString cloud = QStringLiteral("vmos://Drop") + QString::number(++round);
    const QString parentId = session.emu.makeFolder(session.user, cloud);
    QVERIFY(!parentId.isEmpty());
    // Has to come after the parent is made, or the cache would not know it.
    warmUp();

    QTemporaryDir local;
    QDir disk(local.path());
    // Needs a file system that allows a colon in a name, which Windows does not.
    QVERIFY(disk.mkdir(QStringLiteral("a:b")));
    for (const QString& name : alreadyThere)
        QVERIFY(disk.mkdir(name));
    SyncFolder folder(local.path(), cloud);
    SnapshotEntry* root = folder.snapshot()->rootEntry();
    root->setFolderId(parentId);
    auto* entry = new SnapshotEntry(root, QString(), QStringLiteral("a:b"));
    // Given values only so that the checks at the end can show that the request empties both.
    entry->setDocumentId(QStringLiteral("old"));
    entry->setChecksum(QStringLiteral("old"));
    root->appendChild(entry);

    CreatePathRequest request(cloud + QStringLiteral("/a:b"), &folder, QStringLiteral("drop"), nullptr, false);
    request.setSnapshotEntry(entry);
    QSignalSpy done(&request, &CreatePathRequest::pathCreated);
    QSignalSpy failed(&request, &CreatePathRequest::failedCreatePath);
    // The folder on disk is renamed before the service is asked, so that the disk, the snapshot
    // entry and the cloud folder all end with the same name.
    request.executeDrop(client.get());
    QVERIFY(done.wait(10000));
    QCOMPARE(failed.size(), 0);

    QVERIFY(!disk.exists(QStringLiteral("a:b")));
    QVERIFY(QFileInfo(disk.filePath(expected)).isDir());
    QCOMPARE(entry->name(), expected);
    QCOMPARE(entry->iname(), expected);
    const QString id = session.emu.folderId(session.user, cloud + QLatin1Char('/') + expected);
    QVERIFY(!id.isEmpty());
    QCOMPARE(entry->folderId(), id);
    QVERIFY(entry->documentId().isEmpty());
    QVERIFY(entry->checksum().isEmpty());
    QCOMPARE(request.cloudFolder()->id(), id);
}

void TestPathRequests::droppedFolderThatCannotBeRenamed()
{
    const QString parentId = session.emu.makeFolder(session.user, QStringLiteral("vmos://Stuck"));
    warmUp();
    QTemporaryDir local;
    QDir disk(local.path());
    QVERIFY(disk.mkdir(QStringLiteral("a:b")));
    // Every name the rename may take is in use.
    QVERIFY(disk.mkdir(QStringLiteral("a_b")));
    // Together with the plain a_b this fills exactly maxRenameAttempts names. If the limit were 3,
    // they would be a_b, "a_b - 1" and "a_b - 2".
    for (int i = 1; i < CreatePathRequest::maxRenameAttempts; ++i)
        QVERIFY(disk.mkdir(QStringLiteral("a_b - %1").arg(i)));
    SyncFolder folder(local.path(), QStringLiteral("vmos://Stuck"));
    SnapshotEntry* root = folder.snapshot()->rootEntry();
    root->setFolderId(parentId);
    auto* entry = new SnapshotEntry(root, QString(), QStringLiteral("a:b"));
    root->appendChild(entry);

    session.emu.clearRequests();
    CreatePathRequest request(QStringLiteral("vmos://Stuck/a:b"), &folder, QStringLiteral("drop"), nullptr, false);
    request.setSnapshotEntry(entry);
    QSignalSpy failed(&request, &CreatePathRequest::failedCreatePath);
    request.executeDrop(client.get());
    // The failure arrives during executeDrop() itself, with no event loop running, since the
    // rename is tried before anything is sent.
    QCOMPARE(failed.size(), 1);
    // The entry and the disk keep the same name, and nothing was asked of
    // the service.
    QCOMPARE(entry->name(), QStringLiteral("a:b"));
    QVERIFY(disk.exists(QStringLiteral("a:b")));
    QCOMPARE(session.emu.requestCount(QStringLiteral("newFolder")), 0);
}

void TestPathRequests::createUnderParentWithoutId()
{
    warmUp();
    QTemporaryDir local;
    SyncFolder folder(local.path(), QStringLiteral("vmos://Documents"));
    SnapshotEntry* root = folder.snapshot()->rootEntry();
    root->setFolderId(QStringLiteral("createme"));
    auto* entry = new SnapshotEntry(root, QString(), QStringLiteral("New"));
    root->appendChild(entry);

    CreatePathRequest request(QStringLiteral("vmos://Documents/New"), &folder, QStringLiteral("t"), entry, false);
    QSignalSpy failed(&request, &CreatePathRequest::failedCreatePath);
    // The parent entry holds "createme" where the id of a cloud folder belongs, so there is
    // nothing to create under. The request fails at once, even though Documents exists on the
    // service and is in the cache.
    QVERIFY(!request.execute(client.get()));
    QCOMPARE(failed.size(), 1);
}

void TestPathRequests::requestsDroppedByTheClientEnd_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<bool>("byLogOut");
    QTest::newRow("resolve, someone's sign-in fails") << false << false;
    QTest::newRow("resolve, log-out") << false << true;
    QTest::newRow("create, someone's sign-in fails") << true << false;
    QTest::newRow("create, log-out") << true << true;
}

// The client drops what is in flight when it replaces its network access
// manager; a path request waiting for such an answer ends all the same.
void TestPathRequests::requestsDroppedByTheClientEnd()
{
    QFETCH(bool, create);
    QFETCH(bool, byLogOut);

    // Only creation gets a warm cache. With one, resolving would be answered locally and there
    // would be no request in flight to drop.
    if (create)
        warmUp();
    const QString operation = create ? QStringLiteral("newFolder") : QStringLiteral("getFolderXML");
    session.emu.clearRequests();
    session.emu.delayNext(operation, 1, 1500);

    QStringList ends;
    // Both requests are built and connected for every row, but only the one the row names is
    // executed, so all ends can go into one list.
    ResolvePathRequest resolve(QStringLiteral("vmos://Documents"));
    CreatePathRequest creation(QStringLiteral("vmos://Documents/Dropped"), false);
    connect(&resolve, &ResolvePathRequest::pathResolved, this, [&](CloudPath*) { ends << "resolved"; });
    connect(&resolve, &ResolvePathRequest::pathResolveFailed, this,
            [&](bool lost, bool noDrive) { ends << QStringLiteral("failed %1 %2").arg(lost).arg(noDrive); });
    connect(&creation, &CreatePathRequest::pathCreated, this, [&](CreatePathRequest*) { ends << "created"; });
    connect(&creation, &CreatePathRequest::failedCreatePath, this,
            [&](CreatePathRequest*, bool lost, bool exists) {
                ends << QStringLiteral("failed %1 %2").arg(lost).arg(exists);
            });
    if (create)
        QVERIFY(creation.execute(client.get()));
    else
        resolve.execute(client.get());

    // The service holds the authenticated request when the client drops it.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&]() {
            for (const QuorvelEmulator::Request& request : session.emu.requests()) {
                // Waits for an attempt that carries a user name, since one without it is not yet
                // the request whose answer is held back.
                if (request.operation == operation && !request.userName.isEmpty())
                    return true;
            }
            return false;
        }(),
        10000);
    if (byLogOut) {
        client->logOut();
    } else {
        // Makes the new sign-in fail, so the waiting request cannot be rescued by a session that
        // works again.
        session.emu.failNext(QStringLiteral("login"), 1, 500);
        QSignalSpy loginFailed(client.get(), &QuorvelUnthreaded::loginFailed);
        client->login(session.user, session.digest(), QString());
        QVERIFY(loginFailed.wait(10000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!ends.isEmpty(), 5000);
    // Past the time the held answer would have come.
    QTest::qWait(1700);
    // Exactly one end, with both flags clear. The text is the same for the two kinds of request,
    // though the second flag means noDrive for resolving and exists for creating.
    QCOMPARE(ends, QStringList(QStringLiteral("failed 0 0")));
}

QTEST_MAIN(TestPathRequests)
#include "tst_pathrequests.moc"
