// The follow dialog against the emulated service: following by link and by
// owner and name, passwords and failures, invitations and newly shared
// folders, and the followed share's local folder.

#include "../sharingsupport/sharingfixture.h"

#include "gui/dialogs/followwebsharedialog.h"
#include "gui/dialogs/followwebsharedialog_form.h"
#include "records/localdb/facades/rejectedfavoritedbfacade.h"
#include "gui/dialogs/sharinglinks.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/constants.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

// Drives a FollowWebshareDialog through its own fields and buttons while an emulator plays the
// service, and checks both what the user sees and what the service was sent. A follow goes from
// the link field to the service and back to the done page, where the dialog holds a prepared
// SyncFolder until Yes hands it out with folderAdded. Service answers come through the event loop
// and are awaited with the QTRY macros; steps inside the dialog are checked at once. The emulator
// and the temporary folder last for the whole run, while init() makes a new model and dialog
// before each test or data row.
Q_DECLARE_METATYPE(SyncFolder*)
Q_DECLARE_METATYPE(Utility::Favorite)

class TestFollowDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, and init() and cleanup() around each test
    // function; with a data table, around each of its rows.
    void initTestCase();
    void init();
    void cleanup();

    // First: it counts every share the account follows.
    void newlySharedFolders();
    // Qt Test pairs a slot with the one of the same name ending in _data: the table is filled
    // first, then the test runs once for each row. A renamed test has to take its table along.
    void followByLink_data();
    void followByLink();
    void inputErrors_data();
    void inputErrors();
    void wrongPasswordThenRight();
    void failures_data();
    void failures();
    void staleShareIdIsCleared();
    void closingKeepsTheFollow();
    void singleFileOpensInTheBrowser();
    void newShareOfferedOnce();
    void proposedFolderMade_data();
    void proposedFolderMade();
    void pendingCountText_data();
    void pendingCountText();
    void invitations();
    void invitationStaysThroughTheLookForNewFolders();
    void sameShareReactivatesItsFolder();
    void mergeQuestion();
    void nestedFolderFollowsTheFolderRule();
    void unsafeShareNameAsksForAFolder_data();
    void unsafeShareNameAsksForAFolder();

private:
    // A folder share of olga's; its id.
    QString share(const QString& name, const QString& access = QStringLiteral("read"),
                  const QString& password = QString());
    // Starts a follow the way a user does and returns before the service has answered, so callers
    // wait for a page, a signal or a text.
    void followLink(const QString& link);
    // The index is compared with the dialog's page enumeration cast to int, so a failing
    // comparison prints two numbers.
    int page() const { return dialog->form()->stackedWidget->currentIndex(); }
    // A path below the temporary folder. init() gives that same folder to the dialog as the
    // documents folder, so docs(name) is also the local path the dialog proposes for a share of
    // that name.
    QString docs(const QString& name) const { return disk.path() + QLatin1Char('/') + name; }

    SharingFixture fx;
    User user;
    // The dialog is given a plain pointer to this model, so the model is made before it and
    // released after it.
    std::unique_ptr<FolderModelSync> model;
    std::unique_ptr<FollowWebshareDialog> dialog;
    // Stands in for message boxes, questions, the folder chooser and the browser: it records the
    // calls and gives the scripted answers. The dialog keeps its address; init() assigns a new
    // value to the same object, so the address stays good.
    ScriptedPrompts prompts;
    // Declared after the dialog and so destroyed before it, as is prompts; cleanup() has already
    // released the dialog by then.
    QTemporaryDir disk;
};

// Sets up what lasts for the whole run. A failed check here makes Qt Test skip the test functions.
void TestFollowDialog::initTestCase()
{
    // The signal spies store arguments as QVariant, which works for these types once they are
    // registered. Without that, reading a SyncFolder* or a Favorite back from a spy would give
    // nothing.
    qRegisterMetaType<SyncFolder*>();
    qRegisterMetaType<Utility::Favorite>();
    qRegisterMetaType<QDomElement>();
    // Test mode sends QStandardPaths to separate test locations, away from the settings and data
    // of the user running this. It comes before the fixture starts, so whatever that looks up
    // already gets the test paths.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(disk.isValid());
    QVERIFY(fx.start());
}

// Brings account, model, prompts and dialog to a known start. The order matters: sign-in and
// declining come before the request log is cleared, and the model before the dialog that receives
// it.
void TestFollowDialog::init()
{
    QVERIFY(fx.signIn(user));
    // Shares followed by earlier tests stay followed on the emulator. Declining them here keeps
    // them from being offered again when a later test asks for the list of favourites.
    QVERIFY(fx.declineAllFollowed());
    // From here the request counts start at zero, which lets a test expect an exact number such as
    // 0 or 3 follow requests without subtracting those made by the setup.
    fx.session.emu.clearRequests();
    model.reset(new FolderModelSync(&user));
    model->setDocumentsPath(disk.path());
    // Drops answers and recorded calls of the test before: no chosen folder, no messages, a
    // chooser count of zero.
    prompts = ScriptedPrompts();
    dialog.reset(new FollowWebshareDialog(&user, fx.client.get(), model.get(), nullptr, false));
    dialog->setPrompts(&prompts);
    dialog->setDocumentsPath(disk.path());
}

