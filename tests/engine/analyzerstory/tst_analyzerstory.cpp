// Sync stories against the emulated service: the analyzer compares the
// listed cloud, the disk and the snapshot, the requests it builds run one
// at a time as the controller runs them, and the disk, the service and the
// database rows are compared afterwards. A second sync finds nothing to do.

#include "../syncrequests/syncfixture.h"

#include "api/quorvelrequest.h"
#include "cloud/cloudfolder.h"
#include "engine/controllers/syncanalyzer.h"
#include "engine/controllers/syncremotemanager.h"
#include "records/syncfolder/syncevent.h"
#include "records/user/user.h"
#include "foundation/utils/trashcan.h"

#include <QTimer>
#include <QtTest>

namespace {

// The controller's part of a sync, reduced to what a story needs: list the
// cloud level by level and analyse each level, then run the queued
// requests one at a time, a new cloud folder's contents analysed in turn.
class Cycle
{
public:
    // The client is borrowed from the fixture, so the fixture must outlive the Cycle. m_client is
    // declared before the analyzer and the manager because members are built in declaration order
    // and both take it.
    Cycle(SyncFixture& fixture, User& user)
        : m_client(fixture.client.get())
        , m_analyzer(m_client, &user)
        , m_manager(m_client)
    {
        // The analyzer receives the addresses of the four lists, so what it plans lands directly
        // in the queues drain() empties. This waits for the constructor body because the lists are
        // declared after the analyzer and are not built before then.
        m_analyzer.init(&m_files, &m_folders, &m_running, &m_small);
    }

    ~Cycle() { clear(); }

    // Returns the number of requests that ran.
    int run(SyncFolder* folder)
    {
        // Set by whichever handler below ends the listing. The handlers hold it by reference, so
        // they must be disconnected before run() returns.
        bool done = false;
        QList<QMetaObject::Connection> links;
        links << QObject::connect(&m_manager, &SyncRemoteManager::folderFetched, &m_manager,
                                  [&](SyncFolder* f, CloudFolder* level, SnapshotEntry* entry) {
                                      // The children stored for this entry are loaded first, since
                                      // Analyze() needs the snapshot side to tell a new file from
                                      // one removed on the other side.
                                      SnapshotEntry::loadChildrenFromDatabase(entry);
                                      m_analyzer.Analyze(f, level, entry);
                                      // The listing goes on once the folder
                                      // operations it planned are done.
                                      QTimer::singleShot(0, &m_manager, [&, f]() {
                                          // The zero timer lets the manager finish emitting
                                          // folderFetched before it is asked for the next level.
                                          // Folder requests alone run here; file requests stay
                                          // queued until the listing is over. f is captured by
                                          // value because the handler's parameter is gone when the
                                          // timer fires.
                                          m_ran += drain(f, true);
                                          // A false return means no further fetch was started, so
                                          // no signal would come to end the wait.
                                          if (!m_manager.executeNextFetch(f, true))
                                              done = true;
                                      });
                                  });
        links << QObject::connect(&m_manager, &SyncRemoteManager::remoteFetchComplete, &m_manager,
                                  [&](SyncFolder*) { done = true; });
        // A failed listing ends the wait and counts as one failure. Requests planned from the
        // levels already analysed still run in the last drain.
        links << QObject::connect(&m_manager, &SyncRemoteManager::folderFetchFailed, &m_manager,
                                  [&](SyncFolder*, bool, bool, bool, bool) {
                                      ++m_failures;
                                      done = true;
                                  });
        // The count of requests starts afresh with each run, while m_failures adds up over the
        // life of the Cycle.
        m_ran = 0;
        // A new run lists the cloud from the top.
        folder->clearRemoteFolders();
        folder->setStatus(2);
        // If no fetch starts, the wait is skipped and nothing is counted as failed. Otherwise the
        // whole listing, with the folder requests run between its levels, has 60 seconds before it
        // counts as a failure.
        if (m_manager.executeNextFetch(folder, true) && !QTest::qWaitFor([&]() { return done; }, 60000))
            ++m_failures;
        // The handlers refer to locals of this call. Left connected, they would write to dead
        // variables during a later run of the same Cycle.
        for (const QMetaObject::Connection& link : links)
            QObject::disconnect(link);
        // Adds the folder requests run during the listing to all that is still queued, files
        // included. A result of 0 therefore means that neither side needed a request.
        return m_ran + drain(folder, false);
    }

