// Sharing, following and the operations inside followed shares, against the
// emulated service over loopback TLS.

#include "../apioperations/emulatorsession.h"

#include "api/quorvelrequest.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudwebshare.h"

#include <QDomElement>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Runs the client's share and favourite calls against an emulated service that two accounts use:
// the session's user, signed in through the client, and a second account that owns the shares to
// follow. A test usually puts folders, files and shares straight into the emulator, calls one
// client method, waits on a signal spy, then checks the signal's arguments, the request's tag, and
// the request or state the emulator recorded. The emulator is started once for all tests while the
// client is new for each, so tests keep apart by using their own folder and share names.
Q_DECLARE_METATYPE(CloudFolder*)
Q_DECLARE_METATYPE(CloudFavoriteFolder*)
Q_DECLARE_METATYPE(QDomElement)

class TestApiSharing : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows these two by name: initTestCase() runs once before the first test, init()
    // before each test and again before each data row.
    void initTestCase();
    void init();

    // Qt Test pairs a slot with the one of the same name plus _data, and runs the tests in the
    // order they are declared here.
    void createShare_data();
    void createShare();
    void shareList();
    void follow_data();
    void follow();
    void followRefused_data();
    void followRefused();
    void favoritesList();
    void browseShare_data();
    void browseShare();
    void passwordAndUnfollow();
    void invitations();
    void lifestreamWithoutInvitations();

    void changesInsideShare();
    void downloadFromShare();
    void refusedInsideReadShare();

private:
    // A share of olga's that anna follows; gives the favourite id.
    QString followed(const QString& path, const QString& name, const QString& access);

    // Declared before client, so it is destroyed after it: members go in reverse order, and the
    // emulator outlives the client that talks to it.
    EmulatorSession session;
    const QString owner = QStringLiteral("olga");
    // Replaced by init(); the assignment there destroys the client of the test before.
    std::unique_ptr<QuorvelUnthreaded> client;
};

// A signal spy keeps arguments as QVariant, so the argument types have to be registered before the
// first spy is made. Without that, reading them back with value<T>() would not work. The second
// account is also added here, once, because the emulator stays the same for all tests.
void TestApiSharing::initTestCase()
{
    qRegisterMetaType<CloudFolder*>();
    qRegisterMetaType<CloudFavoriteFolder*>();
    qRegisterMetaType<QDomElement>();
    qRegisterMetaType<WebShareInviteType>("WebShareInviteType");
    QVERIFY(session.start());
    QVERIFY(!session.emu.addAccount(owner, QStringLiteral("olga's pw"), QStringLiteral("Olga"),
                                    QStringLiteral("Lund")).isEmpty());
}

void TestApiSharing::init()
{
    EmulatorSession::forgetEverything();
    // A fault that an earlier test set but did not use up would otherwise hit this test's
    // requests.
    session.emu.clearFaults();
    client = session.newClient();
    QVERIFY(session.signIn(*client));
    // Calls such as webshareList() take no user id, yet their request path holds one; it comes
    // from what is stored here.
    client->setUserId(session.emu.userId(session.user));
}

// Works on the emulator alone, so the client sees nothing of it and a test can spy on its own
// requests only. The share is made without a password. The id returned is that of the favourite,
// not of the share, and it is what the client's calls inside a followed share expect.
QString TestApiSharing::followed(const QString& path, const QString& name, const QString& access)
{
    session.emu.makeFolder(owner, path);
    const QString shareId = session.emu.createWebShare(owner, path, name, access);
    return session.emu.followWebShare(session.user, shareId);
}

// ---------------------------------------------------------------------------
// The user's own shares

void TestApiSharing::createShare_data()
{
    // The values of each row below must follow the order of these columns. The first three are
    // input, visibility is what the service has to end up with.
    QTest::addColumn<bool>("document");
    QTest::addColumn<QString>("access");
    QTest::addColumn<bool>("makePublic");
    QTest::addColumn<QString>("visibility");
    QTest::newRow("public read folder") << false << "read" << true << "public";
    // Asking for a public share has an effect only with "read" access. Here makePublic is true but
    // access is "create", so the share must come back as private; the same holds for "update".
    QTest::newRow("upload folder stays private") << false << "create" << true << "private";
    QTest::newRow("collaboration stays private") << false << "update" << true << "private";
    QTest::newRow("private read folder") << false << "read" << false << "private";
    QTest::newRow("public read document") << true << "read" << true << "public";
}

