// The small dialogs, driven through their widgets.

#include "dialogtesting.h"

#include "gui/dialogs/addnewfolderdialog.h"
#include "gui/dialogs/devicenamedialog.h"
#include "gui/dialogs/drivealmostfulldialog.h"
#include "gui/dialogs/foldersettingsdialog.h"
#include "gui/dialogs/helpdialog.h"
#include "gui/dialogs/passwordinputdialog.h"
#include "gui/dialogs/remotedialog.h"
#include "gui/dialogs/removefolderdialog.h"
#include "gui/dialogs/syncfoldernotfounddialog.h"

#include "../../api/apioperations/emulatorsession.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"
#include "foundation/utils/constants.h"
#include "../../support/urlcatcher.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

using namespace DialogTesting;

namespace {

// Shorter name for DialogTesting::widget(). The result is null, after a warning with the name, if
// the dialog has no widget of both that object name and that type.
template<typename T>
T* child(QWidget* dialog, const char* name)
{
    return widget<T>(dialog, name);
}

// A missing label gives a text that is not empty, so checks with isEmpty() fail for a renamed
// label instead of passing by accident.
QString labelText(QWidget* dialog, const char* name)
{
    QLabel* label = child<QLabel>(dialog, name);
    return label ? label->text() : QStringLiteral("<missing>");
}

// Fails on a hidden button, which a user could not reach. QVERIFY returns from this helper only:
// the failure is recorded, but the calling test goes on with its next line.
void click(QWidget* dialog, const char* name)
{
    QAbstractButton* button = child<QAbstractButton>(dialog, name);
    QVERIFY(button);
    QVERIFY(button->isVisible());
    press(button);
}

// Delivers the event Qt sends when a translator changes. sendEvent() handles it before returning,
// so the caller can compare texts at once and the event may live on the stack.
void sendLanguageChange(QWidget* widget)
{
    QEvent event(QEvent::LanguageChange);
    QCoreApplication::sendEvent(widget, &event);
}

// What the desktop is asked to open when the label's link is activated.
QList<QUrl> openedFrom(QLabel* label, const QString& link)
{
    // The handler takes the place of the browser for https links. It has to be unset before the
    // function returns, because QDesktopServices keeps a pointer to the catcher, which is a local
    // object.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    emit label->linkActivated(link);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    return catcher.opened;
}

} // namespace

// Each test builds a dialog on the stack, works it through its child widgets by object name and
// compares the texts, the result code and the getters. The object names and the English texts of
// the forms are therefore part of what is tested: renaming a widget or rewording a label needs a
// change here too. Qt Test calls initTestCase() first, and the tests that need a client take it
// from the session started there.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void helpDialog_data();
    void helpDialog();
    void helpDialogLanguageChange();

    void driveAlmostFull();
    void folderNotFound();

    void remoteDialog_data();
    void remoteDialog();

    void removeFolder_data();
    void removeFolder();
    void removeFolderCancelAndLanguage();

    void passwordTakesOnlyItsOwnAnswer();

    void deviceName_data();
    void deviceName();
    void deviceNameReturnKey();

    void addFolderProposal_data();
    void addFolderProposal();
    void addFolderBrowse();
    void addFolderIcon_data();
    void addFolderIcon();

    void namesShownAsText_data();
    void namesShownAsText();

    void screenshots();

private:
    // A member, so it outlives the clients that the tests create as locals.
    EmulatorSession session;
};

// Sets what the dialogs read from the application: the version given here is the one helpDialog()
// expects in "Version 1.9.2" and in the update notice. If the session does not start, Qt Test runs
// none of the tests.
void TestDialogs::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.9.2"));
    QVERIFY(session.start());
}

// ---------------------------------------------------------------------------
// About box and update notice

void TestDialogs::helpDialog_data()
{
    // The mode is a plain int because callers may pass a bool: true arrives as 1 and selects the
    // update notice.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("product");
    QTest::addColumn<bool>("versionShown");
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("label");

    const QString about = QStringLiteral("Quorvel Sync is the local application of the Quorvel service. "
                                         "It keeps local files on your computers synced with Quorvel.");
    const QString online = QStringLiteral("If you need help, it is available online at:");
    QTest::newRow("about") << 0 << QString() << "About Quorvel Sync" << "Quorvel" << true << about << online;
    // The callers that pass a flag pass true for the notice.
    QTest::newRow("updated") << int(true) << QString() << "Successful update"
                             << "Quorvel Sync updated successfully" << true
                             << "Quorvel Sync successfully updated to version 1.9.2" << online;
    // The mode is 0 as in the about box; the text that is not empty makes the difference. It
    // brings in the caller's title and heading and hides the version.
    QTest::newRow("own notice") << 0 << "Your text" << "Caller's title" << "Caller's heading" << false
                                << "Your text" << "Click here to go to you folder";
}

