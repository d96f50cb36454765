#include "engine/controllers/synccontroller.h"

#include "records/localdb/facades/folderdbfacade.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "engine/controllers/analyzerpaths.h"
#include "engine/controllers/syncanalyzer.h"
#include "engine/requests/syncrequestdownload.h"
#include "engine/requests/syncrequestupload.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QFileInfo>

// Change notifications of the service: the drive's used size is kept
// current, configuration documents go to their manager, this device's own
// changes are ignored, and changes in live-sync folders become events and
// requests without a full run.

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The path of a reported cloud item below its parent (see
// AnalyzerPaths::cloudItemPath).
bool childPath(SyncFolder* folder, SnapshotEntry* parent, const QString& name, QString* path)
{
    return AnalyzerPaths::cloudItemPath(folder, parent->relativePath(true), name, path);
}

// Held by a request of this device (queued or running).
bool isTaken(const SnapshotEntry* entry)
{
    return entry && (entry->state() == 1 || entry->state() == 2);
}

SnapshotEntry* childByIds(SnapshotEntry* parent, const QString& documentId, const QString& folderId)
{
    return parent->findByCloudId(documentId, folderId, false);
}

// A new cloud document whose name a disk file already takes that the
// snapshot does not know and the watcher has not reported yet (both sides
// made it within the watcher's delay). The file joins the resolution as
// the disk's half of the pair, which settles it as a run settles two new
// items of one name: recorded when the bytes are alike, otherwise both
// versions kept. Alone, the download refused to replace the file, and the
// watcher's later report sent it up over the other device's document.
void addUnreportedLocalFile(SyncFolder* folder, SnapshotEntry* parent, const QString& relative)
{
    QString absolute;
    if (!Utility::joinLocalPath(folder->localPath(), relative, &absolute))
        return;
    const QFileInfo file(absolute);
    if (!file.isFile() || file.isSymLink() || file.fileName().startsWith(QLatin1Char('.')))
        return;
    SyncEventList* local = folder->localEvents();
    for (int i = 0; i < local->count(); ++i) {
        if (local->at(i) && local->at(i)->path() == relative)
            return;
    }
    auto* event = new SyncEvent(0, relative, QString(), parent->folderId(), file.size(), file.lastModified(),
                                nullptr);
    event->setParentEntry(parent);
    event->setLive(true);
    local->append(event);
}

// A rename of a document whose addition came in the same batch and waits
// in the folder's remote events, without an entry yet: the waiting event
// takes the new name. Dropped, the file came down under its first name.
bool renamePendingAddition(SyncFolder* folder, SnapshotEntry* parent, const CloudFileInfo* file)
{
    SyncEventList* remote = folder->remoteEvents();
    for (int i = 0; i < remote->count(); ++i) {
        SyncEvent* event = remote->at(i);
        if (!event || event->type() != 0 || event->entry() || event->cloudId() != file->id()
            || event->parentId() != file->folderId())
            continue;
        QString renamed;
        if (!childPath(folder, parent, file->name(), &renamed))
            return false;
        event->setName(file->name());
        return true;
    }
    return false;
}

// A new version of the file announced in the same batch as its rename, and
// waiting in the folder's remote events: it goes to the file's new name.
// Left at the old one, it came down there beside the renamed file, which
// kept its old bytes.
void followRenamedEntry(SyncFolder* folder, SnapshotEntry* entry)
{
    SyncEventList* remote = folder->remoteEvents();
    for (int i = 0; i < remote->count(); ++i) {
        SyncEvent* event = remote->at(i);
        if (event && event->entry() == entry && event->type() == 1 && event->name() != entry->name())
            event->setName(entry->name());
    }
}

} // namespace

