// Document operations of the API client: moving, renaming, deleting,
// creating and saving documents, their stream information, and downloads of
// a document into a local file.

#include "api/quorvelunthreaded.h"

#include "api/answerparts.h"
#include "api/download/quorveldownloadrequest.h"
#include "api/quorvelrequest.h"
#include "api/requestparts.h"
#include "api/tagparts.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudfolderfavcache.h"
#include "records/syncfolder/snapshot.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QDomDocument>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkReply>

using RequestParts::xmlAttr;
using RequestParts::xmlText;

// ---------------------------------------------------------------------------
// Requests

QuorvelRequest* QuorvelUnthreaded::moveFile(const QString& srcFolderId, const QString& documentId,
                                            const QString& dstFolderId, const QString& name)
{
    const QString body = QStringLiteral("<moveDocument><srcFolder id=\"%1\"/>"
                                        "<srcDocumentId id=\"%2\"/><dstFolder id=\"%3\"/>"
                                        "<name>%4</name></moveDocument>")
                             .arg(xmlAttr(srcFolderId), xmlAttr(documentId), xmlAttr(dstFolderId),
                                  xmlText(name));
    QuorvelRequest* request = soapRequest(QStringLiteral("moveFile"), body);
    request->setTag(TagParts::join({srcFolderId, documentId, dstFolderId, name}));
    return request;
}

QuorvelRequest* QuorvelUnthreaded::renameDocument(const QString& folderId,
                                                  const QString& documentId,
                                                  const QString& newName, const QString& cacheFlag)
{
    const QString body = QStringLiteral("<renameDocument><folder id=\"%1\"/>"
                                        "<document id=\"%2\"/><newName>%3</newName>"
                                        "</renameDocument>")
                             .arg(xmlAttr(folderId), xmlAttr(documentId), xmlText(newName));
    QuorvelRequest* request = soapRequest(QStringLiteral("renameDocument"), body);
    request->setTag(TagParts::join({folderId, documentId, newName, cacheFlag}));
    return request;
}

QuorvelRequest* QuorvelUnthreaded::deleteDocument(const QString& folderId,
                                                  const QString& documentName,
                                                  const QString& documentId)
{
    QString body = QStringLiteral("<deleteDocument><folder id=\"%1\"/>").arg(xmlAttr(folderId));
    if (!documentId.isEmpty())
        body += QStringLiteral("<document id=\"%1\" />").arg(xmlAttr(documentId));
    else
        body += QStringLiteral("<document>%1</document>").arg(xmlText(documentName));
    body += QStringLiteral("</deleteDocument>");
    return soapRequest(QStringLiteral("deleteDocument"), body);
}

QuorvelRequest* QuorvelUnthreaded::createDocument(const QString& title, const QString& folderId,
                                                  const QString& contentType,
                                                  const QString& content, bool overwrite)
{
    // The content is a document of its own (the device configuration) and
    // goes in as it is; the title is a name and is escaped.
    const QString body = QStringLiteral("<createDocument><folder id=\"%1\"/>").arg(xmlAttr(folderId))
                         + Utility::createAtomEntry(xmlText(title), content, xmlAttr(contentType))
                         + QStringLiteral("<overwrite>")
                         + (overwrite ? QStringLiteral("true") : QStringLiteral("false"))
                         + QStringLiteral("</overwrite></createDocument>");
    QuorvelRequest* request = soapRequest(QStringLiteral("createDocument"), body);
    request->setTag(QStringLiteral("Title: ") + title + QStringLiteral("Folderid: ") + folderId);
    return request;
}

QuorvelRequest* QuorvelUnthreaded::saveDocument(const QString& folderId, const QString& ignored,
                                                const QString& documentName,
                                                const QString& content)
{
    Q_UNUSED(ignored);
    const QString body = QStringLiteral("<saveDocument><folder id=\"%1\"/><document>%2</document>"
                                        "<stream id=\"1\" type=\"application/xml\"/>"
                                        "<content>")
                             .arg(xmlAttr(folderId), xmlText(documentName))
                         + content + QStringLiteral("</content></saveDocument>");
    return soapRequest(QStringLiteral("saveDocument"), body);
}

QuorvelRequest* QuorvelUnthreaded::getStreams(SnapshotEntry* entry, CloudFileInfo* file)
{
    const QString folderId = file ? file->folderId() : QString();
    const QString documentId = file ? file->id() : QString();
    const QString body = QStringLiteral("<getStreams><folder id=\"%1\"/><document id=\"%2\"/>"
                                        "</getStreams>")
                             .arg(xmlAttr(folderId), xmlAttr(documentId));
    QuorvelRequest* request = soapRequest(QStringLiteral("getStreams"), body);
    request->setSnapshotEntry(entry);
    return request;
}

