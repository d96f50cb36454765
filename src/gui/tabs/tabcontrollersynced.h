#ifndef TABCONTROLLERSYNCED_H
#define TABCONTROLLERSYNCED_H

#include "gui/tabs/tabcontroller.h"

class FolderDelegateSync;
class FolderModelSync;

// The synced tab: the grid of the user's sync folders, their tiles' buttons
// and context menu, and the tab through which folders are added from drops,
// the command line, the "Add folder" button and the following tab.
class TabControllerSynced : public TabController
{
    Q_OBJECT

public:
    TabControllerSynced(User* user, QuorvelUnthreaded* client, SyncController* syncController,
                        FolderModelSync* model, QTableView* view, QObject* parent);

    void showContextMenu(SyncFolder* folder) override;
    void openInBrowser(SyncFolder* folder) override;

    FolderDelegateSync* folderDelegate() const;

private:
    void setupConnections();
};

#endif // TABCONTROLLERSYNCED_H
