/*
 * Keeps the tiles of the favourites list in step with the service and carries out what a tile or
 * its menu asks for. A load started here goes through loadFavorites, which lets one request run at
 * a time; its answer empties the model and fills it again, leaving out the ids held in unfollowed.
 * An unfollow takes the tile away first and tells the service afterwards, and success and failure
 * both ask for a fresh list. Taking a share into the sync folders is passed on as a signal.
 */
#include "gui/tabs/tabcontrollerfollowing.h"

#include "records/localdb/facades/rejectedfavoritedbfacade.h"
#include "api/quorvelunthreaded.h"
#include "gui/views/contextmenu.h"
#include "gui/views/folderdelegate.h"
#include "engine/foldermodel/foldermodelfollow.h"
#include "records/syncfolder/syncfolder.h"
#include "gui/tabs/favoriterequest.h"
#include "gui/tabs/synccommands.h"
#include "records/user/user.h"

#include <QDebug>
#include <QTableView>

TabControllerFollowing::TabControllerFollowing(User* user, QuorvelUnthreaded* client,
                                               SyncController* syncController, QTableView* view,
                                               QObject* parent)
    : TabController(user, client, syncController, view, parent)
{
    auto* follow = new FolderModelFollow(this);
    model = follow;
    delegate = new FolderDelegateFollow(user, follow, this);
    favoriteRequest = new FavoriteRequest(client, this);
    // Model and delegate must both be set by now, since attachView shows the one through the
    // other; setupConnections in turn needs the delegate and favoriteRequest.
    attachView();
    setupConnections();
}

TabControllerFollowing::~TabControllerFollowing() = default;

FolderModelFollow* TabControllerFollowing::followModel() const
{
    // The cast is unchecked and holds because the constructor puts a FolderModelFollow into model.
    return static_cast<FolderModelFollow*>(model);
}

void TabControllerFollowing::setupConnections()
{
    connect(favoriteRequest, &FavoriteRequest::getFavoritesDone, this,
            &TabControllerFollowing::onGetFavoritesDone);
    connect(favoriteRequest, &FavoriteRequest::getFavoritesFail, this,
            &TabControllerFollowing::onGetFavoritesFailed);
    if (client) {
        connect(client, &QuorvelUnthreaded::unFollowWebshareSuccess, this, [this]() { loadFavorites(); });
        // Refused or not answered: the service still has the follow, and
        // the tile comes back with the list (the failure names no share:
        // what the service holds is shown again).
        connect(client, &QuorvelUnthreaded::unFollowWebshareFailed, this, [this]() {
            // The whole set goes, not one id: with A and B unfollowed and one of them refused, the
            // next answer decides for both.
            unfollowed.clear();
            loadFavorites();
        });
    }
    auto* tiles = static_cast<FolderDelegate*>(delegate);
    connect(tiles, &FolderDelegate::folderActivate, this,
            &TabControllerFollowing::onActivateFolder);
    connect(tiles, &FolderDelegate::folderInactivate, this,
            &TabControllerFollowing::onInactivateFolder);
    // The one-argument overload opens the settings with folderJustAdded false, so cancelling the
    // dialog does not remove the folder.
    connect(tiles, &FolderDelegate::folderSettings, this,
            qOverload<SyncFolder*>(&TabControllerFollowing::onShowSettings));
    connect(tiles, &FolderDelegate::folderSyncFavorite, this,
            &TabControllerFollowing::onFolderSyncFavorite);
}

void TabControllerFollowing::refresh()
{
    RejectedFavoriteDBFacade::clearExpiredRejectedFavorites();
    loadFavorites();
    TabController::refresh();
}

void TabControllerFollowing::loadFavorites()
{
    if (loading)
        return;
    loading = true;
    favoriteRequest->getFavorites();
}

void TabControllerFollowing::onGetFavoritesDone(QList<Utility::Favorite> favorites)
{
    followModel()->clearFolders();
    for (const Utility::Favorite& favorite : favorites) {
        if (!unfollowed.contains(favorite.id))
            model->addFolder(new SyncFolder(favorite, this));
    }
    model->sortFolders();
    // loading is still true here, so the loadFavorites inside refresh returns at once. Clearing
    // the flag before this call would make each answer send the next request, without end.
    refresh();
    loading = false;
}

void TabControllerFollowing::onGetFavoritesFailed()
{
    // The tiles of the last answer stay. Without this reset loadFavorites would turn away every
    // later call.
    loading = false;
}

void TabControllerFollowing::onFolderSyncFavorite(SyncFolder* folder)
{
    if (!folder || addingFolder)
        return;
    // A directly connected slot runs inside the emit and may open a dialog with its own event
    // loop; the flag drops a second click arriving meanwhile.
    addingFolder = true;
    emit addSyncFolderFromFollow(folder);
    addingFolder = false;
}

void TabControllerFollowing::onUnfollowWebshare(SyncFolder* folder)
{
    if (!folder)
        return;
    qDebug().noquote() << "Unfollowing " + folder->name();
    // Copied first, because the id is still needed after the tile has left the model.
    const QString favoriteId = folder->favoriteId();
    unfollowed.insert(favoriteId);
    // The tile goes at once; the list is asked again once the service has
    // dropped the follow (asked before, it still held the share).
    followModel()->removeFolder(folder);
    // Deletion waits for the event loop, as the menu or delegate whose signal led here may still
    // be using the pointer.
    folder->deleteLater();
    // The share's sync folder goes with the follow, so that no count still
    // holds it and no later start looks for the share; its files stay on
    // the disk.
    if (user) {
        // The synced folder is an object of its own, apart from the tile, so it is looked up by
        // the share's id; there may be none.
        if (SyncFolder* synced = user->findFavoriteFolderById(favoriteId))
            commands->RemoveFolder(synced);
    }
    if (client)
        client->unFollowWebshare(favoriteId);
}

void TabControllerFollowing::showContextMenu(SyncFolder* folder)
{
    if (!folder)
        return;
    ContextMenuFollow menu(view);
    connect(&menu, &ContextMenuFollow::syncFolder, this,
            &TabControllerFollowing::onFolderSyncFavorite);
    connect(&menu, &ContextMenuFollow::openFolder, this, &TabControllerFollowing::onOpenFolder);
    connect(&menu, &ContextMenuFollow::openInBrowser, this,
            &TabControllerFollowing::onOpenInBrowser);
    connect(&menu, &ContextMenuFollow::unfollowWebshare, this,
            &TabControllerFollowing::onUnfollowWebshare);
    menu.showForFolder(folder);
}

void TabControllerFollowing::openInBrowser(SyncFolder* folder)
{
    if (!folder)
        return;
    // The page key joins owner and share name: "anna" and "Photos" give "anna_Photos".
    openSignedIn(SignOnLink::FollowingPage,
                 folder->sharingUsername() + QLatin1Char('_') + folder->name());
}
