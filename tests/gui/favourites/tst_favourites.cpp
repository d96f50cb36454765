// The favourites list request, the following tab that rebuilds its tiles
// from it, and the signed-in web link, against the emulated service.

#include "../../api/apioperations/emulatorsession.h"
#include "../../support/capturedlines.h"
#include "../../support/followthroughtab.h"
#include "../../engine/foldermodels/viewtesting.h"

#include "api/quorvelrequest.h"
#include "engine/foldermodel/foldermodelfollow.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/snapshot.h"
#include "gui/tabs/favoriterequest.h"
#include "gui/tabs/signonlink.h"
#include "gui/tabs/tabcontrollerfollowing.h"
#include "gui/tabs/tabcontrollersynced.h"

#include <QDesktopServices>
#include <QDomDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTableView>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using namespace ViewTesting;

// Takes the addresses the desktop is asked to open.
class Desktop : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;
    // While a Desktop lives, web pages and local folders that the program opens land in urls
    // instead of starting another program. Tests keep it as a local, so the redirection ends with
    // them.
    Desktop()
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Gives the schemes back, so that a later test does not reach a handler that no longer exists.
    ~Desktop() override
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

public slots:
    // Called by its name through the meta-object system, so name, argument and slot section must
    // stay as they are.
    void open(const QUrl& url) { urls << url; }
};

// The emulated service and its followed shares last for the whole run, while the client is made
// anew for each test. Tests share the list of two followed shares, so one that changes it must put
// it back.
class TestFavourites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void answerParsing();
    void twoRequestsEachTakeTheirOwnAnswer();
    void failureGoesToItsOwnRequest();
    void unansweredRequestTimesOut();
    void followingTabRebuildsFromOneRequest();
    void refusedUnfollowKeepsTheShare();
    void missingLocalFolderOpensTheSignedInPage();
    void followingPageAndEncodedAddress();
    void pageWithoutTokenWhenTheTokenFails();

private:
    int favouriteRequests() const;
    QString follow(const QString& path, const QString& name);
    QByteArray fetch(const QUrl& url);

    EmulatorSession session;
    const QString owner = QStringLiteral("olga");
    // Requests and tabs take this as a plain pointer. They are locals of the tests and so are gone
    // before cleanup() resets it.
    std::unique_ptr<QuorvelUnthreaded> client;
    // Outlives the single tests, so cleanup() frees the folders they put into it.
    User user;
};

void TestFavourites::initTestCase()
{
    // Makes the pointer type known by name to Qt's meta-object system, for signals and for calls
    // by name that carry a SyncFolder*.
    qRegisterMetaType<SyncFolder*>();
    // A failed check in initTestCase() makes Qt Test skip the tests, so none of them runs without
    // its database or service.
    QVERIFY(openDatabase());
    QVERIFY(session.start());
    QVERIFY(!session.emu.addAccount(owner, QStringLiteral("olga's pw"), QStringLiteral("Olga"),
                                    QStringLiteral("Lund")).isEmpty());
    // These two shares are the ones the tests count on: twoRequestsEachTakeTheirOwnAnswer expects
    // a list of size 2, and the tab test looks for both names.
    follow(QStringLiteral("vmos://Trip"), QStringLiteral("Trip"));
    follow(QStringLiteral("vmos://Recipes"), QStringLiteral("Recipes"));
    user.setUserName(session.user);
}

void TestFavourites::init()
{
    EmulatorSession::forgetEverything();
    // A fault that the previous test armed but never used must go before the sign-in, which itself
    // talks to the service.
    session.emu.clearFaults();
    client = session.newClient();
    QVERIFY(session.signIn(*client));
    // As the main window does after sign-in.
    client->setUserId(session.emu.userId(session.user));
    // Comes last, so the requests of the sign-in are not in the log and a test's counts start from
    // zero.
    session.emu.clearRequests();
}

void TestFavourites::cleanup()
{
    client.reset();
    freeFolders(&user);
}

// Lets the owner create and share a folder read-only, then lets the test's user follow it by the
// id that the sharing returned. It talks to the emulator directly, so no client is needed and
// initTestCase() can use it.
QString TestFavourites::follow(const QString& path, const QString& name)
{
    session.emu.makeFolder(owner, path);
    const QString shareId = session.emu.createWebShare(owner, path, name, QStringLiteral("read"));
    return session.emu.followWebShare(session.user, shareId);
}

