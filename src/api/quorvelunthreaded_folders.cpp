// Folder operations of the API client: listing, querying, creating, moving,
// renaming and deleting folders, and the answers that fill the folder caches.

#include "api/quorvelunthreaded.h"

#include "api/answerparts.h"
#include "api/quorvelrequest.h"
#include "api/requestparts.h"
#include "api/tagparts.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudfolderfavcache.h"
#include "cloud/cloudselectfoldercache.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QDomDocument>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QUrl>

namespace {

const QString kVexloPath = QStringLiteral("vmos://Documents/Vexlo");
const QString kVexloName = QStringLiteral("Vexlo");


using RequestParts::xmlAttr;

CloudFolder* cachedVexlo()
{
    CloudFolder* folder = CloudFolderCache::findByPath(kVexloPath);
    return folder && folder->name() == kVexloName ? folder : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Requests

QuorvelRequest* QuorvelUnthreaded::getFolderXML(const QString& sysname, const QString& folderId,
                                                const QString& mode)
{
    const QString body = QStringLiteral("<getFolderXML><folder id=\"%1\"/></getFolderXML>")
                             .arg(xmlAttr(folderId));
    QuorvelRequest* request = soapRequest(QStringLiteral("getFolderXML"), body);
    request->setTag(TagParts::join({sysname, mode}));
    return request;
}

QuorvelRequest* QuorvelUnthreaded::queryFolder(const QString& folderId, SnapshotEntry* parent,
                                               int offset, int count, const QString& action)
{
    const QString body = QStringLiteral("<queryFolder><folder id=\"%1\"/><query/><filter/>"
                                        "<order>published</order><count>%2</count>"
                                        "<offset>%3</offset><ascending>true</ascending>"
                                        "</queryFolder>")
                             .arg(xmlAttr(folderId), QString::number(count),
                                  QString::number(offset));
    QuorvelRequest* request = soapRequest(action, body);
    request->setTag(folderId);
    request->setSnapshotEntry(parent);
    return request;
}

QuorvelRequest* QuorvelUnthreaded::queryFolderByTitle(const QString& folderId, const QString& title,
                                                      int offset, int count, const QString& action)
{
    Q_UNUSED(offset);
    const QString body = QStringLiteral("<queryFolder><folder id=\"%1\"/>"
                                        "<query>title:'%2'</query><filter/>"
                                        "<order>title</order><count>%3</count>"
                                        "<ascending>false</ascending></queryFolder>")
                             .arg(xmlAttr(folderId), Utility::escapeXml(title),
                                  QString::number(count));
    QuorvelRequest* request = soapRequest(action, body);
    request->setTag(folderId);
    return request;
}

QuorvelRequest* QuorvelUnthreaded::getFolderListing(const QString& relativePath,
                                                    SnapshotEntry* parent, const QString& sysname,
                                                    const QString& lookupPath, const QString& flag)
{
    QString url = host + relativePath;
    QNetworkReply* reply = httpGet(url);
    connect(reply, &QNetworkReply::errorOccurred, this, &QuorvelUnthreaded::slotError);
    auto* request = new QuorvelRequest(QStringLiteral("getFolderListing"), reply, nullptr);
    request->setTag(TagParts::join({sysname, lookupPath, flag}));
    request->setSnapshotEntry(parent);
    registerRequest(request);
    return request;
}

QuorvelRequest* QuorvelUnthreaded::newFolder(const QString& parentId, const QString& parentPath,
                                             const QString& name, const QString& noCacheFlag,
                                             const QString& cacheChoice, const QString& buildFlag)
{
    const QString body = QStringLiteral("<newFolder><folder id=\"%1\"/>"
                                        "<childFolder>%2</childFolder></newFolder>")
                             .arg(xmlAttr(parentId), Utility::escapeXml(name));
    QuorvelRequest* request = soapRequest(QStringLiteral("newFolder"), body);
    const QString separator = parentPath.endsWith(QLatin1String("//")) ? QString()
                                                                         : QStringLiteral("/");
    request->setTag(TagParts::join(
        {parentPath + separator + name, parentId, noCacheFlag, cacheChoice, buildFlag}));
    return request;
}

QuorvelRequest* QuorvelUnthreaded::moveFolder(const QString& srcFolderId,
                                              const QString& srcChildFolderId,
                                              const QString& dstFolderId, const QString& name)
{
    const QString body = QStringLiteral("<moveFolder><srcFolder id=\"%1\"/>"
                                        "<srcChildFolder id=\"%2\"/><dstFolder id=\"%3\"/>"
                                        "<name>%4</name></moveFolder>")
                             .arg(xmlAttr(srcFolderId), xmlAttr(srcChildFolderId), xmlAttr(dstFolderId),
                                  Utility::escapeXml(name));
    QuorvelRequest* request = soapRequest(QStringLiteral("moveFolder"), body);
    request->setTag(TagParts::join({srcFolderId, srcChildFolderId, dstFolderId, name}));
    return request;
}

QuorvelRequest* QuorvelUnthreaded::modifyFolder(const QString& folderId,
                                                const QString& childFolderId, const QString& name,
                                                const QString& cacheFlag)
{
    const QString body = QStringLiteral("<modifyFolder><folder id=\"%1\"/>"
                                        "<childFolder id=\"%2\"/><name>%3</name></modifyFolder>")
                             .arg(xmlAttr(folderId), xmlAttr(childFolderId), Utility::escapeXml(name));
    QuorvelRequest* request = soapRequest(QStringLiteral("modifyFolder"), body);
    request->setTag(TagParts::join({childFolderId, name, cacheFlag}));
    return request;
}

QuorvelRequest* QuorvelUnthreaded::deleteFolder(const QString& folderId,
                                                const QString& childFolderId, const QString& value)
{
    QString body = QStringLiteral("<deleteFolder><folder id=\"%1\"/>")
                       .arg(xmlAttr(folderId));
    if (!childFolderId.isEmpty())
        body += QStringLiteral("<childFolder id=\"%1\"/>").arg(xmlAttr(childFolderId));
    body += QStringLiteral("</deleteFolder>");
    QuorvelRequest* request = soapRequest(QStringLiteral("deleteFolder"), body);
    request->setTag(TagParts::join({folderId, childFolderId, value}));
    return request;
}

QuorvelRequest* QuorvelUnthreaded::newFolderInFavorite(const QString& favoriteId,
                                                       const QString& parentFolderId,
                                                       const QString& childName)
{
    const QString url = favoriteUrl(favoriteId) + QStringLiteral("webshare/");
    const QString body = QStringLiteral("<newFolder folderId=\"%1\" childName=\"%2\" />")
                             .arg(xmlAttr(parentFolderId), xmlAttr(childName));
    return registerFavoriteRequest(
        QStringLiteral("newFolder"), httpPost(url, body.toUtf8(), 0),
        {QStringLiteral("favorite"), favoriteId, parentFolderId, childName, QString()});
}

// ---------------------------------------------------------------------------
// Answers

void QuorvelUnthreaded::handleGetFolderXMLResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    const QStringList parts = TagParts::split(request->tag(), 2, 0);
    const QString sysname = parts.value(0);
    const QString mode = parts.value(1);
    QDomDocument document;
    if (!readAnswer(reply, request, GuardedXml::Kind::Listing, &document))
        return;

    CloudFolder* folder = nullptr;
    if (mode == QLatin1String("selectFolder"))
        folder = CloudSelectFolderCache::updateFromFolderXML(sysname, document.documentElement());
    else
        folder = CloudFolderCache::updateFromFolderXML(sysname, document.documentElement());
    handleThreadedFolderXMLResponse(folder, mode == QLatin1String("true"),
                                    mode == QLatin1String("selectFolder"));
}

void QuorvelUnthreaded::handleThreadedFolderXMLResponse(CloudFolder* folder, bool vexloFolder,
                                                        bool SelectFolder)
{
    CloudFolder* vexlo = CloudFolderCache::findByPath(kVexloPath);
    if (vexlo && vexloFolder) {
        if (vexlo->name() == kVexloName) {
            qDebug() << "FOLDER IS HERE";
            emit folderVexloExists(vexlo);
        }
        return;
    }
    if (SelectFolder) {
        emit selectFolderXML(folder);
        return;
    }
    if (vexloFolder)
        return;
    if (folder)
        qDebug() << "HandleFolderXml, folderId: " << folder->id() << " Path: " << folder->path();
    else
        qDebug() << "HandleFolderXml: the answer held no folder";
    emit foldersXML(folder);
}

void QuorvelUnthreaded::handleQueryFolderResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    QDomDocument document;
    if (!readAnswer(reply, request, GuardedXml::Kind::Listing, &document))
        return;
    const QDomElement root = document.documentElement();
    const QString folderId = request->tag();
    AnswerParts::PageCounts counts;
    if (!AnswerParts::readPageCounts(root, &counts)) {
        reportUnreadableAnswer(request, QStringLiteral("its counts are no numbers a listing can page through"));
        return;
    }

