/*
 * Feeds small XML fragments, links and access names to the Utility parsers and compares the
 * resulting records field by field. XML goes through rootOf(), which parses a fragment into the
 * caller's document and hands back its root element, and most cases come from data tables whose
 * rows each pin one rule. The last test passes an invitation list from a worker thread to the
 * test's thread through a queued signal, which needs the record types to be known to Qt's metatype
 * system.
 */
#include "foundation/utils/constants.h"
#include "foundation/utils/utility.h"

#include <QDomDocument>
#include <QtTest>

namespace {

// The document belongs to the caller because the returned element is only a handle into its tree.
// A fixture that does not parse is reported as a warning, and the test then fails on its own
// comparisons.
QDomElement rootOf(QDomDocument &document, const QString &xml)
{
    QString error;
    // Namespace processing is off, so tag names keep their prefix, as in "atom:title".
    if (!document.setContent(xml, false, &error))
        qWarning() << "fixture does not parse:" << error;
    return document.documentElement();
}

// The fixtures write this time with a trailing Z, yet it is expected as local time: 14:07:09Z
// stays 14:07:09 on the local clock. On a machine outside UTC a conversion would make the
// comparison fail.
const QDateTime kCreated(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime);

} // namespace

class TestShares : public QObject
{
    Q_OBJECT

private slots:
    void webShareAttributes();
    void webShareContent_data();
    void webShareContent();
    void createdTime_data();
    void createdTime();
    void favorite_data();
    void favorite();
    void invite_data();
    void invite();
    void atomUser();
    void link_data();
    void link();
    void accessLevels_data();
    void accessLevels();
    void inviteCrossesThreads();
};

void TestShares::webShareAttributes()
{
    QDomDocument document;
    const QDomElement element = rootOf(document, QStringLiteral(
        "<webshare id=\"ws17\" userId=\"u9\" sharingUsername=\"anna\" sharingUserFirstName=\"Anna\""
        " sharingUserLastName=\"Berg\" sharingUserAvatar=\"v1/documents/av42/\" name=\"Holiday\""
        " description=\"Pictures &amp; more\" password=\"pw\" url=\"https://www.quorvel.example/#anna/Holiday\""
        " access=\"create\" created=\"2024-03-05T14:07:09Z\"/>"));
    const Utility::WebShare share = Utility::webShareFromXml(element);
    QVERIFY(share.valid);
    QCOMPARE(share.id, QStringLiteral("ws17"));
    QCOMPARE(share.sharingUser.userId, QStringLiteral("u9"));
    QCOMPARE(share.sharingUser.userName, QStringLiteral("anna"));
    QCOMPARE(share.sharingUser.firstName, QStringLiteral("Anna"));
    QCOMPARE(share.sharingUser.lastName, QStringLiteral("Berg"));
    // Only the last path segment is kept, also when a slash follows it: "v1/documents/av42/" gives
    // "av42".
    QCOMPARE(share.sharingUser.avatar, QStringLiteral("av42"));
    // The fixture has no email attribute, so the member stays empty.
    QCOMPARE(share.sharingUser.email, QString());
    QCOMPARE(share.name, QStringLiteral("Holiday"));
    QCOMPARE(share.description, QStringLiteral("Pictures & more"));
    QCOMPARE(share.password, QStringLiteral("pw"));
    QCOMPARE(share.url, QStringLiteral("https://www.quorvel.example/#anna/Holiday"));
    QCOMPARE(share.access, QStringLiteral("create"));
    QCOMPARE(share.created, kCreated);

    // An element without attributes still makes a record, with empty members.
    const Utility::WebShare bare = Utility::webShareFromXml(rootOf(document, QStringLiteral("<webshare/>")));
    // valid says that the record was read from an element, not that any of its fields were filled.
    QVERIFY(bare.valid);
    QVERIFY(bare.id.isEmpty() && bare.sharingUser.avatar.isEmpty() && bare.name.isEmpty());
    QVERIFY(!bare.created.isValid());
    // A default-constructed record is the invalid one.
    QVERIFY(!Utility::WebShare().valid);
}

