#ifndef SHAREDIALOG_H
#define SHAREDIALOG_H

#include "foundation/utils/utility.h"

#include <QDialog>
#include <QDomElement>
#include <QList>
#include <QMutex>
#include <QString>

class AppHeader;
class ClickableSpaceLineEdit;
class ClickableWidgets;
class CloudWebShare;
class FlowLayout;
class FolderModelSync;
class ProgressSpinner;
class QLabel;
class QScrollArea;
class QuorvelRequest;
class QuorvelUnthreaded;
class SharingPrompts;
class SyncController;
class SyncFolder;
class SyncModelDrop;
class TagNameWidget;
class TransferProgress;
class User;

namespace Ui {
class sharedialog;
}

// Shares one local folder or file, or one sync folder, as a web link
// (WebShare, WebShare+ or Collaboration), uploading it first when the cloud
// does not have it yet, and passes the link on by mail invitation, Facebook
// or Twitter. Pages: loading, the choice of the kind, the link and its
// channels. Talks to the service only through the GUI-side client.
class ShareDialog : public QDialog
{
    Q_OBJECT

public:
    enum Page { LoadingPage = 0, SharePage = 1, GetLinkPage = 2 };

    ShareDialog(QuorvelUnthreaded* apiClient, User* user, FolderModelSync* folderModel,
                SyncController* syncController, bool flag, QWidget* parent = nullptr);
    ~ShareDialog() override;

    void shareLocalPath(QString path);
    void shareSyncFolder(SyncFolder* folder);

    // Message boxes, folder chooser and browser (tests answer for the user).
    void setPrompts(SharingPrompts* prompts);
    Ui::sharedialog* form() const { return ui; }
    CloudWebShare* share() const { return webShare; }
    const QList<Utility::SharingUser>& recipientList() const { return recipients; }
    QList<TagNameWidget*> chips() const { return recipientChips; }
    ClickableSpaceLineEdit* recipientEntry() const { return recipientInput; }
    SyncModelDrop* uploader() const { return dropModel; }
    QString shareLink() const;

signals:
    void folderAdded(SyncFolder* folder, bool alreadyShared);

public slots:
    void onLoadWebShares(QDomElement element);
    void onLoadWebshareListFailed(bool internetConnectionlost, QString errorCode);
    void onUploadProgress(qlonglong totalSyncSize, qlonglong totalCompleted, qlonglong total,
                          qlonglong completed, qlonglong syncSpeed, bool drop);
    void onFailedUpload(QString path);
    void onFileUploaded(QString filePath, QString uploadName, QString folderId, QString documentId);
    void onFolderCreated(QString folderName, QString folderId);
    void onDropModelComplete();
    void onCreateWebShareSuccess(QDomElement elem);
    void onCreateWebShareFailed(bool internetConnectionDown, QString errorCode);
    void onWebshareInviteSuccess(QDomElement elem);
    void onWebshareInviteFailed(bool internetConnectionDown, QString errorCode);
    void onQueryUserDBSuccess(QDomElement elem, QString query);
    void onQueryUserDBFailed(bool internetConnectionDown, QString query, QString errorCode);
    void onRemove(QString btnId);
    void moveScrollBarToBottom(int min, int max);
    void onTagWidgetClicked();
    void onSelectedMessageBox();

private slots:
    void onBtnWebshare();
    void onBtnWebsharePlus();
    void onBtnCollaboration();
    void checkPassword();
    void onBtnOptions();
    void onBtnCopyLink();
    void showLink(bool copied);
    void resetCopyLink();
    void onBtnNext();
    void onBtnCancel();
    void onBtnMailClicked();
    void onBtnFacebookClicked();
    void onBtnTwitterClicked();
    void onAddInvitation();

private:
    void changePage(Page page);
    // The link page's height: its usual one, or what its layout needs.
    void fitLinkPage();
    Page currentPage() const;
    void resetShare();
    // Forgets the recipients and takes their chips away.
    void clearRecipients();
    void loadShare();
    void loadWebShares();
    void createWebShare();
    void makeUniqueShareName();
    void createSyncFolder();
    void setPasswordValid();
    void setPasswordInvalid();
    // An error on whichever page is shown.
    void showError(const QString& text);
    void releaseRequest(QuorvelRequest*& request);
    void abortRequest(QuorvelRequest*& request);
    void continueAfterList();

    // Upload of items the cloud does not have yet.
    bool executeUpload();
    bool checkFileSizeLimit();
    void uploadFolder();
    void uploadFile();
    void showUploadStart(const QString& text);

    // Invitations and outside links.
    void setupInviteInput();
    // Puts a text in the recipient entry without moving the focus.
    void setEntryText(const QString& text);
    void hideInviteFields();
    void addRecipientChip(const QString& name, const QString& removeId, bool found);
    void addRecipient(const Utility::SharingUser& recipient, const QString& name,
                      const QString& removeId, bool found);
    void sendEmailInvites();
    void postToFacebook();
    void postToTwitter();

    Ui::sharedialog* ui;
    QuorvelUnthreaded* apiClient;
    User* user;
    SyncController* syncController;
    FolderModelSync* folderModel;
    SyncModelDrop* dropModel;
    CloudWebShare* webShare = nullptr;
    CloudWebShare* ownShare = nullptr;
    QList<Utility::SharingUser> recipients;
    QList<CloudWebShare*> webShares;
    QuorvelRequest* listRequest = nullptr;
    QuorvelRequest* createRequest = nullptr;
    QuorvelRequest* inviteRequest = nullptr;
    AppHeader* header = nullptr;
    TransferProgress* uploadProgress;
    QLabel* uploadPercent;
    bool optionsShown = false;
    QString sharePath;
    int channel = 2;
    QMutex mutex;
    FlowLayout* chipLayout = nullptr;
    ClickableWidgets* chipContainer = nullptr;
    ClickableSpaceLineEdit* recipientInput = nullptr;
    QScrollArea* chipScrollArea = nullptr;
    QList<TagNameWidget*> recipientChips;
    ProgressSpinner* spinner = nullptr;
    bool searchingUser = false;
    bool sendAfterSearch = false;
    // The list of the user's shares was read: without it no share is made,
    // as it might already exist.
    bool sharesListed = false;
    // An upload runs and its first created folder is the shared one.
    bool awaitingSharedFolder = false;
    SharingPrompts* prompts;
};

#endif // SHAREDIALOG_H
