// The share dialog against the emulated service: finding an existing
// share, making a new one (names, kinds, passwords), uploading local items
// first, invitations and the outside links.

#include "../sharingsupport/sharingfixture.h"

#include "engine/drop/syncmodeldrop.h"
#include "cloud/cloudwebshare.h"
#include "gui/dialogs/sharedialog.h"
#include "gui/dialogs/sharedialog_form.h"
#include "gui/dialogs/sharinglinks.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/constants.h"
#include "gui/widgets/clickablelineedit.h"
#include "gui/widgets/inviteinput/tagnamewidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QUrlQuery>
#include <QClipboard>
#include <QScrollArea>
#include <QtTest>

// Drives a ShareDialog through its own form widgets against an emulated service, and checks the
// page it shows, the share it holds and the requests the service received. Before each test init()
// builds a new model and dialog around the one fixture, user and temporary folder that last for
// the whole run, and cleanup() takes them down again. Most tests go through openOnCloudFolder() or
// shareCloudFolder(), which bring the dialog to a known page, and then wait in the event loop for
// replies. Faults and delays are set on the emulator before the step that is to meet them. The
// metatype lets a signal spy's recorded argument be read back as a SyncFolder pointer.
Q_DECLARE_METATYPE(SyncFolder*)

class TestShareDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void existingShareIsFoundByIds();
    void uniqueNameAgainstListedShares();
    void passwordRuleByKind_data();
    void passwordRuleByKind();
    void symbolicLinkIsRefused();
    void failedListIsNotNoShare();
    void creationFailureShowsOnThePage();
    void localFileIsUploadedThenShared();
    void localFolderIsUploadedSharedOnceAndSynced();
    void folderInsideSyncFolder_data();
    void folderInsideSyncFolder();
    void invitations();
    void invitationFailureKeepsTheDialog();
    void sendWaitsForTheSearch();
    void messageTakesTheClickAfterARecipient();
    void recipientsAreClearedForANewItem();
    void links_data();
    void links();
    void outsidePostsEncodeEveryValue();

private:
    // A dialog on a sync folder of the cloud folder at path, on its share page or link page.
    ShareDialog* openOnCloudFolder(const QString& path);
    // The same, shared: the dialog shows the new share's link page; null on failure.
    Ui::sharedialog* shareCloudFolder(const QString& path);
    void addRecipient(ShareDialog& dialog, const QString& text);
    QString local(const QString& name) const { return disk.path() + QLatin1Char('/') + name; }

    SharingFixture fx;
    User user;
    std::unique_ptr<FolderModelSync> model;
    std::unique_ptr<ShareDialog> dialog;
    // The folder made by openOnCloudFolder(). cleanup() frees it here and deletes the folders
    // listed by the user separately, so one object must not be in both places.
    std::unique_ptr<SyncFolder> folder;
    // The dialog keeps working with this object's address, so init() assigns a fresh value to it
    // and does not replace the object.
    ScriptedPrompts prompts;
    // Lasts for the whole run, so what one test writes is still there for the next; the tests use
    // different names or, as with mkpath, accept a folder that exists.
    QTemporaryDir disk;
};

// Runs once. Test mode is switched on before the fixture starts, so standard paths looked up from
// then on are Qt's test locations and not the user's own.
void TestShareDialog::initTestCase()
{
    qRegisterMetaType<SyncFolder*>();
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(disk.isValid());
    QVERIFY(fx.start());
}

// Runs before each test and each data row. The requests are cleared after the sign-in, so the
// counts the tests compare start at zero; the dialog comes after the model because it is given the
// model's pointer.
void TestShareDialog::init()
{
    QVERIFY(fx.signIn(user));
    fx.session.emu.clearRequests();
    model.reset(new FolderModelSync(&user));
    model->setDocumentsPath(disk.path());
    prompts = ScriptedPrompts();
    dialog.reset(new ShareDialog(fx.client.get(), &user, model.get(), nullptr, false));
    dialog->setPrompts(&prompts);
}

