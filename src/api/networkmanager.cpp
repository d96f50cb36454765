/*
 * Runs the list of transfers over one shared access manager. A reply's end comes back queued to
 * the subclass's finished(), where takeRequest() matches it to its request; deliverFailure() or an
 * abort takes a request off the list, ends its reply and schedules its deletion. The settings are
 * read and written under a mutex, but the list has no lock, so the bulk operations first move
 * themselves onto the owning thread.
 */
#include "api/networkmanager.h"

#include "api/multipartpost.h"
#include "api/quorvelrequest.h"
#include "api/throttleddevice.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include "foundation/utils/guardedxml.h"

#include <QDomDocument>
#include <QMetaObject>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

NetworkManager::NetworkManager(QObject* parent)
    : QObject(parent)
{
    resetNetworkAccessManager();
}

NetworkManager::~NetworkManager()
{
    // Created without a parent, so nothing else would free it.
    delete accessManager;
}

// ---- Settings ------------------------------------------------------------------

void NetworkManager::setHost(const QString& url)
{
    QMutexLocker locker(&settingsMutex);
    host_ = url;
}

void NetworkManager::setUserAgent(const QString& text)
{
    QMutexLocker locker(&settingsMutex);
    userAgent_ = text.toUtf8();
}

void NetworkManager::setCredentials(const QString& newUser, const QString& newPassword)
{
    QMutexLocker locker(&settingsMutex);
    user = newUser;
    password = newPassword;
}

void NetworkManager::setSpeedLimit(qint64 limit, bool unlimited, bool useDefault)
{
    QMutexLocker locker(&settingsMutex);
    // Kept in bytes: a limit of 100 gives 102400, and useDefault ignores the limit and gives
    // 256000. The number is stored even when unlimited is set, so readers must ask isUnlimited()
    // as well.
    speedLimit_ = useDefault ? qint64(1024) * 250 : qint64(1024) * limit;
    unlimited_ = unlimited;
}

QString NetworkManager::host() const
{
    QMutexLocker locker(&settingsMutex);
    return host_;
}

QByteArray NetworkManager::userAgent() const
{
    QMutexLocker locker(&settingsMutex);
    return userAgent_;
}

qint64 NetworkManager::speedLimit() const
{
    QMutexLocker locker(&settingsMutex);
    return speedLimit_;
}

bool NetworkManager::isUnlimited() const
{
    QMutexLocker locker(&settingsMutex);
    return unlimited_;
}

// The caller gets a copy of the list, so it can iterate while requests come and go, but the copy
// does not keep the requests alive.
QList<QuorvelRequest*> NetworkManager::requests() const
{
    return runningRequests;
}

int NetworkManager::requestCount() const
{
    return runningRequests.size();
}

// ---- Threads -------------------------------------------------------------------

bool NetworkManager::carriedToOwnThread(const char* method)
{
    if (QThread::currentThread() == thread())
        return false;
    // The method is looked up by name at run time, so it must be a slot without arguments; a
    // misspelt name still compiles. When the queued call arrives, the thread check above returns
    // false and the method does its work.
    QMetaObject::invokeMethod(this, method, Qt::QueuedConnection);
    return true;
}

// ---- The list of transfers -----------------------------------------------------

void NetworkManager::listRequest(QuorvelRequest* request)
{
    // Listing a request again changes nothing, so it keeps its place in the order.
    if (!request || runningRequests.contains(request))
        return;
    runningRequests.append(request);
    // A holder that deletes its request takes it off the list.
    connect(request, &QObject::destroyed, this, &NetworkManager::forgetRequest, Qt::UniqueConnection);
}

void NetworkManager::forgetRequest(QObject* gone)
{
    // Only the address is compared: the object is half gone by now.
    runningRequests.erase(std::remove_if(runningRequests.begin(), runningRequests.end(),
                                         [gone](QuorvelRequest* r) { return static_cast<QObject*>(r) == gone; }),
                          runningRequests.end());
}

void NetworkManager::unlistRequest(QuorvelRequest* request)
{
    runningRequests.removeAll(request);
}

bool NetworkManager::isListed(QuorvelRequest* request) const
{
    return runningRequests.contains(request);
}

