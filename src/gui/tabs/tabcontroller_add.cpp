// Adding sync folders, giving a folder its local path, and the settings
// dialog of a folder.

#include "gui/tabs/tabcontroller.h"

#include "engine/foldermodel/foldermodel.h"
#include "engine/foldermodel/folderpairingrule.h"
#include "engine/foldermodel/folderpathrule.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/tabs/folderdialogs.h"
#include "gui/tabs/synccommands.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>

QString TabController::chooseDirectory()
{
    return dialogs->chooseDirectory(documentsFolder());
}

void TabController::onAddSyncFolder()
{
    onAddSyncFolder(QString());
}

void TabController::onAddSyncFolder(const QString& localPath)
{
    if (!model)
        return;
    QString path = localPath.isEmpty() ? chooseDirectory() : localPath;
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    // The name is that of the folder itself, whatever separators the path
    // ends with.
    path = FolderPathRule::clean(path);
    const QString name = FolderPathRule::lastName(path);
    if (name.isEmpty()) {
        qDebug().noquote() << "TabController::onAddSyncFolder: no folder name in \"" + path + "\"";
        return;
    }
    if (!checkFolderPath(path, name))
        return;
    QString cloudPath = syncCloudPrefix() + name;
    if (pairChooser) {
        // The chooser runs an event loop of its own; the model may go with
        // a sign-out meanwhile.
        const QPointer<TabController> alive(this);
        cloudPath = pairChooser(path);
        if (!alive || !model || cloudPath.isEmpty())
            return;
    }
    if (!checkPairing(FolderPairingRule::placeOf(cloudPath), path))
        return;
    SyncFolder* folder = model->addNewFolder(path, cloudPath, false);
    if (!folder)
        return;
    folder->setConfirmed(true);
    onShowSettings(folder, true);
}

bool TabController::checkFolderPath(const QString& path, const QString& name, SyncFolder* except)
{
    if (!model)
        return false;
    QList<SyncFolder*> folders;
    for (int i = 0; i < model->folderCount(); ++i) {
        SyncFolder* folder = model->folderAt(i);
        if (folder && folder != except)
            folders.append(folder);
    }
    return FolderPathRule::check(
        path, name, folders,
        [this](const QString& title, const QString& text, bool okCancel) {
            return dialogs->message(title, text, okCancel);
        },
        [this](SyncFolder* folder) { commands->RemoveFolder(folder); });
}

bool TabController::checkPairing(const FolderPairingRule::Place& place, const QString& localPath,
                                 const SyncFolder* except)
{
    const QString refusal = FolderPairingRule::check(place, localPath, user, except);
    if (refusal.isEmpty())
        return true;
    qDebug().noquote() << "TabController: pairing refused: " + refusal;
    dialogs->message(FolderPairingRule::refusalTitle(), refusal, false);
    return false;
}

bool TabController::chooseLocalFolder(SyncFolder* folder)
{
    if (!folder)
        return false;
    // The dialogs below run event loops of their own, in which the folder's
    // owner may free it (a following tab replacing its tiles, say).
    const QPointer<SyncFolder> alive(folder);
    const QString chosen = dialogs->askLocalFolder(user, folder);
    if (chosen.isEmpty() || !alive)
        return false;
    if (!FolderPathRule::isSafeLocalPath(chosen)) {
        qDebug().noquote() << "TabController::chooseLocalFolder: refused \"" + chosen + "\"";
        return false;
    }
    const QString localPath = FolderPathRule::clean(chosen);
    const QString name = folder->cloudPath().section(QLatin1Char('/'), -1);
    if (!checkFolderPath(localPath, name, folder) || !alive)
        return false;
    if (!checkPairing(FolderPairingRule::placeOf(folder), localPath, folder) || !alive)
        return false;
    folder->setStatus(0);
    folder->setSuggested(false);
    folder->updateLocalPath(localPath);
    folder->updateInactivated(false);
    return true;
}

void TabController::onAddSyncFolder(SyncFolder* source)
{
    if (!model || !source)
        return;
    // The tile belongs to the following tab, which may replace its tiles
    // while the folder choice is open: the choice is made on a copy.
    const QPointer<SyncFolder> tile(source);
    auto* copy = new SyncFolder(source);
    // The copy belongs to the user's list and moves to the sync thread; it
    // must not go with the tab entry it was made from.
    copy->setParent(nullptr);
    if (!chooseLocalFolder(copy)) {
        delete copy;
        return;
    }
    if (tile)
        tile->setInactivated(false);
    copy->setFolderType(2);
    if (!model->addFolder(copy)) {
        delete copy;
        return;
    }
    emit folderAdded(copy);
    emit switchTab(1);
}

void TabController::onShowSettings(SyncFolder* folder)
{
    onShowSettings(folder, false);
}

void TabController::onShowSettings(SyncFolder* folder, bool folderJustAdded)
{
    if (!folder || folder->isBusy())
        return;
    const FolderDialogs::Settings settings =
        dialogs->editSettings(folder, client, user, folderJustAdded);
    if (!settings.accepted) {
        if (folderJustAdded)
            commands->RemoveFolder(folder);
        return;
    }
    if (settings.removeRequested) {
        onRemoveFolder(folder);
        return;
    }
    applySettings(folder, folderJustAdded, settings.localPath, settings.cloudPath,
                  settings.folderMode, settings.syncMode, settings.inactivated);
}

void TabController::applySettings(SyncFolder* folder, bool folderJustAdded,
                                  const QString& localPath, const QString& cloudPath,
                                  int folderMode, int syncMode, bool inactivated)
{
    bool changed = false;
    if (syncMode != folder->folderSyncMode()) {
        folder->updateFolderSyncMode(syncMode);
        changed = true;
    }
    if (folderMode != folder->folderMode()) {
        folder->updateFolderMode(folderMode);
        changed = true;
    }
    // A new local or cloud half of the pair passes both rules before it is
    // taken; the cloud half is weighed with the local half it will have.
    QString newLocal = folder->localPath();
    if (!FolderPathRule::samePath(localPath, folder->localPath()) && !localPath.isEmpty()) {
        const QString cleaned = FolderPathRule::clean(localPath);
        if (checkFolderPath(cleaned, folder->name(), folder)
            && checkPairing(FolderPairingRule::placeOf(folder), cleaned, folder)) {
            folder->updateLocalPath(cleaned);
            newLocal = cleaned;
            changed = true;
        }
    }
    if (!cloudPath.isEmpty() && cloudPath != folder->cloudPath()
        && checkPairing(FolderPairingRule::placeOf(cloudPath), newLocal, folder)) {
        folder->updateCloudPath(cloudPath);
        changed = true;
    }
    if (model)
        model->sortFolders();
    if (inactivated != folder->isInactivated()) {
        if (folder->isInactivated())
            onActivateFolder(folder);
        else
            onInactivateFolder(folder);
        return;
    }
    if (changed && !folderJustAdded) {
        folder->setStatus(0);
        if (folder->folderSyncMode() == 1 && !folder->isInactivated())
            onStartSyncFolder(folder);
        return;
    }
    if (folderJustAdded)
        emit folderAdded(folder);
}