// Runs after a failed test too. The dialog goes first, as it was given pointers to the folder and
// the model; the model goes after the listed folders, which are removed through it. Clearing the
// faults keeps a failure or delay that was not used up from hitting the next test.
void TestShareDialog::cleanup()
{
    dialog.reset();
    folder.reset();
    // The engine frees the folders it removes; here the test stands in for it.
    for (SyncFolder* listed : user.folders()) {
        // Removed while the object still exists, since the model is handed the pointer; the delete
        // comes after.
        model->removeFolder(listed);
        delete listed;
    }
    model.reset();
    fx.session.emu.clearFaults();
}

// Makes the cloud folder and writes its id straight into the sync folder's snapshot, so no sync
// has to run first. It returns without waiting for the dialog's search: the caller waits for the
// page it expects. A second call in one test would free the folder the dialog was given by the
// first.
ShareDialog* TestShareDialog::openOnCloudFolder(const QString& path)
{
    const QString id = fx.session.emu.makeFolder(fx.session.user, path);
    folder.reset(new SyncFolder(local(QStringLiteral("unused")), path));
    folder->snapshot()->setFolderId(id);
    dialog->shareSyncFolder(folder.get());
    return dialog.get();
}

// Takes the dialog from the share page to a finished share; a share id that is no longer empty is
// the sign that the service has made it. It returns null after a 10 s wait instead of using
// QVERIFY, which cannot return a value, so each caller checks the result itself.
Ui::sharedialog* TestShareDialog::shareCloudFolder(const QString& path)
{
    Ui::sharedialog* ui = openOnCloudFolder(path)->form();
    if (!QTest::qWaitFor([ui]() { return ui->stackedWidget->currentIndex() == ShareDialog::SharePage; }, 10000))
        return nullptr;
    ui->btnNext->click();
    if (!QTest::qWaitFor([this]() { return !dialog->share()->id().isEmpty(); }, 10000))
        return nullptr;
    return ui;
}

// Types one recipient and ends it with a space; the entry becoming empty shows that the text was
// taken. A check that fails here leaves only this helper, and the calling test goes on with its
// next line.
void TestShareDialog::addRecipient(ShareDialog& shareDialog, const QString& text)
{
    QVERIFY(shareDialog.recipientEntry());
    shareDialog.recipientEntry()->setText(text);
    QTest::keyClick(shareDialog.recipientEntry(), Qt::Key_Space);
    QTRY_VERIFY(shareDialog.recipientEntry()->text().isEmpty());
}

// ---------------------------------------------------------------------------

void TestShareDialog::existingShareIsFoundByIds()
{
    Ui::sharedialog* ui = openOnCloudFolder(QStringLiteral("vmos://Documents/Holiday"))->form();
    // The enumerator is cast because QCOMPARE wants both sides to have the same type, and
    // currentIndex() is an int.
    QTRY_COMPARE(ui->stackedWidget->currentIndex(), int(ShareDialog::SharePage));
    QVERIFY(ui->btnNext->isEnabled());
    ui->btnNext->click();
    QTRY_COMPARE(ui->stackedWidget->currentIndex(), int(ShareDialog::GetLinkPage));
    QTRY_VERIFY(!dialog->share()->id().isEmpty());
    const QString id = dialog->share()->id();
    QCOMPARE(fx.count(QStringLiteral("createWebshare")), 1);
    QCOMPARE(dialog->shareLink(), QV_WEBSHARE_ROOT + QStringLiteral("anna/Holiday"));

    // The same folder again: the listed share, no second one.
    ShareDialog again(fx.client.get(), &user, model.get(), nullptr, false);
    // A separate dialog, so nothing the first one holds can supply the id. It has to reach the
    // link page by itself, with no press on Next, and the creation count stays at 1.
    again.shareSyncFolder(folder.get());
    QTRY_COMPARE(again.form()->stackedWidget->currentIndex(), int(ShareDialog::GetLinkPage));
    QCOMPARE(again.share()->id(), id);
    QCOMPARE(again.share()->userName(), QStringLiteral("anna"));
    QCOMPARE(fx.count(QStringLiteral("createWebshare")), 1);
}

