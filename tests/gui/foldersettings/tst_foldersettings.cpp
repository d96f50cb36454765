// The folder settings dialog driven through its widgets; the cloud browse
// against the emulator.

#include "../dialogs/dialogtesting.h"
#include "../../api/apioperations/emulatorsession.h"

#include "gui/dialogs/filefoldertreeitem.h"
#include "gui/dialogs/foldersettingsdialog.h"
#include "gui/dialogs/selectfolderdialog.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace DialogTesting;

namespace {

// Forwards to widget<T> of DialogTesting under a shorter name. The caller picks T, so it must
// match the real class of the widget or a base of it.
template<typename T>
T* w(QWidget* dialog, const char* name)
{
    return widget<T>(dialog, name);
}

// Looks the widget up as a QAbstractButton, so that push buttons, radio buttons and check boxes
// can be pressed by the same call.
void press(QWidget* dialog, const char* name)
{
    // The qualified name is needed: inside this unnamed namespace a plain press would find the
    // two-argument function above and stop looking.
    DialogTesting::press(w<QAbstractButton>(dialog, name));
}

// Gives the object name of the checked mode button. With none checked it gives an empty string,
// which matches no expected button, so a dialog without a mode fails the comparison.
QString checkedMode(QWidget* dialog)
{
    for (const char* name : {"btnBidir", "btnUpload", "btnDownload"}) {
        if (w<QRadioButton>(dialog, name)->isChecked())
            return QString::fromLatin1(name);
    }
    return QString();
}

} // namespace

// Each test puts its own SyncFolder, User and dialog on the stack, works the widgets by object
// name and reads the outcome from the dialog's getters. The emulator session and the signed-in
// client are shared and are set up once by initTestCase, which Qt Test runs before the other
// slots. Several tests end by checking that the SyncFolder kept its old values: the choices stay
// in the dialog until a caller fetches them.
class TestFolderSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensWithFolderValues_data();
    void opensWithFolderValues();
    void activation();
    void addOccasion();
    void refusedModeShowsModeThatStays();
    void modeAndMethodChanges();
    void removeAndCancel();
    void suggestedFolderHasNoPaths();
    void busyFolderRefusesCloudBrowse();
    void cloudBrowse();
    void localBrowse();
    void screenshot();

private:
    // Runs the chooser that the cloud browse opens: waits for the tree and
    // accepts the given path (or cancels with an empty one).
    void chooseInChooser(const QString& path);

    // Declared before client, so the client is destroyed first and the session it came from is
    // still there.
    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
};

void TestFolderSettings::initTestCase()
{
    // A failure here makes Qt Test skip the remaining tests, so they can take a running session
    // and a signed-in client for granted.
    QVERIFY(session.start());
    // cloudBrowse picks each of these three: Music is the edited folder's own path, Pictures
    // belongs to a second folder, and Work is free.
    for (const char* path : {"vmos://Documents/Work", "vmos://Documents/Music", "vmos://Documents/Pictures"})
        QVERIFY(!session.emu.makeFolder(session.user, QString::fromLatin1(path)).isEmpty());
    client = session.newClient();
    QVERIFY(session.signIn(*client));
}

void TestFolderSettings::opensWithFolderValues_data()
{
    // The numbers are those the SyncFolder setters take. As the rows pair them, mode 0 is upload,
    // 1 download and 2 both ways, while method 0 is scheduled and 1 automatic.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("modeButton");
    QTest::addColumn<QString>("methodButton");
    QTest::newRow("download, scheduled") << 1 << 0 << "btnDownload" << "btnScheduled";
    QTest::newRow("upload, automatic") << 0 << 1 << "btnUpload" << "btnAutomatic";
    QTest::newRow("both ways, automatic") << 2 << 1 << "btnBidir" << "btnAutomatic";
}

