#include "engine/controllers/synccontroller.h"

#include "engine/controllers/syncanalyzer.h"
#include "engine/controllers/levelrows.h"
#include "engine/controllers/syncremotemanager.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/syncrequest.h"
#include "records/user/user.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

// The sync cycle: folders are taken from the queue one at a time, listed
// level by level, each level analysed as it arrives; the run ends when no
// folder and no request is left.

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A run has started listing the folder and not yet reached its last level.
bool listingUnderWay(const SyncFolder* folder)
{
    return folder->currentRemoteFolder() && !folder->remoteFetchComplete();
}

} // namespace

void SyncController::resetSnapshot(SyncFolder* folder)
{
    Snapshot* snapshot = folder->snapshot();
    const QString rootId = snapshot->folderId();
    SnapshotEntryManager::removeRootEntry(snapshot->rootEntry());
    snapshot->clearEntries();
    // The root's own row keeps the folder's cloud id for the next listing.
    if (!rootId.isEmpty())
        SnapshotEntry::storeCloudId(snapshot->rootEntry(), rootId);
}

void SyncController::takeNextSyncFolder()
{
    qDebug().noquote() << "takeNextSyncFolder() Thread: "
            + QString::number(quintptr(QThread::currentThreadId()));
    if (pauseRequested()) {
        qDebug() << "Pausing in TakeNextSyncFolder";
        onPause();
        return;
    }
    SyncFolder* folder = nullptr;
    {
        QMutexLocker lock(&mutex);
        if (syncQueue.isEmpty()) {
            lock.unlock();
            noMoreOnQueue();
            return;
        }
        folder = syncQueue.takeFirst();
    }
    uploadsDeferred = uploadsDeferred && !deferredRequests.isEmpty();
    const QString path = folder->localPath();
    bool snapshotReset = false;
    const FolderRoot::Verdict root = folder->checkRoot(true);
    if (root != FolderRoot::Missing && !FolderRoot::isUsable(root)) {
        holdForRoot(folder, root);
        QTimer::singleShot(0, this, &SyncController::takeNextSyncFolder);
        return;
    }
    // A root the user moved or restored may be older or newer than what the
    // snapshot says: taken up as a first sync, which removes nothing.
    snapshotReset = root == FolderRoot::Moved;
    if (root == FolderRoot::Missing) {
        qWarning() << "takeNextSyncFolder: Local folder not found.";
        // A root gone together with the folder that held it is most likely
        // an unmounted drive: making it again would fill the system disk
        // from the cloud.
        const bool parentThere = QFileInfo(QFileInfo(path).absolutePath()).isDir();
        if (!parentThere || !QDir().mkpath(path)) {
            onStopFolder(folder, true);
            inactivateFolder(folder);
            emit updateFolder(folder);
            emit localFolderNotFound(folder);
            QTimer::singleShot(0, this, &SyncController::takeNextSyncFolder);
            return;
        }
        folder->adoptRoot();
        snapshotReset = true;
    }
    noteRootProblem(folder, QString());
    dropHeldRemoteChanges(folder);
    setFolderStatus(folder, 2);
    // A run lists the folder: what it plans goes, held or not before.
    heldUntilRetry.remove(folder);
    folder->setHotsyncPending(0);
    folder->setSyncNotCompleted(false);
    if (snapshotReset)
        resetSnapshot(folder);
    else
        qDebug().noquote() << "takeNextSyncFolder: " + quoted(path);
    if (shouldAbort(folder))
        return;
    {
        QMutexLocker lock(&mutex);
        if (!activeFolders.contains(folder))
            activeFolders.append(folder);
    }
    fetchNextRemote(folder);
}

void SyncController::fetchNextRemote(SyncFolder* folder)
{
    if (!folder) {
        qDebug() << "fetchNextRemote: folder = 0";
        sendNextRequest(nullptr, nullptr);
        return;
    }
    if (shouldAbort(folder))
        return;
    if (state() == ConnectionLost || !remoteManager)
        return;
    if (pauseRequested()) {
        qDebug() << "Pausing in fetchNextRemote";
        onPause();
        return;
    }
    qDebug().noquote() << "fetchNextRemote: " + folder->localPath();
    if (remoteManager->executeNextFetch(folder, false)) {
        qDebug().noquote() << "fetchNextRemote: started = true->" + quoted(folder->localPath());
    } else {
        qDebug().noquote() << "fetchNextRemote: started = false->" + folder->localPath();
        onRemoteFetchComplete(folder);
    }
}

void SyncController::onRemoteFetched(SyncFolder* folder, CloudFolder* cloudfolder,
                                     SnapshotEntry* folderEntry)
{
    {
        QMutexLocker lock(&mutex);
        if (syncState == ConnectionLost || syncState == Resuming) {
            qDebug() << "onSyncRequestComplete: setting state to syncing from connectionLost!";
            syncState = Syncing;
            lock.unlock();
            emit connectionUp();
        }
    }
    if (shouldAbort(folder))
        return;
    qDebug().noquote() << "onRemoteFetched: " + quoted(folder->localPath());
    LevelRows::readBeforeComparing(folder, folderEntry);
    analyze(folder, cloudfolder, folderEntry);
}

