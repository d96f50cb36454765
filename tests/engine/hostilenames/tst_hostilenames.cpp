// Names from the cloud that a local disk must not take as they are: the
// checked join of local paths, and a listed cloud folder full of them brought
// down through the sync requests. Nothing may be written outside the sync
// folder, nothing local overwritten, and each such name is a failed item.

#include "../syncrequests/syncfixture.h"

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "engine/controllers/syncremotemanager.h"
#include "engine/requests/syncrequestdownload.h"
#include "foundation/utils/utility.h"

#include <QtTest>

Q_DECLARE_METATYPE(SyncFolder*)
Q_DECLARE_METATYPE(CloudFolder*)
Q_DECLARE_METATYPE(SnapshotEntry*)

class TestHostileNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void joinLocalPath_data();
    void joinLocalPath();
    void joinRelativePath_data();
    void joinRelativePath();

    void hostileCloudFolder();

private:
    SyncFixture fx;
};

void TestHostileNames::initTestCase()
{
    qRegisterMetaType<SyncFolder*>();
    qRegisterMetaType<CloudFolder*>();
    qRegisterMetaType<SnapshotEntry*>();
    qRegisterMetaType<SyncRequest*>();
    QVERIFY(fx.start("HostileNames"));
}

void TestHostileNames::joinLocalPath_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");  // empty: refused
    QTest::newRow("plain") << "/sync/F" << "a/b.txt" << "/sync/F/a/b.txt";
    QTest::newRow("base with slash") << "/sync/F/" << "b.txt" << "/sync/F/b.txt";
    QTest::newRow("nothing to add") << "/sync/F" << "" << "/sync/F";
    QTest::newRow("dot dot") << "/sync/F" << ".." << "";
    QTest::newRow("dot dot inside") << "/sync/F" << "a/../../x" << "";
    QTest::newRow("dot") << "/sync/F" << "a/./b" << "";
    QTest::newRow("empty segment") << "/sync/F" << "a//b" << "";
    QTest::newRow("leading slash") << "/sync/F" << "/etc/passwd" << "";
    QTest::newRow("trailing slash") << "/sync/F" << "a/" << "";
    QTest::newRow("NUL") << "/sync/F" << QString("a") + QChar(0) + "b" << "";
    QTest::newRow("no base") << "" << "a" << "";
    QTest::newRow("dots in a name") << "/sync/F" << "..hidden/a..b" << "/sync/F/..hidden/a..b";
}

void TestHostileNames::joinLocalPath()
{
    QFETCH(QString, base);
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QString joined = QStringLiteral("stale");
    QCOMPARE(Utility::joinLocalPath(base, relative, &joined), !expected.isEmpty());
    QCOMPARE(joined, expected);
}

void TestHostileNames::joinRelativePath_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("top level") << "" << "a.txt" << "a.txt";
    QTest::newRow("below") << "x/y" << "a.txt" << "x/y/a.txt";
    // A name holding "/" would read as two segments: refused.
    QTest::newRow("slash in the name") << "x" << "a/b" << "";
    QTest::newRow("dot dot name") << "x" << ".." << "";
    QTest::newRow("empty name") << "x" << "" << "";
    QTest::newRow("bad parent") << "../x" << "a" << "";
}

void TestHostileNames::joinRelativePath()
{
    QFETCH(QString, parent);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QString joined;
    QCOMPARE(Utility::joinRelativePath(parent, name, &joined), !expected.isEmpty());
    QCOMPARE(joined, expected);
}

