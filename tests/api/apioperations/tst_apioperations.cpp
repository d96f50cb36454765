// Sign-in, account, folder and drive operations of the API client, against
// the emulated service over loopback TLS.

#include "emulatorsession.h"

#include "api/quorvelrequest.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "records/syncfolder/snapshot.h"

#include <QDomElement>
#include <QTemporaryDir>
#include <QtTest>

// QSignalSpy keeps signal arguments as QVariant. These declarations let the tests read the
// pointers and DOM elements back with value<T>().
Q_DECLARE_METATYPE(CloudFolder*)
Q_DECLARE_METATYPE(SnapshotEntry*)
Q_DECLARE_METATYPE(QDomElement)

namespace {

// Matches the prefixed names literally, at any depth below root and in document order. An entry
// without a title adds an empty string, so the length of the list is also the number of entries.
QStringList entryTitles(const QDomElement& root)
{
    QStringList titles;
    const QDomNodeList entries = root.elementsByTagName(QStringLiteral("atom:entry"));
    for (int i = 0; i < entries.size(); ++i)
        titles << entries.at(i).toElement().firstChildElement(QStringLiteral("atom:title")).text();
    return titles;
}

} // namespace

// Each test drives one client against one shared emulator and compares three views: the signals
// the client emits, the caches or profile it fills, and what the emulator itself holds. Accounts,
// files and folders made by one test stay in the emulator for the later ones, so checks look up
// items by name or ask the emulator for its current value instead of assuming an empty account.
class TestApiOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void signIn_data();
    void signIn();
    void renewalLeavesProfile();

    void createAccount_data();
    void createAccount();
    void verifyUsername_data();
    void verifyUsername();
    void alertText();
    void avatar();
    void userSearch();
    void deviceNameCheck();
    void updateDownload();

    void folderLifecycle();
    void folderTree();
    void folderTreeForChooser();
    void documentPages();
    void folderListings();
    void newFolderRefused_data();
    void newFolderRefused();
    void driveInformation();
    void configurationDocuments();

private:
    // Declared before the client so that it is destroyed after it: the emulator outlives the last
    // client that points at it.
    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
};

void TestApiOperations::initTestCase()
{
    // The types must be registered before the first QSignalSpy is built on a signal that carries
    // them, or the spy cannot record those arguments.
    qRegisterMetaType<CloudFolder*>();
    qRegisterMetaType<SnapshotEntry*>();
    qRegisterMetaType<QDomElement>();
    // Started once for the whole run. A failure here makes Qt Test skip all the test functions,
    // which could do nothing without the service.
    QVERIFY(session.start());
}

// Runs before each test function and before each data row. Only the client side starts afresh:
// caches and profile are emptied, injected answers left over from an earlier row are dropped, and
// a new client replaces the old one. The emulator's accounts and folders are kept.
void TestApiOperations::init()
{
    EmulatorSession::forgetEverything();
    session.emu.clearFaults();
    client = session.newClient();
}

// ---------------------------------------------------------------------------
// Sign-in

void TestApiOperations::signIn_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right password") << session.password << true;
    QTest::newRow("wrong password") << QStringLiteral("not the password") << false;
}

// Follows the status signal through both outcomes. The right password gives 1 and then 2; the
// wrong one gives 1 and a single loginFailed, with no further status.
void TestApiOperations::signIn()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    QSignalSpy status(client.get(), &QuorvelUnthreaded::connectStatus);
    QSignalSpy failed(client.get(), &QuorvelUnthreaded::loginFailed);
    QuorvelRequest* request = client->login(session.user, Utility::digestHa1(session.user, password),
                                            QString());
    QVERIFY(request);
    // "Connecting" is told before anything went out.
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toInt(), 1);

    // Waits for either ending, so that an unexpected outcome shows up in the checks below at once
    // and not as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(status.size() == 2 || !failed.isEmpty(), 10000);
    CloudProfile* profile = CloudProfile::instance();
    if (accepted) {
        QCOMPARE(status.at(1).at(0).toInt(), 2);
        QVERIFY(failed.isEmpty());
        // The ids are compared with the emulator's own, which proves that the profile was filled
        // from the answer and not merely marked as signed in.
        QCOMPARE(profile->value(QStringLiteral("userid")), session.emu.userId(session.user));
        CloudDrive* home = profile->driveBySysname(QStringLiteral("vmos"));
        QVERIFY(home);
        QCOMPARE(home->folderId(), session.emu.rootFolderId(session.user));
        QVERIFY(profile->driveBySysname(QStringLiteral("lib")));
    } else {
        QCOMPARE(status.size(), 1);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toBool(), false);  // the connection was fine
        // init() emptied the profile, so anything found here would have been stored by the refused
        // sign-in.
        QVERIFY(profile->value(QStringLiteral("userid")) != session.emu.userId(session.user));
        QVERIFY(profile->drives().isEmpty());
    }
}