    // Counts failed listings, listings that ran out of time and requests that did not succeed.
    int failures() const { return m_failures; }

private:
    // Runs queued requests until none is eligible and returns how many ran, failed ones included.
    // With foldersOnly set it stops once m_folders is empty, even if files are waiting.
    int drain(SyncFolder* folder, bool foldersOnly)
    {
        int ran = 0;
        for (;;) {
            // The queue is chosen anew on each pass because a finished request can lead to more
            // planning. Folders come first, so that a folder such as here/ exists in the cloud
            // before here/deep.txt is sent into it; small files go before the rest.
            QList<SyncRequest*>* queue = !m_folders.isEmpty() ? &m_folders
                : foldersOnly ? nullptr
                : !m_small.isEmpty() ? &m_small : !m_files.isEmpty() ? &m_files : nullptr;
            if (!queue)
                return ran;
            SyncRequest* request = queue->takeFirst();
            // The analyzer knows this list too, so a request that has left its queue can still be
            // found while it runs.
            m_running.append(request);
            bool finished = false;
            bool succeeded = false;
            // Both signals are connected before execute(), so a request that ends inside that call
            // is noticed as well. A failure sets finished alone, which leaves succeeded false.
            QObject::connect(request, &SyncRequest::syncRequestComplete, request,
                             [&](SyncRequest*) { finished = succeeded = true; });
            QObject::connect(request, &SyncRequest::syncRequestFailed, request,
                             [&](SyncRequest*) { finished = true; });
            // If execute() returns false there is nothing to wait for. A refused start and a
            // timeout both leave succeeded false and are counted as failures below.
            if (request->execute() && !QTest::qWaitFor([&]() { return finished; }, 60000))
                qWarning() << "request did not end:" << request->path();
            m_running.removeOne(request);
            ++ran;
            if (!succeeded) {
                ++m_failures;
                qWarning() << "request failed:" << request->type() << request->path() << request->errorCode();
            } else if (request->type() == SyncRequest::CreateRemoteFolder) {
                // What lies inside a new cloud folder can be planned once the folder exists there.
                // The requests this adds are picked up by the same loop: subfolders at once, files
                // when foldersOnly is off.
                m_analyzer.AnalyzeLocal(folder, request->entry());
            }
            // The request is in none of the lists by now, so clear() cannot delete it a second
            // time.
            request->deleteLater();
        }
    }

    void clear()
    {
        // Deletes requests that never ran, such as those left when a test stops early. The lists
        // keep their dangling pointers, which is acceptable because the destructor is the sole
        // caller.
        for (QList<SyncRequest*>* list : { &m_files, &m_folders, &m_running, &m_small })
            qDeleteAll(*list);
    }

    QuorvelUnthreaded* m_client;
    SyncAnalyzer m_analyzer;
    SyncRemoteManager m_manager;
    QList<SyncRequest*> m_files, m_folders, m_running, m_small;
    int m_failures = 0;
    // Requests run while the listing goes on; those of the last drain appear only in the return
    // value of run().
    int m_ran = 0;
};

// Drops the marker files from a disk listing so that it can be compared with the cloud's tree.
QStringList withoutMarkers(const QStringList& items)
{
    QStringList out;
    for (const QString& item : items) {
        // Looks at the last part of the path, so a marker is found at any depth. A folder such as
        // "here/" ends in a slash, its last part is empty, and it stays in the list.
        if (!item.section(QLatin1Char('/'), -1).startsWith(QStringLiteral(".qvfid")))
            out << item;
    }
    return out;
}

} // namespace