// Counts the list requests the service has received since the log was last cleared. A request
// counts once it has arrived, even if its answer is delayed or withheld, which is what lets tests
// wait for "sent" and "answered" separately.
int TestFavourites::favouriteRequests() const
{
    int count = 0;
    for (const QuorvelEmulator::Request& request : session.emu.requests())
        count += request.operation == QLatin1String("getFavorites") ? 1 : 0;
    return count;
}

// Plays the browser: loads an address without the client's session, so a signed-in page can only
// come from what the address itself carries.
QByteArray TestFavourites::fetch(const QUrl& url)
{
    QNetworkAccessManager browser;
    QNetworkReply* reply = browser.get(QNetworkRequest(url));
    // The spy is attached before the event loop runs again, so finished cannot be missed.
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(10000);
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

void TestFavourites::answerParsing()
{
    QDomDocument document;
    // Entries sit at three depths. The order 1, 2, 3, 4 shows that the parser goes down into
    // groups and then carries on with the entry after them.
    QVERIFY(document.setContent(QByteArrayLiteral(
        "<favorites><favorite id=\"1\" name=\"A\" access=\"update\" sharingUserName=\"olga\"/>"
        "<group><favorite id=\"2\" name=\"B\"/><deeper><favorite id=\"3\" name=\"C\"/></deeper></group>"
        "<favorite id=\"4\" name=\"D\"/></favorites>")));
    const QList<Utility::Favorite> favourites = FavoriteRequest::favoritesFromXml(document.documentElement());
    QStringList ids;
    for (const Utility::Favorite& favourite : favourites)
        ids << favourite.id;
    QCOMPARE(ids, (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(favourites.first().access, QStringLiteral("update"));
    QDomDocument empty;
    QVERIFY(empty.setContent(QByteArrayLiteral("<favorites/>")));
    QVERIFY(FavoriteRequest::favoritesFromXml(empty.documentElement()).isEmpty());
}

void TestFavourites::twoRequestsEachTakeTheirOwnAnswer()
{
    // The first request is answered late, the second at once: the first
    // must not take the second's answer for its own.
    FavoriteRequest first(client.get());
    // Both requests use the same client, which is what could let one of them see the other's
    // answer.
    FavoriteRequest second(client.get());
    QSignalSpy firstDone(&first, &FavoriteRequest::getFavoritesDone);
    QSignalSpy secondDone(&second, &FavoriteRequest::getFavoritesDone);
    QSignalSpy firstFailed(&first, &FavoriteRequest::getFavoritesFail);
    // Holds back the answer to the next list request alone, by 1500 ms. The second request is
    // answered at once.
    session.emu.delayNext(QStringLiteral("getFavorites"), 1, 1500);
    first.getFavorites();
    first.getFavorites(); // one fetch at a time
    // Waits until the service has the first request before the second is sent, since the delay
    // goes to whichever arrives first. The count of 1 also shows that the repeated call above sent
    // nothing.
    QTRY_COMPARE_WITH_TIMEOUT(favouriteRequests(), 1, 10000);
    second.getFavorites();
    QTRY_COMPARE_WITH_TIMEOUT(secondDone.count(), 1, 10000);
    // The second answer is in and the first request is still open. Had it taken that answer for
    // its own, it would no longer be waiting.
    QVERIFY(first.isWaiting());
    QCOMPARE(firstDone.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(firstDone.count(), 1, 10000);
    QCOMPARE(firstFailed.count(), 0);
    QCOMPARE(firstDone.at(0).at(0).value<QList<Utility::Favorite>>().size(), 2);
    QCOMPARE(secondDone.at(0).at(0).value<QList<Utility::Favorite>>().size(), 2);
    // Gives the event loop time after the late answer, which the second request must not take as a
    // second one of its own.
    QTest::qWait(100);
    QCOMPARE(secondDone.count(), 1);
}

void TestFavourites::failureGoesToItsOwnRequest()
{
    FavoriteRequest failing(client.get());
    FavoriteRequest fine(client.get());
    QSignalSpy failed(&failing, &FavoriteRequest::getFavoritesFail);
    QSignalSpy fineDone(&fine, &FavoriteRequest::getFavoritesDone);
    QSignalSpy fineFailed(&fine, &FavoriteRequest::getFavoritesFail);
    session.emu.failNext(QStringLiteral("getFavorites"), 1, 500);
    failing.getFavorites();
    // The armed failure goes to the first request to arrive, so "failing" has to be there before
    // "fine" is sent.
    QTRY_COMPARE_WITH_TIMEOUT(favouriteRequests(), 1, 10000);
    fine.getFavorites();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(fineDone.count(), 1, 10000);
    // The failure must not spread: two requests on one client, one failed and one done.
    QCOMPARE(fineFailed.count(), 0);
    QVERIFY(!failing.isWaiting());
}

void TestFavourites::unansweredRequestTimesOut()
{
    FavoriteRequest request(client.get());
    // Shortened to half a second, so the missing answer is noticed well within the ten seconds
    // waited below.
    request.setTimeout(500);
    QSignalSpy done(&request, &FavoriteRequest::getFavoritesDone);
    QSignalSpy failed(&request, &FavoriteRequest::getFavoritesFail);
    // Just one answer is withheld, so the second fetch further down gets through.
    session.emu.withholdNext(QStringLiteral("getFavorites"), 1);
    request.getFavorites();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QVERIFY(!request.isWaiting());
    // The next fetch goes out and is answered, given the time an answer
    // may take (more than half a second in the sanitizer build).
    request.setTimeout(FavoriteRequest::DefaultTimeoutMs);
    request.getFavorites();
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
    // Still the one failure from the time-out: the answered fetch adds none.
    QCOMPARE(failed.count(), 1);
}

void TestFavourites::followingTabRebuildsFromOneRequest()
{
    // Declared before the tab so that it outlives it, since locals are destroyed in reverse order.
    QTableView view;
    TabControllerFollowing tab(&user, client.get(), nullptr, &view, nullptr);
    FolderModelFollow* model = tab.followModel();
    // Two refreshes in a row must share one request, which is checked below once the list has
    // arrived.
    tab.refresh();
    tab.refresh();
    QVERIFY(tab.isLoading());
    QTRY_COMPARE_WITH_TIMEOUT(model->folderCount(), 2, 10000);
    // Waited for separately from the tiles, as the test does not rely on both changing in the same
    // moment.
    QTRY_VERIFY(!tab.isLoading());
    QCOMPARE(favouriteRequests(), 1);
    QStringList names;
    for (int i = 0; i < model->folderCount(); ++i) {
        QCOMPARE(model->folderAt(i)->folderType(), 3);
        names << model->folderAt(i)->name();
    }
    // Sorted because the order of the tiles is not what is checked here.
    names.sort();
    QCOMPARE(names, (QStringList{"Recipes", "Trip"}));
    QCOMPARE(view.model(), model);

    // A failed list keeps the tiles.
    session.emu.failNext(QStringLiteral("getFavorites"), 1, 500);
    tab.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!tab.isLoading(), 10000);
    QCOMPARE(model->folderCount(), 2);

    // Unfollowing takes the tile away at once and asks for the list again
    // once the service answered the unfollow (asked before, the answer
    // still held the share and its tile came back); the share is gone from
    // the list after it.
    SyncFolder* trip = model->folderAt(0)->name() == QLatin1String("Trip") ? model->folderAt(0)
                                                                           : model->folderAt(1);
    // Noted before the unfollow, so the count can show that a further list request went out after
    // it.
    const int asked = favouriteRequests();
    QVERIFY(FollowThroughTab::pickFromTileMenu(&view, trip, QStringLiteral("Unfollow")));
    // Checked without waiting: the tile has to go before the service has answered.
    QCOMPARE(model->folderCount(), 1);
    QCOMPARE(model->folderAt(0)->name(), QStringLiteral("Recipes"));
    // The method is empty as long as no such request was logged, so a filled one means that the
    // unfollow arrived.
    QTRY_VERIFY_WITH_TIMEOUT(!session.lastRequest(QStringLiteral("unFollowWebshare")).method.isEmpty(), 10000);
    // The order of these waits matters. Waiting for the end of loading first could succeed before
    // the new list request had even started.
    QTRY_VERIFY_WITH_TIMEOUT(favouriteRequests() > asked, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!tab.isLoading(), 10000);
    tab.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!tab.isLoading(), 10000);
    QCOMPARE(model->folderCount(), 1);
    QCOMPARE(model->folderAt(0)->name(), QStringLiteral("Recipes"));
    QCOMPARE(session.lastRequest(QStringLiteral("unFollowWebshare")).method, QByteArray("DELETE"));
    // Puts back a share named "Trip", from a new folder, so the tests after this one find two
    // shares again.
    follow(QStringLiteral("vmos://Trip2"), QStringLiteral("Trip"));
}

// The service refuses the unfollow: the share is still followed, so its
// tile, taken away at once, comes back with the list asked again (it stayed
// hidden for the rest of the session, as if the share were unfollowed).
void TestFavourites::refusedUnfollowKeepsTheShare()
{
    QTableView view;
    TabControllerFollowing tab(&user, client.get(), nullptr, &view, nullptr);
    FolderModelFollow* model = tab.followModel();
    tab.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(model->folderCount() > 0 && !tab.isLoading(), 10000);
    const int shares = model->folderCount();
    // Copied out, as the folder object need not survive the unfollow and the rebuilt list.
    const QString name = model->folderAt(0)->name();
    // Looks for the share by name and not by pointer, because the tile that comes back may belong
    // to a new object.
    auto shown = [model, &name]() {
        for (int i = 0; i < model->folderCount(); ++i) {
            if (model->folderAt(i)->name() == name)
                return true;
        }
        return false;
    };
    // Armed before the menu entry is picked, as picking it sends the request.
    session.emu.failNext(QStringLiteral("unFollowWebshare"), 1, 500);
    QVERIFY(FollowThroughTab::pickFromTileMenu(&view, model->folderAt(0), QStringLiteral("Unfollow")));
    // The tile goes at once even though the service is about to refuse: the tab does not wait for
    // the answer.
    QVERIFY(!shown());
    QTRY_VERIFY_WITH_TIMEOUT(shown() && !tab.isLoading(), 10000);
    QCOMPARE(model->folderCount(), shares);
    // One more refresh shows that the share stays visible and was not just brought back for a
    // moment.
    tab.refresh();
    QTRY_VERIFY_WITH_TIMEOUT(!tab.isLoading(), 10000);
    QVERIFY(shown());
    QCOMPARE(model->folderCount(), shares);
}

void TestFavourites::missingLocalFolderOpensTheSignedInPage()
{
    Desktop desktop;
    FolderModelSync model(&user);
    QTableView view;
    TabControllerSynced tab(&user, client.get(), nullptr, &model, &view, nullptr);
    // The local path does not exist, so a double click cannot open a folder on disk and has to
    // turn to the web page.
    SyncFolder* gone = folder(QStringLiteral("/nowhere/at/all/Docs"), QStringLiteral("vmos://Sync/Docs"));
    // The id holds a space and a slash, to show in the address that both are encoded: "folder
    // 42/x" becomes folder%2042%2Fx.
    gone->snapshot()->setFolderId(QStringLiteral("folder 42/x"));
    user.addFolder(gone);
    // Fills the model from the user's folders, so the index (0, 0) used below exists.
    tab.refresh();

    QStringList logLines;
    {
        // The inner block limits the capture to the opening of the page. The lines are copied out
        // before the capture ends.
        CapturedLines logged;
        QVERIFY(QMetaObject::invokeMethod(&tab, "onDoubleClick", Q_ARG(QModelIndex, model.index(0, 0))));
        // The page opens later than the click, since the sign-in token has to be fetched first.
        QVERIFY(QTest::qWaitFor([&desktop]() { return !desktop.urls.isEmpty(); }, 10000));
        logLines = CapturedLines::all();
    }
    const QUrl page = desktop.urls.first();
    QCOMPARE(page.scheme(), QStringLiteral("https"));
    QCOMPARE(page.path(), QStringLiteral("/en/"));
    QCOMPARE(page.fragment(QUrl::FullyEncoded), QStringLiteral("sync:/folder%2042%2Fx"));
    const QUrlQuery query(page);
    QCOMPARE(query.queryItemValue(QStringLiteral("u")), session.user);
    const QString token = query.queryItemValue(QStringLiteral("has"));
    QVERIFY(token.size() > 8);
    // The token signs its bearer in, so it must not appear in a log line.
    for (const QString& line : logLines)
        QVERIFY2(!line.contains(token), qPrintable(line));
    // The token has to work, not just be present: the page is loaded with nothing but this address
    // and must greet the user.
    QVERIFY(fetch(page).contains("Signed in as anna"));
}

void TestFavourites::followingPageAndEncodedAddress()
{
    Desktop desktop;
    QTableView view;
    TabControllerFollowing tab(&user, client.get(), nullptr, &view, nullptr);
    // A plain local is enough, as the call needs the share just for its owner and name. They
    // become the fragment: owner, underscore, then the name with its space as %20 and "&" as %26.
    SyncFolder share(QString(), QStringLiteral("Favorites://Trip & more"));
    share.setSharingUsername(QStringLiteral("olga"));
    QVERIFY(QMetaObject::invokeMethod(&tab, "onOpenFolder", Q_ARG(SyncFolder*, &share)));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.urls.size(), 1, 10000);
    QCOMPARE(desktop.urls.first().fragment(QUrl::FullyEncoded),
             QStringLiteral("following:/olga_Trip%20%26%20more"));

    // Every value is encoded: nothing in them can add to the query or end it.
    const QUrl url = SignOnLink::pageUrl(QStringLiteral("https://site.example/"),
                                         QStringLiteral("a&b=c #d"), QStringLiteral("t+k/n?"),
                                         SignOnLink::SyncPage, QStringLiteral("ä/#?"));
    // The token's "+" becomes %2B, as many readers of a query take a bare plus for a space. "ä" is
    // encoded as its two UTF-8 bytes, %C3%A4.
    QCOMPARE(url.toEncoded(), QByteArray("https://site.example/en/?u=a%26b%3Dc%20%23d&has=t%2Bk%2Fn%3F"
                                         "#sync:/%C3%A4%2F%23%3F"));
    const QUrlQuery query(url);
    QCOMPARE(query.queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded), QStringLiteral("a&b=c #d"));
    // The token is put together from two pieces. The first 6 bytes are skipped, the next 32 kept,
    // 8 more skipped, and the rest is taken up to the zero byte: 32 times "a", then "rest",
    // without "junk".
    QCOMPARE(SignOnLink::tokenFromAnswer(QByteArray("123456") + QByteArray(32, 'a')
                                         + QByteArray("PADDING!") + QByteArray("rest") + '\0' + "junk"),
             QString(32, QLatin1Char('a')) + QStringLiteral("rest"));
    // After the 6 skipped bytes just 5 are left where 32 are needed, so there is no token rather
    // than a piece of one.
    QCOMPARE(SignOnLink::tokenFromAnswer(QByteArray("123456short")), QString());
    // The site is given without its trailing slash and still gets exactly one. A language passed
    // in replaces "en", and the front page has no fragment.
    QCOMPARE(SignOnLink::pageUrl(QStringLiteral("https://site.example"), QStringLiteral("anna"),
                                 QStringLiteral("tok"), SignOnLink::FrontPage, QString(),
                                 QStringLiteral("de")).toEncoded(),
             QByteArray("https://site.example/de/?u=anna&has=tok"));
}