// A login() whose third argument is "true" renews an existing sign-in. It must report through
// touchedLoginSuccess alone, without another connectStatus, and leave the drive list at its former
// size.
void TestApiOperations::renewalLeavesProfile()
{
    QVERIFY(session.signIn(*client));
    const int drives = CloudProfile::instance()->drives().size();
    // Set before the renewal, so the test also shows that a renewal goes out and is answered while
    // the ports are stopped.
    client->setPortsStopped(true);

    // Created after the first sign-in, so its status changes are not counted and an empty list
    // really means that the renewal was silent.
    QSignalSpy status(client.get(), &QuorvelUnthreaded::connectStatus);
    QSignalSpy renewed(client.get(), &QuorvelUnthreaded::touchedLoginSuccess);
    // The emulator has already logged the first sign-in, so the count is taken here and must grow.
    // Without it, a success signal raised without any request would pass.
    const int logins = session.emu.requestCount(QStringLiteral("login"));
    client->login(session.user, session.digest(), QStringLiteral("true"));
    QVERIFY(renewed.wait(10000));
    QVERIFY(status.isEmpty());
    QVERIFY(session.emu.requestCount(QStringLiteral("login")) > logins);
    QCOMPARE(CloudProfile::instance()->drives().size(), drives);
}

// ---------------------------------------------------------------------------
// Account creation and user names (web site)

void TestApiOperations::createAccount_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QByteArray>("injectedAnswer");
    QTest::addColumn<int>("outcome");  // 0 created, 1 name taken, 2 e-mail taken, 3 other

    // Each row uses its own new name because an account, once created, stays in the emulator for
    // the following rows. The two "taken" rows clash with the session's account, one by name and
    // the other by e-mail address.
    QTest::newRow("new account") << "bertil" << "bertil@example.org" << QByteArray() << 0;
    QTest::newRow("name taken") << "anna" << "other@example.org" << QByteArray() << 1;
    QTest::newRow("e-mail taken") << "cecilia" << "anna@quorvel.example" << QByteArray() << 2;
    // The client must compare the whole answer: a success word followed by a line break is not a
    // success, and it must not be taken for either of the two known refusals.
    QTest::newRow("success and a line break") << "david" << "david@example.org"
                                              << QByteArray("SUCCESS\n") << 3;
    QTest::newRow("unknown answer") << "erik" << "erik@example.org" << QByteArray("<p>LATER</p>") << 3;
}

void TestApiOperations::createAccount()
{
    QFETCH(QString, userName);
    QFETCH(QString, email);
    QFETCH(QByteArray, injectedAnswer);
    QFETCH(int, outcome);

    // An empty array means that the emulator answers by itself. Otherwise the next register
    // request gets the given body with status 200, so the client has to judge the text and cannot
    // rely on the status.
    if (!injectedAnswer.isEmpty())
        session.emu.failNext(QStringLiteral("register"), 1, 200, QString(), injectedAnswer);
    // Blanks, "&" and "+" reach the service as typed.
    const QString password = QStringLiteral("a+b & c=d");
    QSignalSpy created(client.get(), &QuorvelUnthreaded::createAccountSuccess);
    QSignalSpy failed(client.get(), &QuorvelUnthreaded::createAccountFailed);
    QVERIFY(client->createAccount(QStringLiteral("Ann & Co"), QStringLiteral("Lind"), userName,
                                  password, email, QStringLiteral("SE")));
    // Exactly one of the two signals may arrive. Adding the counts ends the wait on either, and
    // the checks below decide whether it was the right one.
    QTRY_COMPARE_WITH_TIMEOUT(created.size() + failed.size(), 1, 10000);

    if (outcome == 0) {
        QCOMPARE(created.size(), 1);
        // The new account signs in with the password as it was typed.
        EmulatorSession::forgetEverything();
        QSignalSpy status(client.get(), &QuorvelUnthreaded::connectStatus);
        client->login(userName, Utility::digestHa1(userName, password), QString());
        // Two status signals are expected, 1 for connecting and 2 for connected. The digest is
        // built from the unescaped password, so it matches only if "a+b & c=d" survived the form
        // encoding; a "+" read as a blank would give another digest.
        QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 10000);
        QCOMPARE(CloudProfile::instance()->value(QStringLiteral("firstname")),
                 QStringLiteral("Ann & Co"));
        return;
    }
    QCOMPARE(failed.size(), 1);
    // The first flag stays false for every refusal here, and the other two follow the outcome.
    // Outcome 1 gives false, true, false; outcome 2 gives false, false, true; outcome 3 gives
    // three times false, meaning that no known reason was recognised.
    const QList<QVariant> flags = failed.at(0);
    QCOMPARE(flags.at(0).toBool(), false);
    QCOMPARE(flags.at(1).toBool(), outcome == 1);
    QCOMPARE(flags.at(2).toBool(), outcome == 2);
}

