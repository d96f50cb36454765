// The listing of a folder that another device keeps writing to, and of a
// service that leaves its counts out: a folder's total that moves between
// pages, or a page that does not begin where the page before ended, starts
// the listing again; one that keeps moving is applied for what it holds
// and removes nothing; pages without counts are paged through
// until one is not full. A page that holds fewer entries than it says
// still fails the listing. The disk's edit of a file there is checked
// against that one document, never taken for another device's version.

#include "../endtoend/endtoendfixture.h"
#include "../../support/capturedlines.h"
#include "foundation/utils/trashcan.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

// Three pages: the first two full, so that a total one higher still makes
// them whole pages.
constexpr int kFiles = 2100;
// Where the second and third pages begin: each page after the first is
// asked for one entry early, so that it overlaps the page before.
constexpr int kSecondPage = 999;
constexpr int kThirdPage = 1998;

QString fileName(int i)
{
    return QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
}

int countIn(const QByteArray& page, const char* tag)
{
    const QRegularExpression count(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(tag)));
    const QRegularExpressionMatch found = count.match(QString::fromUtf8(page));
    return found.hasMatch() ? found.captured(1).toInt() : -1;
}

QByteArray withCount(const QByteArray& page, const char* tag, int value)
{
    QString text = QString::fromUtf8(page);
    text.replace(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>").arg(QLatin1String(tag))),
                 QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag)).arg(value));
    return text.toUtf8();
}

QByteArray withoutCounts(const QByteArray& page)
{
    QString text = QString::fromUtf8(page);
    text.replace(QRegularExpression(QStringLiteral("<os:(totalResults|startIndex|itemsPerPage)>[^<]*</os:\\1>")),
                 QString());
    return text.toUtf8();
}

QByteArray withoutLastEntry(const QByteArray& page)
{
    const int at = page.lastIndexOf("<atom:entry>");
    const int end = page.indexOf("</atom:entry>", at);
    if (at < 0 || end < 0)
        return page;
    return page.left(at) + page.mid(end + int(strlen("</atom:entry>")));
}

// The names of the files in the trash (as their info files record them).
QStringList trashedNames()
{
    QStringList names;
    const QDir info(Trashcan::homeTrashPath() + QStringLiteral("/info"));
    for (const QString& entry : info.entryList({ QStringLiteral("*.trashinfo") }, QDir::Files)) {
        QFile file(info.filePath(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("Path="))
                names << QFileInfo(QUrl::fromPercentEncoding(line.mid(5))).fileName();
        }
    }
    names.sort();
    return names;
}

} // namespace

class TestBusyListing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void totalMovedBetweenPagesListsAgainAndWhole();
    void totalThatKeepsMovingAddsButRemovesNothing();
    void pagesWithoutCountsArePagedThrough();
    void pageShortOfItsEntriesStillFails();
    void diskEditWhileTheFolderKeepsChanging();
    void pageShiftedBetweenPagesTrashesNothing();

private:
    // The other device's work: one file new, one gone.
    void otherDeviceWrites(const QString& added, const QString& removed);
    QList<int> queriedOffsets() const;
    // The queries for one name alone (an upload's check of its document).
    int nameQueries(const QString& name) const;

    EndToEndFixture fx;
    SyncFolder* folder = nullptr;
    std::unique_ptr<CapturedWarnings> warnings;
    int round = 0;
};

void TestBusyListing::initTestCase()
{
    QVERIFY(fx.start("tst_busylisting"));
    QVERIFY(fx.signIn());
    folder = fx.addFolder(QStringLiteral("Busy"), QStringLiteral("vmos://Documents/Busy"));
    const CloudModifier cloud = fx.cloud(folder);
    for (int i = 0; i < kFiles; ++i)
        QVERIFY(cloud.insert(fileName(i), QByteArray::number(i)));
    QVERIFY(fx.syncOnce(180000) > 0);
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(fx.syncOnce(), 0);
}

void TestBusyListing::init()
{
    fx.session.emu.clearFaults();
    fx.session.emu.clearRequests();
    warnings.reset(new CapturedWarnings);
    ++round;
}

void TestBusyListing::cleanup()
{
    fx.session.emu.clearFaults();
    warnings.reset();
}

void TestBusyListing::cleanupTestCase()
{
    fx.finish();
}

void TestBusyListing::otherDeviceWrites(const QString& added, const QString& removed)
{
    const CloudModifier cloud = fx.cloud(folder);
    QVERIFY(cloud.insert(added, "new " + added.toUtf8()));
    QVERIFY(cloud.remove(removed));
}

QList<int> TestBusyListing::queriedOffsets() const
{
    QList<int> offsets;
    for (const QuorvelEmulator::Request& request : fx.session.emu.requests()) {
        if (request.operation != QLatin1String("queryFolder"))
            continue;
        QDomDocument body;
        body.setContent(request.body);
        // The folder's listing; not a query for one name, nor another folder's.
        const QDomElement asked = body.elementsByTagName(QStringLiteral("folder")).at(0).toElement();
        if (asked.attribute(QStringLiteral("id")) != folder->snapshot()->folderId()
            || !body.elementsByTagName(QStringLiteral("query")).at(0).toElement().text().isEmpty())
            continue;
        offsets << body.elementsByTagName(QStringLiteral("offset")).at(0).toElement().text().toInt();
    }
    return offsets;
}

