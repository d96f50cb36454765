// The drop model off the straight path: failed uploads and renames with
// their retries and failure records, a failed resolution of the target, a
// lost connection and its resumption, a drive that cannot take the drop, and
// the figures shown while a drop runs.

#include "engine/drop/syncmodeldrop.h"

#include "api/quorvelunthreaded.h"
#include "cloud/cloudfoldercache.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "records/syncfolder/syncplanitem.h"
#include "engine/requests/createpathrequest.h"
#include "engine/requests/resolvepathrequest.h"

#include <QDebug>
#include <QMutexLocker>

// A failure that ends the drop: recorded, reported with the folder's
// failure report, and the run ends with synchronized() so that nobody
// waits for it.
void SyncModelDrop::failDrop(const QString& path, int reason)
{
    // A failure can come before any folder is taken up, as when the target does not resolve; the
    // drop folder then carries the record.
    SyncFolder* folder = currentFolder_ ? currentFolder_ : dropFolder_;
    folder->addFailure(path, SyncPlanFailure::Reason(reason));
    emit uploadFailed(path);
    // Has to precede stopDrop, which clears the failure lists and deletes the dropped folders.
    // Callers have to return after failDrop for the same reason.
    reportFolderFailures(folder);
    stopDrop();
    emit synchronized();
}

// An item left out of the drop, which goes on.
void SyncModelDrop::recordSkipped(const QString& path, int reason)
{
    SyncFolder* folder = currentFolder_ ? currentFolder_ : dropFolder_;
    folder->addFailure(path, SyncPlanFailure::Reason(reason));
    emit uploadFailed(path);
}

void SyncModelDrop::reportFolderFailures(SyncFolder* folder)
{
    if (!folder || !folder->hasFailures())
        return;
    emit failedUploads(folder->localPath(), folder->failureReport());
    // Cleared once reported, so a later call does not repeat the same failures.
    folder->clearFailures(false);
}

// Puts the item being carried out back at the head of its folder's plan.
static void putBack(SyncFolder* folder, SyncPlanItem*& item)
{
    // The plan takes the item over and the caller's pointer is cleared, so a later delete of
    // currentItem cannot free an item that sits in the queue.
    if (folder && item) {
        folder->prependItem(item);
        item = nullptr;
    }
}

// Has three outcomes: a lost connection keeps the run and waits, a folder clash or cache error
// aborts it, and other errors are retried or recorded before startSyncProcess goes on with the
// plan.
void SyncModelDrop::onUploadFailed(UploadRequest* rq, UploadRequest::errorCode error)
{
    // One report per upload: a request that is no longer ours is ignored.
    if (rq != uploadRequest)
        return;
    SyncFolder* folder = rq->syncFolder() ? rq->syncFolder() : currentFolder_;
    const QString path = rq->path();
    qWarning().noquote() << "onUploadFailed: " + path << "(Error: " + QString::number(error) + ")"
                         << "(folder: " + (folder ? folder->name() : QString()) + ")";
    emit uploadFailed(path);
    --itemsStarted;
    currentItemPath.clear();
    currentItemType = -1;

    switch (error) {
    case UploadRequest::InternetConnectionLost:
        qDebug() << "(FAILED)UploadRequstFailed: Connection lost";
        onConnectionLost();
        return;
    case UploadRequest::FolderAlreadyExists:
    case UploadRequest::CacheError: {
        qDebug() << "(FAILED)UploadRequstFailed: Folder already exists, cache error?";
        {
            QMutexLocker locker(&mutex);
            CloudFolderCache::clear();
        }
        // Deletes the dropped folders, so the code after the switch, which uses folder, must not
        // run.
        abortDrop();
        return;
    }
    case UploadRequest::DriveWriteLocked:
        // Recorded without a retry. The run itself ends in onDriveInfoUpdated if the refreshed
        // drive data shows the lock.
        folder->addFailure(path, SyncPlanFailure::DriveWriteLocked);
        if (CloudDrive* drive = folder->cloudDrive())
            // The answer is filed under the name given here: the drive's sysname.
            client->getDriveInfo(drive->id(), drive->sysname(), QString());
        break;
    case UploadRequest::TermTooLong:
        folder->addFailure(path, SyncPlanFailure::NameTooLong);
        break;
    default: {
        // Retried once; the second failure is recorded.
        const QString key = folder->localPath() + QLatin1Char('\n') + path;
        // The first failure stores the key and puts the item back; the second finds the key,
        // removes it and records the failure. With the key gone, the same path dropped again in
        // this run has a fresh retry. Without a current item there is nothing to retry, so the
        // failure is recorded at once.
        if (!retriedUploads.contains(key) && currentItem) {
            qDebug().noquote() << "(FAILED)UploadRequstFailed: Upload failed, trying once more! | " + path;
            retriedUploads.insert(key);
            putBack(folder, currentItem);
        } else {
            retriedUploads.remove(key);
            folder->addFailure(path, error == UploadRequest::FileNotFound
                                         ? SyncPlanFailure::FileNotFound
                                         : SyncPlanFailure::UploadFailed);
        }
        break;
    }
    }
    // An entry that never reached the cloud leaves the main tree.
    SnapshotEntry* entry = rq->entry();
    if (entry && !entry->isRetried() && !rq->remoteEntry() && folder->remoteSnapshot()
        && !folder->remoteSnapshot()->findEntry(path)) {
        folder->removeByPath(path);
        if (currentItem)
            currentItem->setEntry(nullptr);
    }
    // Released before the next step, since startSyncProcess may put a new request into the same
    // member. The deferred deletion keeps rq valid until control returns to the event loop.
    release(uploadRequest);
    startSyncProcess();
}

