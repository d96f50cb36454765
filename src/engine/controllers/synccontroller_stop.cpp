#include "engine/controllers/synccontroller.h"

#include "engine/controllers/folderrelease.h"
#include "records/localdb/databasebatch.h"
#include "records/localdb/facades/folderdbfacade.h"
#include "api/download/downloadmanager.h"
#include "api/quorvelunthreaded.h"
#include "api/upload/uploadmanager.h"
#include "cloud/cloudprofile.h"
#include "engine/controllers/syncanalyzer.h"
#include "engine/controllers/syncremotemanager.h"
#include "engine/foldermodel/folderpairingrule.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/syncrequest.h"
#include "records/user/user.h"
#include "api/remotewatcher.h"
#include "foundation/utils/foldermarker.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

// Pause, resume, stop of one folder or of everything, removal of a folder
// with its cloud side, and the reaction to a lost and a returned connection.

namespace {

QString threadId()
{
    return QString::number(quintptr(QThread::currentThreadId()));
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

bool SyncController::Pause()
{
    qDebug().noquote() << "Pause() Thread: " + threadId();
    QMutexLocker lock(&mutex);
    if (pausing || stopping) {
        if (syncState == Resuming) {
            syncState = Paused;
            pausing = true;
            return true;
        }
        return false;
    }
    pausing = true;
    lock.unlock();
    QTimer::singleShot(0, this, &SyncController::onPause);
    return true;
}

void SyncController::onPause()
{
    QList<SyncFolder*> folders;
    {
        QMutexLocker lock(&mutex);
        if (!pausing)
            return;
        qDebug() << "onPause: Pausing synchronization!";
        syncState = Paused;
        pausing = false;
        folders = user->folders();
    }
    UploadManager::getInstance()->pauseAllRequests();
    DownloadManager::getInstance()->pauseAllRequests();
    // The managers pause their transfers; a small file's upload goes
    // through the API client, which pauses nothing: dropped here, it is
    // sent again on the resume (an answer never coming held it past any
    // pause).
    for (SyncRequest* request : qAsConst(runningRequests)) {
        if (request->holdForPause())
            qDebug().noquote() << "onPause: held until the resume: " + quoted(request->path());
    }
    for (SyncFolder* folder : qAsConst(folders)) {
        folder->pauseFileWatcher();
        setFolderSyncState(folder, 8);
    }
    if (remoteWatcher)
        remoteWatcher->holdChanges();
}

bool SyncController::Resume()
{
    qDebug().noquote() << "Resume() Thread: " + threadId();
    QMutexLocker lock(&mutex);
    if (!stopping && (syncState == Paused || pausing)) {
        // A pause not carried out yet is superseded by this resume.
        syncState = Resuming;
        pausing = false;
        lock.unlock();
        QTimer::singleShot(0, this, &SyncController::onResume);
        return true;
    }
    if (syncState == Resuming)
        return true;
    pausing = false;
    return false;
}

void SyncController::onResume()
{
    QList<SyncFolder*> folders;
    QList<SyncFolder*> active;
    {
        QMutexLocker lock(&mutex);
        if (syncState != Resuming)
            return;
        // A pause asked for after the resume stands: its posted step runs
        // after this one.
        qDebug() << "onResume: Resuming synchronization!";
        syncState = Syncing;
        folders = user->folders();
        active = activeFolders;
    }
    UploadManager::getInstance()->resumeRequests();
    DownloadManager::getInstance()->resumeRequests();
    if (remoteWatcher)
        remoteWatcher->releaseHeldChanges();
    for (SyncFolder* folder : qAsConst(folders)) {
        folder->resumeFileWatcher();
        setFolderSyncState(folder, 5);
    }
    // A request that failed while offline, or one held back by the pause
    // (before it started, or dropped by it), is a running request: start
    // it here, since dispatch sends nothing new while one is listed.
    const QList<SyncRequest*> running = runningRequests;
    for (SyncRequest* request : running) {
        if (!runningRequests.contains(request))
            continue;
        if (request->status() == 3 || request->status() == 0) {
            if (!request->execute())
                onSyncRequestFailed(request);
        }
    }
    if (active.isEmpty())
        takeNextSyncFolder();
    else
        for (SyncFolder* folder : qAsConst(active))
            sendNextRequest(folder, nullptr);
}

bool SyncController::Stop(bool logout)
{
    qDebug().noquote() << "Stop() Thread: " + threadId();
    QList<SyncFolder*> folders;
    {
        QMutexLocker lock(&mutex);
        if (syncState == Stopped) {
            lock.unlock();
            if (logout) {
                FolderDBFacade::clearAllDeletedFolders();
                return false;
            }
            // No run, but live transfers may be under way: the user's abort
            // ends them too.
            emit stopNow(false);
            return true;
        }
        stopping = true;
        pausing = false;
        syncState = Stopping;
        folders = syncQueue + activeFolders;
        for (SyncFolder* folder : qAsConst(folders))
            folder->snapshot()->abort();
    }
    for (SyncFolder* folder : qAsConst(folders))
        setFolderStatus(folder, 6);
    emit stopNow(logout);
    return true;
}

void SyncController::abortAndDelete(QList<SyncRequest*>& list)
{
    while (!list.isEmpty()) {
        SyncRequest* request = list.takeFirst();
        disconnectRequest(request);
        request->abortWithError(SyncRequest::NoError);
        request->deleteLater();
    }
}

void SyncController::onStop(bool logout, bool skipInactivate)
{
    qDebug().noquote() << "onStop() Thread: " + threadId();
    {
        // Each abandoned upload of a new file takes its row along: thousands
        // after a large folder was added, committed together.
        DatabaseBatch batch;
        abandonAll(logout, skipInactivate);
    }
    {
        QMutexLocker lock(&mutex);
        syncState = Stopped;
        pausing = false;
        stopping = false;
    }
    emit stopComplete();
}

void SyncController::abandonAll(bool logout, bool skipInactivate)
{
    abortAndDelete(folderOperationRequests);
    abortAndDelete(smallFileRequests);
    abortAndDelete(fileRequests);
    abortAndDelete(runningRequests);
    abortAndDelete(deferredRequests);
    UploadManager::getInstance()->abortAllRequests();
    DownloadManager::getInstance()->abortAllRequests();
    if (logout) {
        FolderDBFacade::clearAllDeletedFolders();
        if (remoteManager)
            remoteManager->abortAll();
    }
    for (QList<SyncFolder*>* list : {&activeFolders, &syncQueue}) {
        forever {
            SyncFolder* folder = nullptr;
            {
                QMutexLocker lock(&mutex);
                if (list->isEmpty())
                    break;
                folder = list->takeFirst();
            }
            if (remoteManager)
                remoteManager->stopFetch(folder);
            folder->clearRemoteFolders();
            folder->resetCounters();
            setFolderSyncState(folder, 0);
            setFolderStatus(folder, 0);
            folder->snapshot()->abort();
            if (!logout && !skipInactivate && folder->folderSyncMode() == 1)
                inactivateFolder(folder);
        }
    }
    // A stop of the analyzer asked for while no analysis ran (a lost
    // connection) belonged to the work ended here.
    if (analyzer)
        analyzer->settleStopOfEndedWork();
}

bool SyncController::StopFolder(SyncFolder* folder)
{
    if (!folder)
        return false;
    qDebug().noquote() << "StopFolder() Thread: " + threadId();
    {
        QMutexLocker lock(&mutex);
        if (!folder->snapshot() || folder->snapshot()->isAborted())
            return false;
        folder->snapshot()->abort();
    }
    setFolderStatus(folder, 6);
    emit stopFolderNow(folder);
    return true;
}

void SyncController::removeFolderRequests(SyncFolder* folder, QList<SyncRequest*>& list)
{
    for (int i = 0; i < list.size();) {
        SyncRequest* request = list.at(i);
        if (request->syncFolder() != folder) {
            ++i;
            continue;
        }
        list.removeAt(i);
        disconnectRequest(request);
        request->abortWithError(SyncRequest::NoError);
        request->deleteLater();
    }
}

void SyncController::onStopFolder(SyncFolder* folder, bool completeStop)
{
    if (!folder)
        return;
    if (folder->isIdle()) {
        qDebug().noquote() << "onStopFolder(), not active: " + quoted(folder->localPath());
        return;
    }
    qDebug().noquote() << "onStopFolder(): " + quoted(folder->localPath()) + " Thread: " + threadId();
    {
        QMutexLocker lock(&mutex);
        qDebug() << "onStopFolder(): After lock!";
        folder->snapshot()->abort();
        syncQueue.removeOne(folder);
        activeFolders.removeOne(folder);
    }
    if (remoteManager)
        remoteManager->stopFetch(folder);
    {
        DatabaseBatch batch;
        for (QList<SyncRequest*>* list : {&folderOperationRequests, &smallFileRequests, &fileRequests,
                                          &deferredRequests, &runningRequests})
            removeFolderRequests(folder, *list);
    }
    folder->resetCounters();
    folder->clearRemoteFolders();
    if (!completeStop) {
        // The folder's downloads went with its requests: the watcher, paused
        // for them, watches again while the folder waits for its next run.
        // Left paused, the user's changes meanwhile were seen by no one
        // until a run of the folder ended well.
        folder->resumeFileWatcher();
        return;
    }
    if (folder->status() != 5) {
        setFolderSyncState(folder, 0);
        setFolderStatus(folder, 0);
        if (folder->folderSyncMode() == 1) {
            inactivateFolder(folder);
            folder->removeFileWatcher();
        }
    }
    if (!runningRequests.isEmpty())
        return;
    {
        QMutexLocker lock(&mutex);
        if ((syncState == Paused || pausing) && syncQueue.isEmpty() && activeFolders.isEmpty()) {
            qDebug() << "Last folder in sync queue, setting state to Syncing so it can end itself";
            syncState = Syncing;
            pausing = false;
        }
    }
    sendNextRequest(nullptr, nullptr);
}

bool SyncController::RemoveFolder(SyncFolder* folder)
{
    if (!folder)
        return false;
    qDebug().noquote() << "RemoveFolder() Thread: " + threadId();
    // Its markers go after this, on the sync thread; a folder put in its
    // place meanwhile (around it, say) is not refused for them.
    if (folderModel && !folder->isSuggested())
        FolderMarker::setGoing(folder->localPath());
    // Out of the list it is the removal's until onRemoveFolder frees it;
    // the program may end before that, and then the window frees it.
    user->noteLeaving(folder);
    if (folderModel)
        folderModel->removeFolder(folder);
    else {
        folder->snapshot()->abort();
        folder->setStatus(5);
        QMutexLocker lock(&mutex);
        for (int i = 0; i < user->folderCount(); ++i) {
            if (user->folderAt(i) == folder) {
                user->removeFolderAt(i);
                break;
            }
        }
    }
    emit updateFolder(folder);
    emit removeFolderNow(folder);
    return true;
}

void SyncController::onRemoveFolder(SyncFolder* folder)
{
    if (!folder)
        return;
    qDebug().noquote() << "onRemoveFolder->" + quoted(folder->localPath());
    // Its status is 5 (removing), so the stop drops its requests and leaves
    // the state alone.
    if (folder->isIdle())
        folder->setStatus(5);
    onStopFolder(folder, true);
    if (remoteManager)
        remoteManager->stopFetch(folder);
    folder->removeFileWatcher();
    forgetRetry(folder);
    wrongVersions.remove(folder);

    const QString localPath = folder->localPath();
    const QString name = folder->name();
    const QString cloudPath = folder->cloudPath();
    const QString folderId = folder->snapshot()->folderId();
    if (folderModel)
        folderModel->removeFolderIdFiles(localPath, name);

    // Another listed folder pairs this cloud folder, or one around or inside
    // it (left so by an earlier version): the cloud folder and the rows kept
    // under its ids are that folder's as well, and stay.
    const bool shared = FolderPairingRule::pairingFolder(FolderPairingRule::placeOf(folder),
                                                         user->folders(), folder)
                        != nullptr;
    if (shared)
        qWarning().noquote() << "onRemoveFolder: another folder pairs " + quoted(cloudPath)
                                    + ": its cloud folder and rows stay";
    if (folder->deleteCloudFolder() && apiClient && !shared) {
        if (folder->isFavorite())
            apiClient->unFollowWebshare(folder->favoriteId());
        else if (!folderId.isEmpty())
            requestCloudFolderDeletion(folder);
    }
    qDebug() << "onRemoveFolder->deleting in database!";
    if (!shared)
        SnapshotEntryManager::removeRootEntry(folder->snapshot()->rootEntry());
    folder->deleteFromDB();
    qDebug() << "onRemoveFolder->Completed, freeing memory!";
    FolderRelease::freeLater({folder});
    emit folderRemovedSuccess(cloudPath, folderId);
}

void SyncController::requestCloudFolderDeletion(SyncFolder* folder)
{
    CloudDrive* home = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
    if (!home)
        return;
    deleteFolderId = folder->snapshot()->folderId();
    QString parentPath = folder->cloudPath();
    parentPath = parentPath.left(parentPath.lastIndexOf(QLatin1Char('/')) + 1);
    parentPath.remove(QStringLiteral("vmos://"));
    connect(apiClient, qOverload<QDomElement, SnapshotEntry*, QString>(&QuorvelUnthreaded::folderFolderList),
            this, &SyncController::onParentFolderListed, Qt::UniqueConnection);
    deleteListingEntry.reset(new SnapshotEntry(nullptr, QStringLiteral("temp"), QStringLiteral("temp")));
    apiClient->getFolderListing(QStringLiteral("folderpath/") + home->folderId() + QLatin1Char('/')
                                    + parentPath,
                                deleteListingEntry.get(), home->name(), QString(),
                                QStringLiteral("false"));
}

void SyncController::onParentFolderListed(QDomElement dom, SnapshotEntry* entry, QString folderId)
{
    Q_UNUSED(folderId)
    // The listing answer is shared with the cloud tree fetch: only the
    // answer to our own placeholder is ours.
    if (!deleteListingEntry || entry != deleteListingEntry.get())
        return;
    disconnect(apiClient, qOverload<QDomElement, SnapshotEntry*, QString>(&QuorvelUnthreaded::folderFolderList),
               this, &SyncController::onParentFolderListed);
    QString parentId;
    QDomElement current = dom;
    while (!current.isNull()) {
        QDomElement next;
        QDomElement last;
        for (QDomElement child = current.firstChildElement(QStringLiteral("fs:folder")); !child.isNull();
             child = child.nextSiblingElement(QStringLiteral("fs:folder"))) {
            last = child;
            if (child.attribute(QStringLiteral("id")) == deleteFolderId) {
                parentId = current.attribute(QStringLiteral("id"));
                next = child;
                break;
            }
        }
        current = next.isNull() ? last : next;
        if (!next.isNull())
            break;
    }
    qDebug().noquote() << "Remove folder: " + quoted(deleteFolderId) + " of parentfolder: "
            + quoted(parentId);
    if (!parentId.isEmpty())
        apiClient->deleteFolder(parentId, deleteFolderId, QStringLiteral("folderName"));
    deleteFolderId = QStringLiteral("0");
    deleteListingEntry.reset();
}

void SyncController::onConnectionLost()
{
    {
        QMutexLocker lock(&mutex);
        if (syncState == ConnectionLost)
            return;
        qDebug() << "onConnectionLost()";
        syncState = ConnectionLost;
        markRunsCutLocked();
    }
    if (analyzer)
        analyzer->stop();
    // The watcher, the fetch and the client are objects of the sync thread.
    onOwnThread([this]() {
        if (remoteWatcher)
            remoteWatcher->holdChanges();
        if (remoteManager)
            remoteManager->abortAll();
        if (apiClient)
            apiClient->incrementTimeOutErrorCounter();
    });
}

void SyncController::onConnectionUp()
{
    onOwnThread([this]() {
        if (remoteWatcher)
            remoteWatcher->resetDriveListener();
        if (remoteManager)
            remoteManager->resetAborted();
    });
}

void SyncController::onServiceReachable()
{
    onOwnThread([this]() {
        if (apiClient)
            apiClient->resetTimeOutErrorCounter();
    });
}

void SyncController::onResumeConnectionLost()
{
    QMutexLocker lock(&mutex);
    if (syncState == ConnectionLost) {
        qDebug() << "onResumeConnectionLost: resuming connection down!";
        syncState = Resuming;
    }
}
