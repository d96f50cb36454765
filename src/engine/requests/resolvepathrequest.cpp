/*
 * Finds how much of a cloud path exists by following its segments through the folder cache.
 * execute() starts the walk at once when the drive's root folder is cached; otherwise a
 * GetFolderTree fills the cache first and its signal starts resolveSegments(). pathResolved is
 * also emitted when the walk stops early, so receivers have to read the status and folder of the
 * CloudPath. pathResolveFailed is left for an unknown drive or a failed listing.
 */
#include "engine/requests/resolvepathrequest.h"

#include "api/quorvelunthreaded.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudpath.h"
#include "cloud/cloudprofile.h"
#include "engine/requests/getfoldertree.h"

#include <QDebug>
#include <QMutexLocker>

#include <atomic>

namespace {
// Lookups run on the sync thread and on the GUI thread.
std::atomic<int> liveLookups{0};
} // namespace

// Counts the objects that exist, including those that have finished but are not yet deleted.
int ResolvePathRequest::liveCount()
{
    return liveLookups.load();
}

ResolvePathRequest::ResolvePathRequest(const QString& cloudPathText)
    : QObject(nullptr),
      cloudPath(new CloudPath(cloudPathText)),
      path(cloudPathText)
{
    const int schemeEnd = cloudPathText.indexOf(QLatin1String("://"));
    sysname = schemeEnd < 0 ? cloudPathText : cloudPathText.left(schemeEnd);
    const QString rest = schemeEnd < 0 ? QString() : cloudPathText.mid(schemeEnd + 3);
    segments = rest.split(QLatin1Char('/'));
    current = sysname + QStringLiteral(":/");

    QMutexLocker locker(CloudProfile::mutex());
    drive = CloudProfile::instance()->driveBySysname(sysname);
    if (drive)
        rootFolderId = drive->folderId();
    ++liveLookups;
}

ResolvePathRequest::~ResolvePathRequest()
{
    --liveLookups;
    // Deleting the tree also cancels a listing still in flight. pathResolved can be emitted from
    // within the tree's own signal, so a receiver should free this object with deleteLater().
    delete tree;
    delete cloudPath;
}

void ResolvePathRequest::execute(QuorvelUnthreaded* apiClient)
{
    // This signal, like pathResolved for a cached root, fires before execute() returns, so
    // receivers must connect first.
    if (!drive) {
        qWarning().noquote() << "ResolvePathRequest: Cloud Drive wasn't found | " + path;
        emit pathResolveFailed(false, true);
        return;
    }
    client = apiClient;
    if (CloudFolderCache::find(rootFolderId)) {
        resolveSegments();
        return;
    }
    tree = new GetFolderTree(sysname, rootFolderId, nullptr);
    connect(tree, &GetFolderTree::folderTree, this, &ResolvePathRequest::onFolderTree);
    connect(tree, &GetFolderTree::foldersXMLFailed, this, &ResolvePathRequest::onFoldersXMLFailed);
    tree->execute(client);
}

void ResolvePathRequest::onFolderTree(GetFolderTree* req)
{
    Q_UNUSED(req);
    resolveSegments();
}

void ResolvePathRequest::resolveSegments()
{
    QStringList linkFolders;
    {
        QMutexLocker locker(CloudFolderCache::mutex());
        while (index < segments.size()) {
            const QString& segment = segments.at(index);
            // Both name checks come before the cache lookup, so such a segment stops the walk with
            // the folder above it as the result.
            if (CloudPath::isAclName(segment)) {
                cloudPath->setStatus(CloudPath::AclSegment);
                break;
            }
            if (CloudDrive::isSpecialFolderName(segment)) {
                cloudPath->setStatus(CloudPath::RefusedSegment);
                break;
            }
            current += QLatin1Char('/') + segment;
            CloudFolder* folder = CloudFolderCache::findByPath(current);
            if (!folder) {
                cloudPath->setStatus(CloudPath::NotFound);
                break;
            }
            cloudPath->setFolder(folder);
            // Ids are only collected here and requested once the block has released the cache
            // lock.
            if (folder->isLink())
                linkFolders.append(folder->id());
            ++index;
        }
    }
    // The link folders' own trees fill the cache later; the walk does not
    // wait for them.
    for (const QString& id : qAsConst(linkFolders))
        client->getFolderXML(cloudPath->sysname(), id, QString());
    emit pathResolved(cloudPath);
}

// Also reached when the tree gave up for another reason, such as a dropped reply or too many
// listings. The false second argument sets these apart from the unknown drive in execute().
void ResolvePathRequest::onFoldersXMLFailed(bool internetConnectionLost)
{
    qDebug() << "The folder listing has failed";
    if (!internetConnectionLost) {
        CloudFolder* folder = cloudPath->folder();
        qWarning().noquote() << "RP:FX:IC:" << false << "FID:"
                             << ('"' + (folder ? folder->id() : QString()) + '"');
    }
    emit pathResolveFailed(internetConnectionLost, false);
}
