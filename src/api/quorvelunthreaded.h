#ifndef QUORVELUNTHREADED_H
#define QUORVELUNTHREADED_H

#include <QByteArray>
#include <QDomElement>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "foundation/utils/guardedxml.h"
#include "foundation/utils/utility.h"

class QAuthenticator;
class QDomDocument;
class QNetworkAccessManager;
class QNetworkProxy;
class QNetworkRequest;
class QuorvelRequest;
class ThrottledDevice;
class CloudFolder;
class CloudFavoriteFolder;
class CloudFileInfo;
class SnapshotEntry;

// Client of the service's API. One instance per thread that talks to the
// service (the window's and the sync engine's); each is touched only by the
// thread that created it and takes no lock. Every operation registers a
// QuorvelRequest and returns it; answers come back through finished(), which
// hands them to the handler of the request's action, and failures through
// handleErrorOnRequest(). Once the answer or failure is delivered the client
// frees the request (deleteLater); callers that keep one hold it in a
// QPointer (the rule is written out in network/networkmanager.h).
class QuorvelUnthreaded : public QObject
{
    Q_OBJECT

public:

    QuorvelUnthreaded();
    ~QuorvelUnthreaded() override;

    // Session state; each setter only stores its argument.
    void setUserAgent(const QString& userAgent);
    void setHost(const QString& host);
    void setDriveId(const QString& driveId);
    void setLibraryDriveId(const QString& libraryDriveId);
    void setUserId(const QString& userId);
    void setCredentials(const QString& userName, const QString& passwordDigest);
    void setPopMessageUrl(const QString& url);
    void setAppFolderPath(const QString& path);
    void setPortsStopped(bool stopped);
    // The service's web site (registration, alert text, release list, front
    // end); its host is the only one besides the API's own that is given the
    // credentials. A host alone means "https://host/"; a root is
    // "scheme://host[:port]/".
    void setWebSiteHost(const QString& host);
    void setWebSiteRoot(const QString& root);
    // Wait before the change channel is opened again after a lost
    // connection or too many failures in a row (15000 ms).
    void setPortsRetryInterval(int msecs);
    // The port about to be made follows one whose unannounced changes are
    // lost (a channel re-made after a lost connection): changeChannelReopened
    // is emitted once it listens.
    void notePortsBroken();

    QString getHost() const;
    QString getUserName() const;
    QString getUserId() const;
    QByteArray getUserAgent() const;
    qint64 getSpeedLimit() const;
    bool isSpeedUnlimited() const;
    bool hasSslError() const;
    int getTimeOutErrorCounter() const;
    const QList<QuorvelRequest*>& getRequests() const;
    const QList<QuorvelRequest*>& getListenerRequests() const;
    // The request whose answer or failure is being handed out right now;
    // null outside that. Receivers of the shared answer signals that are
    // connected directly compare it with the requests they sent, so that an
    // answer to another caller's request is never taken as theirs.
    QuorvelRequest* answeringRequest() const { return answering; }
    // Whether the failure being handed out right now is one that passes:
    // the connection was lost, or the answer was cut short (the service may
    // have carried the request out, or not). The same request is worth
    // sending again, unlike one the service refused in a whole answer.
    // False outside a failure's signals; for their receivers, whose signal
    // may carry no such flag (fileSaveFailed) or only the connection's.
    bool answeringPassingFault() const { return answering && (answeringLost || answeringCut); }

    void resetNetworkAccessManager();
    void logOut();
    void abortRequest(QuorvelRequest* request);
    void clearListenerRequests();
    void setSpeedLimit(qint64 kiloBytesPerSecond, bool unlimited, bool useDefault);
    void incrementTimeOutErrorCounter();
    // Failures in a row are counted afresh: the service was seen to answer.
    void resetTimeOutErrorCounter();
    int incrementQuorvelChangeCounter();
    int getQuorvelChangeCounter() const;
    QList<QSslCertificate> getSslConfigList();
    static QByteArray& unwrapServerMessage(QByteArray& message);
    void removeUpdateFile();

