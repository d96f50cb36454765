#include "engine/controllers/synccontroller.h"

#include "cloud/cloudprofile.h"
#include "engine/controllers/syncanalyzer.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/syncrequest.h"
#include "engine/requests/syncrequestdownload.h"
#include "foundation/utils/utility.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QTimer>

// What a finished or failed request does to the snapshot, the counters, the
// folder and the run, which signals reach the window, and what is retried.

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

void SyncController::completeChecksum(SyncFolder* folder, SnapshotEntry* entry)
{
    if (!entry || !entry->checksum().isEmpty())
        return;
    entry->setChecksum(Utility::fileChecksum(folder->localPath() + QLatin1Char('/')
                                             + entry->relativePath(true)));
}

void SyncController::onSyncRequestComplete(SyncRequest* request)
{
    if (!request)
        return;
    disconnectRequest(request);
    SyncFolder* folder = request->syncFolder();
    if (!folder || shouldAbort(folder))
        return;
    if (request->wantsFreshListing())
        relistWhenDone(folder);
    SnapshotEntry* entry = request->entry();
    switch (request->type()) {
    case SyncRequest::Download:
        if (wrongVersions.contains(folder) && wrongVersions[folder].remove(request->path())
            && wrongVersions[folder].isEmpty())
            wrongVersions.remove(folder);
        completeChecksum(folder, entry);
        break;
    case SyncRequest::Upload:
    case SyncRequest::RenameFile:
        completeChecksum(folder, entry);
        break;
    case SyncRequest::CreateRemoteFolder:
        completeChecksum(folder, entry);
        break;
    default:
        if (folder->activeRequests() == 1 && folder->hotsyncPending() == 1 && analyzer && entry) {
            qDebug().noquote() << "Analyze again2: " + quoted(folder->localPath());
            analyzer->AnalyzeLocal(folder, entry);
        }
        break;
    }
    // A folder made in the cloud, alone or further down a chain (after the
    // rename back of an item that held its name): what the disk holds in
    // it goes up next.
    for (SyncRequest* link = request; link; link = link->nextRequest()) {
        if (link->type() == SyncRequest::CreateRemoteFolder)
            analyzeMadeFolder(folder, link);
    }
    if (request->isCloudWriting()) {
        if (uploadsDeferred)
            emit driveIsNotFull(folder->cloudDrive());
        resumeDeferredRequests();
    }
    qDebug().noquote() << "onSyncRequestComplete: request-name: " + quoted(request->path())
            + " | request-type: " + quoted(QString::number(request->type()));
    runningRequests.removeOne(request);
    decrementRequestCounters(folder, request);
    qDebug().noquote() << "onSyncRequestComplete: requestsLeft: "
            + quoted(QString::number(requestsLeft()));
    if (request->isDownload()) {
        const bool scheduled = folder->folderSyncMode() == 0;
        const QString file = folder->localPath() + QLatin1Char('/') + request->path();
        if (folder->folderType() == 2)
            emit sendNewContentInFavNotification(folder->favoriteId(), folder->name(),
                                                 folder->sharingUsername(), file,
                                                 request->actionText(), scheduled, false);
        else
            emit sendNewContentInSfNotification(folder->snapshot()->folderId(), folder->localPath(),
                                                file, request->actionText(), scheduled, false);
    }
    SnapshotEntry* parent = request->parentEntry();
    request->deleteLater();
    sendNextRequest(folder, parent);
}

void SyncController::analyzeMadeFolder(SyncFolder* folder, SyncRequest* made)
{
    if (!QFileInfo(folder->localPath() + QLatin1Char('/') + made->path()).isDir()) {
        qDebug().noquote() << "onSyncRequestComplete, CREATE_FOLDER, folder no longer exist." + quoted(made->path());
        // Renamed or moved on the disk (with a folder above it) before the
        // watcher told of it: the entry was never looked at, every live
        // change in it waited for that, and what the disk held in it never
        // went up while the client ran. A listing meets the folder where it
        // is now.
        listAgainNowOrWhenDone(folder, "analyzeMadeFolder: the made folder is not where it was made");
        return;
    }
    qDebug().noquote() << "onSyncRequestComplete, create folder successful, analyzing: " + quoted(made->path());
    if (analyzer && made->entry())
        analyzer->AnalyzeLocal(folder, made->entry());
}