// Takes the test's objects apart in the reverse order of their use: dialog, folders, model, and
// then the emulator's faults.
void TestFollowDialog::cleanup()
{
    // The dialog goes first because it was given pointers to the user, the model and the prompts.
    dialog.reset();
    // The engine frees the folders it removes; here the test stands in for it.
    for (SyncFolder* listed : user.folders()) {
        // Taken out of the model before the delete, so the model never lists a folder that is
        // already freed. Folders handed to the model by a test are freed here too, so tests must
        // not delete them themselves.
        model->removeFolder(listed);
        delete listed;
    }
    model.reset();
    // A fault that was asked for but not used up would otherwise hit the next test. The connection
    // row of failures(), for example, asks for eight drops.
    fx.session.emu.clearFaults();
}

// The folder and the share get the same name, so a test can build the share's link and its
// expected cloud path from that one name. Callers treat an empty id as a failure to create the
// share.
QString TestFollowDialog::share(const QString& name, const QString& access, const QString& password)
{
    const QString path = QStringLiteral("vmos://Shares/") + name;
    fx.session.emu.makeFolder(fx.owner, path);
    return fx.session.emu.createWebShare(fx.owner, path, name, access, password);
}

// The reset comes before the text is set, so the link goes into a form without leftovers of an
// earlier follow.
void TestFollowDialog::followLink(const QString& link)
{
    dialog->reset(true);
    dialog->form()->txtCopyLink->setText(link);
    dialog->form()->btnNext->click();
}

// ---------------------------------------------------------------------------

void TestFollowDialog::newlySharedFolders()
{
    QuorvelEmulator& emu = fx.session.emu;
    QMap<QString, QString> favourites;
    // The shares are followed directly on the emulator, not through the dialog, as if it had been
    // done on another computer. The map leads from the share's name to the id of the new
    // favourite.
    for (const char* name : {"Fresh", "Declined", "Synced"})
        favourites[QLatin1String(name)] = emu.followWebShare(fx.session.user, share(QLatin1String(name)));
    emu.putFile(fx.owner, QStringLiteral("vmos://Shares/Single.txt"), "one file");
    favourites[QStringLiteral("Single")] = emu.followWebShare(
        fx.session.user, emu.createWebShare(fx.owner, QStringLiteral("vmos://Shares/Single.txt"), QStringLiteral("Single")));
    for (const QString& id : qAsConst(favourites))
        QVERIFY(!id.isEmpty());

    // Three of the four favourites must be passed over, each for another reason: Declined is in
    // the local list of rejected favourites, Synced already has a folder with its favourite id,
    // and Single shares a file and not a folder.
    Utility::Favorite declined;
    declined.id = favourites.value(QStringLiteral("Declined"));
    declined.name = QStringLiteral("Declined");
    QVERIFY(RejectedFavoriteDBFacade::insertRejectedFavorite(declined));
    SyncFolder* synced = new SyncFolder(docs(QStringLiteral("Synced")), QStringLiteral("Favorites://Synced"),
                                        favourites.value(QStringLiteral("Synced")), SyncFolder::ReadFavorite, nullptr);
    // The model puts the folder in the user's list, from which cleanup() later frees it.
    model->addFolder(synced);

    dialog->getAllFavorites(false);
    QTRY_COMPARE(page(), int(FollowWebshareDialog::DonePage));
    QCOMPARE(dialog->form()->lblFavoriteName->text(), QStringLiteral("Fresh"));
    // Fresh is on screen and does not count as waiting. Any of the other three slipping through
    // would make this 1 or more.
    QCOMPARE(dialog->newFavoriteCount(), 0);
    QVERIFY(dialog->syncFolder());
    // The prepared folder is tied to the share by the favourite id, not by the name.
    QCOMPARE(dialog->syncFolder()->favoriteId(), favourites.value(QStringLiteral("Fresh")));

    // No: declined, not offered again by the next look.
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    dialog->form()->btnBack->click();
    QCOMPARE(rejected.count(), 1);
    // Taken before the call, so that one more than this count means the new request has reached
    // the emulator.
    const int lists = fx.count(QStringLiteral("getFavorites"));
    dialog->getAllFavorites(false);
    QTRY_COMPARE(fx.count(QStringLiteral("getFavorites")), lists + 1);
    // The request being counted does not mean that its answer has been handled. The pause gives a
    // wrongly offered share time to bring the dialog back before it is checked to be hidden.
    QTest::qWait(300);
    QVERIFY(dialog->isHidden());
}

void TestFollowDialog::followByLink_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<int>("mode");
    // A read share is synced down only. The other two kinds both sync in two directions and differ
    // here just in the label, so the label has to be checked as well as the mode.
    QTest::newRow("read") << "read" << "WebShare" << int(SyncFolder::DownloadMode);
    QTest::newRow("create") << "create" << "WebShare+" << int(SyncFolder::BidirectionalMode);
    QTest::newRow("update") << "update" << "Collaborate" << int(SyncFolder::BidirectionalMode);
}

