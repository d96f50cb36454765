/*
 * Declares the client that turns operations of the service into HTTP requests and reports their
 * results as signals. Host, credentials and ids are session state shared by the requests, so they
 * must be set before the first operation that needs them. A reply is matched to its QuorvelRequest
 * and then goes either to the handler of its action or to the error path, which ends in one of the
 * failure signals. Ordinary and listener requests are kept in separate lists.
 */
#ifndef QUORVELUNTHREADED_H
#define QUORVELUNTHREADED_H

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QTimer>

// These types appear below only as pointers or references, so a declaration is enough.
// QNetworkReply needs its full header because of the nested NetworkError enum.
class QAuthenticator;
class QNetworkAccessManager;
class QNetworkProxy;
class QNetworkRequest;
class QuorvelRequest;
class ThrottledDevice;

// Client of the service's API. One instance per thread that talks to the
// service (the window's and the sync engine's); each is touched only by the
// thread that created it and takes no lock. Every operation registers a
// QuorvelRequest and returns it; answers come back through finished(), which
// hands them to the handler of the request's action, and failures through
// handleErrorOnRequest().
class QuorvelUnthreaded : public QObject
{
    Q_OBJECT

public:
    // The Content-Type header and the separators in the body must carry the same boundary, or the
    // server cannot split the parts. It is public so that code building a body can use it.
    static const QByteArray multipartBoundary;

    // Takes no parent, so no QObject parent deletes the client; whoever creates it must do so.
    QuorvelUnthreaded();
    ~QuorvelUnthreaded() override;

    // Session state; each setter only stores its argument.
    void setUserAgent(const QString& userAgent);
    void setHost(const QString& host);
    void setDriveId(const QString& driveId);
    void setLibraryDriveId(const QString& libraryDriveId);
    void setUserId(const QString& userId);
    // Expects the digest of the password, not its clear text.
    void setCredentials(const QString& userName, const QString& passwordDigest);
    // Stored in alertUrl; there is no field with the setter's name.
    void setPopMessageUrl(const QString& url);
    void setAppFolderPath(const QString& path);
    void setPortsStopped(bool stopped);
    // Host of the service's web site (registration, alert text, reachability);
    // the only host besides the API's own that is given the credentials.
    void setWebSiteHost(const QString& host);

    QString getHost() const;
    QString getUserName() const;
    QString getUserId() const;
    QByteArray getUserAgent() const;
    qint64 getSpeedLimit() const;
    bool isSpeedUnlimited() const;
    bool hasSslError() const;
    int getTimeOutErrorCounter() const;
    // Returns a reference to a list, not a copy. Take a copy before a loop whose body may start,
    // finish or abort requests, because a change to the list invalidates iterators.
    const QList<QuorvelRequest*>& getRequests() const;
    const QList<QuorvelRequest*>& getListenerRequests() const;

    // In Qt a reply is a child of its manager, so deleting a manager deletes its replies too. No
    // reply pointer taken from the old manager may be used after that.
    void resetNetworkAccessManager();
    void logOut();
    void abortRequest(QuorvelRequest* request);
    void clearListenerRequests();
    void setSpeedLimit(qint64 kiloBytesPerSecond, bool unlimited, bool useDefault);
    void incrementTimeOutErrorCounter();
    int incrementQuorvelChangeCounter();
    int getQuorvelChangeCounter() const;
    QList<QSslCertificate> getSslConfigList();
    // Takes and returns a non-const reference, so the caller's own array can be changed; pass a
    // copy if the raw answer is still needed.
    static QByteArray& unwrapServerMessage(QByteArray& message);
    void removeUpdateFile();

