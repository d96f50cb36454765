#ifndef NETWORKMANAGER_H
#define NETWORKMANAGER_H

#include <QAuthenticator>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>
#include <QString>

class CloudFileInfo;
class QNetworkAccessManager;
class QNetworkRequest;
class QuorvelRequest;
class ThrottledDevice;

// The base of the two transfer services, UploadManager and DownloadManager:
// one network access manager, the list of transfers that are running or
// paused, the settings of the signed-in period, the request builders with
// the client's standard headers, and bulk pause, resume and abort.
//
// Threads. A manager lives on the thread that first asked for it (the sync
// thread) and carries no lock over its list: everything that touches the
// list or the access manager runs there. pauseAllRequests(),
// resumeRequests(), abortAllRequests(), abortRequest() and resetSession()
// may be called from any thread: from elsewhere they are carried onto the
// owning thread (queued) and return at once; a request freed before its
// abort arrives is left alone. The settings setters may be
// called from any thread; the settings have a small lock of their own.
//
// Request ownership (every transfer request, and the API client's requests
// alike):
// - The service that issued a request (this manager, or the API client)
//   owns it until its outcome is delivered: exactly one of uploadComplete,
//   success or failed. Right after emitting it, the service hands the
//   request to deleteLater(). It also deletes it when the start fails
//   (createNewRequest returns null) and when it aborts it (abortRequest,
//   abortAllRequests, resetSession).
// - Whoever keeps the pointer (a sync request, a test) keeps it in a
//   QPointer<QuorvelRequest> and may use it only while that is not null.
//   Receivers of the outcome may read the request inside their slot (it is
//   deleted later, from the event loop), never after.
// - A holder that loses interest (for example in its destructor) calls
//   deleteLater() on it when the QPointer is not null: the service notices
//   the destruction, forgets the request and ends its transfer. Calling
//   deleteLater() twice, from the holder and from the service, is harmless.
// - Nobody ever calls `delete` on a request the service handed out.
class NetworkManager : public QObject
{
    Q_OBJECT

public:
    explicit NetworkManager(QObject* parent = nullptr);
    ~NetworkManager() override;

    // Settings of the signed-in period; the same values go to both managers.
    void setHost(const QString& url);
    void setUserAgent(const QString& text);
    void setCredentials(const QString& user, const QString& password);
    // limit is in kB/s; useDefault gives 250 kB/s.
    void setSpeedLimit(qint64 limit, bool unlimited, bool useDefault);

    QString host() const;
    QByteArray userAgent() const;
    qint64 speedLimit() const;
    bool isUnlimited() const;

    // Creates, registers and starts one transfer; the strings are given
    // their meaning by the subclass. Null when it could not start.
    virtual QuorvelRequest* createNewRequest(const QString& first, const QString& second,
                                             const QString& third, CloudFileInfo* info) = 0;
    virtual void pauseRequest(QuorvelRequest* request) = 0;
    virtual void resumeRequest(QuorvelRequest* request) = 0;

    // Transfers listed as running or paused, in the order they started.
    QList<QuorvelRequest*> requests() const;
    int requestCount() const;

    // The body wrapped in a SOAP 1.1 envelope.
    static QString soapEnvelope(const QString& body);

public slots:
    // Safe from any thread (see above).
    void abortRequest(QuorvelRequest* request);
    void abortAllRequests();
    void pauseAllRequests();
    void resumeRequests();
    void resetSession();

signals:
    void authenticateError(bool needsRelogin);
    void connectionLost();
    void connectionUp();
    void resumeComplete();

protected slots:
    virtual void finished(QNetworkReply* reply) = 0;

protected:
    virtual void handleErrorOnRequest(QuorvelRequest* request, QNetworkReply* reply);

    QNetworkReply* httpGet(const QString& url);
    QNetworkReply* soapRequest(const QString& action, const QString& body);
    QNetworkReply* httpPostMultipart(const QString& url, ThrottledDevice* device,
                                     const QMap<QByteArray, QByteArray>& extraHeaders);
    QNetworkReply* httpPostMultipartFile(const QString& url, ThrottledDevice* device);
    // The User-Agent and X-Client-Id headers every request of the client carries.
    void setCommonHeaders(QNetworkRequest& request) const;

    // The listed request whose reply this is, taken off the list; null for
    // a reply whose request was aborted, paused or deleted meanwhile.
    QuorvelRequest* takeRequest(QNetworkReply* reply);
    // Lists a request whose reply is in flight (or that waits paused);
    // a request deleted by its holder leaves the list by itself.
    void listRequest(QuorvelRequest* request);
    void unlistRequest(QuorvelRequest* request);
    bool isListed(QuorvelRequest* request) const;
    // The code of a single SOAP "error" element, else the body as text.
    // Reads the reply's body: call once per reply.
    QString getSOAPError(QNetworkReply* reply);
    // The HTTP status of a reply, 0 when none.
    static int httpStatus(QNetworkReply* reply);
    // Delivers a failure: the request is aborted, failed(...) emitted with
    // the flags, and the request handed to deleteLater().
    void deliverFailure(QuorvelRequest* request, bool internetConnectionLost,
                        bool driveWriteLocked, bool authenticationFailure,
                        const QString& errorCode);
    // True when the call came from another thread and was queued onto the
    // manager's own thread as `method`.
    bool carriedToOwnThread(const char* method);

    QNetworkAccessManager* accessManager = nullptr;

protected slots:
    void slotError(QNetworkReply::NetworkError code);

private slots:
    void authenticate(QNetworkReply* reply, QAuthenticator* authenticator);
    void authenticateProxy(const QNetworkProxy& proxy, QAuthenticator* authenticator);
    void reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void forgetRequest(QObject* gone);

private:
    void resetNetworkAccessManager();

    QList<QuorvelRequest*> runningRequests;
    QByteArray userAgent_;
    QString host_;
    QString user;
    QString password;
    qint64 speedLimit_ = 20480000;
    bool unlimited_ = true;
    mutable QMutex settingsMutex;
};

#endif // NETWORKMANAGER_H