void TestDialogs::helpDialog()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, title);

    // Every row passes the same heading and title. The first two rows expect neither of them,
    // which shows that the about box and the update notice ignore them.
    HelpDialog dialog(mode, text, QStringLiteral("Caller's heading"), QStringLiteral("Caller's title"));
    dialog.show();
    QCOMPARE(dialog.windowTitle(), title);
    // QTEST compares with the named column and fetches it itself, so these columns have no QFETCH
    // above.
    QTEST(labelText(&dialog, "productNameLabel"), "product");
    QTEST(child<QLabel>(&dialog, "versionLabel")->isVisible(), "versionShown");
    // The text is set in all modes; in the caller's own notice the label is merely hidden, as the
    // check before has shown.
    QCOMPARE(labelText(&dialog, "versionLabel"), QStringLiteral("Version 1.9.2"));
    QTEST(labelText(&dialog, "helpLabel"), "help");
    QTEST(labelText(&dialog, "label"), "label");
    QVERIFY(labelText(&dialog, "linkLabel").contains(QStringLiteral("/sync/help/")));
    // The link opens through the desktop (where nothing opens it, a box names it).
    const QString help = QStringLiteral("https://www.quorvel.example/en/sync/help/");
    // The address comes from the test and not from the label, so this checks that the dialog
    // passes on whatever link was activated, unchanged and exactly once.
    QCOMPARE(openedFrom(child<QLabel>(&dialog, "linkLabel"), help), QList<QUrl>{QUrl(help)});

    QSignalSpy accepted(&dialog, &QDialog::accepted);
    click(&dialog, "okButton");
    QCOMPARE(accepted.count(), 1);
    QVERIFY(!dialog.isVisible());
}

void TestDialogs::helpDialogLanguageChange()
{
    HelpDialog dialog(HelpDialog::UpdatedMode, QString(), QString(), QString());
    // The constructor had put "Successful update" in the title. The event sets the form's texts
    // again, and that title is lost along with the notice in helpLabel.
    sendLanguageChange(&dialog);
    // The form's own texts return; the product line stays.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Quorvel Sync"));
    QVERIFY(labelText(&dialog, "helpLabel").startsWith(QStringLiteral("Quorvel Sync is the local")));
    QCOMPARE(labelText(&dialog, "productNameLabel"), QStringLiteral("Quorvel Sync updated successfully"));

    // Escape closes it as well.
    dialog.show();
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    // The key goes to the dialog itself, where QDialog turns Escape into reject().
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
}

// ---------------------------------------------------------------------------
// Drive almost full, folder not found

void TestDialogs::driveAlmostFull()
{
    const QString link = QStringLiteral("<a href=\"https://www.quorvel.example/en/getmorespace?o=cs_df_b\">"
                                        "Get More Storage Now!</a>");
    // The link is handed over as finished markup and shown as it is; activating it yields the href
    // alone, which is why the address is repeated below.
    DriveAlmostFullDialog dialog(nullptr, QStringLiteral("Not enough available space"),
                                 QStringLiteral("Photos needs 2 GB, 1 GB is free."), link);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Not enough available space"));
    QCOMPARE(labelText(&dialog, "label"), QStringLiteral("Photos needs 2 GB, 1 GB is free."));
    QLabel* linkLabel = child<QLabel>(&dialog, "linkLabel");
    QVERIFY(linkLabel);
    QCOMPARE(linkLabel->text(), link);
    const QString storage = QStringLiteral("https://www.quorvel.example/en/getmorespace?o=cs_df_b");
    QCOMPARE(openedFrom(linkLabel, storage), QList<QUrl>{QUrl(storage)});
    // Below the message, in the same layout.
    QVERIFY(linkLabel->geometry().top() > child<QLabel>(&dialog, "label")->geometry().top());

    // Enter presses the default button.
    QVERIFY(child<QPushButton>(&dialog, "btnOK")->isDefault());
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // Sent to the dialog, not to the button: QDialog looks for the default button on Return and
    // clicks it.
    QTest::keyClick(&dialog, Qt::Key_Return);
    QCOMPARE(accepted.count(), 1);
}

void TestDialogs::folderNotFound()
{
    {
        // One dialog for each way out, since an answer hides the dialog and fixes its result.
        SyncFolderNotFoundDialog dialog;
        dialog.show();
        QCOMPARE(labelText(&dialog, "lblTitle"), QStringLiteral("Sync Folder Removed"));
        // Only the title comes with the form. The other three labels stay empty until setFolder()
        // fills them, so a caller has to call it before showing the dialog.
        QVERIFY(labelText(&dialog, "lblText").isEmpty());
        QVERIFY(labelText(&dialog, "lblPath").isEmpty());
        QVERIFY(labelText(&dialog, "lblInfoText").isEmpty());
        dialog.setFolder(QStringLiteral("Photos"), QStringLiteral("/home/anna/Photos"));
        QVERIFY(labelText(&dialog, "lblText").contains(QStringLiteral("'Photos'")));
        QCOMPARE(labelText(&dialog, "lblPath"), QStringLiteral("/home/anna/Photos"));
        click(&dialog, "btnRestore");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Accepted alone does not say what to do with the folder; choice() names the button.
        QCOMPARE(dialog.choice(), SyncFolderNotFoundDialog::RestoreChoice);
    }
    {
        SyncFolderNotFoundDialog dialog;
        dialog.show();
        click(&dialog, "btnInactivate");
        QCOMPARE(dialog.choice(), SyncFolderNotFoundDialog::InactivateChoice);
    }
    {
        SyncFolderNotFoundDialog dialog;
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Escape leaves the choice at NoChoice, so a caller can tell a dismissed dialog from both
        // answers.
        QCOMPARE(dialog.choice(), SyncFolderNotFoundDialog::NoChoice);
    }
}