void TestHostileNames::hostileCloudFolder()
{
    QVERIFY(fx.signIn());
    QuorvelEmulator& emu = fx.session.emu;
    const QString user = fx.session.user;
    const QString cloud = QStringLiteral("vmos://Documents/Hostile");
    QVERIFY(!emu.makeFolder(user, cloud).isEmpty());

    const QString longName = QString(251, QLatin1Char('e')) + QStringLiteral(".txt");  // 255 bytes
    const QString nfc = QStringLiteral("caf\u00e9.txt");
    const QString nfd = QStringLiteral("cafe\u0301.txt");
    const QString tab = QStringLiteral("tab\tname.txt");
    const QString escape = QStringLiteral("esc") + QChar(0x1b) + QStringLiteral("name.txt");
    // Names a local disk can take: each comes down as a file of its own.
    const QStringList good{longName, QStringLiteral("Case.txt"), QStringLiteral("case.txt"), nfc, nfd, tab};
    // Names that must not become local paths, a document beside a folder
    // of the same name, and one whose place a local file of the user's
    // (unknown to the snapshot) already takes.
    const QStringList bad{QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a/b"),
                          QStringLiteral("same"), QStringLiteral("../../outside.txt"),
                          QStringLiteral("keep.txt")};
    for (const QString& name : good + bad)
        QVERIFY2(!emu.putFileNamed(user, cloud, name, name.toUtf8() + " content").isEmpty(), qPrintable(name));
    for (const QString& name : {QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("same")})
        QVERIFY2(!emu.makeFolderNamed(user, cloud, name).isEmpty(), qPrintable(name));
    // A control character that XML cannot carry at all.
    const bool escapeSeeded = !emu.putFileNamed(user, cloud, escape, "esc").isEmpty();

    // The local side: the sync folder, a file of the user's in it, and files
    // beside it that a name leaving the folder would reach.
    SyncFolder* folder = fx.addFolder(QStringLiteral("Hostile"), cloud, false);
    SyncFixture::bindRoot(folder, emu.folderId(user, cloud));
    const QString around = fx.localTree->path();
    QVERIFY(SyncFixture::writeFile(around + QStringLiteral("/x"), "the user's x"));
    QVERIFY(SyncFixture::writeFile(around + QStringLiteral("/outside.txt"), "the user's outside"));
    QVERIFY(SyncFixture::writeFile(fx.localPath(folder, QStringLiteral("keep.txt")), "kept"));
    const auto outsideSyncFolder = [&]() {
        QStringList items;
        for (const QString& item : SyncFixture::diskTree(around)) {
            if (!item.startsWith(QStringLiteral("Hostile/")))
                items << item;
        }
        return items;
    };
    const QStringList aroundBefore = outsideSyncFolder();
    QCOMPARE(aroundBefore, (QStringList{"outside.txt", "x"}));

    // The listing takes every name as data.
    SyncRemoteManager manager(fx.client.get());
    QSignalSpy fetched(&manager, &SyncRemoteManager::folderFetched);
    QSignalSpy failed(&manager, &SyncRemoteManager::folderFetchFailed);
    QVERIFY(manager.executeNextFetch(folder, false));
    QTRY_VERIFY_WITH_TIMEOUT(fetched.count() + failed.count() > 0, 30000);
    QCOMPARE(failed.count(), 0);
    CloudFolder* level = fetched.first().at(1).value<CloudFolder*>();
    QVERIFY(level->fileInfoCount() >= good.size() + bad.size());

    // Folders as the analysis makes them: through the checked join. Only
    // "same" can be made; it takes the place the document "same" wanted.
    QStringList refusedFolders;
    for (int i = 0; i < level->childFolderCount(); ++i) {
        const QString name = level->childFolderAt(i)->name();
        QString relative;
        QString local;
        if (!Utility::joinRelativePath(QString(), name, &relative)
            || !Utility::joinLocalPath(folder->localPath(), relative, &local)) {
            refusedFolders << name;
            continue;
        }
        QVERIFY(QDir().mkdir(local));
        SyncFixture::folderEntry(folder, relative, level->childFolderAt(i)->id());
    }
    refusedFolders.sort();
    QCOMPARE(refusedFolders, (QStringList{"..", "a/b"}));

    // Every document through a download request, its path made from the
    // cloud name as it is: the requests themselves must refuse what the
    // disk cannot take.
    QStringList downloaded;
    QStringList refused;
    QList<SyncRequestDownload*> requests;
    for (int i = 0; i < level->fileInfoCount(); ++i) {
        CloudFileInfo* info = level->fileInfoAt(i);
        auto* download = new SyncRequestDownload(fx.client.get(), folder, info->name(), nullptr, info->size(),
                                                 info->created(), info->modified(), level->id(), info->id(),
                                                 info->md5(), 1, nullptr, false);
        requests << download;
        QSignalSpy done(download, &SyncRequest::syncRequestComplete);
        QSignalSpy fail(download, &SyncRequest::syncRequestFailed);
        if (!download->execute()) {
            refused << info->name();
            continue;
        }
        QTRY_VERIFY_WITH_TIMEOUT(done.count() + fail.count() > 0, 30000);
        (done.count() ? downloaded : refused) << info->name();
    }
    downloaded.sort();
    refused.sort();
    // XML cannot carry the escape character: whatever name the listing
    // gave that document is a name the disk can take.
    QStringList expectedGood = good;
    for (int i = 0; escapeSeeded && i < level->fileInfoCount(); ++i) {
        if (level->fileInfoAt(i)->name().startsWith(QStringLiteral("esc")))
            expectedGood << level->fileInfoAt(i)->name();
    }
    expectedGood.sort();
    QStringList expectedBad = bad;
    expectedBad.sort();
    QCOMPARE(downloaded, expectedGood);
    QCOMPARE(refused, expectedBad);

    // Disk: beside the sync folder nothing changed; inside it exactly the
    // good names, the user's file and the folder "same" (still empty).
    QCOMPARE(outsideSyncFolder(), aroundBefore);
    QCOMPARE(SyncFixture::readFile(around + QStringLiteral("/x")), QByteArray("the user's x"));
    QCOMPARE(SyncFixture::readFile(around + QStringLiteral("/outside.txt")), QByteArray("the user's outside"));
    QCOMPARE(SyncFixture::readFile(fx.localPath(folder, QStringLiteral("keep.txt"))), QByteArray("kept"));
    QStringList inside = expectedGood;
    inside << QStringLiteral("keep.txt") << QStringLiteral("same/");
    inside.sort();
    QStringList onDisk;
    for (const QString& item : SyncFixture::diskTree(folder->localPath())) {
        if (!item.contains(QStringLiteral(".qvfid")))
            onDisk << item;
    }
    QCOMPARE(onDisk, inside);
    for (const QString& name : good)
        QCOMPARE(SyncFixture::readFile(fx.localPath(folder, name)), name.toUtf8() + " content");

    // Database: one row per document that came down, and the folder.
    QStringList rows;
    for (const QString& name : expectedGood)
        rows << QStringLiteral("d:") + name;
    rows << QStringLiteral("f:same");
    rows.sort();
    QCOMPARE(fx.databaseRows(), rows);

    qDeleteAll(requests);
    fx.clearFolders();
}

QTEST_MAIN(TestHostileNames)
#include "tst_hostilenames.moc"
