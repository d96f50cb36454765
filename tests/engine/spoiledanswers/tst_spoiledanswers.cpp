// Answers to a folder's listing spoiled on the way (a proxy cutting them, a
// captive portal answering in the service's place, a hostile text): the
// client never reads one as a folder that lost its files. Through the API
// client the answer fails its request; through the sync the folder's
// listing fails and is tried again later, no file on the disk moves, the
// client stays up, and the next clean run has nothing to do. So with an
// answer cut by the connection or refused by the service: a failed listing
// of the root or of a subfolder is never a folder that is gone, and a sync
// asked for before the retry lists the folder.

#include "../endtoend/endtoendfixture.h"
#include "../../support/capturedlines.h"

#include "api/quorvelrequest.h"
#include "foundation/utils/trashcan.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

enum Spoil {
    CutShort,       // the first half of the body, as a whole answer
    HalfLength,     // the head promises half the body
    Empty,
    HtmlPage,       // a captive portal's page, with its document type
    XhtmlPage,      // a proxy's error page that is well-formed XML
    EntityBomb,
    NoEntries,      // the real page with its entries taken out
    TotalsUnreadable,
    TotalsNegative,
    TotalsHuge,
    Deep,           // elements nested 200,000 deep
    Wide,           // the entries replaced by 1,000,000 sibling elements
};

QByteArray withTotal(const QByteArray& real, const QByteArray& total)
{
    QByteArray body = real;
    static const QRegularExpression totals(QStringLiteral("<os:totalResults>[^<]*</os:totalResults>"));
    QString text = QString::fromUtf8(body);
    text.replace(totals, QStringLiteral("<os:totalResults>") + QString::fromLatin1(total)
                             + QStringLiteral("</os:totalResults>"));
    return text.toUtf8();
}

