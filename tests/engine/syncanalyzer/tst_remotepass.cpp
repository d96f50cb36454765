#include "../../support/capturedlines.h"
#include "fixture.h"
#include "tests.h"

#include "cloud/cloudfolder.h"
#include "records/syncfolder/snapshot.h"

#include <memory>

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
    void unfitCloudNames_data();
    void unfitCloudNames();
    void checksums();
    void largeListingIsMatchedWithoutWalks();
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
    listing.document("same.txt", "501", "same", "1000")
        .document("renamed2.txt", "502", "changed too", "1000")
        .document("byname.txt", "603", "changed", "1000")
        .folder("kept", "2000")
        .folder("newid", "2099");
    QCOMPARE(remoteEvents(f, listing), QStringList({
        // Renamed and changed: the rename, then the update of the file
        // under its new name (left to a later run, a live folder that
        // heard of neither kept the old bytes).
        "2:renamed.txt:502>renamed2.txt",
        "1:renamed2.txt:502",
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
    listing.document("doc.txt", "601", "x", "2000").folder("deeper", "2100");
    QCOMPARE(remoteEvents(f, listing, sub), QStringList({ "0:sub/deeper:2100", "0:sub/doc.txt:601" }));
}

void TestRemotePass::emptyCloudNameIsSkipped()
{
    AnalyzerFixture f;
    Listing listing("1000");
    listing.document("", "601", "x", "1000");
    QTest::ignoreMessage(QtWarningMsg, "Error: Server DB has a file with empty name");
    QCOMPARE(remoteEvents(f, listing), QStringList{});
}

// A cloud name is one path segment or nothing: a name that would read as
// several segments, or leave its level, gives no event and is a failed item
// of its own, logged once however often the level is analysed; the rest of
// the level is analysed as usual.
void TestRemotePass::unfitCloudNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fit");
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("slash leading") << "/etc" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("dot dot below") << "../x" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("NUL") << QString("a") + QChar(0) + QString("b") << false;
    QTest::newRow("empty") << QString() << false;
    // Control characters are bytes a Linux disk takes in a name: one
    // segment, kept as it is.
    QTest::newRow("tab") << "tab\tname" << true;
    QTest::newRow("newline") << "line\nbreak" << true;
    QTest::newRow("bell") << QString("ring") + QChar(7) + QString(".txt") << true;
    QTest::newRow("escape") << QString("esc") + QChar(0x1b) + QString("[2J") << true;
    QTest::newRow("dots in a name") << "..a..b" << true;
}

void TestRemotePass::unfitCloudNames()
{
    QFETCH(QString, name);
    QFETCH(bool, fit);
    for (const QString& levelPath : {QString(), QString("sub")}) {
        AnalyzerFixture f;
        // The local file "a/b" belongs to a document of its own.
        f.syncedFolder("a", "2001");
        f.syncedFile("a/b", "the user's b", "501");
        SnapshotEntry* level = f.rootEntry();
        QString levelId = "1000";
        if (!levelPath.isEmpty()) {
            levelId = "2002";
            level = f.syncedFolder(levelPath, levelId);
        }
        const QString prefix = levelPath.isEmpty() ? QString() : levelPath + "/";
        const QString keptPath = prefix + "kept.txt";
        f.syncedFile(keptPath, "kept", "502");
        auto listing = [&](bool renamed) {
            auto* l = new Listing(levelId);
            l->document(renamed ? name : QString("kept.txt"), "502", "kept", levelId);
            // Two documents of one name are one document of the listing.
            if (!renamed)
                l->document(name, "601", "cloud content", levelId);
            l->folder(name, "2601")
                .document("fine.txt", "602", "fine", levelId);
            if (levelPath.isEmpty())
                l->folder("a", "2001");
            return std::unique_ptr<Listing>(l);
        };

        CapturedWarnings captured;
        const QStringList first = remoteEvents(f, *listing(false), level);
        f.folder->remoteEvents()->clear();
        const QStringList second = remoteEvents(f, *listing(true), level);
        f.folder->remoteEvents()->clear();
        remoteEvents(f, *listing(true), level);
        f.folder->remoteEvents()->clear();
        const QStringList warnings = CapturedWarnings::all();

        QStringList expected;
        if (fit)
            expected << "0:" + prefix + name + ":2601" << "0:" + prefix + name + ":601";
        expected << "0:" + prefix + "fine.txt:602";
        QCOMPARE(first.join(" | "), expected.join(" | "));
        expected.removeAll("0:" + prefix + name + ":601");
        if (fit)
            expected.prepend("2:" + keptPath + ":502>" + name);
        QCOMPARE(second.join(" | "), expected.join(" | "));

        // The document, the folder and the rename all want the same local
        // path: one failed item, one warning.
        QCOMPARE(f.folder->failedPaths(), fit ? QStringList() : QStringList{prefix + name});
        QCOMPARE(warnings.size(), fit ? 0 : 1);
        // The user's "a/b" is still its own document's.
        QCOMPARE(f.folder->snapshot()->rootEntry()->findChildByName("a", false)
                     ->findChildByName("b", false)->documentId(),
                 QString("501"));
    }
}

void TestRemotePass::checksums()
{
    AnalyzerFixture f;
    f.write("empty.txt", "");
    QCOMPARE(f.analyzer.calculateChecksum(f.root, "empty.txt", f.folder->snapshot()),
             QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    QVERIFY(QDir().mkpath(f.abs("dir")));
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}$")
                .match(f.analyzer.calculateChecksum(f.root, "dir", f.folder->snapshot()))
                .hasMatch());
    QVERIFY(f.analyzer.calculateChecksum(f.root, "missing", f.folder->snapshot()).isEmpty());
    f.folder->snapshot()->abort();
    QVERIFY(f.analyzer.calculateChecksum(f.root, "empty.txt", f.folder->snapshot()).isEmpty());
    f.folder->snapshot()->setAborted(false);
}