// A rename gets one retry, marked on the entry itself instead of in retriedUploads. The first
// failure puts the item at the head of the plan and sets the mark; a second one finds it and moves
// on. Without an entry there is no retry.
void SyncModelDrop::onRenameFailed(RenameRequest* req, RenameRequest::errorCode error)
{
    if (req != renameRequest)
        return;
    SyncFolder* folder = req->syncFolder() ? req->syncFolder() : currentFolder_;
    SnapshotEntry* entry = req->entry();
    const QString where = entry ? QLatin1Char('/') + entry->relativePath(false)
                                : QStringLiteral("/unknown");
    qWarning().noquote() << "onRenameFailed: " + (folder ? folder->localPath() : QString()) + where
                         << "(Error: " + QString::number(error) + ")"
                         << "(folder: " + (folder ? folder->name() : QString()) + ")";
    --itemsStarted;
    currentItemPath.clear();
    currentItemType = -1;
    if (error == RenameRequest::InternetConnectionLost) {
        qDebug() << "RenameRequestFailed: connection lost";
        onConnectionLost();
        return;
    }
    if (entry && !entry->isRetried()) {
        qDebug().noquote() << (error == RenameRequest::RequestNotStarted
                                   ? "Rename failed, trying once more! | "
                                   : "RenameRequestFailed, trying once more! | ")
                           << entry->relativePath(true) << "-> New name: " << req->newName();
        putBack(folder, currentItem);
        entry->setRetried(true);
    }
    release(renameRequest);
    startSyncProcess();
}

void SyncModelDrop::onFailedRequest(bool internetConnectionLost, bool driveNotFound)
{
    // While a resolve request is held, a signal from another sender is ignored, but a call without
    // a sender() gets through.
    if (runState_ == 1 || (resolveRequest && sender() && sender() != resolveRequest))
        return;
    qDebug() << "SyncModelDrop: Failed to load folder listing";
    {
        QMutexLocker locker(&mutex);
        CloudFolderCache::clear();
    }
    if (driveNotFound) {
        // Written with this-> because the parameter of the same name hides the signal.
        emit this->driveNotFound(dropFolder_);
        failDrop(resolvedTargetPath(), SyncPlanFailure::UploadFailed);
        return;
    }
    if (internetConnectionLost) {
        qDebug() << "Connection lost.. Trying again in 10 secs..";
        // A lost connection does not count as a refusal, so attempts go on for as long as it is
        // down.
        resolveFailures = 0;
        later(resolveMsecs, &SyncModelDrop::doPathResolve);
        emit connectionLost();
        return;
    }
    // A service that keeps refusing the target ends the drop instead of
    // leaving its user waiting.
    if (++resolveFailures >= maxResolveFailures) {
        // With a limit of 5, refusals one to four each schedule another attempt and the fifth ends
        // the drop, after about 40 seconds of waiting at the default of 10000 ms.
        failDrop(resolvedTargetPath(), SyncPlanFailure::UploadFailed);
        return;
    }
    later(resolveMsecs, &SyncModelDrop::doPathResolve);
}