void TestApiSharing::createShare()
{
    QFETCH(bool, document);
    QFETCH(QString, access);
    QFETCH(bool, makePublic);
    QFETCH(QString, visibility);
    QuorvelEmulator& emu = session.emu;
    // The emulator keeps what earlier rows made, so the row's tag goes into the folder's path and
    // the share's name to keep the rows apart.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString folderPath = QStringLiteral("vmos://Share ") + tag;
    const QString folderId = emu.makeFolder(session.user, folderPath);
    const QString documentId = emu.putFile(session.user, folderPath + QStringLiteral("/d & e.txt"), "d");
    // Quotes and markup in what the user typed stay inside their attributes.
    const QString name = QStringLiteral("Tom & \"Jerry\" <") + tag + QLatin1Char('>');
    const QString password = QStringLiteral("p\"w<&");
    const QString description = QStringLiteral("a \"quoted\" <b>text</b>");

    // The spy is connected before the call, so no emission can be missed.
    QSignalSpy created(client.get(), &QuorvelUnthreaded::createWebshareSuccess);
    QuorvelRequest* request = document
        ? client->createDocumentWebshare(name, makePublic, access, password, description,
                                         QStringLiteral("d & e.txt"), folderId, documentId)
        : client->createFolderWebshare(name, makePublic, access, password, description,
                                       QStringLiteral("Share ") + tag, folderId);
    // The tag is name, folder id and target, joined by '|'. The target is the document's id for a
    // document but the folder's name for a folder: the row "private read folder" ends in "Share
    // private read folder", not in an id.
    QCOMPARE(request->tag(), name + QLatin1Char('|') + folderId + QLatin1Char('|')
                                 + (document ? documentId : QStringLiteral("Share ") + tag));
    QVERIFY(created.wait(10000));
    // The parser has already turned entities back into characters, so comparing with the raw text
    // shows that it was escaped exactly once. Escaped twice, the name would read "Tom &amp; ..."
    // here; not escaped at all, its quote would end the attribute.
    const QDomElement share = created.at(0).at(0).value<QDomElement>();
    QCOMPARE(share.attribute(QStringLiteral("name")), name);
    QCOMPARE(share.attribute(QStringLiteral("password")), password);
    QCOMPARE(share.attribute(QStringLiteral("description")), description);
    QCOMPARE(share.attribute(QStringLiteral("access")), access);
    QCOMPARE(share.attribute(QStringLiteral("visibility")), visibility);
    QCOMPARE(share.attribute(QStringLiteral("type")), QStringLiteral("quorvel"));
    // The share's first child element says what is shared. For a document it holds the document's
    // own id, not that of the folder around it.
    const QDomElement target = share.firstChildElement();
    QCOMPARE(target.tagName(), document ? QStringLiteral("document") : QStringLiteral("folder"));
    QCOMPARE(target.attribute(QStringLiteral("id")), document ? documentId : folderId);
}

