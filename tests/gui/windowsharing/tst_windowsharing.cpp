// The signed-in window's sharing against the emulator: a sync folder whose
// root is a link to another disk is shared like any other, offered after
// it is added and from its tile's menu; an invitation that comes up by
// itself leaves the keyboard with the box the user is answering.

#include "../dialogs/dialogtesting.h"
#include "../../support/windowsession.h"
#include "cloud/cloudwebshare.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "gui/dialogs/filefoldertreeitem.h"
#include "gui/dialogs/foldersettingsdialog.h"
#include "gui/dialogs/followwebsharedialog.h"
#include "gui/dialogs/selectfolderdialog.h"
#include "gui/dialogs/sharedialog.h"
#include "gui/dialogs/sharedialog_form.h"
#include "gui/mainwindow/syncmanager.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/notifications/systemtrayicon.h"
#include "gui/views/contextmenu.h"
#include "gui/widgets/clickablewidgets.h"
#include "quorvelemulator.h"
#include "records/syncfolder/syncfolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("secret words");
const QString kCloudPhotos = QStringLiteral("vmos://Documents/Photos");

// The window's share dialog on the screen, if any.
ShareDialog* openShareDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<ShareDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Chooses the entry of that text in the next context menu once it is up,
// as the user does with the keyboard.
void chooseInNextMenu(const QString& text, bool* chosen, int triesLeft = 2000)
{
    QTimer::singleShot(10, [text, chosen, triesLeft] {
        auto* menu = qobject_cast<ContextMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (triesLeft > 0)
                chooseInNextMenu(text, chosen, triesLeft - 1);
            return;
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == text && action->isEnabled()) {
                menu->setActiveAction(action);
                *chosen = true;
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        menu->close();
    });
}

} // namespace

class TestWindowSharing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void linkedFolderSharedAfterAdding();
    void linkedFolderSharedFromTileMenu();
    void invitationLeavesTheKeyboard_data();
    void invitationLeavesTheKeyboard();

private:
    SyncFolder* listedFolder(const QString& localPath) const;
    Utility::WebShareInvite invitation(const QString& name);

    QTemporaryDir home;
    QuorvelEmulator emu;
    std::unique_ptr<SyncManager> window;
    QString user;
    QString linked;
};

void TestWindowSharing::initTestCase()
{
    QVERIFY(home.isValid());
    WindowSession::useFreshHome(home);
    QVERIFY(emu.start());
    emu.trustCaInThisProcess();
    user = QStringLiteral("wsh%1").arg(QCoreApplication::applicationPid());
    emu.addAccount(user, kPassword, QStringLiteral("Window"), QStringLiteral("Sharing"));
    window.reset(WindowSession::makeWindow(emu));
    QVERIFY(WindowSession::firstSignIn(window.get(), user, kPassword));
    // The user keeps the photos on another disk; the folder added to the
    // window is a link there.
    const QString kept = home.filePath(QStringLiteral("OtherDisk/Photos"));
    QVERIFY(QDir().mkpath(kept));
    QFile photo(kept + QStringLiteral("/beach.jpg"));
    QVERIFY(photo.open(QIODevice::WriteOnly));
    QCOMPARE(photo.write("sand and sea"), qint64(12));
    photo.close();
    linked = home.filePath(QStringLiteral("LinkedPhotos"));
    QVERIFY(QFile::link(kept, linked));
    QVERIFY(!emu.makeFolder(user, kCloudPhotos).isEmpty());
}

void TestWindowSharing::cleanupTestCase()
{
    window.reset();
}

SyncFolder* TestWindowSharing::listedFolder(const QString& localPath) const
{
    for (SyncFolder* folder : window->signedInUser()->folders()) {
        if (folder && folder->localPath() == localPath)
            return folder;
    }
    return nullptr;
}

