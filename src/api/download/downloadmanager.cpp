#include "api/download/downloadmanager.h"

#include "api/download/quorveldownloadrequest.h"
#include "api/requestparts.h"
#include "api/transferstall.h"
#include "api/transfererrors.h"
#include "cloud/cloudfileinfo.h"

#include <QDebug>
#include "foundation/utils/guardedxml.h"

#include <QDomDocument>
#include <QTimer>

DownloadManager::DownloadManager()
    : NetworkManager(nullptr)
{
}

DownloadManager* DownloadManager::getInstance()
{
    static DownloadManager* instance = new DownloadManager();
    return instance;
}

void DownloadManager::setStallTimeout(int milliseconds)
{
    TransferStall::setTimeout(milliseconds);
}

int DownloadManager::stallTimeout() const
{
    return TransferStall::timeout();
}

QuorvelRequest* DownloadManager::createNewRequest(const QString& filePath, const QString& folderId,
                                                  const QString& documentId, CloudFileInfo* fileInfo)
{
    if (!fileInfo)
        return nullptr;
    // A cloud name is untrusted: one that would name another place ("a/b",
    // "..") is refused, whatever path the caller made of it.
    const QString name = fileInfo->name();
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")
            || !QuorvelDownloadRequest::isSafeTarget(filePath)) {
        qWarning() << "DownloadManager: download target refused:" << filePath;
        return nullptr;
    }
    auto* request = new QuorvelDownloadRequest(QStringLiteral("download"), filePath, folderId,
                                               documentId, QStringList(), nullptr);
    request->setEncrypted(fileInfo->isEncrypted());
    request->setExpectedMd5(fileInfo->md5());
    bool started = false;
    if (fileInfo->nrStreams() < 2) {
        qDebug() << "Start download: " << filePath;
        request->setStreamsKnown(true);
        started = downloadNextStream(request);
    } else {
        started = getAppendStreams(request);
    }
    if (!started) {
        request->abortRequest();
        request->deleteLater();
        return nullptr;
    }
    return request;
}

bool DownloadManager::getAppendStreams(QuorvelDownloadRequest* request)
{
    const QString body = QStringLiteral("<getAppendStreams><folder id=\"")
                         + RequestParts::xmlAttr(request->folderId())
                         + QStringLiteral("\" /><document id=\"")
                         + RequestParts::xmlAttr(request->documentId())
                         + QStringLiteral("\" /></getAppendStreams>");
    QNetworkReply* reply = soapRequest(QStringLiteral("getAppendStreams"), body);
    request->setReply(reply);
    request->setRequestType(QStringLiteral("getAppendStreams"));
    listRequest(request);
    return true;
}

bool DownloadManager::downloadNextStream(QuorvelDownloadRequest* request)
{
    if (!request->hasMoreStreams())
        return false;
    request->setRequestType(QStringLiteral("download"));
    if (request->isOpening()) {
        // Resumed while its staging file is still being made: the stream
        // goes once it is.
        listRequest(request);
        return true;
    }
    if (request->isOpen())
        return sendNextStream(request);
    if (!request->mayOpen())
        return false;
    // The staging file is made on a worker; meanwhile the request is listed
    // (paused, aborted and reset with the others), and its stream goes
    // once the file is there, unless it was paused meanwhile (its resume
    // sends it).
    listRequest(request);
    request->openInBackground([this, request](bool opened) {
        if (!isListed(request) || request->isPaused())
            return;
        if (!opened || !sendNextStream(request)) {
            deliverFailure(request, false, false, false,
                           opened ? QStringLiteral("streamFailed") : QuorvelDownloadRequest::stagingNotMadeText());
            emit resumeComplete();
        }
    });
    return true;
}

bool DownloadManager::sendNextStream(QuorvelDownloadRequest* request)
{
    const QString stream = request->takeNextStream();
    const QString url = host() + QStringLiteral("documents/") + RequestParts::pathPart(request->folderId())
                        + QLatin1Char('/') + RequestParts::pathPart(request->documentId())
                        + QLatin1Char('/') + RequestParts::pathPart(stream);
    qDebug() << "Download next stream: " << request->documentId() << "->" << stream;
    QNetworkReply* reply = httpGet(url);
    // Unbounded, the network thread reads the whole answer into memory ahead
    // of the hashing and writing here (a 1 GiB file took 1 GiB); bounded, the
    // socket is read only as fast as the bytes are written out.
    reply->setReadBufferSize(kReadBufferSize);
    request->setReply(reply);
    request->beginStream();
    connect(reply, &QNetworkReply::downloadProgress, request, &QuorvelRequest::progress);
    connect(reply, &QNetworkReply::readyRead, request, [this, request]() {
        request->onReadyRead(false);
        // A write that failed (a full disk) ends the download at once: the
        // bytes are no longer read, so with the bounded buffer the stream
        // would stand still until the stall timer gave it up.
        if (!request->integrityError().isEmpty() && isListed(request)) {
            deliverFailure(request, false, false, false, request->integrityError());
            emit resumeComplete();
        }
    });

    // A server that stops sending must not hold the download for ever.
    request->watchAnswer(reply);
    listRequest(request);
    return true;
}