// The service is started once for all stories, while sign-in and folder clearing surround each
// one. A story brings both sides to a common state, changes one or both, syncs again and ends with
// a run that must return 0.
class TestAnalyzerStory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_fixture.start("AnalyzerStory")); }
    void init() { QVERIFY(m_fixture.signIn()); }
    void cleanup()
    {
        // Deferred deletions of finished requests run before the folders go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_fixture.clearFolders();
    }
    void firstSyncMeetsInTheMiddle();
    void changesOnBothSides();
    void editedOnBothSidesKeepsBoth();
    void cloudRemovalKeepsLocalWork();
    void documentReplacedInTheCloud();
    void renamesTravelBothWays();
    void cloudFolderRenameMovesTheLocalFolder();

private:
    SyncFixture m_fixture;
    // Shared by all stories: a device name set in one remains for those after it.
    User m_user;
};

// Each side starts with one file at the top and one in a folder the other side lacks, so uploads,
// downloads and folder creation in both directions meet in one run.
void TestAnalyzerStory::firstSyncMeetsInTheMiddle()
{
    QuorvelEmulator& emu = m_fixture.session.emu;
    const QString user = m_fixture.session.user;
    SyncFolder* folder = m_fixture.addFolder("Sync", "vmos://Sync");
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "local.txt"), "made here"));
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "here/deep.txt"), "made here too"));
    QVERIFY(!emu.putFile(user, "vmos://Sync/cloud.txt", "made there").isEmpty());
    QVERIFY(!emu.putFile(user, "vmos://Sync/there/far.txt", "made there too").isEmpty());

    Cycle cycle(m_fixture, m_user);
    QVERIFY(cycle.run(folder) > 0);
    QCOMPARE(cycle.failures(), 0);

    const QStringList everything = { "cloud.txt", "here/", "here/deep.txt", "local.txt", "there/", "there/far.txt" };
    QCOMPARE(withoutMarkers(SyncFixture::diskTree(folder->localPath())), everything);
    QCOMPARE(emu.tree(user, "vmos://Sync"), everything);
    // Rows carry the bare name, "d:" for a document and "f:" for a folder, so here/deep.txt
    // appears as "d:deep.txt".
    QCOMPARE(m_fixture.databaseRows(),
             QStringList({ "d:cloud.txt", "d:deep.txt", "d:far.txt", "d:local.txt", "f:here", "f:there" }));
    QCOMPARE(emu.fileContent(user, "vmos://Sync/here/deep.txt"), QByteArray("made here too"));
    QCOMPARE(SyncFixture::readFile(m_fixture.localPath(folder, "there/far.txt")), QByteArray("made there too"));

    // Nothing changed since: nothing to do.
    Cycle again(m_fixture, m_user);
    QCOMPARE(again.run(folder), 0);
    QCOMPARE(again.failures(), 0);
}

