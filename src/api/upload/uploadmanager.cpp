// The segmented upload: resume check, encryption, token, segments and the
// completed document.

#include "api/upload/uploadmanager.h"

#include "foundation/encryption/encryption.h"
#include "api/requestbody.h"
#include "api/requestparts.h"
#include "api/throttleddevice.h"
#include "api/upload/quorveluploadrequest.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudprofile.h"
#include "foundation/utils/privatefiles.h"
#include "foundation/utils/utility.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include "foundation/utils/guardedxml.h"

#include <QDomDocument>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTime>

#include <ctime>

UploadManager::UploadManager()
    : NetworkManager(nullptr)
{
}

UploadManager* UploadManager::getInstance()
{
    static UploadManager* instance = new UploadManager();
    return instance;
}

QByteArray UploadManager::makeUploadId()
{
    // Seeded by the second of the day, as every client does: two uploads of
    // one second share the random part and differ in the milliseconds.
    QRandomGenerator generator(quint32(QTime::currentTime().msecsSinceStartOfDay() / 1000));
    const quint32 random = generator.bounded(quint32(RAND_MAX) + 1u);
    return QByteArray::number(random) + '-'
           + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
}

QString UploadManager::encryptedCopyPath(const QString& filePath)
{
    // In the data folder: a crash must not leave cipher text inside a sync
    // folder, where it would be taken for the user's file.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                           + QStringLiteral("/encrypting");
    PrivateFiles::makeFolder(folder);
    const QByteArray tag = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const QString copy = folder + QLatin1Char('/') + QString::fromLatin1(tag) + QLatin1Char('_')
                         + QFileInfo(filePath).fileName().left(100) + Crypto::encryptedSuffix();
    // Made private before the cipher text goes in; writing keeps the mode.
    PrivateFiles::createFile(copy);
    return copy;
}

QuorvelRequest* UploadManager::createNewRequest(const QString& filePath, const QString& name,
                                                const QString& folderId, CloudFileInfo* info)
{
    if (!info)
        return nullptr;
    auto* request = new QuorvelUploadRequest(QStringLiteral("uploadAdvanced"), filePath, name,
                                             folderId, makeUploadId(), info, false,
                                             info->isEncrypted());
    // The resume check compares what the service holds with what would be
    // sent: for an encrypted file, the encrypted copy.
    if (info->isEncrypted() && !encryptData(request)) {
        request->abortRequest();
        request->deleteLater();
        return nullptr;
    }
    if (info->isResumeUpload())
        analyzeUpload(request, info);
    if (!startUpload(request)) {
        request->abortRequest();
        request->deleteLater();
        return nullptr;
    }
    return request;
}

void UploadManager::analyzeUpload(QuorvelUploadRequest* request, CloudFileInfo* info)
{
    const qint64 size = info->size();
    const QString md5 = info->md5();
    if (md5.isEmpty())
        return;
    qDebug() << "AnalyzeUpload before checksum!";
    QString whole;
    const QString main = Utility::fileChecksum(request->filePath(), size, &whole);
    qDebug() << "AnalyzeUpload after seeked: " << main;
    qDebug() << "AnalyzeUpload after end   : " << whole;
    request->setStartOffset(!main.isEmpty() && main == md5 ? size : 0);
    request->setChecksum(whole);
}

bool UploadManager::encryptData(QuorvelUploadRequest* request)
{
    const QString path = request->filePath();
    const QString target = encryptedCopyPath(path);
    const qint64 size = QFileInfo(path).size();
    qint64 result = 0;
    QString checksum;
    if (size > 0) {
        const clock_t start = clock();
        qDebug() << "encryptData: Starting encryption: " << target;
        Crypto crypto(0);
        result = crypto.encrypt_file(Crypto::passphrase().toUtf8().constData(),
                                     QFile::encodeName(path).constData(),
                                     QFile::encodeName(target).constData(), 0, &checksum);
        qDebug() << "encryptData: After Encryption: " << checksum;
        Utility::printBytesDifferentials(QStringLiteral("Encrypted"), start, clock(), size, result);
    } else {
        QFile empty(target);
        result = empty.open(QIODevice::WriteOnly) ? 0 : -2;
    }
    // A copy that is missing or incomplete is never sent as if whole.
    const bool ok = result >= 0 && QFileInfo(target).size() == Crypto::cipherSize(size);
    request->setEncryptedCopy(target, ok);
    if (!ok) {
        qWarning() << "UploadManager: the encrypted copy could not be made";
        return false;
    }
    request->setStartOffset(0);
    return true;
}