    // Request builders. Only soapRequest registers a request.
    QNetworkReply* httpGet(QString& url);
    QNetworkReply* httpPost(const QString& url, const QByteArray& body, int kind);
    QNetworkReply* httpPut(const QString& url, const QByteArray& body);
    QNetworkReply* httpDelete(const QString& url);
    // Qt reads the body while it sends, so the device must stay open and alive until the reply has
    // finished.
    QNetworkReply* httpPostMultipart(const QString& url, ThrottledDevice* body,
                                     const QMap<QByteArray, QByteArray>& extraHeaders);
    QNetworkReply* httpPostMultipartFile(const QString& url, ThrottledDevice* body);
    QuorvelRequest* soapRequest(const QString& action, const QString& body);
    static QString soapEnvelope(const QString& body);

    // Plain GET of any URL; the answer is getRequestLoaded(body).
    QuorvelRequest* get(QString url);

    // Readings of a server's error answer: the short error text and the SOAP
    // fault number (-1 when the answer is no single fault).
    static QString getSOAPError(const QByteArray& body);
    static int getSOAPErrorCode(const QByteArray& body);

    // Which network errors stand for which HTTP refusals: a 403 is an access
    // refusal for that request, a 401 that survived our credentials means the
    // credentials themselves are refused.
    static bool isAccessDenied(QNetworkReply::NetworkError code);
    // Qt reports a 401 as AuthenticationRequiredError and a 403 as ContentAccessDenied. Keep the
    // two apart: the first concerns the whole session, the second a single request.
    static bool isCredentialsRefused(QNetworkReply::NetworkError code);

public slots:
    // Long-poll change channel.
    void createPorts();
    // The three ids are plain strings, so swapped arguments still compile; keep the order drive,
    // library drive, user.
    void createPorts(const QString& driveId, const QString& libraryDriveId, const QString& userId);
    void onCheckQuorvelChangesCounter();
    // readyRead() carries no argument, so the reply and the target file have to be found in
    // updateReply and updateFile.
    void slotReadyReadUpdate();

signals:
    // The signals carry values only, no pointers to replies or requests, so a queued connection to
    // another thread can copy the arguments safely past the life of the request.
    void uploadProgress(qint64 done, qint64 total);
    void uploadDropProgress(qint64 done, qint64 total);
    void downloadProgress(qint64 done, qint64 total);
    void downloadUpdateProgress(qint64 done, qint64 total);
    void reCheckHotsyncFolders();

    void internetConnectionDown();
    void authenticateError();
    void favoriteAuthenticationFailure(QString favoriteId, QString errorCode);

    void touchedLoginSuccess();
    // A renewal sign-in that the service did not accept.
    void touchedLoginFailed(bool internetConnectionLost, QString errorCode, bool sslError);
    void loginFailed(bool internetConnectionLost, QString errorCode, bool sslError);
    void folderXMLFailed(bool internetConnectionLost);
    void vexloFolderNotFound();
    // The flags are told apart by position alone, and the positions differ between signals: the
    // second bool is driveWriteLocked here, sslError in getFailed and other in downloadFailed.
    // Check the order at both the emit and the slot.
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
    void favoriteListFailed(bool internetConnectionLost, bool other, bool authenticationFailure);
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

    void fileCreated();
    void getRequestLoaded(QByteArray body);
    void deviceXmlLoaded(QByteArray body);
    void deletedFromLifeStream();

private slots:
    // These four slots have the shape of QNetworkReply's progress signals. Qt gives a total of -1
    // when the size is unknown, so test it before working out a percentage.
    void uploadSlotProgress(qint64 done, qint64 total);
    void uploadSlotDropProgress(qint64 done, qint64 total);
    void downloadSlotProgress(qint64 done, qint64 total);
    void downloadUpdateSlotProgress(qint64 done, qint64 total);

