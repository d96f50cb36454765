// The drop model's step function: the next plan item of the current folder,
// one request at a time, and the success answers of the requests.

#include "engine/drop/syncmodeldrop.h"

#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/syncfolder/syncplanitem.h"
#include "engine/requests/createpathrequest.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

namespace {

// The item's path with its first component (the dropped folder's name)
// replaced by name.
QString withFirstComponent(const QString& path, const QString& name)
{
    // split() gives at least one part even for an empty path, so parts[0] exists. "Photos/a/b.jpg"
    // with the name "Photos (1)" becomes "Photos (1)/a/b.jpg", and a path without a slash becomes
    // just the name.
    QStringList parts = path.split(QLatin1Char('/'));
    parts[0] = name;
    return parts.join(QLatin1Char('/'));
}

// The local file of an item: a single file's path is its absolute path; a
// dropped folder's items begin with the folder's own name.
QString itemLocalFile(const SyncFolder* folder, const SyncPlanItem* item)
{
    if (folder->localPath().isEmpty())
        return item->path();
    // The folder's own name is cut off because localPath() already ends with it. With
    // "/home/u/Photos", the item "Photos/a/b.jpg" has its cut at 6, so mid(7) gives
    // "/home/u/Photos/a/b.jpg". The item "Photos" maps to the folder itself. Pass the item as
    // planned, before a clash name is put in.
    const int cut = item->path().indexOf(QLatin1Char('/'));
    return cut < 0 ? folder->localPath()
                   : folder->localPath() + QLatin1Char('/') + item->path().mid(cut + 1);
}

// Records a name now taken in the target, so that later clashes see it.
void noteTaken(SyncFolder* dropFolder, const QString& name, bool isFile)
{
    // Either snapshot may be missing, and a name already listed in one is not added there again.
    for (Snapshot* snapshot : {dropFolder->remoteSnapshot(), dropFolder->localSnapshot()}) {
        if (!snapshot || snapshot->rootEntry()->findChildByName(name, false))
            continue;
        SnapshotEntry* root = snapshot->rootEntry();
        // The entry is built with its own root as parent, so each snapshot needs a separate one.
        // Size 0 and an empty date are enough here, since the clash search compares names.
        root->appendChild(isFile ? new SnapshotEntry(root, name, 0, QDateTime())
                                 : new SnapshotEntry(root, name, name));
    }
}

}

// Takes one item from the current folder, starts its request and returns. The success handlers
// release that request and call this again, so one item is in work at a time. A path that neither
// comes back here nor ends or pauses the drop would leave it standing still.
void SyncModelDrop::startSyncProcess()
{
    if (runState_ != 0 || !currentFolder_)
        return;
    // The previous item lives until this point, so answer handlers can still read it. No pointer
    // to it may be used after a call to this method.
    delete currentItem;
    currentItem = currentFolder_->takeNextItem();
    if (!currentItem) {
        qDebug() << "QuorvelDrop: uploadNextItem-Done.";
        // The order matters: checkNextDropSyncFolder() returns at once while currentFolder_ is
        // set, and it could choose this folder again if it were still queued. Failures are
        // reported before the folder is released, and the local pointer keeps it reachable after
        // currentFolder_ is cleared.
        SyncFolder* done = currentFolder_;
        reportFolderFailures(done);
        setFolderState(done, 6);
        removeFromQueue(done);
        currentFolder_ = nullptr;
        releaseFolder(done);
        checkNextDropSyncFolder();
        return;
    }
    ++itemsStarted;
    // These copies outlast the item; onPathCreatedDropFail() falls back to the path when
    // currentItem is null.
    currentItemPath = currentItem->path();
    currentItemType = currentItem->type();
    switch (currentItem->type()) {
    case 0:
        startUpload(currentItem);
        break;
    case 5:
        startFolderCreation(currentItem);
        break;
    case 8:
        startRename(currentItem, true);
        break;
    case 9:
        startRename(currentItem, false);
        break;
    // Going through later() instead of a direct call keeps a long run of such items from nesting
    // ever deeper.
    default:
        // Nothing a drop can carry out: the next item follows.
        later(0, &SyncModelDrop::startSyncProcess);
        break;
    }
}