void TestFolderSettings::opensWithFolderValues()
{
    QFETCH(int, mode);
    QFETCH(int, method);
    QFETCH(QString, methodButton);

    SyncFolder folder(QStringLiteral("/home/anna/Music"), QStringLiteral("vmos://Documents/Music"));
    folder.setFolderMode(mode);
    folder.setFolderSyncMode(method);
    User user;
    FolderSettingsDialog dialog(&folder, client.get(), &user, false);
    // QTEST compares with the column of the given name in the current row, which is why modeButton
    // has no QFETCH above.
    QTEST(checkedMode(&dialog), "modeButton");
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid during the lookup.
    QVERIFY(w<QRadioButton>(&dialog, methodButton.toLatin1().constData())->isChecked());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Folder Settings"));
    QCOMPARE(w<QLabel>(&dialog, "title")->text(), QStringLiteral("Settings for Music"));
    QCOMPARE(w<QLineEdit>(&dialog, "leLocalPath")->text(), QStringLiteral("/home/anna/Music"));
    QCOMPARE(w<QLineEdit>(&dialog, "leCloudPath")->text(), QStringLiteral("Cloud Drive/Documents/Music"));
    // The last constructor argument decides this text: false gives Save, true gives Add, as
    // addOccasion checks.
    QCOMPARE(w<QPushButton>(&dialog, "btnOk")->text(), QStringLiteral("Save"));
    QCOMPARE(w<QPushButton>(&dialog, "btnBrowseCloud")->toolTip(), QStringLiteral("Change path"));
    QVERIFY(w<QPushButton>(&dialog, "btnBrowseCloud")->text().isEmpty());
    // With nothing pressed, the getters have to hand back the folder's own numbers, so that saving
    // an untouched dialog changes nothing.
    QCOMPARE(dialog.folderSyncType(), mode);
    QCOMPARE(dialog.folderSyncMode(), method);
}

void TestFolderSettings::activation()
{
    SyncFolder folder(QStringLiteral("/home/anna/Music"), QStringLiteral("vmos://Documents/Music"));
    // The box shows the opposite of this flag: an inactivated folder opens with it unchecked.
    folder.setInactivated(true);
    User user;
    FolderSettingsDialog dialog(&folder, client.get(), &user, false);
    dialog.show();
    QCheckBox* box = w<QCheckBox>(&dialog, "chkboxActivated");
    QVERIFY(!box->isChecked());
    QVERIFY(dialog.isInactivated());
    // Each press toggles the box, so the dialog goes from inactive to active, then back to
    // inactive with the second press before it is saved.
    press(&dialog, "chkboxActivated");
    QVERIFY(!dialog.isInactivated());
    press(&dialog, "chkboxActivated");
    press(&dialog, "btnOk");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.isInactivated());
    // The folder itself is never written.
    QVERIFY(folder.isInactivated());
}