// Names clash without regard to case, and the suffix is added to the name last tried. PHOTOS meets
// the listed Photos and becomes PHOTOS_1, which meets photos_1 and becomes PHOTOS_1_1.
void TestShareDialog::uniqueNameAgainstListedShares()
{
    QuorvelEmulator& emu = fx.session.emu;
    for (const char* name : {"Photos", "photos_1"}) {
        // The listed shares are on folders of their own, "Listed Photos" and "Listed photos_1", so
        // only their names can clash with the new share; its folder is not shared yet.
        const QString path = QStringLiteral("vmos://Documents/Listed ") + QLatin1String(name);
        emu.makeFolder(fx.session.user, path);
        QVERIFY(!emu.createWebShare(fx.session.user, path, QLatin1String(name)).isEmpty());
    }
    Ui::sharedialog* ui = shareCloudFolder(QStringLiteral("vmos://Documents/PHOTOS"));
    QVERIFY(ui);
    QCOMPARE(dialog->share()->name(), QStringLiteral("PHOTOS_1_1"));
    QVERIFY(fx.lastBody(QStringLiteral("createWebshare")).contains("PHOTOS_1_1"));
}

// "kind" is the object name of the button to press, "allowed" whether Next is enabled afterwards,
// and "access" the word the request must carry. Only the plain webshare may go without a password.
void TestShareDialog::passwordRuleByKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("access");
    QTest::newRow("webshare without password") << "btnWebshare" << "" << true << "read";
    QTest::newRow("webshare+ without password") << "btnWebsharePlus" << "" << false << "create";
    QTest::newRow("webshare+ with password") << "btnWebsharePlus" << "pw" << true << "create";
    QTest::newRow("collaboration without password") << "btnCollaboration" << "" << false << "update";
    QTest::newRow("collaboration with password") << "btnCollaboration" << "pw" << true << "update";
}

void TestShareDialog::passwordRuleByKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, password);
    QFETCH(bool, allowed);
    QFETCH(QString, access);
    // The row's tag is part of the path, so each row has a folder of its own. On a shared folder,
    // the share made by an earlier row would be found and the dialog would go to the link page
    // instead.
    Ui::sharedialog* ui = openOnCloudFolder(QStringLiteral("vmos://Documents/Kinds ") + QLatin1String(QTest::currentDataTag()))->form();
    QTRY_COMPARE(ui->stackedWidget->currentIndex(), int(ShareDialog::SharePage));
    dialog->findChild<QToolButton*>(kind)->click();
    // The plain webshare row also ends up with the collaboration field here, but its password is
    // empty, so nothing is typed into it.
    QLineEdit* field = kind == QLatin1String("btnWebsharePlus") ? ui->inpWsPlusPass : ui->inpColPass;
    if (!password.isEmpty())
        field->setText(password);
    QCOMPARE(ui->btnNext->isEnabled(), allowed);
    // The access follows the pressed button at once, before anything is sent, and also in the rows
    // where Next stays disabled.
    QCOMPARE(dialog->share()->access(), access);
    // Passwords are masked wherever they are typed.
    for (QLineEdit* input : {ui->inpWsPlusPass, ui->inpColPass, ui->inpOptionsPass})
        QCOMPARE(input->echoMode(), QLineEdit::Password);
    if (!allowed)
        return;
    ui->btnNext->click();
    QTRY_VERIFY(!dialog->share()->id().isEmpty());
    const QByteArray body = fx.lastBody(QStringLiteral("createWebshare"));
    QVERIFY2(body.contains(access.toUtf8()), body.constData());
}

void TestShareDialog::symbolicLinkIsRefused()
{
    QVERIFY(QDir().mkpath(local(QStringLiteral("target"))));
    // QFile::link takes the existing target first and the name of the new link second.
    QVERIFY(QFile::link(local(QStringLiteral("target")), local(QStringLiteral("link"))));
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    dialog->shareLocalPath(local(QStringLiteral("link")));
    // Compared without waiting: the refusal has to come within shareLocalPath() itself, before the
    // dialog asks for the list of shares.
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(fx.count(QStringLiteral("webshareList")), 0);
    // Refused in words that name the link.
    QCOMPARE(prompts.informations.size(), 1);
    QVERIFY2(prompts.informations.first().startsWith(QStringLiteral("A link cannot be shared / ")),
             qPrintable(prompts.informations.first()));
    QVERIFY(prompts.informations.first().contains(local(QStringLiteral("link"))));
}