void TestShares::webShareContent_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("expected"); // folder name, folder id, document name, folder of document, document id
    // Only the first child decides the kind of share, so the document behind the folder leaves the
    // document fields empty.
    QTest::newRow("folder share")
        << "<webshare id=\"1\"><folder name=\"Pictures\" id=\"f1\"/><document name=\"x\" folder=\"f2\" id=\"d9\"/></webshare>"
        << QStringList{"Pictures", "f1", "", "", ""};
    // The same rule the other way round: the trailing folder is ignored.
    QTest::newRow("document share")
        << "<webshare id=\"1\"><document name=\"a.txt\" folder=\"f2\" id=\"d3\"/><folder name=\"x\" id=\"f9\"/></webshare>"
        << QStringList{"", "", "a.txt", "f2", "d3"};
    // An unknown first child is not skipped in search of a folder.
    QTest::newRow("other first child")
        << "<webshare id=\"1\"><note/><folder name=\"Pictures\" id=\"f1\"/></webshare>"
        << QStringList{"", "", "", "", ""};
    // Text counts as the first child too, so the folder after it is not seen.
    QTest::newRow("text first")
        << "<webshare id=\"1\">text<folder name=\"Pictures\" id=\"f1\"/></webshare>"
        << QStringList{"", "", "", "", ""};
}

void TestShares::webShareContent()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, expected);
    QDomDocument document;
    const Utility::WebShare share = Utility::webShareFromXml(rootOf(document, xml));
    QCOMPARE((QStringList{share.folderName, share.folderId, share.documentName,
                          share.documentFolderId, share.documentId}),
             expected);
}

void TestShares::createdTime_data()
{
    QTest::addColumn<QString>("created");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("service form") << "2024-03-05T14:07:09Z" << kCreated;
    // The format is matched exactly. Leaving out the Z or writing a blank for the T gives an
    // invalid time, not a guess.
    QTest::newRow("no trailing Z") << "2024-03-05T14:07:09" << QDateTime();
    QTest::newRow("blank instead of T") << "2024-03-05 14:07:09Z" << QDateTime();
    // A null string, not an empty one, tells the test below to leave the attribute out.
    QTest::newRow("absent") << QString() << QDateTime();
}

// Builds the elements directly, so that one value can be tried on a share and on a favourite,
// which have to read it alike.
void TestShares::createdTime()
{
    QFETCH(QString, created);
    QFETCH(QDateTime, expected);
    QDomDocument document;
    QDomElement share = document.createElement(QStringLiteral("webshare"));
    QDomElement favorite = document.createElement(QStringLiteral("favorite"));
    if (!created.isNull()) {
        share.setAttribute(QStringLiteral("created"), created);
        favorite.setAttribute(QStringLiteral("created"), created);
    }
    QCOMPARE(Utility::webShareFromXml(share).created, expected);
    QCOMPARE(Utility::webShareFromXml(share).created.isValid(), expected.isValid());
    QCOMPARE(Utility::favoriteFromXml(favorite).created, expected);
}

void TestShares::favorite_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("shareId");
    // The favourite says sharingUserName with a capital N, the share inside it sharingUsername.
    // The outer value "anna.b" replaces the inner "anna".
    QTest::newRow("favourite's spelling wins")
        << "<favorite id=\"fav1\" name=\"Holiday\" password=\"pw\" folder_id=\"f1\" access=\"read\""
           " created=\"2024-03-05T14:07:09Z\" sharingUserName=\"anna.b\">"
           "<webshare id=\"ws17\" sharingUsername=\"anna\" sharingUserAvatar=\"v1/documents/av1\"><folder name=\"Holiday\" id=\"f1\"/></webshare>"
           "</favorite>"
        << "anna.b" << "ws17";
    // The outer value is copied even when it is missing, so the inner "anna" does not survive as a
    // fallback.
    QTest::newRow("no favourite spelling empties the owner")
        << "<favorite id=\"fav1\" name=\"Holiday\" password=\"pw\" folder_id=\"f1\" access=\"read\""
           " created=\"2024-03-05T14:07:09Z\">"
           "<webshare id=\"ws17\" sharingUsername=\"anna\" sharingUserAvatar=\"v1/documents/av1\"/>"
           "</favorite>"
        << "" << "ws17";
    // The nested share is the first child, whatever its tag is called; the webshare element after
    // it is not read.
    QTest::newRow("share child of any name")
        << "<favorite id=\"fav1\" name=\"Holiday\" password=\"pw\" folder_id=\"f1\" access=\"read\""
           " created=\"2024-03-05T14:07:09Z\" sharingUserName=\"anna\">"
           "<share id=\"ws18\" sharingUserAvatar=\"av1\"/><webshare id=\"ws17\"/>"
           "</favorite>"
        << "anna" << "ws18";
}