void TestFavourites::pageWithoutTokenWhenTheTokenFails()
{
    Desktop desktop;
    session.emu.failNext(QStringLiteral("userauth"), 1, 500);
    SignOnLink::open(client.get(), session.user, SignOnLink::SyncPage, QStringLiteral("id1"));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.urls.size(), 1, 10000);
    // Without a token the user name is left out too. The fragment stays, so the right page still
    // opens and the user signs in there.
    QVERIFY(!desktop.urls.first().hasQuery());
    QCOMPARE(desktop.urls.first().fragment(), QStringLiteral("sync:/id1"));

    // No answer at all: the page opens without a token after the time-out,
    // and the window went on meanwhile.
    session.emu.withholdNext(QStringLiteral("userauth"), 1);
    SignOnLink::open(client.get(), session.user, SignOnLink::FollowingPage, QStringLiteral("olga_Trip"), 500);
    // Checked straight after the call: open() has returned although the token request is still
    // unanswered.
    QCOMPARE(desktop.urls.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(desktop.urls.size(), 2, 10000);
    QVERIFY(!desktop.urls.last().hasQuery());
    QCOMPARE(desktop.urls.last().fragment(), QStringLiteral("following:/olga_Trip"));
}

QTEST_MAIN(TestFavourites)
#include "tst_favourites.moc"