// Returns true only when the upload may start. On false the item is already dealt with, and in the
// too-large case startSyncProcess() has even deleted it, so the caller has to return without
// touching it.
bool SyncModelDrop::checkDrive(CloudDrive* drive, SyncPlanItem* item)
{
    if (!drive) {
        emit driveNotFound(currentFolder_);
        failDrop(item->path(), SyncPlanFailure::UploadFailed);
        return false;
    }
    if (drive->isOverQuota() || drive->isWriteLocked()) {
        qDebug() << "cloudDrive->isFull() || cloudDrive->isWriteLocked()";
        onDriveInfoUpdated();
        return false;
    }
    const QString localFile = itemLocalFile(currentFolder_, item);
    // A file over the size limit costs only itself: it is recorded as skipped and the next item
    // starts. A file exactly at the limit passes. Lack of free space, below, ends the whole drop
    // instead.
    if (drive->hasMaxFileSize() && item->size() > drive->maxFileSize()) {
        emit fileSizeToBig(drive, localFile, item->size());
        recordSkipped(item->path(), SyncPlanFailure::UploadFailed);
        startSyncProcess();
        return false;
    }
    const QFileInfo file(localFile);
    // This check uses the size on disk now, not the planned one. A missing or unreadable file
    // passes by it and is left to the upload request, which reports FileNotFound if the client
    // starts no upload.
    if (file.isFile() && file.isReadable() && drive->exceedsFreeSpace(file.size())) {
        emit driveWillBeFull(drive, currentFolder_, drive->freeSpace(), file.size());
        failDrop(item->path(), SyncPlanFailure::UploadFailed);
        return false;
    }
    return true;
}

void SyncModelDrop::startUpload(SyncPlanItem* item)
{
    // Only single files are checked for a clash of their own. Inside a dropped folder, clashName
    // already moves the whole tree to a free name.
    SnapshotEntry* clash = currentFolder_ == dropFolder_ ? findClashEntry(currentFolder_, item)
                                                         : nullptr;
    if (!checkDrive(currentFolder_->cloudDrive(), item))
        return;
    // The trailing slash is required: UploadRequest appends folder names directly and later cuts
    // off the last character. Target "Docs" with subfolder "Work" gives "Docs/Work/".
    QString directory = targetPath_ + QLatin1Char('/');
    if (!subFolder.isEmpty())
        directory += subFolder + QLatin1Char('/');
    QString path = item->path();
    if (!clashName.isEmpty()) {
        // Only the cloud side changes. UploadRequest uses the first part as the cloud folder's
        // name and leaves it out of the local file path.
        path = withFirstComponent(path, clashName);
        qDebug().noquote() << "xPath" << path;
    }
    qDebug().noquote() << "QuorvelDrop->startNextUpload: " + path;
    uploadRequest = new UploadRequest(client, currentFolder_, path, directory, clash, nullptr);
    // The signals are connected before executeOnce(), which can fail and emit uploadFailed before
    // it returns.
    connect(uploadRequest, &UploadRequest::uploadFinished, this, &SyncModelDrop::onUploadDropFinished);
    connect(uploadRequest, &UploadRequest::uploadFailed, this, &SyncModelDrop::onUploadFailed);
    connect(uploadRequest, &UploadRequest::uploadProgress, this, &SyncModelDrop::onUploadProgress);
    uploadRequest->setChecksum(item->checksum());
    uploadRequest->executeOnce();
}

void SyncModelDrop::startFolderCreation(SyncPlanItem* item)
{
    // Folders go where the files of the drop go.
    QString base = targetPath_;
    if (!subFolder.isEmpty())
        base += QLatin1Char('/') + subFolder;
    QString path = item->path();
    SnapshotEntry* entry = nullptr;
    // The path request records the created folder on an entry: the target's
    // listing for the dropped folder itself. A folder below it gets an entry
    // of its own under a root without a cloud id, so that the request walks
    // the path through the folder cache and files what it creates there,
    // where the uploads into it look.
    if (!path.contains(QLatin1Char('/'))) {
        if (Snapshot* remote = dropFolder_->remoteSnapshot()) {
            entry = remote->findEntry(path);
            if (!entry)
                entry = remote->addFolderPath(path);
        }
    } else {
        SnapshotEntry* root = creationTree->rootEntry();
        // The entry carries just the last part, so "Photos/a/b" is filed as "b".
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        entry = new SnapshotEntry(root, name, name);
        root->appendChild(entry);
    }
    if (!clashName.isEmpty()) {
        if (entry) {
            entry->setName(clashName);
            entry->setIname(clashName);
        }
        path = withFirstComponent(path, clashName);
        qDebug().noquote() << "xPath" << path;
    }
    // With base "Docs/Work", item "Photos/a" and clash name "Photos (1)", this gives
    // "Docs/Work/Photos (1)/a", the same folder that uploads into it derive.
    const QString cloudPath = base + QLatin1Char('/') + path;
    qDebug().noquote() << "QuorvelDrop->createRemoteFolder: " + cloudPath;
    pathRequest = new CreatePathRequest(cloudPath, currentFolder_,
                                        clashName.isEmpty() ? item->path() : clashName, nullptr,
                                        false);
    connect(pathRequest, &CreatePathRequest::pathCreated, this,
            &SyncModelDrop::onPathCreatedDropSuccess);
    connect(pathRequest, &CreatePathRequest::failedCreatePath, this,
            &SyncModelDrop::onPathCreatedDropFail);
    pathRequest->setSnapshotEntry(entry);
    pathRequest->executeDrop(client);
}