void TestShares::favorite()
{
    QFETCH(QString, xml);
    QFETCH(QString, owner);
    QFETCH(QString, shareId);
    QDomDocument document;
    const Utility::Favorite favorite = Utility::favoriteFromXml(rootOf(document, xml));
    QCOMPARE(favorite.id, QStringLiteral("fav1"));
    QCOMPARE(favorite.name, QStringLiteral("Holiday"));
    QCOMPARE(favorite.password, QStringLiteral("pw"));
    // Comes from the folder_id attribute of the favourite. Two of the three rows have no folder
    // element in the share at all.
    QCOMPARE(favorite.folderId, QStringLiteral("f1"));
    QCOMPARE(favorite.access, QStringLiteral("read"));
    QCOMPARE(favorite.created, kCreated);
    QVERIFY(favorite.webShare.valid);
    QCOMPARE(favorite.webShare.id, shareId);
    QCOMPARE(favorite.webShare.sharingUser.userName, owner);
    // The rows spell the avatar as "v1/documents/av1" and as plain "av1", and both end up the
    // same.
    QCOMPARE(favorite.webShare.sharingUser.avatar, QStringLiteral("av1"));
}

void TestShares::invite_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("shareId");
    QTest::addColumn<QString>("message");
    QTest::newRow("message first")
        << "<data><message>Have a look</message><webshare id=\"ws1\" name=\"Holiday\"/></data>"
        << "ws1" << "Have a look";
    // Children are told apart by their tag, so their order does not matter and unknown ones are
    // passed over.
    QTest::newRow("share first, other children ignored")
        << "<data><webshare id=\"ws1\"/><note>x</note><message>Hi &amp; bye</message></data>"
        << "ws1" << "Hi & bye";
    // With repeated tags the last one wins, for the share and for the message.
    QTest::newRow("later child overwrites")
        << "<data><message>one</message><webshare id=\"ws1\"/><webshare id=\"ws2\"/><message>two</message></data>"
        << "ws2" << "two";
    // Without a webshare child the nested record stays at its default, so valid is false.
    QTest::newRow("empty") << "<data/>" << "" << "";
}

void TestShares::invite()
{
    QFETCH(QString, xml);
    QFETCH(QString, shareId);
    QFETCH(QString, message);
    QDomDocument document;
    const Utility::WebShareInvite invite = Utility::webShareInviteFromXml(rootOf(document, xml));
    QCOMPARE(invite.webShare.id, shareId);
    QCOMPARE(invite.webShare.valid, !shareId.isEmpty());
    QCOMPARE(invite.message, message);
}

void TestShares::atomUser()
{
    QDomDocument document;
    // Elements are matched by their prefixed name and their place: neither the bare title nor the
    // atom:name outside atom:author may reach the record.
    const QDomElement entry = rootOf(document, QStringLiteral(
        "<atom:entry xmlns:atom=\"http://www.w3.org/2005/Atom\" xmlns:dc=\"urn:dc\" xmlns:ni=\"urn:ni\">"
        "<atom:title>anna</atom:title><dc:user>u9</dc:user><ni:avatar>v1/documents/av42/</ni:avatar>"
        "<atom:author><atom:name>Anna Berg</atom:name><atom:email>anna@example.com</atom:email></atom:author>"
        "<title>ignored</title><atom:name>ignored</atom:name>"
        "</atom:entry>"));
    const Utility::SharingUser user = Utility::shareUserFromAtomEntry(entry);
    QCOMPARE(user.userName, QStringLiteral("anna"));
    QCOMPARE(user.userId, QStringLiteral("u9"));
    QCOMPARE(user.avatar, QStringLiteral("av42"));
    // The author's full name goes into firstName unsplit, which is why lastName is expected to be
    // empty below.
    QCOMPARE(user.firstName, QStringLiteral("Anna Berg"));
    QCOMPARE(user.email, QStringLiteral("anna@example.com"));
    QCOMPARE(user.lastName, QString());
}

void TestShares::link_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("id");
    // The rows are built from the configured root, so they follow it when it changes.
    const QString root = QV_WEBSHARE_ROOT;
    QString plain = root;
    plain.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    QTest::newRow("name form") << root + "#anna/Holiday" << "anna" << "Holiday" << "";
    // Percent escapes are decoded after splitting, in the user part as well as in the name.
    QTest::newRow("blanks") << root + "#anna%20b/My%20Holiday%20Pics" << "anna b" << "My Holiday Pics" << "";
    // After "ws" or "webshare" the next segment is an id. It fills the name too, so that there is
    // something to show.
    QTest::newRow("ws form") << root + "#anna/ws/ab%20cd" << "anna" << "ab cd" << "ab cd";
    QTest::newRow("webshare form") << root + "#anna/webshare/abcd" << "anna" << "abcd" << "abcd";
    QTest::newRow("plain scheme") << plain + "#anna/Holiday" << "anna" << "Holiday" << "";
    // The root is compared without regard to case, but the user and the name keep theirs.
    QTest::newRow("prefix in other case") << root.toUpper() + "#anna/Holiday" << "anna" << "Holiday" << "";
    QTest::newRow("no hash") << root + "anna/Holiday" << "anna" << "Holiday" << "";
    QTest::newRow("user only") << root + "#anna" << "anna" << "" << "";
    // A lone "ws" is the marker with its id missing and must not be taken for a share called "ws".
    QTest::newRow("ws without id") << root + "#anna/ws" << "anna" << "" << "";
    QTest::newRow("bare root") << root << "" << "" << "";
    QTest::newRow("other host") << "https://www.elsewhere.example/#anna/Holiday" << "" << "" << "";
    // The root has to stand at the very start of the text.
    QTest::newRow("root later in the text") << "see " + root + "#anna/Holiday" << "" << "" << "";
    QTest::newRow("empty") << "" << "" << "" << "";
}