void TestApiSharing::shareList()
{
    QuorvelEmulator& emu = session.emu;
    emu.makeFolder(session.user, QStringLiteral("vmos://Listed share"));
    emu.putFile(session.user, QStringLiteral("vmos://Listed share/one.txt"), "1");
    emu.createWebShare(session.user, QStringLiteral("vmos://Listed share"), QStringLiteral("L folder"),
                       QStringLiteral("update"), QStringLiteral("secret"));
    // Neither access nor password is given here, unlike for the folder share above, so the list
    // holds one share of each kind.
    emu.createWebShare(session.user, QStringLiteral("vmos://Listed share/one.txt"), QStringLiteral("L doc"));

    QSignalSpy loaded(client.get(), &QuorvelUnthreaded::loadWebsharesSuccess);
    client->webshareList();
    QVERIFY(loaded.wait(10000));
    // Compared as raw bytes, so the user id, the slash before the query and the query itself all
    // have to match.
    QCOMPARE(session.lastRequest(QStringLiteral("webshareList")).target,
             "/v1/users/" + emu.userId(session.user).toUtf8() + "/webshares/?resources=true");

    // Each element of the list reads as a share record.
    QMap<QString, std::shared_ptr<CloudWebShare>> byName;
    const QDomNodeList shares = loaded.at(0).at(0).value<QDomElement>().elementsByTagName(QStringLiteral("webshare"));
    for (int i = 0; i < shares.size(); ++i) {
        std::shared_ptr<CloudWebShare> share(CloudWebShare::parseWebShareElement(shares.at(i).toElement()));
        // Looked up by name rather than by position or count, because the list can also hold
        // shares that other tests made for the same user.
        byName.insert(share->name(), share);
    }
    QVERIFY(byName.contains(QStringLiteral("L folder")));
    QVERIFY(byName.contains(QStringLiteral("L doc")));
    const auto folder = byName.value(QStringLiteral("L folder"));
    QVERIFY(folder->isFolder());
    QCOMPARE(folder->targetName(), QStringLiteral("Listed share"));
    // For a folder share folderId() is the shared folder itself. For the document share below it
    // is the folder that contains the document, so both records give the same folder id here.
    QCOMPARE(folder->folderId(), emu.folderId(session.user, QStringLiteral("vmos://Listed share")));
    QCOMPARE(folder->password(), QStringLiteral("secret"));
    QCOMPARE(folder->access(), QStringLiteral("update"));
    QCOMPARE(folder->userId(), emu.userId(session.user));
    QVERIFY(folder->created().isValid());
    const auto doc = byName.value(QStringLiteral("L doc"));
    QVERIFY(!doc->isFolder());
    QCOMPARE(doc->targetName(), QStringLiteral("one.txt"));
    QCOMPARE(doc->documentId(), emu.documentId(session.user, QStringLiteral("vmos://Listed share/one.txt")));
    QCOMPARE(doc->folderId(), emu.folderId(session.user, QStringLiteral("vmos://Listed share")));
}

// ---------------------------------------------------------------------------
// Following

void TestApiSharing::follow_data()
{
    QTest::addColumn<bool>("byId");
    QTest::newRow("by id") << true;
    QTest::newRow("by name") << false;
}

// A share can be named to the service by its id or by its name together with its owner. Both rows
// must lead to the same share; they differ in what the request body carries.
void TestApiSharing::follow()
{
    QFETCH(bool, byId);
    QuorvelEmulator& emu = session.emu;
    const QString path = QStringLiteral("vmos://Follow ") + QTest::currentDataTag();
    emu.makeFolder(owner, path);
    const QString name = QStringLiteral("Follow & share ") + QTest::currentDataTag();
    const QString shareId = emu.createWebShare(owner, path, name, QStringLiteral("read"),
                                               QStringLiteral("a\"b"));
    Utility::WebShare share;
    share.sharingUser.userName = owner;
    share.name = name;
    // An empty id is what makes the client fall back to the share's name.
    share.id = byId ? shareId : QString();
    share.password = QStringLiteral("a\"b");

    QSignalSpy done(client.get(), &QuorvelUnthreaded::followWebshareSuccess);
    QuorvelRequest* request = client->followWebshare(emu.userId(session.user), share, QStringLiteral("true"));
    // The tag is made of four parts: the name, the owner, the name once more, and the third
    // argument as it was passed.
    QCOMPARE(request->tag(), name + QLatin1Char('|') + owner + QLatin1Char('|') + name + QStringLiteral("|true"));
    QVERIFY(done.wait(10000));
    const QDomElement favorite = done.at(0).at(0).value<QDomElement>();
    // The answer carries the share's id in both rows, so a share followed by name alone can be
    // matched to its id afterwards.
    QCOMPARE(favorite.attribute(QStringLiteral("webShareId")), shareId);

    QDomDocument sent;
    QVERIFY(sent.setContent(session.lastRequest(QStringLiteral("followWebshare")).body));
    const QDomElement body = sent.documentElement();
    // Presence and emptiness are checked apart, since attribute() gives an empty string for a
    // missing attribute as well. The body must have the attribute, with nothing in it.
    QVERIFY(body.hasAttribute(QStringLiteral("name")));
    QVERIFY(body.attribute(QStringLiteral("name")).isEmpty());
    // Only one of the two is sent: the id when it is known, else the name.
    QCOMPARE(body.hasAttribute(QStringLiteral("webShareId")), byId);
    QCOMPARE(body.hasAttribute(QStringLiteral("webShareName")), !byId);
    QCOMPARE(body.attribute(QStringLiteral("password")), QStringLiteral("a\"b"));
}

