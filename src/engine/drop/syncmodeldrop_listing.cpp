// The drop model's view of its target: resolving the target path, listing
// the target folder page by page into the drop folder's scan snapshots, and
// taking the dropped folders one by one.

#include "engine/drop/syncmodeldrop.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudpath.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/resolvepathrequest.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

using FolderListSignal = void (QuorvelUnthreaded::*)(CloudFolder*, int, int, int, QString);

void SyncModelDrop::doPathResolve()
{
    releaseResolveRequest();
    resolveRequest = new ResolvePathRequest(resolvedTargetPath());
    connect(resolveRequest, &ResolvePathRequest::pathResolved, this, &SyncModelDrop::onPathResolved);
    connect(resolveRequest, &ResolvePathRequest::pathResolveFailed, this,
            &SyncModelDrop::onFailedRequest);
    resolveRequest->execute(client);
}

void SyncModelDrop::onPathResolved(CloudPath* path)
{
    if (runState_ == 1 || (resolveRequest && sender() && sender() != resolveRequest))
        return;
    qDebug() << "onpathresolved: loaded: " << (localListed ? "True" : "False")
             << "Current Thread: " << QThread::currentThreadId();
    // Only a target that exists is listed: a partly resolved path names the
    // deepest existing folder above it, whose content is not the target's.
    CloudFolder* folder = path && path->status() == 1 ? path->folder() : nullptr;
    if (folder && !listingRequested) {
        qDebug().noquote() << "folder is not 0, list folderstructure.." << path->path();
        listingRequested = true;
        listingFolderId = folder->id();
        connect(client, static_cast<FolderListSignal>(&QuorvelUnthreaded::folderList), this,
                &SyncModelDrop::onFolderList, Qt::UniqueConnection);
        requestListingPage(0);
        return;
    }
    qDebug() << "SyncModelDrop->onPathResolved, "
             << "Documents folder doesn't exist! \nisLoaded: " << (localListed ? "True" : "False");
    onFolderList(nullptr, 0, 0, 0, QString());
}

void SyncModelDrop::requestListingPage(int offset)
{
    listingOffset = offset;
    listingRequest = client->queryFolder(listingFolderId, nullptr, offset, listingPage,
                                         QStringLiteral("queryFolder"));
    if (listingRequest)
        connect(listingRequest.data(), &QuorvelRequest::failed, this,
                [this](bool lost, bool, bool authentication, QString) {
                    onFolderListFailed(lost, false, authentication);
                });
}

void SyncModelDrop::stopListening()
{
    disconnect(client, static_cast<FolderListSignal>(&QuorvelUnthreaded::folderList), this,
               &SyncModelDrop::onFolderList);
    if (listingRequest)
        disconnect(listingRequest.data(), nullptr, this, nullptr);
    listingRequest = nullptr;
}

void SyncModelDrop::onFolderList(CloudFolder* folder, int totalResult, int startIndex,
                                 int itemsPerPage, QString folderId)
{
    Q_UNUSED(startIndex);
    Q_UNUSED(itemsPerPage);
    if (runState_ == 1)
        return;
    const bool direct = !folder && folderId.isEmpty();
    // The client's listings are broadcasts: only the answer for the target counts.
    if (!direct && folderId != listingFolderId)
        return;
    if (!direct) {
        if (listingOffset + listingPage < totalResult) {
            requestListingPage(listingOffset + listingPage);
            return;
        }
        recordListing(CloudFolderCache::find(listingFolderId));
    }
    stopListening();
    qDebug() << "SyncModelDrop->onFolderList: loaded: " << (localListed ? "True" : "False");
    remoteListed = true;
    maybeStartUploads();
}