    // Request builders. Only soapRequest registers a request.
    QNetworkReply* httpGet(QString& url);
    QNetworkReply* httpPost(const QString& url, const QByteArray& body, int kind);
    QNetworkReply* httpPut(const QString& url, const QByteArray& body);
    QNetworkReply* httpDelete(const QString& url);
    QNetworkReply* httpPostMultipart(const QString& url, ThrottledDevice* body,
                                     const QMap<QByteArray, QByteArray>& extraHeaders);
    QNetworkReply* httpPostMultipartFile(const QString& url, ThrottledDevice* body);
    QuorvelRequest* soapRequest(const QString& action, const QString& body);
    static QString soapEnvelope(const QString& body);

    // One long poll of the change channel's port URI.
    QuorvelRequest* sendPortURI(const QString& uri, QString driveId, QString libDriveId);

    // Plain GET of any URL; the answer is getRequestLoaded(body).
    QuorvelRequest* get(QString url);

    // ---- Folder operations ----
    // Each returns the registered request; the answer is one of the client's
    // signals below (folderList, folderCreated, ...).
    QuorvelRequest* getFolderXML(const QString& sysname, const QString& folderId,
                                 const QString& mode);
    QuorvelRequest* queryFolder(const QString& folderId, SnapshotEntry* parent, int offset,
                                int count, const QString& action);
    QuorvelRequest* queryFolderByTitle(const QString& folderId, const QString& title,
                                       int offset, int count, const QString& action);
    QuorvelRequest* getFolderListing(const QString& relativePath, SnapshotEntry* parent,
                                     const QString& sysname, const QString& lookupPath,
                                     const QString& flag);
    QuorvelRequest* newFolder(const QString& parentId, const QString& parentPath,
                              const QString& name, const QString& noCacheFlag,
                              const QString& cacheChoice, const QString& buildFlag);
    QuorvelRequest* moveFolder(const QString& srcFolderId, const QString& srcChildFolderId,
                               const QString& dstFolderId, const QString& name);
    QuorvelRequest* modifyFolder(const QString& folderId, const QString& childFolderId,
                                 const QString& name, const QString& cacheFlag);
    QuorvelRequest* deleteFolder(const QString& folderId, const QString& childFolderId,
                                 const QString& value);
    // Creating a folder inside a followed share.
    QuorvelRequest* newFolderInFavorite(const QString& favoriteId, const QString& parentFolderId,
                                        const QString& childName);
    // folderCreated reports a folder that a cache keeps, or one filed in no
    // cache (asked for without cache, already known, no parent in the
    // share's tree). The latter is the client's and is freed as soon as the
    // signal returns, unless a receiver takes it from inside its slot (a
    // direct connection): true means it is now the caller's to delete, false
    // that a cache keeps it (or it was taken already). Receivers that only
    // read it during the slot need not call this.
    bool takeCreatedFolder(CloudFolder* folder);

    // ---- Document operations and downloads ----
    QuorvelRequest* moveFile(const QString& srcFolderId, const QString& documentId,
                             const QString& dstFolderId, const QString& name);
    QuorvelRequest* renameDocument(const QString& folderId, const QString& documentId,
                                   const QString& newName, const QString& cacheFlag);
    // By id, or by name when the id is empty.
    QuorvelRequest* deleteDocument(const QString& folderId, const QString& documentName,
                                   const QString& documentId);
    QuorvelRequest* createDocument(const QString& title, const QString& folderId,
                                   const QString& contentType, const QString& content,
                                   bool overwrite);
    QuorvelRequest* saveDocument(const QString& folderId, const QString& ignored,
                                 const QString& documentName, const QString& content);
    QuorvelRequest* getStreams(SnapshotEntry* entry, CloudFileInfo* file);
    // Stream "1" of the document into localPath; by id, or by name when the
    // id is empty. Null, with nothing sent, when the target is refused or
    // its staging file cannot be opened.
    QuorvelRequest* download(const QString& folderId, const QString& documentName,
                             const QString& localPath, int ignored, const QString& documentId);
    // A local target that stays in the folder it names: no ".." on the way
    // and a file name that is one safe path component.
    static bool isSafeDownloadTarget(const QString& localPath);

    // ---- Uploads in one request ----
    // Null, with nothing sent, when the local file cannot be read.
    QuorvelRequest* upload(const QString& localPath, const QString& fileName,
                           const QString& folderId, const QString& tagValue);
    QuorvelRequest* uploadToFavorite(const QString& favoriteId, const QString& folderId,
                                     const QString& relativePath, const QString& localPath,
                                     const QString& fileName);

