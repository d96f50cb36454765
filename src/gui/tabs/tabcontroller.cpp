/*
 * Holds what the folder tabs share: setting up the table view and carrying out the actions on a
 * folder. A double click or a context menu request is mapped through the model to a folder, and
 * the action slots then ask the dialogs, command the sync engine and bring the model and view up
 * to date. View and model may both be null, so they are tested before use. Commands and dialogs
 * are reached through pointers that start at the controller's own objects and can be redirected.
 */
#include "gui/tabs/tabcontroller.h"
#include "gui/widgets/linkopener.h"

#include "engine/foldermodel/foldermodel.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/tabs/folderdialogs.h"
#include "gui/tabs/synccommands.h"
#include "records/user/user.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QTableView>
#include <QUrl>

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

TabController::TabController(User* user, QuorvelUnthreaded* client,
                             SyncController* syncController, QObject* parent)
    : TabController(user, client, syncController, nullptr, parent)
{
}

TabController::TabController(User* user, QuorvelUnthreaded* client,
                             SyncController* syncController, QTableView* view, QObject* parent)
    : QObject(parent)
    , user(user)
    , view(view)
    , client(client)
    , ownCommands(new SyncControllerCommands(syncController))
    , ownDialogs(new FolderDialogs)
{
    commands = ownCommands.get();
    dialogs = ownDialogs.get();
}

TabController::~TabController() = default;

void TabController::setSyncCommands(SyncCommands* replacement)
{
    // The own object stays alive beside the replacement, so passing null switches back to it.
    commands = replacement ? replacement : ownCommands.get();
}

void TabController::setDialogs(FolderDialogs* replacement)
{
    dialogs = replacement ? replacement : ownDialogs.get();
}

QString TabController::documentsFolder()
{
    // Looked up on the first call and kept for the rest of the run.
    static const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

QString TabController::syncCloudPrefix()
{
    return QStringLiteral("vmos://Sync/");
}

void TabController::refresh()
{
    // The model's row and column counts are renewed before the view repaints from them.
    if (model) {
        model->updateRowCount();
        model->updateColumnCount();
    }
    if (view)
        view->viewport()->update();
}

// Model and delegate have to be set before this runs. Call it once per view, as a second call
// would connect the slots again and handle each double click twice.
void TabController::attachView()
{
    if (!view)
        return;
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setModel(model);
    view->setItemDelegate(delegate);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QTableView::doubleClicked, this, &TabController::onDoubleClick);
    connect(view, &QTableView::customContextMenuRequested, this,
            &TabController::onContextMenuRequest);
}

void TabController::openWebPage(const QString& url)
{
    LinkOpener::open(QUrl(url, QUrl::TolerantMode), QApplication::activeWindow());
}

void TabController::openLocalFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    // mkdir creates only the last level, so a path whose parent is missing opens nothing.
    if (!QDir(path).exists() && !QDir().mkdir(path))
        return;
    LinkOpener::openFolder(path, QApplication::activeWindow());
}

void TabController::openSignedIn(SignOnLink::Page page, const QString& key)
{
    if (!client || !user)
        return;
    SignOnLink::open(client, user->userName(), page, key);
}

void TabController::onStartSyncFolder(SyncFolder* folder)
{
    if (!folder)
        return;
    qDebug().noquote() << "TabController::onStartSyncFolder: " + quoted(folder->localPath());
    // The signal goes out only when the engine accepts the command, with 2 for a folder in sync
    // mode 1 and 0 for other modes.
    if (commands->startSyncFolder(folder))
        emit executeSyncNow(folder->folderSyncMode() == 1 ? 2 : 0);
}

void TabController::onActivateFolder(SyncFolder* folder)
{
    if (!folder || !folder->isInactivated())
        return;
    qDebug().noquote() << "onActivateFolder: " + quoted(folder->localPath());
    // A folder that already has a local place is just switched on again; one without, or one
    // merely suggested, first needs a place from chooseLocalFolder. In both cases only sync mode 1
    // starts a sync right away.
    if (!folder->localPath().isEmpty() && !folder->isSuggested()) {
        // A folder switched off because another one pairs its cloud folder
        // stays off while that one is listed.
        if (user && user->folders().contains(folder)
            && !checkPairing(FolderPairingRule::placeOf(folder), folder->localPath(), folder))
            return;
        folder->updateInactivated(false);
        if (folder->folderSyncMode() == 1)
            onStartSyncFolder(folder);
    } else if (chooseLocalFolder(folder)) {
        if (folder->folderSyncMode() == 1)
            onStartSyncFolder(folder);
    }
    if (model)
        model->sortFolders();
    refresh();
}

