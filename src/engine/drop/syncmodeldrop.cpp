// The drop model: construction, registering a drop, the listing worker's
// reports and the run-level operations (begin, stop, abort, finish).

#include "engine/drop/syncmodeldrop.h"

#include "cloud/cloudfoldercache.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/syncfolder/syncplanitem.h"
#include "engine/requests/createpathrequest.h"
#include "engine/requests/resolvepathrequest.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

// Opens a drop run, gathers the listings its uploads wait for, and tears the run down again. When
// none is active, startDrop opens one through beginDrop, which starts resolving the target;
// dropped folders and files then go to the listing worker. onDropLoaded takes its reports, and
// maybeStartUploads moves on to the queue once both sides are in. The parts share runState_ (1
// when no run is active), runId, which outdates pending waits, and folderQueue_. Dropped folders
// belong to ownFolders and end in releaseFolder or stopDrop, while dropFolder_ lives as long as
// the model.
SyncModelDrop::SyncModelDrop(User* user, QuorvelUnthreaded* client, const QString& target,
                             QObject* parent)
    : QObject(parent),
      targetPath_(target.isEmpty() ? defaultTarget() : target),
      user(user),
      client(client)
{
    dropFolder_ = new SyncFolder(QString(), targetPath_);
    listingTag = new SnapshotEntry(nullptr, QString(), QStringLiteral("temp"));
    elapsedTimer = new QTimer;
    connect(&fileDb, &FileDB::dropLoaded, this, &SyncModelDrop::onDropLoaded);
    connect(&fileDb, &FileDB::traversedDirProgress, this, &SyncModelDrop::onDropLoadFilesProgress);
}

SyncModelDrop::~SyncModelDrop()
{
    // The worker lets go of the folders before they are released.
    fileDb.stop();
    fileDb.cancelJobs(dropFolder_->snapshot());
    // stopDrop still works on dropFolder_ and elapsedTimer, so it has to run before the deletes
    // below.
    stopDrop();
    delete dropFolder_;
    delete creationTree;
    delete listingTag;
    delete elapsedTimer;
}

void SyncModelDrop::setRetryIntervals(int resumeMsecs, int resolveMsecs, int checkMsecs)
{
    this->resumeMsecs = resumeMsecs;
    this->resolveMsecs = resolveMsecs;
    this->checkMsecs = checkMsecs;
}

// Runs a step after a wait, unless the run it was planned in has ended: the lambda keeps the
// current runId, and beginDrop, syncFinished and stopDrop each raise the counter. A wait planned
// in run 4 does nothing once runId is 5. With this as the context object, a destroyed model gets
// no call either.
void SyncModelDrop::later(int msecs, void (SyncModelDrop::*step)())
{
    const quint64 run = runId;
    QTimer::singleShot(msecs, this, [this, run, step]() {
        if (run == runId)
            (this->*step)();
    });
}

// Taking the pointer by reference clears the member itself, which slots such as onUploadFailed
// compare with the reporting request to tell a current report from a stale one.
template <typename Request> void SyncModelDrop::release(Request*& request)
{
    if (!request)
        return;
    // Disconnected before abort(), so that a signal raised by the abort cannot re-enter the
    // model's slots.
    disconnect(request, nullptr, this, nullptr);
    request->abort();
    // It may be emitting the signal that brought us here.
    request->deleteLater();
    request = nullptr;
}

// The template body is in this source file while other source files call it, so each request type
// needs an explicit instantiation here to link.
template void SyncModelDrop::release<UploadRequest>(UploadRequest*&);
template void SyncModelDrop::release<RenameRequest>(RenameRequest*&);
template void SyncModelDrop::release<CreatePathRequest>(CreatePathRequest*&);

// ---------------------------------------------------------------------------
// Registering a drop