// The folder is shared already, but the first request for the list fails. Taking that failure for
// "no share" would make a second share of the same folder, so the dialog has to show an error and
// ask again on Next.
void TestShareDialog::failedListIsNotNoShare()
{
    QuorvelEmulator& emu = fx.session.emu;
    const QString path = QStringLiteral("vmos://Documents/Shared already");
    emu.makeFolder(fx.session.user, path);
    const QString shareId = emu.createWebShare(fx.session.user, path, QStringLiteral("Shared already"));
    // Set before the dialog opens, because opening it asks for the list. Only one request fails,
    // so the second one, after Next, gets the real list.
    emu.failNext(QStringLiteral("webshareList"), 1, 500);
    Ui::sharedialog* ui = openOnCloudFolder(path)->form();
    QTRY_VERIFY(ui->lblError->isVisible());
    QCOMPARE(ui->stackedWidget->currentIndex(), int(ShareDialog::SharePage));
    QVERIFY(ui->lblError->text().contains(QStringLiteral("could not be loaded")));
    // Share asks for the list again, finds the share and makes none.
    ui->btnNext->click();
    QTRY_COMPARE(ui->stackedWidget->currentIndex(), int(ShareDialog::GetLinkPage));
    QCOMPARE(dialog->share()->id(), shareId);
    QCOMPARE(fx.count(QStringLiteral("createWebshare")), 0);
}

// The list loads normally here and only the creation fails, so the share page is reached first and
// must still be the current one after the error, ready for another try.
void TestShareDialog::creationFailureShowsOnThePage()
{
    fx.session.emu.failNext(QStringLiteral("createWebshare"), 1, 500);
    Ui::sharedialog* ui = openOnCloudFolder(QStringLiteral("vmos://Documents/Failing"))->form();
    QTRY_COMPARE(ui->stackedWidget->currentIndex(), int(ShareDialog::SharePage));
    ui->btnNext->click();
    QTRY_VERIFY(ui->lblError->isVisible());
    QCOMPARE(ui->lblError->text(), QStringLiteral("Error when trying to share, please try again..."));
    QCOMPARE(ui->stackedWidget->currentIndex(), int(ShareDialog::SharePage));
}

void TestShareDialog::localFileIsUploadedThenShared()
{
    QFile file(local(QStringLiteral("report.final.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'r'));
    // Closed before the dialog sees it, so all 5000 bytes have left the write buffer.
    file.close();
    dialog->shareLocalPath(file.fileName());
    Ui::sharedialog* ui = dialog->form();
    // A file goes to the link page with no press on Next. The page comes first and the share id
    // follows once the upload is done, which is why the next wait is longer.
    QTRY_COMPARE(ui->stackedWidget->currentIndex(), int(ShareDialog::GetLinkPage));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->share()->id().isEmpty(), 20000);
    // Only the last suffix is dropped: report.final.pdf becomes report.final, not report.
    QCOMPARE(dialog->share()->name(), QStringLiteral("report.final"));
    QVERIFY(!dialog->share()->isFolder());
    QVERIFY(!fx.session.emu.documentId(fx.session.user,
                                       QStringLiteral("vmos://Documents/Shared Files/report.final.pdf")).isEmpty());
    QCOMPARE(fx.count(QStringLiteral("createWebshare")), 1);
    QVERIFY(ui->btnCopyLink->isEnabled());
    // The link is shown on the page, and Copy link says that it copied it.
    const QString link = dialog->shareLink();
    QVERIFY(link.contains(QStringLiteral("report.final")));
    QTRY_COMPARE(ui->lblUpload->text(), QStringLiteral("Link: ") + link);
    ui->btnCopyLink->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), link);
    QCOMPARE(ui->btnCopyLink->text(), QStringLiteral("Copied!"));
    QCOMPARE(ui->lblUpload->text(), QStringLiteral("Copied to the clipboard: ") + link);
    // The button takes its old text back by itself after a while, so the "Copied!" texts above are
    // compared straight after the click.
    QTRY_COMPARE_WITH_TIMEOUT(ui->btnCopyLink->text(), QStringLiteral("Copy link"), 5000);
}