void TestApiOperations::verifyUsername_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QByteArray>("injectedAnswer");
    QTest::addColumn<int>("outcome");  // 0 available, 1 taken, 2 check failed

    QTest::newRow("free") << "frida" << QByteArray() << 0;
    QTest::newRow("taken") << "anna" << QByteArray() << 1;
    // The name is one query value, whatever it holds.
    QTest::newRow("name with a query inside") << "x&username=anna" << QByteArray() << 0;
    // As with account creation, the answer has to match exactly. The extra line break turns
    // "taken" into "check failed".
    QTest::newRow("taken and a line break") << "anna" << QByteArray("occupied\n") << 2;
    // A single blank stands for the empty answer, because verifyUsername() reads a truly empty
    // array as "inject nothing".
    QTest::newRow("empty answer") << "gustav" << QByteArray(" ") << 2;
}

void TestApiOperations::verifyUsername()
{
    QFETCH(QString, userName);
    QFETCH(QByteArray, injectedAnswer);
    QFETCH(int, outcome);

    if (!injectedAnswer.isEmpty())
        session.emu.failNext(QStringLiteral("usernameCheck"), 1, 200, QString(), injectedAnswer);
    QSignalSpy available(client.get(), &QuorvelUnthreaded::verifyUsernameSuccess);
    QSignalSpy failed(client.get(), &QuorvelUnthreaded::veriFyUsernameFailed);
    QVERIFY(client->verifyUsername(userName));
    QTRY_COMPARE_WITH_TIMEOUT(available.size() + failed.size(), 1, 10000);
    QCOMPARE(available.size(), outcome == 0 ? 1 : 0);
    if (outcome != 0) {
        // Both failing outcomes share one signal, and only the second flag separates them: true
        // for a name in use, false for an answer that could not be understood.
        QCOMPARE(failed.at(0).at(0).toBool(), false);
        QCOMPARE(failed.at(0).at(1).toBool(), outcome == 1);
    }
}

// ---------------------------------------------------------------------------
// Alert text, avatars, user search, device names, update packages

void TestApiOperations::alertText()
{
    // The explicit length takes the zero byte and text behind it into the array; without it the
    // literal would end at the zero. The expected result shows three rules: the text stops at the
    // zero byte, "<br/>" is removed without putting a blank in its place, and the upper-case
    // "<BR/>" stays.
    session.emu.setAlertText(QByteArray("Service<br/> window<br/>tonight<BR/>\0after the end", 47));
    QSignalSpy alert(client.get(), &QuorvelUnthreaded::popAlertMessageRecieved);
    QVERIFY(client->popMessage(session.emu.secureWebSiteUrl().toString() + QStringLiteral("alert.txt")));
    QVERIFY(alert.wait(10000));
    QCOMPARE(alert.at(0).at(0).toString(), QStringLiteral("Service windowtonight<BR/>"));
    // The emulator is shared, so the alert is taken away again for the tests that follow.
    session.emu.setAlertText(QByteArray());
}

void TestApiOperations::avatar()
{
    // An empty id is refused by the return value, even before credentials are set.
    QVERIFY(!client->getAvatar(QString()));
    // The length is given because the data is binary: 8 leading bytes and 13 of text make 21. The
    // comparison below is byte for byte, so any text conversion on the way would show.
    const QByteArray picture("\x89PNG\r\n\x1a\n-avatar-bytes", 21);
    const QString id = session.emu.setAvatar(session.emu.userId(session.user), picture);
    client->setCredentials(session.user, session.digest());

    // The request method and the signal share the name getAvatar, so the overload has to be chosen
    // by its argument type.
    QSignalSpy got(client.get(), qOverload<QByteArray>(&QuorvelUnthreaded::getAvatar));
    QSignalSpy failed(client.get(), &QuorvelUnthreaded::getAvatarFailed);
    QVERIFY(client->getAvatar(id));
    QVERIFY(got.wait(10000));
    QCOMPARE(got.at(0).at(0).toByteArray(), picture);

    // An id the emulator did not hand out. The request itself is accepted and the failure arrives
    // later by signal, unlike the empty id above.
    QVERIFY(client->getAvatar(QStringLiteral("424242")));
    QVERIFY(failed.wait(10000));
}

