// The window's answers to the tray and the main page: bringing the window
// up, the tabs, a balloon's folder, a folder that was added, and the
// file-type panel's totals.
#include "gui/mainwindow/syncmanager.h"
#include "gui/widgets/linkopener.h"

#include "gui/widgets/filetyperatio.h"
#include "device/configurationmanager.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "gui/tabs/tabcontrollerfollowing.h"
#include "gui/tabs/tabcontrollerhome.h"
#include "gui/tabs/tabcontrollersynced.h"
#include "gui/widgets/uiutility.h"

#include <QCheckBox>
#include <QDebug>
#include <QMessageBox>
#include <QFileInfo>
#include <QTabWidget>
#include <QUrl>

// Double-clicking the tray icon and onTrayViewSync both end here, so a change to these steps
// reaches those paths too.
void SyncManager::onTrayShow()
{
    // Once an exit has been requested, a late click in the tray must not bring the window back up.
    if (exitRequested)
        return;
    // Only the minimized bit is cleared, so the other state flags survive. Without this step
    // show() would leave a minimized window minimized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    activateWindow();
    raise();
    ui->chbHideAfterLogin->setChecked(false);
}

void SyncManager::onTrayActivation(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        onTrayShow();
}

void SyncManager::onTrayViewSync()
{
    onSwitchMainTabPage(1);
    onTrayShow();
}

void SyncManager::onTrayAddFolder()
{
    if (currentPage() == PageMain && homeController)
        homeController->onAddSyncFolder(QString());
}

// Refreshes the tab's controller before switching, even when that tab is already current. The
// array follows the tab order: page 1 gives syncedController, while -1 or 3 is ignored. A null
// controller is skipped, but the tab still changes.
void SyncManager::onSwitchMainTabPage(int page)
{
    TabController* tabs[] = {homeController, syncedController, followingController};
    if (page < 0 || page > 2)
        return;
    if (tabs[page])
        tabs[page]->refresh();
    if (ui->mainPageTab->currentIndex() != page)
        ui->mainPageTab->setCurrentIndex(page);
}

void SyncManager::onNotificationClicked(QString openPath)
{
    if (openPath.isEmpty() || !QFileInfo(openPath).isDir())
        return;
    qDebug().noquote() << "notification bubble, open: " + openPath;
    LinkOpener::openFolder(openPath, this);
}

void SyncManager::onFolderAdded(SyncFolder* folder, bool alreadyShared)
{
    if (!folder)
        return;
    // moveToThread has to be called from the thread the folder lives in now, and the folder must
    // have no parent. Afterwards its queued slots run in syncThread.
    if (folder->thread() != &syncThread)
        folder->moveToThread(&syncThread);
    updateFolderSummary();
    if (folder->isLiveSync() && syncedController)
        syncedController->onStartSyncFolder(folder);
    if (configurationManager)
        configurationManager->executeUploadConfigFile();
    // A followed share, or a folder that came from sharing, is not offered
    // for sharing again.
    if (folder->folderType() == 2 || alreadyShared)
        return;
    if (UiUtility::showSyncFolderAddedMessage(folder->name()) == QMessageBox::Yes)
        onShareFolder(folder->localPath());
}

void SyncManager::onCategorySizeChanged(Utility::FileCategory category, qlonglong categorySize)
{
    static const char* const names[] = {"Documents", "Pictures", "Music", "Video", "Other", "Other"};
    // Keeps the index inside the six names; 4 and 5 both give "Other".
    if (category < 0 || category > 5 || !filetypeRatio)
        return;
    filetypeRatio->setCategorySize(QString::fromLatin1(names[category]), categorySize);
}