void TestShareDialog::localFolderIsUploadedSharedOnceAndSynced()
{
    const QString trip = local(QStringLiteral("Trip"));
    QVERIFY(QDir().mkpath(trip + QStringLiteral("/Day one/Evening")));
    for (const char* name : {"/a.txt", "/Day one/b.txt", "/Day one/Evening/c.txt"}) {
        QFile file(trip + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("content");
    }
    // Attached before the dialog starts on the folder, so an early folderAdded cannot be missed.
    QSignalSpy added(dialog.get(), &ShareDialog::folderAdded);
    dialog->shareLocalPath(trip);
    Ui::sharedialog* ui = dialog->form();
    QTRY_COMPARE(ui->stackedWidget->currentIndex(), int(ShareDialog::SharePage));
    ui->btnNext->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui->stackedWidget->currentIndex(), int(ShareDialog::GetLinkPage), 20000);
    QCOMPARE(dialog->share()->name(), QStringLiteral("Trip"));
    // The share has to be on the top folder, not on "Day one" or "Evening", whose uploads are
    // reported as well.
    QCOMPARE(dialog->share()->folderId(), fx.session.emu.folderId(fx.session.user, QStringLiteral("vmos://Documents/Trip")));
    // Sub-folders and files that the upload reports do not rename the share or make more.
    QTRY_VERIFY_WITH_TIMEOUT(!fx.session.emu.documentId(fx.session.user,
                                                        QStringLiteral("vmos://Documents/Trip/Day one/Evening/c.txt")).isEmpty(),
                             20000);
    // A request that must not come cannot be waited for, so a wrong second creation gets 200 ms to
    // show up before the count is compared.
    QTest::qWait(200);
    QCOMPARE(fx.count(QStringLiteral("createWebshare")), 1);
    QCOMPARE(dialog->share()->name(), QStringLiteral("Trip"));
    QCOMPARE(added.count(), 1);
    SyncFolder* synced = added.at(0).at(0).value<SyncFolder*>();
    QCOMPARE(synced->cloudPath(), QStringLiteral("vmos://Documents/Trip"));
    QCOMPARE(synced->localPath(), trip);
    // The new sync folder is now in the user's list, and cleanup() removes and deletes it from
    // there.
    QVERIFY(user.folders().contains(synced));
}

void TestShareDialog::folderInsideSyncFolder_data()
{
    QTest::addColumn<QString>("shared");
    QTest::addColumn<bool>("refused");
    QTest::newRow("inside") << "Docs/Sub" << true;
    // Docs2 begins with the text "Docs" but lies beside that folder, not in it. A comparison of
    // the bare path beginnings, without the separator, would refuse it wrongly.
    QTest::newRow("beside with the same beginning") << "Docs2" << false;
}