void TestApiOperations::userSearch()
{
    session.emu.addAccount(QStringLiteral("annika"), QStringLiteral("pw"), QStringLiteral("Annika"),
                           QStringLiteral("Holm"));
    // These operations need credentials but no sign-in, so the profile stays empty. Tests that
    // read drives or the profile call signIn() instead.
    client->setCredentials(session.user, session.digest());
    QSignalSpy found(client.get(), &QuorvelUnthreaded::queryUserDBSuccess);
    QSignalSpy failed(client.get(), &QuorvelUnthreaded::queryUserDBFailed);

    client->queryUserDB(QStringLiteral("title:'annika'"));
    QVERIFY(found.wait(10000));
    // The query text comes back as the second argument, which lets a receiver match an answer to
    // its search when several are under way.
    QCOMPARE(found.at(0).at(1).toString(), QStringLiteral("title:'annika'"));
    QCOMPARE(entryTitles(found.at(0).at(0).value<QDomElement>()), QStringList(QStringLiteral("annika")));
    // firstChildElement() looks at direct children only, so this also requires the entry to sit
    // directly below the element that the signal carries.
    const QDomElement first =
        found.at(0).at(0).value<QDomElement>().firstChildElement(QStringLiteral("atom:entry"));
    QCOMPARE(first.firstChildElement(QStringLiteral("dc:user")).text(),
             session.emu.userId(QStringLiteral("annika")));

    // Markup in the text is the user's text, not part of the request.
    client->queryUserDB(QStringLiteral("title:'<anna>'"));
    QTRY_COMPARE_WITH_TIMEOUT(found.size(), 2, 10000);
    QVERIFY(failed.isEmpty());
    QCOMPARE(found.at(1).at(1).toString(), QStringLiteral("title:'<anna>'"));
    QVERIFY(entryTitles(found.at(1).at(0).value<QDomElement>()).isEmpty());
}

void TestApiOperations::deviceNameCheck()
{
    const QByteArray document("<device name=\"Laptop\"/>");
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("lib://Devices/Laptop.xml"), document).isEmpty());
    // A second document in the same folder. If the title filter were ignored, the feed would list
    // both and the comparison below would fail.
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("lib://Devices/Desk.xml"), "<device/>").isEmpty());
    client->setCredentials(session.user, session.digest());

    QSignalSpy list(client.get(), &QuorvelUnthreaded::deviceListToCheck);
    // The last argument selects the signal: with "checkDeviceName" the feed arrives through
    // deviceListToCheck.
    QuorvelRequest* request = client->queryFolderByTitle(
        session.emu.folderId(session.user, QStringLiteral("lib://Devices")), QStringLiteral("Laptop.xml"),
        0, 1000, QStringLiteral("checkDeviceName"));
    QCOMPARE(request->requestType(), 40);
    QVERIFY(list.wait(10000));
    const QDomElement feed = list.at(0).at(0).value<QDomElement>();
    QCOMPARE(entryTitles(feed), QStringList(QStringLiteral("Laptop.xml")));

    // The device's document itself, by its link.
    const QString href = feed.elementsByTagName(QStringLiteral("atom:link")).at(0).toElement()
                             .attribute(QStringLiteral("href"));
    QSignalSpy loaded(client.get(), &QuorvelUnthreaded::deviceXmlLoaded);
    client->checkDeviceTaken(href);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(loaded.at(0).at(0).toByteArray(), document);
}

