/*
 * Keeps the user's folder list, the disk and the change signals in step when the default folder is
 * set up or a folder is removed. Set-up makes the directory, and only when no default folder is
 * listed does it build one, list it, store it and connect its relays. Removal aborts the snapshot
 * and unlists the folder under the mutex, then announces it with folderRemoved.
 */
#include "sync/foldermodel/foldermodelsync.h"

#include "sync/objects/snapshot.h"
#include "sync/objects/syncfolder.h"
#include "user/user.h"
#include "utils/utility.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace {

const QString kDefaultFolderName = QStringLiteral("Quorvel");
const QString kDefaultCloudPath = QStringLiteral("vmos://Documents/Quorvel");

} // namespace

FolderModelSync::FolderModelSync(User* user, QObject* parent)
    : QObject(parent)
    , m_user(user)
    , m_documentsPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
{
}

void FolderModelSync::setupQuorvelSyncFolder()
{
    if (!m_user)
        return;
    QString local = m_user->quorvelFolderPath();
    if (local.isEmpty())
        local = QDir(m_documentsPath).filePath(kDefaultFolderName);
    // Runs before the list is searched, so a missing directory is made again even for a folder
    // already listed; a failure is only logged.
    if (!QDir().mkpath(local))
        qWarning() << "setupQuorvelSyncFolder: cannot make" << local;
    for (int i = 0; i < m_user->folderCount(); ++i) {
        SyncFolder* folder = m_user->folderAt(i);
        if (folder && folder->isQuorvelFolder())
            return;
    }
    auto* folder = new SyncFolder(local, kDefaultCloudPath);
    folder->setFolderType(1);
    folder->setInactivated(false);
    // A negative result means the list did not take the folder, so it is deleted here, before
    // anything is stored or connected.
    if (m_user->addFolder(folder) < 0) {
        delete folder;
        return;
    }
    folder->insertIntoDB();
    m_user->setQuorvelFolderPath(local);
    addSyncFolder(folder);
}

void FolderModelSync::removeSyncFolder(SyncFolder* folder)
{
    if (!folder || !m_user)
        return;
    QMutexLocker lock(&m_mutex);
    if (folder->snapshot() && !folder->snapshot()->isAborted())
        folder->snapshot()->abort();
    folder->setStatus(5);
    for (int i = 0; i < m_user->folderCount(); ++i) {
        if (m_user->folderAt(i) == folder) {
            m_user->removeFolderAt(i);
            break;
        }
    }
    // QMutex is not recursive by default: a directly connected slot that called removeSyncFolder()
    // again would deadlock if the lock were still held.
    lock.unlock();
    emit folderRemoved(folder);
}

void FolderModelSync::removeFolderIdFiles(const QString& localPath, const QString& name)
{
    Utility::removeLocalFolderIdFiles(localPath, name, true);
}

void FolderModelSync::addSyncFolder(SyncFolder* folder)
{
    if (!folder)
        return;
    // Unique connections keep a folder added twice from relaying each change twice.
    connect(folder, &SyncFolder::fileChanged, this, &FolderModelSync::localFileChange,
            Qt::UniqueConnection);
    connect(folder, &SyncFolder::directoryChanged, this, &FolderModelSync::localFolderChange,
            Qt::UniqueConnection);
}