    // ---- Operations inside followed shares ----
    QuorvelRequest* deleteFolderInFavorite(const QString& favoriteId, const QString& folderId,
                                           const QString& childFolderId);
    QuorvelRequest* deleteDocumentInFavorite(const QString& favoriteId, const QString& folderId,
                                             const QString& documentId);
    QuorvelRequest* renameDocumentInFavorite(const QString& favoriteId, const QString& folderId,
                                             const QString& documentId, const QString& newName);
    QuorvelRequest* modifyFolderInFavorite(const QString& favoriteId,
                                           const QString& parentFolderId,
                                           const QString& folderId, const QString& newName);
    // Null as download() is.
    QuorvelRequest* downloadFromFavorite(const QString& favoriteId, const QString& localPath,
                                         const QString& remotePath);

    // ---- Sharing and following ----
    QuorvelRequest* createFolderWebshare(const QString& name, bool makePublic,
                                         const QString& access, const QString& password,
                                         const QString& description, const QString& folderName,
                                         const QString& folderId);
    QuorvelRequest* createDocumentWebshare(const QString& name, bool makePublic,
                                           const QString& access, const QString& password,
                                           const QString& description,
                                           const QString& documentName, const QString& folderId,
                                           const QString& documentId);
    QuorvelRequest* webshareList();
    QuorvelRequest* unFollowWebshare(const QString& favoriteId);
    QuorvelRequest* followWebshare(const QString& userId, const Utility::WebShare& share,
                                   const QString& flag);
    QuorvelRequest* webshareInvite(const QList<Utility::WebShare>& shares,
                                   const QStringList& userIds, const QStringList& emails,
                                   const QString& message);
    QuorvelRequest* getFavItem(const QString& favoriteId, const QString& folderRef,
                               const QString& path, int offset, int count);
    QuorvelRequest* getFavorites(const QString& tag);
    QuorvelRequest* updateFavoritePassword(const QString& favoriteId, const QString& password);
    QuorvelRequest* fetchLifeStream();
    QuorvelRequest* deleteLifeStream(const QString& thread);

    // ---- Sign-in and account operations ----
    QuorvelRequest* login(const QString& user, const QString& password, const QString& touch);
    QuorvelRequest* createAccount(const QString& firstName, const QString& lastName,
                                  const QString& userName, const QString& password,
                                  const QString& email, const QString& signupLocation);
    QuorvelRequest* verifyUsername(const QString& userName);
    QuorvelRequest* checkDeviceTaken(QString url);
    QuorvelRequest* popMessage(QString url);
    // Null when the file cannot be opened; no request is made then.
    QuorvelRequest* downloadUpdate(const QString& url, const QString& savePath);
    // Null for an empty id.
    QuorvelRequest* getAvatar(const QString& documentId);
    QuorvelRequest* queryUserDB(const QString& query);
    // Root of the web site ("https://host/"): registration and user-name check.
    // Ends in "/".
    QString webSiteRoot() const;

    // ---- Drive information and configuration documents ----
    QuorvelRequest* getDriveInfo(const QString& driveId, const QString& driveName,
                                 const QString& folderPath);
    QuorvelRequest* listDrives();
    QuorvelRequest* sendGetRequest(const QString& action, QString url, const QString& tagValue);
    QuorvelRequest* sendGetRequestWithTags(const QString& action, QString url,
                                           const QString& tag0, const QString& tag1,
                                           const QString& tag2);

    // Readings of a server's error answer: the short error text and the SOAP
    // fault number (-1 when the answer is no single fault).
    static QString getSOAPError(const QByteArray& body);
    static int getSOAPErrorCode(const QByteArray& body);
    // The error text of a request whose answer came but could not be read
    // whole: no cause (connection, lock, credentials) is known for it.
    static QString unreadableAnswerText() { return QStringLiteral("Unreadable answer"); }