QByteArray withoutEntries(const QByteArray& real, const QByteArray& inTheirPlace = QByteArray())
{
    static const QRegularExpression entries(QStringLiteral("<atom:entry>.*</atom:entry>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QByteArray body = QString::fromUtf8(real).replace(entries, QString()).toUtf8().trimmed();
    if (body.endsWith("/>")) {
        // A document element without children (a folder without
        // subfolders) is opened up to take them.
        static const QRegularExpression root(QStringLiteral("^(<\\?xml[^>]*\\?>)?\\s*<([^\\s/>]+)"));
        const QString name = root.match(QString::fromUtf8(body)).captured(2);
        body.chop(2);
        body += ">" + inTheirPlace + "</" + name.toUtf8() + ">";
        return body;
    }
    body.insert(body.lastIndexOf("</"), inTheirPlace);
    return body;
}

QByteArray spoiled(Spoil spoil, const QByteArray& real)
{
    switch (spoil) {
    case CutShort:
        return real.left(real.size() / 2);
    case HalfLength:
        return real;
    case Empty:
        return QByteArray();
    case HtmlPage:
        return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Sign in to the network</title>"
               "</head><body><form action=\"/portal\"><input name=\"room\"><br></form></body></html>";
    case XhtmlPage:
        return "<html><head><title>502 Bad Gateway</title></head><body><h1>Bad Gateway</h1></body></html>";
    case EntityBomb: {
        QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
        for (int i = 1; i <= 9; ++i) {
            bomb += "<!ENTITY lol" + QByteArray::number(i) + " \"";
            for (int j = 0; j < 10; ++j)
                bomb += "&lol" + (i == 1 ? QByteArray() : QByteArray::number(i - 1)) + ";";
            bomb += "\">\n";
        }
        return bomb + "]>\n<atom:feed>&lol9;</atom:feed>";
    }
    case NoEntries:
        return withoutEntries(real);
    case TotalsUnreadable:
        return withTotal(real, "many");
    case TotalsNegative:
        return withTotal(real, "-5");
    case TotalsHuge:
        return withTotal(real, "99999999999");
    case Deep:
        return "<?xml version=\"1.0\"?>" + QByteArray("<a>").repeated(200000) + QByteArray("</a>").repeated(200000);
    case Wide:
        return withoutEntries(real, QByteArray("<x/>").repeated(1000000));
    }
    return real;
}

int filesBelow(const QString& root)
{
    int count = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

namespace {

struct Row
{
    const char* name;
    const char* match;    // the request whose answers are spoiled
    Spoil spoil;
    bool secondPageOnly;
    bool clientRefuses;   // the API client itself fails the request
};

const Row kRows[] = {
    { "cut short", "queryFolder", CutShort, false, true },
    { "half Content-Length", "queryFolder", HalfLength, false, true },
    { "empty body", "queryFolder", Empty, false, true },
    { "HTML page", "queryFolder", HtmlPage, false, true },
    { "well-formed HTML page", "queryFolder", XhtmlPage, false, false },
    { "entity bomb", "queryFolder", EntityBomb, false, true },
    { "no entries", "queryFolder", NoEntries, false, false },
    { "unreadable totals", "queryFolder", TotalsUnreadable, false, true },
    { "negative totals", "queryFolder", TotalsNegative, false, true },
    { "huge totals", "queryFolder", TotalsHuge, false, true },
    { "page 2 cut short", "queryFolder", CutShort, true, true },
    { "page 2 empty", "queryFolder", Empty, true, true },
    { "page 2 without entries", "queryFolder", NoEntries, true, false },
    { "nested 200,000 deep", "queryFolder", Deep, false, true },
    { "1,000,000 siblings", "queryFolder", Wide, false, true },
    { "folder listing cut short", "folders", CutShort, false, true },
    { "folder listing nested 200,000 deep", "folders", Deep, false, true },
    { "folder listing 1,000,000 siblings", "folders", Wide, false, true },
};

void addRows(bool refusedByTheClientOnly)
{
    QTest::addColumn<QString>("match");
    QTest::addColumn<int>("spoil");
    QTest::addColumn<bool>("secondPageOnly");
    for (const Row& row : kRows) {
        if (!refusedByTheClientOnly || row.clientRefuses)
            QTest::newRow(row.name) << QString::fromLatin1(row.match) << int(row.spoil) << row.secondPageOnly;
    }
}

} // namespace

class TestSpoiledAnswers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // The answers the API client cannot read whole; the others (well
    // formed, but not a whole page) are handed on, and the listing fails.
    void answerFailsItsRequest_data() { addRows(true); }
    void answerFailsItsRequest();
    void listingFailsAndNothingMoves_data() { addRows(false); }
    void listingFailsAndNothingMoves();
    void failedListingIsNoVanishedFolder_data();
    void failedListingIsNoVanishedFolder();

private:
    EndToEndFixture fx;
    SyncFolder* folder = nullptr;
    std::unique_ptr<CapturedWarnings> warnings;
    // More documents than one page holds, and a subfolder.
    static constexpr int kFiles = 1500;
};

void TestSpoiledAnswers::initTestCase()
{
    QVERIFY(fx.start("tst_spoiledanswers"));
    QVERIFY(fx.signIn());
    folder = fx.addFolder(QStringLiteral("Spoiled"), QStringLiteral("vmos://Documents/Spoiled"));
    const CloudModifier cloud = fx.cloud(folder);
    for (int i = 0; i < kFiles; ++i)
        QVERIFY(cloud.insert(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')), QByteArray::number(i)));
    QVERIFY(cloud.insert(QStringLiteral("sub/a.txt"), "a"));
    QVERIFY(cloud.insert(QStringLiteral("sub/b.txt"), "b"));
    QVERIFY(fx.syncOnce(180000) > 0);
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(fx.syncOnce(), 0);
    QCOMPARE(EndToEndFixture::diskView(folder->localPath()).size(), kFiles + 3);
}

void TestSpoiledAnswers::init()
{
    fx.session.emu.clearFaults();
    warnings.reset(new CapturedWarnings);
}

void TestSpoiledAnswers::cleanup()
{
    fx.session.emu.clearFaults();
    warnings.reset();
}

void TestSpoiledAnswers::cleanupTestCase()
{
    fx.finish();
}

// How the rows spoil the emulator's answers: the second page alone (any
// page but the first: the sync asks for it one entry early), or every
// answer of the kind.
static std::function<QByteArray(const QByteArray&)> rewriteFor(int spoil, bool secondPageOnly)
{
    return [spoil, secondPageOnly](const QByteArray& real) {
        if (secondPageOnly && real.contains("<os:startIndex>0</os:startIndex>"))
            return real;
        return spoiled(Spoil(spoil), real);
    };
}

// The API client: an answer it cannot read whole fails its request, and
// never reaches the listing's receivers.
void TestSpoiledAnswers::answerFailsItsRequest()
{
    QFETCH(QString, match);
    QFETCH(int, spoil);
    QFETCH(bool, secondPageOnly);
    QuorvelUnthreaded* client = fx.guiClient.get();
    const QString folderId = fx.session.emu.folderId(fx.session.user, folder->cloudPath());
    SnapshotEntry entry(nullptr, folder->cloudPath(), QStringLiteral("temp"));
    fx.session.emu.spoilNext(match, 1000, rewriteFor(spoil, secondPageOnly), spoil == HalfLength);

    QSignalSpy items(client, qOverload<QDomElement, SnapshotEntry*, int, int, int, QString>(
                                 &QuorvelUnthreaded::folderList));
    QSignalSpy folders(client, qOverload<QDomElement, SnapshotEntry*, QString>(
                                   &QuorvelUnthreaded::folderFolderList));
    QuorvelRequest* request = match == QLatin1String("folders")
        ? client->getFolderListing(QStringLiteral("folders/") + folderId, &entry, QStringLiteral("vmos"),
                                   QString(), QStringLiteral("false"))
        : client->queryFolder(folderId, &entry, secondPageOnly ? 1000 : 0, 1000, QStringLiteral("queryFolder"));
    QVERIFY(request);
    QSignalSpy failed(request, &QuorvelRequest::failed);
    QVERIFY(QTest::qWaitFor([&]() { return !failed.isEmpty() || !items.isEmpty() || !folders.isEmpty(); }, 30000));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(3).toString(), QuorvelUnthreaded::unreadableAnswerText());
    QVERIFY(!failed.first().at(0).toBool());  // not a lost connection
    QVERIFY(items.isEmpty());
    QVERIFY(folders.isEmpty());
}

// The sync: the folder's listing fails, nothing on either side moves,
// and the next clean run has nothing to do.
void TestSpoiledAnswers::listingFailsAndNothingMoves()
{
    QFETCH(QString, match);
    QFETCH(int, spoil);
    QFETCH(bool, secondPageOnly);
    const TreeView disk = EndToEndFixture::diskView(folder->localPath());
    const TreeView cloud = fx.cloudView(folder->cloudPath());
    const QString trash = Trashcan::homeTrashPath();
    const int trashed = filesBelow(trash);
    QCOMPARE(disk.size(), kFiles + 3);

    fx.session.emu.spoilNext(match, 1000, rewriteFor(spoil, secondPageOnly), spoil == HalfLength);
    QVERIFY(fx.syncOnce() >= 0);
    fx.session.emu.clearFaults();
    // Still up: the sync thread answers.
    QVERIFY(fx.waitForSyncThread());
    QVERIFY2(!CapturedWarnings::with(QStringLiteral("the listing failed")).isEmpty(),
             "the run did not report a failed listing");
    QCOMPARE(EndToEndFixture::describe(EndToEndFixture::diskView(folder->localPath())),
             EndToEndFixture::describe(disk));
    QCOMPARE(filesBelow(trash), trashed);
    QCOMPARE(EndToEndFixture::describe(fx.cloudView(folder->cloudPath())), EndToEndFixture::describe(cloud));

    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

void TestSpoiledAnswers::failedListingIsNoVanishedFolder_data()
{
    QTest::addColumn<bool>("subfolder");
    QTest::addColumn<int>("status");  // 0: the answer cut in the middle
    QTest::newRow("root listing cut") << false << 0;
    QTest::newRow("root listing answered 500") << false << 500;
    QTest::newRow("subfolder listing cut") << true << 0;
    QTest::newRow("subfolder listing answered 503") << true << 503;
}

// The listing of the root or of a subfolder fails: the answer
// is cut in the middle, or the service answers with a server error. Taken
// for a folder that is gone, a root's failure dropped every record of the
// folder (its next run a first sync, which brought back what the user had
// removed) and a subfolder's stopped the folder as vanished. Nothing moves,
// the records stay, and a sync asked for before the folder's retry lists
// it: the disk's new file goes up.
void TestSpoiledAnswers::failedListingIsNoVanishedFolder()
{
    QFETCH(bool, subfolder);
    QFETCH(int, status);
    QuorvelEmulator& emu = fx.session.emu;
    const TreeView disk = EndToEndFixture::diskView(folder->localPath());
    const TreeView cloud = fx.cloudView(folder->cloudPath());
    const TreeView rows = EndToEndFixture::databaseView(folder->snapshot()->folderId());
    // The root is looked up by its path below the drive's root folder, a
    // subfolder listed by its id.
    const QString cloudPath = folder->cloudPath();
    const QString match = subfolder ? QStringLiteral("/v1/folders/")
            + emu.folderId(fx.session.user, cloudPath + QStringLiteral("/sub"))
                                    : QStringLiteral("/v1/folderpath/") + emu.rootFolderId(fx.session.user)
            + QLatin1Char('/') + cloudPath.mid(cloudPath.indexOf(QLatin1String("://")) + 3);
    if (status == 0)
        emu.cutNext(match, 1);
    else
        emu.failNext(match, 1, status);

    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(fx.waitForSyncThread());
    QVERIFY2(!CapturedWarnings::with(QStringLiteral("the listing failed")).isEmpty(),
             "the run did not report a failed listing");
    QVERIFY2(CapturedWarnings::with(QStringLiteral("folderDoNotExist")).isEmpty(),
             qPrintable(CapturedWarnings::with(QStringLiteral("folderDoNotExist")).join(QLatin1Char('\n'))));
    QCOMPARE(EndToEndFixture::describe(EndToEndFixture::diskView(folder->localPath())),
             EndToEndFixture::describe(disk));
    QCOMPARE(EndToEndFixture::describe(fx.cloudView(folder->cloudPath())), EndToEndFixture::describe(cloud));
    QCOMPARE(EndToEndFixture::describe(EndToEndFixture::databaseView(folder->snapshot()->folderId())),
             EndToEndFixture::describe(rows));

    // Long before the retry (30 s), a sync is asked for.
    const QString added = QStringLiteral("sub/added %1.txt").arg(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(fx.local(folder).insert(added, "written while the folder waits"));
    QElapsedTimer asked;
    asked.start();
    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(fx.cloud(folder).read(added), QByteArray("written while the folder waits"));
    QVERIFY(asked.elapsed() < 25000);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

QTEST_MAIN(TestSpoiledAnswers)
#include "tst_spoiledanswers.moc"