void TestShareDialog::folderInsideSyncFolder()
{
    QFETCH(QString, shared);
    QFETCH(bool, refused);
    QVERIFY(QDir().mkpath(local(QStringLiteral("Docs/Sub"))));
    QVERIFY(QDir().mkpath(local(QStringLiteral("Docs2"))));
    QVERIFY(model->addNewFolder(local(QStringLiteral("Docs")), QStringLiteral("vmos://Docs")));
    dialog->shareLocalPath(local(shared));
    Ui::sharedialog* ui = dialog->form();
    // Both rows reach the share page: the refusal comes on Next, not when the folder is chosen.
    QTRY_COMPARE(ui->stackedWidget->currentIndex(), int(ShareDialog::SharePage));
    ui->btnNext->click();
    if (refused) {
        QTRY_COMPARE(prompts.informations.size(), 1);
        QVERIFY(prompts.informations.first().contains(QStringLiteral("'Docs''")));
        QVERIFY(ui->btnNext->isEnabled());
        // Leaves time for a wrong upload or creation to reach the service before the two checks
        // that nothing was made there.
        QTest::qWait(300);
        QCOMPARE(fx.count(QStringLiteral("createWebshare")), 0);
        QVERIFY(fx.session.emu.folderId(fx.session.user, QStringLiteral("vmos://Documents/Sub")).isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(ui->stackedWidget->currentIndex(), int(ShareDialog::GetLinkPage), 20000);
        QVERIFY(prompts.informations.isEmpty());
    }
}

void TestShareDialog::invitations()
{
    Ui::sharedialog* ui = shareCloudFolder(QStringLiteral("vmos://Documents/Invite"));
    QVERIFY(ui);
    // Three cases: a user the service knows, a name it does not know, and a mail address. The
    // chips keep this order; the first and third get the green background, the second the red one.
    addRecipient(*dialog, QStringLiteral("olga"));
    addRecipient(*dialog, QStringLiteral("nobody"));
    addRecipient(*dialog, QStringLiteral("friend@mail.org"));
    // A text with "@" that is no address waits in the entry.
    dialog->recipientEntry()->setText(QStringLiteral("broken@address"));
    QTest::keyClick(dialog->recipientEntry(), Qt::Key_Space);
    QCOMPARE(dialog->recipientEntry()->text(), QStringLiteral("broken@address"));
    // Emptied by hand, so the refused text is not still in the entry when Next is pressed.
    dialog->recipientEntry()->clear();

    const QList<TagNameWidget*> chips = dialog->chips();
    QCOMPARE(chips.size(), 3);
    QVERIFY(chips.at(0)->styleSheet().contains(QStringLiteral("#BCECC2")));
    QVERIFY(chips.at(1)->styleSheet().contains(QStringLiteral("#FFC7C7")));
    QVERIFY(chips.at(2)->styleSheet().contains(QStringLiteral("#BCECC2")));

    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    ui->btnNext->click();
    // Sent: the dialog is reset and closes.
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(ui->stackedWidget->currentIndex(), int(ShareDialog::LoadingPage));
    QVERIFY(dialog->recipientList().isEmpty());
    QTRY_VERIFY(dialog->chips().isEmpty());
    QVERIFY(ui->lblInviteError->isHidden());
    QVERIFY(ui->btnNext->isEnabled());
    // The known user is sent by id and the address as typed, while the name with the red chip is
    // left out.
    const QByteArray body = fx.lastBody(QStringLiteral("webshareInvite"));
    QVERIFY2(body.contains(fx.session.emu.userId(fx.owner).toUtf8()), body.constData());
    QVERIFY(body.contains("friend@mail.org"));
    QVERIFY(!body.contains("nobody"));
}

void TestShareDialog::invitationFailureKeepsTheDialog()
{
    Ui::sharedialog* ui = shareCloudFolder(QStringLiteral("vmos://Documents/No one"));
    QVERIFY(ui);
    // No recipients: the service refuses, the dialog tells so and stays.
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    ui->btnNext->click();
    QTRY_VERIFY(ui->lblInviteError->isVisible());
    QCOMPARE(ui->lblInviteError->text(), QStringLiteral("Missing recipients for invite,you need to enter at "
                                                        "least one valid email or username"));
    QVERIFY(ui->btnNext->isEnabled());
    QCOMPARE(accepted.count(), 0);

    // Set only after the first attempt is over, since that send could have used up the single
    // failure.
    fx.session.emu.failNext(QStringLiteral("webshareInvite"), 1, 500);
    addRecipient(*dialog, QStringLiteral("olga"));
    ui->btnNext->click();
    // Waits for the text, not for the label to be visible, because the label may still be showing
    // from the first attempt.
    QTRY_COMPARE(ui->lblInviteError->text(), QStringLiteral("Error when sending invites,please try again..."));
    QCOMPARE(accepted.count(), 0);
}

// Send is pressed while the user search for the recipient is still out. The dialog has to hold the
// invitation back, with the button disabled, and send it by itself when the search is answered,
// with no second press.
void TestShareDialog::sendWaitsForTheSearch()
{
    Ui::sharedialog* ui = shareCloudFolder(QStringLiteral("vmos://Documents/Waiting"));
    QVERIFY(ui);
    fx.session.emu.delayNext(QStringLiteral("queryUserDB"), 1, 700);
    dialog->recipientEntry()->setText(QStringLiteral("olga"));
    QTest::keyClick(dialog->recipientEntry(), Qt::Key_Space);
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    ui->btnNext->click();
    QTRY_VERIFY(!ui->btnNext->isEnabled());
    // Has to be checked while the search is still held back, which the 700 ms delay leaves time
    // for.
    QCOMPARE(fx.count(QStringLiteral("webshareInvite")), 0);
    QTRY_COMPARE(accepted.count(), 1);
    QVERIFY(fx.lastBody(QStringLiteral("webshareInvite")).contains(fx.session.emu.userId(fx.owner).toUtf8()));
}

namespace {

// The mail page's widgets that show, in the dialog's coordinates, each
// against every other: none covers another.
QString overlaps(QWidget* dialog, const QList<QWidget*>& widgets)
{
    // Compares each pair once, as j starts after i. The result lists the object names of the pairs
    // that overlap, so an empty string means none and a failed comparison shows which widgets are
    // at fault.
    QStringList found;
    for (int i = 0; i < widgets.size(); ++i) {
        for (int j = i + 1; j < widgets.size(); ++j) {
            QWidget* a = widgets.at(i);
            QWidget* b = widgets.at(j);
            // A hidden widget covers nothing; the error label, for one, counts only after a failed
            // Send.
            if (!a->isVisible() || !b->isVisible())
                continue;
            // A widget's own position is relative to its parent, and these may have different
            // parents, so both are mapped into the dialog's coordinates.
            const QRect ra(a->mapTo(dialog, QPoint(0, 0)), a->size());
            const QRect rb(b->mapTo(dialog, QPoint(0, 0)), b->size());
            // Touching edges do not count: 20 pixels from y = 0 cover rows 0 to 19, and a widget
            // that starts at 20 does not intersect them.
            if (ra.intersects(rb))
                found << a->objectName() + QLatin1Char(' ') + b->objectName();
        }
    }
    return found.join(QStringLiteral(", "));
}

} // namespace

void TestShareDialog::messageTakesTheClickAfterARecipient()
{
    // The user types a recipient, clicks into the message box and writes:
    // the click gives the message box the focus, the recipient is taken,
    // and what is written is the message, not more recipients.
    Ui::sharedialog* ui = shareCloudFolder(QStringLiteral("vmos://Documents/Focus"));
    QVERIFY(ui);
    // Keyboard focus is only given in an active window, so the dialog is shown and activated
    // before focus is looked at.
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    ClickableSpaceLineEdit* entry = dialog->recipientEntry();
    QTRY_COMPARE(QApplication::focusWidget(), entry);
    auto* chipArea = dialog->findChild<QScrollArea*>(QStringLiteral("chipScrollArea"));
    QVERIFY(chipArea);
    const QList<QWidget*> mailPage = {ui->lblEmailUsername, chipArea, ui->lblMessage, ui->txtInviteMessage,
                                      ui->lblInviteError};
    QCOMPARE(overlaps(dialog.get(), mailPage), QString());

    QTest::keyClicks(entry, QStringLiteral("olga"));
    // Near the top of the box, where the line above it ends.
    const QPoint inMessage = ui->txtInviteMessage->mapTo(dialog.get(), QPoint(30, 4));
    // Sent to the window and not to the message box, so that Qt picks the widget under the point
    // as it does for a real mouse. If another widget covered this spot, it would get the click and
    // the focus check would fail.
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier, inMessage);
    QTRY_COMPARE(QApplication::focusWidget(), ui->txtInviteMessage);
    // No space was typed: leaving the entry is enough to turn the text into a chip.
    QTRY_COMPARE(dialog->chips().size(), 1);
    // What is typed next replaces any text already in the box, so the whole content can be
    // compared.
    ui->txtInviteMessage->selectAll();
    // The keys go to whatever widget has the focus. Sending them to the message box directly would
    // hide a focus that had moved back to the entry.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("See you at the lake"));
    QCOMPARE(ui->txtInviteMessage->toPlainText(), QStringLiteral("See you at the lake"));
    QCOMPARE(dialog->chips().size(), 1);
    QCOMPARE(dialog->recipientList().size(), 1);
    QCOMPARE(entry->text(), QString());

    // A failed Send says so under the message; nothing covers anything.
    fx.session.emu.failNext(QStringLiteral("webshareInvite"), 1, 500);
    ui->btnNext->click();
    QTRY_VERIFY(ui->lblInviteError->isVisible());
    QCOMPARE(overlaps(dialog.get(), mailPage), QString());
}

