/*
 * Checks how a cloud folder's listing is compared with the snapshot, and what checksum a path
 * gets. A test sets up synced entries and a Listing of one folder, and remoteEvents() turns the
 * resulting events into "type:path:cloudId" strings, with the type numbers of the local pass. The
 * level and the listing must describe the same folder: the root goes with 1000, sub with 2000.
 */
#include "fixture.h"
#include "tests.h"

#include "quorvel/cloudfolder.h"

namespace {

QStringList remoteEvents(AnalyzerFixture& f, Listing& listing, SnapshotEntry* level = nullptr)
{
    f.analyzer.analyzeRemote(f.folder, level ? level : f.rootEntry(), listing.cloud());
    QStringList out;
    SyncEventList* events = f.folder->remoteEvents();
    for (int i = 0; i < events->count(); ++i) {
        SyncEvent* event = events->at(i);
        out << QString::number(event->type()) + ":" + event->path() + ":" + event->cloudId()
                   + (event->type() == 2 ? ">" + event->newName() : QString());
    }
    return out;
}

} // namespace

class TestRemotePass : public QObject
{
    Q_OBJECT

private slots:
    void listingAgainstSnapshot();
    void additionsBelowTheRoot();
    void emptyCloudNameIsSkipped();
    void checksums();
};

void TestRemotePass::listingAgainstSnapshot()
{
    AnalyzerFixture f;
    f.syncedFile("same.txt", "same", "501");
    f.syncedFile("renamed.txt", "before", "502");
    f.syncedFile("byname.txt", "before", "503");
    f.syncedFile("gone.txt", "gone", "504");
    f.syncedFolder("kept", "2000");
    f.syncedFolder("newid", "2001");
    Listing listing("1000");
    // same.txt and kept agree with their entries and add nothing; the other four entries give the
    // five events. A document under a new id (503 to 603) is one update, but a folder under a new
    // id (2001 to 2099) is two events.
    listing.document("same.txt", "501", "same", "1000")
        .document("renamed2.txt", "502", "changed too", "1000")
        .document("byname.txt", "603", "changed", "1000")
        .folder("kept", "2000")
        .folder("newid", "2099");
    QCOMPARE(remoteEvents(f, listing), QStringList({
        // Renamed and changed shows as a rename only.
        "2:renamed.txt:502>renamed2.txt",
        // Missing by id, present by name and changed: the document was
        // replaced, and the update fetches the new one.
        "1:byname.txt:603",
        "3:gone.txt:504",
        // A new id under the same name: removed and added.
        "3:newid:2001",
        "0:newid:2099",
    }));
}

void TestRemotePass::additionsBelowTheRoot()
{
    AnalyzerFixture f;
    SnapshotEntry* sub = f.syncedFolder("sub", "2000");
    Listing listing("2000");
    // The document is listed first, yet the folder's event is expected first.
    listing.document("doc.txt", "601", "x", "2000").folder("deeper", "2100");
    QCOMPARE(remoteEvents(f, listing, sub), QStringList({ "0:sub/deeper:2100", "0:sub/doc.txt:601" }));
}

void TestRemotePass::emptyCloudNameIsSkipped()
{
    AnalyzerFixture f;
    Listing listing("1000");
    listing.document("", "601", "x", "1000");
    // Qt Test fails the test if this warning doesn't come, so the skip has to be reported too.
    QTest::ignoreMessage(QtWarningMsg, "Error: Server DB has a file with empty name");
    QCOMPARE(remoteEvents(f, listing), QStringList{});
}

void TestRemotePass::checksums()
{
    AnalyzerFixture f;
    f.write("empty.txt", "");
    // This is the MD5 of zero bytes: an empty file has a real checksum, while a missing one gives
    // an empty string.
    QCOMPARE(f.analyzer.calculateChecksum(f.root, "empty.txt", f.folder->snapshot()),
             QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    QVERIFY(QDir().mkpath(f.abs("dir")));
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}$")
                .match(f.analyzer.calculateChecksum(f.root, "dir", f.folder->snapshot()))
                .hasMatch());
    QVERIFY(f.analyzer.calculateChecksum(f.root, "missing", f.folder->snapshot()).isEmpty());
    // The same file had a checksum above, so the empty result comes from the abort.
    f.folder->snapshot()->abort();
    QVERIFY(f.analyzer.calculateChecksum(f.root, "empty.txt", f.folder->snapshot()).isEmpty());
    f.folder->snapshot()->setAborted(false);
}

int runRemotePassTests(int argc, char* argv[])
{
    TestRemotePass test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_remotepass.moc"