void TestFollowDialog::followByLink()
{
    QFETCH(QString, access);
    QFETCH(QString, typeText);
    QFETCH(int, mode);
    const QString name = QStringLiteral("By link ") + access;
    QVERIFY(!share(name, access).isEmpty());
    // The spies have to exist before the follow starts; a signal sent earlier would not be
    // counted.
    QSignalSpy followed(dialog.get(), &FollowWebshareDialog::webshareFollowed);
    QSignalSpy added(dialog.get(), &FollowWebshareDialog::folderAdded);
    // Spaces are written as %20 in the link, so "By link read" becomes By%20link%20read. The
    // checks below expect the decoded name in both the cloud path and the local path.
    followLink(QV_WEBSHARE_ROOT + QStringLiteral("olga/") + QString(name).replace(QLatin1Char(' '), QStringLiteral("%20")));
    QTRY_COMPARE(page(), int(FollowWebshareDialog::DonePage));
    QCOMPARE(followed.count(), 1);
    Ui::FollowWebshareDialog* ui = dialog->form();
    QCOMPARE(ui->lblFavoriteType->text(), typeText);
    QCOMPARE(ui->lblFavSharingUsername->text(), QStringLiteral("olga"));
    // Kept before Yes is clicked, because the dialog gives up its pointer then. The same object
    // must come out of folderAdded, not a copy of it.
    SyncFolder* prepared = dialog->syncFolder();
    QVERIFY(prepared);
    QCOMPARE(int(prepared->folderMode()), mode);
    QCOMPARE(prepared->cloudPath(), QStringLiteral("Favorites://") + name);
    QCOMPARE(prepared->localPath(), docs(name));
    QCOMPARE(ui->txtLocalPath->text(), docs(name));

    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    ui->btnNext->click();
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).value<SyncFolder*>(), prepared);
    // After Yes the folder is in the user's list and the dialog holds none. It has changed hands,
    // and cleanup() frees it from that list.
    QVERIFY(user.folders().contains(prepared));
    QVERIFY(!dialog->syncFolder());
}

void TestFollowDialog::inputErrors_data()
{
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message");
    // The expected text is built from the same root constant as the links, so both follow when the
    // root changes.
    const QString format = QStringLiteral("URL is not correct, should be in format: ") + QV_WEBSHARE_ROOT
        + QStringLiteral("testuser/webshare_name");
    QTest::newRow("other site") << false << "https://elsewhere.example/olga/x" << "" << format;
    QTest::newRow("no share name") << false << QString(QV_WEBSHARE_ROOT + QStringLiteral("olga")) << "" << format;
    // The root already ends in a slash, so adding "/x" leaves an empty part where the owner's name
    // belongs.
    QTest::newRow("no owner") << false << QString(QV_WEBSHARE_ROOT + QStringLiteral("/x")) << "" << format;
    QTest::newRow("manual without name") << true << "olga" << ""
                                         << "Username and/or WebShare name are incorrect!";
}

void TestFollowDialog::inputErrors()
{
    // The column "second" is used by the manual form alone; the link rows leave it empty.
    QFETCH(bool, manual);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    dialog->reset(true);
    Ui::FollowWebshareDialog* ui = dialog->form();
    if (manual) {
        ui->rbManual->click();
        ui->txtUsername->setText(first);
        ui->txtWebshareName->setText(second);
    } else {
        ui->txtCopyLink->setText(first);
    }
    // Enter in the field acts as Next.
    emit (manual ? ui->txtUsername : ui->txtCopyLink)->onEnterPressed();
    // Compared without waiting: the input is checked inside the dialog before any request is made,
    // which the count of zero follow requests below confirms.
    QCOMPARE(ui->lblFailed->text(), message);
    QVERIFY((manual ? ui->grbManualInput : ui->grbCopyLink)->styleSheet().contains(QStringLiteral("red")));
    QCOMPARE(fx.count(QStringLiteral("followWebshare")), 0);
}

void TestFollowDialog::wrongPasswordThenRight()
{
    QVERIFY(!share(QStringLiteral("Secret"), QStringLiteral("read"), QStringLiteral("pw1")).isEmpty());
    dialog->reset(true);
    Ui::FollowWebshareDialog* ui = dialog->form();
    ui->rbManual->click();
    ui->txtUsername->setText(QStringLiteral("olga"));
    ui->txtWebshareName->setText(QStringLiteral("Secret"));
    // The link shown under the manual fields follows the typed text, before Next is clicked.
    QCOMPARE(ui->lblManualUrl->text(), QV_WEBSHARE_ROOT + QStringLiteral("olga/Secret"));
    ui->btnNext->click();
    QTRY_COMPARE(page(), int(FollowWebshareDialog::PasswordPage));
    // The first visit to the password page is a question and not a failure, so no error text may
    // show yet. It appears after a password has been refused.
    QVERIFY(ui->lblPasswordFailed->text().isEmpty());
    QCOMPARE(ui->txtPassword->echoMode(), QLineEdit::Password);
    ui->txtPassword->setText(QStringLiteral("wrong"));
    ui->btnNext->click();
    QTRY_COMPARE(ui->lblPasswordFailed->text(), QStringLiteral("Wrong Password, please try again..."));
    QCOMPARE(page(), int(FollowWebshareDialog::PasswordPage));
    ui->txtPassword->setText(QStringLiteral("pw1"));
    ui->btnNext->click();
    QTRY_COMPARE(page(), int(FollowWebshareDialog::DonePage));
    // One request without a password, one with the wrong one and one with the right one: 1 + 1 + 1
    // = 3. More would mean that the dialog repeats a refused attempt by itself.
    QCOMPARE(fx.count(QStringLiteral("followWebshare")), 3);
}

