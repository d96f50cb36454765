#ifndef TABCONTROLLERFOLLOWING_H
#define TABCONTROLLERFOLLOWING_H

#include <QSet>

#include <QList>

#include "gui/tabs/tabcontroller.h"
#include "foundation/utils/utility.h"

class FavoriteRequest;
class FolderDelegateFollow;
class FolderModelFollow;

// The following tab: the shares other users offer to this user or that the
// user follows, as tiles rebuilt from each favourites answer. From a tile or
// its menu a share is taken into the sync folders (through the synced tab),
// opened locally or on the web, or unfollowed.
class TabControllerFollowing : public TabController
{
    Q_OBJECT

public:
    TabControllerFollowing(User* user, QuorvelUnthreaded* client, SyncController* syncController,
                           QTableView* view, QObject* parent);
    ~TabControllerFollowing() override;

    void refresh() override;
    void showContextMenu(SyncFolder* folder) override;
    void openInBrowser(SyncFolder* folder) override;

    FolderModelFollow* followModel() const;
    FavoriteRequest* favorites() const { return favoriteRequest; }
    bool isLoading() const { return loading; }

signals:
    void addSyncFolderFromFollow(SyncFolder* folder);

public slots:
    void onGetFavoritesDone(QList<Utility::Favorite> favorites);
    void onGetFavoritesFailed();

protected slots:
    void onFolderSyncFavorite(SyncFolder* folder);
    void onUnfollowWebshare(SyncFolder* folder);

private:
    void setupConnections();
    void loadFavorites();

    FavoriteRequest* favoriteRequest;
    // Follows the user ended in this session: an answer asked before the
    // service dropped one still lists it, and its tile must not come back.
    // Forgotten when the service refuses an unfollow: it still holds it.
    QSet<QString> unfollowed;
    bool loading = false;
    bool addingFolder = false;
};

#endif // TABCONTROLLERFOLLOWING_H
