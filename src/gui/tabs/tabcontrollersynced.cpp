/*
 * Sets up the tab that shows the user's sync folders as a grid of tiles and passes tile clicks and
 * context-menu choices to the tab's folder slots. The constructor joins model, delegate and view,
 * wires the signals and then refreshes the grid. A tile button reaches its slot through the
 * delegate's signals, a menu entry through a ContextMenu that lives for one showing, and both use
 * the same slots.
 */
#include "gui/tabs/tabcontrollersynced.h"

#include "engine/controllers/synccontroller.h"
#include "gui/views/contextmenu.h"
#include "gui/views/folderdelegate.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QTableView>

TabControllerSynced::TabControllerSynced(User* user, QuorvelUnthreaded* client,
                                         SyncController* syncController, FolderModelSync* model,
                                         QTableView* view, QObject* parent)
    : TabController(user, client, syncController, view, parent)
{
    // Model and delegate are set before attachView, which takes no arguments and so can only work
    // from what the members hold by then. setupConnections needs the delegate too.
    this->model = model;
    delegate = new FolderDelegateSync(user, this);
    attachView();
    setupConnections();
    // The category totals follow what each run brought in or took away.
    // The count walks the snapshots, so it runs on the sync thread, where
    // they change, as the run ends.
    if (syncController && model)
        connect(syncController, &SyncController::syncFinished, model,
                [model]() { model->countAfterRun(); }, Qt::DirectConnection);
    // The grid gets its first row and columns, then the top-left cell is
    // the current one, whether or not a folder occupies it.
    refresh();
    if (view && model)
        view->setCurrentIndex(model->index(0, 0));
}

// The cast holds because the constructor stores a FolderDelegateSync in the base class's member;
// it must have run that far before this is called.
FolderDelegateSync* TabControllerSynced::folderDelegate() const
{
    return static_cast<FolderDelegateSync*>(delegate);
}

void TabControllerSynced::setupConnections()
{
    auto* tiles = folderDelegate();
    connect(tiles, &FolderDelegate::folderActivate, this, &TabControllerSynced::onActivateFolder);
    connect(tiles, &FolderDelegate::folderInactivate, this,
            &TabControllerSynced::onInactivateFolder);
    connect(tiles, &FolderDelegate::folderSettings, this,
            qOverload<SyncFolder*>(&TabControllerSynced::onShowSettings));
    connect(tiles, &FolderDelegate::folderShare, this, &TabControllerSynced::onShareFolder);
    connect(tiles, &FolderDelegate::folderSync, this, &TabControllerSynced::onStartSyncFolder);
}

void TabControllerSynced::showContextMenu(SyncFolder* folder)
{
    if (!folder)
        return;
    // The menu lives on the stack. showForFolder runs the menu's own event loop and returns once
    // it closes, so the slots run while the menu still exists, and the connections must be made
    // before that call.
    ContextMenu menu(view);
    connect(&menu, &ContextMenu::activateFolder, this, &TabControllerSynced::onActivateFolder);
    connect(&menu, &ContextMenu::inactivateFolder, this, &TabControllerSynced::onInactivateFolder);
    connect(&menu, &ContextMenu::openFolder, this, &TabControllerSynced::onOpenFolder);
    connect(&menu, &ContextMenu::openInBrowser, this, &TabControllerSynced::onOpenInBrowser);
    connect(&menu, &ContextMenu::removeFolder, this, &TabControllerSynced::onRemoveFolder);
    connect(&menu, &ContextMenu::shareFolder, this, &TabControllerSynced::onShareFolder);
    connect(&menu, &ContextMenu::stopFolder, this, &TabControllerSynced::onStopFolder);
    connect(&menu, &ContextMenu::syncFolder, this, &TabControllerSynced::onStartSyncFolder);
    connect(&menu, &ContextMenu::showSettings, this,
            qOverload<SyncFolder*>(&TabControllerSynced::onShowSettings));
    menu.showForFolder(folder);
}

void TabControllerSynced::openInBrowser(SyncFolder* folder)
{
    if (!folder)
        return;
    // A folder without a snapshot sends an empty folder id; the page is requested all the same.
    openSignedIn(SignOnLink::SyncPage, folder->snapshot() ? folder->snapshot()->folderId()
                                                          : QString());
}