void TestFollowDialog::failures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    // An already followed share that this computer does not sync is offered.
    QTest::addColumn<bool>("offered");
    // For "none" no share is created at all, so the service has nothing of that name to follow.
    QTest::newRow("not found") << "none" << "The WebShare you requested do not exist" << false;
    QTest::newRow("server error") << "fail" << "Couldn't follow WebShare, please check your input and try again" << false;
    QTest::newRow("connection") << "drop" << "having problem connecting to service, please try again..." << false;
    QTest::newRow("already followed") << "followed" << "You are already following that WebShare" << true;
}

void TestFollowDialog::failures()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(bool, offered);
    // The row's tag is part of the name, for example "Failing server error", so a row never meets
    // a share left on the emulator by another row.
    const QString name = QStringLiteral("Failing ") + QLatin1String(QTest::currentDataTag());
    QuorvelEmulator& emu = fx.session.emu;
    if (fault != QLatin1String("none"))
        QVERIFY(!share(name).isEmpty());
    if (fault == QLatin1String("fail"))
        emu.failNext(QStringLiteral("followWebshare"), 1, 500);
    else if (fault == QLatin1String("drop"))
        emu.dropNext(QStringLiteral("followWebshare"), 8);
    else if (fault == QLatin1String("followed"))
        QVERIFY(!emu.followWebShare(fx.session.user, emu.createWebShare(fx.owner, QStringLiteral("vmos://Shares/") + name,
                                                                         name + QStringLiteral(" 2"))).isEmpty());
    // In the "followed" row a second share with " 2" at the end of its name is made on the same
    // folder and followed on the emulator beforehand. The link must then name that one.
    const QString shareName = fault == QLatin1String("followed") ? name + QStringLiteral(" 2") : name;
    followLink(QV_WEBSHARE_ROOT + QStringLiteral("olga/") + SharingLinks::encode(shareName));
    // Twenty seconds instead of the macro's usual five, since the connection row has its message
    // only after dropped requests.
    QTRY_COMPARE_WITH_TIMEOUT(dialog->form()->lblFailed->text(), message, 20000);
    QVERIFY(!dialog->followRunning());
    // An already followed share shows its message first and then moves on to the done page, hence
    // another wait. The other failures stay on the input page with Next enabled, so that the user
    // can try again.
    if (offered) {
        QTRY_COMPARE(page(), int(FollowWebshareDialog::DonePage));
        QCOMPARE(dialog->form()->lblFavoriteName->text(), shareName);
    } else {
        QCOMPARE(page(), int(FollowWebshareDialog::InputPage));
        QVERIFY(dialog->form()->btnNext->isEnabled());
    }
}

void TestFollowDialog::staleShareIdIsCleared()
{
    // Two shares are needed: the first is followed by its id, the second by owner and name. If the
    // dialog kept the id from the first, the second request would name the wrong share.
    const QString firstId = share(QStringLiteral("By id"));
    QVERIFY(!share(QStringLiteral("By name")).isEmpty());
    // The form owner/ws/id names a share by its id instead of its name.
    followLink(QV_WEBSHARE_ROOT + QStringLiteral("olga/ws/") + firstId);
    QTRY_COMPARE(page(), int(FollowWebshareDialog::DonePage));
    QVERIFY(fx.lastBody(QStringLiteral("followWebshare")).contains(firstId.toUtf8()));

    dialog->reset(true);
    Ui::FollowWebshareDialog* ui = dialog->form();
    ui->rbManual->click();
    ui->txtUsername->setText(QStringLiteral("olga"));
    ui->txtWebshareName->setText(QStringLiteral("By name"));
    ui->btnNext->click();
    QTRY_COMPARE(page(), int(FollowWebshareDialog::DonePage));
    const QByteArray body = fx.lastBody(QStringLiteral("followWebshare"));
    // The request body is printed when the check fails, which shows at once whether the old id was
    // sent along.
    QVERIFY2(!body.contains(firstId.toUtf8()), body.constData());
    QCOMPARE(ui->lblFavoriteName->text(), QStringLiteral("By name"));
}

void TestFollowDialog::closingKeepsTheFollow()
{
    QVERIFY(!share(QStringLiteral("Slow")).isEmpty());
    // Holding the answer back for 1.5 seconds leaves time to close the window while the follow is
    // still running.
    fx.session.emu.delayNext(QStringLiteral("followWebshare"), 1, 1500);
    followLink(QV_WEBSHARE_ROOT + QStringLiteral("olga/Slow"));
    QTRY_VERIFY(dialog->followRunning());
    // Next is disabled during a follow, so a second click cannot start another one.
    QVERIFY(!dialog->form()->btnNext->isEnabled());
    // Closing the window is no "Cancel": the follow goes on, and its answer
    // brings the dialog back on the page that offers the share's folder.
    dialog->reject();
    QVERIFY(dialog->isHidden());
    QVERIFY(dialog->followRunning());
    // The wait has to cover the rest of the delayed answer as well as the handling of it.
    QTRY_COMPARE_WITH_TIMEOUT(page(), int(FollowWebshareDialog::DonePage), 10000);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->followRunning());
    QVERIFY(dialog->syncFolder());
    QCOMPARE(dialog->form()->lblFavoriteName->text(), QStringLiteral("Slow"));
}