void TestShareDialog::recipientsAreClearedForANewItem()
{
    Ui::sharedialog* ui = shareCloudFolder(QStringLiteral("vmos://Documents/First"));
    QVERIFY(ui);
    addRecipient(*dialog, QStringLiteral("olga"));
    QCOMPARE(dialog->recipientList().size(), 1);
    QVERIFY(QDir().mkpath(local(QStringLiteral("Second"))));
    dialog->shareLocalPath(local(QStringLiteral("Second")));
    // Checked without waiting: the old recipients must be gone when shareLocalPath() returns, or
    // they could be invited to the new item.
    QVERIFY(dialog->recipientList().isEmpty());
    QVERIFY(dialog->chips().isEmpty());
}

void TestShareDialog::links_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tail");
    QTest::newRow("space") << "ann" << "My Photos" << "ann/My%20Photos";
    // Each reserved byte is percent-encoded: & is %26, # is %23, ? is %3F, / is %2F and % is %25.
    // Left as it is, # or ? would end the path, and / would split the name in two.
    QTest::newRow("reserved bytes") << "ann" << "a&b#c?d/e%" << "ann/a%26b%23c%3Fd%2Fe%25";
    QTest::newRow("owner too") << "a b" << "x" << "a%20b/x";
}

void TestShareDialog::links()
{
    QFETCH(QString, owner);
    QFETCH(QString, name);
    QFETCH(QString, tail);
    const QString link = SharingLinks::shareLink(owner, name);
    QCOMPARE(link, QV_WEBSHARE_ROOT + tail);
    const QUrl url(link, QUrl::StrictMode);
    QVERIFY(url.isValid());
    // The way back: decoding the path gives the owner and the name as they were put in, for
    // example "/a b/x" from "a%20b/x".
    QCOMPARE(url.path(QUrl::FullyDecoded), QStringLiteral("/") + owner + QLatin1Char('/') + name);
}