void TestApiSharing::followRefused_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("already followed") << true;
    QTest::newRow("no such share") << false;
}

void TestApiSharing::followRefused()
{
    QFETCH(bool, exists);
    // The emulator follows "Twice" for the user first, so the client's own attempt in the first
    // row is the second one.
    const QString favoriteId = followed(QStringLiteral("vmos://Twice"), QStringLiteral("Twice"), QStringLiteral("read"));
    QVERIFY(!favoriteId.isEmpty());
    Utility::WebShare share;
    share.sharingUser.userName = owner;
    // The id stays unset, so the share is looked up by name, and "Nowhere" can be asked for
    // without making up an id.
    share.name = exists ? QStringLiteral("Twice") : QStringLiteral("Nowhere");

    QSignalSpy failed(client.get(), &QuorvelUnthreaded::followWebshareFailed);
    client->followWebshare(session.emu.userId(session.user), share, QStringLiteral("false"));
    QVERIFY(failed.wait(10000));
    // The arguments tell the two reasons apart. For "already followed" the second is false and the
    // fourth true; for "no such share" it is the other way round. The first is false in both rows.
    QCOMPARE(failed.at(0).at(0).toBool(), false);
    QCOMPARE(failed.at(0).at(1).toBool(), !exists);
    QCOMPARE(failed.at(0).at(3).toBool(), exists);
}

void TestApiSharing::favoritesList()
{
    QVERIFY(!followed(QStringLiteral("vmos://Listed fav"), QStringLiteral("Listed fav"), QStringLiteral("read")).isEmpty());
    // The signal has two overloads, so each spy needs qOverload to say which one it means. The
    // argument of getFavorites() decides which is emitted: an empty string gives the raw element,
    // "true" gives a folder tree.
    QSignalSpy asElement(client.get(), qOverload<QDomElement, QuorvelRequest*>(&QuorvelUnthreaded::loadedFavorites));
    QSignalSpy asFolder(client.get(), qOverload<CloudFavoriteFolder*, QuorvelRequest*>(&QuorvelUnthreaded::loadedFavorites));

    QuorvelRequest* request = client->getFavorites(QString());
    QVERIFY(request->isFavorite());
    QVERIFY(asElement.wait(10000));
    // The first request must not report through the other overload too; the check for a size of 1
    // below does the same for the second request.
    QVERIFY(asFolder.isEmpty());
    QCOMPARE(session.lastRequest(QStringLiteral("getFavorites")).target,
             "/v1//users/" + session.emu.userId(session.user).toUtf8() + "/favorites/?extended=true");
    QVERIFY(!asElement.at(0).at(0).value<QDomElement>().elementsByTagName(QStringLiteral("favorite")).isEmpty());

    client->getFavorites(QStringLiteral("true"));
    QVERIFY(asFolder.wait(10000));
    QCOMPARE(asElement.size(), 1);
    auto* root = asFolder.at(0).at(0).value<CloudFavoriteFolder*>();
    QVERIFY(root);
    // Compares pointers: the root that was reported is the very object the cache finds under this
    // path, not a copy of it.
    QCOMPARE(CloudSelectFolderCache::findByPath(QStringLiteral("Favorites://")), root);
}

void TestApiSharing::browseShare_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("total");
    // The top level holds "My Photos" and top.txt, so the total is 2 although offset 200 lies far
    // behind the last entry: the total does not depend on the page asked for. Only the top level
    // asks for extended=true.
    QTest::newRow("top") << "" << 200 << QByteArray("webshare/?extended=true&count=100&offset=200") << 2;
    // The path inside the share becomes part of the URL, with its space as %20. This folder holds
    // p.jpg alone, so the total is 1.
    QTest::newRow("inner folder") << "My Photos" << 0 << QByteArray("webshare/My%20Photos/?count=100&offset=0") << 1;
}