void TestApiOperations::updateDownload()
{
    // Large enough that the body is unlikely to arrive in one piece, so the saved file also checks
    // that the parts are joined in order and completely.
    const QByteArray package(300000, 'u');
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://Updates/package.bin"), package).isEmpty());
    client->setCredentials(session.user, session.digest());
    const QString documentId = session.emu.documentId(session.user, QStringLiteral("vmos://Updates/package.bin"));
    const QString folderId = session.emu.folderId(session.user, QStringLiteral("vmos://Updates"));
    const QString url = session.emu.baseUrl().toString() + QStringLiteral("documents/") + folderId
                        + QLatin1Char('/') + documentId + QStringLiteral("/1");

    QTemporaryDir dir;
    const QString savePath = dir.filePath(QStringLiteral("update.bin"));
    QSignalSpy done(client.get(), &QuorvelUnthreaded::updateFileDownloaded);
    QVERIFY(client->downloadUpdate(url, savePath));
    QVERIFY(done.wait(10000));
    QCOMPARE(done.at(0).at(0).toString(), savePath);
    // Read back from disk only after updateFileDownloaded, so the signal must not be sent before
    // the contents have been written out.
    QFile saved(savePath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), package);
    saved.close();

    // A path that cannot be written makes no request, and what is already
    // there stays.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    const int before = client->getRequests().size();
    QVERIFY(!client->downloadUpdate(url, dir.filePath(QStringLiteral("taken"))));
    QCOMPARE(client->getRequests().size(), before);
    // Destroying the client runs its remaining clean-up while the temporary directory still
    // exists. Neither the directory that was in the way nor the finished download may be removed
    // by it. init() makes a new client for the next test.
    client.reset();
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken"))).isDir());
    QVERIFY(QFileInfo::exists(savePath));
}

// ---------------------------------------------------------------------------
// Folders

void TestApiOperations::folderLifecycle()
{
    QVERIFY(session.signIn(*client));
    QuorvelEmulator& emu = session.emu;
    const QString root = emu.rootFolderId(session.user);
    QSignalSpy treeAnswer(client.get(), &QuorvelUnthreaded::foldersXML);
    // Loads the drive's tree first. The cache then knows the root, which the new folder needs to
    // find as its parent.
    client->getFolderXML(QStringLiteral("vmos"), root, QString());
    QVERIFY(treeAnswer.wait(10000));

    // Create under the drive's root: filed under "vmos://R&D ✓" with the
    // root as parent.
    QSignalSpy created(client.get(), &QuorvelUnthreaded::folderCreated);
    QuorvelRequest* request = client->newFolder(root, QStringLiteral("vmos://"), QStringLiteral("R&D ✓"),
                                                QString(), QString(), QStringLiteral("true"));
    QCOMPARE(request->tag().section(QLatin1Char('|'), 0, 0), QStringLiteral("vmos://R&D ✓"));
    // Attached after the request was made. That is early enough because the answer is handled in
    // the event loop, which first runs in the wait below.
    QSignalSpy requestSuccess(request, qOverload<QString, bool>(&QuorvelRequest::success));
    QVERIFY(created.wait(10000));
    auto* folder = created.at(0).at(0).value<CloudFolder*>();
    const QString id = emu.folderId(session.user, QStringLiteral("vmos://R&D ✓"));
    QVERIFY(!id.isEmpty());
    QCOMPARE(folder->id(), id);
    // The request reports the new id through its own signal as well, and has to do so by the time
    // folderCreated has been delivered.
    QCOMPARE(requestSuccess.at(0).at(0).toString(), id);
    QCOMPARE(CloudFolderCache::findByPath(QStringLiteral("vmos://R&D ✓")), folder);
    QCOMPARE(folder->parentFolder(), CloudFolderCache::find(root));

    // A second folder to move into.
    client->newFolder(root, QStringLiteral("vmos://"), QStringLiteral("Archive"), QString(), QString(),
                      QStringLiteral("true"));
    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 2, 10000);
    const QString archive = created.at(1).at(0).value<CloudFolder*>()->id();

    // Rename, with the cache following.
    QSignalSpy renamed(client.get(), &QuorvelUnthreaded::folderRenamed);
    client->modifyFolder(root, id, QStringLiteral("Research & Development"), QStringLiteral("true"));
    QVERIFY(renamed.wait(10000));
    QCOMPARE(renamed.at(0).at(0).toString(), id);
    QCOMPARE(emu.folderId(session.user, QStringLiteral("vmos://Research & Development")), id);
    // Looked up by id: the cached folder is renamed in place, without the tree being fetched
    // again.
    QCOMPARE(CloudFolderCache::find(id)->name(), QStringLiteral("Research & Development"));

    // Move into the archive under a new name.
    QuorvelRequest* move = client->moveFolder(root, id, archive, QStringLiteral("Old R&D"));
    // success has several overloads. Creating a folder uses the one with the id and a flag, while
    // a move reports through the one without arguments.
    QSignalSpy moved(move, qOverload<>(&QuorvelRequest::success));
    QVERIFY(moved.wait(10000));
    QCOMPARE(emu.folderId(session.user, QStringLiteral("vmos://Archive/Old R&D")), id);

    // Delete: the answer carries the whole tag.
    QSignalSpy removed(client.get(), &QuorvelUnthreaded::pathRemoveSuccess);
    // The parent is now the archive, not the root, since the folder was moved. The answer's tag
    // joins parent id, folder id and the caller's word with "|".
    client->deleteFolder(archive, id, QStringLiteral("mine"));
    QVERIFY(removed.wait(10000));
    QCOMPARE(removed.at(0).at(0).toString(), archive + QLatin1Char('|') + id + QStringLiteral("|mine"));
    QVERIFY(emu.folderId(session.user, QStringLiteral("vmos://Archive/Old R&D")).isEmpty());
    QVERIFY(!emu.tree(session.user).contains(QStringLiteral("Archive/Old R&D/")));
}