// ---------------------------------------------------------------------------
// Remote change

void TestDialogs::remoteDialog_data()
{
    // "untick" may only be true where the box is shown, because click() fails on a hidden one. An
    // empty "button" stands for closing the window.
    QTest::addColumn<bool>("showCheckBox");
    QTest::addColumn<bool>("untick");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("syncChecked");

    // A hidden box counts as not ticked, although nobody cleared it.
    QTest::newRow("box hidden, OK") << false << false << "okButton" << 1 << false;
    // The box starts ticked: nothing is clicked, and syncChecked() is true.
    QTest::newRow("box untouched, OK") << true << false << "okButton" << 1 << true;
    QTest::newRow("box cleared, OK") << true << true << "okButton" << 1 << false;
    // syncChecked() reports the box even after Cancel. It does not stand for an answer by itself;
    // a caller has to look at result() as well.
    QTest::newRow("box untouched, Cancel") << true << false << "btnCancel" << 0 << true;
    QTest::newRow("box cleared, closed") << true << true << "" << 0 << false;
}

void TestDialogs::remoteDialog()
{
    QFETCH(bool, showCheckBox);
    QFETCH(bool, untick);
    QFETCH(QString, button);

    RemoteDialog dialog(nullptr, QStringLiteral("Photos was added on another device."),
                        QStringLiteral("New sync folder"), QString(), false, QStringLiteral("Photos"),
                        showCheckBox);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Sync Photos"));
    QCOMPARE(labelText(&dialog, "productNameLabel"), QStringLiteral("New sync folder"));
    QCOMPARE(labelText(&dialog, "label"), QStringLiteral("Photos was added on another device."));
    // Visibility can be checked only after show(): a child of a hidden window is never visible.
    QCOMPARE(child<QCheckBox>(&dialog, "chbSync")->isVisible(), showCheckBox);
    if (untick)
        click(&dialog, "chbSync");

    // The picture is no button that answers.
    click(&dialog, "folderLinkBtn");
    QVERIFY(dialog.isVisible());

    // close() ends in reject(), so this row expects the same 0 as Cancel. In the other branch the
    // Latin-1 copy of the name lives until click() has returned, so the pointer stays valid.
    if (button.isEmpty())
        dialog.close();
    else
        click(&dialog, button.toLatin1().constData());
    QVERIFY(!dialog.isVisible());
    // The result is 1 for OK and 0 for both Cancel and close.
    QTEST(dialog.result(), "result");
    QTEST(dialog.syncChecked(), "syncChecked");
}

// ---------------------------------------------------------------------------
// Remove folder

void TestDialogs::removeFolder_data()
{
    // Types as the rows use them: 0 is an ordinary folder, 1 the default folder and 2 a followed
    // share.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("cloudPath");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("boxShown");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("deleteCloud");
    QTest::addColumn<bool>("unfollow");

    QTest::newRow("ordinary, box ticked")
        << 0 << "vmos://Documents/Pictures" << true << "Remove \"Pictures\" from being synced by Quorvel?"
        << "Cloud Drive/Documents/Pictures" << true << 1 << true << false;
    QTest::newRow("ordinary, box clear")
        << 0 << "vmos://Documents/Pictures" << false << "Remove \"Pictures\" from being synced by Quorvel?"
        << "Cloud Drive/Documents/Pictures" << true << 1 << false << false;
    // Nothing follows the last slash, so the name is empty and the header has empty quotes. The
    // path keeps its slash.
    QTest::newRow("ordinary, path ends in /")
        << 0 << "vmos://Documents/" << false << "Remove \"\" from being synced by Quorvel?"
        << "Cloud Drive/Documents/" << true << 1 << false << false;
    // A followed share has no box for deleting the cloud folder, as that belongs to somebody else.
    // Removing it means to stop following, reported by removeFollowedShare().
    QTest::newRow("followed share")
        << 2 << "Favorites://Holiday" << false << "Remove \"Holiday\" from being synced by Quorvel?"
        << "Holiday" << false << 1 << false << true;
    // Without a scheme the whole cloud path serves as the name. It is not cut at the slash, unlike
    // "Documents/Pictures" in the first row.
    QTest::newRow("followed share without scheme")
        << 2 << "Holiday/Pictures" << false << "Remove \"Holiday/Pictures\" from being synced by Quorvel?"
        << "Holiday/Pictures" << false << 1 << false << true;
    // Shows the local path instead of the cloud path, and its only button ends in 0, a rejection,
    // so a caller that acts on Accepted leaves the default folder alone.
    QTest::newRow("default folder")
        << 1 << "vmos://Sync/Quorvel" << false << "You can't remove the default folder \"Quorvel\"."
        << "/home/anna/Quorvel" << false << 0 << false << false;
}