void TestFollowDialog::singleFileOpensInTheBrowser()
{
    QuorvelEmulator& emu = fx.session.emu;
    emu.putFile(fx.owner, QStringLiteral("vmos://Shares/Paper.txt"), "one file");
    QVERIFY(!emu.createWebShare(fx.owner, QStringLiteral("vmos://Shares/Paper.txt"), QStringLiteral("Paper")).isEmpty());
    // All three spies are needed to tell the outcomes apart: the share counts as followed, no
    // folder is added, and the dialog closes as rejected, not accepted.
    QSignalSpy followed(dialog.get(), &FollowWebshareDialog::webshareFollowed);
    QSignalSpy added(dialog.get(), &FollowWebshareDialog::folderAdded);
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    followLink(QV_WEBSHARE_ROOT + QStringLiteral("olga/Paper"));
    QTRY_COMPARE(followed.count(), 1);
    // A single file has no folder to sync: its page opens in the browser and
    // the dialog closes, nothing else waiting.
    QCOMPARE(prompts.opened, QList<QUrl>{QUrl(dialog->webShareLink())});
    QVERIFY(dialog->webShareLink().endsWith(QStringLiteral("olga/Paper")));
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(added.count(), 0);
    QVERIFY(!dialog->syncFolder());
    // The favourite's id is taken from the signal, since the dialog holds no prepared folder to
    // read it from.
    const QString favourite = followed.at(0).at(0).value<Utility::Favorite>().id;
    // The favourite must have landed in the local list of rejected ones; that list is what keeps
    // later looks from offering it.
    bool declined = false;
    for (const Utility::Favorite& listed : RejectedFavoriteDBFacade::getRejectedFavorites())
        declined = declined || listed.id == favourite;
    QVERIFY(declined); // never offered as a folder to sync
}

void TestFollowDialog::newShareOfferedOnce()
{
    QuorvelEmulator& emu = fx.session.emu;
    for (const char* name : {"Early", "Late"})
        QVERIFY(!emu.followWebShare(fx.session.user, share(QLatin1String(name))).isEmpty());
    dialog->getAllFavorites(false);
    QTRY_COMPARE(page(), int(FollowWebshareDialog::DonePage));
    // The test does not rely on which of the two shares comes first. It notes the name and later
    // asks just for a different one.
    const QString first = dialog->form()->lblFavoriteName->text();
    // Two new shares: one on screen, one waiting. The count covers the waiting one.
    QCOMPARE(dialog->newFavoriteCount(), 1);
    // Later lists (a tab switch, a follow) name the same shares again: the
    // one on screen and the one waiting are not queued a second time.
    for (int list = 0; list < 2; ++list) {
        const int lists = fx.count(QStringLiteral("getFavorites"));
        dialog->getAllFavorites(false);
        QTRY_COMPARE(fx.count(QStringLiteral("getFavorites")), lists + 1);
        // Waits for the answer to be handled too, not just for the request, so that the two rounds
        // do not overlap and the count below is final.
        QTRY_VERIFY(!dialog->favoritesRunning());
    }
    QCOMPARE(dialog->newFavoriteCount(), 1);
    // No for the first, No for the second, and nothing more is offered.
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    dialog->form()->btnBack->click();
    // The first No moves on to the waiting share without closing the dialog. The second finds
    // nothing waiting and closes it, so rejected is sent once for two clicks.
    QVERIFY(dialog->form()->lblFavoriteName->text() != first);
    QCOMPARE(dialog->newFavoriteCount(), 0);
    dialog->form()->btnBack->click();
    QCOMPARE(rejected.count(), 1);
}

void TestFollowDialog::proposedFolderMade_data()
{
    QTest::addColumn<QString>("documents"); // below the test's folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("made");
    // Neither Missing nor Documents exists, so the proposed folder needs two parents made as well.
    QTest::newRow("documents folder missing") << "Missing/Documents" << "Made here" << true;
    // Here Documents is an ordinary file, so no folder can be made below it, whatever the
    // permissions of the user running the test.
    QTest::newRow("documents folder is a file") << "Blocked/Documents" << "Not made" << false;
}

