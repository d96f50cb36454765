// This device's configuration document as the user record writes it.

#include "tests.h"

#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"
#include "foundation/utils/utility.h"

#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Every element of the text with its attributes, read by a stream parser
// that shares nothing with the writer.
struct ParsedElement
{
    QString name;
    QXmlStreamAttributes attributes;
};

// Malformed text ends the loop too, because a stream reader in error reports that it is at its
// end. The elements read up to there are still returned. The error string is written only on
// failure, so callers pass in an empty one and test for that.
QList<ParsedElement> parse(const QString& text, QString* error)
{
    QList<ParsedElement> out;
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            out.append(ParsedElement{ reader.name().toString(), reader.attributes() });
    }
    if (reader.hasError())
        *error = reader.errorString();
    return out;
}

// The list is copied first, because emptying the user would leave no pointers to delete by. The
// folders leave the user before they are deleted, so the user does not hold a freed folder in
// between.
void clearFolders(User& user)
{
    const QList<SyncFolder*> folders = user.folders();
    while (user.folderCount() > 0)
        user.removeFolderAt(0);
    qDeleteAll(folders);
}

} // namespace

class TestConfigDocument : public QObject
{
    Q_OBJECT

private slots:
    void byteExact();
    void readBackByParser_data();
    void readBackByParser();
    void suggestionsLeftOutAndSourcesCleared();
};

// Compares the whole text, which fixes the order and spacing of the attributes as well as their
// values. The first folder stays close to the defaults. The second turns them over: backup off
// with overwrite on gives conflict "overwrite", sync mode 0 goes with hotsync "false", and a last
// run gives hasSynchronized "true" and a lastSync attribute that the first folder lacks.
void TestConfigDocument::byteExact()
{
    User user;
    user.setDeviceName(QStringLiteral("Laptop"));
    auto* ordinary = new SyncFolder(QStringLiteral("/home/anna/Docs"), QStringLiteral("vmos://Docs"));
    ordinary->snapshot()->setFolderId(QStringLiteral("101"));
    ordinary->setInactivated(false);
    auto* share = new SyncFolder(QStringLiteral("/home/anna/Shared"), QStringLiteral("Favorites://Shared"),
                                 QStringLiteral("555"), SyncFolder::UpdateFavorite);
    share->setFolderSyncMode(0);
    share->setBackup(false);
    share->setOverwrite(true);
    share->setInactivated(false);
    share->setSharingUsername(QStringLiteral("bob"));
    share->setWebShareId(QStringLiteral("ws1"));
    share->snapshot()->setFolderId(QStringLiteral("900"));
    share->setLastSync(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    user.appendFolder(ordinary);
    user.appendFolder(share);

    // The expected clientId is the one main() puts into Utility::xClientId before the groups run.
    QCOMPARE(user.toConfigXml(QStringLiteral("1.9.2")),
             QString("<sync version=\"1.9.2\" dName=\"Laptop\" clientId=\"{11111111-2222-3333-4444-555555555555}\">"
                     "<syncfolder name=\"Docs\" path=\"/home/anna/Docs\" hasSynchronized=\"false\" upload=\"true\""
                     " download=\"true\" hotsync=\"true\" quorvelfolder=\"false\" favoritefolder=\"false\""
                     " conflict=\"backup\" cloudPath=\"vmos://Docs\" folderId=\"101\" folderSyncMode=\"1\""
                     " folderMode=\"2\" foldertype=\"0\" inactivated=\"false\" />"
                     "<syncfolder name=\"Shared\" path=\"/home/anna/Shared\" hasSynchronized=\"true\""
                     " upload=\"true\" download=\"true\" hotsync=\"false\" quorvelfolder=\"false\""
                     " favoritefolder=\"true\" conflict=\"overwrite\" cloudPath=\"Favorites://Shared\""
                     " folderId=\"900\" folderSyncMode=\"0\" folderMode=\"2\" foldertype=\"2\""
                     " inactivated=\"false\" lastSync=\"2024-01-02 03:04:05\" favoriteId=\"555\""
                     " favoritetype=\"2\" webShareId=\"ws1\" sharingUsername=\"bob\" />"
                     "</sync>"));
    // Without folders the root element is still written, and with an end tag of its own.
    clearFolders(user);
    QCOMPARE(user.toConfigXml(QStringLiteral("1.9.2")),
             QString("<sync version=\"1.9.2\" dName=\"Laptop\" clientId=\"{11111111-2222-3333-4444-555555555555}\">"
                     "</sync>"));
}

void TestConfigDocument::readBackByParser_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("double quote") << "My \"best\" files";
    // Unescaped, the quote would end the attribute early and start a clientId: a duplicate on the
    // root, which is a parse error, and one attribute too many on a folder.
    QTest::newRow("attribute injection") << "x\" clientId=\"evil";
    QTest::newRow("less than") << "a <b> c";
    QTest::newRow("ampersand") << "Tom & Jerry";
    // Looks escaped already. Its ampersands have to be escaped again, or the parser would hand
    // back a shorter text than the one put in.
    QTest::newRow("entity text") << "a&amp;b &quot;";
    QTest::newRow("apostrophe") << "O'Brien's";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Zoë ✓ 日本");
    QTest::newRow("everything") << QString::fromUtf8("\"<&'ü>");
}

