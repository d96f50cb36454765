// The plain upload (one multipart POST) and what becomes of failed uploads.

#include "api/upload/uploadmanager.h"

#include "api/requestparts.h"
#include "api/throttleddevice.h"
#include "api/transfererrors.h"
#include "api/transferstall.h"
#include "api/upload/quorveluploadrequest.h"

#include <QDebug>

QuorvelUploadRequest* UploadManager::uploadFile(QuorvelUploadRequest* request)
{
    auto* device = new ThrottledDevice(request->filePath(), request->uploadName());
    device->setStartOffset(request->startOffset());
    device->setSpeedLimit(speedLimit(), isUnlimited());
    if (!device->open(QIODevice::ReadOnly)) {
        delete device;
        return nullptr;
    }
    // The device reopens its file for each read.
    device->close();
    const QString url = host() + QStringLiteral("documents/")
                        + RequestParts::pathPart(request->folderId()) + QLatin1Char('/');
    request->setRequestType(QStringLiteral("upload"));
    // A device of an earlier attempt goes once its reply is gone.
    request->deleteDevice();
    request->setThrottledDevice(device);
    QNetworkReply* reply = httpPostMultipartFile(url, device);
    request->setReply(reply);
    request->watchAnswer(reply);
    connect(reply, &QNetworkReply::uploadProgress, request, &QuorvelRequest::progress);
    listRequest(request);
    return request;
}

void UploadManager::handleErrorOnRequest(QuorvelRequest* request, QNetworkReply* reply)
{
    qDebug() << "UploadManager: File error: " << request->filePath();
    const QNetworkReply::NetworkError code = reply->error();
    const int status = httpStatus(reply);
    qDebug() << "UploadManager: Request had an error: " << reply->errorString()
             << " Error number: " << code << " httpstatus: " << status;
    // Given up without an answer, the request has no error body to read:
    // its failure says why it ended.
    const TransferErrors::Outcome outcome = TransferErrors::forUpload(reply);
    const QString errorCode = outcome.givenUp ? TransferStall::givenUpText() : getSOAPError(reply);
    for (const char* line : outcome.lines)
        if (line)
            qDebug() << line;

    auto* upload = qobject_cast<QuorvelUploadRequest*>(request);
    if (outcome.pause && upload && upload->isUnansweredSinceResume()) {
        // Resumed when the service came back, and lost again before the
        // service answered any of it: paused once more, it was resumed and
        // lost again at every return for as long as the cause lasted (the
        // service, started anew, had forgotten the upload), and each loss
        // took the whole client offline again. It fails instead, without
        // telling of a lost connection, and the sync engine starts it
        // afresh.
        qWarning() << "UploadManager: lost again right after its resume; failed to be started afresh:"
                   << request->filePath();
        deliverFailure(request, false, false, false, QStringLiteral("Lost again after the resume"));
        emit resumeComplete();
        return;
    }
    if (outcome.pause) {
        // The connection is gone, not the upload: it waits to be resumed.
        request->pauseRequest();
        listRequest(request);
        emit connectionLost();
        emit resumeComplete();
        return;
    }
    if (outcome.relogin) {
        emit authenticateError(true);
        qDebug() << "Can't authenticate user, need a relogin";
    }
    if (outcome.errorCodeLabel)
        qDebug() << outcome.errorCodeLabel << errorCode;
    qDebug() << "UploadManager: it was an upload error";
    deliverFailure(request, outcome.internetConnectionLost, outcome.driveWriteLocked,
                   outcome.authenticationFailure, errorCode);
    emit resumeComplete();
}