    if (SnapshotEntry* entry = request->snapshotEntry()) {
        emit folderList(root, entry, counts.total, counts.startIndex, counts.itemsPerPage, folderId);
        return;
    }
    CloudFolder* folder = CloudFolderCache::addFileInfosFromAtom(root);
    if (!folder)
        folder = CloudFolderCache::find(folderId);
    emit folderList(folder, counts.total, counts.startIndex, counts.itemsPerPage, folderId);
}

void QuorvelUnthreaded::handleFolderFolderListResponse(QNetworkReply* reply,
                                                       QuorvelRequest* request)
{
    const QStringList parts = TagParts::split(request->tag(), 3, 1);
    const QString sysname = parts.value(0);
    const QString lookupPath = parts.value(1);
    const QString flag = parts.value(2);
    QDomDocument document;
    if (!readAnswer(reply, request, GuardedXml::Kind::Listing, &document))
        return;
    const QDomElement root = document.documentElement();
    const QString id = root.attribute(QStringLiteral("id"));

    if (SnapshotEntry* entry = request->snapshotEntry()) {
        emit folderFolderList(root, entry, id);
        return;
    }
    CloudFolder* folder = CloudFolderCache::updateFromFolderXML(sysname, root);
    if (flag == QLatin1String("true")) {
        if (CloudFolder* vexlo = cachedVexlo()) {
            qWarning() << "handleFolderFolderListResponse: Vexlo folder was found.";
            emit folderVexloExists(vexlo);
        }
        return;
    }
    if (!lookupPath.isEmpty())
        folder = CloudFolderCache::findByPath(lookupPath);
    // A listing of a folder that is not cached (or an answer without a
    // folder) is reported with no folder; receivers check for null.
    emit folderFolderList(folder, folder ? folder->id() : id);
}

