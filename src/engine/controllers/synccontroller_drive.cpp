#include "engine/controllers/synccontroller.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/syncrequest.h"
#include "records/user/user.h"

#include <QDebug>
#include <QTimer>

// Drive space: one question for the drive's figures at a time, and the
// reaction to its answer (report a full or write-locked drive, or release
// the requests held back while it had no room).

void SyncController::updateDriveInfo(QString driveId, QString driveName, QString folderPath)
{
    if (driveInfoRequest || !apiClient)
        return;
    connect(apiClient, &QuorvelUnthreaded::driveInfoUpdated, this,
            &SyncController::onDriveInfoUpdated, Qt::UniqueConnection);
    connect(apiClient, &QuorvelUnthreaded::driveInfoFailed, this,
            &SyncController::onDriveInfoFailed, Qt::UniqueConnection);
    driveQuestion = QStringList{driveId, driveName, folderPath};
    driveInfoRequest = apiClient->getDriveInfo(driveId, driveName, folderPath);
}

void SyncController::refreshDriveFigures()
{
    CloudDrive* home = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
    if (home)
        updateDriveInfo(home->id(), home->sysname(), QStringLiteral("update"));
}

bool SyncController::endDriveQuestion()
{
    if (!driveInfoRequest)
        return false;
    disconnect(apiClient, &QuorvelUnthreaded::driveInfoUpdated, this,
               &SyncController::onDriveInfoUpdated);
    disconnect(apiClient, &QuorvelUnthreaded::driveInfoFailed, this,
               &SyncController::onDriveInfoFailed);
    driveInfoRequest->deleteLater();
    driveInfoRequest = nullptr;
    return true;
}

void SyncController::onDriveInfoUpdated(QString driveName, QString folderPath)
{
    if (!endDriveQuestion())
        return;
    if (folderPath == QLatin1String("update")) {
        emit updateSpaceLeftProgress();
        // An upload refused for a full drive while this question was out
        // asked none of its own (one at a time): this answer judges it, or
        // it was held for good and the run never ended.
        if (!uploadsDeferred)
            return;
    }
    CloudDrive* drive = CloudProfile::instance()->driveBySysname(driveName);
    if (!drive) {
        qWarning() << "onDriveInfoUpdated: unknown drive" << driveName;
        return;
    }
    // A drive filled to the byte is not over its quota, yet a held upload
    // does not fit: releasing it would only fail it again, and again.
    bool roomForHeld = deferredRequests.isEmpty();
    for (SyncRequest* request : qAsConst(deferredRequests))
        roomForHeld = roomForHeld || request->size() <= drive->freeSpace();
    const bool full = drive->isOverQuota() || !roomForHeld;
    if (!full && !drive->isWriteLocked()) {
        emit driveIsNotFull(drive);
        resumeDeferredRequests();
        if (folderPath.isEmpty())
            startIndexFolders();
        return;
    }
    // The folder the message names: the one whose upload failed, else the
    // folder of the first request that waits for room.
    SyncFolder* folder = folderByLocalPath(folderPath);
    if (!folder && !deferredRequests.isEmpty())
        folder = deferredRequests.first()->syncFolder();
    uploadsDeferred = true;
    if (full)
        emit driveIsFull(drive, folder);
    else
        emit driveIsWriteLocked(drive, folder);
}

void SyncController::onDriveInfoFailed(bool internetConnectionlost, QString driveName,
                                       QString folderPath)
{
    Q_UNUSED(driveName)
    Q_UNUSED(folderPath)
    if (!endDriveQuestion())
        return;
    // A failure says nothing about the drive: held requests stay held until
    // an answer or a successful upload shows room.
    qWarning() << "onDriveInfoFailed: the drive's figures are unknown; connection lost:"
               << internetConnectionlost;
    if (uploadsDeferred && driveQuestion.size() == 3) {
        const QStringList question = driveQuestion;
        QTimer::singleShot(RetryBaseMs, this, [this, question]() {
            if (uploadsDeferred)
                updateDriveInfo(question.at(0), question.at(1), question.at(2));
        });
    }
}