int runRemotePassTests(int argc, char* argv[])
{
    TestRemotePass test;
    return QTest::qExec(&test, argc, argv);
}


void TestRemotePass::largeListingIsMatchedWithoutWalks()
{
    // Every run after the first matches each listed item of a folder with
    // its entry and back. A folder of many thousand files must not cost
    // each of them a walk of the other side: the items compared stay in
    // proportion to the folder, not to its square.
    AnalyzerFixture f;
    const int files = 1500;
    Listing listing("1000");
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i);
        const QString id = QString::number(10000 + i);
        f.syncedFile(name, "same", id);
        // Every tenth replaced under its name (a new id), every
        // seventh renamed in the cloud, the rest unchanged.
        if (i % 10 == 5)
            listing.document(name, QString::number(50000 + i), "new", "1000");
        else if (i % 7 == 3)
            listing.document(QStringLiteral("r%1.txt").arg(i), id, "same", "1000");
        else
            listing.document(name, id, "same", "1000");
    }
    listing.document("added.txt", "99999", "x", "1000");
    const quint64 entriesBefore = SnapshotEntry::cloudIdsCompared();
    const quint64 itemsBefore = CloudFolder::itemsCompared();
    const QStringList events = remoteEvents(f, listing);
    const quint64 compared = (SnapshotEntry::cloudIdsCompared() - entriesBefore)
                             + (CloudFolder::itemsCompared() - itemsBefore);
    QVERIFY2(compared <= quint64(10 * files), qPrintable(QString::number(compared)));
    // What is matched is what a walk matches.
    int renames = 0, updates = 0, additions = 0, removals = 0;
    for (const QString& event : events) {
        if (event.startsWith("2:"))
            ++renames;
        else if (event.startsWith("1:"))
            ++updates;
        else if (event.startsWith("0:"))
            ++additions;
        else if (event.startsWith("3:"))
            ++removals;
    }
    int expectedRenames = 0, expectedUpdates = 0;
    for (int i = 0; i < files; ++i) {
        if (i % 10 == 5)
            ++expectedUpdates;
        else if (i % 7 == 3)
            ++expectedRenames;
    }
    QCOMPARE(renames, expectedRenames);
    QCOMPARE(updates, expectedUpdates);
    QCOMPARE(additions, 1);
    QCOMPARE(removals, 0);
    QVERIFY(events.contains(QStringLiteral("1:f5.txt:50005")));
    QVERIFY(events.contains(QStringLiteral("2:f3.txt:10003>r3.txt")));
    QVERIFY(events.contains(QStringLiteral("0:added.txt:99999")));
}

#include "tst_remotepass.moc"