int TestBusyListing::nameQueries(const QString& name) const
{
    int queries = 0;
    for (const QuorvelEmulator::Request& request : fx.session.emu.requests()) {
        QDomDocument body;
        if (request.operation == QLatin1String("queryFolder") && body.setContent(request.body)
            && body.elementsByTagName(QStringLiteral("query")).at(0).toElement().text()
                   == QStringLiteral("title:'%1'").arg(name))
            ++queries;
    }
    return queries;
}

// Another file arrives while the folder is listed: its second page counts
// one more. The listing starts again and, whole, carries the other
// device's removal to the disk.
void TestBusyListing::totalMovedBetweenPagesListsAgainAndWhole()
{
    const QString added = QStringLiteral("added%1.txt").arg(round);
    const QString removed = fileName(10 + round);
    otherDeviceWrites(added, removed);
    auto moved = std::make_shared<int>(0);
    fx.session.emu.spoilNext(QStringLiteral("queryFolder"), 1000, [moved](const QByteArray& real) {
        if (*moved > 0 || countIn(real, "os:startIndex") != kSecondPage)
            return real;
        ++*moved;
        return withCount(real, "os:totalResults", countIn(real, "os:totalResults") + 1);
    });

    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(*moved, 1);
    QCOMPARE(queriedOffsets(), (QList<int>{ 0, kSecondPage, 0, kSecondPage, kThirdPage }));
    QVERIFY(CapturedWarnings::with(QStringLiteral("the listing failed")).isEmpty());
    QVERIFY(QFile::exists(folder->localPath() + QLatin1Char('/') + added));
    QVERIFY(!QFile::exists(folder->localPath() + QLatin1Char('/') + removed));
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(fx.syncOnce(), 0);
}

// The total moves on every second page: after a few starts the listing
// goes on not whole. The new file comes down; the file missing from it is
// not removed from the disk (nor sent back to the cloud) until a whole
// listing shows it gone.
void TestBusyListing::totalThatKeepsMovingAddsButRemovesNothing()
{
    const QString added = QStringLiteral("added%1.txt").arg(round);
    const QString removed = fileName(10 + round);
    otherDeviceWrites(added, removed);
    fx.session.emu.spoilNext(QStringLiteral("queryFolder"), 1000, [](const QByteArray& real) {
        if (countIn(real, "os:startIndex") != kSecondPage)
            return real;
        return withCount(real, "os:totalResults", countIn(real, "os:totalResults") + 1);
    });

    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(CapturedWarnings::with(QStringLiteral("the listing failed")).isEmpty());
    QVERIFY(!CapturedWarnings::with(QStringLiteral("ends not whole")).isEmpty());
    // The first listing and three more, then the rest of the last one.
    QCOMPARE(queriedOffsets().count(0), 4);
    QCOMPARE(fx.session.emu.fileContent(fx.session.user, folder->cloudPath() + QLatin1Char('/') + added),
             "new " + added.toUtf8());
    QVERIFY(QFile::exists(folder->localPath() + QLatin1Char('/') + added));
    QVERIFY(QFile::exists(folder->localPath() + QLatin1Char('/') + removed));
    QVERIFY(!fx.cloudView(folder->cloudPath()).contains(removed));
    QVERIFY(EndToEndFixture::databaseView(folder->snapshot()->folderId()).contains(removed));

    // Whole again: the removal is carried over (on the disk alone: no
    // request is planned for it).
    fx.session.emu.clearFaults();
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(!QFile::exists(folder->localPath() + QLatin1Char('/') + removed));
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(fx.syncOnce(), 0);
}

// A service that sends no counts: a full page of the default size asks
// for the next one, and the short last page ends a whole listing.
void TestBusyListing::pagesWithoutCountsArePagedThrough()
{
    const QString added = QStringLiteral("added%1.txt").arg(round);
    const QString removed = fileName(10 + round);
    otherDeviceWrites(added, removed);
    fx.session.emu.spoilNext(QStringLiteral("queryFolder"), 1000, withoutCounts);

    QVERIFY(fx.syncOnce() > 0);
    QCOMPARE(queriedOffsets(), (QList<int>{ 0, kSecondPage, kThirdPage }));
    QVERIFY(CapturedWarnings::with(QStringLiteral("the listing failed")).isEmpty());
    QVERIFY(QFile::exists(folder->localPath() + QLatin1Char('/') + added));
    QVERIFY(!QFile::exists(folder->localPath() + QLatin1Char('/') + removed));
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(fx.syncOnce(), 0);
}

