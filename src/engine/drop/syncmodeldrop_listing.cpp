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

#include <memory>

using FolderListSignal = void (QuorvelUnthreaded::*)(QDomElement, SnapshotEntry*, int, int, int, QString);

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
        listingPages.start();
        listedDocuments.clear();
        requestListingPage(0);
        return;
    }
    qDebug() << "SyncModelDrop->onPathResolved, "
             << "Documents folder doesn't exist! \nisLoaded: " << (localListed ? "True" : "False");
    listingDone();
}

void SyncModelDrop::requestListingPage(int offset)
{
    listingPages.asked(offset);
    listingRequest = client->queryFolder(listingFolderId, listingTag, offset, listingPage,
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

void SyncModelDrop::onFolderList(QDomElement page, SnapshotEntry* tag, int totalResult,
                                 int startIndex, int itemsPerPage, QString folderId)
{
    Q_UNUSED(totalResult);
    Q_UNUSED(startIndex);
    Q_UNUSED(itemsPerPage);
    // The client's listings are broadcasts: only the answer for the target counts.
    if (runState_ == 1 || tag != listingTag || folderId != listingFolderId || !listingRequest
        || client->answeringRequest() != listingRequest.data())
        return;
    switch (listingPages.take(page, ListingPages::entriesOf(page))) {
    case ListingPages::Outcome::Fails:
        qWarning().noquote() << "SyncModelDrop: the target's listing cannot be read:" << listingPages.why();
        onFolderListFailed(false, false, false);
        return;
    case ListingPages::Outcome::Restart:
        qDebug().noquote() << "SyncModelDrop: the target's listing starts again:" << listingPages.why();
        listedDocuments.clear();
        requestListingPage(0);
        return;
    case ListingPages::Outcome::Fits:
        break;
    }
    listedDocuments += listingPages.fresh();
    if (!listingPages.isComplete()) {
        requestListingPage(listingPages.nextOffset());
        return;
    }
    // A name missing from a listing that kept shifting may still be taken:
    // a dropped file would go up over that document.
    if (!listingPages.isWhole()) {
        qWarning() << "SyncModelDrop: the target kept changing while it was listed";
        onFolderListFailed(false, false, false);
        return;
    }
    if (!recordListing(CloudFolderCache::find(listingFolderId))) {
        onFolderListFailed(false, false, false);
        return;
    }
    listingDone();
}

void SyncModelDrop::listingDone()
{
    stopListening();
    qDebug() << "SyncModelDrop->onFolderList: loaded: " << (localListed ? "True" : "False");
    remoteListed = true;
    maybeStartUploads();
}

// The target's content, as the scan snapshots of the drop folder, whose
// names tell the clashes. Each tree gets entries of its own.
bool SyncModelDrop::recordListing(CloudFolder* folder)
{
    QMutexLocker cacheLock(CloudFolderCache::mutex());
    if (!folder)
        return false;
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
        for (const QDomElement& listed : qAsConst(listedDocuments)) {
            const std::unique_ptr<CloudFileInfo> document(CloudFileInfo::fromAtomEntryClientTimes(listed));
            auto* entry = new SnapshotEntry(root, document->name(), document->size(),
                                            document->modified());
            entry->setDocumentId(document->id());
            entry->setFolderId(document->folderId());
            root->appendChild(entry);
        }
    }
    return true;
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