QuorvelRequest* NetworkManager::takeRequest(QNetworkReply* reply)
{
    // A paused request whose reply was cleared holds null and cannot match a real reply. Removing
    // inside the loop is fine because the loop ends there.
    for (int i = 0; i < runningRequests.size(); ++i) {
        if (runningRequests.at(i)->hasReply(reply))
            return runningRequests.takeAt(i);
    }
    return nullptr;
}

// ---- Bulk operations -----------------------------------------------------------

void NetworkManager::abortRequest(QuorvelRequest* request)
{
    if (!request)
        return;
    if (QThread::currentThread() != thread()) {
        // Carried guarded: the request may be freed before the call arrives
        // (its holder let it go, or its outcome came first).
        const QPointer<QuorvelRequest> guarded(request);
        // On arrival the inner call passes the thread check and does the abort. The manager is the
        // context object, so the call is dropped if the manager is destroyed first.
        QMetaObject::invokeMethod(this, [this, guarded]() {
            if (guarded)
                abortRequest(guarded.data());
        }, Qt::QueuedConnection);
        return;
    }
    // Off the list before the abort, because aborting a reply makes it finish at once; the
    // finished() queued by that then finds no request to act on.
    runningRequests.removeAll(request);
    request->abortRequest();
    request->deleteLater();
}

void NetworkManager::abortAllRequests()
{
    if (carriedToOwnThread("abortAllRequests"))
        return;
    // Takes the first entry each time instead of iterating, so a change to the list during an
    // abort cannot invalidate an iterator.
    while (!runningRequests.isEmpty()) {
        QuorvelRequest* request = runningRequests.takeFirst();
        request->abortRequest();
        request->deleteLater();
    }
}

void NetworkManager::pauseAllRequests()
{
    if (carriedToOwnThread("pauseAllRequests"))
        return;
    // pauseRequest() belongs to the subclass and may change the list, so the loop walks a copy.
    const QList<QuorvelRequest*> copy = runningRequests;
    for (QuorvelRequest* request : copy)
        pauseRequest(request);
}

void NetworkManager::resumeRequests()
{
    if (carriedToOwnThread("resumeRequests"))
        return;
    if (runningRequests.isEmpty()) {
        emit resumeComplete();
        return;
    }
    // Only the first listed transfer is resumed here; resumeComplete is emitted by this method
    // only when the list is empty.
    resumeRequest(runningRequests.first());
}

void NetworkManager::resetSession()
{
    if (carriedToOwnThread("resetSession"))
        return;
    // Must come before the access manager is replaced: that step clears the list without aborting
    // or freeing what is on it.
    abortAllRequests();
    {
        QMutexLocker locker(&settingsMutex);
        user = QStringLiteral("/");
        password = QStringLiteral("/");
    }
    runningRequests.clear();
    // A new access manager also drops the credentials and open connections that Qt caches in the
    // old one.
    resetNetworkAccessManager();
}

void NetworkManager::handleErrorOnRequest(QuorvelRequest*, QNetworkReply*)
{
}

void NetworkManager::deliverFailure(QuorvelRequest* request, bool internetConnectionLost,
                                    bool driveWriteLocked, bool authenticationFailure,
                                    const QString& errorCode)
{
    // The request is unlisted and its reply ended before failed is emitted, so a receiver that
    // inspects the list or starts a new transfer no longer meets it.
    runningRequests.removeAll(request);
    request->abortRequest();
    // abortRequest() returns early on a request already aborted, so the reply pointer is cleared
    // here in either case.
    request->clearReply();
    request->sendFailed(internetConnectionLost, driveWriteLocked, authenticationFailure, errorCode);
    // The outcome is delivered: the request is ours to free.
    request->deleteLater();
}

// ---- The access manager --------------------------------------------------------

void NetworkManager::resetNetworkAccessManager()
{
    qDebug() << "UploadManager::resetNetworkAccessManager()";
    runningRequests.clear();
    if (accessManager)
        accessManager->deleteLater();
    // Belongs to the thread that runs this, which is why resetSession() carries itself to the
    // owning thread first.
    accessManager = new QNetworkAccessManager();
    // Not queued: Qt reads the authenticator as soon as the signal returns, so it must be filled
    // in during the emission.
    connect(accessManager, &QNetworkAccessManager::authenticationRequired, this,
            &NetworkManager::authenticate);
    // Queued, so a request may be aborted or paused before its finished() runs. The virtual slot
    // resolves at call time, so the subclass's version is reached although the first connection is
    // made in the base constructor.
    connect(accessManager, &QNetworkAccessManager::finished, this, &NetworkManager::finished,
            Qt::QueuedConnection);
    connect(accessManager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &NetworkManager::authenticateProxy, Qt::QueuedConnection);
    connect(accessManager, &QNetworkAccessManager::sslErrors, this,
            &NetworkManager::reportSslErrors, Qt::QueuedConnection);
}

