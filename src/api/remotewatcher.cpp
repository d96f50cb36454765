/*
 * Queues the file and folder changes that the API client signals and emits them in batches. An
 * incoming change passes the pause and repeat checks into one of two pending lists, and a
 * zero-delay timer then empties that list through a signal. A hold leaves the lists filled until
 * release, while pausing or resetting deletes their contents. The queued objects belong to this
 * class until a batch is emitted, so each path must either queue, emit or delete what it was
 * given.
 */
#include "api/remotewatcher.h"

#include "api/quorvelunthreaded.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"

#include <QDebug>
#include <QTimer>

RemoteWatcher::RemoteWatcher(QuorvelUnthreaded* client, QString& path, QString& sysname,
                             QObject* parent)
    : QObject(parent), api(client), path(path)
{
    openChannel(sysname);
    if (api) {
        connect(api, &QuorvelUnthreaded::remoteFileChanged, this, &RemoteWatcher::onRemoteFileChanged);
        connect(api, &QuorvelUnthreaded::remoteFolderChanged, this,
                &RemoteWatcher::onRemoteFolderChanged);
    }
}

RemoteWatcher::~RemoteWatcher()
{
    // The QPointer reads null once the client is destroyed, so the watcher may outlive it.
    if (api)
        api->setPortsStopped(true);
    // What was never handed over is still ours.
    discardPending();
}

// The home drive is required and its absence ends the set-up before the client is changed. The
// library drive is optional: without it createPorts receives an empty id.
void RemoteWatcher::openChannel(const QString& sysname)
{
    if (!api)
        return;
    const CloudProfile* profile = CloudProfile::instance();
    const CloudDrive* home = profile->driveBySysname(sysname);
    const CloudDrive* library = profile->driveBySysname(QStringLiteral("lib"));
    const QString homeId = home ? home->id() : QString();
    const QString libraryId = library ? library->id() : QString();
    qDebug() << "Setup drivelistener, driveId: " << homeId;
    qDebug() << "Setup drivelistener, driveId: " << libraryId;
    if (!home) {
        // Without the home drive there is nothing to listen to; the next
        // reset after sign-in tries again.
        qWarning() << "RemoteWatcher: no drive" << sysname << "in the profile, channel not opened";
        return;
    }
    api->setDriveId(homeId);
    api->setUserId(home->ownerId());
    if (library)
        api->setLibraryDriveId(libraryId);
    api->setPortsStopped(false);
    api->createPorts(homeId, libraryId, home->ownerId());
}

// Takes ownership of info whatever the result. False covers null, deleted and queued under a hold
// alike, so a caller must not touch info afterwards.
template<typename T>
bool RemoteWatcher::admit(T* info, QList<T*>& pending, const char* logText)
{
    if (!info)
        return false;
    if (paused) {
        delete info;
        return false;
    }
    if (!onHold) {
        qDebug() << logText << info->action() << info->folderId() << info->name()
                 << (info->isFavorite() ? "true" : "false");
    }
    if (isDuplicate(info)) {
        delete info;
        return false;
    }
    pending.append(info);
    return !onHold;
}

// True means the list now owns file and the older object is deleted; false leaves file with the
// caller. Replacing in place keeps the entry's position in the batch.
bool RemoteWatcher::refreshWaiting(CloudFileInfo* file)
{
    if (file->action() != QLatin1String("addEntry"))
        return false;
    for (int i = 0; i < pendingFiles.size(); ++i) {
        CloudFileInfo* waiting = pendingFiles.at(i);
        if (waiting->action() == file->action() && waiting->name() == file->name()
            && waiting->folderId() == file->folderId() && waiting->id() == file->id()
            && waiting->favoriteId() == file->favoriteId()) {
            pendingFiles.replace(i, file);
            delete waiting;
            return true;
        }
    }
    return false;
}

void RemoteWatcher::onRemoteFileChanged(CloudFileInfo* info)
{
    // Must come before admit(), whose repeat check would delete the newer object and keep the
    // outdated one. No timer is started here, as the entry keeps whatever hand-over was arranged
    // for the one it replaced.
    if (info && !paused && refreshWaiting(info))
        return;
    // Three different changes arriving in one turn start three timers: the first emits all three,
    // the other two find the list empty and return.
    if (admit(info, pendingFiles, "RemoteWatcher::onRemoteFileChanged: "))
        QTimer::singleShot(0, this, &RemoteWatcher::activateFileChanges);
}