bool SyncModelDrop::startDrop(QStringList paths, QString subFolder)
{
    this->subFolder = subFolder;
    // True when this call opened the run; a drop added to a running one returns false and joins
    // its queue.
    const bool began = runState_ == 1 ? beginDrop() : false;
    pendingPaths = paths;
    QStringList singleFiles;
    while (!pendingPaths.isEmpty()) {
        const QFileInfo info(pendingPaths.takeFirst());
        qDebug() << "dir" << info.absoluteFilePath();
        if (info.isDir()) {
            // "/x/Holiday/" names the folder Holiday as well.
            const QString folderPath = QDir::cleanPath(info.absoluteFilePath());
            droppedFolderName = folderPath.split(QLatin1Char('/')).last();
            SyncFolder* folder = addDropSyncFolder(folderPath, targetPath_);
            folder->addCreateRemoteFolder(droppedFolderName, false);
            qDebug().noquote() << "DROPPEDFOLDER: " + droppedFolderName;
            setFolderState(folder, 1);
            fileDb.addDropFolderJob(dropFolder_->snapshot(), folder);
        } else {
            singleFiles << info.filePath();
            qDebug().noquote() << "Single file added: " + info.filePath();
        }
    }
    // The drop folder's state decides how loose files get in: in state 1 they wait for the
    // worker's report, in 3 or 5 the plan is extended directly, and other states need a new
    // listing. That last branch runs for an empty file list too, so a drop of folders alone still
    // queues a job for dropFolder_.
    const int state = dropFolder_->syncState();
    if (state == 1) {
        // Its listing job is still with the worker, which owns the plan until
        // it reports: the files join when it does.
        waitingSingleFiles << singleFiles;
    } else if (state == 3 || state == 5) {
        for (const QString& path : qAsConst(singleFiles)) {
            const qint64 size = QFileInfo(path).size();
            dropFolder_->addUpload(path, size);
            totalSize_ += size;
        }
    } else {
        setFolderState(dropFolder_, 1);
        // Only what this listing adds is counted when it reports.
        dropFolder_->setUploadBytes(0);
        fileDb.addDropFilesJob(dropFolder_->snapshot(), dropFolder_, singleFiles);
    }
    return began;
}

// Records the new folder in ownFolders, which is what lets onDropLoaded accept its report and
// stopDrop delete it.
SyncFolder* SyncModelDrop::addDropSyncFolder(const QString& localPath, const QString& cloudPath)
{
    auto* folder = new SyncFolder(localPath, cloudPath);
    ownFolders.insert(folder);
    if (CloudDrive* drive = folder->cloudDrive()) {
        if (drive->isOverQuota() || drive->isReadLocked() || drive->isWriteLocked()) {
            setFolderState(folder, 9);
            return folder;
        }
    }
    if (runState_ == 0 || runState_ == 2) {
        setFolderState(folder, 1);
        folderQueue_.prepend(folder);
    }
    return folder;
}

bool SyncModelDrop::beginDrop()
{
    resetTimeCounters();
    speed_ = 0;
    traversedCount = 0;
    currentFolder_ = nullptr;
    remoteListed = false;
    localListed = false;
    listingRequested = false;
    startedThisRun = false;
    retriedUploads.clear();
    resolveFailures = 0;
    runState_ = 0;
    ++runId;
    startElapsedTimer();
    dropFolder_->setCloudPath(resolvedTargetPath());
    dropFolder_->createRemoteSnapshot();
    dropFolder_->createLocalSnapshot();
    dropFolder_->resetCounters();
    delete creationTree;
    creationTree = new Snapshot(QString(), QString(), QString());
    dropFolder_->snapshot()->setAborted(false);
    droppedFolderName.clear();
    clashName.clear();
    doPathResolve();
    return true;
}

// With a target ending in Dropped Files and the sub-folder Trip, the path ends in Dropped
// Files/Trip; without a sub-folder it is the target itself.
QString SyncModelDrop::resolvedTargetPath() const
{
    return subFolder.isEmpty() ? targetPath_ : targetPath_ + QLatin1Char('/') + subFolder;
}