// Parks the run without ending it. A folder in work stays in currentFolder_ during the wait, which
// keeps maybeStartUploads from starting another one.
void SyncModelDrop::onConnectionLost()
{
    if (runState_ != 0)
        return;
    if (!currentFolder_) {
        later(checkMsecs, &SyncModelDrop::checkNextDropSyncFolder);
        return;
    }
    qWarning() << "DROP internetconnection down| SyncMode:" << currentFolder_->syncState();
    switch (currentFolder_->syncState()) {
    case 2:
    case 4:
        currentFolder_->abortScans();
        resumeState = 2;
        break;
    case 5: {
        // Read before the releases, which null these members. The item goes back to the plan if a
        // request was cut off, to be carried out again.
        const bool running = uploadRequest || renameRequest || pathRequest;
        if (uploadRequest)
            release(uploadRequest);
        else if (renameRequest)
            release(renameRequest);
        else if (pathRequest)
            release(pathRequest);
        if (running)
            putBack(currentFolder_, currentItem);
        resumeState = 5;
        break;
    }
    default:
        later(checkMsecs, &SyncModelDrop::checkNextDropSyncFolder);
        return;
    }
    // One resumption, however many requests reported the loss.
    if (!resumePending) {
        resumePending = true;
        later(resumeMsecs, &SyncModelDrop::resumeAfterLoss);
    }
}

void SyncModelDrop::resumeAfterLoss()
{
    resumePending = false;
    resumeSynchronization();
}

// Serves both a pause and a lost connection; resumeState holds the folder state that was
// interrupted. While it is still 0, the call restarts the clock and sets the run going without
// touching the queue.
bool SyncModelDrop::resumeSynchronization()
{
    if (runState_ == 1)
        return false;
    startElapsedTimer();
    runState_ = 0;
    if (resumeState == 2 || resumeState == 5) {
        if (resumeState == 5 && currentFolder_)
            setFolderState(currentFolder_, 5);
        if (currentFolder_)
            currentFolder_->snapshot()->setAborted(false);
        // The interrupted folder is taken again from the head of the queue.
        currentFolder_ = nullptr;
        checkNextDropSyncFolder();
    }
    return true;
}

// Stops a folder in state 2, or one in state 5 while a file is uploading; that upload returns to
// the plan. A folder creation or rename in progress is not interrupted, and the caller gets false.
bool SyncModelDrop::pauseSynchronization()
{
    if (runState_ != 0 || !currentFolder_)
        return false;
    if (currentFolder_->syncState() == 2) {
        setFolderState(currentFolder_, 8);
        resumeState = 2;
        runState_ = 2;
        return true;
    }
    if (currentFolder_->syncState() == 5 && uploadRequest) {
        release(uploadRequest);
        putBack(currentFolder_, currentItem);
        setFolderState(currentFolder_, 8);
        resumeState = 5;
        runState_ = 2;
        return true;
    }
    return false;
}

void SyncModelDrop::onDriveInfoUpdated()
{
    if ((runState_ != 0 && runState_ != 2) || !currentFolder_)
        return;
    CloudDrive* drive = currentFolder_->cloudDrive();
    if (!drive)
        return;
    const QString path = currentItem ? currentItem->path() : currentItemPath;
    if (drive->isOverQuota()) {
        // Totals are updated before the signal, so listeners see current figures, and failDrop
        // comes last because it can delete the folder the signal passes.
        currentFolder_->snapshot()->updateTotals();
        emit driveIsFull(drive, currentFolder_);
        failDrop(path, SyncPlanFailure::UploadFailed);
    } else if (drive->isWriteLocked()) {
        currentFolder_->snapshot()->updateTotals();
        emit driveIsWriteLocked(drive, currentFolder_);
        failDrop(path, SyncPlanFailure::DriveWriteLocked);
    }
}

