#ifndef FOLLOWTHROUGHTAB_H
#define FOLLOWTHROUGHTAB_H

// A followed share taken up as the user does it in the real window: the
// Following tab's tile, its Sync button, and the proposed place accepted in
// the dialog that asks for it. Header only.

#include "../gui/dialogs/dialogtesting.h"
#include "engine/foldermodel/foldermodelfollow.h"
#include "gui/dialogs/addnewfolderdialog.h"
#include "gui/mainwindow/syncmanager.h"
#include "gui/tabs/tabcontrollerfollowing.h"
#include "records/syncfolder/syncfolder.h"

#include <QPushButton>
#include <QTest>

namespace FollowThroughTab {

// The signed-in user's sync folder of a followed share; null when none.
inline SyncFolder* followedFolder(SyncManager* window)
{
    for (SyncFolder* folder : window->signedInUser()->folders()) {
        if (folder && folder->folderType() == 2)
            return folder;
    }
    return nullptr;
}

// The Following tab, its list asked for again and answered.
inline TabControllerFollowing* freshTab(SyncManager* window)
{
    TabControllerFollowing* following = window->findChild<TabControllerFollowing*>();
    if (!following)
        return nullptr;
    following->refresh();
    QTest::qWaitFor([following]() { return following->followModel()->folderCount() > 0 && !following->isLoading(); },
                    20000);
    return following;
}

// Syncs the first share the tab lists where the dialog proposes; the sync
// folder made, or null.
inline SyncFolder* syncFirstShare(SyncManager* window)
{
    TabControllerFollowing* following = freshTab(window);
    if (!following || following->followModel()->folderCount() == 0)
        return nullptr;
    DialogTesting::whenShown<AddNewFolderDialog>([](AddNewFolderDialog* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    });
    // The tile's Sync button.
    QMetaObject::invokeMethod(following, "onFolderSyncFavorite",
                              Q_ARG(SyncFolder*, following->followModel()->folderAt(0)));
    QTest::qWaitFor([window]() { return followedFolder(window) != nullptr; }, 20000);
    return followedFolder(window);
}

} // namespace FollowThroughTab

#endif // FOLLOWTHROUGHTAB_H