void SyncController::renameLive(SyncFolder* folder, SnapshotEntry* parent, SnapshotEntry* entry,
                                const CloudFileInfo* file)
{
    QString renamedPath;
    if (!childPath(folder, parent, file->name(), &renamedPath))
        return;
    qDebug().noquote() << "onRemoteFileChange->Adding Rename: " + quoted(entry->relativePath(true));
    SyncEvent event(2, entry->relativePath(true), file->id(), file->folderId(), file->size(),
                    file->modified(), entry);
    event.setParentEntry(parent);
    event.setNewName(file->name());
    event.setLive(true);
    analyzer->resolveEvent(folder, &event, false);
    if (entry->name() == file->name())
        followRenamedEntry(folder, entry);
}

SnapshotEntry* SyncController::parentEntryFor(SyncFolder* folder, const QString& folderId)
{
    SnapshotEntry* root = folder->snapshot()->rootEntry();
    if (folderId == folder->snapshot()->folderId())
        return root;
    return root->findByCloudId(QString(), folderId, true);
}

bool SyncController::acceptsRemoteChange(SyncFolder* folder, bool favoriteChange)
{
    // As the disk's changes: taken live also while the folder waits for its
    // retry.
    return folder->snapshot() && (folder->status() != 0 || waitsForRetry(folder))
        && folder->isFavorite() == favoriteChange && folder->folderSyncMode() == 1
        && !folder->isInactivated() && !folder->isSuggested();
}

void SyncController::listForDocumentWithoutEntry(SyncFolder* folder)
{
    // A rename or removal of a document no entry holds: a new file's entry
    // holds its document id only once its download has ended, and one under
    // way would come down under its first name, or at all. A listing
    // settles it, once the folder is done.
    listAgainNowOrWhenDone(folder, "onRemoteFileChange: a change of a document without an entry");
}

bool SyncController::putBackByRun(SyncFolder* folder, const char* who)
{
    // An upload-only folder keeps in the cloud what its disk holds: an item
    // another device removed there goes back, a folder with every file the
    // disk holds in it. Taken live, a removed folder was made again empty
    // (nothing listed the new folder, so its files never went up) and a
    // removed file was passed over, until the next start. A run meets the
    // removal level by level and puts all of it back: the removal asks for
    // one.
    if (folder->folderMode() != SyncFolder::UploadMode)
        return false;
    qDebug().noquote() << QLatin1String(who) + ": put back by a listing: " + quoted(folder->localPath());
    listAgainNowOrWhenDone(folder, who);
    return true;
}