// Puts the same awkward text into the free-text values of the root and of both folders, then
// checks that an independent parser gets it back unchanged. Prefixes such as "v ", "id " and "o "
// keep several of the values apart, so that one written into the wrong attribute shows.
void TestConfigDocument::readBackByParser()
{
    QFETCH(QString, text);
    const QString savedClientId = Utility::xClientId;
    Utility::xClientId = QStringLiteral("id ") + text;
    User user;
    user.setDeviceName(text);
    auto* share = new SyncFolder(QStringLiteral("/home/anna/") + text, QStringLiteral("Favorites://") + text, text,
                                 SyncFolder::ReadFavorite);
    share->setName(text);
    share->setSharingUsername(text);
    share->setWebShareId(text);
    share->snapshot()->setFolderId(text);
    auto* ordinary = new SyncFolder(QStringLiteral("/home/anna/o ") + text, QStringLiteral("vmos://o ") + text);
    user.appendFolder(share);
    user.appendFolder(ordinary);

    const QString xml = user.toConfigXml(QStringLiteral("v ") + text);
    // The client id is global to the process and later groups use it. It is put back before the
    // first check, because a failing check returns from the function at once.
    Utility::xClientId = savedClientId;
    QString error;
    const QList<ParsedElement> elements = parse(xml, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error + ": " + xml));
    // The root and the two folders, in the order they were appended.
    QCOMPARE(elements.size(), 3);

    const QXmlStreamAttributes root = elements.at(0).attributes;
    QCOMPARE(elements.at(0).name, QString("sync"));
    QCOMPARE(root.size(), 3);
    QCOMPARE(root.value("version").toString(), "v " + text);
    QCOMPARE(root.value("dName").toString(), text);
    QCOMPARE(root.value("clientId").toString(), "id " + text);

    const QXmlStreamAttributes first = elements.at(1).attributes;
    // The fifteen attributes an ordinary folder has, plus favoriteId, favoritetype, webShareId and
    // sharingUsername.
    QCOMPARE(first.size(), 19);  // never synchronised: no lastSync
    QCOMPARE(first.value("name").toString(), text);
    QCOMPARE(first.value("path").toString(), "/home/anna/" + text);
    QCOMPARE(first.value("cloudPath").toString(), "Favorites://" + text);
    QCOMPARE(first.value("folderId").toString(), text);
    QCOMPARE(first.value("favoriteId").toString(), text);
    QCOMPARE(first.value("webShareId").toString(), text);
    QCOMPARE(first.value("sharingUsername").toString(), text);
    // ReadFavorite is written as 0, where byteExact() has 2 for UpdateFavorite.
    QCOMPARE(first.value("favoritetype").toString(), QString("0"));

    const QXmlStreamAttributes second = elements.at(2).attributes;
    QCOMPARE(second.value("path").toString(), "/home/anna/o " + text);
    QCOMPARE(second.value("cloudPath").toString(), "vmos://o " + text);
    // This folder was given no cloud id, and the document says so with a fixed word instead of an
    // empty value.
    QCOMPARE(second.value("folderId").toString(), QString("notSynced"));
    QVERIFY(!second.hasAttribute("favoriteId"));
    clearFolders(user);
}

// Writing the document also changes the user's folders: toConfigXml() clears the config source of
// the accepted folder it writes. The suggested one is left out of the text and keeps its source.
// It is appended first, so that a writer stopping at a suggestion would lose folder A and fail
// here.
void TestConfigDocument::suggestionsLeftOutAndSourcesCleared()
{
    User user;
    user.setDeviceName(QStringLiteral("Laptop"));
    auto* accepted = new SyncFolder(QStringLiteral("/home/anna/A"), QStringLiteral("vmos://A"));
    accepted->setConfigSource(QStringLiteral("Desk.xml"));
    auto* suggested = new SyncFolder(QStringLiteral("B"), QStringLiteral("vmos://B"));
    suggested->setSuggested(true);
    suggested->setConfigSource(QStringLiteral("Desk.xml"));
    user.appendFolder(suggested);
    user.appendFolder(accepted);

    const QString xml = user.toConfigXml(QStringLiteral("1.9.2"));
    QVERIFY(xml.contains("cloudPath=\"vmos://A\""));
    QVERIFY(!xml.contains("vmos://B"));
    QCOMPARE(accepted->configSource(), QString());
    QCOMPARE(suggested->configSource(), QString("Desk.xml"));
    clearFolders(user);
}

// The result is not zero when a test failed, and main() adds it to those of the other groups.
int runConfigDocumentTests(int argc, char* argv[])
{
    TestConfigDocument test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_configdocument.moc"
