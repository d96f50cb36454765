#include "engine/controllers/synccontroller.h"

#include "records/syncfolder/syncfolder.h"
#include "engine/requests/syncrequest.h"

// Progress of a run: the once-a-second report of the sync thread, the byte
// counters the running request keeps current, and the elapsed and remaining
// time the main window's own timer asks for.

void SyncController::onSyncProgress(SyncRequest* request, qlonglong completed, qlonglong total)
{
    Q_UNUSED(completed)
    Q_UNUSED(total)
    if (!request)
        return;
    SyncFolder* folder = request->syncFolder();
    qint64 folderFigure = folder ? folder->queuedBytes() : 0;
    QMutexLocker lock(&mutex);
    qint64 figure = totalRemaining;
    for (SyncRequest* running : qAsConst(runningRequests)) {
        figure -= running->completed();
        if (running->syncFolder() == folder)
            folderFigure -= running->completed();
    }
    if (folder)
        folder->setRemainingBytes(folderFigure);
    totalCompleted = totalSyncSize - qMax<qint64>(0, figure);
}

void SyncController::onUpdateSyncProgress()
{
    QList<SyncFolder*> folders;
    {
        QMutexLocker lock(&mutex);
        if (syncState == Stopped)
            return;
        folders = syncQueue + activeFolders;
    }
    qint64 files = 0;
    qint64 unfinished = 0;
    qint64 analysed = 0;
    qint64 fetched = 0;
    QString currentFolder;
    {
        QMutexLocker lock(&mutex);
        if (!activeFolders.isEmpty())
            currentFolder = activeFolders.first()->localPath();
    }
    for (SyncFolder* folder : qAsConst(folders)) {
        files += folder->totalRequests();
        unfinished += folder->activeRequests();
        analysed += folder->analyzedFolders();
        fetched += folder->fetchedFolders();
    }
    qint64 done = 0;
    qint64 sizes = 0;
    QString activity;
    QString filePath;
    int type = -1;
    // The window names the first request that moves; one that waits for
    // the service's answer only while nothing else runs.
    bool named = false;
    for (SyncRequest* request : qAsConst(runningRequests)) {
        done += request->completed();
        sizes += request->size();
        if (!named) {
            activity = request->activityText();
            filePath = request->path();
            type = request->type();
            named = !request->isWaitingForAnswer();
        }
    }
    qint64 sizeNow;
    qint64 completedNow;
    qint64 speedNow;
    {
        QMutexLocker lock(&mutex);
        totalFiles = files;
        sizeNow = totalSyncSize;
        completedNow = totalCompleted;
        speedNow = syncSpeed;
    }
    emit syncProgress(activity, currentFolder, filePath, runningRequests.size(), folders.size(),
                      sizeNow, completedNow, files, unfinished, analysed, fetched, done, sizes,
                      speedNow, type);
}

void SyncController::onElapsedTimeCounter()
{
    qint64 elapsed;
    qint64 left;
    QList<SyncFolder*> folders;
    {
        QMutexLocker lock(&mutex);
        if (syncState == Stopped)
            return;
        // A paused or cut-off run moves nothing on purpose; its seconds
        // must not drag the rate down.
        if (syncState == Paused || syncState == ConnectionLost)
            timeLeft.skip();
        else
            timeLeft.sample(totalCompleted, totalSyncSize, runItemsDone, runItems);
        left = timeLeft.secondsLeft();
        syncSpeed = timeLeft.bytesPerSecond();
        elapsedSeconds += 1;
        elapsed = elapsedSeconds;
        folders = syncQueue + activeFolders;
        for (SyncFolder* folder : qAsConst(folders))
            folder->advanceBusyAnimation();
    }
    emit timeElapsed(elapsed, left);
    for (SyncFolder* folder : qAsConst(folders))
        emit updateFolder(folder);
}

qint64 SyncController::secondsLeft(qint64 elapsed, qint64 total, qint64 completed)
{
    // Without a completed byte there is no basis for an estimate.
    if (completed <= 0)
        return -1;
    return elapsed * total / completed - elapsed;
}

bool SyncController::isIndexing()
{
    QMutexLocker lock(&mutex);
    for (SyncFolder* folder : syncQueue + activeFolders) {
        if (!folder->remoteFetchComplete())
            return true;
    }
    return false;
}