void SyncController::applyRemoteFileChange(SyncFolder* folder, const QSharedPointer<CloudFileInfo>& shared,
                                           CloudDrive* home, QList<SyncFolder*>* toResolve)
{
    const CloudFileInfo* file = shared.data();
    if (!acceptsRemoteChange(folder, file->isFavorite()) || !rootTakesChange(folder))
        return;
    relistIfAnalyzerStopped(folder);
    if (heldWhileListed(folder, HeldRemoteChange{ shared, {} }))
        return;
    qDebug().noquote() << "onRemoteFileChange->Action: " + quoted(file->action()) + " fileId: "
            + quoted(file->id()) + " folId: " + quoted(file->folderId()) + " name: "
            + quoted(file->name()) + " folder: " + quoted(folder->name());
    SnapshotEntry* parent = parentEntryFor(folder, file->folderId());
    if (!parent) {
        qWarning().noquote() << "onRemoteFileChange->parentfolder == 0, folId: "
                + quoted(file->folderId()) + " folder: " + quoted(folder->name());
        return;
    }
    Snapshot* snapshot = folder->snapshot();
    if (file->action() == QLatin1String("replaceEntry")) {
        SnapshotEntry* entry = childByIds(parent, file->id(), file->folderId());
        if (!entry) {
            if (!renamePendingAddition(folder, parent, file))
                listForDocumentWithoutEntry(folder);
            return;
        }
        if (!folder->isFavorite() && home) {
            home->setCurrentSize(home->currentSize() + file->size() - entry->isize());
            if (entry->isize() != file->size()) {
                entry->setIsize(file->size());
                // Stored, so that a restart does not see a change.
                DocumentDBFacade::updateDocInDocTable(entry, QString());
            }
        }
        if (entry->name() != file->name() && isTaken(entry))
            relistWhenDone(folder);
        else if (entry->name() != file->name() && !namedBeforeOwnRename(folder, file->id()))
            renameLive(folder, parent, entry, file);
    } else if (file->action() == QLatin1String("addEntry")) {
        if (folder->folderMode() == SyncFolder::UploadMode) {
            // Nothing comes down; but an upload of this device still going
            // to that name would store over the other device's version.
            SnapshotEntry* named = parent->findChildByName(file->name(), false);
            if (isTaken(named))
                stepAsideUploadsTo(named, file);
            return;
        }
        // A new version may carry a new name as well (renamed and
        // saved again on the other device): the disk file follows
        // the name first, then the update is of the renamed file.
        SnapshotEntry* existing = childByIds(parent, file->id(), file->folderId());
        // Stored before this device's rename of the file reached the
        // service: the version goes to the name the file has now.
        const QString name = existing && namedBeforeOwnRename(folder, file->id()) ? existing->name() : file->name();
        QString relative;
        if (!childPath(folder, parent, name, &relative))
            return;
        SnapshotEntry* named = parent->findChildByName(name, false);
        if (isTaken(existing) || isTaken(named)) {
            // A download of this device already fetches that very version
            // (a listing held it as well): nothing is left to do.
            if (downloadsVersion(isTaken(existing) ? existing : named, file->md5()))
                return;
            // A request of this device holds the file: what the other
            // device did is seen by a listing once it has ended. An
            // upload still going to that name would replace it first.
            stepAsideUploadsTo(named, file);
            relistWhenDone(folder);
            return;
        }
        if (existing && existing->isFile() && existing->name() != name) {
            renameLive(folder, parent, existing, file);
            if (existing->name() != name) {
                // The renamed file is not in place. The entry of the name is
                // another document's (one the cloud removed and this folder
                // keeps): the new version must not go over that file. A
                // listing meets the rename and the update again.
                listAgainNowOrWhenDone(folder, "onRemoteFileChange: the renamed file is not in place");
                return;
            }
        }
        if (!existing || !existing->isFile() || existing->name() != name)
            existing = parent->findChildByName(name, false);
        SyncEvent* event;
        if (!existing) {
            addUnreportedLocalFile(folder, parent, relative);
            qDebug().noquote() << "onRemoteFileChange->Adding Add Download: " + quoted(relative);
            event = new SyncEvent(0, relative, file->id(), file->folderId(), file->size(),
                                  file->modified(), nullptr);
        } else {
            qDebug().noquote() << "onRemoteFileChange->Adding Update Download: "
                    + quoted(existing->relativePath(true));
            event = new SyncEvent(1, relative, file->id(), file->folderId(), file->size(),
                                  file->modified(), existing);
            event->setEncrypted(existing->isEncrypted());
        }
        event->setParentEntry(parent);
        event->setRootId(snapshot->folderId());
        // The version announced: the download is checked against it.
        event->setChecksum(file->md5());
        event->setStreamCount(file->nrStreams());
        event->setHref(file->href());
        event->setCreated(file->created());
        event->setLive(true);
        folder->remoteEvents()->append(event);
        if (!toResolve->contains(folder))
            *toResolve << folder;
    } else if (file->action() == QLatin1String("removeEntry")) {
        // A download of the document still waiting for its turn has nothing
        // left to fetch: sent, it failed and held the folder until its
        // retry. It goes, and the removal is taken as if it had never been
        // planned (a new file's entry goes with it).
        SnapshotEntry* entry = childByIds(parent, file->id(), file->folderId());
        if ((!entry || isTaken(entry)) && dropQueuedDownload(folder, file->id())) {
            entry = childByIds(parent, file->id(), file->folderId());
            // A new file's download: nothing of it is on the disk.
            if (!entry)
                return;
        }
        if ((!entry || isTaken(entry)) && !(file->isResumeUpload() && !file->isFavorite())) {
            if (entry)
                relistWhenDone(folder);
            else
                listForDocumentWithoutEntry(folder);
        }
        if (!entry || isTaken(entry) || (file->isResumeUpload() && !file->isFavorite()))
            return;
        if (putBackByRun(folder, "onRemoteFileChange: removed in an upload-only folder"))
            return;
        if (folder->folderMode() == SyncFolder::DownloadMode) {
            qDebug() << "removeLocalFile, folder in download mode!";
            return;
        }
        qDebug().noquote() << "onRemoteFileChange->Adding remove: "
                + quoted(entry->relativePath(true));
        auto* event = new SyncEvent(3, entry->relativePath(true), file->id(), file->folderId(),
                                    file->size(), file->modified(), entry);
        event->setParentEntry(parent);
        event->setRootId(snapshot->folderId());
        event->setLive(true);
        analyzer->resolveEvent(folder, event, false);
        delete event;
    }
}