void UploadManager::setPlainUploadsUpTo(qint64 bytes)
{
    plainUploadsUpTo = bytes;
}

bool UploadManager::startUpload(QuorvelUploadRequest* request)
{
    if (request->remaining() > plainUploadsUpTo)
        return uploadFileAdvanced(request);
    return uploadFile(request) != nullptr;
}

bool UploadManager::uploadFileAdvanced(QuorvelUploadRequest* request)
{
    if (!request->open()) {
        qDebug() << "UploadManager::uploadFileAdvanced->Could not open file!";
        return false;
    }
    QString userId;
    {
        QMutexLocker locker(CloudProfile::mutex());
        userId = CloudProfile::instance()->value(QStringLiteral("userid"));
    }
    const QString url = host() + QStringLiteral("users/") + RequestParts::pathPart(userId)
                        + QStringLiteral("/session");
    request->setRequestType(QStringLiteral("uploadAdvanced"));
    // The token goes on a kept connection; the segment's own is opened
    // meanwhile, unless one waits open already.
    openSegmentConnection();
    QNetworkReply* reply = accessManager->get(QNetworkRequest(QUrl(url, QUrl::TolerantMode)));
    connect(reply, &QNetworkReply::errorOccurred, this, &UploadManager::slotError);
    request->setReply(reply);
    request->watchAnswer(reply);
    listRequest(request);
    return true;
}

bool UploadManager::uploadNextSegment(QuorvelUploadRequest* request)
{
    if (!request)
        return false;
    DataThrottledDevice* device = request->takeSegmentDevice();
    if (!device) {
        qDebug() << "File is complete, send complete signal and return 0";
        return false;
    }
    device->open(QIODevice::ReadOnly);
    const qint64 rate = speedLimit();
    device->setSpeedLimit(rate, isUnlimited());
    // What the rate allowed since the sending (re)started and was not sent
    // yet (connection set-up, answers), at most one second's worth.
    device->setFirstAllowance(request->pace().firstAllowance(rate, device->startPosition()));

    QString url = host() + QStringLiteral("upload/") + RequestParts::pathPart(request->folderId())
                  + QLatin1Char('/');
    CloudFileInfo* info = request->fileInfo();
    if (request->isResumed() && info) {
        url = host() + QStringLiteral("upload/") + RequestParts::pathPart(info->folderId())
              + QLatin1Char('/') + RequestParts::pathPart(info->id()) + QLatin1Char('/')
              + RequestParts::pathPart(info->mainChecksum());
    }
    QNetworkRequest segment(QUrl(url, QUrl::TolerantMode));
    setCommonHeaders(segment);
    const qint64 length = device->size();
    const qint64 first = device->startPosition();
    segment.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    segment.setHeader(QNetworkRequest::ContentLengthHeader, length);
    segment.setHeader(QNetworkRequest::ContentDispositionHeader,
                      QByteArray("attachment; name=\"Filedata\"; filename=\"")
                              + ThrottledDevice::quotedFileName(request->uploadName()) + '"');
    segment.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    segment.setRawHeader("X-Content-Range", " bytes " + QByteArray::number(first) + '-'
                                                    + QByteArray::number(first + length - 1) + '/'
                                                    + QByteArray::number(device->totalSize()));
    segment.setRawHeader("Session-ID", "Kalvo-Session-" + device->uploadId());
    segment.setRawHeader("Authorization",
                         "WRAP access_token=\"" + request->token().toUtf8() + '"');
    segment.setRawHeader("Connection", "close");
    useSegmentConnections(segment);
    ++closedConnectionsKept;

    QNetworkReply* reply = accessManager->post(segment, device);
    RequestBody::keepFor(device, reply);
    request->setReply(reply);
    request->watchAnswer(reply);
    listRequest(request);
    connect(reply, &QNetworkReply::uploadProgress, request, &QuorvelUploadRequest::onUploadProgress,
            Qt::QueuedConnection);
    request->prefetchNextSegment();
    return true;
}

