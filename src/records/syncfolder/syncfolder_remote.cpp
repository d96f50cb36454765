#include "records/syncfolder/syncfolder.h"

#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/snapshot.h"
#include "foundation/utils/localplace.h"
#include "foundation/utils/utility.h"

#include <QDebug>

CloudDrive* SyncFolder::cloudDrive() const
{
    const int scheme = m_cloudPath.indexOf("://");
    const QString sysname = scheme < 0 ? m_cloudPath : m_cloudPath.left(scheme);
    return CloudProfile::instance()->driveBySysname(sysname);
}

void SyncFolder::setCurrentRemoteFolder(CloudFolder* folder)
{
    ++m_fetchedFolders;
    m_fetching = true;
    m_currentRemoteFolder = folder;
}

CloudFolder* SyncFolder::nextRemoteFolder()
{
    // Down the first children; at a leaf, on with the oldest queued sibling.
    for (;;) {
        if (!m_currentRemoteFolder)
            return nullptr;
        m_fetching = false;

        // Below a folder the disk will not let the client read nothing is
        // listed: what the cloud holds there waits until the folder can be
        // read (the folder's own level is still listed, which is where that
        // is seen). A cloud folder new there has no record, and listing it
        // failed the whole sync folder on every run.
        if (m_currentRemoteFolder->childFolderCount() > 0
            && !m_unreadable.covers(m_currentRemoteFolder->relativePath())) {
            CloudFolder* first = m_currentRemoteFolder->childFolderAt(0);
            if (first->isRemoved()) {
                m_currentRemoteFolder->removeChildFolder(first);
                first->deleteChildren();
                delete first;
                continue;
            }
            // A folder whose name no local folder may take ("." or "..",
            // one holding "/", one too long) or whose place a link of the
            // user takes is never listed: it has no place on the disk, and
            // the analysis of its parent made it a failed item. Listing it
            // failed the whole sync folder on every run.
            QList<CloudFolder*> listable;
            for (int i = 0; i < m_currentRemoteFolder->childFolderCount(); ++i) {
                CloudFolder* child = m_currentRemoteFolder->childFolderAt(i);
                if (Utility::isSafePathComponent(child->name())
                    && !LocalPlace::isLink(m_localPath, child->relativePath()))
                    listable.append(child);
            }
            if (!listable.isEmpty()) {
                CloudFolder* next = listable.takeFirst();
                m_remoteFetchQueue.append(listable);
                m_fetchedFolders += listable.size() + 1;
                m_previousRemoteFolder = m_currentRemoteFolder;
                m_currentRemoteFolder = next;
                return next;
            }
        }

        if (m_remoteFetchQueue.isEmpty())
            return nullptr;
        CloudFolder* next = m_remoteFetchQueue.takeFirst();
        if (next->isRemoved())
            continue;
        m_previousRemoteFolder = m_currentRemoteFolder;
        m_currentRemoteFolder = next;
        return next;
    }
}

void SyncFolder::resetToPreviousRemoteFolder()
{
    if (m_previousRemoteFolder) {
        for (int i = 0; i < m_previousRemoteFolder->childFolderCount(); ++i)
            m_remoteFetchQueue.removeAll(m_previousRemoteFolder->childFolderAt(i));
        m_currentRemoteFolder = m_previousRemoteFolder;
        m_previousRemoteFolder = nullptr;
        const bool isRoot = m_snapshot && m_currentRemoteFolder->id() == m_snapshot->folderId();
        qWarning() << (isRoot ? "resetToPreviousRemoteFolder: Is Root->" : "resetToPreviousRemoteFolder: Not Root->")
                   << m_currentRemoteFolder->path() << ":" << m_currentRemoteFolder->id();
        m_fetching = isRoot;
        return;
    }
    if (m_fetching) {
        qWarning() << "resetToPreviousRemoteFolder: previous == 0 && is Root";
        clearRemoteFolders();
        return;
    }
    qWarning() << "resetToPreviousRemoteFolder: previous == 0";
}

void SyncFolder::clearRemoteFolders()
{
    m_remoteFetchQueue.clear();
    if (m_currentRemoteFolder) {
        CloudFolder* top = m_currentRemoteFolder->rootFolder();
        if (!top)
            top = m_currentRemoteFolder;
        top->deleteChildren();
        delete top;
    }
    m_currentRemoteFolder = nullptr;
    m_previousRemoteFolder = nullptr;
}
