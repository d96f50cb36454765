/*
 * Turns one planned change to a file or folder into a request for the cloud or, for downloads, the
 * disk. The mutex covers the checks against the request lists and is released before the watcher
 * is updated and the request is built and queued. File work goes to fileRequests or, when live, to
 * smallFileRequests, with a size limit for transfers; folder work goes to folderOperationRequests.
 * With send false the request comes back unqueued, so that the conflict code can link several into
 * a chain and queue them itself. A null result usually means a refusal, but also covers a request
 * already hung onto a running chain.
 */
#include "engine/controllers/syncanalyzer.h"

#include "cloud/cloudprofile.h"
#include "engine/controllers/analyzerpaths.h"
#include "engine/controllers/diskremovalrule.h"
#include "engine/controllers/foldercounters.h"
#include "engine/controllers/shareaccess.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>
#include <QFileInfo>

// The request builders: each checks the folder's mode and the request lists
// under the mutex, then builds one request, places it in its queue and
// announces it. A refusal is one debug line and no request.

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The caller's text carries its own trailing space or arrow, as nothing is put between it and the
// quoted path; noquote keeps QDebug from adding a second pair of quotes.
void refusal(const char* text, const QString& path)
{
    qDebug().noquote() << text + quoted(path);
}

// Call it only after isTakenOrActive has said yes: the entry is not checked for null, and a state
// other than 1 reads as "active".
const char* takenOrActive(const SnapshotEntry* entry)
{
    return entry->state() == 1 ? "taken" : "active";
}

// Accepts a null entry, which an item without a snapshot row has. State 1 is taken and state 2 is
// active; several builders refuse only state 2, so a taken entry alone does not stop them.
bool isTakenOrActive(const SnapshotEntry* entry)
{
    return entry && (entry->state() == 1 || entry->state() == 2);
}

} // namespace

// The cloud drive's refusals of a write; emitted with the mutex held, as the
// receivers only relay them. Followed shares are not checked.
bool SyncAnalyzer::driveRefuses(SyncFolder* folder, bool checkFull)
{
    if (folder->folderType() == 2)
        return false;
    // A missing drive counts as a refusal, so the callers stop here and need no null check of
    // their own.
    CloudDrive* drive = folder->cloudDrive();
    if (!drive) {
        emit driveNotFound(folder);
        return true;
    }
    // Folder creation asks for this check and the renames do not, so a rename still passes on a
    // drive over its quota. A drive that is both full and write locked is reported only as full,
    // as the first match returns.
    if (checkFull && drive->isOverQuota()) {
        emit driveIsFull(drive, folder);
        return true;
    }
    if (drive->isWriteLocked()) {
        emit driveIsWriteLocked(drive, folder);
        return true;
    }
    return false;
}