    // Qt asks here after a 401, before it fails the reply. The authenticator must be filled before
    // the slot returns, so a queued connection cannot work. Left unfilled, the reply ends with
    // AuthenticationRequiredError; if the server rejects the credentials, Qt asks again.
    void authenticate(QNetworkReply* reply, QAuthenticator* authenticator);
    // The counterpart for a proxy that answers 407; the same rule about filling the authenticator
    // in time applies.
    void authenticateProxy(const QNetworkProxy& proxy, QAuthenticator* authenticator);
    // Unless ignoreSslErrors() is called on the reply before this returns, Qt fails the
    // connection.
    void reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    // Receives the code but not the reply. Qt emits finished() after an error, and that slot does
    // get the reply, so handling per request belongs there.
    void slotError(QNetworkReply::NetworkError code);
    // A reply must not be deleted directly inside this slot; Qt requires deleteLater().
    void finished(QNetworkReply* reply);
    void onRemoteWatcherTimeout();

private:
    void setCommonHeaders(QNetworkRequest& request) const;
    // get() accepts any URL, so the target has to be checked before credentials are handed over.
    // Without the check, a foreign server answering 401 would receive them.
    bool isCredentialHost(const QUrl& url) const;
    // A reply from a bare builder such as httpPut() has no request to be found unless the caller
    // registered one.
    QuorvelRequest* getStoredRequest(QNetworkReply* reply);
    // The answer handlers share one signature, reply and request, so a new action needs a handler
    // of that form and its selection by action.
    void dispatchAnswer(QNetworkReply* reply, QuorvelRequest* request);
    void handleErrorOnRequest(QNetworkReply* reply, QuorvelRequest* request);
    // The two bool references pass the reason for the refusal back to the caller, for signals such
    // as uploadFailed that carry both flags.
    void handleAccessDenied(QNetworkReply* reply, QuorvelRequest* request,
                            const QString& errorText, bool& driveWriteLocked,
                            bool& authenticationFailure);
    void restartPortsAfterError(QuorvelRequest* request, bool internetConnectionLost);
    void resetErrorCountersAfterAnswer(int requestType);

    // Answer handlers of the operations, by action.
    void handleLoginResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handlePopMessageResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleGetFolderXMLResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleQueryFolderResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleFolderFolderListResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleNewFolderResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleUploadResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleUploadToFavoriteResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleGetDriveInfoResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleModifyFolderResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleRenameDocumentResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleDeleteResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleGetStreamsResponse(QNetworkReply* reply, QuorvelRequest* request);
    void handleCreatePortsResponse(QNetworkReply* reply, QuorvelRequest* request);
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

    // Null until a manager is created; the request builders cannot work without one.
    QNetworkAccessManager* networkAccessManager = nullptr;
    QString userName;
    QString passwordDigest;
    // Before setUserId() this is "-1", not empty, so isEmpty() does not detect a missing user.
    QString userId = QStringLiteral("-1");
    // QList does not delete the objects behind its pointers; removing an entry frees nothing.
    QList<QuorvelRequest*> requests;
    QList<QuorvelRequest*> listenerRequests;
    QNetworkReply* updateReply = nullptr;
    QFile updateFile;
    // A QTimer can be started and stopped only in its own thread, so construct the client in the
    // thread that will use it.
    QTimer listenerTimer;
    QList<QSslCertificate> caCertificates;
    qint64 speedLimit = 20480000;
    bool speedUnlimited = false;
    QString host;
    QString driveId;
    QString libraryDriveId;
    // Kept as bytes because raw request headers take bytes; setUserAgent() receives a QString and
    // has to convert it.
    QByteArray userAgent = QByteArrayLiteral("unknown");
    QString alertUrl;
    // Timeouts, port creation and port URI sending are counted apart, so failures of one kind do
    // not use up the count of another.
    int timeOutErrorCounter = 0;
    int createPortsErrorCounter = 0;
    int sendPortUriErrorCounter = 0;
    bool portsStopped = false;
    int quorvelchangeCounter = 0;
    QString appFolderPath;
    // Tells a certificate problem from a lost connection, a difference that loginFailed and
    // getFailed pass on as separate flags.
    bool sslError = false;
    QString webSiteHost;
};

#endif // QUORVELUNTHREADED_H
