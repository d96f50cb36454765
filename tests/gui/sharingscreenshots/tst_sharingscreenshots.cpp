// The share and follow dialogs on a real X server (Xvfb, the xcb platform),
// each page in a state a user meets, saved under screenshots/ in the build
// folder for a person to look at.

#include "../screenshots/xserver.h"
#include "../sharingsupport/sharingfixture.h"

#include "gui/dialogs/followwebsharedialog.h"
#include "gui/dialogs/followwebsharedialog_form.h"
#include "cloud/cloudwebshare.h"
#include "gui/dialogs/sharedialog.h"
#include "gui/dialogs/sharedialog_form.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/widgets/clickablelineedit.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

#include "../../support/screenshotfiles.h"

// Walks the two sharing dialogs through their pages against an emulated service and saves a
// picture at the stops on the way. The program starts an X server and chooses the xcb platform
// before Qt comes up, then starts the emulator and signs in one account, which both tests share.
// The tests work the dialogs through their own buttons and fields, wait for the page or text that
// shows a reply has come, and take the picture then. A picture of eight colours or fewer counts as
// blank and fails the test.
#define SHOOT(dialog, name)                                                                                   \
    do {                                                                                                      \
        (dialog)->show();                                                                                     \
        QVERIFY(QTest::qWaitForWindowExposed(dialog));                                                        \
        QTest::qWait(250);                                                                                    \
        const QImage shot = (dialog)->windowHandle()->screen()->grabWindow((dialog)->winId()).toImage();     \
        QVERIFY(shot.save(shotPath(name)));                                                                   \
        QVERIFY2(colourCount(shot) > 8, "nothing drawn");                                                     \
    } while (0)

class TestSharingScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shareDialog();
    void followDialog();

private:
    // Declared first and so destroyed last: the emulator and the client outlive the other members.
    SharingFixture fx;
    User user;
    QTemporaryDir disk;
    // Answers in place of the message boxes, which would otherwise wait for a person. As left
    // here, an OK/Cancel message gets false, a question gets true and the folder chooser returns
    // an empty path.
    ScriptedPrompts prompts;
};

void TestSharingScreenshots::initTestCase()
{
    // Must come before the first standard path is asked for, so that the run keeps away from the
    // real user's folders.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(disk.isValid());
    QVERIFY(fx.start());
    // Needs the started emulator: it makes the client, fills the user record and opens an empty
    // database. If a check fails here, Qt Test runs none of the test functions.
    QVERIFY(fx.signIn(user));
}

// Follows one share from loading to sent mail. The steps build on each other: the options lead to
// the link page, and the refused Send has to come before the one that closes the dialog.
void TestSharingScreenshots::shareDialog()
{
    FolderModelSync model(&user);
    model.setDocumentsPath(disk.path());
    const QString path = QStringLiteral("vmos://Documents/Summer Photos");
    const QString id = fx.session.emu.makeFolder(fx.session.user, path);
    SyncFolder folder(disk.path() + QStringLiteral("/Summer Photos"), path);
    // Ties the local folder to the cloud folder just made by giving it the emulator's id, with no
    // sync run needed.
    folder.snapshot()->setFolderId(id);

    ShareDialog dialog(fx.client.get(), &user, &model, nullptr, false);
    dialog.setPrompts(&prompts);
    // Holds back one list reply, so that the loading page is still up when its picture is taken.
    // The wait of 10000 ms further down leaves room for this delay.
    fx.session.emu.delayNext(QStringLiteral("webshareList"), 1, 2500);
    dialog.shareSyncFolder(&folder);
    Ui::sharedialog* ui = dialog.form();
    // Checked without waiting: the loading page has to be up as soon as shareSyncFolder returns.
    QCOMPARE(ui->stackedWidget->currentIndex(), int(ShareDialog::LoadingPage));
    // SHOOT is a macro because its QVERIFY returns from the function it stands in; inside a
    // helper, a failure would leave just the helper and the test would run on. It saves the
    // picture before counting colours, so a blank one can still be looked at.
    SHOOT(&dialog, QStringLiteral("sharedialog_loading"));
    QTRY_COMPARE_WITH_TIMEOUT(ui->stackedWidget->currentIndex(), int(ShareDialog::SharePage), 10000);
    SHOOT(&dialog, QStringLiteral("sharedialog_share"));
    ui->btnWebsharePlus->click();
    SHOOT(&dialog, QStringLiteral("sharedialog_share_plus"));
    ui->btnWebshare->click();
    ui->btnOptions->click();
    ui->inpOptionsPass->setText(QStringLiteral("secret"));
    ui->txtDescription->setPlainText(QStringLiteral("Our summer by the lake"));
    SHOOT(&dialog, QStringLiteral("sharedialog_options"));
    ui->btnNext->click();
    QTRY_COMPARE(ui->stackedWidget->currentIndex(), int(ShareDialog::GetLinkPage));
    // The page alone does not show that the share exists, so the test also waits for its id before
    // entering recipients.
    QTRY_VERIFY(!dialog.share()->id().isEmpty());
    for (const char* text : {"olga", "nobody", "friend@mail.org"}) {
        dialog.recipientEntry()->setText(QLatin1String(text));
        // The space ends an entry, and the emptied field shows that it was taken. Without that
        // wait the next setText could overwrite a name still being handled.
        QTest::keyClick(dialog.recipientEntry(), Qt::Key_Space);
        QTRY_VERIFY(dialog.recipientEntry()->text().isEmpty());
    }
    SHOOT(&dialog, QStringLiteral("sharedialog_link_mail"));
    // The message box holds some lines, its text without a scroll bar.
    QVERIFY(ui->txtInviteMessage->height() >= 2 * ui->txtInviteMessage->fontMetrics().lineSpacing() + 10);
    QVERIFY(!ui->txtInviteMessage->verticalScrollBar()->isVisible());
    // Send refused by the service: the dialog says so under the message,
    // and every label keeps its room.
    fx.session.emu.failNext(QStringLiteral("webshareInvite"), 1, 500);
    ui->btnNext->click();
    QTRY_VERIFY(ui->lblInviteError->isVisible());
    SHOOT(&dialog, QStringLiteral("sharedialog_link_send_failed"));
    // The widgets may have different parents, so their rectangles are brought to the dialog's
    // coordinates before they are compared.
    const QRect label(ui->lblMessage->mapTo(&dialog, QPoint(0, 0)), ui->lblMessage->size());
    for (QWidget* other : {static_cast<QWidget*>(dialog.findChild<QScrollArea*>(QStringLiteral("chipScrollArea"))),
                           static_cast<QWidget*>(ui->txtInviteMessage), static_cast<QWidget*>(ui->lblInviteError)})
        QVERIFY2(!label.intersects(QRect(other->mapTo(&dialog, QPoint(0, 0)), other->size())),
                 qPrintable(other->objectName()));
    // A label lower than its size hint would cut off its text.
    QVERIFY(ui->lblMessage->height() >= ui->lblMessage->sizeHint().height());
    ui->btnFacebook->click();
    SHOOT(&dialog, QStringLiteral("sharedialog_link_facebook"));
    ui->btnTwitter->click();
    SHOOT(&dialog, QStringLiteral("sharedialog_link_twitter"));
    ui->btnMail->click();
    // Progress is fed in by hand, so the picture does not depend on a real transfer.
    dialog.onUploadProgress(1000, 420, 0, 0, 0, true);
    SHOOT(&dialog, QStringLiteral("sharedialog_link_upload"));
    // Sent: the dialog is reset and closes.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // The failure ordered above was for one request and is used up, so the same button now
    // succeeds. The spy is made before the click, or the signal could be missed.
    ui->btnNext->click();
    QTRY_COMPARE(accepted.count(), 1);
    QVERIFY(!dialog.isVisible());
}