// Every segment closes the connection it went on. Were segments and token
// requests in one set of connections, the next file's token request found
// none open (the segment had just closed it) and paid a new connection's TLS
// set-up before it could even be sent, and its segment then went on that
// connection. Segments are kept in a set of their own instead: the network
// layer keys its connection sets by host, port and the name the
// certificate is checked against, and a segment names its host there
// explicitly (the check is the same). Token requests and whole-file posts
// then stay on one kept, authenticated connection.
void UploadManager::useSegmentConnections(QNetworkRequest& segment)
{
    segment.setPeerVerifyName(segment.url().host());
}

// Opens a connection in the segments' set, so that its TLS set-up runs
// while the name check and the token request are answered instead of after
// them. When one is open there already (nothing was sent on it yet), the
// network layer opens none more; when one is still being opened, none is
// asked for here: the network layer would open a second one beside it,
// counting each request to open as wanting a connection of its own, and
// the segment takes the first anyway. A file that finished asks for one,
// and the next file, started before that one's TLS set-up ended, asked
// again: a connection more now and then, opened and never used (several
// in 60 files where the set-up is slow).
void UploadManager::openSegmentConnection()
{
    const QUrl url(host(), QUrl::TolerantMode);
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return;
    // Counted per access manager: a new one (after a sign-out) starts
    // with none opening.
    if (openingOn != accessManager) {
        openingOn = accessManager;
        connectionsOpening = 0;
    }
    if (connectionsOpening > 0)
        return;
    ++connectionsOpening;
    accessManager->connectToHostEncrypted(url.host(), quint16(url.port(443)),
                                          QSslConfiguration::defaultConfiguration(), url.host());
}

void UploadManager::failNextSegment(QuorvelUploadRequest* request)
{
    // A file that ended before its announced length is not the file the
    // upload began with: the sync engine starts it again from scratch.
    deliverFailure(request, false, false, false,
                   request->hasShrunk() ? QStringLiteral("File changed during upload")
                                        : QStringLiteral("Next segment failure"));
    emit resumeComplete();
}

void UploadManager::finished(QNetworkReply* reply)
{
    if (reply->url().scheme().startsWith(QLatin1String("preconnect"))) {
        // A connection opened ahead is ready (or failed: the segment will
        // open its own).
        if (openingOn == reply->manager() && connectionsOpening > 0)
            --connectionsOpening;
        reply->deleteLater();
        return;
    }
    // Only upload requests are listed here.
    auto* request = qobject_cast<QuorvelUploadRequest*>(takeRequest(reply));
    if (request) {
        if (httpStatus(reply) != 0)
            request->noteAnswer();
        const int type = request->requestType();
        if (reply->error() != QNetworkReply::NoError) {
            handleErrorOnRequest(request, reply);
        } else if (type == 9 || type == 11) {
            const int status = httpStatus(reply);
            if (status == 200 || status == 201)
                handleUploadComplete(request, reply);
            else
                handleErrorOnRequest(request, reply);
        } else if (type == 10) {
            if (request->stage() == QuorvelUploadRequest::TokenRequest)
                handleAuthRequestResponse(request, reply);
            else
                handleSegmentResponse(request, reply);
        }
    }
    reply->deleteLater();
    releaseConnectionSetIfDue();
}

void UploadManager::releaseConnectionSetIfDue()
{
    // Every segment goes on a connection of its own, and the network layer
    // keeps what it learnt of each closed one (its TLS session with the
    // server's certificates, about 9 KiB) for as long as it keeps the host's
    // connection set. The set is released once it holds
    // kClosedConnectionsKept of them and no transfer runs, so memory stays
    // bounded over any run. Releasing
    // it each time the manager fell idle (after every file of a first sync)
    // cost every file a fresh network thread, a TLS handshake for its token
    // request and an authentication challenge, where the kept set answers
    // the next token request on an open, authenticated connection (the
    // segments have a set of their own: see useSegmentConnections).
    //
    // Nor is it released while a connection is being opened ahead: the
    // release waits for the network thread to end, and that thread, having
    // set up a connection's TLS, waits for this thread to take the news,
    // so both stood still for the release's full 5 s.
    const bool opening = openingOn == accessManager && connectionsOpening > 0;
    if (requestCount() == 0 && !opening && closedConnectionsKept >= kClosedConnectionsKept) {
        closedConnectionsKept = 0;
        ++connectionSetReleases;
        accessManager->clearConnectionCache();
    }
}