void TestShares::link()
{
    QFETCH(QString, link);
    QFETCH(QString, user);
    QFETCH(QString, name);
    QFETCH(QString, id);
    const Utility::WebShare share = Utility::parseWebShareLink(link);
    QCOMPARE(share.sharingUser.userName, user);
    QCOMPARE(share.name, name);
    QCOMPARE(share.id, id);
    // A link only names a share. The record stays invalid, and the url is not copied into it,
    // until the share has been read from XML.
    QVERIFY(!share.valid);
    QVERIFY(share.url.isEmpty() && share.folderId.isEmpty());
}

void TestShares::accessLevels_data()
{
    QTest::addColumn<QString>("access");
    // This is the number handed to shareTypeText(), which has to give the same text as the access
    // name does.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    const QString icons = QStringLiteral(":/quorvel/resources/Icons for Quorvel/");
    QTest::newRow("read") << "read" << 0 << "Webshare" << icons + "folder_webshare_96.png";
    QTest::newRow("create") << "create" << 1 << "Webshare+ (Upload activated)"
                            << icons + "folder_webshareplus96.png";
    QTest::newRow("update") << "update" << 2 << "Collaborate" << icons + "folder_col96.png";
    // Access names are case-sensitive. The index 3 lies just past the last known type, and -1 in
    // the next row just below the first.
    QTest::newRow("other case") << "Read" << 3 << "" << "";
    QTest::newRow("empty") << "" << -1 << "" << "";
}

void TestShares::accessLevels()
{
    QFETCH(QString, access);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QCOMPARE(Utility::accessLevelText(access), text);
    QCOMPARE(Utility::shareTypeText(index), text);
    QCOMPARE(Utility::accessLevelIcon(access), icon);
}

// Invitations travel from the sync thread to the window through queued
// signals, single or as a list.
class InviteSender : public QObject
{
    Q_OBJECT
signals:
    // Emitted on the worker thread, so a connected slot in another thread receives a copy of the
    // list.
    void invites(WebShareInviteType list);
};

void TestShares::inviteCrossesThreads()
{
    // The fully qualified name has to be the registered one, as Qt looks types up by their
    // spelling.
    QCOMPARE(QMetaType::typeName(qMetaTypeId<Utility::WebShareInvite>()), "Utility::WebShareInvite");
    // The signal spells its argument with this alias, so the alias is registered before the
    // connection needs it.
    qRegisterMetaType<WebShareInviteType>("WebShareInviteType");

    QThread thread;
    InviteSender sender;
    sender.moveToThread(&thread);
    WebShareInviteType received;
    // With this as context the lambda runs on the test's thread, so received is touched by one
    // thread only and needs no mutex.
    connect(&sender, &InviteSender::invites, this,
            [&received](const WebShareInviteType &list) { received = list; }, Qt::QueuedConnection);
    thread.start();
    Utility::WebShareInvite invite;
    invite.webShare.id = QStringLiteral("ws1");
    invite.message = QStringLiteral("Have a look");
    // sender lives in the worker thread, so the call is queued there and the signal is emitted
    // from it. The invitation is captured by copy.
    QMetaObject::invokeMethod(&sender, [&sender, invite] { emit sender.invites({invite}); });
    // Spins the event loop while it waits; without that the queued call would never be delivered.
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.first().webShare.id, QStringLiteral("ws1"));
    QCOMPARE(received.first().message, QStringLiteral("Have a look"));
    // The thread must have ended before sender and thread go out of scope, since destroying a
    // running QThread aborts the program.
    thread.quit();
    thread.wait();
}

QTEST_GUILESS_MAIN(TestShares)
#include "tst_shares.moc"