    // Which network errors stand for which HTTP refusals: a 403 is an access
    // refusal for that request, a 401 that survived our credentials means the
    // credentials themselves are refused.
    static bool isAccessDenied(QNetworkReply::NetworkError code);
    static bool isCredentialsRefused(QNetworkReply::NetworkError code);
    // Whether a reply's host is the internal test server that the build's
    // marker names; certificate errors are waved through for it alone.
    static bool isTestHost(const QString& replyHost, const QString& marker);

public slots:
    // Long-poll change channel.
    // Opens or re-opens the channel; an empty id means the stored one.
    QuorvelRequest* createPorts(const QString& driveId = QString(),
                                const QString& libraryDriveId = QString(),
                                const QString& userId = QString());
    void onCheckQuorvelChangesCounter();
    void slotReadyReadUpdate();
    // Folder operations: the answer of a folder tree, parsed.
    void handleThreadedFolderXMLResponse(CloudFolder* folder, bool vexloFolder,
                                         bool SelectFolder);

signals:
    void uploadProgress(qint64 done, qint64 total);
    void uploadDropProgress(qint64 done, qint64 total);
    void downloadProgress(qint64 done, qint64 total);
    void downloadUpdateProgress(qint64 done, qint64 total);
    void reCheckHotsyncFolders();

    void internetConnectionDown();
    // The change channel failed and a new port is listening now: changes
    // made before it was registered may never be announced, so whoever
    // follows the channel looks at the cloud again.
    void changeChannelReopened();
    void authenticateError();
    void favoriteAuthenticationFailure(QString favoriteId, QString errorCode);

    void touchedLoginSuccess();
    // A renewal sign-in that the service did not accept.
    void touchedLoginFailed(bool internetConnectionLost, QString errorCode, bool sslError);
    void loginFailed(bool internetConnectionLost, QString errorCode, bool sslError);
    void folderXMLFailed(bool internetConnectionLost);
    void vexloFolderNotFound();
    void folderListFailed(bool internetConnectionLost, bool driveWriteLocked,
                          bool authenticationFailure);
    void folderCreateFailed(bool internetConnectionLost, bool alreadyExists);
    void uploadFailed(bool internetConnectionLost, bool driveWriteLocked,
                      bool authenticationFailure, QString errorCode);
    void fileCreateFailed(bool internetConnectionLost, bool driveWriteLocked);
    void driveInfoFailed(bool internetConnectionLost, QString first, QString second);
    void getFailed(bool internetConnectionLost, bool sslError);
    void renameFailed(bool internetConnectionLost);
    void downloadFailed(bool internetConnectionLost, bool other);
    void pathRemoveFailed(bool internetConnectionLost, bool driveWriteLocked, bool notFound);
    void downloadUpdateFailed(bool internetConnectionLost, bool other);
    // The favourites list answers name the request that asked: several
    // windows ask for the list on one client, and each takes only its own.
    void favoriteListFailed(bool internetConnectionLost, bool other, bool authenticationFailure,
                            QuorvelRequest* request);
    void favoriteItemsFailed(bool internetConnectionLost, bool other, bool authenticationFailure,
                             bool notFound);
    void favoritePasswordChangedFailed(QString favoriteId, bool internetConnectionLost,
                                       QString errorCode);
    void getConfigXmlFailed();
    void fileSaveFailed(QString errorCode);
    void createAccountFailed(bool internetConnectionLost, bool userNameOccupied,
                             bool emailNotUnique);
    void veriFyUsernameFailed(bool internetConnectionLost, bool userNameTaken);
    void verifyUsernameSuccess();
    void followWebshareFailed(bool internetConnectionLost, bool notFound,
                              bool authenticationFailure, bool alreadyFollowed);
    void unFollowWebshareFailed(bool internetConnectionLost);
    void createWebshareFailed(bool internetConnectionLost, QString errorCode);
    void loadWebsharesFailed(bool internetConnectionLost, QString errorCode);
    void checkDeviceNameFailed();
    void webshareInviteFailed(bool internetConnectionLost, QString errorCode);
    void queryUserDBFailed(bool internetConnectionLost, QString search, QString errorCode);
    void getAvatarFailed();

    // Change channel: the receiver owns the object.
    void remoteFileChanged(CloudFileInfo* info);
    void remoteFolderChanged(CloudFolder* folder);

    void fileCreated();

    // ---- Documents, uploads and downloads ----
    void documentRenamed(QString folderId, QString documentId);
    void itemStreams(QuorvelRequest* request);
    void fileDownloaded(QString path);
    void uploadComplete(CloudFileInfo* file);
    void fileUploaded(QString path, CloudFileInfo* info, bool dropUpload);
    void fileUploadedToFavorite(QString path, CloudFileInfo* info, QString favId,
                                QString folderId);

