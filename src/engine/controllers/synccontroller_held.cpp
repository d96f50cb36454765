#include "engine/controllers/synccontroller.h"

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "engine/controllers/syncremotemanager.h"
#include "engine/requests/syncrequestdownload.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>

// Cloud changes announced while a level of their folder is being listed:
// that listing may be older than the change, and applied at once the
// change would be undone when the listing is compared. They wait for the
// listing and are applied on top of it, in the order they came. A change
// the listing already holds then finds nothing to do; a newer one wins. No
// listing is asked for them, so a folder that the other device keeps
// writing to is listed no more often than a quiet one.

bool SyncController::heldWhileListed(SyncFolder* folder, const HeldRemoteChange& change)
{
    if (!remoteManager || remoteManager->currentFolder() != folder)
        return false;
    qDebug().noquote() << "remote change held while the folder is listed: \"" + folder->localPath() + "\"";
    heldRemoteChanges[folder].append(change);
    return true;
}

void SyncController::applyHeldRemoteChanges(SyncFolder* folder)
{
    if (!folder || (remoteManager && remoteManager->currentFolder() == folder))
        return;
    const QList<HeldRemoteChange> held = heldRemoteChanges.take(folder);
    if (held.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("applying %1 remote changes held while \"%2\" was listed")
                              .arg(held.size())
                              .arg(folder->localPath());
    CloudDrive* home = CloudProfile::instance()->driveBySysname(QStringLiteral("vmos"));
    QList<SyncFolder*> toResolve;
    for (const HeldRemoteChange& change : held) {
        // A change may stop the folder (its root removed in the cloud).
        if (shouldAbort(folder))
            return;
        if (change.folder)
            applyRemoteFolderChange(folder, change.folder);
        else if (change.file)
            applyRemoteFileChange(folder, change.file, home, &toResolve);
    }
    resolveRemoteEvents(toResolve);
}

QList<SyncFolder*> SyncController::foldersForRemoteChange(const QString& folderId, const QString& rootId)
{
    QList<SyncFolder*> found = syncFoldersForCloudFolder(folderId, rootId);
    if (!found.isEmpty())
        return found;
    // A folder the other device has just made, announced while its parent
    // was listed, is known to no snapshot until its held announcement is
    // applied. What it announces inside it next (a file written into it, a
    // folder made in it) waits behind it, in order: dropped, it came down
    // only with some later listing of the new folder, which an idle client
    // never makes.
    for (auto it = heldRemoteChanges.cbegin(); it != heldRemoteChanges.cend(); ++it) {
        for (const HeldRemoteChange& change : it.value()) {
            if (change.folder && change.folder->id() == folderId && isFolderAddition(change.folder->action())) {
                found << it.key();
                break;
            }
        }
    }
    return found;
}

void SyncController::dropHeldRemoteChanges(SyncFolder* folder)
{
    // The listing that starts now is newer than every change held for an
    // earlier one that never came (a stop, a lost connection): it sees them.
    heldRemoteChanges.remove(folder);
}

bool SyncController::downloadsVersion(const SnapshotEntry* entry, const QString& md5) const
{
    if (!entry || md5.isEmpty())
        return false;
    for (const QList<SyncRequest*>* list : { &smallFileRequests, &fileRequests, &runningRequests, &deferredRequests }) {
        for (const SyncRequest* request : *list) {
            const auto* download = qobject_cast<const SyncRequestDownload*>(request);
            if (download && download->entry() == entry && download->md5() == md5)
                return true;
        }
    }
    return false;
}