void TabController::onInactivateFolder(SyncFolder* folder)
{
    if (!folder || folder->isInactivated())
        return;
    qDebug().noquote() << "onInactivateFolder: " + quoted(folder->localPath());
    // If the engine does not accept the stop, a folder memory check is requested instead. The
    // folder is marked inactive either way.
    if (!commands->StopFolder(folder))
        commands->requestCheckFolderMemory(folder);
    folder->updateInactivated(true);
    if (model)
        model->sortFolders();
    refresh();
}

void TabController::onStopFolder(SyncFolder* folder)
{
    if (!folder)
        return;
    qDebug().noquote() << "onStopFolder: " + quoted(folder->localPath());
    if (!commands->StopFolder(folder))
        return;
    // Taken only after StopFolder has returned, so this mutex is not held while the controller
    // takes its own lock.
    QMutexLocker lock(&mutex);
    if (model) {
        model->refreshFolder(folder);
        model->sortFolders();
    }
}

void TabController::onRemoveFolder(SyncFolder* folder)
{
    if (!folder)
        return;
    qDebug().noquote() << "TabController::onRemoveFolder: " + quoted(folder->localPath());
    const FolderDialogs::Removal removal = dialogs->confirmRemoval(folder);
    if (!removal.accepted)
        return;
    if (view && model && view->selectionModel()) {
        // The folder's cell becomes the current one but is deselected, so the selection no longer
        // includes it when the removal starts.
        const QModelIndex cell = model->index(model->folderRow(folder), model->folderColumn(folder));
        view->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::Deselect);
    }
    // Set before the command, so that the choice is on the folder when the engine gets it. Either
    // answer is enough: removeFollowedShare alone also sets the flag.
    folder->setDeleteCloudFolder(removal.deleteCloudFolder || removal.removeFollowedShare);
    commands->RemoveFolder(folder);
}

void TabController::onShareFolder(SyncFolder* folder)
{
    if (!folder)
        return;
    qDebug().noquote() << "TabController::onShareFolder: " + quoted(folder->localPath());
    // The share dialog is the window's: one for every way of sharing.
    emit shareFolderRequested(folder->localPath());
}

void TabController::onOpenFolder(SyncFolder* folder)
{
    if (!folder)
        return;
    const QString path = folder->localPath();
    // Testing for existence here keeps openLocalFolder from creating a missing directory anew;
    // such a folder is shown on the web instead.
    if (!path.isEmpty() && QDir(path).exists()) {
        qDebug().noquote() << "onOpenFolder: " + quoted(path);
        openLocalFolder(path);
    } else {
        qDebug() << "onOpenFolder: Not synced, opening on web instead";
        openInBrowser(folder);
    }
}

void TabController::onOpenInBrowser(SyncFolder* folder)
{
    if (!folder)
        return;
    qDebug().noquote() << "onOpenInBrowser: " + folder->sharingUsername() + ":" + folder->name();
    openInBrowser(folder);
}

void TabController::onDoubleClick(const QModelIndex& index)
{
    if (!view || !model || !index.isValid() || !index.model())
        return;
    // The table has folders in its columns as well as its rows, so both are needed, and a cell
    // without a folder gives null.
    SyncFolder* folder = model->folderAtCell(index.row(), index.column());
    if (folder)
        onOpenFolder(folder);
}

void TabController::onContextMenuRequest(const QPoint& pos)
{
    if (!view || !model)
        return;
    // The position comes in viewport coordinates, which indexAt expects, so it needs no mapping. A
    // click beside the cells gives an invalid index and no menu.
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return;
    SyncFolder* folder = model->folderAtCell(index.row(), index.column());
    if (folder)
        showContextMenu(folder);
}