void QuorvelUnthreaded::handleNewFolderResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    QDomDocument document;
    if (!readAnswer(reply, request, GuardedXml::Kind::Answer, &document))
        return;
    qDebug() << document.toString(1);
    const QDomNodeList ids = document.elementsByTagName(QStringLiteral("newFolderId"));
    const QString newId = ids.isEmpty() ? QString() : ids.at(0).toElement().text();
    request->sendSuccess(newId);

    const QString tag = request->tag();
    if (tag.startsWith(QLatin1String("favorite|"))) {
        // "favorite", favourite id, parent id, child name, (empty): the
        // name may hold "|", the ids around it do not.
        const QStringList parts = TagParts::split(tag, 5, 3);
        const QString favoriteId = parts.value(1);
        const QString parentId = parts.value(2);
        const QString childName = parts.value(3);
        CloudFolder* result = nullptr;
        bool filed = true;
        {
            // The cache is changed under its lock; receivers run after it.
            QMutexLocker locker(CloudFolderFavCache::mutex());
            if (CloudFolder* known = CloudFolderFavCache::find(newId)) {
                known->setName(childName);
                known->setId(newId);
                result = known;
            } else {
                CloudFolder* parent = CloudFolderFavCache::find(parentId);
                auto* parentFavorite = dynamic_cast<CloudFavoriteFolder*>(parent);
                auto* created = new CloudFavoriteFolder(
                    parentFavorite ? parentFavorite->access() : 0, childName, favoriteId);
                created->setId(newId);
                if (parent) {
                    parent->addChildFolder(created);
                    created->setParentFolder(parent);
                }
                filed = parent != nullptr;
                result = created;
            }
        }
        reportCreatedFolder(result, filed);
        return;
    }

    // path (may hold "|"), parent id, no-cache flag, cache choice, build flag
    const QStringList parts = TagParts::split(tag, 5, 0);
    const QString path = parts.value(0);
    const QString noCache = parts.value(2);
    const QString cacheChoice = parts.value(3);
    const QString build = parts.value(4);
    if (cacheChoice.isEmpty() && build.isEmpty())
        return;
    const bool selectCache = cacheChoice == QLatin1String("true");

    int cut = path.lastIndexOf(QLatin1Char('/'));
    if (cut < 0)
        cut = path.lastIndexOf(QLatin1Char('\\'));
    QString name = cut < 0 ? path : path.mid(cut + 1);
    QString parentPath = cut < 0 ? QString() : path.left(cut);
    if (parentPath.endsWith(QLatin1String(":/")))
        parentPath += QLatin1Char('/');
    const int schemeEnd = parentPath.indexOf(QLatin1String("://"));
    const QString sysname = schemeEnd < 0 ? QStringLiteral("vmos") : parentPath.left(schemeEnd);

    auto* created = new CloudFolder(sysname, name, newId, false);
    // An answer without the new id names no folder that could be filed.
    if (newId.isEmpty())
        qWarning() << "QuorvelUnthreaded: newFolder answer without a folder id";
    if (noCache == QLatin1String("true") || newId.isEmpty()) {
        reportCreatedFolder(created, false);
        return;
    }

    bool filed = true;

    {
        QMutexLocker locker(selectCache ? CloudSelectFolderCache::mutex()
                                        : CloudFolderCache::mutex());
        CloudFolder* known = selectCache ? CloudSelectFolderCache::find(newId)
                                         : CloudFolderCache::find(newId);
        if (known) {
            // The cached folder takes the name; the new object stays outside
            // the cache.
            known->setName(name);
            filed = false;
        } else {
            CloudFolder* parent = nullptr;
            if (selectCache) {
                CloudSelectFolderCache::insert(created, path);
                parent = CloudSelectFolderCache::findByPath(parentPath);
            } else {
                CloudFolderCache::insert(created, path);
                parent = CloudFolderCache::findByPath(parentPath);
            }
            if (parent) {
                parent->addChildFolder(created);
                created->setParentFolder(parent);
            }
        }
    }
    reportCreatedFolder(created, filed);
}

