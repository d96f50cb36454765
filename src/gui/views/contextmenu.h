#ifndef CONTEXTMENU_H
#define CONTEXTMENU_H

#include <QMenu>
#include <QPointer>

class QAction;
class SyncFolder;

// The right-click menu of a tile of the user's own folders. Made for one
// showing: the tab creates it with the view as parent, connects it, calls
// showForFolder and destroys it. Each entry emits one signal with the
// folder; the tab carries the action out.
class ContextMenu : public QMenu
{
    Q_OBJECT

public:
    explicit ContextMenu(QWidget* parent = nullptr);

    // Builds the entries for the folder's state and runs the menu modally at
    // the pointer. Nothing happens for a null folder or one without a cloud
    // path.
    void showForFolder(SyncFolder* folder);
    // The building step alone; false when there is nothing to show.
    bool buildForFolder(SyncFolder* folder);

    static QString styleSheetText();

signals:
    void activateFolder(SyncFolder* folder);
    void inactivateFolder(SyncFolder* folder);
    void stopFolder(SyncFolder* folder);
    void syncFolder(SyncFolder* folder);
    void shareFolder(SyncFolder* folder);
    void openFolder(SyncFolder* folder);
    void openInBrowser(SyncFolder* folder);
    void removeFolder(SyncFolder* folder);
    void showSettings(SyncFolder* folder);

public slots:
    void onContextSettings();
    void onContextShare();
    void onContextSync();
    void onContextOpenFolder();
    void onContextOpenInBrowser();
    void onContextRemoveFolder();
    void onContextInactivateFolder();

private:
    void prepareSyncAction();
    void prepareActivationAction();

    // Watched: the tab may drop the folder (a refreshed list of shares, a
    // removal) while the menu runs its own loop.
    QPointer<SyncFolder> folder;
    QAction* openFolderAction;
    QAction* openInBrowserAction;
    QAction* syncAction;
    QAction* shareAction;
    QAction* removeAction;
    QAction* activationAction;
    QAction* settingsAction;
};

// The right-click menu of a tile of the following tab.
class ContextMenuFollow : public QMenu
{
    Q_OBJECT

public:
    explicit ContextMenuFollow(QWidget* parent = nullptr);

    void showForFolder(SyncFolder* folder);
    bool buildForFolder(SyncFolder* folder);

signals:
    void syncFolder(SyncFolder* folder);
    void openFolder(SyncFolder* folder);
    void openInBrowser(SyncFolder* folder);
    void unfollowWebshare(SyncFolder* folder);

public slots:
    void onContextSync();
    void onContextOpenFolder();
    void onContextOpenInBrowser();
    void onContextUnfollowWebshare();

private:
    // Watched: the tab may drop the folder (a refreshed list of shares, a
    // removal) while the menu runs its own loop.
    QPointer<SyncFolder> folder;
    QAction* syncAction;
    QAction* openFolderAction;
    QAction* openInBrowserAction;
    QAction* unfollowAction;
};

#endif // CONTEXTMENU_H