void TestApiSharing::browseShare()
{
    QFETCH(QString, path);
    QFETCH(int, offset);
    QFETCH(QByteArray, query);
    QFETCH(int, total);
    QuorvelEmulator& emu = session.emu;
    const QString base = QStringLiteral("vmos://Browse ") + QTest::currentDataTag();
    emu.makeFolder(owner, base + QStringLiteral("/My Photos"));
    emu.putFile(owner, base + QStringLiteral("/My Photos/p.jpg"), "jpg");
    emu.putFile(owner, base + QStringLiteral("/top.txt"), "top");
    // followed() makes the base folder once more; the totals checked below rely on its contents
    // staying as they are.
    const QString favoriteId = followed(base, QStringLiteral("Browse ") + QTest::currentDataTag(), QStringLiteral("read"));

    QSignalSpy loaded(client.get(), &QuorvelUnthreaded::getFavoritesRequestLoaded);
    QuorvelRequest* request = client->getFavItem(favoriteId, QStringLiteral("ref"), path, offset, 100);
    QCOMPARE(request->tag(), favoriteId + QStringLiteral("|ref"));
    QVERIFY(request->isFavorite());
    QVERIFY(loaded.wait(10000));
    QVERIFY(session.lastRequest(QStringLiteral("getFavItem")).target.endsWith("/favorites/" + favoriteId.toUtf8() + '/' + query));
    // After the first argument the signal gives the total, the offset and the page size, in this
    // order.
    QCOMPARE(loaded.at(0).at(1).toInt(), total);
    QCOMPARE(loaded.at(0).at(2).toInt(), offset);
    QCOMPARE(loaded.at(0).at(3).toInt(), 100);

    // An answer that does not say its page size counts as pages of 1000.
    session.emu.failNext(QStringLiteral("getFavItem"), 1, 200, QString(),
                         "<atom:feed xmlns:atom=\"http://www.w3.org/2005/Atom\"/>");
    // The answer is now a feed without entries or paging values, sent with status 200, so the
    // client takes it as a success.
    client->getFavItem(favoriteId, QString(), path, offset, 100);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 2, 10000);
    // mid(1) leaves out the first argument. Total and offset are 0 even in the row that asked for
    // offset 200, and the page size is 1000 although 100 was asked for: the values come from the
    // answer, never from the request.
    QCOMPARE(loaded.at(1).mid(1), QList<QVariant>({0, 0, 1000}));
}

void TestApiSharing::passwordAndUnfollow()
{
    const QString favoriteId = followed(QStringLiteral("vmos://Pw"), QStringLiteral("Pw"), QStringLiteral("read"));
    QSignalSpy changed(client.get(), &QuorvelUnthreaded::favoritePasswordChanged);
    QuorvelRequest* request = client->updateFavoritePassword(favoriteId, QStringLiteral("new \"pw\" & <more>"));
    QVERIFY(request->isFavorite());
    QVERIFY(changed.wait(10000));
    QCOMPARE(changed.at(0).at(0).toString(), favoriteId);
    QDomDocument sent;
    QVERIFY(sent.setContent(session.lastRequest(QStringLiteral("updateFavoritePassword")).body));
    // Quotes, '&' and '<' must survive the way through the XML body, or the stored password would
    // differ from the one typed.
    QCOMPARE(sent.documentElement().attribute(QStringLiteral("password")), QStringLiteral("new \"pw\" & <more>"));

    QSignalSpy unfollowed(client.get(), &QuorvelUnthreaded::unFollowWebshareSuccess);
    QSignalSpy failed(client.get(), &QuorvelUnthreaded::unFollowWebshareFailed);
    QCOMPARE(client->unFollowWebshare(favoriteId)->tag(), session.emu.userId(session.user) + QLatin1Char('|') + favoriteId);
    QVERIFY(unfollowed.wait(10000));
    QCOMPARE(unfollowed.at(0).at(0).toString(), favoriteId);
    // The favourite is gone by now, so the same call has to fail this time.
    client->unFollowWebshare(favoriteId);
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.at(0).at(0).toBool(), false);
}