void TestApiOperations::folderTree()
{
    QuorvelEmulator& emu = session.emu;
    // Three levels deep and made before the tree is fetched, so finding "Rock" by path shows that
    // nested folders are cached under their full paths and not only those directly below the root.
    QVERIFY(!emu.makeFolder(session.user, QStringLiteral("vmos://Documents/Music/Rock")).isEmpty());
    QVERIFY(session.signIn(*client));

    QSignalSpy tree(client.get(), &QuorvelUnthreaded::foldersXML);
    client->getFolderXML(QStringLiteral("vmos"), emu.rootFolderId(session.user), QString());
    QVERIFY(tree.wait(10000));
    auto* root = tree.at(0).at(0).value<CloudFolder*>();
    QVERIFY(root);
    QCOMPARE(root->id(), emu.rootFolderId(session.user));
    CloudFolder* rock = CloudFolderCache::findByPath(QStringLiteral("vmos://Documents/Music/Rock"));
    QVERIFY(rock);
    QCOMPARE(rock->id(), emu.folderId(session.user, QStringLiteral("vmos://Documents/Music/Rock")));
}

// The tag "selectFolder" sends the same tree to a second signal and a second cache. The ordinary
// cache must stay without the root, so that a folder chooser cannot disturb the folders the rest
// of the program works with.
void TestApiOperations::folderTreeForChooser()
{
    QVERIFY(session.signIn(*client));
    QSignalSpy chooser(client.get(), &QuorvelUnthreaded::selectFolderXML);
    QSignalSpy ordinary(client.get(), &QuorvelUnthreaded::foldersXML);
    client->getFolderXML(QStringLiteral("vmos"), session.emu.rootFolderId(session.user),
                         QStringLiteral("selectFolder"));
    QVERIFY(chooser.wait(10000));
    QVERIFY(ordinary.isEmpty());
    QVERIFY(CloudSelectFolderCache::find(session.emu.rootFolderId(session.user)));
    QVERIFY(!CloudFolderCache::find(session.emu.rootFolderId(session.user)));
}

// With null as the entry, queryFolder() delivers a cached folder filled with the page; with an
// entry, it delivers the raw feed and hands the entry back.
void TestApiOperations::documentPages()
{
    QuorvelEmulator& emu = session.emu;
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        QVERIFY(!emu.putFile(session.user, QStringLiteral("vmos://Pages/") + QLatin1String(name), name).isEmpty());
    QVERIFY(session.signIn(*client));
    QSignalSpy tree(client.get(), &QuorvelUnthreaded::foldersXML);
    // Fills the cache first, so that the answer can be attached to a known folder.
    client->getFolderXML(QStringLiteral("vmos"), emu.rootFolderId(session.user), QString());
    QVERIFY(tree.wait(10000));
    const QString pages = emu.folderId(session.user, QStringLiteral("vmos://Pages"));

    QSignalSpy list(client.get(), qOverload<CloudFolder*, int, int, int, QString>(&QuorvelUnthreaded::folderList));
    // The start index counts from 0. With three documents, start 2 and page size 2, only the third
    // one is left, so the total is 3 but the folder holds 1 document.
    client->queryFolder(pages, nullptr, 2, 2, QStringLiteral("queryFolder"));
    QVERIFY(list.wait(10000));
    const QList<QVariant> page = list.at(0);
    auto* folder = page.at(0).value<CloudFolder*>();
    QVERIFY(folder);
    QCOMPARE(folder->id(), pages);
    QCOMPARE(page.at(1).toInt(), 3);  // total
    QCOMPARE(page.at(2).toInt(), 2);  // start index
    QCOMPARE(page.at(3).toInt(), 2);  // per page
    QCOMPARE(page.at(4).toString(), pages);
    QCOMPARE(folder->fileInfoCount(), 1);

    // With the caller's entry the feed itself comes back.
    SnapshotEntry* entry = reinterpret_cast<SnapshotEntry*>(0x1);
    QSignalSpy feed(client.get(), qOverload<QDomElement, SnapshotEntry*, int, int, int, QString>(
                                      &QuorvelUnthreaded::folderList));
    client->queryFolder(pages, entry, 0, 1000, QStringLiteral("queryFolder"));
    QVERIFY(feed.wait(10000));
    QCOMPARE(feed.at(0).at(1).value<SnapshotEntry*>(), entry);
    QCOMPARE(entryTitles(feed.at(0).at(0).value<QDomElement>()).size(), 3);
}