// Builds the upload of a new file (event type 0) or of a changed one (type 1). Unlike folder
// creation it does not ask driveRefuses; the drive limit tested here is the size of a single file.
// The entry may be null, which is normal for a file the snapshot does not know yet.
SyncRequest* SyncAnalyzer::addUpload(SyncFolder* folder, SyncEvent* event, bool send)
{
    if (!folder || !event || stopRightNow(folder->snapshot()))
        return nullptr;
    const QString parentId = event->parentId();
    const QString path = event->path();
    SnapshotEntry* entry = event->entry();
    CloudDrive* drive = folder->cloudDrive();
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), path);

    QMutexLocker lock(&mutex);
    if (absolute.isEmpty()) {
        refusal("addUpload: Unusable path, cannot upload: ", path);
        return nullptr;
    }
    if (folder->folderMode() == SyncFolder::DownloadMode) {
        // Met again at every look while it stays: logged once as it is.
        if (folder->diskOnlyFiles().noteRefused(path, event->size(), event->modified().toMSecsSinceEpoch()))
            refusal("addUpload: Folder in download mode, cannot upload: ", path);
        return nullptr;
    }
    qDebug().noquote() << "addUpload, creating checksum: " + absolute;
    // Only a changed file replaces something in the cloud, so a new one skips the share's Replace
    // check.
    if (event->type() == 1 && refusedByShare(folder, event, ShareAccess::Replace, lock))
        return nullptr;
    // Each list is paired with the debug text for a match in it. A file upload can wait in either
    // file queue or be running already, so all three are searched.
    if (refusedByQueues(folder, SyncRequest::Upload, event,
                        { { fileRequests, "addUpload: Request already in queue->" },
                          { smallFileRequests, "addUpload: Request active in queue2->" },
                          { runningRequests, "addUpload: Request active in queue3->" } }))
        return nullptr;
    // The limit itself is allowed: with a maximum of 100 bytes a file of 100 passes and one of 101
    // is refused. Without a drive no limit is applied.
    if (drive && event->size() > drive->maxFileSize()) {
        refusal("addUpload: File size to big: ", path);
        // Released before the signal, so that a directly connected slot does not run with the
        // mutex held.
        lock.unlock();
        emit fileSizeToBig(drive, absolute, event->size());
        return nullptr;
    }
    if (entry && entry->state() == 2) {
        refusal("addUpload: Request is active->", path);
        return nullptr;
    }
    lock.unlock();

    // Reached only once no refusal is left, so a refused upload neither watches the path nor
    // raises the upload counter.
    folder->watchPath(path, false);
    qDebug().noquote() << "addUpload: " + absolute;
    SyncRequest* request = AnalyzerRequest::upload(apiClient, folder, path, entry, parentId,
                                                   event->type() == 1, event->parentEntry());
    FolderCounters::countUpload(folder);
    // Both conditions must hold for the small queue: a live event with a file of exactly
    // SmallUploadLimit bytes goes there, while one byte more, or an event that is not live, sends
    // it to fileRequests. With send false the caller has to queue or chain the returned request.
    if (send)
        queueRequest(request, event->isLive() && event->size() <= SmallUploadLimit
                                  ? smallFileRequests : fileRequests);
    return request;
}

// Builds the download of a cloud file. The size, times, checksum and encryption flag are all taken
// from the event, so the event must describe the version that is to come down.
SyncRequest* SyncAnalyzer::addDownload(SyncFolder* folder, SyncEvent* event, bool send)
{
    if (!folder || !event || stopRightNow(folder->snapshot()))
        return nullptr;
    QString path = event->path();
    // One leading slash is dropped, so "/a/b.txt" becomes "a/b.txt" for the join, the request and
    // the log. The event keeps its own path, and that event is what the queue check receives.
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    SnapshotEntry* entry = event->entry();
    const QString absolute = AnalyzerPaths::checkedJoin(folder->localPath(), path);

    QMutexLocker lock(&mutex);
    if (absolute.isEmpty()) {
        refusal("addDownload: Unusable name from the cloud, cannot download: ", path);
        return nullptr;
    }
    if (folder->folderMode() == SyncFolder::UploadMode) {
        refusal("addDownload: Folder in upload mode, cannot download: ", path);
        return nullptr;
    }
    if (refusedByQueues(folder, SyncRequest::Download, event,
                        { { fileRequests, "addDownload: Request already in queue->" },
                          { smallFileRequests, "addDownload: Request active in queue2->" },
                          { runningRequests, "addDownload: Request active in queue3->" } }))
        return nullptr;
    if (entry && entry->state() == 2) {
        refusal("addDownload: Request is active->", path);
        return nullptr;
    }
    lock.unlock();
    // For "a/b/c.txt" this asks whether "a/b" is a directory on the disk; only if it is not does
    // makeRoomOnTheWay run. The disk is looked at after the mutex is released, so slow file access
    // does not hold up other users of the lists.
    if (!QFileInfo(QFileInfo(absolute).absolutePath()).isDir() && !makeRoomOnTheWay(folder, path)) {
        // No request exists that could report this failure later, so the event itself carries the
        // mark.
        event->setFailed(true);
        return nullptr;
    }

    qDebug().noquote() << "addDownload: " + absolute;
    SyncRequest* request = AnalyzerRequest::download(
        apiClient, user, folder, path, entry, event->size(), event->created(), event->modified(),
        event->parentId(), event->cloudId(), event->checksum(), event->streamCount(),
        event->parentEntry(), event->isEncrypted());
    if (send)
        queueRequest(request, event->isLive() && event->size() <= SmallDownloadLimit
                                  ? smallFileRequests : fileRequests);
    return request;
}

