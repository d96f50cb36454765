#include "engine/controllers/synccontroller.h"

#include "engine/controllers/syncanalyzer.h"
#include "engine/requests/syncrequest.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

// Starting runs: folders are put into the queue and, when the controller was
// not syncing, the run is posted to the sync thread.

namespace {

QString threadId()
{
    return QString::number(quintptr(QThread::currentThreadId()));
}

} // namespace

void SyncController::queueFolderLocked(SyncFolder* folder, bool atHead, QList<SyncFolder*>* changed)
{
    folder->snapshot()->setAborted(false);
    folder->resetCounters();
    folder->clearRemoteFolders();
    folder->setHotsyncPending(0);
    // What fails from here on fails again after the back-off began.
    failedSinceLastRun.remove(folder);
    if (atHead)
        syncQueue.prepend(folder);
    else
        syncQueue.append(folder);
    changed->append(folder);
}

void SyncController::applyQueuedStatus(const QList<SyncFolder*>& folders)
{
    for (SyncFolder* folder : folders) {
        // Marked after the queue was let go, on the caller's thread: the
        // sync thread may have taken the folder up meanwhile and marked it
        // indexing. Marked queued over that, the run took the disk's changes
        // reported during it for live ones, and the end of their requests
        // ended the run before its lower levels were listed. Only a folder
        // still waiting in the queue is marked, checked and marked under the
        // queue's lock, which the sync thread holds to take it.
        {
            QMutexLocker lock(&mutex);
            if (!syncQueue.contains(folder) || folder->isSuggested())
                continue;
            folder->setSyncState(1);
            folder->setStatus(1);
        }
        emit updateFolder(folder);
    }
}

bool SyncController::startRunLocked(bool queuedWhileNotSyncing)
{
    if (!queuedWhileNotSyncing)
        return false;
    resetRunCounters();
    syncState = Syncing;
    pausing = false;
    // The connection may have been taken for lost after the last run
    // ended (another request of the run's connection failed late). Its
    // stop of the analyzer was left for the next analysis, which is this
    // run's first level: the run abandoned it, planned nothing for it and
    // ended as done; the disk's new files there waited for the back-off.
    // Settled on the sync thread, outside the queue's lock (the analyzer
    // holds its own while it plans).
    QTimer::singleShot(0, this, [this]() {
        if (analyzer)
            analyzer->settleStopOfEndedWork();
        takeNextSyncFolder();
    });
    return true;
}

bool SyncController::mayQueueLocked(SyncFolder* folder, RunCause cause) const
{
    if (syncQueue.contains(folder) || activeFolders.contains(folder) || folder->activeRequests() > 0)
        return false;
    // A sync asked for takes a folder waiting for its retry: what the disk
    // changed meanwhile goes now, not when the back-off ends, and a returned
    // connection may have ended the failure. The client's own reruns keep
    // the back-off of a failure that may repeat.
    return cause == RunCause::Asked || !waitsForRetryLocked(folder);
}

bool SyncController::startSyncFolder(SyncFolder* folder)
{
    return queueFolder(folder, RunCause::Asked);
}

bool SyncController::queueFolder(SyncFolder* folder, RunCause cause)
{
    QList<SyncFolder*> changed;
    bool started = false;
    {
        QMutexLocker lock(&mutex);
        if (!folder || (folder->isInactivated() && !folder->isSuggested()) || !folder->snapshot()
            || !mayQueueLocked(folder, cause)) {
            return false;
        }
        qDebug().noquote() << "\"startSyncFolder: Adding folder to sync queue " + folder->localPath()
                + "\"";
        const bool notSyncing = syncState != Syncing;
        queueFolderLocked(folder, false, &changed);
        started = startRunLocked(notSyncing);
    }
    applyQueuedStatus(changed);
    return started;
}

bool SyncController::startSync()
{
    return startBulk(BulkKind::All, "startSync() Thread: ");
}

bool SyncController::startScheduledSync()
{
    return startBulk(BulkKind::Scheduled, "startScheduledSync() Thread: ");
}

bool SyncController::startIndexFolders()
{
    return startBulk(BulkKind::Index, "startIndexFolders() Thread: ");
}