void DownloadManager::finished(QNetworkReply* reply)
{
    auto* request = qobject_cast<QuorvelDownloadRequest*>(takeRequest(reply));
    if (request) {
        const int status = httpStatus(reply);
        if (reply->error() != QNetworkReply::NoError) {
            handleErrorOnRequest(request, reply);
        } else if (request->requestType() == 17) {
            if (status == 200)
                handleStreamComplete(request, reply);
            else
                handleErrorOnRequest(request, reply);
        } else if (request->requestType() == 21) {
            handleGetAppendStreamComplete(request, reply);
        }
    }
    reply->deleteLater();
}

void DownloadManager::handleGetAppendStreamComplete(QuorvelDownloadRequest* request, QNetworkReply* reply)
{
    QDomDocument document;
    QString why;
    if (!GuardedXml::parse(reply->readAll(), GuardedXml::Kind::Answer, &document, &why)) {
        qWarning().noquote() << "DownloadManager: the list of streams could not be read: " + why;
        deliverFailure(request, false, false, false, QStringLiteral("streamFailed"));
        emit resumeComplete();
        return;
    }
    int found = 0;
    const QDomNodeList entries = document.elementsByTagName(QStringLiteral("atom:entry"));
    for (int i = 0; i < entries.size(); ++i) {
        const QDomNodeList children = entries.at(i).childNodes();
        for (int j = 0; j < children.size(); ++j) {
            if (children.at(j).nodeName() == QLatin1String("dc:stream")) {
                request->addStream(children.at(j).toElement().text());
                ++found;
            }
        }
    }
    request->setStreamsKnown(true);
    qDebug() << "GetStreams success, count->" << QString::number(found + 1);
    if (!downloadNextStream(request)) {
        deliverFailure(request, false, false, false, QStringLiteral("streamFailed"));
        emit resumeComplete();
    }
}

void DownloadManager::handleStreamComplete(QuorvelDownloadRequest* request, QNetworkReply*)
{
    if (!request->finishStream()) {
        deliverFailure(request, false, false, false, request->integrityError());
    } else if (request->hasMoreStreams()) {
        if (!downloadNextStream(request))
            deliverFailure(request, false, false, false, QStringLiteral("streamFailed"));
    } else {
        // The flush that makes the file durable runs on a worker; then the
        // request emits success, or failed when a check does not hold, and
        // frees itself.
        request->clearReply();
        request->commitInBackground();
    }
    emit resumeComplete();
}

void DownloadManager::handleErrorOnRequest(QuorvelRequest* request, QNetworkReply* reply)
{
    qDebug() << "DownloadManager: File error: " << request->filePath();
    qDebug() << "DownloadManager: Request had an error: " << reply->errorString()
             << " Error number: " << reply->error();
    const TransferErrors::Outcome outcome = TransferErrors::forDownload(reply);
    if (outcome.relogin)
        emit authenticateError(true);
    for (const char* line : outcome.lines)
        if (line)
            qDebug() << line;
    const QString errorCode = outcome.givenUp ? TransferStall::givenUpText()
                              : outcome.readsErrorCode ? getSOAPError(reply) : QString();
    if (outcome.errorCodeLabel)
        qDebug() << outcome.errorCodeLabel << errorCode;
    deliverFailure(request, outcome.internetConnectionLost, outcome.driveWriteLocked,
                   outcome.authenticationFailure, errorCode);
    emit resumeComplete();
}

void DownloadManager::pauseRequest(QuorvelRequest* request)
{
    if (request)
        request->pauseRequest();
}

void DownloadManager::resumeRequest(QuorvelRequest* base)
{
    auto* request = qobject_cast<QuorvelDownloadRequest*>(base);
    if (!request)
        return;
    unlistRequest(request);
    request->resumeRequest();
    // Paused before the stream names were learnt: ask for them again.
    const bool sent = request->streamsKnown() ? downloadNextStream(request) : getAppendStreams(request);
    if (!sent) {
        deliverFailure(request, false, false, false, QStringLiteral("streamFailed"));
        emit resumeComplete();
    }
}
