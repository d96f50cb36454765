/*
 * Sends HTTP and SOAP requests through one network access manager and tracks those awaiting an
 * answer, together with the session's host, credentials, speed limit and error state. A request is
 * built, given its reply and put on one of two lists, the ordinary one or the change channel's;
 * abort, sign-out and destruction work through those lists. Replacing the access manager ends
 * whatever is still listed but keeps the session settings. A certificate error noted by the TLS
 * slot changes how later SOAP requests are configured, and sign-in challenges are answered from
 * the stored credentials.
 */
#include "api/quorvelunthreaded.h"

#include "api/multipartpost.h"
#include "api/quorvelrequest.h"
#include "api/throttleddevice.h"
#include "foundation/utils/constants.h"
#include "foundation/utils/utility.h"
#include "foundation/utils/wholewrite.h"

#include <QAuthenticator>
#include <QDebug>
#include <QDomDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <algorithm>

namespace {

// Host name of the internal test servers, whose self-signed certificates are
// accepted. Empty in every ordinary build, and then it matches nothing.
const QString kTestHostMarker = QStringLiteral(QUORVEL_TEST_HOST_MARKER);

} // namespace


// Matches the marker as a whole name or as a parent domain. With the marker "test.lan", "test.lan"
// and "a.test.lan" match, while "mytest.lan" and "test.lan.org" do not.
bool QuorvelUnthreaded::isTestHost(const QString& replyHost, const QString& marker)
{
    // An empty marker has to be turned away here: the suffix compared below would shrink to ".",
    // which a host written with a trailing dot would match.
    if (marker.isEmpty() || replyHost.isEmpty())
        return false;
    // A host that only contains the marker somewhere (a look-alike domain)
    // is not the test server: the marker names the host or its domain.
    const QString hostName = replyHost.toLower();
    const QString markerName = marker.toLower();
    return hostName == markerName || hostName.endsWith(QLatin1Char('.') + markerName);
}

QuorvelUnthreaded::QuorvelUnthreaded()
    : QObject(nullptr),
      webSite(QV_WEB_ROOT)
{
    connect(&listenerTimer, &QTimer::timeout, this, &QuorvelUnthreaded::onRemoteWatcherTimeout,
            Qt::QueuedConnection);
    resetNetworkAccessManager();
    speedLimit = 20480000;
    setUserAgent(QStringLiteral("unknown"));
}

QuorvelUnthreaded::~QuorvelUnthreaded()
{
    // An update download that did not complete leaves no partial package.
    if (!updateFile.fileName().isEmpty())
        QFile::remove(updateFile.fileName());
    // Cut before the aborts below, so that nothing they make the manager emit calls back into a
    // client being destroyed.
    disconnect(networkAccessManager, nullptr, this, nullptr);
    // Freed now, not later: the client often goes after the event loop of
    // its thread ended (at the end of the program or of the sync thread),
    // where a deferred deletion never runs.
    QList<QuorvelRequest*> pending = requests;
    // The union of both lists holds a request once even if it is on both, as qDeleteAll() would
    // otherwise free it twice.
    for (QuorvelRequest* request : qAsConst(listenerRequests)) {
        if (!pending.contains(request))
            pending << request;
    }
    // Empties both lists and schedules deferred deletions, hence the copy taken before it.
    // Deleting the objects right after is fine, since a QObject's destructor drops its own pending
    // deletion event.
    abortPendingRequests();
    qDeleteAll(pending);
    // Goes last, because the manager is the parent of its replies and the requests may still refer
    // to them while they are torn down.
    delete networkAccessManager;
}

void QuorvelUnthreaded::setUserAgent(const QString& value) { userAgent = value.toUtf8(); }
// The value is used as a full URL: soapRequest() posts to it and isCredentialHost() parses the
// host name out of it. A bare "api.example.org" would parse as a path with no host, and the API
// would then not be recognised when it asks for credentials.
void QuorvelUnthreaded::setHost(const QString& value) { host = value; }
void QuorvelUnthreaded::setDriveId(const QString& value) { driveId = value; }
void QuorvelUnthreaded::setLibraryDriveId(const QString& value) { libraryDriveId = value; }
void QuorvelUnthreaded::setUserId(const QString& value) { userId = value; }

// Nothing is sent here. The pair is read when a server next challenges a request, in
// authenticate().
void QuorvelUnthreaded::setCredentials(const QString& user, const QString& digest)
{
    userName = user;
    passwordDigest = digest;
}