void TestDialogs::removeFolder()
{
    QFETCH(int, type);
    QFETCH(QString, cloudPath);
    QFETCH(bool, tick);

    // Declared before the dialog, which gets its address, so the folder is destroyed after it.
    SyncFolder folder(QStringLiteral("/home/anna/Quorvel"), cloudPath);
    folder.setFolderType(type);
    RemoveFolderDialog dialog(&folder);
    dialog.show();
    QTEST(labelText(&dialog, "headerLabel"), "header");
    QTEST(labelText(&dialog, "pathLabel"), "path");
    QTEST(child<QCheckBox>(&dialog, "chkboxDeleteCloudFolder")->isVisible(), "boxShown");
    // The default folder offers no choice: Cancel is hidden and the remaining button reads "OK".
    QCOMPARE(child<QPushButton>(&dialog, "cancelButton")->isVisible(), type != 1);
    QCOMPARE(child<QPushButton>(&dialog, "removeButton")->text(),
             type == 1 ? QStringLiteral("OK") : QStringLiteral("Remove"));
    if (type == 0)
        QVERIFY(labelText(&dialog, "descriptionLabel").contains(QStringLiteral("check the box below")));
    if (type == 1)
        QCOMPARE(labelText(&dialog, "descriptionLabel"),
                 QStringLiteral("Quorvel is your default sync folder and cannot be removed"));
    if (tick)
        click(&dialog, "chkboxDeleteCloudFolder");
    click(&dialog, "removeButton");
    QVERIFY(!dialog.isVisible());
    QTEST(dialog.result(), "result");
    // True only in the row that ticked the box; the unticked rows show that deleting in the cloud
    // has to be asked for.
    QTEST(dialog.deleteCloudFolder(), "deleteCloud");
    QTEST(dialog.removeFollowedShare(), "unfollow");
}