void TestAnalyzerStory::changesOnBothSides()
{
    QuorvelEmulator& emu = m_fixture.session.emu;
    const QString user = m_fixture.session.user;
    SyncFolder* folder = m_fixture.addFolder("Both", "vmos://Both");
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "edited.txt"), "first"));
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "doomed.txt"), "to be removed in the cloud"));
    {
        // The block ends this Cycle, and with it its queues, before the sides are changed.
        Cycle first(m_fixture, m_user);
        first.run(folder);
        QCOMPARE(first.failures(), 0);
    }
    QCOMPARE(emu.tree(user, "vmos://Both"), QStringList({ "doomed.txt", "edited.txt" }));

    // Here: an edit. There: a removal and a new file.
    QTest::qWait(20);
    // The pause before this write gives the edit a later modification time, and the text grows
    // from 5 to 14 characters, so the size differs too.
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "edited.txt"), "second, longer"));
    // Sent straight through the client, outside any Cycle, so the snapshot still lists doomed.txt
    // when the next run finds it missing from the cloud.
    QuorvelRequest* removal = m_fixture.client->deleteDocument(
        emu.folderId(user, "vmos://Both"), "doomed.txt", emu.documentId(user, "vmos://Both/doomed.txt"));
    QVERIFY(removal);
    // The spy is set up before the event loop runs again; wait() then runs the loop until success
    // arrives or 10 seconds pass.
    QSignalSpy done(removal, QOverload<>::of(&QuorvelRequest::success));
    QVERIFY(done.wait(10000));
    QVERIFY(!emu.putFile(user, "vmos://Both/new.txt", "new there").isEmpty());

    Cycle second(m_fixture, m_user);
    QVERIFY(second.run(folder) > 0);
    QCOMPARE(second.failures(), 0);
    // doomed.txt had been synced before, so its absence in the cloud counts as a removal and it is
    // not uploaded again.
    QCOMPARE(withoutMarkers(SyncFixture::diskTree(folder->localPath())), QStringList({ "edited.txt", "new.txt" }));
    QCOMPARE(emu.tree(user, "vmos://Both"), QStringList({ "edited.txt", "new.txt" }));
    QCOMPARE(emu.fileContent(user, "vmos://Both/edited.txt"), QByteArray("second, longer"));
    QCOMPARE(m_fixture.databaseRows(), QStringList({ "d:edited.txt", "d:new.txt" }));
    // The file the cloud removed is in the trash, not gone.
    QVERIFY(QDir(Trashcan::homeTrashPath() + "/files").entryList().contains("doomed.txt"));

    Cycle third(m_fixture, m_user);
    QCOMPARE(third.run(folder), 0);
}

void TestAnalyzerStory::editedOnBothSidesKeepsBoth()
{
    QuorvelEmulator& emu = m_fixture.session.emu;
    const QString user = m_fixture.session.user;
    // A slash cannot be part of a file name, so the conflict name must show this as "laptop_2".
    m_user.setDeviceName("laptop/2");
    SyncFolder* folder = m_fixture.addFolder("Clash", "vmos://Clash");
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "report.txt"), "common"));
    Cycle(m_fixture, m_user).run(folder);
    QCOMPARE(emu.tree(user, "vmos://Clash"), QStringList{ "report.txt" });

    QTest::qWait(20);
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "report.txt"), "edited here"));
    QVERIFY(!emu.putFile(user, "vmos://Clash/report.txt", "edited there, differently").isEmpty());
    Cycle second(m_fixture, m_user);
    QVERIFY(second.run(folder) > 0);
    QCOMPARE(second.failures(), 0);

    // Both versions on both sides: the cloud's under the name, the disk's
    // under a conflict name that carries the device name made safe.
    const QStringList disk = withoutMarkers(SyncFixture::diskTree(folder->localPath()));
    QCOMPARE(disk.size(), 2);
    // The conflict copy sorts first because the space after "report" comes before the dot of
    // "report.txt".
    QCOMPARE(disk.last(), QStringLiteral("report.txt"));
    QVERIFY2(disk.first().startsWith("report (Conflicted from laptop_2 "), qPrintable(disk.first()));
    QCOMPARE(emu.tree(user, "vmos://Clash"), disk);
    QCOMPARE(SyncFixture::readFile(m_fixture.localPath(folder, "report.txt")), QByteArray("edited there, differently"));
    QCOMPARE(emu.fileContent(user, "vmos://Clash/" + disk.first()), QByteArray("edited here"));

    // The conflict copy has become an ordinary synced file, so it causes no further work.
    QCOMPARE(Cycle(m_fixture, m_user).run(folder), 0);
}