bool SyncController::startBulk(BulkKind kind, const char* logName)
{
    qDebug().noquote() << QLatin1String(logName) + threadId();
    QList<SyncFolder*> changed;
    QList<SyncFolder*> withoutDrive;
    bool started = false;
    {
        QMutexLocker lock(&mutex);
        bool queuedWhileNotSyncing = false;
        for (int i = 0; i < user->folderCount(); ++i) {
            SyncFolder* folder = user->folderAt(i);
            if (!folder || folder->isInactivated() || folder->isSuggested() || !folder->snapshot())
                continue;
            // A folder whose drive is unknown is reported and left out; the
            // others still run, so nothing stays queued without a run.
            if (folder->folderType() != 2 && !folder->cloudDrive()) {
                withoutDrive << folder;
                continue;
            }
            if (kind == BulkKind::Scheduled && folder->folderSyncMode() != 0) {
                qDebug().noquote() << "Not a scheduled sync folder: \"" + folder->localPath() + "\"";
                continue;
            }
            if (kind == BulkKind::Index && folder->folderSyncMode() != 1 && !folder->wasInterrupted()) {
                qDebug().noquote() << "Not an automatic sync folder, don't index this: \""
                        + folder->localPath() + "\"";
                continue;
            }
            if (!mayQueueLocked(folder, RunCause::Asked))
                continue;
            if (kind == BulkKind::Index) {
                folder->setInterrupted(false);
                qDebug().noquote() << "\"startIndexFolders:Adding folder to sync queue "
                        + folder->localPath() + "\"";
            } else {
                qDebug().noquote() << "\"startSync:Adding folder to sync queue " + folder->localPath()
                        + "\"";
            }
            queuedWhileNotSyncing |= syncState != Syncing;
            queueFolderLocked(folder, kind == BulkKind::Index, &changed);
        }
        started = startRunLocked(queuedWhileNotSyncing);
        if (kind == BulkKind::Index)
            qDebug() << (started ? "startIndexFolders started!" : "startIndexFolders not started!");
    }
    applyQueuedStatus(changed);
    for (SyncFolder* folder : qAsConst(withoutDrive))
        emit driveNotFound(folder);
    return started;
}

bool SyncController::restartSync()
{
    QTimer::singleShot(0, this, &SyncController::onRestartSync);
    return true;
}

void SyncController::markRunsCutLocked()
{
    for (SyncFolder* folder : activeFolders + syncQueue)
        folder->setInterrupted(true);
}

void SyncController::onRestartSync()
{
    // The stop ends every run under way, and the new run takes live folders
    // only: a folder the user asked to sync after the connection was lost
    // (and so not marked by the loss) was dropped with its run, and what
    // its disk had changed waited for the next sync asked for.
    {
        QMutexLocker lock(&mutex);
        markRunsCutLocked();
    }
    onStop(false, true);
    emit runRestarted(startIndexFolders());
}

void SyncController::checkIfSyncNotCompleted()
{
    notCompletedTimerArmed = false;
    QList<SyncFolder*> folders;
    {
        QMutexLocker lock(&mutex);
        for (int i = 0; i < user->folderCount(); ++i) {
            SyncFolder* folder = user->folderAt(i);
            if (folder && folder->syncNotCompleted() && folder->folderSyncMode() != 0)
                folders << folder;
        }
    }
    for (SyncFolder* folder : qAsConst(folders))
        queueFolder(folder, RunCause::Rerun);
}

void SyncController::scheduleRetry(SyncFolder* folder, const char* reason)
{
    if (!folder)
        return;
    quint64 due;
    int delay;
    {
        // The wait grows with failures that repeat after a run, not with
        // each request of one moment: three refusals within a second made
        // the folder's first retry come after two minutes.
        QMutexLocker lock(&mutex);
        if (retryDue.contains(folder) && failedSinceLastRun.contains(folder)) {
            qWarning().noquote() << QStringLiteral("Retry of \"%1\" already timed: %2")
                                        .arg(folder->localPath(), QLatin1String(reason));
            return;
        }
        delay = retryDelays.value(folder, 0);
        delay = delay == 0 ? RetryBaseMs : qMin(delay * 2, RetryCapMs);
        retryDelays.insert(folder, delay);
        due = ++retriesTimed;
        retryDue.insert(folder, due);
        failedSinceLastRun.insert(folder);
    }
    qWarning().noquote() << QStringLiteral("Retrying \"%1\" in %2 s: %3")
                                .arg(folder->localPath())
                                .arg(delay / 1000)
                                .arg(QLatin1String(reason));
    QTimer::singleShot(delay, this, [this, folder, due]() {
        {
            QMutexLocker lock(&mutex);
            if (retryDue.value(folder) != due)
                return;
            retryDue.remove(folder);
        }
        heldUntilRetry.remove(folder);
        // A folder busy with a live change when its retry comes runs again
        // once that ends: a dropped retry would leave what failed for the
        // next full run. A folder removed meanwhile is not listed.
        listAgainNowOrWhenDone(folder, "the folder's retry");
    });
}

void SyncController::stopUntilRetry(SyncFolder* folder, const char* reason)
{
    onStopFolder(folder, false);
    setFolderSyncState(folder, 0);
    setFolderStatus(folder, 0);
    {
        // The stop ended the run, not the folder: what the disk and the
        // cloud change while it waits is taken live. Left marked stopped,
        // every such change was refused until the retry.
        QMutexLocker lock(&mutex);
        if (!stopping && folder->snapshot())
            folder->snapshot()->setAborted(false);
    }
    scheduleRetry(folder, reason);
}