void RemoteWatcher::onRemoteFolderChanged(CloudFolder* info)
{
    if (admit(info, pendingFolders, "RemoteWatcher::onRemoteFolderChanged: "))
        QTimer::singleShot(0, this, &RemoteWatcher::activateFolderChanges);
}

void RemoteWatcher::activateFileChanges()
{
    if (onHold || pendingFiles.isEmpty())
        return;
    // The list is emptied before the signal because receivers own the batch: entries left behind
    // could be deleted again by discardPending(), and clearing afterwards would lose changes
    // queued during the emit.
    const QList<CloudFileInfo*> batch = pendingFiles;
    pendingFiles.clear();
    emit fileChanged(batch);
}

void RemoteWatcher::activateFolderChanges()
{
    if (onHold || pendingFolders.isEmpty())
        return;
    const QList<CloudFolder*> batch = pendingFolders;
    pendingFolders.clear();
    emit folderChanged(batch);
}

// Queues without checking the pause or starting a timer, so the changes go out with the next
// activation or release. Either argument may be null.
void RemoteWatcher::onHoldChanges(CloudFileInfo* file, CloudFolder* folder)
{
    if (file && refreshWaiting(file))
        file = nullptr;
    if (file && isDuplicate(file))
        delete file;
    else if (file)
        pendingFiles.append(file);
    if (folder && isDuplicate(folder))
        delete folder;
    else if (folder)
        pendingFolders.append(folder);
}

// Only the same change again is a repeat. A removal after a waiting
// addition is a change of its own: when the addition was this device's own
// upload (passed over as such) and the removal another device's, dropping
// the removal left the file on the disk and nowhere in the cloud, with the
// folder shown as synced.
bool RemoteWatcher::isDuplicate(const CloudFileInfo* file) const
{
    for (const CloudFileInfo* waiting : pendingFiles) {
        if (waiting->name() == file->name() && waiting->folderId() == file->folderId()
            && waiting->id() == file->id() && waiting->favoriteId() == file->favoriteId()
            && waiting->action() == file->action())
            return true;
    }
    return false;
}

// Unlike the file version, this compares the favorite flag, not a favorite id.
bool RemoteWatcher::isDuplicate(const CloudFolder* folder) const
{
    for (const CloudFolder* waiting : pendingFolders) {
        if (waiting->name() == folder->name() && waiting->folderId() == folder->folderId()
            && waiting->id() == folder->id() && waiting->isFavorite() == folder->isFavorite()
            && waiting->action() == folder->action())
            return true;
    }
    return false;
}

void RemoteWatcher::holdChanges()
{
    onHold = true;
}

bool RemoteWatcher::releaseHeldChanges()
{
    if (!onHold)
        return false;
    // Cleared first, since both activate methods return at once during a hold.
    onHold = false;
    // Read before the hand-over, which empties both lists.
    const bool waiting = !pendingFiles.isEmpty() || !pendingFolders.isEmpty();
    activateFileChanges();
    activateFolderChanges();
    return waiting;
}

// qDeleteAll frees the objects but leaves their pointers in the list, hence each clear().
void RemoteWatcher::discardPending()
{
    qDeleteAll(pendingFiles);
    pendingFiles.clear();
    qDeleteAll(pendingFolders);
    pendingFolders.clear();
}

void RemoteWatcher::resetDriveListener()
{
    discardPending();
    onHold = false;
    paused = false;
    // What the dropped port held, and what is stored before the new one
    // listens, is announced by neither: the cloud is looked at again once
    // the new port listens.
    if (api)
        api->notePortsBroken();
    openChannel(QStringLiteral("vmos"));
}

void RemoteWatcher::pauseHotsync()
{
    if (paused)
        return;
    paused = true;
    // Timers already started then find empty lists and emit nothing.
    discardPending();
    qDebug() << "RemoteWatcher: Pause Hotsync!";
    if (api) {
        disconnect(api, &QuorvelUnthreaded::remoteFileChanged, this,
                   &RemoteWatcher::onRemoteFileChanged);
        disconnect(api, &QuorvelUnthreaded::remoteFolderChanged, this,
                   &RemoteWatcher::onRemoteFolderChanged);
    }
}

void RemoteWatcher::resumeHotsync(bool keepOnHold)
{
    if (!paused)
        return;
    paused = false;
    qDebug() << "RemoteWatcher: Resume Hotsync!";
    // Set even when the hold is to end at once, because releaseHeldChanges() does nothing unless a
    // hold is on.
    onHold = true;
    if (!keepOnHold)
        releaseHeldChanges();
}

bool RemoteWatcher::isOnHold() const
{
    return onHold;
}