// Covers three kinds of file in one removed cloud folder: old.txt is unchanged since the last
// sync, draft.txt is edited, and note.txt was never in the cloud.
void TestAnalyzerStory::cloudRemovalKeepsLocalWork()
{
    QuorvelEmulator& emu = m_fixture.session.emu;
    const QString user = m_fixture.session.user;
    SyncFolder* folder = m_fixture.addFolder("Keep", "vmos://Keep");
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "work/old.txt"), "untouched"));
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "work/draft.txt"), "first draft"));
    Cycle(m_fixture, m_user).run(folder);
    QCOMPARE(emu.tree(user, "vmos://Keep"), QStringList({ "work/", "work/draft.txt", "work/old.txt" }));

    // The cloud folder goes while the draft is edited here and a note added.
    QTest::qWait(20);
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "work/draft.txt"), "second draft, longer"));
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "work/note.txt"), "new note"));
    QuorvelRequest* removal = m_fixture.client->deleteFolder(emu.folderId(user, "vmos://Keep"),
                                                             emu.folderId(user, "vmos://Keep/work"), QString());
    QVERIFY(removal);
    QSignalSpy done(removal, QOverload<>::of(&QuorvelRequest::success));
    QVERIFY(done.wait(10000));
    // The removal took the files along with the folder, so the next run has to create work/ again
    // before it can upload into it.
    QCOMPARE(emu.tree(user, "vmos://Keep"), QStringList{});

    Cycle second(m_fixture, m_user);
    second.run(folder);
    QCOMPARE(second.failures(), 0);
    // The untouched file went to the trash; the work of this side stayed
    // and went up again.
    QCOMPARE(withoutMarkers(SyncFixture::diskTree(folder->localPath())),
             QStringList({ "work/", "work/draft.txt", "work/note.txt" }));
    QVERIFY(QDir(Trashcan::homeTrashPath() + "/files").entryList().contains("old.txt"));
    QCOMPARE(emu.tree(user, "vmos://Keep"), QStringList({ "work/", "work/draft.txt", "work/note.txt" }));
    QCOMPARE(emu.fileContent(user, "vmos://Keep/work/draft.txt"), QByteArray("second draft, longer"));

    QCOMPARE(Cycle(m_fixture, m_user).run(folder), 0);
}

void TestAnalyzerStory::documentReplacedInTheCloud()
{
    QuorvelEmulator& emu = m_fixture.session.emu;
    const QString user = m_fixture.session.user;
    SyncFolder* folder = m_fixture.addFolder("Replaced", "vmos://Replaced");
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "plan.txt"), "version one"));
    Cycle(m_fixture, m_user).run(folder);
    const QString firstId = emu.documentId(user, "vmos://Replaced/plan.txt");
    QVERIFY(!firstId.isEmpty());

    // Another device removes the document and uploads a new one of the same
    // name: a new document id.
    QuorvelRequest* removal = m_fixture.client->deleteDocument(emu.folderId(user, "vmos://Replaced"),
                                                               "plan.txt", firstId);
    QVERIFY(removal);
    QSignalSpy done(removal, QOverload<>::of(&QuorvelRequest::success));
    QVERIFY(done.wait(10000));
    QVERIFY(!emu.putFile(user, "vmos://Replaced/plan.txt", "version two from elsewhere").isEmpty());
    // Makes sure the story tests what it means to: with an unchanged id this would be a plain new
    // version of the same document.
    QVERIFY(emu.documentId(user, "vmos://Replaced/plan.txt") != firstId);

    Cycle second(m_fixture, m_user);
    QVERIFY(second.run(folder) > 0);
    QCOMPARE(second.failures(), 0);
    QCOMPARE(SyncFixture::readFile(m_fixture.localPath(folder, "plan.txt")), QByteArray("version two from elsewhere"));
    // The entry keeps its name but must take the new id, or later requests would address a
    // document that no longer exists.
    QCOMPARE(folder->findEntry("plan.txt")->documentId(), emu.documentId(user, "vmos://Replaced/plan.txt"));
    QCOMPARE(Cycle(m_fixture, m_user).run(folder), 0);
}