void TestFollowDialog::proposedFolderMade()
{
    QFETCH(QString, documents);
    QFETCH(QString, name);
    QFETCH(bool, made);
    QVERIFY(!share(name).isEmpty());
    // Both rows make the blocking file, but just the second uses a path through it. Opening it for
    // writing is enough to create it empty.
    QVERIFY(QDir().mkpath(docs(QStringLiteral("Blocked"))));
    QFile blocker(docs(QStringLiteral("Blocked/Documents")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Replaces the documents folder set by init(), and must come before the follow, because the
    // proposed path is made from it.
    dialog->setDocumentsPath(docs(documents));
    QSignalSpy added(dialog.get(), &FollowWebshareDialog::folderAdded);
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    followLink(QV_WEBSHARE_ROOT + QStringLiteral("olga/") + QString(name).replace(QLatin1Char(' '), QStringLiteral("%20")));
    QTRY_COMPARE(page(), int(FollowWebshareDialog::DonePage));
    // For the first row this ends in Missing/Documents/Made here.
    const QString proposed = docs(documents) + QLatin1Char('/') + name;
    QCOMPARE(dialog->form()->txtLocalPath->text(), proposed);
    dialog->form()->btnNext->click();
    if (made) {
        // Yes makes the proposed folder, parents included.
        QVERIFY(QFileInfo(proposed).isDir());
        QCOMPARE(added.count(), 1);
        QCOMPARE(accepted.count(), 1);
        QVERIFY(prompts.messages.isEmpty());
    } else {
        // Or the user is told, and stays on the page to choose another.
        QVERIFY(!QFileInfo::exists(proposed));
        // Nothing may be handed out when the folder could not be made; the dialog keeps its
        // prepared folder, so the user can go on from the same page.
        QCOMPARE(added.count(), 0);
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(prompts.messages.size(), 1);
        QVERIFY(prompts.messages.first().contains(proposed));
        QCOMPARE(page(), int(FollowWebshareDialog::DonePage));
        QVERIFY(dialog->syncFolder());
    }
}

void TestFollowDialog::pendingCountText_data()
{
    QTest::addColumn<int>("invites");
    QTest::addColumn<int>("folders");
    QTest::addColumn<QString>("text");
    // A single item gives an empty text. From two items on, the text names just the kinds that are
    // there: 0 and 2 mention the followed shares alone, 1 and 1 mention both in the singular.
    QTest::newRow("one invitation") << 1 << 0 << "";
    QTest::newRow("one folder") << 0 << 1 << "";
    QTest::newRow("two and three") << 2 << 3 << "You have received 2 new shares and you are following 3 new shares";
    QTest::newRow("one and one") << 1 << 1 << "You have received 1 new share and you are following 1 new share.";
    QTest::newRow("two folders") << 0 << 2 << "You are following 2 new shares.";
    QTest::newRow("two invitations") << 2 << 0 << "You have received 2 new shares";
}

void TestFollowDialog::pendingCountText()
{
    QFETCH(int, invites);
    QFETCH(int, folders);
    QFETCH(QString, text);
    // Called on the class without a dialog: the text depends on nothing but the two counts.
    QCOMPARE(FollowWebshareDialog::pendingCountText(invites, folders), text);
}

void TestFollowDialog::invitations()
{
    const QString firstId = share(QStringLiteral("Invited one"));
    const QString secondId = share(QStringLiteral("Invited two"), QStringLiteral("create"), QStringLiteral("pw2"));
    // Just the first invitation is really sent on the emulator. The dialog gets both as hand-made
    // structures, so the test need not wait for them to arrive.
    QVERIFY(fx.session.emu.inviteToWebShare(fx.owner, firstId, fx.session.user, QStringLiteral("hi")));
    Utility::WebShareInvite first;
    first.webShare.sharingUser.userName = QStringLiteral("olga");
    // Markup in a name must be shown as typed. The label is therefore expected in plain text
    // format, with the tags still in its text.
    first.webShare.sharingUser.firstName = QStringLiteral("<b>Olga</b>");
    first.webShare.sharingUser.lastName = QStringLiteral("Lund");
    first.webShare.name = QStringLiteral("Invited one");
    first.webShare.id = firstId;
    first.webShare.access = QStringLiteral("read");
    // The message is shown as rich text, so here the opposite holds: its markup must be escaped,
    // and the line break turned into a br tag.
    first.message = QStringLiteral("Line one\nLine <i>two</i>");
    // The copy keeps the access "read", although the second share was created with "create". That
    // difference matters at the end of the test.
    Utility::WebShareInvite second = first;
    second.webShare.name = QStringLiteral("Invited two");
    second.webShare.id = secondId;
    second.webShare.password = QStringLiteral("pw2");
    second.message.clear();

    dialog->newInvite(first);
    Ui::FollowWebshareDialog* ui = dialog->form();
    QCOMPARE(page(), int(FollowWebshareDialog::InvitePage));
    QCOMPARE(ui->lblFromUser->textFormat(), Qt::PlainText);
    QCOMPARE(ui->lblFromUser->text(), QStringLiteral("From <b>Olga</b> Lund:"));
    QCOMPARE(ui->lblInviteMessage->text(), QStringLiteral("&quot;Line one<br>Line &lt;i&gt;two&lt;/i&gt;&quot;"));
    // isHidden() asks whether the label itself was hidden, whatever the state of the window around
    // it. That makes it fit for both the shown and the hidden case.
    QVERIFY(ui->lblDescPassword->isHidden());
    QCOMPARE(ui->lblOpenWeb->text(), QStringLiteral("<a href=\"") + QV_WEBSHARE_ROOT
                                         + QStringLiteral("olga/Invited%20one\">Click here to view this WebShare</a>"));

    dialog->newInvite(second);
    // The second invitation waits; the one on screen must not change under the user's hands.
    QCOMPARE(dialog->pendingInviteCount(), 1);
    QCOMPARE(ui->lblFromUser->text(), QStringLiteral("From <b>Olga</b> Lund:"));

    // Reject the first: its life-stream entry goes and the second shows.
    ui->btnBack->click();
    QCOMPARE(dialog->pendingInviteCount(), 0);
    QCOMPARE(dialog->share().name, QStringLiteral("Invited two"));
    // An empty message is replaced by a standard sentence instead of showing an empty pair of
    // quotes.
    QCOMPARE(ui->lblInviteMessage->text(), QStringLiteral("I'd like to share something with you"));
    QVERIFY(!ui->lblDescPassword->isHidden());
    // The invitation's password is shown in some other form, never as it is.
    QVERIFY(ui->lblInvitePassword->text() != QStringLiteral("pw2"));
    QTRY_COMPARE(fx.count(QStringLiteral("deleteLifeStream")), 1);

    // Follow the second: the invitation's password goes with the follow.
    ui->btnNext->click();
    // The done page is reached without the password page in between, since the password went along
    // with the first request.
    QTRY_COMPARE(page(), int(FollowWebshareDialog::DonePage));
    QVERIFY(fx.lastBody(QStringLiteral("followWebshare")).contains("pw2"));
    // The invitation said "read", so this label can only come from the service's answer to the
    // follow.
    QCOMPARE(ui->lblFavoriteType->text(), QStringLiteral("WebShare+"));
}

// At sign-in the invitations may come before the look for newly shared
// folders: that look hides an empty dialog, never one holding invitations.
void TestFollowDialog::invitationStaysThroughTheLookForNewFolders()
{
    const QString shareId = share(QStringLiteral("Invited early"));
    QVERIFY(fx.session.emu.inviteToWebShare(fx.owner, shareId, fx.session.user, QStringLiteral("hi")));
    Utility::WebShareInvite invite;
    invite.webShare.sharingUser.userName = QStringLiteral("olga");
    invite.webShare.name = QStringLiteral("Invited early");
    invite.webShare.id = shareId;
    invite.webShare.access = QStringLiteral("read");
    dialog->newInvite(invite);
    QVERIFY(dialog->isVisible());

    const int lists = fx.count(QStringLiteral("getFavorites"));
    dialog->getAllFavorites(false);
    // Checked right after the call, before any answer, and again after the answer below: the
    // dialog must not be hidden at either moment.
    QVERIFY(dialog->isVisible());
    QTRY_COMPARE(fx.count(QStringLiteral("getFavorites")), lists + 1);
    QTest::qWait(300);
    QVERIFY(dialog->isVisible());
    QCOMPARE(page(), int(FollowWebshareDialog::InvitePage));
    QCOMPARE(dialog->share().name, QStringLiteral("Invited early"));
}

void TestFollowDialog::sameShareReactivatesItsFolder()
{
    const QString shareId = share(QStringLiteral("Again"));
    // What this folder shares with the new follow is the cloud path. Its favourite id is an old
    // one, its local folder is a different one, and the test sets no share id on it.
    SyncFolder* existing = new SyncFolder(docs(QStringLiteral("Again old")), QStringLiteral("Favorites://Again"),
                                          QStringLiteral("old favourite"), SyncFolder::ReadFavorite, nullptr);
    existing->setInactivated(true);
    model->addFolder(existing);
    const int folders = user.folders().size();
    QSignalSpy added(dialog.get(), &FollowWebshareDialog::folderAdded);
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    followLink(QV_WEBSHARE_ROOT + QStringLiteral("olga/Again"));
    QTRY_COMPARE(page(), int(FollowWebshareDialog::DonePage));
    dialog->form()->btnNext->click();
    QTRY_COMPARE(accepted.count(), 1);
    // The old entry is used again, so the number of folders stays the same.
    QCOMPARE(user.folders().size(), folders);
    // The folder of the share is handed to the window to be started again.
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).value<SyncFolder*>(), existing);
    QVERIFY(!existing->isInactivated());
    // The reactivated folder takes over the data of the new follow: the proposed local path in
    // place of "Again old", the new favourite id and the share's id.
    QCOMPARE(existing->localPath(), docs(QStringLiteral("Again")));
    QVERIFY(existing->favoriteId() != QStringLiteral("old favourite"));
    QCOMPARE(existing->webShareId(), shareId);
    // No second folder for the window to add.
    QVERIFY(!dialog->syncFolder());
}