void QuorvelUnthreaded::reportCreatedFolder(CloudFolder* folder, bool filed)
{
    CloudFolder* const previous = unfiledCreated;
    unfiledCreated = filed ? nullptr : folder;
    emit folderCreated(folder);
    // Whatever no receiver took is nobody's but ours.
    if (!filed && unfiledCreated == folder)
        delete folder;
    unfiledCreated = previous;
}

bool QuorvelUnthreaded::takeCreatedFolder(CloudFolder* folder)
{
    if (!folder || folder != unfiledCreated)
        return false;
    unfiledCreated = nullptr;
    return true;
}

void QuorvelUnthreaded::handleModifyFolderResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    Q_UNUSED(reply);
    request->emitSuccess();
    const QString tag = request->tag();
    if (tag.startsWith(QLatin1String("favorite|"))) {
        // "favorite", folder id, new name, favourite id
        const QStringList parts = TagParts::split(tag, 4, 2);
        CloudFolderFavCache::renameFolder(parts.value(1), parts.value(2));
        emit folderRenamed(parts.value(1));
        return;
    }
    // child folder id, new name (may hold "|"), cache flag
    const QStringList parts = TagParts::split(tag, 3, 1);
    if (!parts.value(2).isEmpty())
        CloudFolderCache::renameFolder(parts.value(0), parts.value(1));
    emit folderRenamed(parts.value(0));
}

void QuorvelUnthreaded::handleDeleteResponse(QNetworkReply* reply, QuorvelRequest* request)
{
    Q_UNUSED(reply);
    request->emitSuccess();
    emit pathRemoveSuccess(request->tag());
}