void TestAnalyzerStory::renamesTravelBothWays()
{
    QuorvelEmulator& emu = m_fixture.session.emu;
    const QString user = m_fixture.session.user;
    SyncFolder* folder = m_fixture.addFolder("Names", "vmos://Names");
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "mine.txt"), "renamed here"));
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "theirs.txt"), "renamed there"));
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "album/photo.jpg"), "pixels"));
    Cycle(m_fixture, m_user).run(folder);
    QCOMPARE(emu.tree(user, "vmos://Names"), QStringList({ "album/", "album/photo.jpg", "mine.txt", "theirs.txt" }));

    // Here: a file and a folder renamed. There: a file renamed.
    QVERIFY(QFile::rename(m_fixture.localPath(folder, "mine.txt"), m_fixture.localPath(folder, "mine2.txt")));
    // Both local renames happen on the disk alone, without a request, so the next run has to
    // recognise them by comparing.
    QVERIFY(QDir(folder->localPath()).rename("album", "Album 2026"));
    QuorvelRequest* rename = m_fixture.client->renameDocument(
        emu.folderId(user, "vmos://Names"), emu.documentId(user, "vmos://Names/theirs.txt"), "theirs2.txt",
        QString());
    QVERIFY(rename);
    QSignalSpy done(rename, QOverload<>::of(&QuorvelRequest::success));
    QVERIFY(done.wait(10000));

    Cycle second(m_fixture, m_user);
    QVERIFY(second.run(folder) > 0);
    QCOMPARE(second.failures(), 0);
    const QStringList after = { "Album 2026/", "Album 2026/photo.jpg", "mine2.txt", "theirs2.txt" };
    QCOMPARE(withoutMarkers(SyncFixture::diskTree(folder->localPath())), after);
    QCOMPARE(emu.tree(user, "vmos://Names"), after);
    // photo.jpg keeps its row name although its folder was renamed, since rows hold no path.
    QCOMPARE(m_fixture.databaseRows(), QStringList({ "d:mine2.txt", "d:photo.jpg", "d:theirs2.txt", "f:Album 2026" }));
    QCOMPARE(Cycle(m_fixture, m_user).run(folder), 0);
}

void TestAnalyzerStory::cloudFolderRenameMovesTheLocalFolder()
{
    QuorvelEmulator& emu = m_fixture.session.emu;
    const QString user = m_fixture.session.user;
    SyncFolder* folder = m_fixture.addFolder("Moves", "vmos://Moves");
    // A folder whose parent has the same name: only the renamed one changes.
    QVERIFY(SyncFixture::writeFile(m_fixture.localPath(folder, "trip/trip/day1.txt"), "sunny"));
    Cycle(m_fixture, m_user).run(folder);
    QCOMPARE(emu.tree(user, "vmos://Moves"), QStringList({ "trip/", "trip/trip/", "trip/trip/day1.txt" }));

    QuorvelRequest* rename = m_fixture.client->modifyFolder(
        emu.folderId(user, "vmos://Moves/trip"), emu.folderId(user, "vmos://Moves/trip/trip"), "days",
        QString());
    QVERIFY(rename);
    QSignalSpy done(rename, QOverload<>::of(&QuorvelRequest::success));
    QVERIFY(done.wait(10000));
    QCOMPARE(emu.tree(user, "vmos://Moves"), QStringList({ "trip/", "trip/days/", "trip/days/day1.txt" }));

    Cycle second(m_fixture, m_user);
    second.run(folder);
    QCOMPARE(second.failures(), 0);
    QCOMPARE(withoutMarkers(SyncFixture::diskTree(folder->localPath())),
             QStringList({ "trip/", "trip/days/", "trip/days/day1.txt" }));
    // One "trip" has become "days" and the other is still there. A change applied by name rather
    // than to the one folder would have altered both.
    QCOMPARE(m_fixture.databaseRows(), QStringList({ "d:day1.txt", "f:days", "f:trip" }));
    QCOMPARE(Cycle(m_fixture, m_user).run(folder), 0);
}

// No display is needed, but the core application this creates still provides the event loop that
// the timers, waits and requests depend on.
QTEST_GUILESS_MAIN(TestAnalyzerStory)
#include "tst_analyzerstory.moc"