// A link inside a query is encoded a second time: its %26 for the & in "Tom & Jerry" is written as
// %2526, and one decoding gives the link back unchanged. Without this, an & in the title would
// start a new query item.
void TestShareDialog::outsidePostsEncodeEveryValue()
{
    const QString link = SharingLinks::shareLink(QStringLiteral("ann"), QStringLiteral("Tom & Jerry"));
    const QUrl facebook(SharingLinks::facebookPost(link, QStringLiteral("fun & games")), QUrl::StrictMode);
    QCOMPARE(facebook.path(), QStringLiteral("/sharer.php"));
    const QUrlQuery query(facebook);
    QCOMPARE(query.queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded), link);
    QCOMPARE(query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded), QStringLiteral("fun & games"));
    QVERIFY(!facebook.toString().contains(QStringLiteral("&amp;")));

    const QUrl twitter(SharingLinks::twitterPost(QStringLiteral("see ") + link), QUrl::StrictMode);
    QCOMPARE(twitter.path(), QStringLiteral("/intent/tweet"));
    QCOMPARE(QUrlQuery(twitter).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded),
             QStringLiteral("see ") + link);

    // The dialog's Facebook channel opens the post only on the user's press.
    Ui::sharedialog* ui = shareCloudFolder(QStringLiteral("vmos://Documents/Posted"));
    QVERIFY(ui);
    // The scripted prompts record the opened addresses, so the test can tell that choosing the
    // channel alone opens nothing and that the press on Next opens exactly one.
    QVERIFY(prompts.opened.isEmpty());
    ui->btnFacebook->click();
    QCOMPARE(ui->btnNext->text(), QStringLiteral("Share on Facebook"));
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    ui->btnNext->click();
    QTRY_COMPARE(accepted.count(), 1);
    QCOMPARE(prompts.opened.size(), 1);
    QCOMPARE(QUrlQuery(prompts.opened.first()).queryItemValue(QStringLiteral("u"), QUrl::FullyDecoded),
             QV_WEBSHARE_ROOT + QStringLiteral("anna/Posted"));
}

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the variable has to be
    // set before that. A value that is already set is kept; otherwise the test runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Made after the application and destroyed before it, so the Qt objects it holds do not
    // outlive the application.
    TestShareDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharedialog.moc"