void TestFollowDialog::mergeQuestion()
{
    QVERIFY(!share(QStringLiteral("Merge")).isEmpty());
    // The proposed folder already exists and holds a file, which is what makes the dialog ask
    // before it mixes the two contents.
    QVERIFY(QDir().mkpath(docs(QStringLiteral("Merge"))));
    QFile file(docs(QStringLiteral("Merge/mine.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    followLink(QV_WEBSHARE_ROOT + QStringLiteral("olga/Merge"));
    QTRY_COMPARE(page(), int(FollowWebshareDialog::DonePage));
    // No to merging leads to the folder chooser. The script has no chosen folder, as if the
    // chooser had been cancelled, so the dialog stays where it is with its prepared folder.
    prompts.questionAnswer = false;
    dialog->form()->btnNext->click();
    QCOMPARE(prompts.questions.size(), 1);
    QVERIFY(prompts.questions.first().contains(docs(QStringLiteral("Merge"))));
    QCOMPARE(prompts.chooserCalls, 1);
    QCOMPARE(page(), int(FollowWebshareDialog::DonePage));
    QVERIFY(dialog->syncFolder());

    // The same click with the other answer now goes through, so the refusal before has left
    // nothing behind that blocks it.
    prompts.questionAnswer = true;
    QSignalSpy added(dialog.get(), &FollowWebshareDialog::folderAdded);
    dialog->form()->btnNext->click();
    QCOMPARE(added.count(), 1);
}

void TestFollowDialog::nestedFolderFollowsTheFolderRule()
{
    QVERIFY(!share(QStringLiteral("Inner")).isEmpty());
    // Already followed and synced to Outer; the new share is then pointed at a folder inside it.
    SyncFolder* outer = new SyncFolder(docs(QStringLiteral("Outer")), QStringLiteral("Favorites://Outer"),
                                       QStringLiteral("outer favourite"), SyncFolder::ReadFavorite, nullptr);
    model->addFolder(outer);
    followLink(QV_WEBSHARE_ROOT + QStringLiteral("olga/Inner"));
    QTRY_COMPARE(page(), int(FollowWebshareDialog::DonePage));
    // The scripted chooser returns this path when Browse is clicked, and the dialog copies it into
    // the path field.
    prompts.chosenFolder = docs(QStringLiteral("Outer/Inner"));
    dialog->form()->btnBrowseLocal->click();
    QCOMPARE(dialog->form()->txtLocalPath->text(), prompts.chosenFolder);
    // Inside another followed share: the user is asked; Cancel keeps both apart.
    QSignalSpy added(dialog.get(), &FollowWebshareDialog::folderAdded);
    dialog->form()->btnNext->click();
    QCOMPARE(prompts.messages.size(), 1);
    // The message was answered with the script's default, so no folder is added and the outer one
    // stays listed.
    QCOMPARE(added.count(), 0);
    QCOMPARE(page(), int(FollowWebshareDialog::DonePage));
    QVERIFY(user.folders().contains(outer));
    // A folder beside it with a name that only begins the same is no nesting.
    prompts.chosenFolder = docs(QStringLiteral("Outer2"));
    dialog->form()->btnBrowseLocal->click();
    dialog->form()->btnNext->click();
    QCOMPARE(added.count(), 1);
    // Still the one message from before. Outer2 starts with the same letters as Outer, so
    // comparing the paths as plain text would have asked a second time.
    QCOMPARE(prompts.messages.size(), 1);
}

void TestFollowDialog::unsafeShareNameAsksForAFolder_data()
{
    QTest::addColumn<QString>("name");
    // Put behind the documents folder, ".." would name its parent, and a/../../b would end up
    // beside it. A blank name gives no usable folder name either.
    QTest::newRow("parent") << "..";
    QTest::newRow("two parts") << "a/../../b";
    QTest::newRow("blank") << " ";
}

void TestFollowDialog::unsafeShareNameAsksForAFolder()
{
    QFETCH(QString, name);
    // The service's answer is built by hand and passed straight to the dialog's handler, so the
    // name reaches it exactly as written and the done page is there without waiting.
    QDomDocument document;
    QDomElement favourite = document.createElement(QStringLiteral("favorite"));
    favourite.setAttribute(QStringLiteral("id"), QStringLiteral("hostile favourite"));
    favourite.setAttribute(QStringLiteral("name"), name);
    favourite.setAttribute(QStringLiteral("folder_id"), QStringLiteral("77"));
    favourite.setAttribute(QStringLiteral("access"), QStringLiteral("read"));
    favourite.setAttribute(QStringLiteral("sharingUserName"), QStringLiteral("olga"));
    document.appendChild(favourite);
    dialog->onFollowWebshareSuccess(favourite);
    QCOMPARE(page(), int(FollowWebshareDialog::DonePage));
    // No path is proposed for such a name, neither in the field nor in the prepared folder. The
    // share is still offered; just the place is left to the user.
    QVERIFY(dialog->form()->txtLocalPath->text().isEmpty());
    QVERIFY(dialog->syncFolder()->localPath().isEmpty());

    // Yes without a folder: the user is asked to choose one.
    QSignalSpy added(dialog.get(), &FollowWebshareDialog::folderAdded);
    dialog->form()->btnNext->click();
    QCOMPARE(prompts.chooserCalls, 1);
    QCOMPARE(added.count(), 0);
    // The first Yes opened the chooser without a result. With a folder in the script the second
    // Yes can finish, and the added folder has to carry exactly the chosen path.
    prompts.chosenFolder = docs(QStringLiteral("Chosen ") + QLatin1String(QTest::currentDataTag()));
    dialog->form()->btnNext->click();
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).value<SyncFolder*>()->localPath(), prompts.chosenFolder);
}

// Written out instead of using QTEST_MAIN, because the platform has to be settled before the
// application object exists.
int main(int argc, char** argv)
{
    // Without a choice in the environment the test runs offscreen and needs no display. A platform
    // set by the caller is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Made after the application and so destroyed before it, as widgets need a living
    // QApplication.
    TestFollowDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_followdialog.moc"