void SyncController::analyze(SyncFolder* folder, CloudFolder* cloudfolder, SnapshotEntry* entry)
{
    if (!folder || shouldAbort(folder) || !analyzer)
        return;
    QString display = folder->localPath();
    if (entry && !entry->relativePath(true).isEmpty())
        display += QLatin1Char('/') + entry->relativePath(true);
    qDebug().noquote() << "SyncModelSynchronous::analyze: " + quoted(display);
    analyzer->Analyze(folder, cloudfolder, entry);
    if (shouldAbort(folder))
        return;
    applyHeldRemoteChanges(folder);
    resumeAfterListing();
    if (shouldAbort(folder))
        return;
    if (folder->activeFolderRequests() != 0 || folder->remoteFetchComplete()) {
        qDebug() << "SyncModelSynchronous::analyze: getActiveSyncRequests != 0->TakeNext..";
        // Posted: queued commands (pause, stop, live changes) run before
        // the next folder is taken.
        QTimer::singleShot(0, this, &SyncController::takeNextSyncFolder);
    } else {
        qDebug() << "SyncModelSynchronous::analyze: getActiveFolderRequests == 0";
        qDebug() << "SyncModelSynchronous::analyze: getActiveSyncRequests <= availableActiveSyncRequests";
        QPointer<SyncFolder> guarded(folder);
        QTimer::singleShot(0, this, [this, guarded]() {
            if (guarded && activeFolders.contains(guarded.data()))
                fetchNextRemote(guarded.data());
        });
    }
}

void SyncController::onRemoteFetchComplete(SyncFolder* folder)
{
    if (!folder)
        return;
    qDebug().noquote() << "onRemoteFetchComplete: " + quoted(folder->localPath());
    folder->setRemoteFetchComplete();
    checkFolderState(folder, nullptr);
    takeNextSyncFolder();
}

SyncFolder* SyncController::checkFolderState(SyncFolder* folder, SnapshotEntry* entry)
{
    Q_UNUSED(entry)
    if (!folder || shouldAbort(folder))
        return nullptr;
    if (folder->activeRequests() < 1) {
        // The end of a live change's requests ends the folder only outside
        // a run: a run still listing goes on to its next level. A live change
        // taken during the listing (the folder marked idle by one that needed
        // nothing done) ended the run at the first level, and a folder new in
        // the cloud was made on the disk without its content.
        if (folder->hotsyncPending() == 1 && !listingUnderWay(folder)) {
            if (folder->hotsyncAnalyses() < 1) {
                onFolderDoneForNow(folder);
                return nullptr;
            }
            qDebug().noquote() << "Still analyzing: " + quoted(folder->localPath());
            return folder;
        }
        if (folder->remoteFetchComplete()) {
            onFolderDoneForNow(folder);
            if (folder->hotsyncAnalyses() >= 1) {
                qDebug() << "An hotsync has started in between, setting hotsyncState=REAL_TIME";
                folder->setHotsyncPending(1);
                setFolderSyncState(folder, 4);
            }
            return nullptr;
        }
        fetchNextRemote(folder);
        return folder;
    }
    if (folder->downloadCount() == 0)
        folder->resumeFileWatcher();
    if (folder->activeFolderRequests() != 0 || folder->hotsyncPending() == 1
        || folder->remoteFetchComplete())
        return folder;
    fetchNextRemote(folder);
    return folder;
}

void SyncController::onFolderDoneForNow(SyncFolder* folder)
{
    if (!folder || shouldAbort(folder))
        return;
    folder->resumeFileWatcher();
    qDebug().noquote() << "SyncModelSynchronous::onFolderDoneForNow: " + quoted(folder->localPath());
    bool listingQueued;
    {
        QMutexLocker lock(&mutex);
        activeFolders.removeOne(folder);
        listingQueued = syncQueue.contains(folder);
    }
    if (listingQueued) {
        keepQueuedListing(folder);
        return;
    }
    folder->clearRemoteFolders();
    // The run may have learnt the folder's cloud id only now.
    folder->markRoot();
    // The lookups' name indexes serve one run; between runs the snapshot
    // holds its entries only.
    if (folder->snapshot())
        folder->snapshot()->dropLookupIndexes();
    folder->resetCounters();
    // Only a run that listed the folder to its end settles a failure: a
    // live change done while the folder waits for its retry leaves what
    // failed (a level not listed) to that retry.
    if (folder->failedRequests() == 0 && folder->remoteFetchComplete())
        forgetRetry(folder);
    setFolderSyncState(folder, 6);
    setFolderStatus(folder, 4);
    emit updateFolder(folder);
    relistIfAsked(folder);
    folder->lookAgainNow();
}

