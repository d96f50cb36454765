/*
 * Turns modal dialogs into plain return values. Where a dialog object is built here, it lives on
 * the stack, exec blocks until the user closes it, and its getters are read before it is destroyed
 * on return.
 */
#include "gui/tabs/folderdialogs.h"

#include "gui/dialogs/addnewfolderdialog.h"
#include "gui/dialogs/foldersettingsdialog.h"
#include "gui/dialogs/removefolderdialog.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/widgets/uiutility.h"
#include "foundation/utils/utility.h"

#include <QDebug>

bool FolderDialogs::message(const QString& title, const QString& text, bool okCancel)
{
    return UiUtility::showMessageBox(title, text, QString(), okCancel);
}

QString FolderDialogs::chooseDirectory(const QString& startFolder)
{
    return UiUtility::chooseDirectory(startFolder);
}

FolderDialogs::Removal FolderDialogs::confirmRemoval(SyncFolder* folder)
{
    RemoveFolderDialog dialog(folder, nullptr);
    dialog.setWindowModality(Qt::WindowModal);
    Removal removal;
    removal.accepted = dialog.exec() == QDialog::Accepted;
    // The choices are read even after a cancel, so callers must check accepted before acting on
    // them.
    removal.deleteCloudFolder = dialog.deleteCloudFolder();
    removal.removeFollowedShare = dialog.removeFollowedShare();
    return removal;
}

QString FolderDialogs::askLocalFolder(User* user, SyncFolder* folder)
{
    AddNewFolderDialog dialog(user, folder, nullptr);
    dialog.setWindowModality(Qt::WindowModal);
    // An empty path is the only sign of a cancel here, as there is no separate flag.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.localPath();
}

FolderDialogs::Settings FolderDialogs::editSettings(SyncFolder* folder, QuorvelUnthreaded* client,
                                                    User* user, bool folderJustAdded)
{
    FolderSettingsDialog dialog(folder, client, user, folderJustAdded, nullptr);
    Settings settings;
    settings.accepted = dialog.exec() == QDialog::Accepted;
    // Kept apart from accepted, so that the caller can tell a wish to remove the folder from
    // changed settings.
    settings.removeRequested = dialog.removeRequested();
    settings.localPath = dialog.localPath();
    settings.cloudPath = dialog.cloudPath();
    settings.folderMode = dialog.folderSyncType();
    settings.syncMode = dialog.folderSyncMode();
    settings.inactivated = dialog.isInactivated();
    return settings;
}