    // ---- Sharing and following ----
    void createWebshareSuccess(QDomElement elem);
    void loadWebsharesSuccess(QDomElement elem);
    void unFollowWebshareSuccess(QString favoriteId);
    void followWebshareSuccess(QDomElement elem);
    void webshareInviteSuccess(QDomElement elem);
    void getFavoritesRequestLoaded(QDomElement elem, int totalResults, int startIndex,
                                   int itemsPerPage);
    void loadedFavorites(QDomElement elem, QuorvelRequest* request);
    void loadedFavorites(CloudFavoriteFolder* folder, QuorvelRequest* request);
    void favoritePasswordChanged(QString favoriteId);
    void sendWebShareInvites(WebShareInviteType invites);
    void getRequestLoaded(QByteArray body);
    void deviceXmlLoaded(QByteArray body);
    void deletedFromLifeStream();

    // ---- Folder operations ----
    void foldersXML(CloudFolder* folder);
    void selectFolderXML(CloudFolder* folder);
    void folderVexloExists(CloudFolder* folder);
    void folderList(QDomElement element, SnapshotEntry* parent, int totalResult, int startIndex,
                    int itemsPerPage, QString folderId);
    void folderList(CloudFolder* folder, int totalResult, int startIndex, int itemsPerPage,
                    QString folderId);
    void folderFolderList(QDomElement element, SnapshotEntry* parent, QString folderId);
    void folderFolderList(CloudFolder* folder, QString folderId);
    void folderCreated(CloudFolder* folder);
    void folderRenamed(QString folderId);
    void pathRemoveSuccess(QString tag);

    // ---- Sign-in and account operations ----
    void connectStatus(int status);
    void createAccountSuccess();
    void deviceListToCheck(QDomElement element);
    void popAlertMessageRecieved(QString message);
    void updateFileDownloaded(QString path);
    void getAvatar(QByteArray picture);
    void queryUserDBSuccess(QDomElement elem, QString query);

    // ---- Drive information and configuration documents ----
    void driveInfoUpdated(QString driveName, QString folderPath);
    void getConfigXmlRequestLoaded(QByteArray body, QString url);
    void getAllConfigXmlRequestLoaded(QByteArray body, QString url, QString removeFolder);
    void checkConfigForRemove(QByteArray body, QString url, QString cPath, QString id);
    void folderDeviceList(CloudFolder* folder, int totalResult, int startIndex, int itemsPerPage);
    void failedDeviceList();

private slots:
    void uploadSlotProgress(qint64 done, qint64 total);
    void uploadSlotDropProgress(qint64 done, qint64 total);
    void downloadSlotProgress(qint64 done, qint64 total);
    void downloadUpdateSlotProgress(qint64 done, qint64 total);

    void authenticate(QNetworkReply* reply, QAuthenticator* authenticator);
    void authenticateProxy(const QNetworkProxy& proxy, QAuthenticator* authenticator);
    void reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void slotError(QNetworkReply::NetworkError code);
    void finished(QNetworkReply* reply);
    void onRemoteWatcherTimeout();

private:
    // GET of a URL as the given action, registered in requests.
    QuorvelRequest* getAs(const QString& action, QString url);

    void setCommonHeaders(QNetworkRequest& request) const;
    // Puts a new request on its list; a request destroyed while listed
    // leaves the list with it, so no walk ever meets a freed request.
    void registerRequest(QuorvelRequest* request, bool listener = false);
    // Ends and frees every request still waiting for an answer.
    void abortPendingRequests();
    bool isCredentialHost(const QUrl& url) const;
    QuorvelRequest* getStoredRequest(QNetworkReply* reply);
    void dispatchAnswer(QNetworkReply* reply, QuorvelRequest* request);
    void handleErrorOnRequest(QNetworkReply* reply, QuorvelRequest* request);
    // Tells the request's callers of its failure, by request type.
    void reportFailure(QuorvelRequest* request, bool lost, bool driveWriteLocked, bool sslFailure,
                       bool authenticationFailure, const QString& errorText, int faultNumber);
    // The answer's body through the guarded parse. An answer the client
    // cannot read whole fails its request as an error answer with no known
    // cause does (false): it is never read as an empty one.
    bool readAnswer(QNetworkReply* reply, QuorvelRequest* request, GuardedXml::Kind kind,
                    QDomDocument* document);
    bool readAnswer(const QByteArray& body, QuorvelRequest* request, GuardedXml::Kind kind,
                    QDomDocument* document);
    void reportUnreadableAnswer(QuorvelRequest* request, const QString& why);
    void handleAccessDenied(QNetworkReply* reply, QuorvelRequest* request,
                            const QString& errorText, bool& driveWriteLocked,
                            bool& authenticationFailure);
    void restartPortsAfterError(QuorvelRequest* request, bool internetConnectionLost);
    void resetErrorCountersAfterAnswer(int requestType);