// The target's content, as the scan snapshots of the drop folder, whose
// names tell the clashes. Each tree gets entries of its own.
void SyncModelDrop::recordListing(CloudFolder* folder)
{
    QMutexLocker cacheLock(CloudFolderCache::mutex());
    if (!folder)
        return;
    qDebug().noquote() << "SyncModelDrop, onFolderList: " + folder->path() << " id: " + folder->id();
    SnapshotEntry* mainRoot = dropFolder_->snapshot()->rootEntry();
    mainRoot->setFolderId(folder->id());
    mainRoot->setName(folder->name());
    mainRoot->setPath(folder->path());
    for (Snapshot* snapshot : {dropFolder_->remoteSnapshot(), dropFolder_->localSnapshot()}) {
        if (!snapshot)
            continue;
        SnapshotEntry* root = snapshot->rootEntry();
        root->setPath(folder->path());
        root->setName(folder->name());
        for (int i = 0; i < folder->childFolderCount(); ++i) {
            const CloudFolder* child = folder->childFolderAt(i);
            auto* entry = new SnapshotEntry(root, child->name(), child->name());
            entry->setFolderId(child->id());
            root->appendChild(entry);
        }
        for (int i = 0; i < folder->fileInfoCount(); ++i) {
            const CloudFileInfo* document = folder->fileInfoAt(i);
            auto* entry = new SnapshotEntry(root, document->name(), document->size(),
                                            document->modified());
            entry->setDocumentId(document->id());
            entry->setFolderId(document->folderId());
            root->appendChild(entry);
        }
    }
}

void SyncModelDrop::onFolderListFailed(bool internetConnectionLost, bool, bool)
{
    qDebug() << "SyncModelDrop::onFolderListFailed: Failed to load file or folder listing";
    if (runState_ == 1)
        return;
    stopListening();
    if (internetConnectionLost) {
        // The listing is asked for again once the connection is back.
        listingRequested = false;
        emit connectionLost();
        later(resolveMsecs, &SyncModelDrop::doPathResolve);
        return;
    }
    // The window shows the notice; the drop ends now.
    emit serviceNotResponding();
    abortDrop();
}

void SyncModelDrop::checkNextDropSyncFolder()
{
    if (runState_ != 0 || currentFolder_)
        return;
    qDebug() << "Getting folder from drop folder queue (folderQueue2 used) ";
    if (folderQueue_.isEmpty()) {
        qDebug() << "Getting folder from drop folder queue: folderList empty ";
        finishDrop();
        return;
    }
    // A folder whose listing the worker has not reported yet is its to fill.
    SyncFolder* next = nullptr;
    for (SyncFolder* folder : qAsConst(folderQueue_)) {
        if (folder->syncState() != 1 && folder->syncState() != 9) {
            next = folder;
            break;
        }
    }
    if (!next)
        return;
    currentFolder_ = next;
    clashName.clear();
    setFolderState(next, 2);
    if (next == dropFolder_) {
        qDebug() << "FilesFolder upload... Files: " << next->uploadCount();
        setFolderState(next, 5);
        startSyncProcess();
        return;
    }
    qDebug().noquote() << "Uploading " + next->localPath() << " - Files: " << next->uploadCount();
    if (!QFile::exists(next->localPath())) {
        emit localFolderNotFound(next->localPath());
        setFolderState(next, 0);
        currentFolder_ = nullptr;
        releaseFolder(next);
        checkNextDropSyncFolder();
        return;
    }
    setFolderState(next, 5);
    // The dropped folder goes into the target under its own name, or under
    // a free one when the target holds that name already.
    const QString name = QFileInfo(next->localPath()).fileName();
    if (decidedNames.contains(next)) {
        // Taken again after an interruption: the name it was created under.
        const QString decided = decidedNames.value(next);
        clashName = decided == name ? QString() : decided;
    } else if (Snapshot* remote = dropFolder_->remoteSnapshot()) {
        SnapshotEntry* root = remote->rootEntry();
        for (int i = 0; i < root->childCount(); ++i) {
            SnapshotEntry* child = root->child(i);
            if (child->name() != name)
                continue;
            const QString free = dropFolder_->availableName(child->name());
            child->setIname(free);
            clashName = free;
            break;
        }
    }
    decidedNames.insert(next, clashName.isEmpty() ? name : clashName);
    startSyncProcess();
}
