#include "engine/controllers/synccontroller.h"

#include "engine/controllers/syncanalyzer.h"
#include "engine/controllers/syncremotemanager.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/syncrequest.h"
#include "records/user/user.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

// Request dispatch: one request at a time, from the folder operations,
// then the small live transfers, then all other file operations; cloud
// writes wait while the drive has no room. The exceptions: downloads
// that only wait for their flush to the disk let the next download start,
// and a request left waiting for the service's answer lets work on other
// items start (mayStartBeside). The counters of the run and of each folder
// are kept here.

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString requestLine(const char* prefix, SyncRequest* request)
{
    return QLatin1String(prefix) + quoted(request->path()) + " | request-type: "
        + quoted(QString::number(request->type()));
}

} // namespace

void SyncController::connectRequest(SyncRequest* request)
{
    connect(request, &SyncRequest::progress, this, &SyncController::onSyncProgress,
            Qt::UniqueConnection);
    connect(request, &SyncRequest::syncRequestComplete, this,
            &SyncController::onSyncRequestComplete, Qt::UniqueConnection);
    connect(request, &SyncRequest::syncRequestFailed, this, &SyncController::onSyncRequestFailed,
            Qt::UniqueConnection);
    // At once: the entries are freed right after the signal.
    connect(request, &SyncRequest::entriesLeaving, this, &SyncController::onEntriesLeaving,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    connect(request, &SyncRequest::settling, this, &SyncController::onSyncRequestSettling,
            Qt::UniqueConnection);
    connect(request, &SyncRequest::waitingForAnswer, this, &SyncController::onSyncRequestSettling,
            Qt::UniqueConnection);
}

void SyncController::disconnectRequest(SyncRequest* request)
{
    disconnect(request, &SyncRequest::progress, this, &SyncController::onSyncProgress);
    disconnect(request, &SyncRequest::syncRequestComplete, this,
               &SyncController::onSyncRequestComplete);
    disconnect(request, &SyncRequest::syncRequestFailed, this,
               &SyncController::onSyncRequestFailed);
    disconnect(request, &SyncRequest::entriesLeaving, this, &SyncController::onEntriesLeaving);
    disconnect(request, &SyncRequest::settling, this, &SyncController::onSyncRequestSettling);
    disconnect(request, &SyncRequest::waitingForAnswer, this, &SyncController::onSyncRequestSettling);
}

bool SyncController::mayStartBeside(const SyncRequest* request) const
{
    if (runningRequests.isEmpty())
        return true;
    if (!request)
        return false;
    // Those that wait for an answer step aside for other items' work.
    QList<const SyncRequest*> holding;
    int waiting = 0;
    for (const SyncRequest* running : runningRequests) {
        if (!running->isWaitingForAnswer()) {
            holding << running;
            continue;
        }
        if (SyncRequest::overlaps(running, request))
            return false;
        ++waiting;
    }
    if (holding.isEmpty())
        return waiting < kMostWaitingBeside;
    if (!request->isDownload() || runningRequests.size() - waiting >= kMostRunningDownloads)
        return false;
    // A small file's transfer is mostly the wait for its answer: a few of
    // them in flight keep the connections busy. A request with a follow-up
    // chained behind it keeps the turn, so the follow-up runs alone.
    auto shares = [](const SyncRequest* download) {
        return download->isDownload() && !download->nextRequest() && download->size() <= kSmallTransferBytes;
    };
    int transferring = 0;
    bool allShare = shares(request);
    for (const SyncRequest* running : qAsConst(holding)) {
        if (running->isSettling())
            continue;
        ++transferring;
        allShare = allShare && shares(running);
    }
    return transferring == 0 || (allShare && transferring < kMostSmallTransfers);
}

void SyncController::onSyncRequestSettling(SyncRequest* request)
{
    if (!request || !runningRequests.contains(request))
        return;
    sendNextRequest(request->syncFolder(), nullptr);
}

void SyncController::sendRequest(SyncRequest* request, bool updateCountersNow)
{
    if (!request)
        return;
    startRequest(request, updateCountersNow);
}

bool SyncController::startRequest(SyncRequest* request, bool updateCountersNow)
{
    const bool wasRunning = !mayStartBeside(request);
    SyncFolder* folder = request->syncFolder();
    if (shouldAbort(folder))
        return false;
    // The same request failed in a way that may pass: sent again before the
    // folder's retry, it would fail again (the disk reporting the folder
    // again brought it back every half second).
    const bool held = !wasRunning && folder && heldUntilRetry.value(folder).contains(retryKey(request));
    if (folder && folder->status() != 2 && !held)
        setFolderStatus(folder, 3);
    if (updateCountersNow)
        incrementRequestCounters(folder, request);
    if (held) {
        qDebug().noquote() << requestLine("sendRequest: held until the folder's retry: ", request);
        request->abortWithError(SyncRequest::NoError);
        onDecrementCountersAndDelete(request);
        return false;
    }
    {
        QMutexLocker lock(&mutex);
        if (folder && !activeFolders.contains(folder))
            activeFolders.append(folder);
        if (syncState == Stopped)
            syncState = Syncing;
    }
    if (wasRunning)
        return true;
    connectRequest(request);
    folderOperationRequests.removeOne(request);
    smallFileRequests.removeOne(request);
    fileRequests.removeOne(request);
    deferredRequests.removeOne(request);
    if (uploadsDeferred && request->isCloudWriting()) {
        qDebug().noquote() << requestLine("sendRequest Upload is paused! request-name: ", request);
        deferredRequests.append(request);
        return false;
    }
    runningRequests.append(request);
    if (shouldAbort(folder))
        return false;
    if (pauseRequested()) {
        qDebug() << "Pausing in SendRequest";
        onPause();
        return false;
    }
    if (folder) {
        // Named as the analyzer names conflict copies.
        const bool share = folder->folderType() == 2;
        request->setConflictOwner(share ? user->userName() : user->deviceName(), !share);
    }
    if (folder && !rootTakesChange(folder))
        return false;
    if (request->isDownload() && folder)
        folder->pauseFileWatcher();
    qDebug().noquote() << requestLine("sendRequest: request-name: ", request);
    if (!request->execute())
        onSyncRequestFailed(request);
    return runningRequests.contains(request);
}

SyncRequest* SyncController::nextQueuedRequest()
{
    for (QList<SyncRequest*>* queue : {&folderOperationRequests, &smallFileRequests, &fileRequests}) {
        if (!queue->isEmpty())
            return queue->first();
    }
    return nullptr;
}

void SyncController::sendNextRequest(SyncFolder* folder, SnapshotEntry* entry)
{
    if (pauseRequested()) {
        qDebug() << "Pausing in sendNextRequest";
        onPause();
        return;
    }
    SyncFolder* busy = checkFolderState(folder, entry);
    if (shouldAbort(busy))
        return;
    // An outcome reported from inside execute() lands here while the loop
    // below is still running further up the stack: that loop goes on.
    if (dispatching)
        return;
    dispatching = true;
    const bool busyWasActive = busy && isActive(busy);
    bool takeNext = false;
    // Folders whose request ended at its start inside this loop (held for
    // the folder's retry, refused at once): their last request may have
    // ended with nobody to move the folder on.
    QList<QPointer<SyncFolder>> endedAtStart;
    forever {
        SyncRequest* request = nextQueuedRequest();
        if (!request && !deferredRequests.isEmpty() && !uploadsDeferred)
            request = deferredRequests.first();
        if (!mayStartBeside(request))
            break;
        if (waitsForListing(request)) {
            qDebug().noquote() << requestLine("sendNextRequest: waits for the listing of its level: ", request);
            heldForListing = true;
            break;
        }
        if (request) {
            qDebug().noquote() << "SyncModelSynchronous::sendNextRequest: " + quoted(request->path());
            SyncFolder* owner = request->syncFolder();
            if (startRequest(request, false)) {
                // Started: the next may go beside it (small downloads).
                if (mayStartBeside(nextQueuedRequest()))
                    continue;
                break;
            }
            if (owner && !endedAtStart.contains(owner))
                endedAtStart.append(owner);
            if (!runningRequests.isEmpty())
                break;
            qDebug().noquote() << "SyncModelSynchronous::Trying to send again, active size: "
                    + quoted(QString::number(runningRequests.size()));
            if (state() != Syncing && pauseRequested())
                break;
            continue;
        }
        qDebug() << "sendNextRequest, No more requests to sync.";
        // A request that failed at its start ran its outcome inside this
        // loop, and that outcome may have finished or stopped the folder
        // (it could not take the next one while this loop ran): a folder
        // that stopped being active meanwhile is busy no more.
        if (busyWasActive && !isActive(busy))
            busy = nullptr;
        if (busy) {
            qDebug() << "sendNextRequest: Folder is still doing something";
        } else {
            qDebug() << "sendNextRequest, No more requests to sync, takeNextSyncFolder()";
            takeNext = true;
        }
        break;
    }
    dispatching = false;
    // As when a request completes: a folder left with nothing to run goes on
    // to its next level or ends its run. Otherwise it stayed active with
    // nothing running, and its retry found it busy and was lost. Each such
    // folder is moved on: moving one on may start another folder's work,
    // so each is weighed again when its turn comes.
    bool movedOn = false;
    for (const QPointer<SyncFolder>& owner : qAsConst(endedAtStart)) {
        if (owner && owner->activeRequests() < 1 && isActive(owner) && !shouldAbort(owner)) {
            sendNextRequest(owner, nullptr);
            movedOn = true;
        }
    }
    if (movedOn)
        return;
    if (takeNext)
        takeNextSyncFolder();
}

QString SyncController::cloudLevelOf(const SyncRequest* request)
{
    if (!request || request->isDownload())
        return QString();
    const SnapshotEntry* parent = request->parentEntry();
    if (!parent && request->entry())
        parent = request->entry()->parent();
    return parent ? parent->folderId() : QString();
}

bool SyncController::ownChangeUnderWay(SyncFolder* folder, const QString& levelId) const
{
    for (const SyncRequest* request : runningRequests) {
        if (request->syncFolder() == folder && cloudLevelOf(request) == levelId)
            return true;
    }
    return false;
}

bool SyncController::waitsForListing(const SyncRequest* request) const
{
    if (!request || !remoteManager)
        return false;
    const QString level = cloudLevelOf(request);
    return !level.isEmpty() && remoteManager->levelInFlight(request->syncFolder()) == level;
}

void SyncController::resumeAfterListing()
{
    if (!heldForListing)
        return;
    heldForListing = false;
    // Posted: the caller is in the middle of a step of the run.
    QTimer::singleShot(0, this, [this]() { sendNextRequest(nullptr, nullptr); });
}

void SyncController::recomputeCompleted(SyncFolder* folder)
{
    qint64 running = 0;
    qint64 runningOfFolder = 0;
    for (SyncRequest* request : qAsConst(runningRequests)) {
        running += request->completed();
        if (request->syncFolder() == folder)
            runningOfFolder += request->completed();
    }
    if (folder)
        folder->setRemainingBytes(folder->queuedBytes() - runningOfFolder);
    QMutexLocker lock(&mutex);
    totalCompleted = totalSyncSize - qMax<qint64>(0, totalRemaining - running);
}

void SyncController::incrementRequestCounters(SyncFolder* folder, SyncRequest* request)
{
    {
        QMutexLocker lock(&mutex);
        totalSyncSize += request->size();
        totalRemaining += request->size();
        totalFiles += 1;
        runItems += 1;
        plannedRequests += 1;
    }
    if (folder) {
        folder->addRequestBytes(request->size());
        folder->incrementRequestCounters();
        if (request->isFolderRequest())
            folder->incrementFolderRequests();
    }
    recomputeCompleted(folder);
}

void SyncController::decrementRequestCounters(SyncFolder* folder, SyncRequest* request)
{
    if (folder) {
        if (request->isFolderRequest())
            folder->decrementFolderRequests();
        folder->decrementRequestCounters(false);
        if (folder->activeRequests() < 0)
            qWarning() << "Active sync reuqests < 0";
        folder->subtractRequestBytes(request->size(), false);
    }
    {
        QMutexLocker lock(&mutex);
        totalRemaining -= request->size();
        runItemsDone += 1;
    }
    recomputeCompleted(folder);
}

void SyncController::onEntriesLeaving(SyncRequest* request, SnapshotEntry* top)
{
    // A folder the request removed from the snapshot (its own removal in the
    // cloud, a creation that failed): what waits inside it goes with it.
    SyncFolder* folder = request ? request->syncFolder() : nullptr;
    if (analyzer && folder)
        analyzer->dropRequestsInside(folder->snapshot(), top, request);
}

void SyncController::onDecrementCountersAndDelete(SyncRequest* request)
{
    if (!request)
        return;
    qDebug().noquote() << "onDecrementCountersAndDelete: " + quoted(request->path());
    SyncFolder* folder = request->syncFolder();
    {
        QMutexLocker lock(&mutex);
        totalRemaining -= request->size();
        totalSyncSize -= request->size();
        totalFiles -= 1;
        runItems -= 1;
    }
    if (folder) {
        folder->decrementRequestCounters(true);
        if (request->isFolderRequest())
            folder->decrementFolderRequests();
        folder->subtractRequestBytes(request->size(), true);
    }
    recomputeCompleted(folder);
    folderOperationRequests.removeOne(request);
    smallFileRequests.removeOne(request);
    fileRequests.removeOne(request);
    deferredRequests.removeOne(request);
    request->giveBack();
    request->deleteLater();
}

void SyncController::resumeDeferredRequests()
{
    if (!uploadsDeferred)
        return;
    uploadsDeferred = false;
    if (pauseRequested())
        return;
    SyncFolder* first = nullptr;
    {
        QMutexLocker lock(&mutex);
        if (!activeFolders.isEmpty())
            first = activeFolders.first();
    }
    sendNextRequest(first, nullptr);
}