void SyncController::cleanUpFailed(SyncFolder* folder, SyncRequest* request, bool folderStopped,
                                   bool counted)
{
    runningRequests.removeOne(request);
    disconnectRequest(request);
    if (folderStopped) {
        QMutexLocker lock(&mutex);
        totalRemaining -= request->size();
        runItemsDone += 1;
    } else {
        decrementRequestCounters(folder, request);
    }
    if (counted)
        folder->addFailedRequest();
    SnapshotEntry* parent = request->parentEntry();
    request->deleteLater();
    qDebug().noquote() << "onSyncRequestFailed: requestsLeft: " + quoted(QString::number(requestsLeft()));
    bool queuedAgain;
    {
        QMutexLocker lock(&mutex);
        queuedAgain = syncQueue.contains(folder);
    }
    // A folder queued again waits for its turn; it is not finished here.
    sendNextRequest(queuedAgain ? nullptr : folder, parent);
}

void SyncController::relistAfterNotFound(SyncFolder* folder)
{
    // The request was planned from a picture that no longer holds: its folder
    // on the disk was renamed or removed (the watcher may not have told yet),
    // or the cloud item moved. Dropping the entry alone left the other side's
    // item out until some later run. The folder is listed afresh once the
    // watcher has had time to report the disk's change, so that a folder
    // renamed on the disk is renamed in the cloud first and the item comes
    // down under the folder's new name.
    if (notFoundRelistPending.contains(folder))
        return;
    const int tries = notFoundRelists.value(folder, 0) + 1;
    notFoundRelists.insert(folder, tries);
    if (tries > NotFoundRelists) {
        // Counted per listing, not per request: a removed folder may fail
        // many downloads at once.
        if (tries == NotFoundRelists + 1)
            scheduleRetry(folder, "an item stays not found");
        return;
    }
    notFoundRelistPending.insert(folder);
    QTimer::singleShot(NotFoundRelistDelayMs, this, [this, folder]() {
        notFoundRelistPending.remove(folder);
        listAgainNowOrWhenDone(folder, "relistAfterNotFound");
    });
}

void SyncController::onSyncRequestOvertaken(SyncFolder* folder, SyncRequest* request)
{
    // What the request carried changed under it (the disk's file while its
    // bytes went up, the folder a download was to write into, the cloud's
    // document while it came down): nothing failed and nothing waits for a
    // retry. What the chain took is free again, and the folder is listed
    // again once its requests are done: where no watcher reports the
    // change, that run plans the newer state (a live folder's report has
    // planned it already, and the run finds it done).
    qDebug().noquote() << "onSyncRequestOvertaken: " + quoted(request->path())
            + " changed while it was carried; planned again";
    request->giveBack();
    relistWhenDone(folder);
    cleanUpFailed(folder, request, folder->snapshot()->isAborted(), false);
}

bool SyncController::cloudVersionMoved(SyncFolder* folder, const SyncRequest* request)
{
    const auto* download = qobject_cast<const SyncRequestDownload*>(request);
    if (!download)
        return false;
    // The listing after a version came wrong names the cloud's version
    // now: a newer one is fetched at once, the same one again was spoilt
    // on its way and is tried again at the folder's retry.
    QString& wrong = wrongVersions[folder][request->path()];
    const bool moved = wrong != download->md5();
    wrong = download->md5();
    return moved;
}