void TestDialogs::removeFolderCancelAndLanguage()
{
    // The folder is used twice: first as an ordinary one whose removal is cancelled, then as the
    // default folder.
    SyncFolder folder(QStringLiteral("/home/anna/Pictures"), QStringLiteral("vmos://Documents/Pictures"));
    {
        RemoveFolderDialog dialog(&folder);
        dialog.show();
        click(&dialog, "chkboxDeleteCloudFolder");
        click(&dialog, "cancelButton");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The box was ticked, but Cancel takes that back. RemoteDialog differs here: its
        // syncChecked() keeps the state of the box.
        QVERIFY(!dialog.deleteCloudFolder());
    }
    folder.setFolderType(1);
    RemoveFolderDialog dialog(&folder);
    sendLanguageChange(&dialog);
    // The form's texts come back over the constructor's; the labels it does
    // not own stay.
    QCOMPARE(child<QPushButton>(&dialog, "removeButton")->text(), QStringLiteral("Remove"));
    // For type 1 the constructor had written the explanation about the default folder here; the
    // form's own text is empty.
    QVERIFY(labelText(&dialog, "descriptionLabel").isEmpty());
    QCOMPARE(labelText(&dialog, "headerLabel"),
             QStringLiteral("You can't remove the default folder \"Pictures\"."));
    // The default folder is never removed, whatever the button says.
    dialog.show();
    click(&dialog, "removeButton");
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

// ---------------------------------------------------------------------------
// Password of a followed share, against the emulator

void TestDialogs::passwordTakesOnlyItsOwnAnswer()
{
    // The emulator is prepared from the bottom up: a second account, two folders in it, a share on
    // each, and then the test user following both. The calls return ids, and an empty one means
    // failure.
    QVERIFY(!session.emu.addAccount(QStringLiteral("olle"), QStringLiteral("pw of olle")).isEmpty());
    QVERIFY(!session.emu.makeFolder(QStringLiteral("olle"), QStringLiteral("vmos://Documents/Holiday")).isEmpty());
    QVERIFY(!session.emu.makeFolder(QStringLiteral("olle"), QStringLiteral("vmos://Documents/Work")).isEmpty());
    const QString holidayShare = session.emu.createWebShare(
        QStringLiteral("olle"), QStringLiteral("vmos://Documents/Holiday"), QStringLiteral("Holiday"),
        QStringLiteral("read"), QStringLiteral("old"));
    const QString workShare = session.emu.createWebShare(
        QStringLiteral("olle"), QStringLiteral("vmos://Documents/Work"), QStringLiteral("Work"),
        QStringLiteral("read"), QStringLiteral("old"));
    // Following a share yields a new id for the follower. This id, not the share's own, goes to
    // the dialog and to updateFavoritePassword().
    const QString holiday = session.emu.followWebShare(session.user, holidayShare);
    const QString work = session.emu.followWebShare(session.user, workShare);
    QVERIFY(!holiday.isEmpty() && !work.isEmpty());

    auto client = session.newClient();
    QVERIFY(session.signIn(*client));

    // The last argument selects the wording for a password that the owner has changed, which the
    // title and the reason below confirm.
    PasswordInputDialog dialog(client.get(), holiday, QStringLiteral("Holiday"), QStringLiteral("olle"), true);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Change password for followed WebShare"));
    QCOMPARE(labelText(&dialog, "lblName"), QStringLiteral("You are following 'Holiday'\nshared by 'olle'"));
    QVERIFY(labelText(&dialog, "lblReason").startsWith(QStringLiteral("The owner of the WebShare has changed")));

    // Another share's password change succeeds: not this dialog's answer.
    QSignalSpy changed(client.get(), &QuorvelUnthreaded::favoritePasswordChanged);
    // Sent through the same client the dialog listens to, but for the other share. The dialog gets
    // this signal too and has to compare the id; reacting to any success would close it here.
    client->updateFavoritePassword(work, QStringLiteral("other"));
    QVERIFY(changed.wait(10000));
    QCOMPARE(changed.last().at(0).toString(), work);
    QVERIFY(dialog.isVisible());

    // A refused change of its own share leaves it open and editable.
    QLineEdit* field = child<QLineEdit>(&dialog, "txtPassword");
    // Typed key by key as a user would, into the field that was checked to exist by its object
    // name.
    QTest::keyClicks(field, QStringLiteral("wrong"));
    // Has to be set before the click, since the request goes out with it. It makes one request
    // fail with status 500; the second attempt further down goes through.
    session.emu.failNext(QStringLiteral("updateFavoritePassword"), 1, 500);
    // The spy is connected before the click so that it cannot miss the signal.
    QSignalSpy failed(client.get(), &QuorvelUnthreaded::favoritePasswordChangedFailed);
    click(&dialog, "btnOk");
    // The answer is still on its way, as no event loop has run since the click. The field is
    // locked meanwhile, so the text cannot change under a running request.
    QVERIFY(!field->isEnabled());
    QVERIFY(failed.wait(10000));
    QCOMPARE(labelText(&dialog, "lblError"), QStringLiteral("Couldn't change password, try again..."));
    QVERIFY(field->isEnabled());
    // The refused text stays in the field, so the user can correct it instead of typing it again.
    QCOMPARE(field->text(), QStringLiteral("wrong"));
    QVERIFY(dialog.isVisible());

    // The edited text goes out and the confirmation closes it as accepted.
    field->clear();
    // keyClicks() adds to what is there; without the clear() before it the password would become
    // "wrongnew secret".
    QTest::keyClicks(field, QStringLiteral("new secret"));
    click(&dialog, "btnOk");
    // The dialog closes when the server's answer arrives, not on the click, so this keeps the
    // event loop running until then or for 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10000);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The last request of that name is the second attempt. Its body must have the new text and its
    // path must end in the id of this dialog's share, not of the other one.
    const QuorvelEmulator::Request sent = session.lastRequest(QStringLiteral("updateFavoritePassword"));
    QVERIFY(sent.body.contains("password=\"new secret\""));
    QVERIFY(sent.path.endsWith(holiday.toUtf8()));
}

// ---------------------------------------------------------------------------
// Device name

void TestDialogs::deviceName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");
    // An empty "stored" marks a refused name and decides the branch taken in deviceName(). That is
    // unambiguous, since an empty name can never be accepted.
    QTest::addColumn<QString>("stored");

    // Nothing typed gives its own message; from one character on, the length message takes over,
    // even for blanks.
    QTest::newRow("empty") << "" << "Required field!" << "";
    // The name is taken as typed: blanks count as characters and stay.
    QTest::newRow("five blanks") << "     " << "" << "     ";
    QTest::newRow("four blanks") << "    " << "At least 5 characters" << "";
    QTest::newRow("four characters") << "abcd" << "At least 5 characters" << "";
    // Stored with all its 9 characters; the name is not trimmed.
    QTest::newRow("blanks around a name") << "  ab cd  " << "" << "  ab cd  ";
    // Three letters alone would be too short, but 1 + 3 + 2 = 6 characters reach the minimum of 5.
    QTest::newRow("three with blanks") << " abc  " << "" << " abc  ";
    QTest::newRow("five characters") << "Annas" << "" << "Annas";
}

void TestDialogs::deviceName()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(QString, stored);

    User user;
    // A known old name, so a refused or cancelled dialog can be seen to leave the user untouched.
    user.setDeviceName(QStringLiteral("before"));
    DeviceNameDialog dialog(&user, true);
    dialog.show();
    // Keyboard focus belongs to the active window: hasFocus() below would be false in a window
    // that is shown but not yet active.
    QVERIFY(QTest::qWaitForWindowActive(&dialog, 5000));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Quorvel Device Name Dialog"));
    // The field starts blank and not with the user's old name, or the row with nothing typed would
    // not get "Required field!".
    QTest::keyClicks(child<QLineEdit>(&dialog, "txtDeviceName"), typed);
    click(&dialog, "btnOk");
    QCOMPARE(labelText(&dialog, "lblError"), error);
    if (stored.isEmpty()) {
        QVERIFY(dialog.isVisible());
        QCOMPARE(user.deviceName(), QStringLiteral("before"));
        // After a refusal the cursor is in the field, ready for the next try.
        QVERIFY(child<QLineEdit>(&dialog, "txtDeviceName")->hasFocus());
        click(&dialog, "btnCancel");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Cancel after a refused name must not store anything either.
        QCOMPARE(user.deviceName(), QStringLiteral("before"));
    } else {
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(user.deviceName(), stored);
    }
}

