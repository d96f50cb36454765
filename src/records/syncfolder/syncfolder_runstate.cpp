#include "records/syncfolder/syncfolder.h"

#include "cloud/cloudfolder.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"

#include <QDebug>

// The run state of a folder: written by the sync thread, read by the main
// window. Every value is atomic (RunValue), so no read is torn.

void SyncFolder::setStatus(int status)
{
    m_status = status;
    if (status == 4) {
        // Local time: the stored forms ("lastSync", last_run) carry no time
        // zone and are read back as local time.
        setLastSync(QDateTime::currentDateTime());
    } else if (status == 2) {
        remoteEvents()->clear();
        localEvents()->clear();
        // The events go without giving back their hold on the entries (an
        // entry may have left the snapshot since). The holds are forgotten
        // here instead: an event kept from the last run (a cloud rename that
        // failed on the disk) held its entry for good, and no removal could
        // take its row.
        if (m_snapshot && m_snapshot->rootEntry())
            m_snapshot->rootEntry()->forgetPendingEvents();
        if (m_syncMethod != 1)
            removeFileWatcher();
        if (m_resetCache)
            ResetCache();
    }
}

void SyncFolder::setHotsyncPending(int pending)
{
    if (pending != 0) {
        m_hotsyncPending = pending;
        return;
    }
    // A folder whose listing is under way keeps its pending live change.
    if (!m_remoteFetchComplete)
        return;
    m_remoteFetchComplete = false;
    m_hotsyncPending = 0;
}

void SyncFolder::advanceBusyAnimation()
{
    m_busyAngle = (m_busyAngle + 30) % 360;
    m_busyDots = m_busyDots >= 3 ? 1 : m_busyDots + 1;
}

void SyncFolder::setRemoteFetchComplete()
{
    m_remoteFetchComplete = true;
    resumeFileWatcher();
}

SnapshotEntry* SyncFolder::entryForCloudFolder(CloudFolder* folder) const
{
    if (!folder || !m_snapshot)
        return nullptr;
    if (m_folderType == 2)
        return m_snapshot->findEntry(folder->relativePath());

    QString path = folder->path();
    path.remove("vmos://");
    const QString last = m_cloudPath.mid(m_cloudPath.lastIndexOf('/') + 1);
    if (path == last)
        return m_snapshot->rootEntry();
    // The listed tree starts at this folder's own cloud folder: cut its name
    // once, where it first stands as a whole segment, and look the rest up.
    // (A sub-folder "OldMusic" of "Music" keeps its name.)
    const QString segment = last + '/';
    int at = path.startsWith(segment) ? 0 : path.indexOf('/' + segment);
    if (at > 0)
        ++at;
    if (at >= 0)
        path.remove(at, segment.size());
    return m_snapshot->findEntry(path);
}

SnapshotEntry* SyncFolder::entryForCloudFolderId(CloudFolder* folder) const
{
    if (!folder || !m_snapshot)
        return nullptr;
    CloudFolder* parent = folder->parentFolder();
    if (!parent)
        return entryForCloudFolder(folder);
    if (folder->id().isEmpty())
        return nullptr;
    SnapshotEntry* above = entryForCloudFolderId(parent);
    return above && !above->isFile() ? above->findByCloudId(QString(), folder->id(), false) : nullptr;
}

SyncEventList* SyncFolder::remoteEvents()
{
    if (!m_remoteEvents)
        m_remoteEvents = new SyncEventList(false);
    return m_remoteEvents;
}

SyncEventList* SyncFolder::localEvents()
{
    if (!m_localEvents)
        m_localEvents = new SyncEventList(true);
    return m_localEvents;
}

void SyncFolder::incrementRequestCounters()
{
    ++m_activeRequests;
    ++m_totalRequests;
}

void SyncFolder::decrementRequestCounters(bool dropped)
{
    --m_activeRequests;
    if (dropped)
        --m_totalRequests;
}

void SyncFolder::addRequestBytes(qint64 bytes)
{
    m_queuedBytes += bytes;
    m_totalBytes += bytes;
}

void SyncFolder::subtractRequestBytes(qint64 bytes, bool alsoTotal)
{
    m_queuedBytes -= bytes;
    if (alsoTotal)
        m_totalBytes -= bytes;
}

bool SyncFolder::isCameraFolder() const
{
    static const char* const cameraFolders[] = {
        "vmos://Documents/Pictures/iPhone Camera", "vmos://Documents/Pictures/iPad Camera",
        "vmos://Documents/Pictures/iPod Camera",   "vmos://Documents/Pictures/Android Camera",
        "vmos://Documents/Videos/iPhone Videos",   "vmos://Documents/Videos/iPad Videos",
        "vmos://Documents/Videos/iPod Videos",     "vmos://Documents/Videos/Android Videos",
    };
    for (const char* folder : cameraFolders) {
        if (m_cloudPath == QLatin1String(folder))
            return true;
    }
    return false;
}

SnapshotEntry* SyncFolder::addFilePath(const QString& relativePath, qint64 size, const QDateTime& modified)
{
    return m_snapshot ? m_snapshot->addFilePath(relativePath, size, modified) : nullptr;
}

SnapshotEntry* SyncFolder::addFolderPath(const QString& relativePath)
{
    return m_snapshot ? m_snapshot->addFolderPath(relativePath) : nullptr;
}

bool SyncFolder::removeByPath(const QString& relativePath)
{
    return m_snapshot && m_snapshot->removeByPath(relativePath);
}