// ---------------------------------------------------------------------------
// Invitations

void TestApiSharing::invitations()
{
    QuorvelEmulator& emu = session.emu;
    emu.makeFolder(session.user, QStringLiteral("vmos://Invite A"));
    emu.makeFolder(session.user, QStringLiteral("vmos://Invite B"));
    Utility::WebShare first;
    // The first share has no password and the second has one, to show both forms in the request
    // body.
    first.id = emu.createWebShare(session.user, QStringLiteral("vmos://Invite A"), QStringLiteral("Invite A"));
    Utility::WebShare second;
    second.id = emu.createWebShare(session.user, QStringLiteral("vmos://Invite B"), QStringLiteral("Invite B"),
                                   QStringLiteral("read"), QStringLiteral("pw"));
    second.password = QStringLiteral("pw");
    const QString message = QStringLiteral("Look at <these> & \"those\"");

    QSignalSpy sent(client.get(), &QuorvelUnthreaded::webshareInviteSuccess);
    client->webshareInvite({first, second}, {emu.userId(owner)}, {QStringLiteral("nobody@example.org")}, message);
    QVERIFY(sent.wait(10000));
    const QByteArray body = session.lastRequest(QStringLiteral("webshareInvite")).body;
    // Checked on the raw bytes: the shares stand in the order of the list, and the password
    // attribute is left out altogether for a share without one.
    QVERIFY(body.contains("<webshare id=\"" + first.id.toUtf8() + "\"/><webshare id=\"" + second.id.toUtf8()
                          + "\" password=\"pw\"/>"));
    QVERIFY(body.indexOf("userId=") < body.indexOf("email="));
    // One invitation for each share. The mail address is a recipient of its own and adds nothing
    // to this account's count.
    QCOMPARE(emu.invitationCount(owner), 2);

    // The invited user reads them from the lifestream and clears one thread.
    auto invited = session.newClient();
    QSignalSpy status(invited.get(), &QuorvelUnthreaded::connectStatus);
    // signIn() is used for the session's own user, so the second account logs in by hand, with the
    // digest of its name and password instead of the password itself.
    invited->login(owner, Utility::digestHa1(owner, QStringLiteral("olga's pw")), QString());
    // The lifestream is asked for only after the second status signal of this login.
    QTRY_VERIFY_WITH_TIMEOUT(status.size() == 2, 10000);
    QSignalSpy invites(invited.get(), &QuorvelUnthreaded::sendWebShareInvites);
    invited->fetchLifeStream();
    QVERIFY(invites.wait(10000));
    const WebShareInviteType list = invites.at(0).at(0).value<WebShareInviteType>();
    QCOMPARE(list.size(), 2);
    QStringList names;
    for (const Utility::WebShareInvite& invite : list) {
        names << invite.webShare.name;
        QCOMPARE(invite.message, message);
        QCOMPARE(invite.webShare.sharingUser.userName, session.user);
    }
    // The test fixes no order for the invitations, so the names are sorted before they are
    // compared.
    names.sort();
    QCOMPARE(names, QStringList({"Invite A", "Invite B"}));
    QVERIFY(session.lastRequest(QStringLiteral("fetchLifeStream")).target.endsWith("/lifestream?type=webshareInvite&count=1000"));

    QSignalSpy deleted(invited.get(), &QuorvelUnthreaded::deletedFromLifeStream);
    // Takes the id of the share, not that of a single event. Only the invitation to the first
    // share goes; the count drops from 2 to 1.
    invited->deleteLifeStream(first.id);
    QVERIFY(deleted.wait(10000));
    QCOMPARE(emu.invitationCount(owner), 1);
}

