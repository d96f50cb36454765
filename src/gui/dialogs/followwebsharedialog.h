#ifndef FOLLOWWEBSHAREDIALOG_H
#define FOLLOWWEBSHAREDIALOG_H

#include "foundation/utils/utility.h"

#include <QDialog>
#include <QDomElement>
#include <QList>
#include <QMutex>
#include <QString>

class AppHeader;
class FolderModelSync;
class ProgressSpinner;
class QLabel;
class QuorvelRequest;
class QuorvelUnthreaded;
class SharingPrompts;
class SyncController;
class SyncFolder;
class User;

namespace Ui {
class FollowWebshareDialog;
}

// Follows a folder another user shares, named by its link or by owner and
// share name, with the share's password when it needs one; shows the
// invitations to follow a share and the shares the account follows that
// this computer does not sync yet, one after the other; and pairs a
// followed share with a local folder.
//
// Pages: 0 link or owner and name, 1 password, 2 invitation, 3 local folder.
class FollowWebshareDialog : public QDialog
{
    Q_OBJECT

public:
    enum Page { InputPage = 0, PasswordPage = 1, InvitePage = 2, DonePage = 3 };

    FollowWebshareDialog(User* user, QuorvelUnthreaded* apiClient, FolderModelSync* folderModel,
                         SyncController* syncController, bool frameless, QWidget* parent = nullptr);
    ~FollowWebshareDialog() override;

    void newInvite(Utility::WebShareInvite invite);
    bool showNextPending();
    // The prepared followed folder, which the dialog owns until the folder
    // model or the caller (clearSyncFolder) takes it.
    SyncFolder* syncFolder() const { return followedFolder; }
    void clearSyncFolder() { followedFolder = nullptr; }
    void reset(bool fromTray);

    // Message boxes, folder chooser and browser (tests answer for the user).
    void setPrompts(SharingPrompts* prompts);
    // The folder under which followed shares are proposed (the documents
    // folder unless set).
    void setDocumentsPath(const QString& path) { documentsPath = path; }
    Ui::FollowWebshareDialog* form() const { return ui; }
    int pendingInviteCount() const { return pendingInvites.size(); }
    int newFavoriteCount() const { return newFavorites.size(); }
    bool followRunning() const { return followRequest != nullptr; }
    bool favoritesRunning() const { return favoritesRequest != nullptr; }
    Utility::WebShare share() const { return currentShare; }
    QString webShareLink() const;
    // The line above the pages that counts the waiting items.
    static QString pendingCountText(int invites, int folders);

signals:
    void webshareFollowed(Utility::Favorite favorite);
    // A followed share's folder to start: one the dialog added to the folder
    // model, or the folder of the same share it switched back on.
    void folderAdded(SyncFolder* folder);

public slots:
    void getAllFavorites(bool dontHide);
    void getAllFavorites() { getAllFavorites(false); }
    void onGetAllFavorites(QDomElement elem, QuorvelRequest* request);
    void onGetAllFavoritesFailed(bool internetConnectionDown, bool driveNoteFound,
                                 bool authenticationerror, QuorvelRequest* request);
    void onGetAvatarSuccess(QByteArray avatarData);
    void onGetAvatarFailed();
    void onFollowWebshareSuccess(QDomElement elem);
    void onFollowWebshareFailed(bool internetDown, bool webshareNotFound, bool authenticationFailure,
                                bool alreadyAdded);

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void onGrbCopyLinkClicked();
    void onGrbManualInputClicked();
    void onUpdateManualUrlLabel(QString text);
    void onBtnNext();
    void onBtnBack();
    void onClose();
    void onBtnFollowWebshare();
    void onBtnOpenWeb();
    void on_lblOpenWeb_linkActivated(QString link);
    bool validateAddSyncFolder(QString localFolder, QString cloudName);
    void onBtnBrowseLocal();
    void onLocalPathChanged(QString text);

private:
    // Following (link, owner and name, password).
    void toggleInputMode();
    void applyInputMode();
    void setBusy(bool busy, const QString& text);
    void setFollowInProgress();
    void resetInputState();
    void showInputError(QWidget* widget, const QString& text);
    void submitShareInput();
    void sendFollowRequest(const QString& flag);
    void showPage(int page);
    // Shows the dialog: in front with the keyboard when the user opened it.
    void bringUp();
    void cancelFollow();
    void cancelFollowAndShowPage(int page);
    void clearInputFields();
    void openFollowedFileShare();
    void showOpenWebLink();
    void disconnectFollow();

    // Invitations and newly shared folders.
    void showInviteDetails();
    void updatePendingCount();
    void loadInviteAvatar();
    void setDefaultAvatar();
    void setAvatarImage(const QPixmap& picture);
    void followInvite();
    void rejectInvite();
    void clearCurrentInvite();
    bool isNewlySharedFolder(const QDomElement& favorite);
    // True when the favourite waits in the queue of offers or is offered now.
    bool isOffered(const QString& favoriteId) const;

    // Syncing a followed share.
    void prepareFollowedFolder(const QString& name, const QString& favoriteId,
                               const QString& webShareId, const QString& folderId,
                               const QString& sharingUsername, int favoriteType);
    void releaseFollowedFolder();
    void acceptSync();
    void declineSync();
    QString documentsFolder() const;

    Ui::FollowWebshareDialog* ui;
    FolderModelSync* folderModel;
    SyncController* syncController;
    QuorvelUnthreaded* apiClient;
    User* user;
    SyncFolder* followedFolder = nullptr;
    QuorvelRequest* followRequest = nullptr;
    QuorvelRequest* favoritesRequest = nullptr;
    Utility::WebShare currentShare;
    Utility::WebShareInvite currentInvite;
    Utility::Favorite currentFavorite;
    QList<Utility::WebShareInvite> pendingInvites;
    QList<QDomElement> newFavorites;
    ProgressSpinner* spinner = nullptr;
    QLabel* statusLabel = nullptr;
    AppHeader* header = nullptr;
    bool copyLinkMode = false;
    bool openedFromTray = false;
    QString headerTitle;
    bool showingPending = false;
    QMutex mutex;
    bool passwordPageShown = false;
    QString documentsPath;
    SharingPrompts* prompts;
};

#endif // FOLLOWWEBSHAREDIALOG_H