void SyncController::onRemoteFileChange(QList<CloudFileInfo*> files)
{
    CloudDrive* home = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
    bool spaceChanged = false;
    QList<SyncFolder*> toResolve;
    QString devices;
    {
        QMutexLocker lock(&mutex);
        devices = deviceFolderId;
    }
    while (!files.isEmpty()) {
        CloudFileInfo* file = files.takeFirst();
        if (file->id().isEmpty() && file->folderId().isEmpty() && file->name().isEmpty()) {
            delete file;
            continue;
        }
        const bool own = file->client() == Utility::xClientId;
        if (!devices.isEmpty() && file->folderId() == devices) {
            if (own) {
                qDebug() << "Ignore device event since the source is this device";
                delete file;
            } else {
                emit configurationXmlChanged(file);
            }
            continue;
        }
        if (home && !file->isFavorite()) {
            const bool wasFull = home->isOverQuota() || home->isWriteLocked();
            if (file->action() == QLatin1String("addEntry")) {
                home->setCurrentSize(home->currentSize() + file->size());
                spaceChanged = true;
            } else if (file->action() == QLatin1String("removeEntry")) {
                home->setCurrentSize(home->currentSize() - file->size());
                spaceChanged = true;
            } else if (file->action() == QLatin1String("replaceEntry")) {
                if (replaceEntryCounter > 100) {
                    updateDriveInfo(home->id(), home->sysname(), QStringLiteral("update"));
                    replaceEntryCounter = 1;
                } else {
                    ++replaceEntryCounter;
                }
            }
            // Uploads held for room on a drive filled to the byte (not over
            // its quota) are released by a removal, which may have made room.
            const bool freedForHeld = uploadsDeferred && file->action() == QLatin1String("removeEntry");
            if ((wasFull || freedForHeld) && !home->isOverQuota()) {
                home->setWriteLocked(false);
                emit driveIsNotFull(home);
                resumeDeferredRequests();
                if (!pauseRequested())
                    startIndexFolders();
            }
        }
        if (own) {
            qDebug() << "Ignore event since the source is this device";
            noteOwnAnnouncement(file->id(), file->name());
            delete file;
            continue;
        }
        const QSharedPointer<CloudFileInfo> shared(file);
        for (SyncFolder* folder : foldersForRemoteChange(file->folderId(), QString()))
            applyRemoteFileChange(folder, shared, home, &toResolve);
    }
    if (spaceChanged) {
        emit updateSpaceLeftProgress();
        // The figure above is added up from the changes; the service's own
        // follows, at once when no run is going, else when the run ends (it
        // asks then): a run's own uploads are announced one by one, and a
        // question after each put one more request per file into a first
        // sync.
        if (state() == Stopped)
            refreshDriveFigures();
    }
    resolveRemoteEvents(toResolve);
}

