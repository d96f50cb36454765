#ifndef SELECTFOLDERDIALOG_H
#define SELECTFOLDERDIALOG_H

#include <QDialog>
#include <QHash>
#include <QModelIndex>
#include <QPointer>
#include <QString>

#include "gui/dialogs/dialogrequests.h"
#include "engine/foldermodel/loadingthread.h"

class CloudFavoriteFolder;
class CloudFolder;
class CloudPath;
class CreatePathRequest;
class FileFolderTreeItem;
class QFileSystemModel;
class QTreeWidgetItem;
class QuorvelUnthreaded;
class ResolvePathRequest;
class User;
namespace Ui { class SelectFolderDialog; }

// The modal chooser of the folders of a sync folder. Mode 0 picks a cloud
// folder only, mode 1 a local folder only, mode 2 the cloud folder of a pair
// whose local folder the opener already knows. The cloud tree loads level by
// level from the service; new local and cloud folders can be made from it.
// It writes nothing: after Accepted the opener reads the accessors.
//
// Parts: the choice and its checks (selectfolderdialog.cpp), the cloud tree
// (selectfolderdialog_tree.cpp), new folders (selectfolderdialog_create.cpp).
class SelectFolderDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode { CloudOnly = 0, LocalOnly = 1, FolderPair = 2 };

    SelectFolderDialog(int mode, QuorvelUnthreaded* client, User* user, QString localPath,
                       QString cloudPath, QString language, QWidget* parent = nullptr);
    ~SelectFolderDialog() override;

    bool isFavorite() const { return m_favorite; }
    QString favoriteId() const { return m_favoriteId; }
    QString webShareId() const { return m_webShareId; }
    QString sharingUsername() const { return m_sharingUsername; }
    int favoriteType() const { return m_favoriteType; }
    // The absolute path of the local tree's current folder; with raw false
    // it is also shown in the path strip.
    QString localPath(bool raw = true);
    // The path of the current cloud item ("" without one); also shown.
    QString cloudPath();

    // The display form: with remote, "vmos://" becomes "Cloud Drive/";
    // longer than 70 characters, the first 70 and "...".
    static QString replaceDriveName(QString driveName, bool remote);
    // The name, or "name - N" with the first free N, among the child
    // folders of the cached folder of parentPath.
    static QString uniqueFolderName(QString name, QString parentPath);

    // Wait before a failed level or a failed creation is tried again.
    static const int retryInterval = 5000;

public slots:
    void onExpanding(QTreeWidgetItem* item);
    void onFailedExpanding();
    void onloadedFavorites(CloudFavoriteFolder* folder);

protected slots:
    void loadPathInformation(QString localPath);
    void onDirModelLoaded(QString localPath);
    void onCancel();
    void onOK();
    void onNewRemoteFolder();
    void onNewLocalFolder();
    void onFolderLoaded(CloudFolder* folder);
    void onFolderXMLFailed(bool internetConnectionLost);
    void onPathCreated(CreatePathRequest* request);
    void onPathCreateFail(CreatePathRequest* request, bool internetConnectionLost,
                          bool folderAlreadyExist);
    void onItemChanged(QTreeWidgetItem* item);
    void onFolderRenamed(QString folderId);
    void onRenameFailed(bool internetConnectionLost);
    void createFolderXMLLoaded();
    void onFailedResolve(bool internetConnectionLost, bool driveNotFound);
    bool showMessageBox(QString windowTitle, QString informationLabel, bool cancelButton = false);
    void onFolderClicked(QModelIndex index);
    void onLocalListExpanded(QModelIndex index);
    void onCloudClicked(QModelIndex index);
    void onCurrentCloudItemChanged(QTreeWidgetItem* current);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The cloud tree (selectfolderdialog_tree.cpp).
    void buildCloudRoots();
    static QString pathScheme(const QString& path);
    FileFolderTreeItem* findItemByPath(const QString& path) const;
    void addChildFolders(FileFolderTreeItem* item, CloudFolder* folder);
    void loadFavorites();
    void requestLevel(FileFolderTreeItem* item);
    bool isFollowingRoot(const FileFolderTreeItem* item) const;
    void setCurrentCloudItem(FileFolderTreeItem* item);
    FileFolderTreeItem* currentCloudItem() const;
    // Why the pairing rule refuses the item as the cloud half of the pair
    // being chosen, with the ids of the folders along its path; "" when it
    // does not (or nothing is being paired).
    QString pairingRefusal(const FileFolderTreeItem* item) const;
    // Whether the item may be offered as the choice when a level loads.
    // The rule looks through up to thousands of folders on the disk for a
    // marker, so each item is asked once while the dialog is open; the
    // user's own choice is asked afresh when it is accepted.
    bool offerable(const FileFolderTreeItem* item);

    // New folders (selectfolderdialog_create.cpp): asks for a name until it
    // is a safe folder name; empty when the user cancels.
    QString askFolderName(const QString& title);
    void releaseCreation();

    Ui::SelectFolderDialog* ui;
    LoadingThread m_loadingThread;
    int m_mode;
    QuorvelUnthreaded* m_client;
    User* m_user;
    QFileSystemModel* m_dirModel = nullptr;
    QString m_cloudPath;
    QString m_language;
    // The local half of a pair, given by the opener.
    QString m_pairLocalPath;

    bool m_favorite = false;
    int m_favoriteType = -1;
    QString m_favoriteId;
    QString m_webShareId;
    QString m_sharingUsername;

    // The cloud tree.
    FileFolderTreeItem* m_driveRoot = nullptr;
    FileFolderTreeItem* m_followingRoot = nullptr;
    FileFolderTreeItem* m_lastExpanded = nullptr;
    bool m_selectOpenerPath = false;
    // Set once the user has chosen a cloud item; a level that loads later
    // then keeps that choice instead of selecting its default.
    bool m_userPicked = false;
    bool m_settingCurrent = false;
    QHash<QString, bool> m_offerable;
    bool m_renamePending = false;
    FileFolderTreeItem* m_renameItem = nullptr;
    QString m_renameText;

    // New cloud folders.
    bool m_creating = false;
    bool m_askName = false;
    FileFolderTreeItem* m_parentItem = nullptr;
    QString m_newFolderPath;
    QPointer<ResolvePathRequest> m_resolver;
    QPointer<CreatePathRequest> m_createRequest;
    // Levels, followed shares and renames asked of the client.
    DialogRequests m_requests;
};

#endif // SELECTFOLDERDIALOG_H
