// Every dialog shown on a real X server (Xvfb, the xcb platform) in a state
// a user meets, and saved as the screen shows it under screenshots/ in the
// build folder, for a person to look at.

#include "../../api/apioperations/emulatorsession.h"
#include "../screenshots/xserver.h"
#include "../../support/sampleoptions.h"

#include "gui/dialogs/addnewfolderdialog.h"
#include "gui/dialogs/devicenamedialog.h"
#include "gui/dialogs/drivealmostfulldialog.h"
#include "gui/dialogs/filefoldertreeitem.h"
#include "gui/dialogs/foldersettingsdialog.h"
#include "gui/dialogs/helpdialog.h"
#include "gui/dialogs/options.h"
#include "gui/dialogs/passwordinputdialog.h"
#include "gui/dialogs/remotedialog.h"
#include "gui/dialogs/removefolderdialog.h"
#include "gui/dialogs/selectfolderdialog.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/dialogs/syncfoldernotfounddialog.h"
#include "gui/dialogs/updatedialog.h"
#include "records/user/user.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

#include "../../support/screenshotfiles.h"

namespace {

// Shows the dialog, lets it settle, takes it off the screen and saves it;
// the picture must have the window's size and more than a flat colour.
#define SHOOT(dialog, name)                                                                                   \
    do {                                                                                                      \
        (dialog)->show();                                                                                     \
        QVERIFY(QTest::qWaitForWindowExposed(dialog));                                                        \
        QTest::qWait(200);                                                                                    \
        const QImage shot = (dialog)->windowHandle()->screen()->grabWindow((dialog)->winId()).toImage();     \
        QVERIFY(shot.save(shotPath(name)));                                                                   \
        QCOMPARE(shot.size(), (dialog)->size() * (dialog)->devicePixelRatioF());                              \
        QVERIFY2(colourCount(shot) > 8, "nothing drawn");                                                     \
    } while (0)

} // namespace

class TestDialogScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void small();
    void removeFolder();
    void options();
    void selectFolder();
    void folderSettings();
    void update();

private:
    EmulatorSession session;
    std::unique_ptr<QuorvelUnthreaded> client;
    User user;
};

void TestDialogScreenshots::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.9.2"));
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(session.start());
    for (const char* path : {"vmos://Documents/Photos", "vmos://Documents/Work", "vmos://Music", "vmos://Videos"})
        QVERIFY(!session.emu.makeFolder(session.user, QString::fromLatin1(path)).isEmpty());
    client = session.newClient();
    QVERIFY(session.signIn(*client));
}

void TestDialogScreenshots::small()
{
    HelpDialog about(0, QString(), QString(), QString());
    SHOOT(&about, QStringLiteral("helpdialog"));
    HelpDialog updated(1, QString(), QString(), QString());
    SHOOT(&updated, QStringLiteral("helpdialog_updated"));
    DriveAlmostFullDialog full(nullptr, QStringLiteral("Not enough available space"),
                               QStringLiteral("Photos needs 2.4 GB but only 1.1 GB is free."),
                               QStringLiteral("<a href=\"https://www.quorvel.example/en/getmorespace?o=cs_df_b\">"
                                              "Get More Storage Now!</a>"));
    SHOOT(&full, QStringLiteral("drivealmostfulldialog"));
    SyncFolderNotFoundDialog missing;
    missing.setFolder(QStringLiteral("Photos"), QStringLiteral("/home/anna/Photos"));
    SHOOT(&missing, QStringLiteral("syncfoldernotfounddialog"));
    RemoteDialog remote(nullptr, QStringLiteral("Your device \"Office\" added the folder Photos. Do you want to "
                                                "sync it on this computer too?"),
                        QStringLiteral("New sync folder from another device"), QString(), false,
                        QStringLiteral("Photos"), true);
    SHOOT(&remote, QStringLiteral("remotedialog"));
    PasswordInputDialog password(client.get(), QStringLiteral("1"), QStringLiteral("Holiday"),
                                 QStringLiteral("olle"), true);
    SHOOT(&password, QStringLiteral("passwordinputdialog"));
    DeviceNameDialog device(&user, true);
    SHOOT(&device, QStringLiteral("devicenamedialog"));
    SyncFolder music(QString(), QStringLiteral("vmos://Documents/Music"));
    AddNewFolderDialog add(&user, &music);
    SHOOT(&add, QStringLiteral("addnewfolderdialog"));
}

void TestDialogScreenshots::removeFolder()
{
    SyncFolder pictures(QStringLiteral("/home/anna/Pictures"), QStringLiteral("vmos://Documents/Pictures"));
    RemoveFolderDialog ordinary(&pictures);
    SHOOT(&ordinary, QStringLiteral("removefolderdialog"));
    SyncFolder home(QStringLiteral("/home/anna/Quorvel"), QStringLiteral("vmos://Sync/Quorvel"));
    home.setFolderType(1);
    RemoveFolderDialog fixed(&home);
    SHOOT(&fixed, QStringLiteral("removefolderdialog_default"));
}

void TestDialogScreenshots::options()
{
    Options dialog(client.get(), nullptr, QString());
    applySampleSettings(dialog);
    SHOOT(&dialog, QStringLiteral("options"));
}

void TestDialogScreenshots::selectFolder()
{
    SelectFolderDialog dialog(SelectFolderDialog::FolderPair, client.get(), &user, QDir::homePath(), QString(),
                              QStringLiteral("en"));
    dialog.show();
    auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidgetFileList"));
    QTRY_VERIFY_WITH_TIMEOUT(tree->isVisible() && tree->currentItem(), 10000);
    tree->currentItem()->setExpanded(true);
    QTRY_VERIFY_WITH_TIMEOUT(tree->currentItem()->childCount() == 2, 10000);
    SHOOT(&dialog, QStringLiteral("selectfolderdialog"));
}

void TestDialogScreenshots::folderSettings()
{
    SyncFolder music(QStringLiteral("/home/anna/Music"), QStringLiteral("vmos://Documents/Music"));
    music.setInactivated(false);
    FolderSettingsDialog settings(&music, client.get(), &user, false);
    SHOOT(&settings, QStringLiteral("foldersettingsdialog"));
    FolderSettingsDialog added(&music, client.get(), &user, true);
    SHOOT(&added, QStringLiteral("foldersettingsdialog_add"));
}

void TestDialogScreenshots::update()
{
    const QString checksum(64, QLatin1Char('a'));
    Updatedialog offer(QStringLiteral("en"), QStringLiteral("1.10.0"),
                       QStringLiteral("https://www.quorvel.example/sync/packages/quorvel-sync-1.10.0.run"),
                       QStringLiteral("What is new:\n- Faster uploads\n- Clearer messages"), client.get(), false,
                       nullptr, checksum);
    SHOOT(&offer, QStringLiteral("updatedialog"));
    Updatedialog manual(QStringLiteral("en"), QStringLiteral("1.10.0"),
                        QStringLiteral("https://www.quorvel.example/sync/packages/quorvel-sync-1.10.0.run"),
                        QStringLiteral("What is new"), client.get(), false, nullptr, QString());
    SHOOT(&manual, QStringLiteral("updatedialog_manual"));
}

int main(int argc, char** argv)
{
    TestXServer server;
    QString error;
    if (!server.start(&error)) {
        fprintf(stderr, "tst_dialogscreenshots: no X server: %s\n", qPrintable(error));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestDialogScreenshots test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogscreenshots.moc"