void SyncController::resolveRemoteEvents(const QList<SyncFolder*>& toResolve)
{
    for (SyncFolder* folder : toResolve) {
        if (folder->status() != 2) {
            setFolderStatus(folder, 3);
            folder->setHotsyncPending(1);
        }
        const bool planned = analyzer->ResolveSyncFolder(folder);
        if (!planned && folder->activeRequests() < 1) {
            setFolderStatus(folder, 4);
            sendNextRequest(nullptr, nullptr);
        }
        dropLookupIndexesBetweenRuns(folder);
    }
}

void SyncController::remoteRootChanged(SyncFolder* folder, CloudFolder* change)
{
    const QString action = change->action();
    if (action == QLatin1String("removeFolder") || action == QLatin1String("removeEntry")) {
        qWarning().noquote() << "SyncFolder->removeFolder: " + quoted(change->name());
        if (folder->folderType() == 2) {
            endShare(folder);
            return;
        }
        onStopFolder(folder, true);
        folder->snapshot()->clearEntries();
        inactivateFolder(folder);
        return;
    }
    qWarning().noquote() << "SyncFolder->ReplaceFolder: " + quoted(change->name());
    folder->snapshot()->rootEntry()->setName(change->name());
    folder->setCloudFolderName(change->name());
    folder->setName(change->name());
    folder->updateInDB(QString());
    SnapshotEntry::storeCloudId(folder->snapshot()->rootEntry(), QString());
}

bool SyncController::isFolderAddition(const QString& action)
{
    return action == QLatin1String("addFolder") || action == QLatin1String("addEntry");
}

void SyncController::applyRemoteFolderChange(SyncFolder* folder, const QSharedPointer<CloudFolder>& shared)
{
    CloudFolder* change = shared.data();
    const QString action = change->action();
    if (!acceptsRemoteChange(folder, change->isFavorite()) || !rootTakesChange(folder))
        return;
    relistIfAnalyzerStopped(folder);
    if (heldWhileListed(folder, HeldRemoteChange{ {}, shared }))
        return;
    if (!folder->isBusy())
        folder->setHotsyncPending(1);
    qDebug().noquote() << "onRemoteFolderChange->Action: " + quoted(action) + " pFolderId: "
            + quoted(change->folderId()) + " folId: " + quoted(change->id()) + " name: "
            + quoted(change->name());
    SnapshotEntry* parent = parentEntryFor(folder, change->folderId());
    if (!parent) {
        qDebug().noquote() << "\"onRemoteFolderChange->parentfolder == 0, folId: "
                + change->id() + "\"";
        if (change->id() == folder->snapshot()->folderId())
            remoteRootChanged(folder, change);
        return;
    }
    const bool rename = action == QLatin1String("replaceFolder")
        || action == QLatin1String("replaceEntry");
    const bool add = isFolderAddition(action);
    const bool remove = action == QLatin1String("removeFolder")
        || action == QLatin1String("removeEntry");
    if (rename || remove) {
        SnapshotEntry* entry = childByIds(parent, QString(), change->id());
        if (entry && entry->state() == 2)
            relistWhenDone(folder);
        if (!entry || entry->state() == 2)
            return;
        if (remove && putBackByRun(folder, "onRemoteFolderChange: removed in an upload-only folder"))
            return;
        if (rename && (entry->name() == change->name() || namedBeforeOwnRename(folder, change->id())))
            return;
        QString renamedPath;
        if (rename && !childPath(folder, parent, change->name(), &renamedPath))
            return;
        qDebug().noquote() << (rename ? "onRemoteFolderChange->Adding Rename folder: "
                                      : "onRemoteFolderChange->Adding Remove folder: ")
                + quoted(entry->relativePath(true));
        auto* event = new SyncEvent(rename ? 2 : 3, entry->relativePath(true), change->id(),
                                    rename ? change->folderId() : parent->folderId(), entry);
        event->setParentEntry(parent);
        if (rename)
            event->setNewName(change->name());
        event->setLive(true);
        analyzer->resolveEvent(folder, event, false);
        delete event;
    } else if (add) {
        if (SnapshotEntry* named = parent->findChildByName(change->name(), false)) {
            named->setFolderId(change->id());
            return;
        }
        if (change->isMoving()) {
            queueFolder(folder, RunCause::Rerun);
            return;
        }
        QString relative;
        if (!childPath(folder, parent, change->name(), &relative))
            return;
        qDebug().noquote() << "onRemoteFolderChange->Adding Create folder: " + quoted(relative);
        auto* event = new SyncEvent(0, relative, change->id(), change->folderId(), nullptr);
        event->setParentEntry(parent);
        event->setLive(true);
        analyzer->resolveEvent(folder, event, false);
        delete event;
    }
}