// A page that lacks an entry its counts promise fails the listing, with or
// without a moving total: nothing moves on either side.
void TestBusyListing::pageShortOfItsEntriesStillFails()
{
    const TreeView disk = EndToEndFixture::diskView(folder->localPath());
    const TreeView cloud = fx.cloudView(folder->cloudPath());
    fx.session.emu.spoilNext(QStringLiteral("queryFolder"), 1000, [](const QByteArray& real) {
        return countIn(real, "os:startIndex") == kThirdPage ? withoutLastEntry(real) : real;
    });
    QVERIFY(fx.syncOnce() >= 0);
    QVERIFY(!CapturedWarnings::with(QStringLiteral("the listing failed")).isEmpty());
    QCOMPARE(EndToEndFixture::describe(EndToEndFixture::diskView(folder->localPath())),
             EndToEndFixture::describe(disk));
    QCOMPARE(EndToEndFixture::describe(fx.cloudView(folder->cloudPath())), EndToEndFixture::describe(cloud));
    fx.session.emu.clearFaults();
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

// The disk edits a file while another device keeps writing to the folder:
// every listing of it ends not whole. The update's check asks for that one
// document by its name, in one request, and finds the version this device
// last saw: the edit goes up under its own name, no conflict copy on
// either side. (Paged through, the check ended with the moving total and
// took it for another device's version of the file.)
void TestBusyListing::diskEditWhileTheFolderKeepsChanging()
{
    const QString edited = fileName(40 + round);
    const QByteArray mine = "edited here, round " + QByteArray::number(round);
    QVERIFY(fx.local(folder).insert(edited, mine));
    fx.session.emu.spoilNext(QStringLiteral("queryFolder"), 1000, [](const QByteArray& real) {
        if (countIn(real, "os:startIndex") != kSecondPage)
            return real;
        return withCount(real, "os:totalResults", countIn(real, "os:totalResults") + 1);
    });

    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(CapturedWarnings::with(QStringLiteral("never saw")).isEmpty());
    QCOMPARE(fx.cloud(folder).read(edited), mine);
    QCOMPARE(nameQueries(edited), 1);
    const auto copies = [](const TreeView& view) {
        QStringList names;
        for (const QString& path : view.keys()) {
            if (path.contains(QLatin1String(" (Conflicted from ")))
                names << path;
        }
        return names;
    };
    QCOMPARE(copies(EndToEndFixture::diskView(folder->localPath())), QStringList());
    QCOMPARE(copies(fx.cloudView(folder->cloudPath())), QStringList());
    fx.session.emu.clearFaults();
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

// Another device removes a file of the first page and adds one, between
// two pages of the client's listing (4 s apart, as over a slow network):
// the total stays, and the file that slides from the second page onto the
// first is on neither page as they were asked for. Once taken as removed in
// the cloud, it went to the trash. The second page begins with the last
// entry of the first: the shift shows, the listing starts again and, whole,
// carries the removal and the addition over. Only the removed file goes to
// the trash; the one that slid stays on the disk and in the cloud.
void TestBusyListing::pageShiftedBetweenPagesTrashesNothing()
{
    const QString added = QStringLiteral("added%1.txt").arg(round);
    const QString removed = fileName(20 + round);
    // The documents are listed oldest first: the seeded files in the order
    // of their names, the added ones after them.
    QStringList seeded;
    for (const QString& path : fx.cloudView(folder->cloudPath()).keys()) {
        if (path.startsWith(QLatin1Char('f')))
            seeded << path;
    }
    QVERIFY(seeded.size() > 1001);
    const QString slides = seeded.at(1000);
    const QStringList trashedBefore = trashedNames();
    const QByteArray levelId = folder->snapshot()->folderId().toUtf8();
    bool changed = false;
    fx.session.emu.betweenNext(
        QStringLiteral("queryFolder"), 1, 4000,
        [levelId](const QByteArray&, const QByteArray& body) {
            return body.contains(levelId) && !body.contains("<offset>0</offset>") && body.contains("<query/>");
        },
        [&]() {
            otherDeviceWrites(added, removed);
            changed = true;
        });

    QVERIFY(fx.syncOnce() > 0);
    QVERIFY(changed);
    QVERIFY2(QFile::exists(folder->localPath() + QLatin1Char('/') + slides),
             qPrintable(slides + QStringLiteral(" left the disk")));
    QVERIFY(fx.cloudView(folder->cloudPath()).contains(slides));
    QStringList trashedNow = trashedNames();
    for (const QString& name : trashedBefore)
        trashedNow.removeOne(name);
    QCOMPARE(trashedNow, QStringList{ removed });
    QVERIFY(!QFile::exists(folder->localPath() + QLatin1Char('/') + removed));
    QVERIFY(QFile::exists(folder->localPath() + QLatin1Char('/') + added));
    COMPARE_THREE_VIEWS(fx, folder);
    QCOMPARE(fx.syncOnce(), 0);
    COMPARE_THREE_VIEWS(fx, folder);
}

QTEST_MAIN(TestBusyListing)
#include "tst_busylisting.moc"