void SyncModelDrop::startElapsedTimer()
{
    // Starting an active QTimer again would restart its interval and delay the next tick.
    if (elapsedTimer->isActive())
        return;
    connect(elapsedTimer, &QTimer::timeout, this, &SyncModelDrop::onElapsedTimeCounter,
            Qt::UniqueConnection);
    elapsedTimer->start(1000);
}

void SyncModelDrop::stopElapsedTimer()
{
    elapsedTimer->stop();
    disconnect(elapsedTimer, &QTimer::timeout, this, &SyncModelDrop::onElapsedTimeCounter);
}

// State 6 also stamps the time and marks the folder as synchronised, and state 0 withdraws that
// mark; other states leave both as they were.
void SyncModelDrop::setFolderState(SyncFolder* f, int state)
{
    f->setSyncState(state);
    if (state == 6) {
        f->setHasSynchronized(true);
        f->setLastSync(QDateTime::currentDateTime());
    } else if (state == 0) {
        f->setHasSynchronized(false);
    }
}

// ---------------------------------------------------------------------------
// Reports of the listing worker

void SyncModelDrop::onDropLoadFilesProgress(QString path, int count)
{
    traversedCount = count;
    emit dropLoadProgress(path, count);
}

void SyncModelDrop::onDropLoaded(SyncFolder* folder)
{
    // A report that crossed a stop, or for a folder released meanwhile.
    if (runState_ == 1 || (folder != dropFolder_ && !ownFolders.contains(folder)))
        return;
    if (folder == dropFolder_) {
        for (const QString& path : qAsConst(waitingSingleFiles))
            dropFolder_->addUpload(path, QFileInfo(path).size());
        waitingSingleFiles.clear();
    }
    // Dropped folders were queued when they were registered; dropFolder_ joins here, at the back.
    if (!folderQueue_.contains(folder))
        folderQueue_.append(folder);
    setFolderState(folder, 3);
    qDebug().noquote() << "Ondroploaded! Folder: " + folder->cloudPath();
    totalSize_ += folder->uploadBytes();
    emit dropLoadProgress(
        QStringLiteral("Local files/folders Information loaded, Waiting for remote information..."),
        traversedCount);
    localListed = true;
    maybeStartUploads();
}

// Uploading begins once a folder listing and the target listing are both in
// and no folder is being uploaded.
void SyncModelDrop::maybeStartUploads()
{
    if (runState_ != 0 || !remoteListed || !localListed || currentFolder_)
        return;
    if (!startedThisRun) {
        startedThisRun = true;
        emit wasStarted();
        // Its listener may have ended the drop.
        if (runState_ != 0)
            return;
    }
    // Run from the event loop, so the calling slot finishes first and a run ended in between drops
    // the step.
    later(0, &SyncModelDrop::checkNextDropSyncFolder);
}

// ---------------------------------------------------------------------------
// The end of a run

void SyncModelDrop::releaseResolveRequest()
{
    if (!resolveRequest)
        return;
    disconnect(resolveRequest, nullptr, this, nullptr);
    resolveRequest->deleteLater();
    resolveRequest = nullptr;
}

// Forgets a dropped folder in each container before deleting it. A stale key in decidedNames could
// otherwise hand its name to a new folder allocated at the same address. dropFolder_ is refused
// because later runs reuse it.
void SyncModelDrop::releaseFolder(SyncFolder* folder)
{
    if (!folder || folder == dropFolder_)
        return;
    ownFolders.remove(folder);
    decidedNames.remove(folder);
    folderQueue_.removeAll(folder);
    delete folder;
}