void SyncModelDrop::startRename(SyncPlanItem* item, bool folder)
{
    SnapshotEntry* entry = currentFolder_->findEntry(item->path());
    if (!entry)
        entry = currentFolder_->addFolderPath(item->path());
    if (!entry) {
        later(0, &SyncModelDrop::startSyncProcess);
        return;
    }
    qDebug().noquote() << (folder ? "SyncModelHotsync->renameRemoteFolder: "
                                  : "SyncModelHotsync->renameRemoteFile: ")
                       << item->path() << "new name: " << entry->newName();
    // A folder's entry holds its own id, so the containing folder comes from the parent, or is
    // empty without one. A file's entry holds the containing folder's id beside its document id.
    const QString folderId = folder ? (entry->parent() ? entry->parent()->folderId() : QString())
                                    : entry->folderId();
    const QString itemId = folder ? entry->folderId() : entry->documentId();
    renameRequest = new RenameRequest(client, currentFolder_, entry, folderId, itemId,
                                      entry->newName(), folder, nullptr);
    connect(renameRequest, folder ? &RenameRequest::folderRenameFinished
                                  : &RenameRequest::documentRenameFinished,
            this, &SyncModelDrop::onRenamedDropSuccess);
    connect(renameRequest, &RenameRequest::renameFailed, this, &SyncModelDrop::onRenameFailed);
    renameRequest->execute();
}

// Returns the target's entry that has the file's name, or null when the name is free. The free
// name chosen for the upload is left in the entry's iname, where UploadRequest::executeOnce()
// picks it up.
SnapshotEntry* SyncModelDrop::findClashEntry(SyncFolder* folder, SyncPlanItem* item)
{
    Snapshot* remote = folder->remoteSnapshot();
    if (!remote)
        return nullptr;
    const QString name = item->path().split(QLatin1Char('/')).last();
    SnapshotEntry* root = remote->rootEntry();
    for (int i = 0; i < root->childCount(); ++i) {
        SnapshotEntry* child = root->child(i);
        // The comparison is case-sensitive, and an entry that has a new name set does not count as
        // a clash.
        if (child->name() == name && child->newName().isEmpty()) {
            child->setIname(folder->availableName(name));
            return child;
        }
    }
    return nullptr;
}

bool SyncModelDrop::removeFromQueue(SyncFolder* folder)
{
    return folderQueue_.removeOne(folder);
}

// ---------------------------------------------------------------------------
// Success answers

void SyncModelDrop::onUploadDropFinished(UploadRequest* rq, qlonglong sizeDiff)
{
    Q_UNUSED(sizeDiff);
    // An answer from a request that has since been released or replaced is ignored; acting on it
    // would start a second item beside the running one.
    if (rq != uploadRequest)
        return;
    emit fileUploaded(rq->path(), rq->documentName(), rq->folderId(), rq->documentId());
    // Two dropped files may share a name, such as "/x/a.txt" and "/y/a.txt". Recording the first
    // makes findClashEntry() find it and give the second a free name.
    if (currentFolder_ == dropFolder_)
        noteTaken(dropFolder_, rq->documentName(), true);
    qDebug() << "onUploadDropFinished";
    emit onupdateSpaceLeftProgress();
    // The release comes first because startSyncProcess() may store the next request in the same
    // pointer.
    release(uploadRequest);
    startSyncProcess();
}

void SyncModelDrop::onPathCreatedDropSuccess(CreatePathRequest* req)
{
    if (req != pathRequest)
        return;
    CloudFolder* created = req->cloudFolder();
    if (created) {
        emit folderCreated(created->name(), created->id());
        // Only the dropped folder itself lies directly in the target; a folder below it cannot
        // clash with names there.
        if (currentItem && !currentItem->path().contains(QLatin1Char('/')))
            noteTaken(dropFolder_, created->name(), false);
    }
    release(pathRequest);
    startSyncProcess();
}

void SyncModelDrop::onPathCreatedDropFail(CreatePathRequest* req, bool internetConnectionLost,
                                          bool other)
{
    if (req != pathRequest)
        return;
    // The item is neither recorded as skipped nor followed by the next one here;
    // onConnectionLost() takes over.
    if (internetConnectionLost) {
        onConnectionLost();
        return;
    }
    qDebug().noquote() << "onPathCreatedFail: " + req->text();
    const QString path = currentItem ? currentItem->path() : currentItemPath;
    release(pathRequest);
    if (other) {
        // The folder is there already: its content goes into it.
        startSyncProcess();
        return;
    }
    // Without the dropped folder itself there is nothing to put anything in.
    if (!path.contains(QLatin1Char('/'))) {
        failDrop(path, SyncPlanFailure::UploadFailed);
        return;
    }
    // A failed subfolder does not stop the drop. Files meant for it still get their turn, and each
    // upload request tries to create the path itself.
    recordSkipped(path, SyncPlanFailure::UploadFailed);
    startSyncProcess();
}

void SyncModelDrop::onRenamedDropSuccess(RenameRequest* req)
{
    if (req != renameRequest)
        return;
    release(renameRequest);
    startSyncProcess();
}