    QuorvelRequest* sendShareRequest(const QString& action, QNetworkReply* reply,
                                     const QString& tag, bool favorite);
    // Base URL of a followed share's resources: ".../favorites/<id>/".
    QString favoriteUrl(const QString& favoriteId) const;
    QuorvelRequest* registerFavoriteRequest(const QString& action, QNetworkReply* reply,
                                            const QStringList& tagParts);
    // The body of an upload, checked to be readable; null when it is not.
    ThrottledDevice* openUploadDevice(const QString& localPath, const QString& fileName);
    void completeUpload(const QDomDocument& document, QuorvelRequest* request);

    // Answer handlers of the operations, by action.
    void handleLoginResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handlePopMessageResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleGetFolderXMLResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleQueryFolderResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleFolderFolderListResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleNewFolderResponse(QNetworkReply* reply, QuorvelRequest* request);
    // Emits folderCreated; a folder no cache holds is freed afterwards unless
    // a receiver took it.
    void reportCreatedFolder(CloudFolder* folder, bool filed);
    void handleUploadResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleUploadToFavoriteResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleGetDriveInfoResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleModifyFolderResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleRenameDocumentResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleDeleteResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleGetStreamsResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleCreatePortsResponse(QNetworkReply* reply, QuorvelRequest* request);
    // The service ended a poll without changes ("error"): the port is polled again.
    void afterPortEndedPoll(const QString& uri, const QString& drive, const QString& libraryDrive);
    void handleSendPortURIResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleDownloadUpdateResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleGetFavoritesResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleGetFavItemResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleUpdateFavoritePasswordResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleGetConfigXmlResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleGetAllConfigXmlResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleGetFolderDeviceListResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleLifeStreamResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleCreateAccountResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleFollowWebshareResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleUnFollowWebshareResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleCreateWebshareResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleWebshareListResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleCheckDeviceName(QNetworkReply* reply, QuorvelRequest* request);
    void handleWebshareInviteResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleQueryUserDBResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleGetAvatarResponse(QNetworkReply* reply, QuorvelRequest* request);

    QNetworkAccessManager* networkAccessManager = nullptr;
    QString userName;
    QString passwordDigest;
    QString userId = QStringLiteral("-1");
    QList<QuorvelRequest*> requests;
    QList<QuorvelRequest*> listenerRequests;
    QNetworkReply* updateReply = nullptr;
    QFile updateFile;
    // A write of the update failed (disk full, I/O error): the file is
    // incomplete and must not be reported as downloaded.
    bool updateWriteFailed = false;
    QTimer listenerTimer;
    QList<QSslCertificate> caCertificates;
    qint64 speedLimit = 20480000;
    bool speedUnlimited = false;
    QString host;
    QString driveId;
    QString libraryDriveId;
    QByteArray userAgent = QByteArrayLiteral("unknown");
    QString alertUrl;
    int timeOutErrorCounter = 0;
    int createPortsErrorCounter = 0;
    int sendPortUriErrorCounter = 0;
    int portsRetryMsecs = 15000;
    bool portsStopped = false;
    // Set by a failed listener request, cleared once a new port listens.
    bool portsBroken = false;
    // Since the last poll was sent; polls that the service ends sooner than
    // kQuickPortEndMs in a row kQuickPortEndsToReopen times give the port up.
    QElapsedTimer portPollClock;
    int quickPortEnds = 0;
    static const int kQuickPortEndMs = 1000;
    static const int kQuickPortEndsToReopen = 3;
    int quorvelchangeCounter = 0;
    QString appFolderPath;
    bool sslError = false;
    QUrl webSite;
    QuorvelRequest* answering = nullptr;
    bool answeringLost = false;
    bool answeringCut = false;
    // The folder just reported by folderCreated that no cache holds.
    CloudFolder* unfiledCreated = nullptr;
};

#endif // QUORVELUNTHREADED_H
