// Where shares and followed shares become sync folders: the folder-path
// check for a followed share, the entry points to sharing a local folder or
// file, and the messages handed over by another start of the program.
#include "gui/mainwindow/syncmanager.h"

#include "gui/dialogs/followwebsharedialog.h"
#include "gui/notifications/notificationmanager.h"
#include "gui/dialogs/sharedialog.h"
#include "engine/controllers/synccontroller.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "gui/tabs/tabcontrollerfollowing.h"
#include "gui/tabs/tabcontrollersynced.h"
#include "gui/mainwindow/syncmanagerform.h"
#include "engine/foldermodel/folderpairingrule.h"
#include "engine/foldermodel/folderpathrule.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/widgets/uiutility.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTabWidget>

bool SyncManager::validateSyncFolderPath(const QString& localPath)
{
    // The one folder-path rule of the views: paths compared by components,
    // a followed share weighed against own folders as against other shares,
    // and a listed folder the user agreed to replace removed only once the
    // whole list has passed.
    return FolderPathRule::check(
        localPath, FolderPathRule::lastName(localPath), user.folders(),
        [](const QString& title, const QString& text, bool okCancel) {
            return UiUtility::showMessageBox(title, text, QString(), okCancel);
        },
        [this](SyncFolder* folder) {
            if (controller)
                controller->RemoveFolder(folder);
        });
}

void SyncManager::onShareFolder(QString path)
{
    if (!shareDialog) {
        shareDialog = new ShareDialog(&api, &user, folderModel, controller, false);
        connect(shareDialog, &ShareDialog::folderAdded, this,
                [this](SyncFolder* folder, bool alreadyShared) { onFolderAdded(folder, alreadyShared); });
        connect(shareDialog, &QDialog::rejected, this, &SyncManager::onShareRejected);
        connect(shareDialog, &QDialog::accepted, this, &SyncManager::onShareAccepted);
    }
    shareDialog->setWindowModality(Qt::WindowModal);
    shareDialog->shareLocalPath(path);
    // A path the dialog refuses rejects it at once, and the rejection lets
    // the dialog go.
    if (shareDialog)
        shareDialog->setFocus(Qt::OtherFocusReason);
}

void SyncManager::onShareFile(QString path)
{
    onShareFolder(path);
}