void SyncModelDrop::syncFinished()
{
    qDebug() << "SyncModelDrop: syncFinished!";
    remoteListed = false;
    localListed = false;
    listingRequested = false;
    droppedFolderName.clear();
    clashName.clear();
    delete currentItem;
    currentItem = nullptr;
    currentFolder_ = nullptr;
    dropFolder_->snapshot()->setAborted(false);
    stopListening();
    releaseResolveRequest();
    // Set before synchronized() goes out, so a listener that calls startDrop at once opens a new
    // run.
    runState_ = 1;
    // Waits of this run that are still pending come to nothing.
    ++runId;
    {
        QMutexLocker locker(&mutex);
        CloudFolderCache::clear();
    }
    emit synchronized();
}

void SyncModelDrop::finishDrop()
{
    if (dropFolder_)
        setFolderState(dropFolder_, 6);
    syncFinished();
}

// Ends a run at whatever point it has reached, without emitting synchronized() itself; abortDrop
// and failDrop add that. State and runId change first, so reports and waits that arrive during the
// teardown are ignored.
void SyncModelDrop::stopDrop()
{
    stopElapsedTimer();
    runState_ = 1;
    ++runId;
    if (dropFolder_) {
        if (Snapshot* snapshot = dropFolder_->snapshot()) {
            // Dropped folders file their jobs under this same snapshot, so one cancelJobs call
            // covers them as well.
            snapshot->abort();
            // Waits for a running listing, so that nothing it refers to is
            // released under it.
            fileDb.cancelJobs(snapshot);
        }
        setFolderState(dropFolder_, 6);
        if (dropFolder_->snapshot())
            dropFolder_->snapshot()->setAborted(false);
    }
    // Requests go before folders, because a request still refers to the folder it works for.
    release(uploadRequest);
    release(pathRequest);
    release(renameRequest);
    stopListening();
    releaseResolveRequest();
    while (!folderQueue_.isEmpty()) {
        // The queue holds borrowed pointers; deletion follows through ownFolders, which leaves
        // dropFolder_ alive even if it was queued.
        SyncFolder* folder = folderQueue_.takeFirst();
        folder->clearItemQueue();
        folder->clearFailures(false);
    }
    for (SyncFolder* folder : ownFolders)
        delete folder;
    ownFolders.clear();
    decidedNames.clear();
    if (dropFolder_) {
        dropFolder_->clearItemQueue();
        dropFolder_->clearFailures(false);
    }
    delete currentItem;
    currentItem = nullptr;
    currentFolder_ = nullptr;
    waitingSingleFiles.clear();
}

void SyncModelDrop::abortDrop()
{
    stopDrop();
    emit synchronized();
}

void SyncModelDrop::syncCancelled()
{
    remoteListed = false;
    localListed = false;
    droppedFolderName.clear();
    clashName.clear();
    delete currentItem;
    currentItem = nullptr;
    currentFolder_ = nullptr;
    runState_ = 0;
    releaseResolveRequest();
}

void SyncModelDrop::RestartSync()
{
}

// ---------------------------------------------------------------------------
// Queries

QString SyncModelDrop::currentFilePath() const
{
    return currentItemPath;
}

// Counts the uploads of queued folders, finished ones (state 6) included. A finished folder with 4
// uploads adds 4 here and nothing to pendingUploadCount; one released from the queue adds to
// neither.
int SyncModelDrop::totalUploadCount() const
{
    int count = 0;
    for (SyncFolder* folder : folderQueue_) {
        const int state = folder->syncState();
        if (state == 1 || state == 3 || state == 5 || state == 6)
            count += folder->uploadCount();
    }
    return count;
}

int SyncModelDrop::pendingUploadCount() const
{
    int count = 0;
    for (SyncFolder* folder : folderQueue_) {
        const int state = folder->syncState();
        if (state == 1 || state == 3 || state == 5)
            count += folder->queuedUploadCount();
    }
    return count;
}

// The estimate is built from samples of these totals, so it is reset with them; samples from the
// previous drop would distort the new rate.
void SyncModelDrop::resetTimeCounters()
{
    totalSize_ = 0;
    totalCompleted_ = 0;
    elapsedSeconds_ = 0;
    timeLeft_.reset();
}