void TestFolderSettings::addOccasion()
{
    SyncFolder folder(QStringLiteral("/home/anna/Work"), QStringLiteral("vmos://Documents/Work"));
    // Inactivated on purpose: when a folder is being added, the dialog ignores this flag and opens
    // with the box checked.
    folder.setInactivated(true);
    User user;
    FolderSettingsDialog dialog(&folder, client.get(), &user, true);
    // Shown before the visibility check, because a child of a window that is not shown reports
    // itself invisible whatever its own setting.
    dialog.show();
    QVERIFY(w<QCheckBox>(&dialog, "chkboxActivated")->isChecked());
    QVERIFY(!dialog.isInactivated());
    QVERIFY(!w<QPushButton>(&dialog, "btnRemove")->isVisible());
    QCOMPARE(w<QPushButton>(&dialog, "btnOk")->text(), QStringLiteral("Add"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add 'Work' as Sync Folder"));
    QCOMPARE(w<QLabel>(&dialog, "title")->text(), QStringLiteral("Add 'Work' as Sync Folder"));
}

void TestFolderSettings::refusedModeShowsModeThatStays()
{
    // A share with read access can be synced in the download direction alone, so the two other
    // modes must be refused.
    SyncFolder share(QStringLiteral("/home/anna/Holiday"), QStringLiteral("Favorites://Holiday"),
                     QStringLiteral("fav1"), SyncFolder::ReadFavorite);
    share.setFolderMode(SyncFolder::DownloadMode);
    User user;
    FolderSettingsDialog dialog(&share, client.get(), &user, false);
    dialog.show();
    QCOMPARE(checkedMode(&dialog), QStringLiteral("btnDownload"));
    for (const char* refused : {"btnUpload", "btnBidir"}) {
        // A radio button checks itself when clicked, so a refusal has to put the check mark back
        // as well. Comparing both the getter and the buttons catches a dialog whose display and
        // value have drifted apart.
        press(&dialog, refused);
        QCOMPARE(dialog.folderSyncType(), int(SyncFolder::DownloadMode));
        QCOMPARE(checkedMode(&dialog), QStringLiteral("btnDownload"));
    }
    // A followed share keeps its cloud folder.
    QVERIFY(!w<QPushButton>(&dialog, "btnBrowseCloud")->isEnabled());
    QCOMPARE(w<QLineEdit>(&dialog, "leCloudPath")->text(), share.displayCloudPath());
}

void TestFolderSettings::modeAndMethodChanges()
{
    SyncFolder folder(QStringLiteral("/home/anna/Music"), QStringLiteral("vmos://Documents/Music"));
    User user;
    FolderSettingsDialog dialog(&folder, client.get(), &user, false);
    dialog.show();
    press(&dialog, "btnUpload");
    QCOMPARE(dialog.folderSyncType(), int(SyncFolder::UploadMode));
    press(&dialog, "btnDownload");
    QCOMPARE(dialog.folderSyncType(), int(SyncFolder::DownloadMode));
    QCOMPARE(checkedMode(&dialog), QStringLiteral("btnDownload"));
    // Mode and method are separate choices: the method is numbered 0 for scheduled and 1 for
    // automatic, and changing it goes through folderSyncMode, not folderSyncType.
    press(&dialog, "btnScheduled");
    QCOMPARE(dialog.folderSyncMode(), 0);
    press(&dialog, "btnAutomatic");
    QCOMPARE(dialog.folderSyncMode(), 1);
    // No mode was set on the folder above, so this is the mode a new SyncFolder starts with,
    // unchanged after the two presses in the dialog.
    QCOMPARE(folder.folderMode(), int(SyncFolder::BidirectionalMode));
}

void TestFolderSettings::removeAndCancel()
{
    SyncFolder folder(QStringLiteral("/home/anna/Music"), QStringLiteral("vmos://Documents/Music"));
    User user;
    {
        // Has a scope of its own so that this dialog is gone before a second one opens on the same
        // folder.
        FolderSettingsDialog dialog(&folder, client.get(), &user, false);
        dialog.show();
        press(&dialog, "btnUpload");
        press(&dialog, "btnRemove");
        // Removal closes the dialog with Accepted, just as saving does. A caller has to ask
        // removeRequested() before it applies the other values, such as the upload mode pressed
        // here.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.removeRequested());
    }
    FolderSettingsDialog dialog(&folder, client.get(), &user, false);
    dialog.show();
    press(&dialog, "btnCancel");
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.removeRequested());
}

void TestFolderSettings::suggestedFolderHasNoPaths()
{
    SyncFolder folder(QStringLiteral("/home/anna/Music"), QStringLiteral("vmos://Documents/Music"));
    folder.setSuggested(true);
    User user;
    FolderSettingsDialog dialog(&folder, client.get(), &user, false);
    dialog.show();
    // Looked up as plain QWidget because the list mixes line edits and buttons. The dialog has
    // been shown, so invisible means that the widget itself is hidden.
    for (const char* hidden : {"leLocalPath", "btnBrowseLocal", "leCloudPath", "btnBrowseCloud"})
        QVERIFY(!w<QWidget>(&dialog, hidden)->isVisible());
    QVERIFY(w<QLabel>(&dialog, "label_2")->isVisible());
    QVERIFY(w<QLabel>(&dialog, "label_7")->isVisible());
}

void TestFolderSettings::busyFolderRefusesCloudBrowse()
{
    SyncFolder folder(QStringLiteral("/home/anna/Music"), QStringLiteral("vmos://Documents/Music"));
    // Status 3 counts as a running sync, and the refusal comes before a chooser is opened.
    folder.setStatus(3);
    User user;
    FolderSettingsDialog dialog(&folder, client.get(), &user, false);
    dialog.show();
    SeenBox seen;
    // Armed before the press, since the title and text are compared right after it without
    // waiting: the box has to appear and be answered while the press is still running.
    answerBox(&seen, QMessageBox::Ok);
    press(&dialog, "btnBrowseCloud");
    QCOMPARE(seen.title, QStringLiteral("Error changing settings on Music"));
    QCOMPARE(seen.text, QStringLiteral("You cannot change settings on a sync folder while a sync is running."));
    QCOMPARE(dialog.cloudPath(), QStringLiteral("vmos://Documents/Music"));

    // The default folder's browse does nothing at all.
    SyncFolder home(QStringLiteral("/home/anna/Quorvel"), QStringLiteral("vmos://Sync/Quorvel"));
    home.setFolderType(1);
    FolderSettingsDialog second(&home, client.get(), &user, false);
    second.show();
    // Checked first because a disabled button would swallow the press, and the missing window
    // would then prove nothing about the click handler.
    QVERIFY(w<QPushButton>(&second, "btnBrowseCloud")->isEnabled());
    press(&second, "btnBrowseCloud");
    // Gives a window opened from a posted event or short timer the time to appear before the
    // check.
    QTest::qWait(100);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestFolderSettings::chooseInChooser(const QString& path)
{
    // Call this before pressing the browse button, as it merely arranges what happens once the
    // chooser is shown. The path is captured by value because the callback runs after this method
    // has returned.
    whenShown<SelectFolderDialog>([path](SelectFolderDialog* chooser) {
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Select a remote folder"));
        auto* tree = chooser->findChild<QTreeWidget*>(QStringLiteral("treeWidgetFileList"));
        // Walks the whole tree afresh on each call, so items that arrive while waiting are found
        // and no old item pointer is reused. The cast relies on each entry being a
        // FileFolderTreeItem.
        const auto find = [tree](const QString& wanted) -> QTreeWidgetItem* {
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                if (static_cast<FileFolderTreeItem*>(*it)->path() == wanted)
                    return *it;
            }
            return nullptr;
        };
        if (path.isEmpty()) {
            chooser->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
            return;
        }
        const QString documents = QStringLiteral("vmos://Documents");
        // The wait keeps processing events, which lets the listing arrive. When it times out,
        // QVERIFY leaves this lambda alone and neither button is clicked.
        QVERIFY(QTest::qWaitFor([&] { return find(documents) != nullptr; }, 10000));
        // Only Documents is expanded, so the path must be one of its direct children. A deeper one
        // would run into the second timeout.
        find(documents)->setExpanded(true);
        QVERIFY(QTest::qWaitFor([&] { return find(path) != nullptr; }, 10000));
        tree->setCurrentItem(find(path));
        chooser->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
}

void TestFolderSettings::cloudBrowse()
{
    // The folders are declared before the user, so they outlive the list that holds their
    // addresses. The steps below share one dialog, and each starts from the path the previous one
    // left: Music, refused Pictures, Work, Music, cancel.
    SyncFolder music(QStringLiteral("/home/anna/Music"), QStringLiteral("vmos://Documents/Music"));
    SyncFolder pictures(QStringLiteral("/home/anna/Pictures"), QStringLiteral("vmos://Documents/Pictures"));
    User user;
    user.appendFolder(&music);
    user.appendFolder(&pictures);
    FolderSettingsDialog dialog(&music, client.get(), &user, false);
    dialog.show();

    // Another folder's cloud path is refused and the choice stays.
    SeenBox clash;
    chooseInChooser(QStringLiteral("vmos://Documents/Pictures"));
    // The zero timer puts off the arming until events are next processed, by which time
    // chooseInChooser has set up its own wait. The chooser comes first, the message box after it.
    QTimer::singleShot(0, [&clash] { answerBox(&clash, QMessageBox::Ok); });
    press(&dialog, "btnBrowseCloud");
    // Polled because the refusal may come after the press has returned. The same holds for the
    // accepted paths below.
    QTRY_COMPARE_WITH_TIMEOUT(clash.title, QStringLiteral("Error while changing folder path"), 10000);
    QCOMPARE(dialog.cloudPath(), QStringLiteral("vmos://Documents/Music"));

    // A free folder is taken.
    chooseInChooser(QStringLiteral("vmos://Documents/Work"));
    press(&dialog, "btnBrowseCloud");
    QTRY_COMPARE_WITH_TIMEOUT(dialog.cloudPath(), QStringLiteral("vmos://Documents/Work"), 10000);
    QCOMPARE(w<QLineEdit>(&dialog, "leCloudPath")->text(), QStringLiteral("Cloud Drive/Documents/Work"));

    // Back to the folder's own path: never a clash with itself.
    chooseInChooser(QStringLiteral("vmos://Documents/Music"));
    // The edited folder is itself in the user's list with this path, so the clash check has to
    // leave it out.
    press(&dialog, "btnBrowseCloud");
    QTRY_COMPARE_WITH_TIMEOUT(dialog.cloudPath(), QStringLiteral("vmos://Documents/Music"), 10000);

    // Cancelling the chooser changes nothing.
    chooseInChooser(QString());
    press(&dialog, "btnBrowseCloud");
    QCOMPARE(dialog.cloudPath(), QStringLiteral("vmos://Documents/Music"));
    // The dialog went to Work and back, while the folder kept the path it was made with.
    QCOMPARE(music.cloudPath(), QStringLiteral("vmos://Documents/Music"));
}

void TestFolderSettings::localBrowse()
{
    QTemporaryDir dir;
    const QString start = dir.filePath(QStringLiteral("Music"));
    const QString chosen = dir.filePath(QStringLiteral("Elsewhere"));
    // Both directories must really exist, as the file dialog is moved into one of them. They
    // vanish with the QTemporaryDir at the end of the test.
    QVERIFY(QDir().mkpath(start) && QDir().mkpath(chosen));
    SyncFolder folder(start, QStringLiteral("vmos://Documents/Music"));
    User user;
    FolderSettingsDialog dialog(&folder, client.get(), &user, false);
    dialog.show();
    whenShown<QFileDialog>([chosen](QFileDialog* chooser) {
        chooser->setDirectory(chosen);
        // accept() is protected in QFileDialog, so it is called by name through the meta object.
        // The reject() used further down is public and needs no such detour.
        QMetaObject::invokeMethod(chooser, "accept");
    });
    press(&dialog, "btnBrowseLocal");
    QCOMPARE(dialog.localPath(), chosen);
    // Cancelling the second time has to keep the first choice, not fall back to the path the
    // dialog opened with.
    whenShown<QFileDialog>([](QFileDialog* chooser) { chooser->reject(); });
    press(&dialog, "btnBrowseLocal");
    QCOMPARE(dialog.localPath(), chosen);
    QCOMPARE(folder.localPath(), start);
}

void TestFolderSettings::screenshot()
{
    SyncFolder folder(QStringLiteral("/home/anna/Music"), QStringLiteral("vmos://Documents/Music"));
    folder.setInactivated(false);
    User user;
    FolderSettingsDialog dialog(&folder, client.get(), &user, false);
    // Saves the dialog once for an existing folder and once for adding it, under separate names so
    // that the second picture does not replace the first.
    QVERIFY(saveScreenshot(&dialog, QStringLiteral("foldersettingsdialog")));
    FolderSettingsDialog added(&folder, client.get(), &user, true);
    QVERIFY(saveScreenshot(&added, QStringLiteral("foldersettingsdialog_add")));
}

// Generates main() with the application object. The .moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file; without it the meta object code would be missing at
// link time.
QTEST_MAIN(TestFolderSettings)
#include "tst_foldersettings.moc"
