// The sync-folder variant of the upload request: an item of a sync folder,
// uploaded into the cloud folder of its parent, with its snapshot entries
// kept up to date.

#include "engine/drop/uploadrequest.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/createpathrequest.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QFileInfo>

// Placeholder for the checksum and ids of an entry added before its upload. execute() treats a
// parent folder id with this text as no id, so the text never goes out as an upload target.
static const QString unavailable = QStringLiteral("unavailable");

// Takes size and modification time from the file on disk, so the file should still be there: for a
// missing one QFileInfo gives size 0 and an invalid time. The result can be null, and callers
// check for that.
SnapshotEntry* UploadRequest::addEntryFromDisk(const QString& relativePath, bool unavailableIds)
{
    const QFileInfo file(syncFolder_->localPath() + QLatin1Char('/') + relativePath);
    SnapshotEntry* added =
        syncFolder_->snapshot()->addFilePath(relativePath, file.size(), file.lastModified());
    if (added && unavailableIds) {
        added->setChecksum(unavailable);
        added->setDocumentId(unavailable);
        added->setFolderId(unavailable);
    }
    return added;
}

// Fills only the pointers that are still null, so the second start after a path request keeps the
// entries found by the first. entry_ has to come first because a missing local entry is built from
// its size and time. A missing remote entry is not added here; updateEntriesAfterUpload() does
// that from the service's reply.
void UploadRequest::updateEntriesBeforeUpload()
{
    if (!entry_) {
        entry_ = syncFolder_->findEntry(path_);
        if (!entry_)
            entry_ = addEntryFromDisk(path_, true);
    }
    if (!localEntry_ && syncFolder_->localSnapshot()) {
        localEntry_ = syncFolder_->localSnapshot()->findEntry(path_);
        if (!localEntry_ && entry_) {
            qDebug() << "the entry is not in the localsnap -> this really shouldn't ever happen!";
            localEntry_ = syncFolder_->localSnapshot()->addFilePath(path_, entry_->size(),
                                                                   entry_->modified());
        }
    }
    if (!remoteEntry_ && syncFolder_->remoteSnapshot())
        remoteEntry_ = syncFolder_->remoteSnapshot()->findEntry(path_);
}

// Without a remote snapshot the key is empty, even when a favorite id is set. Otherwise the
// favorite id wins and the remote snapshot's folder id is the fallback.
QString UploadRequest::shareKey() const
{
    // The followed share's own id names it to the service, as for its renames.
    if (!syncFolder_->remoteSnapshot())
        return QString();
    return syncFolder_->favoriteId().isEmpty() ? syncFolder_->remoteSnapshot()->folderId()
                                               : syncFolder_->favoriteId();
}

// True means that work is under way, either the upload itself or a path request whose
// onPathCreated() calls this again from the top. False follows a call of fail(), except when the
// request has already ended or has no sync folder: then nothing is reported.
bool UploadRequest::execute()
{
    if (ended || !syncFolder_)
        return false;
    updateEntriesBeforeUpload();

    if (entry_) {
        QString name = entry_->name();
        if (!Utility::isValidFileName(name))
            name = Utility::replaceIllegalChars(name);
        if (name != entry_->name()) {
            // The file keeps in step with the name the service is given.
            const QString parentPath = entry_->parent() ? entry_->parent()->relativePath(false)
                                                        : QString();
            QString directory = syncFolder_->localPath();
            if (!parentPath.isEmpty())
                directory += QLatin1Char('/') + parentPath;
            // The entry is renamed last: both the disk rename and the comparison with the local
            // entry need its old name.
            Utility::changeFileName(directory, entry_->name(), name);
            // The local scan mirrors the disk, so its entry follows as well.
            if (localEntry_ && localEntry_->name() == entry_->name())
                localEntry_->setName(name);
            entry_->setName(name);
            entry_->setIname(name);
        }
    }
    // localEntry_ also stays null when the sync folder has no local snapshot, so that case ends
    // here too.
    if (!entry_ || !localEntry_) {
        qDebug().noquote() << "Couldn't find entry " << '"' + path_ + '"' << " in sync folder";
        fail(GeneralError);
        return false;
    }

    SnapshotEntry* parent = entry_->parent();
    QString cloudPath = syncFolder_->cloudPath();
    const QString parentPath = parent ? parent->relativePath(false) : QString();
    if (!parentPath.isEmpty()) {
        if (!cloudPath.endsWith(QLatin1Char('/')))
            cloudPath += QLatin1Char('/');
        cloudPath += parentPath;
    }
    QString id;
    if (parent) {
        id = parent->folderId();
        if (id == unavailable)
            id.clear();
    }
    // The root entry of a folder that never synchronised has no id yet; the
    // cache knows the sync folder's own cloud folder.
    if (id.isEmpty() && (!parent || !parent->parent())) {
        if (CloudFolder* cached = CloudFolderCache::findByPath(cloudPath))
            id = cached->id();
    }

    if (id.isEmpty() || id == QLatin1String("createme")) {
        qDebug().noquote() << "(ERROR)UploadFile->Create parent Folder: " << '"' + cloudPath + '"';
        // Stops the cycle between execute() and onPathCreated() when creating the path never
        // yields a usable id.
        if (pathRequests >= maxPathRequests) {
            fail(GeneralError);
            return false;
        }
        startPathRequest(cloudPath, false);
        return true;
    }

    parentFolderId_ = id;
    // Read from the entry after the possible rename above, not from path_, which this method
    // leaves unchanged.
    const QString relative = entry_->relativePath(false);
    localFile_ = syncFolder_->localPath() + QLatin1Char('/') + relative;
    uploadName_ = entry_->iname().isEmpty() ? entry_->name() : entry_->iname();
    qDebug().noquote() << "UPLOADING " << '"' + uploadName_ + '"';
    if (syncFolder_->folderType() == 2) {
        // "a/b/c.txt" is cut at 3 and gives "a/b"; "c.txt" has no slash, so the cut is -1 and the
        // folder is empty.
        const int cut = relative.lastIndexOf(QLatin1Char('/'));
        const QString relativeFolder = cut < 0 ? QString() : relative.left(cut);
        request = client->uploadToFavorite(shareKey(), parentFolderId_, relativeFolder, localFile_,
                                           uploadName_);
    } else {
        request = client->upload(localFile_, uploadName_, parentFolderId_, QStringLiteral("true"));
    }
    // A null request means no upload was started, so there is nothing to watch.
    if (!request) {
        fail(FileNotFound);
        return false;
    }
    watchUpload();
    return true;
}