void SyncController::keepQueuedListing(SyncFolder* folder)
{
    // A live change's work on a folder that waits in the queue (a listing
    // asked for again while the live analysis ran) is done, not the
    // folder: it keeps its place and its queued look, and what waits for
    // the end of its run (a listing asked for, paths to look at again)
    // waits for that run. Taken out of the queue here, the listing was lost
    // and every later turn found nothing more in it.
    qDebug().noquote() << "onFolderDoneForNow: its listing is still queued: " + quoted(folder->localPath());
    folder->resetCounters();
    relistFolders.remove(folder);
    applyQueuedStatus({ folder });
}

void SyncController::noMoreOnQueue()
{
    {
        QMutexLocker lock(&mutex);
        if (!activeFolders.isEmpty()) {
            qDebug() << "noMoreOnQueue: Active folders" << activeFolders.size();
            return;
        }
    }
    const int queued = folderOperationRequests.size() + smallFileRequests.size() + fileRequests.size()
        + deferredRequests.size();
    if (queued > 0) {
        qDebug() << "noMoreOnQueue: something in queue" << queued;
        // Deferred requests waiting for room keep the run open only while
        // something else can still run.
        if (runningRequests.isEmpty() && (queued > deferredRequests.size() || !uploadsDeferred)) {
            sendNextRequest(nullptr, nullptr);
            return;
        }
        if (!runningRequests.isEmpty() || !uploadsDeferred)
            return;
    } else if (!runningRequests.isEmpty()) {
        qDebug() << "noMoreOnQueue: Active requests" << runningRequests.size();
        return;
    }
    qDebug() << "noMoreOnQueue: Nothing more in queue, either folder nor request.";
    QList<SyncFolder*> folders;
    {
        QMutexLocker lock(&mutex);
        // A second turn after the end (a posted step) ends nothing again.
        if (syncState == Stopped)
            return;
        syncQueue.clear();
        activeFolders.clear();
        syncState = Stopped;
        resetRunCounters();
        folders = user->folders();
    }
    emit syncFinished();
    // What the run moved changed the drive's use: the window shows the
    // service's own figure, not one added up here.
    refreshDriveFigures();
    for (SyncFolder* folder : qAsConst(folders))
        relistIfAsked(folder);
    for (SyncFolder* folder : qAsConst(folders)) {
        if (folder->syncNotCompleted() && folder->folderSyncMode() != 0) {
            if (!notCompletedTimerArmed) {
                notCompletedTimerArmed = true;
                QTimer::singleShot(NotCompletedRetryMs, this, &SyncController::checkIfSyncNotCompleted);
            }
            break;
        }
    }
}

void SyncController::onRemoteFetchFailed(SyncFolder* folder, bool internetconnectiondown,
                                         bool drivelocked, bool folderDoNotExist,
                                         bool authenticationfailure)
{
    resumeAfterListing();
    if (!folder || shouldAbort(folder))
        return;
    const QString path = quoted(folder->localPath());
    if (internetconnectiondown) {
        qWarning().noquote() << "onRemoteFetchFailed: internetconnectiondown" + path;
        folder->resetToPreviousRemoteFolder();
        emit connectionDown();
        return;
    }
    if (folderDoNotExist && folder->isFetching()) {
        qWarning().noquote() << "onRemoteFetchFailed: folderDoNotExist->Root: " + path;
        if (folder->folderType() == 2) {
            endShare(folder);
            return;
        }
        // The folder's row stays and is written again: removed and made
        // anew, it took along what hangs on it, the record of the local
        // root among them, and the next start took whatever the root then
        // led to for a first sight.
        SnapshotEntryManager::removeRootEntry(folder->snapshot()->rootEntry());
        folder->resetToPreviousRemoteFolder();
        folder->snapshot()->clearEntries();
        folder->updateInDB(QString());
        if (remoteManager)
            remoteManager->createRoot(folder);
        return;
    }
    if (folderDoNotExist) {
        // A subfolder that vanished during the listing: the folder is
        // listed again later, not the whole run at once and again.
        qWarning().noquote() << "onRemoteFetchFailed: folderDoNotExist->Not Root: " + path;
        stopUntilRetry(folder, "a listed folder vanished");
        sendNextRequest(nullptr, nullptr);
        return;
    }
    if (drivelocked) {
        qWarning().noquote() << "onRemoteFetchFailed: driveLocked->" + path;
        onStopFolder(folder, true);
        emit driveIsWriteLocked(folder->cloudDrive(), folder);
        return;
    }
    if (authenticationfailure) {
        qWarning().noquote() << "onRemoteFetchFailed: authenticationfailure->" + path;
        if (folder->folderType() == 2) {
            onStopFolder(folder, true);
            emit favoriteAuthenticationFailure(folder->favoriteId(), QStringLiteral("authError"));
        } else {
            // The credentials may come back (a renewed sign-in): the live
            // folders stay active.
            onStop(false, true);
            emit authenticateError();
        }
        return;
    }
    qWarning().noquote() << "onRemoteFetchFailed: unknown->" + path;
    stopUntilRetry(folder, "the listing failed");
    sendNextRequest(nullptr, nullptr);
}