// Folder creation does not touch the file queues: a duplicate can only wait in
// folderOperationRequests or be running.
SyncRequest* SyncAnalyzer::addCreateRemoteFolder(SyncFolder* folder, SyncEvent* event, bool send)
{
    if (!folder || !event || stopRightNow(folder->snapshot()))
        return nullptr;
    const QString path = event->path();
    SnapshotEntry* entry = event->entry();

    QMutexLocker lock(&mutex);
    if (folder->folderMode() == SyncFolder::DownloadMode) {
        refusal("addCreateRemoteFolder: Folder in download mode, cannot create remote folder: ", path);
        return nullptr;
    }
    if (refusedByQueues(folder, SyncRequest::CreateRemoteFolder, event,
                        { { folderOperationRequests, "addCreateRemoteFolder: Request already in queue->" },
                          { runningRequests, "addCreateRemoteFolder: Request already in queue2->" } }))
        return nullptr;
    if (entry && entry->state() == 2) {
        refusal("addCreateRemoteFolder: Request is active->", path);
        return nullptr;
    }
    // Asked after the duplicate checks, so a request that is already planned does not raise the
    // drive signals again.
    if (driveRefuses(folder, true))
        return nullptr;
    // Counted only after the last refusal, as the counter would otherwise include folders that get
    // no request.
    FolderCounters::countUpload(folder);
    lock.unlock();

    qDebug().noquote() << "addCreateRemoteFolder: " + folder->localPath() + "/" + path;
    SyncRequest* request = AnalyzerRequest::createFolder(apiClient, folder, path, entry,
                                                         event->parentId(), event->parentEntry());
    if (send)
        queueRequest(request, folderOperationRequests);
    return request;
}

// Builds the rename of a cloud folder and moves the local bookkeeping to the new name at once,
// without waiting for the request to run. The order is fixed: stop watching the old path, build
// the request, rename the entry, carry planned requests over, then watch the new path.
SyncRequest* SyncAnalyzer::addRenameRemoteFolder(SyncFolder* folder, SyncEvent* event, bool send)
{
    if (!folder || !event || stopRightNow(folder->snapshot()))
        return nullptr;
    const QString path = event->path();
    SnapshotEntry* entry = event->entry();

    QMutexLocker lock(&mutex);
    if (folder->folderMode() == SyncFolder::DownloadMode) {
        refusal("addRenameRemoteFolder: Folder in download mode, cannot rename remote folder: ", path);
        return nullptr;
    }
    if (refusedByShare(folder, event, ShareAccess::Rename, lock))
        return nullptr;
    if (refusedByQueues(folder, SyncRequest::RenameFolder, event,
                        { { folderOperationRequests, "addRenameRemoteFolder: Request already in queue->" },
                          { runningRequests, "addRenameRemoteFolder: Request already in queue2->" } }))
        return nullptr;
    // A taken or active entry is only logged here, unlike in the upload and download builders: the
    // rename is planned all the same.
    if (isTakenOrActive(entry))
        qDebug().noquote() << QStringLiteral("addRenameRemoteFolder: Request is ") + takenOrActive(entry)
                                  + "->" + path + " | continue.";
    if (driveRefuses(folder, false))
        return nullptr;
    FolderCounters::countRename(folder);
    lock.unlock();

    folder->unwatchPath(folder->localPath() + "/" + path, false, true);
    // Only the renamed segment changes; a parent of the same name keeps its.
    const QString newPath = AnalyzerPaths::withLastSegment(path, event->newName());
    // Built first: the request holds the entry as it was before the plan.
    SyncRequest* request = AnalyzerRequest::renameFolder(apiClient, folder, newPath, entry,
                                                         event->cloudFolder(), event->parentId(),
                                                         event->cloudId(), event->newName(),
                                                         event->parentEntry());
    // Without a snapshot entry there is no row to rename, and followFolderRename is not called
    // either.
    if (entry) {
        entry->setName(event->newName());
        // Planned before, a request inside still names the old path: it
        // would find neither its file nor its entry there and fail, leaving
        // its entry taken for good.
        followFolderRename(folder, path, newPath);
    }
    folder->watchPath(newPath, true);
    qDebug().noquote() << "addRenameRemoteFolder: " + quoted(path) + " to " + quoted(newPath);
    if (send)
        queueRequest(request, folderOperationRequests);
    return request;
}

