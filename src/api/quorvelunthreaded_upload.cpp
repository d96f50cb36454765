// Uploads of a whole local file in one multipart request, into a folder of
// the user's drive or of a followed share, and their answers.

#include "api/quorvelunthreaded.h"

#include "api/answerparts.h"
#include "api/quorvelrequest.h"
#include "api/requestparts.h"
#include "api/tagparts.h"
#include "api/throttleddevice.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudprofile.h"

#include <QDebug>
#include <QDomDocument>
#include <QNetworkReply>

namespace {

// A line break in a value that ends up in a request head (the file name in
// the part's head, the relative path header) would end that head early.
bool breaksHead(const QString& value)
{
    // A zero character is refused as well and leads to the same warning as a line break. An empty
    // value passes.
    return value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'))
           || value.contains(QChar(0));
}

} // namespace

// Returns a closed device ready for sending, or null when the name is refused or the file cannot
// be read. On null nothing is left to free; otherwise the caller takes over the device and has to
// hand it to a request.
ThrottledDevice* QuorvelUnthreaded::openUploadDevice(const QString& localPath,
                                                     const QString& fileName)
{
    if (breaksHead(fileName)) {
        qWarning() << "QuorvelUnthreaded: upload refused, the file name holds a line break";
        return nullptr;
    }
    auto* device = new ThrottledDevice(localPath, fileName);
    device->setSpeedLimit(speedLimit, speedUnlimited);
    // Opening here is only a trial: it finds an unreadable file before any network request starts.
    // The device is closed again, so the sending code gets it unopened.
    if (!device->open(QIODevice::ReadOnly)) {
        qWarning() << "QuorvelUnthreaded: cannot read the file to upload:" << localPath;
        delete device;
        return nullptr;
    }
    device->close();
    return device;
}

QuorvelRequest* QuorvelUnthreaded::upload(const QString& localPath, const QString& fileName,
                                          const QString& folderId, const QString& tagValue)
{
    const QString url = host + QStringLiteral("documents/") + RequestParts::pathPart(folderId)
                        + QLatin1Char('/');
    ThrottledDevice* device = openUploadDevice(localPath, fileName);
    // On null no request has been created or registered and no signal follows, so the caller must
    // check the result itself.
    if (!device)
        return nullptr;
    // The body is read while the transfer runs, after this method has returned, so the device must
    // outlive the call. The request keeps it through setThrottledDevice, and completeUpload has it
    // deleted.
    QNetworkReply* reply = httpPostMultipartFile(url, device);
    auto* request = new QuorvelRequest(QStringLiteral("upload"), reply, nullptr);
    connect(reply, &QNetworkReply::uploadProgress, request, &QuorvelRequest::progress);
    connect(reply, &QNetworkReply::errorOccurred, this, &QuorvelUnthreaded::slotError);
    request->setThrottledDevice(device);
    request->setTag(TagParts::join({localPath, tagValue}));
    registerRequest(request);
    return request;
}

QuorvelRequest* QuorvelUnthreaded::uploadToFavorite(const QString& favoriteId,
                                                    const QString& folderId,
                                                    const QString& relativePath,
                                                    const QString& localPath,
                                                    const QString& fileName)
{
    // Checked before the device is created, so this early return has nothing to free. The file
    // name gets the same check inside openUploadDevice.
    if (breaksHead(relativePath)) {
        qWarning() << "QuorvelUnthreaded: upload refused, the relative path holds a line break";
        return nullptr;
    }
    ThrottledDevice* device = openUploadDevice(localPath, fileName);
    if (!device)
        return nullptr;
    const QString user = CloudProfile::instance()->value(QStringLiteral("userid"));
    const QString url = host + QStringLiteral("users/") + RequestParts::pathPart(user)
                        + QStringLiteral("/favorites/") + RequestParts::pathPart(favoriteId)
                        + QLatin1Char('/') + RequestParts::pathPart(folderId);
    QString relative = relativePath;
    // One leading slash is dropped, so "/docs/a.txt" becomes "docs/a.txt". The size check keeps a
    // lone "/" as it is instead of turning it into an empty header value.
    if (relative.size() > 1 && relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    QMap<QByteArray, QByteArray> headers;
    // The path travels as UTF-8 bytes in a header, not in the address, which is why line breaks in
    // it had to be ruled out above.
    headers.insert(QByteArrayLiteral("relative_path"), relative.toUtf8());
    QNetworkReply* reply = httpPostMultipart(url, device, headers);
    auto* request = new QuorvelRequest(QStringLiteral("uploadToFavorite"), reply, nullptr);
    // Progress goes to this object as well as to the request, whereas upload() connects the
    // request alone.
    connect(reply, &QNetworkReply::uploadProgress, this, &QuorvelUnthreaded::uploadSlotProgress);
    connect(reply, &QNetworkReply::uploadProgress, request, &QuorvelRequest::progress);
    connect(reply, &QNetworkReply::errorOccurred, this, &QuorvelUnthreaded::slotError);
    request->setThrottledDevice(device);
    // The local path comes first, as in upload(), but the parts after it differ: here favourite id
    // and folder id, there the caller's tagValue.
    request->setTag(TagParts::join({localPath, favoriteId, folderId}));
    request->setFavorite(true);
    registerRequest(request);
    return request;
}

// Shared end of both kinds of upload, called only once the answer has been read. The request is
// still used after sendUploadComplete, so a slot run directly by that call must not delete it.
void QuorvelUnthreaded::completeUpload(const QDomDocument& document, QuorvelRequest* request)
{
    CloudFileInfo* record = CloudFileInfo::fromAtomEntryClientTimes(document.documentElement());
    request->sendUploadComplete(record);
    request->deleteDevice();
}

void QuorvelUnthreaded::handleUploadResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    QDomDocument document;
    // If the answer cannot be read, completeUpload is skipped, so no completion is sent from here
    // and the device is not deleted here.
    if (readAnswer(reply, request, GuardedXml::Kind::Answer, &document))
        completeUpload(document, request);
}

void QuorvelUnthreaded::handleUploadToFavoriteResponse(QNetworkReply* reply,
                                                       QuorvelRequest* request)
{
    QDomDocument document;
    if (!readAnswer(reply, request, GuardedXml::Kind::Answer, &document))
        return;
    // noquote stops QDebug from escaping the XML, so the quotes are added by hand. The whole
    // answer is logged, indented by one blank per level.
    qDebug().noquote() << ('"' + document.toString(1) + '"');
    completeUpload(document, request);
}