void SyncController::stopAndListAgain(SyncFolder* folder)
{
    onStopFolder(folder, false);
    queueFolder(folder, RunCause::Rerun);
    bool queued = false;
    {
        // The stop ended the run, not the folder. Not queued, the folder kept
        // the stop's mark, and the next look at it took the mark for a
        // complete stop: a live folder went inactive without a word and the
        // listing asked for never came.
        QMutexLocker lock(&mutex);
        queued = syncQueue.contains(folder);
        if (!queued && !stopping && folder->snapshot())
            folder->snapshot()->setAborted(false);
    }
    if (!queued)
        relistWhenDone(folder);
}

QString SyncController::retryKey(const SyncRequest* request)
{
    return QString::number(request->type()) + QLatin1Char('|') + request->path();
}

void SyncController::holdUntilRetry(SyncFolder* folder, const SyncRequest* request)
{
    if (folder && request)
        heldUntilRetry[folder].insert(retryKey(request));
}

bool SyncController::isListedFolder(SyncFolder* folder)
{
    QMutexLocker lock(&mutex);
    for (int i = 0; i < user->folderCount(); ++i) {
        if (user->folderAt(i) == folder)
            return true;
    }
    return false;
}

void SyncController::relistWhenDone(SyncFolder* folder)
{
    if (folder)
        relistFolders.insert(folder);
}

void SyncController::relistIfAnalyzerStopped(SyncFolder* folder)
{
    // A stop that no analysis has cleared yet (the connection came back and
    // the run it restarted is still listing) makes every step of the
    // analyzer refuse the change, and that run's listing may be older than
    // the change: without a listing after it, nothing would bring it.
    if (analyzer && analyzer->isStopped())
        relistWhenDone(folder);
}

void SyncController::relistIfAsked(SyncFolder* folder)
{
    if (!folder || !relistFolders.remove(folder))
        return;
    qDebug().noquote() << "relistIfAsked: the cloud changed under a request, listing again: "
            + folder->localPath();
    // Posted: the folder leaves the active list first.
    QTimer::singleShot(0, this, [this, folder]() { listAgainNowOrWhenDone(folder, "relistIfAsked"); });
}

bool SyncController::relistingWaits(SyncFolder* folder, const char* who)
{
    const auto last = lastRelisting.constFind(folder);
    if (last == lastRelisting.cend() || last->elapsed() >= RelistGapMs)
        return false;
    if (!relistingTimed.contains(folder)) {
        relistingTimed.insert(folder);
        const int wait = int(RelistGapMs - last->elapsed());
        qDebug().noquote() << QLatin1String(who) + QStringLiteral(": listed again in %1 ms: ").arg(wait)
                + folder->localPath();
        QTimer::singleShot(wait, this, [this, folder]() {
            relistingTimed.remove(folder);
            listAgainNowOrWhenDone(folder, "after the gap between listings");
        });
    }
    return true;
}

void SyncController::listAgainNowOrWhenDone(SyncFolder* folder, const char* who)
{
    if (!isListedFolder(folder) || relistingWaits(folder, who))
        return;
    queueFolder(folder, RunCause::Rerun);
    // A live request may have gone out in between (the watcher's report
    // handed over as the last request ended): the folder is busy and was
    // not queued. The listing then waits for the folder's next end instead
    // of being dropped; a disk rename would otherwise carry the cloud's new
    // folder along without its ever coming down.
    bool busy = false;
    bool queued = false;
    {
        QMutexLocker lock(&mutex);
        queued = syncQueue.contains(folder);
        busy = !queued && (activeFolders.contains(folder) || folder->activeRequests() > 0);
    }
    if (queued)
        lastRelisting[folder].start();
    if (busy) {
        qDebug().noquote() << QLatin1String(who) + ": busy, listing once its requests are done: "
                + folder->localPath();
        relistWhenDone(folder);
    }
}

void SyncController::onChangeChannelReopened()
{
    if (pauseRequested())
        return;
    qDebug() << "onChangeChannelReopened: listing the live folders again";
    QList<SyncFolder*> busy;
    {
        QMutexLocker lock(&mutex);
        for (SyncFolder* folder : user->folders()) {
            if (!folder || (syncQueue.contains(folder) && !activeFolders.contains(folder)))
                continue; // its listing is still to come
            if (activeFolders.contains(folder) || folder->activeRequests() > 0)
                busy << folder;
        }
    }
    // A run under way may have listed before the changes the channel
    // missed; the bulk run below leaves such folders out.
    for (SyncFolder* folder : qAsConst(busy))
        relistWhenDone(folder);
    startIndexFolders();
}

bool SyncController::waitsForRetry(SyncFolder* folder)
{
    QMutexLocker lock(&mutex);
    return waitsForRetryLocked(folder);
}

void SyncController::forgetRetry(SyncFolder* folder)
{
    {
        QMutexLocker lock(&mutex);
        retryDue.remove(folder);
        failedSinceLastRun.remove(folder);
    }
    retryDelays.remove(folder);
    heldUntilRetry.remove(folder);
    parentIdRetries.remove(folder);
    notFoundRelists.remove(folder);
}