void TestDialogs::deviceNameReturnKey()
{
    User user;
    DeviceNameDialog dialog(&user, false);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, 5000));
    // The second constructor argument decides whether there is a Cancel button; deviceName()
    // passes true and clicks it.
    QVERIFY(!child<QPushButton>(&dialog, "btnCancel")->isVisible());
    QLineEdit* field = child<QLineEdit>(&dialog, "txtDeviceName");
    QTest::keyClicks(field, QStringLiteral("abc"));
    // Return in the field has to act like OK, including the length check.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(labelText(&dialog, "lblError"), QStringLiteral("At least 5 characters"));
    QVERIFY(dialog.isVisible());
    // The refused text is still there and the new keys are added to it: "abc" and "defg" make the
    // 7 characters of "abcdefg".
    QTest::keyClicks(field, QStringLiteral("defg"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(user.deviceName(), QStringLiteral("abcdefg"));

    // Escape rejects even without the Cancel button.
    DeviceNameDialog second(&user, false);
    second.show();
    QVERIFY(QTest::qWaitForWindowActive(&second, 5000));
    // With Cancel hidden, a caller still has to expect a rejected dialog.
    QTest::keyClick(&second, Qt::Key_Escape);
    QCOMPARE(second.result(), int(QDialog::Rejected));
}

// ---------------------------------------------------------------------------
// Add folder

void TestDialogs::addFolderProposal_data()
{
    QTest::addColumn<QString>("cloudPath");
    // Tells whether the dialog can suggest a local folder by itself; otherwise the user has to
    // browse for one.
    QTest::addColumn<bool>("proposed");

    QTest::newRow("plain name") << "vmos://Documents/Music" << true;
    QTest::newRow("name with blanks") << "vmos://Documents/My music" << true;
    // As the last part of a local path ".." would lead to the parent of the documents folder, and
    // "." in the next row to the documents folder itself. Neither may be suggested.
    QTest::newRow("share name ..") << "Favorites://.." << false;
    QTest::newRow("share name .") << "Favorites://." << false;
    QTest::newRow("empty name") << "vmos://Documents/" << false;
    // A name of blanks alone is treated like an empty one, while blanks inside a name, as in "My
    // music", are fine.
    QTest::newRow("blank name") << "vmos://Documents/   " << false;
}

void TestDialogs::addFolderProposal()
{
    QFETCH(QString, cloudPath);
    QFETCH(bool, proposed);

    User user;
    // The local path is empty because the folder exists only in the cloud so far; the dialog is
    // there to find one.
    SyncFolder folder(QString(), cloudPath);
    AddNewFolderDialog dialog(&user, &folder);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Activate Folder"));
    QLineEdit* field = child<QLineEdit>(&dialog, "leLocalPath");
    // The path cannot be typed, so changes have to come through Browse.
    QVERIFY(!field->isEnabled());
    QPushButton* ok = child<QPushButton>(&dialog, "btnOk");
    if (proposed) {
        const QString expected = qvUserDocumentsPath() + QLatin1Char('/') + folder.name();
        QCOMPARE(dialog.localPath(), expected);
        QCOMPARE(field->text(), expected);
        QCOMPARE(labelText(&dialog, "lblInformative"),
                 QStringLiteral("'%1' is about to get synced to your Documents folder on this computer")
                     .arg(folder.name()));
        QVERIFY(ok->isEnabled());
        click(&dialog, "btnOk");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    } else {
        // All three go together: no path, an empty field and a disabled OK, so the dialog cannot
        // be accepted without a folder.
        QVERIFY(dialog.localPath().isEmpty());
        QVERIFY(field->text().isEmpty());
        QVERIFY(labelText(&dialog, "lblInformative").contains(QStringLiteral("Browse")));
        QVERIFY(!ok->isEnabled());
        click(&dialog, "btnCancel");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
}

void TestDialogs::addFolderBrowse()
{
    // Both target folders are made beforehand, because the chooser is to accept existing
    // directories. They are deleted when the test ends.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("first")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("second")));
    User user;
    // The share name ".." gives no proposal, so the path and the enabled OK seen later must come
    // from Browse.
    SyncFolder folder(QString(), QStringLiteral("Favorites://.."));
    AddNewFolderDialog dialog(&user, &folder);
    dialog.show();

    // Prepares the answer to a chooser that is not open yet. It has to be called before the click
    // on Browse, which does not return while the chooser is up; the timer of whenShown() fires
    // inside the chooser's event loop. The path is captured by value because pick() has returned
    // by then.
    const auto pick = [](const QString& path) {
        whenShown<QFileDialog>([path](QFileDialog* chooser) {
            QCOMPARE(chooser->windowTitle(), QStringLiteral("Choose Directory"));
            QCOMPARE(chooser->fileMode(), QFileDialog::Directory);
            // An empty path plays the user who cancels.
            if (path.isEmpty()) {
                chooser->reject();
                return;
            }
            chooser->setDirectory(path);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(chooser, "accept");
        });
    };
    pick(dir.filePath(QStringLiteral("first")));
    click(&dialog, "btnBrowse");
    // Can be compared right away: click() came back only after the chooser had been answered.
    QCOMPARE(dialog.localPath(), dir.filePath(QStringLiteral("first")));
    QVERIFY(child<QPushButton>(&dialog, "btnOk")->isEnabled());
    pick(dir.filePath(QStringLiteral("second")));
    click(&dialog, "btnBrowse");
    // A second choice replaces the first, in the getter and in the field.
    QCOMPARE(dialog.localPath(), dir.filePath(QStringLiteral("second")));
    QCOMPARE(child<QLineEdit>(&dialog, "leLocalPath")->text(), dir.filePath(QStringLiteral("second")));
    // A cancelled chooser keeps the choice.
    pick(QString());
    click(&dialog, "btnBrowse");
    // The value is still that of the second pick.
    QCOMPARE(dialog.localPath(), dir.filePath(QStringLiteral("second")));
}

void TestDialogs::addFolderIcon_data()
{
    // The values 0, 1 and 2 are cast to SyncFolder::FavoriteType in addFolderIcon(); -1 is used by
    // this test alone.
    QTest::addColumn<int>("favoriteType");  // -1: not a followed share
    QTest::addColumn<int>("syncMethod");
    QTest::addColumn<QString>("cloudPath");
    QTest::addColumn<QString>("icon");

    const QString music = QStringLiteral("vmos://Documents/Music");
    const QString camera = QStringLiteral("vmos://Documents/Pictures/iPhone Camera");
    // For a followed share its type picks the icon: 0, 1 and 2 each have their own.
    QTest::newRow("read share, live") << 0 << 1 << music << "folder_fav96.png";
    QTest::newRow("create share, scheduled") << 1 << 0 << music << "folder_favplus96.png";
    QTest::newRow("update share, live") << 2 << 1 << music << "folder_FavCollab96.png";
    QTest::newRow("own, scheduled") << -1 << 0 << music << "folder_96.png";
    // For the user's own folders the sync method decides: 1 gives the red icon, while 0 and an
    // unknown value such as 7 give the plain one.
    QTest::newRow("own, live") << -1 << 1 << music << "folder_red_128.png";
    QTest::newRow("own, other method") << -1 << 7 << music << "folder_96.png";
    QTest::newRow("camera, scheduled") << -1 << 0 << camera << "folder_red_128.png";
    // The camera folder's path goes before everything else: it gets the red icon although the
    // method is 0 and, in this row, although it is a followed share.
    QTest::newRow("camera share") << 0 << 0 << camera << "folder_red_128.png";
}

void TestDialogs::addFolderIcon()
{
    QFETCH(int, favoriteType);
    QFETCH(int, syncMethod);
    QFETCH(QString, cloudPath);
    QFETCH(QString, icon);

    // The two kinds of folder need different constructors, chosen at run time, hence the pointer.
    std::unique_ptr<SyncFolder> folder;
    if (favoriteType < 0)
        folder.reset(new SyncFolder(QString(), cloudPath));
    else
        folder.reset(new SyncFolder(QString(), cloudPath, QStringLiteral("fav"),
                                    SyncFolder::FavoriteType(favoriteType)));
    // Set before the dialog is built: the icon is compared without ever showing the dialog, so it
    // is chosen during construction.
    folder->setFolderSyncMode(syncMethod);
    User user;
    AddNewFolderDialog dialog(&user, folder.get());
    const QPixmap expected = QPixmap(QStringLiteral(":/quorvel/resources/Icons for Quorvel/") + icon)
                                 .scaled(96, 96, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A wrong resource name gives a null pixmap. This check keeps two missing pictures from
    // comparing as equal.
    QVERIFY(!expected.isNull());
    const QPixmap shown = child<QLabel>(&dialog, "lblIcon")->pixmap(Qt::ReturnByValue);
    // Compared pixel by pixel, so size and scaling mode above have to match what the dialog does;
    // folder_red_128.png, for one, may not be shown in another size.
    QCOMPARE(shown.toImage(), expected.toImage());
}

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Names from the cloud and from other users

void TestDialogs::namesShownAsText_data()
{
    QTest::addColumn<QString>("dialog");
    // These names select the branch in namesShownAsText(). What matches none of its conditions is
    // run as "drive full", so a new name here needs a branch there.
    for (const char* dialog : {"password", "remove own", "remove followed", "remove default", "settings",
                               "add folder", "folder not found", "new folder elsewhere", "drive full"})
        QTest::newRow(dialog) << QString::fromLatin1(dialog);
}

void TestDialogs::namesShownAsText()
{
    QFETCH(QString, dialog);
    // A name another user chose, written as markup (without a "/", which
    // would end a folder name).
    const QString name = QStringLiteral("<i>Bold<img src=x>");
    User user;
    auto client = session.newClient();
    // Both paths end in the markup, so the folder's name is the markup as well.
    SyncFolder folder(QStringLiteral("/home/anna/") + name, QStringLiteral("vmos://Sync/") + name);
    // Declared after the user, the client and the folder, so the dialog is destroyed before the
    // objects it was given.
    std::unique_ptr<QDialog> shown;
    if (dialog == QLatin1String("password")) {
        shown.reset(new PasswordInputDialog(client.get(), QStringLiteral("1"), name, name, false));
    } else if (dialog.startsWith(QLatin1String("remove"))) {
        // "remove own" matches neither condition and keeps the folder as constructed, which covers
        // all three wordings of the dialog.
        if (dialog.endsWith(QLatin1String("followed"))) {
            folder.setCloudPath(QStringLiteral("Favorites://") + name);
            folder.setFolderType(2);
        } else if (dialog.endsWith(QLatin1String("default"))) {
            folder.setFolderType(1);
        }
        shown.reset(new RemoveFolderDialog(&folder));
    } else if (dialog == QLatin1String("settings")) {
        shown.reset(new FolderSettingsDialog(&folder, client.get(), &user, false));
    } else if (dialog == QLatin1String("add folder")) {
        folder.setCloudPath(QStringLiteral("Favorites://") + name);
        shown.reset(new AddNewFolderDialog(&user, &folder));
    } else if (dialog == QLatin1String("folder not found")) {
        auto* notFound = new SyncFolderNotFoundDialog;
        // setFolder() is not part of QDialog, so it is called before the pointer goes into the
        // general one, which then owns the dialog.
        notFound->setFolder(name, folder.localPath());
        shown.reset(notFound);
    } else if (dialog == QLatin1String("new folder elsewhere")) {
        // The name goes into the message, the heading and the folder name, so every label fed from
        // these is covered.
        shown.reset(new RemoteDialog(nullptr, QStringLiteral("Syncing ") + name, QStringLiteral("Syncing ") + name,
                                     QString(), false, name, false));
    } else {
        shown.reset(new DriveAlmostFullDialog(nullptr, QStringLiteral("Not enough available space"),
                                              name + QStringLiteral(" needs 2 GB, 1 GB is free."), QString()));
    }
    shown->show();
    // Counts the labels that show the name. If there were none, the loop would check nothing and
    // the test would pass without meaning.
    int named = 0;
    for (QLabel* label : shown->findChildren<QLabel*>()) {
        // text() returns the string as it was set, whatever the format, so the markup is found
        // even in a label that would render it.
        if (!label->text().contains(name))
            continue;
        ++named;
        // A label's default format guesses from the text and would take "<i>" for markup. The
        // message names the label that failed.
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    }
    QVERIFY(named > 0);
}

// Renders the dialogs one after the other, each in its own block so that it is gone before the
// next one appears. No pictures are compared: a step fails only if the window does not appear in
// time or the file cannot be written.
void TestDialogs::screenshots()
{
    {
        HelpDialog dialog(0, QString(), QString(), QString());
        QVERIFY(saveScreenshot(&dialog, QStringLiteral("helpdialog")));
    }
    {
        // Mode 1 is the update notice, which differs from the about box in title, heading and
        // text.
        HelpDialog dialog(1, QString(), QString(), QString());
        QVERIFY(saveScreenshot(&dialog, QStringLiteral("helpdialog_updated")));
    }
    {
        DriveAlmostFullDialog dialog(nullptr, QStringLiteral("Not enough available space"),
                                     QStringLiteral("There is not enough space in your cloud drive for "
                                                    "Photos."),
                                     QStringLiteral("<a href=\"https://www.quorvel.example/en/getmorespace"
                                                    "?o=cs_df_b\">Get More Storage Now!</a>"));
        QVERIFY(saveScreenshot(&dialog, QStringLiteral("drivealmostfulldialog")));
    }
    {
        SyncFolderNotFoundDialog dialog;
        // Without this call the picture would show empty labels.
        dialog.setFolder(QStringLiteral("Photos"), QStringLiteral("/home/anna/Photos"));
        QVERIFY(saveScreenshot(&dialog, QStringLiteral("syncfoldernotfounddialog")));
    }
    {
        RemoteDialog dialog(nullptr, QStringLiteral("The folder Photos was added on another device. Do you "
                                                    "want to sync it on this computer too?"),
                            QStringLiteral("New sync folder"), QString(), false, QStringLiteral("Photos"), true);
        QVERIFY(saveScreenshot(&dialog, QStringLiteral("remotedialog")));
    }
    {
        SyncFolder folder(QStringLiteral("/home/anna/Pictures"), QStringLiteral("vmos://Documents/Pictures"));
        RemoveFolderDialog dialog(&folder);
        QVERIFY(saveScreenshot(&dialog, QStringLiteral("removefolderdialog")));
    }
    {
        // The client is not signed in; the dialog is only painted and sends nothing here.
        auto client = session.newClient();
        PasswordInputDialog dialog(client.get(), QStringLiteral("1"), QStringLiteral("Holiday"),
                                   QStringLiteral("olle"), true);
        QVERIFY(saveScreenshot(&dialog, QStringLiteral("passwordinputdialog")));
    }
    {
        User user;
        DeviceNameDialog dialog(&user, true);
        QVERIFY(saveScreenshot(&dialog, QStringLiteral("devicenamedialog")));
    }
    {
        User user;
        // With a usable name and no local path the dialog opens with its proposal filled in.
        SyncFolder folder(QString(), QStringLiteral("vmos://Documents/Music"));
        AddNewFolderDialog dialog(&user, &folder);
        QVERIFY(saveScreenshot(&dialog, QStringLiteral("addnewfolderdialog")));
    }
}

// Creates the QApplication that widgets need. The include after it brings in the generated
// meta-object code, needed here because the Q_OBJECT class is defined in a source file and not in
// a header.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