qint64 SyncModelDrop::remainingPlanBytes() const
{
    qint64 bytes = 0;
    for (SyncFolder* folder : folderQueue_)
        bytes += folder->planBytes();
    return bytes;
}

void SyncModelDrop::onUploadProgress(UploadRequest* rq, qlonglong completed, qlonglong total)
{
    if (rq != uploadRequest)
        return;
    completed = currentFileCompleted(completed, total);
    if (speed_ < 0)
        speed_ = 0;
    // Worked out anew from the plans with each report, so repeated reports do not add up. With
    // 1000 bytes in total, 600 still planned and 150 reported for the current file, the result is
    // 550.
    totalCompleted_ = totalSize_ - remainingPlanBytes() + completed;
    emit syncProgress(totalSize_, totalCompleted_, total, completed, speed_, rq ? rq->isDrop() : false);
}

qint64 SyncModelDrop::remainingSeconds(qint64 elapsedSeconds, qint64 totalSize,
                                       qint64 totalCompleted)
{
    // Nothing completed yet: no estimate.
    if (totalCompleted <= 0)
        return -1;
    // Multiplying before dividing avoids losing the fraction in integer division: 10 seconds for
    // 250 of 1000 bytes gives 10 * 1000 / 250 - 10 = 30.
    return elapsedSeconds * totalSize / totalCompleted - elapsedSeconds;
}

qint64 SyncModelDrop::currentFileCompleted(qint64 completed, qint64 total)
{
    // 150 reported for a file of 100 becomes 50, while exactly 100 stays 100.
    return completed > total ? completed - total : completed;
}

void SyncModelDrop::onElapsedTimeCounter()
{
    // Without a current folder the clock stands still: the tick repeats the old seconds with
    // nothing remaining.
    if (!currentFolder_) {
        emit timeElapsed(elapsedSeconds_, 0);
        return;
    }
    // The rate of the last seconds, not the whole drop's average: a slow
    // start would swell the figure for the rest of the drop.
    timeLeft_.sample(totalCompleted_, totalSize_);
    const qint64 remaining = timeLeft_.secondsLeft();
    speed_ = qMax<qint64>(0, timeLeft_.bytesPerSecond());
    ++elapsedSeconds_;
    emit timeElapsed(elapsedSeconds_, remaining);
}

// Describes what ran since the last call and then resets the record, so a second call in a row
// gives an empty string. A single item Holiday/a/b.jpg of type 0 reads Folder: Holiday, b.jpg and
// Type: Uploaded on three lines, the first left out for uploadsOnly; three items give just the
// count.
QString SyncModelDrop::progressText(bool uploadsOnly)
{
    if (currentItemPath.isEmpty())
        return QString();
    QString text;
    if (itemsStarted == 1) {
        const QStringList parts = currentItemPath.split(QLatin1Char('/'));
        if (!uploadsOnly)
            text = tr("Folder: ") + parts.first() + QLatin1Char('\n');
        text += parts.last();
        // Indexed by currentItemType, so the order of the entries is fixed. QT_TR_NOOP marks them
        // for translation and tr() below looks them up at run time.
        static const char* const kinds[] = {
            QT_TR_NOOP("Uploaded"),          QT_TR_NOOP("Downloaded"),
            QT_TR_NOOP("Removed locally"),   QT_TR_NOOP("Removed on Quorvel"),
            QT_TR_NOOP("Folder created locally"), QT_TR_NOOP("Folder created on Quorvel"),
            QT_TR_NOOP("Removed locally"),   QT_TR_NOOP("Removed on Quorvel"),
            QT_TR_NOOP("Renamed on Quorvel"), QT_TR_NOOP("Renamed on Quorvel"),
            QT_TR_NOOP("Renamed locally"),   QT_TR_NOOP("Renamed locally"),
        };
        text += tr("\nType: ");
        // A type of -1, as set after a failure, leaves the label blank.
        if (currentItemType >= 0 && currentItemType < 12)
            text += tr(kinds[currentItemType]);
    } else {
        text = (uploadsOnly ? tr("Multiple files uploaded: ") : tr("Multiple files synced: "))
               + QString::number(itemsStarted);
    }
    currentItemPath.clear();
    itemsStarted = 0;
    return text;
}