void TestApiOperations::folderListings()
{
    QuorvelEmulator& emu = session.emu;
    QVERIFY(!emu.makeFolder(session.user, QStringLiteral("vmos://Listed/Inner")).isEmpty());
    QVERIFY(session.signIn(*client));
    const QString listed = emu.folderId(session.user, QStringLiteral("vmos://Listed"));
    QSignalSpy listing(client.get(), qOverload<CloudFolder*, QString>(&QuorvelUnthreaded::folderFolderList));

    // By path, looked up in the cache afterwards.
    client->getFolderListing(QStringLiteral("folderpath/vmos/Listed/"), nullptr, QStringLiteral("vmos"),
                             QStringLiteral("vmos://Listed"), QString());
    QVERIFY(listing.wait(10000));
    auto* folder = listing.at(0).at(0).value<CloudFolder*>();
    QVERIFY(folder);
    QCOMPARE(folder->id(), listed);
    QCOMPARE(listing.at(0).at(1).toString(), listed);

    // A lookup path that the answer did not bring into the cache gives no
    // folder, and nothing breaks.
    client->getFolderListing(QStringLiteral("folders/") + listed, nullptr, QStringLiteral("vmos"),
                             QStringLiteral("vmos://Nowhere/At/All"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(listing.size(), 2, 10000);
    QVERIFY(!listing.at(1).at(0).value<CloudFolder*>());
}

void TestApiOperations::newFolderRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("existing name") << "Taken" << true;
    QTest::newRow("name the service refuses") << "a:b" << false;
}

void TestApiOperations::newFolderRefused()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    // Runs for both rows, so it must also give an id when the folder is already there. The second
    // row does not depend on it.
    QVERIFY(!session.emu.makeFolder(session.user, QStringLiteral("vmos://Taken")).isEmpty());
    client->setCredentials(session.user, session.digest());
    QSignalSpy failed(client.get(), &QuorvelUnthreaded::folderCreateFailed);
    QuorvelRequest* request = client->newFolder(session.emu.rootFolderId(session.user), QStringLiteral("vmos://"),
                                                name, QString(), QString(), QStringLiteral("true"));
    QSignalSpy requestFailed(request, &QuorvelRequest::failed);
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.at(0).at(0).toBool(), false);
    // The second flag separates a name already in use from every other refusal; "a:b" is refused
    // as well but gives false.
    QCOMPARE(failed.at(0).at(1).toBool(), exists);
    // The client's signal and the request's own both report the refusal, the latter exactly once.
    QCOMPARE(requestFailed.size(), 1);
}

