// Operations inside a followed share: the REST twins of the folder and
// document operations, answered by the same handlers, which tell them by the
// "favorite" first part of their tag.

#include "api/quorvelunthreaded.h"

#include "api/download/quorveldownloadrequest.h"
#include "api/quorvelrequest.h"
#include "api/requestparts.h"
#include "api/tagparts.h"
#include "cloud/cloudprofile.h"

#include <QDebug>
#include <QNetworkReply>

using RequestParts::pathPart;
using RequestParts::xmlAttr;

namespace {

const QString kFavorite = QStringLiteral("favorite");

} // namespace

QString QuorvelUnthreaded::favoriteUrl(const QString& favoriteId) const
{
    const QString user = CloudProfile::instance()->value(QStringLiteral("userid"));
    return host + QStringLiteral("users/") + pathPart(user) + QStringLiteral("/favorites/")
           + pathPart(favoriteId) + QLatin1Char('/');
}

QuorvelRequest* QuorvelUnthreaded::registerFavoriteRequest(const QString& action,
                                                           QNetworkReply* reply,
                                                           const QStringList& tagParts)
{
    connect(reply, &QNetworkReply::errorOccurred, this, &QuorvelUnthreaded::slotError);
    auto* request = new QuorvelRequest(action, reply, nullptr);
    request->setTag(TagParts::join(tagParts));
    request->setFavorite(true);
    registerRequest(request);
    return request;
}

QuorvelRequest* QuorvelUnthreaded::deleteFolderInFavorite(const QString& favoriteId,
                                                          const QString& folderId,
                                                          const QString& childFolderId)
{
    const QString url = favoriteUrl(favoriteId) + pathPart(folderId) + QStringLiteral("/folders/")
                        + pathPart(childFolderId);
    return registerFavoriteRequest(QStringLiteral("deleteFolder"), httpDelete(url),
                                   {kFavorite, folderId, childFolderId, favoriteId});
}

QuorvelRequest* QuorvelUnthreaded::deleteDocumentInFavorite(const QString& favoriteId,
                                                            const QString& folderId,
                                                            const QString& documentId)
{
    const QString url = favoriteUrl(favoriteId) + pathPart(folderId)
                        + QStringLiteral("/documents/") + pathPart(documentId);
    return registerFavoriteRequest(QStringLiteral("deleteDocument"), httpDelete(url),
                                   {kFavorite, folderId, documentId, favoriteId});
}

QuorvelRequest* QuorvelUnthreaded::renameDocumentInFavorite(const QString& favoriteId,
                                                            const QString& folderId,
                                                            const QString& documentId,
                                                            const QString& newName)
{
    const QString url = favoriteUrl(favoriteId) + pathPart(folderId)
                        + QStringLiteral("/documents/") + pathPart(documentId);
    const QString body = QStringLiteral("<renameDocument newName=\"%1\" />").arg(xmlAttr(newName));
    return registerFavoriteRequest(QStringLiteral("renameDocument"), httpPut(url, body.toUtf8()),
                                   {kFavorite, folderId, documentId, newName, favoriteId});
}

QuorvelRequest* QuorvelUnthreaded::modifyFolderInFavorite(const QString& favoriteId,
                                                          const QString& parentFolderId,
                                                          const QString& folderId,
                                                          const QString& newName)
{
    const QString url = favoriteUrl(favoriteId) + pathPart(parentFolderId)
                        + QStringLiteral("/folders/") + pathPart(folderId);
    const QString body = QStringLiteral("<renameFolder newName=\"%1\" />").arg(xmlAttr(newName));
    return registerFavoriteRequest(QStringLiteral("modifyFolder"), httpPut(url, body.toUtf8()),
                                   {kFavorite, folderId, newName, favoriteId});
}

QuorvelRequest* QuorvelUnthreaded::downloadFromFavorite(const QString& favoriteId,
                                                        const QString& localPath,
                                                        const QString& remotePath)
{
    if (!isSafeDownloadTarget(localPath)) {
        qWarning() << "QuorvelUnthreaded: download target refused:" << localPath;
        return nullptr;
    }
    auto* request = new QuorvelDownloadRequest(QStringLiteral("download"), localPath, favoriteId,
                                               remotePath, QStringList(), nullptr);
    if (!request->open()) {
        delete request;
        return nullptr;
    }
    QString url = QStringLiteral("%1users/%2/favorites/%3/webshare/%4")
                      .arg(host, pathPart(userId), pathPart(favoriteId),
                           pathPart(remotePath, QByteArrayLiteral("/")));
    QNetworkReply* reply = httpGet(url);
    request->setReply(reply);
    connect(reply, &QNetworkReply::downloadProgress, request, &QuorvelRequest::progress);
    connect(reply, &QNetworkReply::downloadProgress, this,
            &QuorvelUnthreaded::downloadSlotProgress);
    connect(reply, &QNetworkReply::readyRead, request, qOverload<>(&QuorvelRequest::onReadyRead));
    connect(reply, &QNetworkReply::errorOccurred, this, &QuorvelUnthreaded::slotError);
    request->setTag(localPath);
    request->setFavorite(true);
    registerRequest(request);
    return request;
}