// Builds the rename of a cloud file, with two special outcomes: it can turn into a fresh upload
// under the new name, or be appended to the chain of a request already running for the same entry.
SyncRequest* SyncAnalyzer::addRenameRemoteFile(SyncFolder* folder, SyncEvent* event, bool send)
{
    if (!folder || !event || stopRightNow(folder->snapshot()))
        return nullptr;
    const QString path = event->path();
    SnapshotEntry* entry = event->entry();

    QMutexLocker lock(&mutex);
    if (folder->folderMode() == SyncFolder::DownloadMode) {
        refusal("addRenameRemoteFile: Folder in download mode, cannot rename remote file: ", path);
        return nullptr;
    }
    if (refusedByShare(folder, event, ShareAccess::Rename, lock))
        return nullptr;
    if (refusedByQueues(folder, SyncRequest::RenameFile, event,
                        { { fileRequests, "addRenameRemoteFile: Request already in queue->" },
                          { smallFileRequests, "addRenameRemoteFile: Request already in queue2->" } }))
        return nullptr;
    // The running list is checked apart from the two queues because a match here does not settle
    // the matter: the next check decides between giving up and uploading the file again.
    if (requestAlreadyInQueue(folder, SyncRequest::RenameFile, event, runningRequests)) {
        refusal("addRenameRemoteFile: Request already in queue3->", path);
        if (requestAlreadyInQueue(folder, SyncRequest::Upload, event, runningRequests))
            return nullptr;
        // The running upload of the old name was outdated and is cancelled:
        // the file goes up again under its new name.
        refusal("addRenameRemoteFile: Request already in queue4->", path);
        // The event is rewritten in place from a rename to a new file, and the order matters
        // because the name is copied before the new name is cleared. A rename of "a.txt" to
        // "b.txt" ends as type 0, name "b.txt" and no new name, so addUpload sends "b.txt" without
        // the Replace check.
        event->setType(0);
        event->setName(event->newName());
        event->setNewName(QString());
        // addUpload locks the same mutex, so it must be free before the call.
        lock.unlock();
        return addUpload(folder, event, true);
    }
    SyncRequest* chainTo = nullptr;
    if (isTakenOrActive(entry)) {
        qDebug().noquote() << QStringLiteral("addRenameRemoteFile: Request is ") + takenOrActive(entry)
                                  + "->" + path + " | continue.";
        // May find nothing even for a taken entry, for example when its request is not running;
        // the rename is then queued like any other.
        chainTo = runningRequestOf(entry);
    }
    if (driveRefuses(folder, false))
        return nullptr;
    lock.unlock();

    folder->unwatchPath(folder->localPath() + "/" + path, true, false);
    // For "docs/old.txt" and the new name "new.txt" this gives "docs/new.txt".
    const QString newPath = AnalyzerPaths::withLastSegment(path, event->newName());
    // Built first: the request holds the entry as it was before the plan.
    SyncRequest* request = AnalyzerRequest::renameFile(apiClient, folder, newPath, entry,
                                                       event->parentId(), event->cloudId(),
                                                       event->newName(), event->parentEntry(),
                                                       event->isEncrypted());
    if (entry)
        entry->setName(event->newName());
    folder->watchPath(newPath, false);
    qDebug().noquote() << "addRenameRemoteFile: " + quoted(path) + " to " + quoted(newPath);
    // Appended behind the last request of the chain, so the rename starts only after the work
    // already planned for this entry. Null is returned because the chain now holds the request,
    // and a caller that queued it as well would run it twice. Such a rename is not counted here.
    if (chainTo) {
        chainTo->lastInChain()->setNextRequest(request);
        return nullptr;
    }
    FolderCounters::countRename(folder);
    // A rename moves no content, so a live one takes the small queue whatever the file's size.
    if (send)
        queueRequest(request, event->isLive() ? smallFileRequests : fileRequests);
    return request;
}

SyncRequest* SyncAnalyzer::addRenameRemoteItem(SyncFolder* folder, SyncEvent* event, bool send)
{
    // The event is read here to choose the builder, so it needs its own null check; a null folder
    // is caught by the builder called.
    if (!event)
        return nullptr;
    return event->isFile() ? addRenameRemoteFile(folder, event, send) : addRenameRemoteFolder(folder, event, send);
}