void NetworkManager::authenticate(QNetworkReply*, QAuthenticator* authenticator)
{
    if (!authenticator)
        return;
    QMutexLocker locker(&settingsMutex);
    authenticator->setUser(user);
    authenticator->setPassword(password);
}

void NetworkManager::authenticateProxy(const QNetworkProxy&, QAuthenticator*)
{
    qDebug() << "authenticateProxy";
}

// Only logs. The errors are not ignored here, so Qt's default of failing the request stays in
// place.
void NetworkManager::reportSslErrors(QNetworkReply*, const QList<QSslError>&)
{
    qDebug() << "reportSslErrors";
}

void NetworkManager::slotError(QNetworkReply::NetworkError)
{
    qDebug() << "Sloterror";
}

// ---- Request builders ----------------------------------------------------------

void NetworkManager::setCommonHeaders(QNetworkRequest& request) const
{
    request.setRawHeader("User-Agent", userAgent());
    request.setRawHeader("X-Client-Id", Utility::xClientId.toUtf8());
}

QNetworkReply* NetworkManager::httpGet(const QString& url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    setCommonHeaders(request);
    return accessManager->get(request);
}

// The body goes in as it is, so the caller must pass well-formed XML with its text values already
// escaped.
QString NetworkManager::soapEnvelope(const QString& body)
{
    return QStringLiteral("<SOAP-ENV:Envelope"
                          " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                          " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                          "<SOAP-ENV:Body>")
           + body + QStringLiteral("</SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

QNetworkReply* NetworkManager::soapRequest(const QString& action, const QString& body)
{
    QNetworkRequest request(QUrl(host(), QUrl::TolerantMode));
    setCommonHeaders(request);
    // These two actions are announced as queryFolder: checkDeviceName is sent with soapaction
    // queryFolder, whereas login is sent as login.
    const bool asQuery = action == QLatin1String("getFolderDeviceList")
                         || action == QLatin1String("checkDeviceName");
    request.setRawHeader("soapaction", asQuery ? QByteArray("queryFolder") : action.toUtf8());
    request.setRawHeader("Content-Type", "text/xml; charset=utf-8");
    return accessManager->post(request, soapEnvelope(body).toUtf8());
}

QNetworkReply* NetworkManager::httpPostMultipart(const QString& url, ThrottledDevice* device,
                                                 const QMap<QByteArray, QByteArray>& extraHeaders)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    setCommonHeaders(request);
    return MultipartPost::send(*accessManager, request, device, extraHeaders);
}

QNetworkReply* NetworkManager::httpPostMultipartFile(const QString& url, ThrottledDevice* device)
{
    return httpPostMultipart(url, device, QMap<QByteArray, QByteArray>());
}

// ---- Answers -------------------------------------------------------------------

int NetworkManager::httpStatus(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply that got no HTTP answer, such as a refused connection, has no status attribute and
    // gives 0.
    return status.isValid() ? status.toInt() : 0;
}

QString NetworkManager::getSOAPError(QNetworkReply* reply)
{
    const QByteArray body = reply->readAll();
    QDomDocument document;
    if (GuardedXml::parse(body, GuardedXml::Kind::Answer, &document)) {
        const QDomNodeList errors = document.documentElement().elementsByTagName(QStringLiteral("error"));
        // With no error element, or with several, the raw text is returned instead.
        if (errors.size() == 1) {
            const QDomElement error = errors.at(0).toElement();
            qDebug() << "TEXT" << error.text();
            // Passing through a number normalises the code: "007" becomes "7", and a missing or
            // non-numeric code becomes "0".
            return QString::number(error.attribute(QStringLiteral("code")).toInt());
        }
    }
    // The text ends at the first NUL byte, so "abc", NUL, "def" gives "abc".
    const int nul = body.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? body : body.left(nul));
}