void SyncController::onSyncRequestFailed(SyncRequest* request)
{
    if (!request)
        return;
    SyncFolder* folder = request->syncFolder();
    if (!folder || shouldAbort(folder))
        return;
    const QString path = quoted(request->path());
    const int code = request->errorCode();
    if (code == SyncRequest::Overtaken
        || (code == SyncRequest::OtherVersion && cloudVersionMoved(folder, request))) {
        onSyncRequestOvertaken(folder, request);
        return;
    }
    qWarning().noquote() << "onSyncRequestFailed: " + path + " | Type: "
            + quoted(request->activityText()) + " | Error: " + quoted(QString::number(code));
    // A request sent again later keeps what it took: one lost with the
    // connection runs again on its return, a lone upload refused by a full
    // or locked drive once the drive takes it. Any other failure ends the
    // chain, and the next run plans from what the disk and the cloud hold.
    const bool driveRefused = code == SyncRequest::DriveWriteLocked || code == SyncRequest::DriveFull;
    const bool deferred = driveRefused && folder->cloudDrive() && request->runsAgainAsIs();
    if (code != SyncRequest::InternetConnectionLost && !deferred)
        request->giveBack();
    bool stopped = false;
    switch (code) {
    case SyncRequest::NoError:
        qWarning().noquote() << "SYNC_UNKNOWN_ERROR: " + path;
        break;
    case SyncRequest::GeneralError:
    case SyncRequest::OtherVersion:
        // The entry stays: a passing failure must not turn a failed update
        // into a conflict copy, or a failed cloud removal into a download of
        // what the user deleted. The folder is synchronised again later.
        qWarning().noquote() << "SYNC_UNKNOWN_ERROR: " + path + ":";
        holdUntilRetry(folder, request);
        scheduleRetry(folder, "a request failed");
        break;
    case SyncRequest::LocalDiskFull:
        // As a passing failure (the entry stays, the folder is tried again
        // later), and the user learns which disk wants space.
        qWarning().noquote() << "SYNC_LOCAL_DISK_FULL: " + path;
        emit localDiskFull(folder->localPath());
        holdUntilRetry(folder, request);
        scheduleRetry(folder, "the local disk is full");
        break;
    case SyncRequest::FolderNotWritable: {
        // Not a failure that passes with time, and no missing item: the
        // folder's retry is not raised, and the folder is listed again once
        // the disk lets the client write there.
        const int slash = request->path().lastIndexOf(QLatin1Char('/'));
        const QString relative = slash > 0 ? request->path().left(slash) : QString();
        const QString where = relative.isEmpty() ? folder->localPath()
                                                 : folder->localPath() + QLatin1Char('/') + relative;
        qWarning().noquote() << "SYNC_FOLDER_NOT_WRITABLE: the folder cannot be written into: " + quoted(where)
                + " (" + path + " waits until it can)";
        waitUntilWritable(folder, where);
        break;
    }
    case SyncRequest::InternetConnectionLost:
        qWarning().noquote() << "SYNC_NO_NETWORK: " + path;
        emit connectionDown();
        return;
    case SyncRequest::DriveWriteLocked:
    case SyncRequest::DriveFull: {
        qWarning().noquote() << (code == SyncRequest::DriveFull ? "SYNC_DRIVE_IS_FULL: "
                                                                 : "SYNC_DRIVE_WRITE_LOCKED: ") + path;
        CloudDrive* drive = folder->cloudDrive();
        if (drive && !deferred) {
            // Planned again once the drive takes writes.
            updateDriveInfo(drive->id(), drive->sysname(), folder->localPath());
            holdUntilRetry(folder, request);
            scheduleRetry(folder, "the drive refused a write");
            break;
        }
        if (drive) {
            uploadsDeferred = true;
            runningRequests.removeOne(request);
            disconnectRequest(request);
            if (!deferredRequests.contains(request))
                deferredRequests.append(request);
            updateDriveInfo(drive->id(), drive->sysname(), folder->localPath());
            qDebug().noquote() << "onSyncRequestFailed: requestsLeft: "
                    + quoted(QString::number(requestsLeft()));
            sendNextRequest(folder, request->parentEntry());
            return;
        }
        onStopFolder(folder, true);
        stopped = true;
        emit driveIsFull(nullptr, folder);
        break;
    }
    case SyncRequest::DriveNotFound:
        qWarning().noquote() << "SYNC_DRIVE_NOT_FOUND: " + path;
        onStopFolder(folder, true);
        stopped = true;
        emit driveNotFound(folder);
        break;
    case SyncRequest::FolderExists:
        qWarning().noquote() << "SYNC_FOLDER_ALREADY_EXIST: " + path;
        qDebug() << "Can only handle this by resyncing the sync folder to be sure to get the Id of folder";
        onStopFolder(folder, false);
        stopped = true;
        // Upload-only: the name may be that of a synced folder another
        // device renamed onto it. The rows keep knowing that folder by its
        // id, so that the run renames it back to the disk's name and makes
        // the disk's folder beside it; forgotten, the run merged the disk's
        // new folder into the renamed one. Refused again for the same name,
        // the folder there is no such rename (one the disk removed, which
        // the cloud keeps): the rows go, and the run takes the folder there.
        if (folder->folderMode() != SyncFolder::UploadMode
            || folderExistsKept.contains(folder->localPath() + QLatin1Char('|') + request->path())) {
            folderExistsKept.remove(folder->localPath() + QLatin1Char('|') + request->path());
            resetSnapshot(folder);
        } else {
            folderExistsKept.insert(folder->localPath() + QLatin1Char('|') + request->path());
        }
        // The run that learns the folder's id is queued before the clean-up
        // continues: a live folder otherwise waited for a run that no
        // change asked for, and both sides' new items stayed apart.
        queueFolder(folder, RunCause::Rerun);
        break;
    case SyncRequest::NotFound:
    case SyncRequest::FileNotFound:
        qWarning().noquote() << "SYNC_FILE_NOT_FOUND-SYNC_FOLDER_NOT_FOUND: ("
                + QString::number(request->type()) + ") " + path + ":";
        if (SnapshotEntry* entry = request->entry()) {
            request->setEntry(nullptr);
            // A folder's entry goes with its subtree: what is queued inside
            // goes first (the folder is gone from where it was planned).
            if (!entry->isFile() && analyzer)
                analyzer->dropRequestsInside(folder->snapshot(), entry);
            folder->snapshot()->removeEntry(entry);
        }
        relistAfterNotFound(folder);
        break;
    case SyncRequest::ParentIdMissing: {
        qWarning().noquote() << "SYNC_ID_NOT_FOUND: " + path;
        stopped = true;
        const int tries = parentIdRetries.value(folder, 0) + 1;
        parentIdRetries.insert(folder, tries);
        // Queued before the clean-up continues the run, so the run does
        // not end before the folder has been listed anew.
        if (tries <= ParentIdRetries) {
            stopAndListAgain(folder);
        } else {
            stopUntilRetry(folder, "a parent folder id stays missing");
        }
        cleanUpFailed(folder, request, true);
        return;
    }
    case SyncRequest::NameTooLong: {
        qWarning().noquote() << "SYNC_TERM_TOO_LONG: " + path;
        const QString message = QCoreApplication::translate(
            "SyncController",
            "The file name of the listed file(s) are to long and have not been uploaded\nto "
            "Quorvel. Please shorten the file names!\n\n%1")
                                    .arg(folder->localPath() + QLatin1Char('/') + request->path());
        emit failedUploads(folder->localPath(), message);
        break;
    }
    case SyncRequest::AuthenticationFailure:
        qDebug().noquote() << "SYNC_NOT_PERMITTED: " + path;
        qWarning().noquote() << "SYNC_NOT_PERMITTED: Request failed due to authentication failure: "
                                "request-name: "
                + path + " | request-type: " + quoted(QString::number(request->type()));
        if (folder->folderType() == 2) {
            onStopFolder(folder, true);
            emit favoriteAuthenticationFailure(folder->favoriteId(), QStringLiteral("Auth fail"));
        } else {
            // Live folders stay active: the credentials may be renewed.
            onStop(false, true);
            emit authenticateError();
        }
        return;
    case SyncRequest::FollowedShareNotFound:
        qWarning().noquote() << "SYNC_FAVORITE_NOT_FOUND: " + path;
        if (folder->folderType() == 2) {
            // The share's listing tells a share that ended (and ends it, as
            // a run's listing does: the window names what was not sent) from
            // a failure that passes. The folder's requests stop and its
            // listing is queued before the clean-up continues the run. A
            // complete stop made a live share inactive first, the listing
            // was refused, and the share went inactive without a word.
            stopAndListAgain(folder);
            stopped = true;
        }
        break;
    default:
        break;
    }
    if (!stopped && folder->snapshot()->isAborted())
        stopped = true;
    cleanUpFailed(folder, request, stopped);
}