void UploadManager::handleAuthRequestResponse(QuorvelUploadRequest* request, QNetworkReply* reply)
{
    const QList<QByteArray> pieces = reply->readAll().split('\'');
    QString token;
    if (pieces.size() >= 2) {
        QByteArray raw = pieces.at(1);
        const int nul = raw.indexOf('\0');
        if (nul >= 0)
            raw.truncate(nul);
        token = QString::fromLatin1(raw);
    }
    if (token.isEmpty()) {
        handleErrorOnRequest(request, reply);
        return;
    }
    request->setToken(token);
    qDebug() << "AuthResponse->Success, first block: " << request->uploadName();
    qDebug() << "AuthResponse->Success, startPos: " << request->startOffset();
    if (!uploadNextSegment(request))
        failNextSegment(request);
}

void UploadManager::handleSegmentResponse(QuorvelUploadRequest* request, QNetworkReply* reply)
{
    const int status = httpStatus(reply);
    if (status == 201) {
        request->deleteDevice();
        if (!uploadNextSegment(request))
            failNextSegment(request);
    } else if (status == 200) {
        // The next file's segment will need a connection of its own too:
        // opened before the sync engine takes the answer and starts that
        // file, and after a release that is due, which would close it.
        releaseConnectionSetIfDue();
        openSegmentConnection();
        handleUploadComplete(request, reply);
    } else {
        handleErrorOnRequest(request, reply);
    }
}

void UploadManager::handleUploadComplete(QuorvelUploadRequest* request, QNetworkReply* reply)
{
    // An answer that cannot be read whole holds no stored document: the
    // upload is not proven, as when the MD5 differs.
    QDomDocument document;
    QString why;
    CloudFileInfo* info = nullptr;
    if (GuardedXml::parse(reply->readAll(), GuardedXml::Kind::Answer, &document, &why))
        info = CloudFileInfo::fromAtomEntryClientTimes(document.documentElement());
    else
        qWarning().noquote() << "UploadManager: the upload's answer could not be read: " + why;

    // What was sent: the whole file (the part the service held before a
    // resume included) for segments; the device's bytes for a plain upload.
    const bool plain = request->requestType() != 10;
    ThrottledDevice* device = request->throttledDevice();
    const QString sent = plain ? (device ? device->checksum() : QString())
                               : request->wholeMd5Hex();
    const QString answered = info ? info->md5() : QString();
    if (!info || (!answered.isEmpty() && answered.compare(sent, Qt::CaseInsensitive) != 0)) {
        qWarning() << "UploadManager: the stored document's MD5 is not that of the bytes sent";
        delete info;
        deliverFailure(request, false, false, false, QStringLiteral("MD5 mismatch"));
        emit resumeComplete();
        return;
    }
    info->setMd5(sent);
    info->setChecksum(request->checksum().isEmpty() ? sent : request->checksum());
    if (info->checksum().isEmpty())
        info->setChecksum(info->md5());
    request->deleteDevice();
    request->close();
    request->clearReply();
    request->sendUploadComplete(info);
    // Delivered: the request is ours to free (see NetworkManager).
    request->deleteLater();
    emit resumeComplete();
}

void UploadManager::pauseRequest(QuorvelRequest* request)
{
    if (request)
        request->pauseRequest();
}

void UploadManager::resumeRequest(QuorvelRequest* base)
{
    auto* request = qobject_cast<QuorvelUploadRequest*>(base);
    if (!request)
        return;
    unlistRequest(request);
    request->resumeRequest();
    const int type = request->requestType();
    bool sent = true;
    if (type == 9 || type == 11)
        sent = uploadFile(request) != nullptr;
    else if (request->stage() == QuorvelUploadRequest::TokenRequest)
        sent = uploadFileAdvanced(request);
    else
        sent = uploadNextSegment(request);
    // A file that can no longer be read fails instead of hanging paused.
    if (!sent)
        failNextSegment(request);
}