void TestApiSharing::lifestreamWithoutInvitations()
{
    QSignalSpy invites(client.get(), &QuorvelUnthreaded::sendWebShareInvites);
    // The event holds a complete webshareInvite element but has the type "comment". It is the
    // event's type that has to decide, so the client must not report an invitation.
    session.emu.failNext(QStringLiteral("fetchLifeStream"), 1, 200, QString(),
                         "<lifestream><event type=\"comment\"><data><webshareInvite><webshare id=\"1\"/>"
                         "</webshareInvite></data></event></lifestream>");
    client->fetchLifeStream();
    QTRY_COMPARE_WITH_TIMEOUT(session.emu.requestCount(QStringLiteral("fetchLifeStream")) > 0, true, 10000);
    // The answer has been handled once the emulator's next answer is.
    QSignalSpy list(client.get(), &QuorvelUnthreaded::loadWebsharesSuccess);
    client->webshareList();
    QVERIFY(list.wait(10000));
    // A signal that must not come cannot be waited for, hence the detour over the share list
    // before this check.
    QVERIFY(invites.isEmpty());
}

// ---------------------------------------------------------------------------
// Inside a followed share

void TestApiSharing::changesInsideShare()
{
    QuorvelEmulator& emu = session.emu;
    const QString base = QStringLiteral("vmos://Team");
    const QString favoriteId = followed(base, QStringLiteral("Team"), QStringLiteral("update"));
    // The ids used inside a share are those of the owner's folders and documents; the favourite's
    // id only says through which share they are reached.
    const QString top = emu.folderId(owner, base);
    const QString documentId = emu.putFile(owner, base + QStringLiteral("/plan.txt"), "plan");

    // A new folder; the tag always has five parts.
    // The share's tree is not cached here: the reported folder is filed
    // nowhere and is ours once taken.
    QSignalSpy created(client.get(), &QuorvelUnthreaded::folderCreated);
    std::unique_ptr<CloudFolder> createdFolder;
    // The folder arrives as a raw pointer. takeCreatedFolder() hands it over, and only after that
    // may the unique_ptr own and delete it.
    connect(client.get(), &QuorvelUnthreaded::folderCreated, this, [&](CloudFolder* folder) {
        QVERIFY(client->takeCreatedFolder(folder));
        createdFolder.reset(folder);
    });
    QuorvelRequest* request = client->newFolderInFavorite(favoriteId, top, QStringLiteral("R&D"));
    QCOMPARE(request->tag().split(QLatin1Char('|')).size(), 5);
    QVERIFY(created.wait(10000));
    const QString inner = emu.folderId(owner, base + QStringLiteral("/R&D"));
    // A failed QVERIFY inside the lambda leaves only the lambda, so the test has to check here
    // that the folder was really taken.
    QVERIFY(createdFolder);
    QCOMPARE(createdFolder->id(), inner);
    // The lambda refers to a local variable while its context object lives on after this function,
    // so the connection has to end here.
    disconnect(client.get(), &QuorvelUnthreaded::folderCreated, this, nullptr);

    QSignalSpy folderRenamed(client.get(), &QuorvelUnthreaded::folderRenamed);
    request = client->modifyFolderInFavorite(favoriteId, top, inner, QStringLiteral("R&D 'old'"));
    QVERIFY(request->isFavorite());
    QVERIFY(folderRenamed.wait(10000));
    // A rename keeps the id: the signal reports the same one, and the emulator finds it under the
    // new name.
    QCOMPARE(folderRenamed.at(0).at(0).toString(), inner);
    QCOMPARE(emu.folderId(owner, base + QStringLiteral("/R&D 'old'")), inner);

    QSignalSpy documentRenamed(client.get(), &QuorvelUnthreaded::documentRenamed);
    client->renameDocumentInFavorite(favoriteId, top, documentId, QStringLiteral("plan & no.txt"));
    QVERIFY(documentRenamed.wait(10000));
    // For a document the signal gives the parent folder first and then the document, whereas the
    // first argument for a folder was the renamed folder itself.
    QCOMPARE(documentRenamed.at(0), QList<QVariant>({top, documentId}));
    QCOMPARE(emu.documentId(owner, base + QStringLiteral("/plan & no.txt")), documentId);

    QSignalSpy removed(client.get(), &QuorvelUnthreaded::pathRemoveSuccess);
    client->deleteDocumentInFavorite(favoriteId, top, documentId);
    QVERIFY(removed.wait(10000));
    // The text has four parts: the word "favorite", the parent folder, the removed item and the
    // favourite. Documents and folders share this form, so the text alone does not tell which of
    // them was removed.
    QCOMPARE(removed.at(0).at(0).toString(),
             QStringList({"favorite", top, documentId, favoriteId}).join(QLatin1Char('|')));
    QVERIFY(emu.documentId(owner, base + QStringLiteral("/plan & no.txt")).isEmpty());

    client->deleteFolderInFavorite(favoriteId, top, inner);
    // The spy still holds the document's removal, so the folder's is the second entry.
    QTRY_COMPARE_WITH_TIMEOUT(removed.size(), 2, 10000);
    QCOMPARE(removed.at(1).at(0).toString(), QStringList({"favorite", top, inner, favoriteId}).join(QLatin1Char('|')));
    QVERIFY(emu.folderId(owner, base + QStringLiteral("/R&D 'old'")).isEmpty());
}