void SyncManager::onTrayShareFolder()
{
    QFileDialog chooser(this, QString(), QDir::homePath());
    chooser.setFileMode(QFileDialog::Directory);
    if (chooser.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = chooser.selectedFiles();
    const QString path = chosen.isEmpty() ? QString() : chosen.first();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    onShareFolder(path);
}

void SyncManager::on_btnShareFolder_clicked()
{
    onTrayShareFolder();
}

void SyncManager::handleAppMessage(QString message)
{
    qWarning().noquote() << "SyncManager::handleAppMessage:\n\"" + message + "\"";
    const bool sharePaths = !message.contains(QStringLiteral("addfolder"))
                            && message.contains(QStringLiteral("SharePaths"));
    if (message.contains(QStringLiteral("addfolder"))) {
        QString path = message.section(QStringLiteral("::"), 2, 2);
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QFileInfo info(path);
        if (info.isFile())
            info = QFileInfo(info.absolutePath());
        const QString folder = info.absoluteFilePath();
        if (info.isDir() && !folder.contains(QStringLiteral(":/Windows")))
            emit msgAddFolder(folder);
    } else if (sharePaths) {
        QString path = message.section(QStringLiteral("::"), 2, 2);
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QFileInfo info(path);
        if (info.isFile())
            onShareFile(path);
        else if (info.isDir())
            onShareFolder(path);
    }
    pendingAppMessage.clear();
    if (!sharePaths && message.contains(QStringLiteral("focusWindow"))) {
        if (isVisible() && !isMinimized())
            QApplication::alert(this, 2000);
        else
            onTrayShow();
    }
}

void SyncManager::onShareAccepted()
{
    // Deleted later: the signal comes from the dialog's own code.
    if (shareDialog)
        shareDialog->deleteLater();
    shareDialog = nullptr;
}

void SyncManager::onShareRejected()
{
    onShareAccepted();
}

void SyncManager::onTrayFollowWebshare()
{
    if (!followDialog) {
        followDialog = new FollowWebshareDialog(&user, &api, folderModel, controller, false, this);
        connect(followDialog, &QDialog::accepted, this, &SyncManager::onFollowWebshareDialog);
        connect(followDialog, &FollowWebshareDialog::folderAdded, this, &SyncManager::onFollowedFolderAdded);
        connect(followDialog, &FollowWebshareDialog::webshareFollowed, this,
                &SyncManager::onWebShareFollowed);
    }
    followDialog->setWindowModality(Qt::NonModal);
    followDialog->reset(true);
    followDialog->show();
    followDialog->activateWindow();
    followDialog->raise();
}

bool SyncManager::takeFollowedFolder(FollowWebshareDialog* dialog, bool nextPending)
{
    SyncFolder* folder = dialog ? dialog->syncFolder() : nullptr;
    if (!folder)
        return false;
    if (!validateSyncFolderPath(folder->localPath())) {
        dialog->show();
        return false;
    }
    dialog->clearSyncFolder();
    if (nextPending)
        dialog->showNextPending();
    // A share this computer already syncs (an inactive one the dialog
    // switched on again) stays one folder: it is started, not added twice.
    SyncFolder* listed = user.findFavoriteFolderById(folder->favoriteId());
    if (listed || user.folders().contains(folder)) {
        SyncFolder* keep = listed ? listed : folder;
        if (keep != folder)
            folder->deleteLater();
        keep->updateInactivated(false);
        if (syncedController)
            syncedController->onStartSyncFolder(keep);
        return true;
    }
    const QString refusal =
            FolderPairingRule::check(FolderPairingRule::placeOf(folder), folder->localPath(), &user);
    if (!refusal.isEmpty()) {
        UiUtility::showMessageBox(FolderPairingRule::refusalTitle(), refusal, QString(), false);
        folder->deleteLater();
        return false;
    }
    if (folder->thread() != &syncThread)
        folder->moveToThread(&syncThread);
    if (!folderModel || !folderModel->addFolder(folder)) {
        folder->deleteLater();
        return false;
    }
    if (syncedController)
        syncedController->onStartSyncFolder(folder);
    return true;
}

void SyncManager::onFollowedFolderAdded(SyncFolder* folder)
{
    onFolderAdded(folder);
    // A newly followed share gets its first sync at once, live or not.
    if (folder && !folder->isLiveSync() && syncedController)
        syncedController->onStartSyncFolder(folder);
}

void SyncManager::onFollowWebshareDialog()
{
    takeFollowedFolder(followDialog, false);
}

void SyncManager::onWebshareInviteAccepted()
{
    takeFollowedFolder(inviteDialog, true);
}

void SyncManager::onWebShareFollowed(Utility::Favorite favorite)
{
    Q_UNUSED(favorite)
    if (ui->mainPageTab->currentIndex() == 2 && followingController)
        followingController->refresh();
}

FollowWebshareDialog* SyncManager::makeInviteDialog()
{
    if (!inviteDialog) {
        inviteDialog = new FollowWebshareDialog(&user, &api, folderModel, controller, false, this);
        connect(inviteDialog, &QDialog::accepted, this, &SyncManager::onWebshareInviteAccepted);
        connect(inviteDialog, &FollowWebshareDialog::folderAdded, this, &SyncManager::onFollowedFolderAdded);
    }
    inviteDialog->setWindowModality(Qt::NonModal);
    return inviteDialog;
}

void SyncManager::loadPendingInvites()
{
    makeInviteDialog()->getAllFavorites(false);
}

namespace {

// The balloon's share kind for the access level an invitation grants.
int inviteKind(const QString& access)
{
    static const char* const levels[] = {"read", "create", "update"};
    for (int kind = 0; kind < 3; ++kind) {
        if (access == QLatin1String(levels[kind]))
            return kind;
    }
    return -1;
}

} // namespace

void SyncManager::onNewWebShareInvite(Utility::WebShareInvite invite)
{
    // A new share is told in the tray too: the window may be hidden there.
    if (notificationManager) {
        const Utility::SharingUser& from = invite.webShare.sharingUser;
        notificationManager->sendWebshareInvite(inviteKind(invite.webShare.access), invite.webShare.id,
                                                invite.webShare.name, from.userName, from.firstName,
                                                from.lastName, true);
    }
    // The dialog shows itself, without the keyboard of a box the user is
    // answering.
    makeInviteDialog()->newInvite(invite);
}

void SyncManager::onNewWebShareInvites(WebShareInviteType webshareInvites)
{
    for (const Utility::WebShareInvite& invite : webshareInvites)
        onNewWebShareInvite(invite);
}
