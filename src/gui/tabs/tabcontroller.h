#ifndef TABCONTROLLER_H
#define TABCONTROLLER_H

#include <QModelIndex>
#include <QMutex>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

#include "engine/foldermodel/folderpairingrule.h"
#include "gui/tabs/signonlink.h"

class FolderDialogs;
class FolderModel;
class QAbstractItemDelegate;
class QTableView;
class QuorvelUnthreaded;
class SyncCommands;
class SyncController;
class SyncFolder;
class User;

// The common base of the three tabs of the main page: the references every
// tab needs and every action a folder tile, a context menu or a button can
// trigger (start, stop, activate, inactivate, remove, share, open locally or
// on the web), and the adding of folders with the folder-path rule. Lives on
// the GUI thread.
class TabController : public QObject
{
    Q_OBJECT

public:
    TabController(User* user, QuorvelUnthreaded* client, SyncController* syncController,
                  QObject* parent = nullptr);
    TabController(User* user, QuorvelUnthreaded* client, SyncController* syncController,
                  QTableView* view, QObject* parent = nullptr);
    ~TabController() override;

    // Replaces the sync engine's commands (not owned; tests).
    void setSyncCommands(SyncCommands* commands);
    // Replaces the dialogs (not owned; tests).
    void setDialogs(FolderDialogs* dialogs);
    // Asks which cloud folder a new folder of the given local path pairs
    // with; "" when the user declined. The window sets it, so that its own
    // chooser runs; without one a new folder goes to the cloud folder of its
    // name under "Sync".
    using PairChooser = std::function<QString(const QString& localPath)>;
    void setPairChooser(PairChooser chooser) { pairChooser = std::move(chooser); }

    FolderModel* folderModel() const { return model; }
    QTableView* tableView() const { return view; }

    // Where the directory chooser opens, and the cloud-path prefix of a new
    // sync folder.
    static QString documentsFolder();
    static QString syncCloudPrefix();

    virtual void refresh();
    virtual void showContextMenu(SyncFolder* folder) = 0;
    virtual void openInBrowser(SyncFolder* folder) = 0;

    // ---- Adding folders and the folder-path rule ----
    QString chooseDirectory();
    // The folder-path rule against the folders of this tab's model (except
    // the one given, whose own path is being changed).
    bool checkFolderPath(const QString& path, const QString& name, SyncFolder* except = nullptr);
    // The pairing rule (FolderPairingRule) for the cloud folder place with
    // the local folder localPath, against the user's folders (except the
    // one given) and other accounts' folders; a refusal is shown.
    bool checkPairing(const FolderPairingRule::Place& place, const QString& localPath,
                      const SyncFolder* except = nullptr);
    // Asks where a folder without a usable local path is to be synced and
    // makes it active there; false when the user cancelled or the path was
    // refused.
    bool chooseLocalFolder(SyncFolder* folder);

    static void openWebPage(const QString& url);
    static void openLocalFolder(const QString& path);

signals:
    void updateFolder(SyncFolder* folder);
    void folderAdded(SyncFolder* folder);
    void switchTab(int tab);
    void executeSyncNow(int launchState);
    // The window opens its share dialog for the folder's local path.
    void shareFolderRequested(const QString& localPath);

public slots:
    void onAddSyncFolder(SyncFolder* folder);
    void onAddSyncFolder(const QString& localPath);
    void onAddSyncFolder();
    void onStartSyncFolder(SyncFolder* folder);

protected slots:
    void onActivateFolder(SyncFolder* folder);
    void onInactivateFolder(SyncFolder* folder);
    void onOpenFolder(SyncFolder* folder);
    void onOpenInBrowser(SyncFolder* folder);
    void onStopFolder(SyncFolder* folder);
    void onShareFolder(SyncFolder* folder);
    void onDoubleClick(const QModelIndex& index);
    virtual void onContextMenuRequest(const QPoint& pos);
    virtual void onShowSettings(SyncFolder* folder, bool folderJustAdded);
    void onShowSettings(SyncFolder* folder);
    virtual void onRemoveFolder(SyncFolder* folder);

protected:
    // Shows the model through the delegate in the view, read-only, with
    // double clicks and context menus coming to this tab.
    void attachView();
    // Opens the web front end signed in, on a page naming key.
    void openSignedIn(SignOnLink::Page page, const QString& key);
    // Applies an accepted settings dialog.
    void applySettings(SyncFolder* folder, bool folderJustAdded, const QString& localPath,
                       const QString& cloudPath, int folderMode, int syncMode, bool inactivated);

    User* user;
    QTableView* view;
    FolderModel* model = nullptr;
    QAbstractItemDelegate* delegate = nullptr;
    SyncCommands* commands;
    QuorvelUnthreaded* client;
    FolderDialogs* dialogs;
    QMutex mutex;

private:
    std::unique_ptr<SyncCommands> ownCommands;
    std::unique_ptr<FolderDialogs> ownDialogs;
    PairChooser pairChooser;
};

#endif // TABCONTROLLER_H