bool QuorvelUnthreaded::isSafeDownloadTarget(const QString& localPath)
{
    if (localPath.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return false;
    return Utility::isSafePathComponent(QFileInfo(localPath).fileName());
}

QuorvelRequest* QuorvelUnthreaded::download(const QString& folderId, const QString& documentName,
                                            const QString& localPath, int ignored,
                                            const QString& documentId)
{
    Q_UNUSED(ignored);
    if (!isSafeDownloadTarget(localPath)) {
        qWarning() << "QuorvelUnthreaded: download target refused:" << localPath;
        return nullptr;
    }
    auto* request = new QuorvelDownloadRequest(QStringLiteral("download"), localPath, folderId,
                                               documentId, QStringList(), nullptr);
    if (!request->open()) {
        delete request;
        return nullptr;
    }
    // A document without an id is named: ":" and its name, which is one
    // path segment however it is spelt.
    const QString key = documentId.isEmpty()
                            ? QStringLiteral(":") + RequestParts::pathPart(documentName)
                            : RequestParts::pathPart(documentId);
    QString url = host + QStringLiteral("documents/") + RequestParts::pathPart(folderId)
                  + QLatin1Char('/') + key + QStringLiteral("/1");
    QNetworkReply* reply = httpGet(url);
    request->setReply(reply);
    connect(reply, &QNetworkReply::downloadProgress, this,
            &QuorvelUnthreaded::downloadSlotProgress);
    connect(reply, &QNetworkReply::downloadProgress, request, &QuorvelRequest::progress);
    connect(reply, &QNetworkReply::readyRead, request, qOverload<>(&QuorvelRequest::onReadyRead));
    connect(reply, &QNetworkReply::errorOccurred, this, &QuorvelUnthreaded::slotError);
    request->setTag(TagParts::join({localPath, folderId, documentId}));
    registerRequest(request);
    return request;
}

// ---------------------------------------------------------------------------
// Answers

namespace {

// The cached folder's entry for the document, made when the folder lists
// none with that id.
CloudFileInfo* documentEntry(CloudFolder* folder, const QString& documentId)
{
    if (CloudFileInfo* known = folder->fileInfoById(documentId))
        return known;
    auto* entry = new CloudFileInfo;
    entry->setId(documentId);
    folder->addFileInfo(entry);
    return folder->fileInfoById(documentId);
}

} // namespace

void QuorvelUnthreaded::handleRenameDocumentResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    Q_UNUSED(reply);
    request->emitSuccess();
    const QString tag = request->tag();
    QString folderId;
    QString documentId;
    if (tag.startsWith(QLatin1String("favorite|"))) {
        // "favorite", folder id, document id, new name, favourite id
        const QStringList parts = TagParts::split(tag, 5, 3);
        folderId = parts.value(1);
        documentId = parts.value(2);
        QMutexLocker locker(CloudFolderFavCache::mutex());
        if (CloudFolder* folder = CloudFolderFavCache::find(folderId)) {
            if (CloudFileInfo* entry = documentEntry(folder, documentId)) {
                entry->setFavoriteId(parts.value(4));
                entry->setFolderId(folderId);
                entry->setId(documentId);
                entry->setName(parts.value(3));
            }
        }
    } else {
        // folder id, document id, new name, cache flag
        const QStringList parts = TagParts::split(tag, 4, 2);
        folderId = parts.value(0);
        documentId = parts.value(1);
        if (!parts.value(3).isEmpty()) {
            QMutexLocker locker(CloudFolderCache::mutex());
            if (CloudFolder* folder = CloudFolderCache::find(folderId)) {
                if (CloudFileInfo* entry = documentEntry(folder, documentId)) {
                    entry->setFolderId(folderId);
                    entry->setId(documentId);
                    entry->setName(parts.value(2));
                }
            }
        }
    }
    emit documentRenamed(folderId, documentId);
}

void QuorvelUnthreaded::handleGetStreamsResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    SnapshotEntry* entry = request->snapshotEntry();
    QDomDocument document;
    if (!readAnswer(reply, request, GuardedXml::Kind::Answer, &document))
        return;
    const QDomNode first = document.elementsByTagName(QStringLiteral("atom:entry")).at(0);
    CloudFileInfo* record = CloudFileInfo::fromStreamXML(first);
    if (entry && record) {
        entry->setSize(record->size());
        entry->setModified(record->modified());
    }
    delete record;
    emit itemStreams(request);
}