void TestApiOperations::driveInformation()
{
    QVERIFY(session.signIn(*client));
    // Changed after the sign-in, so the limit of 5000000 can reach the profile only through the
    // getDriveInfo() call below.
    session.emu.setQuota(session.user, QStringLiteral("vmos"), 5000000);
    QVERIFY(!session.emu.putFile(session.user, QStringLiteral("vmos://quota.bin"), QByteArray(1000, 'q')).isEmpty());

    QSignalSpy updated(client.get(), &QuorvelUnthreaded::driveInfoUpdated);
    client->getDriveInfo(session.emu.driveId(session.user), QStringLiteral("vmos"),
                         QStringLiteral("vmos://Documents"));
    QVERIFY(updated.wait(10000));
    QCOMPARE(updated.at(0).at(0).toString(), QStringLiteral("vmos"));
    QCOMPARE(updated.at(0).at(1).toString(), QStringLiteral("vmos://Documents"));
    CloudDrive* drive = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
    QCOMPARE(drive->quotaLimit(), qint64(5000000));
    // Compared with the emulator's own count and not with the 1000 bytes just stored, because
    // files from other tests take up space on the same drive.
    QCOMPARE(drive->currentSize(), session.emu.usedBytes(session.user, QStringLiteral("vmos")));

    // An unknown drive fails with the caller's two values.
    QSignalSpy failed(client.get(), &QuorvelUnthreaded::driveInfoFailed);
    client->getDriveInfo(QStringLiteral("1"), QStringLiteral("none"), QStringLiteral("x"));
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("none"));
    QCOMPARE(failed.at(0).at(2).toString(), QStringLiteral("x"));
    // Gives the drive room again for later tests: 10 * 1024 * 1024 * 1024 is 10737418240 bytes.
    // The qint64 comes first because the product does not fit in a 32-bit int.
    session.emu.setQuota(session.user, QStringLiteral("vmos"), qint64(10) * 1024 * 1024 * 1024);
}

void TestApiOperations::configurationDocuments()
{
    QuorvelEmulator& emu = session.emu;
    QVERIFY(!emu.putFile(session.user, QStringLiteral("lib://Devices/Office.xml"), "<config/>").isEmpty());
    QVERIFY(session.signIn(*client));
    QSignalSpy tree(client.get(), &QuorvelUnthreaded::foldersXML);
    // Loads the tree of the "lib" drive, which has its own root id, so that the devices folder is
    // known by its path before its documents are listed.
    client->getFolderXML(QStringLiteral("lib"), emu.rootFolderId(session.user, QStringLiteral("lib")), QString());
    QVERIFY(tree.wait(10000));

    // The devices folder's documents.
    const QString devices = emu.folderId(session.user, QStringLiteral("lib://Devices"));
    QSignalSpy deviceList(client.get(), &QuorvelUnthreaded::folderDeviceList);
    // Same call as for ordinary pages, but "getFolderDeviceList" directs the answer to
    // folderDeviceList.
    client->queryFolder(devices, nullptr, 0, 1000, QStringLiteral("getFolderDeviceList"));
    QVERIFY(deviceList.wait(10000));
    auto* folder = deviceList.at(0).at(0).value<CloudFolder*>();
    QCOMPARE(folder->path(), QStringLiteral("lib://Devices"));
    // Searched by name and not by count, since other tests may have left more documents in this
    // folder.
    QVERIFY(folder->fileInfoByName(QStringLiteral("Office.xml")));

    const QString url = folder->fileInfoByName(QStringLiteral("Office.xml"))->href();
    QSignalSpy loaded(client.get(), &QuorvelUnthreaded::getAllConfigXmlRequestLoaded);
    QSignalSpy forRemoval(client.get(), &QuorvelUnthreaded::checkConfigForRemove);
    // The first argument names the operation and decides which signal is sent. The caller's "u"
    // comes back beside the contents, followed by the text "false".
    client->sendGetRequest(QStringLiteral("getAllConfigXml"), url, QStringLiteral("u"));
    QVERIFY(loaded.wait(10000));
    QCOMPARE(loaded.at(0).at(0).toByteArray(), QByteArray("<config/>"));
    QCOMPARE(loaded.at(0).at(1).toString(), QStringLiteral("u"));
    QCOMPARE(loaded.at(0).at(2).toString(), QStringLiteral("false"));

    // The same operation with three tags goes to checkConfigForRemove instead.
    client->sendGetRequestWithTags(QStringLiteral("getAllConfigXml"), url, QStringLiteral("a"),
                                   QStringLiteral("b"), QStringLiteral("c"));
    QVERIFY(forRemoval.wait(10000));
    // mid(1) leaves out the first argument, so only the three tags and their order are compared.
    QCOMPARE(forRemoval.at(0).mid(1), QList<QVariant>({QStringLiteral("a"), QStringLiteral("b"),
                                                      QStringLiteral("c")}));

    QSignalSpy single(client.get(), &QuorvelUnthreaded::getConfigXmlRequestLoaded);
    // "getConfigXml" has a signal of its own, so a caller reading one document is not mixed up
    // with one reading them all.
    client->sendGetRequest(QStringLiteral("getConfigXml"), url, QStringLiteral("office"));
    QVERIFY(single.wait(10000));
    QCOMPARE(single.at(0).at(1).toString(), QStringLiteral("office"));
}

QTEST_MAIN(TestApiOperations)
#include "tst_apioperations.moc"