void QuorvelUnthreaded::setPopMessageUrl(const QString& url) { alertUrl = url; }
void QuorvelUnthreaded::setAppFolderPath(const QString& path) { appFolderPath = path; }
void QuorvelUnthreaded::setPortsStopped(bool stopped) { portsStopped = stopped; }
void QuorvelUnthreaded::setWebSiteHost(const QString& value)
{
    setWebSiteRoot(QStringLiteral("https://") + value + QLatin1Char('/'));
}

void QuorvelUnthreaded::setWebSiteRoot(const QString& root)
{
    webSite = QUrl(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

QString QuorvelUnthreaded::getHost() const { return host; }
QString QuorvelUnthreaded::getUserName() const { return userName; }
QString QuorvelUnthreaded::getUserId() const { return userId; }
QByteArray QuorvelUnthreaded::getUserAgent() const { return userAgent; }
qint64 QuorvelUnthreaded::getSpeedLimit() const { return speedLimit; }
bool QuorvelUnthreaded::isSpeedUnlimited() const { return speedUnlimited; }
bool QuorvelUnthreaded::hasSslError() const { return sslError; }
int QuorvelUnthreaded::getTimeOutErrorCounter() const { return timeOutErrorCounter; }
const QList<QuorvelRequest*>& QuorvelUnthreaded::getRequests() const { return requests; }

const QList<QuorvelRequest*>& QuorvelUnthreaded::getListenerRequests() const
{
    return listenerRequests;
}

void QuorvelUnthreaded::resetNetworkAccessManager()
{
    qDebug() << "QuorvelUnthreaded:resetNetworkAccessManager()";
    if (networkAccessManager) {
        // Disconnected before the aborts, so that replies ended by them are not reported to
        // finished() as answers.
        disconnect(networkAccessManager, nullptr, this, nullptr);
        abortPendingRequests();
        // Takes its replies with it; answers still queued for them find no
        // request.
        networkAccessManager->deleteLater();
    }
    networkAccessManager = new QNetworkAccessManager();
    // Connected directly, unlike the others: Qt reads the authenticator as soon as the signal
    // returns, so a queued slot would fill it in too late.
    connect(networkAccessManager, &QNetworkAccessManager::authenticationRequired, this,
            &QuorvelUnthreaded::authenticate);
    // Queued, so that an answer is handled from the event loop after the manager's own emission
    // has returned.
    connect(networkAccessManager, &QNetworkAccessManager::finished, this,
            &QuorvelUnthreaded::finished, Qt::QueuedConnection);
    connect(networkAccessManager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            &QuorvelUnthreaded::authenticateProxy, Qt::QueuedConnection);
    connect(networkAccessManager, &QNetworkAccessManager::sslErrors, this,
            &QuorvelUnthreaded::reportSslErrors, Qt::QueuedConnection);
}

void QuorvelUnthreaded::logOut()
{
    // Replaced before the manager is, so that a challenge arriving afterwards cannot be answered
    // with the old account's credentials.
    userName = QStringLiteral("/");
    passwordDigest = QStringLiteral("/");
    // Also drops what the old manager had cached for the account, such as authentication data,
    // cookies and open connections.
    resetNetworkAccessManager();
    portsStopped = true;
    // A channel closed by signing out does not count as broken, so the next port has no lost
    // changes to announce.
    portsBroken = false;
    requests.clear();
    listenerRequests.clear();
}

// Accepts null and requests that are on neither list. The request is unlisted before it is
// aborted, so code reacting to the abort no longer finds it here, and it is freed later because
// the call may come from one of its own signals.
void QuorvelUnthreaded::abortRequest(QuorvelRequest* request)
{
    if (!request)
        return;
    listenerRequests.removeOne(request);
    requests.removeOne(request);
    request->abortRequest();
    request->deleteLater();
}

void QuorvelUnthreaded::abortPendingRequests()
{
    // No answer will reach them any more (their replies go with the access
    // manager): each is ended and freed as an abort does, or every sign-out
    // and restart would keep the requests it left waiting, the change
    // channel's poll among them. Holders keep QPointers (see NetworkManager).
    const QList<QuorvelRequest*> pending = requests + listenerRequests;
    // Walks the joined copy, since abortRequest() shortens the member lists while the loop runs.
    for (QuorvelRequest* request : pending)
        abortRequest(request);
}

// Unlike abortPendingRequests(), this does not call abortRequest() on the requests. Iterating over
// the member list is possible because deleteLater() destroys nothing until control is back in the
// event loop.
void QuorvelUnthreaded::clearListenerRequests()
{
    for (QuorvelRequest* request : qAsConst(listenerRequests))
        request->deleteLater();
    listenerRequests.clear();
}

void QuorvelUnthreaded::setSpeedLimit(qint64 kiloBytesPerSecond, bool unlimited, bool useDefault)
{
    speedUnlimited = unlimited;
    // Kilobytes become bytes: 100 gives 102400, and the default of 250 gives 256000 whatever
    // number was passed. The limit is stored even when unlimited is set.
    speedLimit = qint64(1024) * (useDefault ? qint64(250) : kiloBytesPerSecond);
    for (QuorvelRequest* request : qAsConst(requests)) {
        // Requests without a throttled device are skipped; for the others the new limit applies to
        // the transfer already running.
        if (ThrottledDevice* device = request->throttledDevice())
            device->setSpeedLimit(speedLimit, speedUnlimited);
    }
}

void QuorvelUnthreaded::incrementTimeOutErrorCounter()
{
    // A call weighs 2, so the counter is not the number of failures: three calls starting from 0
    // give 6.
    timeOutErrorCounter += 2;
}

void QuorvelUnthreaded::resetTimeOutErrorCounter()
{
    timeOutErrorCounter = 0;
}

int QuorvelUnthreaded::incrementQuorvelChangeCounter()
{
    // The first change after a quiet spell opens a 15 s window, and later ones only add to the
    // count until onCheckQuorvelChangesCounter() closes it.
    if (quorvelchangeCounter == 0) {
        qDebug() << "QuorvelUnthreaded: counting remote changes for 15 s";
        QTimer::singleShot(15000, this, &QuorvelUnthreaded::onCheckQuorvelChangesCounter);
    }
    return ++quorvelchangeCounter;
}

int QuorvelUnthreaded::getQuorvelChangeCounter() const
{
    return quorvelchangeCounter;
}

void QuorvelUnthreaded::onCheckQuorvelChangesCounter()
{
    qDebug() << "onCheckQuorvelChangesCounter, counter: " << quorvelchangeCounter;
    // A burst of 11 or more changes within the window asks for a full re-check, while 10 pass
    // without one. Resetting to 0 lets the next change open a new window.
    if (quorvelchangeCounter >= 11)
        emit reCheckHotsyncFolders();
    quorvelchangeCounter = 0;
}

// Yields one certificate or an empty list, the latter when the file is missing, unreadable, not a
// certificate or blacklisted. The application folder has to be set beforehand, as the path is
// built from it.
QList<QSslCertificate> QuorvelUnthreaded::getSslConfigList()
{
    QList<QSslCertificate> list;
    QFile file(appFolderPath + QStringLiteral("/certs/devs-cert.pem"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return list;
    const QSslCertificate certificate(&file, QSsl::Pem);
    if (certificate.isNull() || certificate.isBlacklisted())
        return list;
    qWarning() << "QuorvelUnthreaded::getSslConfigList: Retrying ssl connection";
    list.append(certificate);
    return list;
}

// Edits the caller's array in place and returns a reference to it. A message '<a/>' wrapped in a
// 200 call and followed by the empty 204 call comes out as <response><a/></response>; the added
// root keeps several messages in one answer parseable as a single document.
QByteArray& QuorvelUnthreaded::unwrapServerMessage(QByteArray& message)
{
    static const QByteArray wrappers[] = {
        QByteArrayLiteral("COM_XMLFS.handleServerMessage('', 204, '');"),
        QByteArrayLiteral("COM_XMLFS.handleServerMessage('"),
        QByteArrayLiteral("', 200, 'application/xml; charset=UTF-8');"
                          "COM_XMLFS.handleServerMessage('', 204, '');"),
        QByteArrayLiteral("', 200, 'application/xml; charset=UTF-8');', 204, '');"),
        QByteArrayLiteral("', 200, 'application/xml; charset=UTF-8');"),
    };
    // The order of the table matters: the bare call prefix also begins the empty 204 call, so
    // removing it first would leave "', 204, '');" behind in the text.
    for (const QByteArray& wrapper : wrappers)
        message.replace(wrapper, QByteArray());
    message.prepend("<response>");
    message.append("</response>");
    return message;
}

void QuorvelUnthreaded::removeUpdateFile()
{
    if (updateFile.fileName().isEmpty())
        return;
    // Closed before the name changes, as QFile does not expect a new name while open. The empty
    // name then marks that no update is in progress, which slotReadyReadUpdate() and the
    // destructor check.
    updateFile.close();
    QFile::remove(updateFile.fileName());
    updateFile.setFileName(QString());
}

// The request must already hold its reply, because the stall watch is armed on it at once;
// soapRequest() and get() pass it to the constructor.
void QuorvelUnthreaded::registerRequest(QuorvelRequest* request, bool listener)
{
    (listener ? listenerRequests : requests).append(request);
    // Every request but the change channel's poll (which waits for a
    // change by design) is given up when the service leaves it unanswered,
    // as a transfer is: its caller fails and tries again later instead of
    // waiting for ever.
    if (!listener)
        request->watchAnswer(request->reply());
    connect(request, &QObject::destroyed, this, [this](QObject* gone) {
        // Only addresses are compared: the request is already half gone.
        auto isGone = [gone](QuorvelRequest* listed) { return static_cast<QObject*>(listed) == gone; };
        requests.erase(std::remove_if(requests.begin(), requests.end(), isGone), requests.end());
        listenerRequests.erase(
                std::remove_if(listenerRequests.begin(), listenerRequests.end(), isGone),
                listenerRequests.end());
    }, Qt::UniqueConnection);
}

// ---------------------------------------------------------------------------
// Request builders

void QuorvelUnthreaded::setCommonHeaders(QNetworkRequest& request) const
{
    request.setRawHeader("User-Agent", userAgent);
    request.setRawHeader("X-Client-Id", Utility::xClientId.toUtf8());
}

QNetworkReply* QuorvelUnthreaded::httpGet(QString& url)
{
    // Changes the caller's string, and replaces every occurrence, including one inside a query.
    // The post, put and delete builders leave the scheme as given.
    url.replace(QStringLiteral("http://"), QStringLiteral("https://"));
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    setCommonHeaders(request);
    return networkAccessManager->get(request);
}

QNetworkReply* QuorvelUnthreaded::httpPost(const QString& url, const QByteArray& body, int kind)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    setCommonHeaders(request);
    // Kind 1 is a form and kind 2 sets no content type at all; any other value, 0 for example,
    // means XML.
    if (kind == 1)
        request.setRawHeader("content-type", "application/x-www-form-urlencoded");
    else if (kind != 2)
        request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    return networkAccessManager->post(request, body);
}

QNetworkReply* QuorvelUnthreaded::httpPut(const QString& url, const QByteArray& body)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    setCommonHeaders(request);
    request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    return networkAccessManager->put(request, body);
}

QNetworkReply* QuorvelUnthreaded::httpDelete(const QString& url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    setCommonHeaders(request);
    return networkAccessManager->deleteResource(request);
}

QNetworkReply* QuorvelUnthreaded::httpPostMultipart(const QString& url, ThrottledDevice* body,
                                                    const QMap<QByteArray, QByteArray>& extraHeaders)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    setCommonHeaders(request);
    return MultipartPost::send(*networkAccessManager, request, body, extraHeaders);
}

QNetworkReply* QuorvelUnthreaded::httpPostMultipartFile(const QString& url, ThrottledDevice* body)
{
    return httpPostMultipart(url, body, QMap<QByteArray, QByteArray>());
}

// The body is inserted as it stands, so values in it must have been XML-escaped by the caller.
QString QuorvelUnthreaded::soapEnvelope(const QString& body)
{
    return QStringLiteral("<SOAP-ENV:Envelope"
                          " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                          " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                          "<SOAP-ENV:Body>")
           + body + QStringLiteral("</SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

QuorvelRequest* QuorvelUnthreaded::soapRequest(const QString& action, const QString& body)
{
    QNetworkRequest request(QUrl(host, QUrl::TolerantMode));
    if (sslError) {
        // An empty list is not remembered as a result: while the certificate file cannot be
        // loaded, it is looked for again at the next SOAP request.
        if (caCertificates.isEmpty())
            caCertificates = getSslConfigList();
        // The installation's certificate is trusted in addition to the
        // system's authorities, never instead of them.
        QSslConfiguration configuration = request.sslConfiguration();
        QList<QSslCertificate> authorities = configuration.caCertificates();
        for (const QSslCertificate& certificate : qAsConst(caCertificates)) {
            if (!authorities.contains(certificate))
                authorities.append(certificate);
        }
        // Applies to this request alone, as the configuration is a copy; that is why the block
        // runs anew for every SOAP request once sslError is set.
        configuration.setCaCertificates(authorities);
        request.setSslConfiguration(configuration);
        qWarning() << "SSLERROR: Retrying ssl connection";
    }
    setCommonHeaders(request);
    QByteArray soapAction = action.toUtf8();
    // Both actions go to the service as queryFolder, but the request below keeps the original
    // name, by which its answer is told apart from an ordinary folder query.
    if (action == QLatin1String("getFolderDeviceList") || action == QLatin1String("checkDeviceName"))
        soapAction = QByteArrayLiteral("queryFolder");
    request.setRawHeader("soapaction", soapAction);
    request.setRawHeader("Content-Type", "text/xml; charset=utf-8");

    QNetworkReply* reply = networkAccessManager->post(request, soapEnvelope(body).toUtf8());
    connect(reply, &QNetworkReply::errorOccurred, this, &QuorvelUnthreaded::slotError);
    auto* quorvelRequest = new QuorvelRequest(action, reply, nullptr);
    // createPorts joins the change channel's list, so it gets no stall watch and
    // clearListenerRequests() drops it too.
    registerRequest(quorvelRequest, action == QLatin1String("createPorts"));
    return quorvelRequest;
}

QuorvelRequest* QuorvelUnthreaded::get(QString url)
{
    // httpGet() may rewrite the URL, which touches only this method's own copy.
    QNetworkReply* reply = httpGet(url);
    connect(reply, &QNetworkReply::errorOccurred, this, &QuorvelUnthreaded::slotError);
    auto* request = new QuorvelRequest(QStringLiteral("GET"), reply, nullptr);
    registerRequest(request);
    return request;
}

// ---------------------------------------------------------------------------
// Authentication, TLS and progress

bool QuorvelUnthreaded::isCredentialHost(const QUrl& url) const
{
    const QString target = url.host().toLower();
    if (target.isEmpty())
        return false;
    const QString apiHost = QUrl(host, QUrl::TolerantMode).host().toLower();
    if (!apiHost.isEmpty() && target == apiHost)
        return true;
    const QString siteHost = webSite.host().toLower();
    return !siteHost.isEmpty() && target == siteHost;
}

void QuorvelUnthreaded::authenticate(QNetworkReply* reply, QAuthenticator* authenticator)
{
    // The digest is the account's key: it answers only our own service's
    // challenge, never one from a host that an answer pointed us to.
    if (!reply || !isCredentialHost(reply->url())) {
        qWarning() << "QuorvelUnthreaded: authentication refused for host"
                   << (reply ? reply->url().host() : QString());
        // Leaving the authenticator unfilled makes Qt end the request with an authentication
        // error.
        return;
    }
    authenticator->setUser(userName);
    authenticator->setPassword(passwordDigest);
}

void QuorvelUnthreaded::authenticateProxy(const QNetworkProxy& proxy, QAuthenticator* authenticator)
{
    Q_UNUSED(proxy);
    Q_UNUSED(authenticator);
    qDebug() << "Quorvel: authenticateProxy";
}

void QuorvelUnthreaded::reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    if (reply && isTestHost(reply->url().host(), kTestHostMarker)) {
        qWarning() << "Quorvel: reportSslErrors - Ignoring";
        reply->ignoreSslErrors();
        return;
    }
    qWarning() << "Quorvel: reportSslErrors";
    for (const QSslError& error : errors) {
        // A missing issuer is the one error that an additional authority certificate can cure; the
        // others are only logged.
        if (error.error() == QSslError::UnableToGetLocalIssuerCertificate) {
            qWarning() << "sslErrorTrigg:" << error;
            // Does not resend the failed request: the flag makes later soapRequest() calls add the
            // installation's certificate. It stays set through a manager reset and a sign-out.
            sslError = true;
        } else {
            qWarning() << "sslError:" << error;
        }
    }
}

// Only logs. The manager's finished signal follows for a failed reply as well, and the failure is
// dealt with from there.
void QuorvelUnthreaded::slotError(QNetworkReply::NetworkError code)
{
    qDebug() << "Quorvel: slotError " << code;
}

void QuorvelUnthreaded::slotReadyReadUpdate()
{
    // Data arriving after removeUpdateFile() finds the name empty and is not written anywhere.
    if (updateFile.fileName().isEmpty() || !updateReply)
        return;
    const QByteArray bytes = updateReply->readAll();
    // Later chunks are still written after a failure, but the flag is not cleared here, so one
    // lost chunk marks the whole file as incomplete.
    if (!WholeWrite::write(updateFile, bytes))
        updateWriteFailed = true;
}

void QuorvelUnthreaded::uploadSlotProgress(qint64 done, qint64 total)
{
    emit uploadProgress(done, total);
}

void QuorvelUnthreaded::uploadSlotDropProgress(qint64 done, qint64 total)
{
    emit uploadDropProgress(done, total);
}

void QuorvelUnthreaded::downloadSlotProgress(qint64 done, qint64 total)
{
    // A total of -1, which QNetworkReply uses for an unknown size, is passed on unchanged, so
    // receivers must allow for it.
    emit downloadProgress(done, total);
}

void QuorvelUnthreaded::downloadUpdateSlotProgress(qint64 done, qint64 total)
{
    emit downloadUpdateProgress(done, total);
}