void TestWindowSharing::linkedFolderSharedAfterAdding()
{
    // Added through the window: paired with the cloud folder in the
    // chooser, its settings taken as offered, then Yes to sharing it.
    struct Seen {
        bool settings = false;
        QString offer;
    };
    auto seen = std::make_shared<Seen>();
    DialogTesting::whenShown<SelectFolderDialog>([seen](SelectFolderDialog* chooser) {
        auto* tree = chooser->findChild<QTreeWidget*>(QStringLiteral("treeWidgetFileList"));
        const auto find = [tree](const QString& wanted) -> QTreeWidgetItem* {
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                if (static_cast<FileFolderTreeItem*>(*it)->path() == wanted)
                    return *it;
            }
            return nullptr;
        };
        QVERIFY(QTest::qWaitFor([&] { return find(QStringLiteral("vmos://Documents")) != nullptr; }, 10000));
        find(QStringLiteral("vmos://Documents"))->setExpanded(true);
        QVERIFY(QTest::qWaitFor([&] { return find(kCloudPhotos) != nullptr; }, 10000));
        tree->setCurrentItem(find(kCloudPhotos));
        DialogTesting::whenShown<FolderSettingsDialog>([seen](FolderSettingsDialog* settings) {
            seen->settings = true;
            DialogTesting::whenShown<QMessageBox>([seen](QMessageBox* box) {
                seen->offer = box->informativeText();
                box->button(QMessageBox::Yes)->click();
            });
            settings->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        });
        chooser->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    });
    window->handleAppMessage(QStringLiteral("start::addfolder::") + linked);
    QTRY_COMPARE_WITH_TIMEOUT(seen->offer, QStringLiteral("Do you want to share the Sync Folder?"), 30000);
    QVERIFY(listedFolder(linked));

    // The share dialog opens on the folder and waits for the user's choice.
    ShareDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = openShareDialog()) != nullptr, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->form()->stackedWidget->currentIndex(), int(ShareDialog::SharePage), 20000);
    QPointer<ShareDialog> closed(dialog);
    dialog->form()->btnCancel->click();
    QTRY_VERIFY(closed.isNull());

    // The folder syncs through its link.
    QTRY_COMPARE_WITH_TIMEOUT(emu.fileContent(user, kCloudPhotos + QStringLiteral("/beach.jpg")),
                              QByteArray("sand and sea"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
}

void TestWindowSharing::linkedFolderSharedFromTileMenu()
{
    SyncFolder* folder = listedFolder(linked);
    if (!folder) {
        // Run on its own: the folder is listed as the tabs list one.
        folder = window->folders()->addNewFolder(linked, kCloudPhotos, false);
        QVERIFY(folder);
        folder->moveToThread(window->syncController()->thread());
        QMetaObject::invokeMethod(window->tray(), "traySyncNow");
        QTRY_COMPARE_WITH_TIMEOUT(emu.fileContent(user, kCloudPhotos + QStringLiteral("/beach.jpg")),
                                  QByteArray("sand and sea"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(window->runState(), Utility::StateIdle, 60000);
    }
    Ui::SyncManager* ui = window->form();
    ui->mainPageTab->setCurrentIndex(1);
    FolderModelSync* model = window->folders();
    const QModelIndex cell = model->index(model->folderRow(folder), model->folderColumn(folder));
    QVERIFY(cell.isValid());
    bool chosen = false;
    chooseInNextMenu(QStringLiteral("Share Folder"), &chosen);
    emit ui->tbvSyncFolders->customContextMenuRequested(ui->tbvSyncFolders->visualRect(cell).center());
    QTRY_VERIFY(chosen);

    // Shared as any sync folder is: its cloud folder gets the share.
    ShareDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = openShareDialog()) != nullptr, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->form()->stackedWidget->currentIndex(), int(ShareDialog::SharePage), 20000);
    const QString cloudId = emu.folderId(user, kCloudPhotos);
    QCOMPARE(dialog->share()->folderId(), cloudId);
    QTest::mouseClick(dialog->form()->btnNext, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->form()->stackedWidget->currentIndex(), int(ShareDialog::GetLinkPage), 20000);
    QVERIFY(!dialog->share()->id().isEmpty());
    QPointer<ShareDialog> closed(dialog);
    dialog->reject();
    QTRY_VERIFY(closed.isNull());
}

Utility::WebShareInvite TestWindowSharing::invitation(const QString& name)
{
    // Another user shares a folder and invites this one.
    const QString lender = QStringLiteral("lender%1").arg(QCoreApplication::applicationPid());
    emu.addAccount(lender, kPassword, QStringLiteral("Lena"), QStringLiteral("Lend"));
    const QString path = QStringLiteral("vmos://Documents/") + name;
    emu.makeFolder(lender, path);
    Utility::WebShareInvite invite;
    invite.webShare.id = emu.createWebShare(lender, path, name);
    invite.webShare.name = name;
    invite.webShare.access = QStringLiteral("read");
    invite.webShare.sharingUser.userName = lender;
    invite.webShare.sharingUser.firstName = QStringLiteral("Lena");
    invite.webShare.sharingUser.lastName = QStringLiteral("Lend");
    return invite;
}

void TestWindowSharing::invitationLeavesTheKeyboard_data()
{
    QTest::addColumn<QString>("answering");
    // A box that blocks the rest of the program until it is answered.
    QTest::newRow("message box") << "box";
    // The window's share dialog, which blocks nothing.
    QTest::newRow("share dialog") << "share";
}

// The user is answering a box when an invitation comes in and its dialog
// comes up by itself: the keys the user goes on typing, Enter among them,
// stay with the box; nothing follows the share unasked.
void TestWindowSharing::invitationLeavesTheKeyboard()
{
    QFETCH(QString, answering);
    const Utility::WebShareInvite invite = invitation(QStringLiteral("Recipes ") + answering);
    const int follows = emu.requestCount(QStringLiteral("followWebshare"));
    struct Seen {
        QPointer<QWidget> activeAfter;
        QPointer<QWidget> focusBefore;
        QPointer<QWidget> focusAfter;
        bool inviteShown = false;
    };
    auto seen = std::make_shared<Seen>();
    SyncManager* main = window.get();
    auto inviteComes = [seen, main, invite]() {
        seen->focusBefore = QApplication::focusWidget();
        main->onNewWebShareInvite(invite);
        QTest::qWait(300);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<FollowWebshareDialog*>(widget))
                seen->inviteShown = seen->inviteShown || dialog->isVisible();
        }
        seen->activeAfter = QApplication::activeWindow();
        seen->focusAfter = QApplication::focusWidget();
    };
    // Keys go where the window system sends them: to the focused window.
    auto press = [](Qt::Key key) {
        if (QWindow* target = QGuiApplication::focusWindow())
            QTest::keyClick(target, key);
    };

    if (answering == QLatin1String("box")) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Keep the old copy?"),
                        QStringLiteral("Keep the old copy of the file?"), QMessageBox::Yes | QMessageBox::No,
                        window.get());
        box.setDefaultButton(QMessageBox::No);
        QPointer<QMessageBox> open(&box);
        DialogTesting::whenShown<QMessageBox>([&inviteComes, &press, open](QMessageBox*) {
            inviteComes();
            press(Qt::Key_Return);
            // Enter went elsewhere: the box is closed for the test to go on.
            QTimer::singleShot(1000, [open]() {
                if (open && open->isVisible())
                    open->done(-1);
            });
        });
        QCOMPARE(box.exec(), int(QMessageBox::No));
        QVERIFY(seen->activeAfter == &box);
    } else {
        const QString plain = home.filePath(QStringLiteral("Recipes to share"));
        QVERIFY(QDir().mkpath(plain));
        window->onShareFolder(plain);
        ShareDialog* dialog = openShareDialog();
        QVERIFY(dialog);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->form()->stackedWidget->currentIndex(), int(ShareDialog::SharePage),
                                  20000);
        // WebShare+ wants a password; the user is typing it.
        dialog->form()->btnWebsharePlus->click();
        QTRY_VERIFY(dialog->isActiveWindow());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->form()->inpWsPlusPass));
        inviteComes();
        QVERIFY(seen->activeAfter == dialog);
        press(Qt::Key_P);
        press(Qt::Key_W);
        QCOMPARE(dialog->form()->inpWsPlusPass->text(), QStringLiteral("pw"));
        press(Qt::Key_Return);
        QTest::qWait(500);
        QPointer<ShareDialog> closed(dialog);
        dialog->reject();
        QTRY_VERIFY(closed.isNull());
    }
    QVERIFY(seen->inviteShown);
    QVERIFY(seen->focusAfter == seen->focusBefore);
    QCOMPARE(emu.requestCount(QStringLiteral("followWebshare")), follows);
    // The invitation waits for the user's answer.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<FollowWebshareDialog*>(widget); dialog && dialog->isVisible())
            dialog->hide();
    }
}

QTEST_MAIN(TestWindowSharing)
#include "tst_windowsharing.moc"