void TestSharingScreenshots::followDialog()
{
    FolderModelSync model(&user);
    model.setDocumentsPath(disk.path());
    QuorvelEmulator& emu = fx.session.emu;
    emu.makeFolder(fx.owner, QStringLiteral("vmos://Shares/Holiday"));
    // The password given here is what later brings up the password page.
    emu.createWebShare(fx.owner, QStringLiteral("vmos://Shares/Holiday"), QStringLiteral("Holiday"),
                       QStringLiteral("create"), QStringLiteral("pw"));

    FollowWebshareDialog dialog(&user, fx.client.get(), &model, nullptr, false);
    dialog.setPrompts(&prompts);
    dialog.setDocumentsPath(disk.path());
    Ui::FollowWebshareDialog* ui = dialog.form();
    dialog.reset(true);
    SHOOT(&dialog, QStringLiteral("followdialog_input"));
    // A link to a foreign host, for the picture of the refused input.
    ui->txtCopyLink->setText(QStringLiteral("https://elsewhere.example/olga"));
    ui->btnNext->click();
    SHOOT(&dialog, QStringLiteral("followdialog_input_error"));
    ui->rbManual->click();
    ui->txtUsername->setText(QStringLiteral("olga"));
    ui->txtWebshareName->setText(QStringLiteral("Holiday"));
    ui->btnNext->click();
    QTRY_COMPARE(ui->stackedWidget->currentIndex(), int(FollowWebshareDialog::PasswordPage));
    // The wrong password goes first, so that the failure text can be pictured before the right one
    // opens the last page.
    ui->txtPassword->setText(QStringLiteral("wrong"));
    ui->btnNext->click();
    QTRY_VERIFY(!ui->lblPasswordFailed->text().isEmpty());
    SHOOT(&dialog, QStringLiteral("followdialog_password"));
    ui->txtPassword->setText(QStringLiteral("pw"));
    ui->btnNext->click();
    QTRY_COMPARE(ui->stackedWidget->currentIndex(), int(FollowWebshareDialog::DonePage));
    SHOOT(&dialog, QStringLiteral("followdialog_sync"));

    FollowWebshareDialog invited(&user, fx.client.get(), &model, nullptr, false);
    invited.setPrompts(&prompts);
    // The invitation is filled in by hand instead of being sent through the emulator. Its values
    // match the Holiday share made above.
    Utility::WebShareInvite invite;
    invite.webShare.sharingUser.userName = QStringLiteral("olga");
    invite.webShare.sharingUser.firstName = QStringLiteral("Olga");
    invite.webShare.sharingUser.lastName = QStringLiteral("Lund");
    invite.webShare.name = QStringLiteral("Holiday");
    invite.webShare.access = QStringLiteral("create");
    invite.webShare.password = QStringLiteral("pw");
    invite.message = QStringLiteral("Here are the pictures of our trip.\nAdd yours too!");
    invited.newInvite(invite);
    Utility::WebShareInvite second = invite;
    second.webShare.name = QStringLiteral("Recipes");
    invited.newInvite(second);
    // The same invitation a second time: the dialog gets three calls for two different shares.
    invited.newInvite(second);
    SHOOT(&invited, QStringLiteral("followdialog_invitation"));
}

int main(int argc, char** argv)
{
    // Declared before the application, so it is stopped after the application has gone.
    TestXServer server;
    QString error;
    if (!server.start(&error)) {
        fprintf(stderr, "tst_sharingscreenshots: no X server: %s\n", qPrintable(error));
        return 1;
    }
    // Has to be set before QApplication is built, which is when Qt picks its platform.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestSharingScreenshots test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sharingscreenshots.moc"