void UploadRequest::onPathCreated(CreatePathRequest* req)
{
    // A signal from a path request that is no longer the current one must not restart the upload.
    if (req != createPathRequest)
        return;
    CloudFolder* created = req->cloudFolder();
    releasePathRequest();
    if (entry_ && entry_->parent()) {
        // Cleared first so that a creation without a folder leaves no stale id such as "createme".
        // execute() then sees an empty id and tries the cache or another path request.
        entry_->parent()->setFolderId(QString());
        if (created)
            entry_->parent()->setFolderId(created->id());
    }
    execute();
}

void UploadRequest::onFileUploadedToFavorite(QString path, CloudFileInfo* info, QString favId,
                                             QString folderId)
{
    Q_UNUSED(favId);
    Q_UNUSED(folderId);
    // A broadcast of the client: only a report of this request's own item counts.
    if (ended || path != path_)
        return;
    updateEntriesAfterUpload(path, info);
    if (!info)
        return;
    request = nullptr;
    // Set before the signal, so a slot that calls back into this object already finds the request
    // ended.
    ended = true;
    emit uploadFinished(this, info->size());
}

// Finds or rebuilds missing entries, then copies the result into them. Without info the copying is
// skipped and no remote entry is looked up or added.
void UploadRequest::updateEntriesAfterUpload(const QString& relativePath, CloudFileInfo* info)
{
    if (!syncFolder_)
        return;
    if (!entry_) {
        entry_ = syncFolder_->findEntry(relativePath);
        if (!entry_) {
            qDebug() << "onFileUploaded, entry == 0. SHOULDN*T HAPPEN, CHECK WHY!";
            entry_ = addEntryFromDisk(relativePath, false);
        }
    }
    if (!localEntry_ && syncFolder_->localSnapshot() && entry_) {
        localEntry_ = syncFolder_->localSnapshot()->findEntry(relativePath);
        if (!localEntry_) {
            qDebug() << "onFileUploaded, localentry == 0. SHOULDN*T HAPPEN, CHECK WHY!";
            localEntry_ = syncFolder_->localSnapshot()->addFilePath(relativePath, entry_->size(),
                                                                   entry_->modified());
        }
    }
    if (!remoteEntry_ && syncFolder_->remoteSnapshot() && info) {
        remoteEntry_ = syncFolder_->remoteSnapshot()->findEntry(relativePath);
        if (!remoteEntry_)
            remoteEntry_ = syncFolder_->remoteSnapshot()->addFilePath(relativePath, info->size(),
                                                                     info->modified());
    }
    if (!info || !entry_)
        return;
    // Name, time and checksum come from the local entry, while sizes, ids and the i-fields come
    // from the service's reply.
    if (localEntry_) {
        entry_->setName(localEntry_->name());
        entry_->setModified(localEntry_->modified());
        entry_->setChecksum(localEntry_->checksum());
    }
    entry_->setSize(info->size());
    entry_->setIsize(info->size());
    entry_->setIname(info->name());
    entry_->setImodified(info->modified());
    entry_->setDocumentId(info->id());
    entry_->setFolderId(info->folderId());
    // Runs after entry_ is filled because it copies from it: a reply of 120 bytes sets isize to
    // 120 and then the remote size to 120. The time is entry_'s, not the reply's, so with a local
    // entry all three entries end with the same time and checksum.
    if (remoteEntry_) {
        remoteEntry_->setName(info->name());
        remoteEntry_->setIname(info->name());
        remoteEntry_->setTooLarge(false);
        remoteEntry_->setSize(entry_->isize());
        remoteEntry_->setModified(entry_->modified());
        remoteEntry_->setDocumentId(info->id());
        remoteEntry_->setFolderId(info->folderId());
        if (localEntry_)
            remoteEntry_->setChecksum(localEntry_->checksum());
    }
}