void SyncController::onRemoteFolderChange(QList<CloudFolder*> folders)
{
    CloudDrive* home = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
    while (!folders.isEmpty()) {
        CloudFolder* change = folders.takeFirst();
        if (change->id().isEmpty() && change->folderId().isEmpty() && change->name().isEmpty()) {
            delete change;
            continue;
        }
        const QString action = change->action();
        if (home && !change->isFavorite() && action == QLatin1String("removeFolder")) {
            qDebug() << "onRemoteFolderChange->Update drive space, folder has been removed!";
            const bool full = home->isOverQuota() || home->isWriteLocked();
            updateDriveInfo(home->id(), home->sysname(), full ? QString() : QStringLiteral("update"));
        }
        if (change->client() == Utility::xClientId) {
            noteOwnAnnouncement(change->id(), change->name());
            delete change;
            continue;
        }
        const QSharedPointer<CloudFolder> shared(change);
        for (SyncFolder* folder : foldersForRemoteChange(change->folderId(), change->id()))
            applyRemoteFolderChange(folder, shared);
    }
}

bool SyncController::namedBeforeOwnRename(SyncFolder* folder, const QString& cloudId)
{
    if (!folder->unannouncedRenames().predatesOwnRename(cloudId))
        return false;
    qDebug().noquote() << "onRemoteChange: made before this device's rename of " + quoted(cloudId)
            + ", its name is not carried out";
    return true;
}

void SyncController::noteOwnAnnouncement(const QString& cloudId, const QString& name)
{
    // Every own upload comes back on the channel: a look-up by id in each
    // folder, not a walk of its tree for the parent.
    QMutexLocker lock(&mutex);
    for (int i = 0; i < user->folderCount(); ++i) {
        if (SyncFolder* folder = user->folderAt(i))
            folder->unannouncedRenames().announced(cloudId, name);
    }
}

bool SyncController::dropQueuedDownload(SyncFolder* folder, const QString& documentId)
{
    if (documentId.isEmpty())
        return false;
    for (const QList<SyncRequest*>* list : { &smallFileRequests, &fileRequests }) {
        for (SyncRequest* request : *list) {
            auto* download = qobject_cast<SyncRequestDownload*>(request);
            // A chain's download is the chain's to give back; a running one
            // ends by itself.
            if (!download || download->syncFolder() != folder || download->status() != 0 || download->nextRequest()
                || download->documentId() != documentId)
                continue;
            qDebug().noquote() << "onRemoteFileChange: the queued download of a removed document goes: "
                    + quoted(download->path());
            onDecrementCountersAndDelete(download);
            return true;
        }
    }
    return false;
}

void SyncController::stepAsideUploadsTo(SnapshotEntry* named, const CloudFileInfo* announced)
{
    if (!named)
        return;
    const SyncRequestUpload::CloudVersion version{ announced->id(), announced->name(), announced->md5(),
                                                   announced->isEncrypted() };
    for (SyncRequest* request : runningRequests) {
        auto* upload = qobject_cast<SyncRequestUpload*>(request);
        if (upload && upload->entry() == named)
            upload->stepAsideFor(version);
    }
}