// Builds the removal of a cloud file after its disk copy has gone. DiskRemovalRule, not the folder
// mode alone, decides whether the removal reaches the cloud, and driveRefuses is not asked.
SyncRequest* SyncAnalyzer::addRemoveRemoteFile(SyncFolder* folder, SyncEvent* event, bool send)
{
    if (!folder || !event || stopRightNow(folder->snapshot()))
        return nullptr;
    const QString path = event->path();
    SnapshotEntry* entry = event->entry();

    QMutexLocker lock(&mutex);
    // Only Removed goes on below the switch. Kept leaves the cloud file alone, and PutBack has the
    // file restored to the disk; both end without a removal request.
    switch (DiskRemovalRule::of(folder)) {
    case DiskRemovalRule::Outcome::Kept:
        refusal("addRemoveRemoteFile: Folder in download/upload mode, cannot addRemoveRemoteFile: ", path);
        return nullptr;
    case DiskRemovalRule::Outcome::PutBack:
        refusal("addRemoveRemoteFile: the share refuses removals, the file comes back: ", path);
        // Restoring the file is separate work that runs without the mutex held.
        lock.unlock();
        putBackOnDisk(folder, event);
        return nullptr;
    case DiskRemovalRule::Outcome::Removed:
        break;
    }
    if (refusedByQueues(folder, SyncRequest::RemoveFile, event,
                        { { fileRequests, "addRemoveRemoteFile: Request already in queue->" },
                          { smallFileRequests, "addRemoveRemoteFile: Request already in queue2->" },
                          { runningRequests, "addRemoveRemoteFile: Request already in queue3->" } }))
        return nullptr;
    if (entry && entry->state() == 2) {
        refusal("addRemoveRemoteFile: Request is active->", path);
        return nullptr;
    }
    FolderCounters::countRemove(folder);
    lock.unlock();

    folder->unwatchPath(folder->localPath() + "/" + path, true, false);
    qDebug().noquote() << "addRemoveRemoteFile: " + quoted(path);
    SyncRequest* request = AnalyzerRequest::removeFile(apiClient, folder, path, entry,
                                                       event->parentId(), event->cloudId(),
                                                       event->parentEntry());
    if (send)
        queueRequest(request, event->isLive() ? smallFileRequests : fileRequests);
    return request;
}

// Follows the same removal rule as for files, but a busy entry does not refuse the removal: it is
// chained behind the running request instead.
SyncRequest* SyncAnalyzer::addRemoveRemoteFolder(SyncFolder* folder, SyncEvent* event, bool send)
{
    if (!folder || !event || stopRightNow(folder->snapshot()))
        return nullptr;
    const QString path = event->path();
    SnapshotEntry* entry = event->entry();

    QMutexLocker lock(&mutex);
    switch (DiskRemovalRule::of(folder)) {
    case DiskRemovalRule::Outcome::Kept:
        refusal("addRemoveRemoteFolder: Folder in download/upload mode, cannot remove remote folder: ", path);
        return nullptr;
    case DiskRemovalRule::Outcome::PutBack:
        refusal("addRemoveRemoteFolder: the share refuses removals, the folder comes back: ", path);
        lock.unlock();
        putBackOnDisk(folder, event);
        return nullptr;
    case DiskRemovalRule::Outcome::Removed:
        break;
    }
    if (refusedByQueues(folder, SyncRequest::RemoveFolder, event,
                        { { folderOperationRequests, "addRemoveRemoteFolder: Request already in queue->" },
                          { runningRequests, "addRemoveRemoteFolder: Request already in queue->" } }))
        return nullptr;
    // Looked up while the mutex still guards the running requests. It stays null for an idle
    // entry, and the removal then goes through the normal queue.
    SyncRequest* chainTo = isTakenOrActive(entry) ? runningRequestOf(entry) : nullptr;
    lock.unlock();

    folder->unwatchPath(path, false, true);
    qDebug().noquote() << "SyncRequestRemove: " + quoted(path);
    SyncRequest* request = AnalyzerRequest::removeFolder(apiClient, folder, path, entry,
                                                         event->cloudFolder(), event->parentId(),
                                                         event->cloudId(), event->parentEntry());
    // Runs before the removal is chained or queued, so the request is not yet in the lists while
    // those associated with it are taken out.
    removeRequestsAssociatedWith(request);
    // As with a file rename, the chain takes the request and null tells the caller that nothing is
    // left to queue.
    if (chainTo) {
        chainTo->lastInChain()->setNextRequest(request);
        return nullptr;
    }
    if (send)
        queueRequest(request, folderOperationRequests);
    return request;
}
