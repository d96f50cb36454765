#ifndef TABCONTROLLERHOME_H
#define TABCONTROLLERHOME_H

#include "gui/tabs/tabcontroller.h"
#include "foundation/utils/utility.h"

class FolderModelSync;
class QLabel;
class QPushButton;
class QSystemTrayIcon;
class QToolButton;

// The home tab: the sync, pause, resume and abort buttons, the status line
// and picture, the computer-name link and the link buttons, and the tray
// icon's tooltip. It shows the run state that the main window keeps and
// turns the buttons and the tray's sync, pause and resume actions into
// commands of the sync engine. No view, no delegate; its model is the
// window's folder model, used when a folder is added from here.
class TabControllerHome : public TabController
{
    Q_OBJECT

public:
    TabControllerHome(User* user, QuorvelUnthreaded* client, SyncController* syncController,
                      QSystemTrayIcon* trayIcon, FolderModelSync* model,
                      Utility::GlobalStates* globalStates,
                      Utility::GlobalLaunchStates* launchStates, QObject* parent);

    void refresh() override;
    void showContextMenu(SyncFolder* folder) override;
    void openInBrowser(SyncFolder* folder) override;

    // The web site's help page.
    static QString helpPage(const QString& webSiteRoot);
    // Folders listed but not synced (held, share ended, not writable): while
    // there are any, the page and the tray never call the files protected.
    void setNotSyncedFolders(int count);
    int notSyncedFolderCount() const { return notSyncedFolders; }

signals:
    void stopNow();
    void shareFolder();
    void followWebshare();
    void changeDeviceName();
    // The tray icon's state follows a pause (2) or a resume (1).
    void trayStateChanged(int state);

public slots:
    void onSyncNow();
    void onScheduledSync();
    void onStartPrepareSync();
    void onPause();
    void onResume();
    void onBtnOpenQuorvelFolder();
    void onBtnAddSyncFolder();
    void onBtnFollowWebshare();
    void onBtnViewSyncFolders();
    void onBtnOnlineHelp();
    void onBtnDeviceName();

private:
    void setupConnections();
    void updateButtons();
    void updateStatusText();
    void updateStatusIcon();
    void setRunState(Utility::GlobalStates state);

    QSystemTrayIcon* trayIcon;
    QPushButton* btnSyncNow;
    QPushButton* btnPauseSync;
    QPushButton* btnResumeSync;
    QToolButton* btnOpenQuorvel;
    QToolButton* btnAddFolder;
    QToolButton* btnFollowWebShare;
    QToolButton* btnShareFolder;
    QToolButton* btnViewSyncFolders;
    QToolButton* btnOnlineHelp;
    QToolButton* btnCompName;
    QToolButton* btnAbortSync;
    QLabel* syncTextLabel;
    QLabel* syncIconStatus;
    Utility::GlobalStates* globalStates;
    Utility::GlobalLaunchStates* launchStates;
    int notSyncedFolders = 0;
};

#endif // TABCONTROLLERHOME_H