void TestApiSharing::downloadFromShare()
{
    QuorvelEmulator& emu = session.emu;
    const QString favoriteId = followed(QStringLiteral("vmos://Fetch"), QStringLiteral("Fetch"), QStringLiteral("read"));
    const QByteArray content(70000, 'f');
    // The name has a '#' on purpose: left as it is in a URL, it would start the fragment and cut
    // the path off after "a b".
    emu.putFile(owner, QStringLiteral("vmos://Fetch/Sub Folder/a b#.txt"), content);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a b#.txt"));

    QuorvelRequest* request = client->downloadFromFavorite(favoriteId, target, QStringLiteral("Sub Folder/a b#.txt"));
    QVERIFY(request);
    QVERIFY(request->isFavorite());
    // The tag is the local path the file is written to, not the path inside the share.
    QCOMPARE(request->tag(), target);
    // The spy needs the request object and so can only be made after the call. That works because
    // the answer is handled in the event loop, which first runs in wait().
    QSignalSpy done(request, qOverload<QString, bool>(&QuorvelRequest::success));
    QVERIFY(done.wait(10000));
    // The signal's first argument is the MD5 of the content; the file on disk is then compared
    // byte for byte as well.
    QCOMPARE(done.at(0).at(0).toString(), emu.fileMd5(owner, QStringLiteral("vmos://Fetch/Sub Folder/a b#.txt")));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
    // Each space becomes %20 and '#' becomes %23, while the slash between folder and file stays a
    // separator.
    QCOMPARE(session.lastRequest(QStringLiteral("downloadFromFavorite")).target,
             "/v1/users/" + emu.userId(session.user).toUtf8() + "/favorites/" + favoriteId.toUtf8()
                 + "/webshare/Sub%20Folder/a%20b%23.txt");
}

void TestApiSharing::refusedInsideReadShare()
{
    QuorvelEmulator& emu = session.emu;
    const QString favoriteId = followed(QStringLiteral("vmos://Look only"), QStringLiteral("Look only"), QStringLiteral("read"));
    const QString top = emu.folderId(owner, QStringLiteral("vmos://Look only"));
    const QString documentId = emu.putFile(owner, QStringLiteral("vmos://Look only/keep.txt"), "keep");

    // A share that refuses the change does not sign the user out.
    QSignalSpy signOut(client.get(), &QuorvelUnthreaded::authenticateError);
    QSignalSpy failed(client.get(), &QuorvelUnthreaded::pathRemoveFailed);
    QuorvelRequest* request = client->deleteDocumentInFavorite(favoriteId, top, documentId);
    // Watches the request itself next to the client's signal: one refusal has to be told by both,
    // and by the request exactly once.
    QSignalSpy requestFailed(request, &QuorvelRequest::failed);
    QVERIFY(failed.wait(10000));
    QCOMPARE(requestFailed.size(), 1);
    QVERIFY(signOut.isEmpty());
    // The refusal must hold on the service too: the owner's document is still there.
    QVERIFY(!emu.documentId(owner, QStringLiteral("vmos://Look only/keep.txt")).isEmpty());
}

// The class with Q_OBJECT is defined in this .cpp file, so the code moc generates for it has to be
// included after it.
QTEST_MAIN(TestApiSharing)
#include "tst_apisharing.moc"
