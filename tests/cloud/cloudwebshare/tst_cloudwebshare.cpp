// The web share record and its reader of the share list's "webshare" element.

#include "cloud/cloudwebshare.h"

#include <QDomDocument>
#include <QtTest>

#include <memory>

class TestCloudWebShare : public QObject
{
    Q_OBJECT

private slots:
    void newRecord();
    void accessors();
    void parse_data();
    void parse();
    void childlessElementIsLogged();
};

void TestCloudWebShare::newRecord()
{
    const CloudWebShare share;
    QCOMPARE(share.access(), QStringLiteral("read"));
    QVERIFY(share.isFolder());
    QVERIFY(!share.settingsChanged());
    QVERIFY(!share.noSyncFolder());
    QVERIFY(share.name().isEmpty());
    QVERIFY(share.id().isEmpty());
    QVERIFY(share.password().isEmpty());
    QVERIFY(share.targetName().isEmpty());
    QVERIFY(share.folderId().isEmpty());
    QVERIFY(share.documentId().isEmpty());
    QVERIFY(share.created().isNull());
}

void TestCloudWebShare::accessors()
{
    CloudWebShare share;
    const QDateTime when(QDate(2025, 1, 2), QTime(3, 4, 5));
    share.setName(QStringLiteral("n"));
    share.setId(QStringLiteral("i"));
    share.setDescription(QStringLiteral("d"));
    share.setUserName(QStringLiteral("u"));
    share.setUserId(QStringLiteral("ui"));
    share.setPassword(QStringLiteral("p"));
    share.setCreated(when);
    share.setAccess(QStringLiteral("update"));
    share.setTargetName(QStringLiteral("t"));
    share.setFolderId(QStringLiteral("f"));
    share.setDocumentId(QStringLiteral("doc"));
    share.setSettingsChanged(true);
    share.setIsFolder(false);
    share.setNoSyncFolder(true);
    QCOMPARE(QStringList({share.name(), share.id(), share.description(), share.userName(),
                          share.userId(), share.password(), share.access(), share.targetName(),
                          share.folderId(), share.documentId()}),
             QStringList({"n", "i", "d", "u", "ui", "p", "update", "t", "f", "doc"}));
    QCOMPARE(share.created(), when);
    QVERIFY(share.settingsChanged());
    QVERIFY(!share.isFolder());
    QVERIFY(share.noSyncFolder());
}

void TestCloudWebShare::parse_data()
{
    QTest::addColumn<QString>("xml");
    // id, userId, name, description, password, access, targetName, folderId, documentId
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<QDateTime>("created");

    const QDateTime created(QDate(2024, 5, 6), QTime(7, 8, 9));
    QTest::newRow("folder share")
        << "<webshare id=\"7\" userId=\"42\" name=\"Holiday\" description=\"pics\" password=\"pw\""
           " access=\"create\" created=\"2024-05-06T07:08:09Z\" userName=\"ignored\">"
           "<folder name=\"Photos\" id=\"100\"/></webshare>"
        << QStringList({"7", "42", "Holiday", "pics", "pw", "create", "Photos", "100", ""}) << true
        << created;
    QTest::newRow("document share")
        << "<webshare id=\"8\" name=\"Report\" access=\"read\" created=\"2024-05-06 07:08:09\">"
           "<document name=\"r.pdf\" folder=\"55\" id=\"900\"/></webshare>"
        << QStringList({"8", "", "Report", "", "", "read", "r.pdf", "55", "900"}) << false
        << QDateTime();
    QTest::newRow("no access attribute")
        << "<webshare id=\"9\" name=\"X\"><folder name=\"F\" id=\"1\"/></webshare>"
        << QStringList({"9", "", "X", "", "", "", "F", "1", ""}) << true << QDateTime();
    QTest::newRow("child in other case")
        << "<webshare id=\"10\"><Folder name=\"F\" id=\"1\"/></webshare>"
        << QStringList({"10", "", "", "", "", "", "", "", ""}) << true << QDateTime();
    QTest::newRow("only the first child counts")
        << "<webshare id=\"11\"><other/><document name=\"d\" folder=\"2\" id=\"3\"/></webshare>"
        << QStringList({"11", "", "", "", "", "", "", "", ""}) << true << QDateTime();
}

void TestCloudWebShare::parse()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, texts);
    QFETCH(bool, isFolder);
    QFETCH(QDateTime, created);

    QDomDocument document;
    QVERIFY(document.setContent(xml));
    std::unique_ptr<CloudWebShare> share(CloudWebShare::parseWebShareElement(document.documentElement()));
    QVERIFY(share);
    QCOMPARE(QStringList({share->id(), share->userId(), share->name(), share->description(),
                          share->password(), share->access(), share->targetName(),
                          share->folderId(), share->documentId()}),
             texts);
    QCOMPARE(share->isFolder(), isFolder);
    QCOMPARE(share->created(), created);
    QVERIFY(share->userName().isEmpty());
    QCOMPARE(share->created().timeSpec(), Qt::LocalTime);
}

void TestCloudWebShare::childlessElementIsLogged()
{
    QDomDocument document;
    QVERIFY(document.setContent(QStringLiteral("<webshare id=\"1\" name=\"N\" access=\"update\"/>")));
    QTest::ignoreMessage(QtDebugMsg, "Child is null!");
    std::unique_ptr<CloudWebShare> share(CloudWebShare::parseWebShareElement(document.documentElement()));
    QVERIFY(share->isFolder());
    QCOMPARE(share->access(), QStringLiteral("update"));
    QVERIFY(share->targetName().isEmpty());
    QVERIFY(share->folderId().isEmpty());
}

QTEST_MAIN(TestCloudWebShare)
#include "tst_cloudwebshare.moc"
