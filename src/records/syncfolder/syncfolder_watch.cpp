#include "records/syncfolder/syncfolder.h"

#include "records/syncfolder/filewatcher.h"
#include "records/syncfolder/snapshot.h"

#include <QDebug>
#include <QFileInfo>
#include <QThread>

// The live-sync watcher of a folder and the cache reset. Everything here
// runs on the sync thread, where the watcher lives.

void SyncFolder::setupFileWatcher()
{
    if (m_syncMethod != 1 || m_fileWatcher)
        return;
    qDebug() << "Setting up filewatcher: " << m_localPath;
    m_fileWatcher = new FileWatcher(m_localPath);
    connect(m_fileWatcher, &FileWatcher::directoryChanged, this, &SyncFolder::onDirectoryChanged);
    connect(m_fileWatcher, &FileWatcher::fileChanged, this, &SyncFolder::onFileChanged);
    connect(m_fileWatcher, &FileWatcher::watchLimitReached, this, &SyncFolder::onWatchLimitReached);
    if (!m_localPath.isEmpty())
        m_fileWatcher->setRootPath(m_localPath);
}

void SyncFolder::removeFileWatcher()
{
    if (!m_fileWatcher)
        return;
    m_fileWatcher->disconnect(this);
    delete m_fileWatcher;
    m_fileWatcher = nullptr;
    m_watchLimitReached = false;
}

bool SyncFolder::applyWatcherRule()
{
    if (m_suggested)
        return false;
    if (m_resetCache)
        ResetCache(); // leaves a live-sync folder with a fresh watcher
    else if (m_syncMethod == 1)
        setupFileWatcher();
    else
        removeFileWatcher();
    return m_fileWatcher != nullptr;
}

bool SyncFolder::pauseFileWatcher()
{
    return applyWatcherRule() && m_fileWatcher->pause();
}

bool SyncFolder::resumeFileWatcher()
{
    return applyWatcherRule() && m_fileWatcher->resume();
}

QString SyncFolder::absoluteWatchPath(const QString& path) const
{
    // A path at or below the local root is taken as it is; anything else is
    // relative to the root (a leading "/" does not make it leave the root).
    if (path == m_localPath || path.startsWith(m_localPath.endsWith('/') ? m_localPath : m_localPath + '/'))
        return path;
    QString relative = path;
    while (relative.startsWith('/'))
        relative.remove(0, 1);
    return m_localPath.endsWith('/') ? m_localPath + relative : m_localPath + '/' + relative;
}

void SyncFolder::watchPath(const QString& path, bool recursive)
{
    if (applyWatcherRule())
        m_fileWatcher->addPath(absoluteWatchPath(path), recursive);
}

void SyncFolder::unwatchPath(const QString& path, bool isFile, bool recursive)
{
    if (!applyWatcherRule())
        return;
    // The root stays watched whatever is asked: without it the loss of the
    // whole folder would go unnoticed.
    const QString absolute = absoluteWatchPath(path);
    for (const QString& candidate : { path, absolute }) {
        if (candidate == m_localPath || candidate + '/' == m_localPath || candidate == m_localPath + '/')
            return;
    }
    m_fileWatcher->removePath(absolute, isFile, recursive);
}

bool SyncFolder::isOutOfSight(const QString& path) const
{
    return m_fileWatcher && !m_fileWatcher->seesDirectory(absoluteWatchPath(path));
}

void SyncFolder::notifyDirectoryChanged(const QString& path)
{
    if (m_fileWatcher)
        m_fileWatcher->ondirectoryChanged(path);
}

void SyncFolder::lookAgainWhenDone(const QString& path)
{
    if (m_fileWatcher && !m_lookAgain.contains(path))
        m_lookAgain.append(path);
}

void SyncFolder::lookAgainNow()
{
    const QStringList folders = m_lookAgain;
    m_lookAgain.clear();
    for (const QString& path : folders) {
        // A folder gone since is its parent's change, which the watcher
        // reported with it.
        if (QFileInfo(path).isDir())
            notifyDirectoryChanged(path);
    }
}

void SyncFolder::printWatchedDirectories() const
{
    if (m_fileWatcher)
        m_fileWatcher->printWatchedDirectories();
}

void SyncFolder::ResetCache()
{
    qDebug() << "ResetCache: " << m_localPath << " | thread->" << QThread::currentThreadId();

    // Only the swap of the snapshot is done under the folder's lock: the
    // card painting takes the same lock, and the database work and the
    // watcher rebuild below may take long.
    Snapshot* old = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_resetCache)
            return;
        m_resetCache = false;
        old = m_snapshot;
        m_snapshot = new Snapshot(m_localPath, QString(), m_name);
    }

    const QString oldId = old ? old->folderId() : QString();
    if (old) {
        SnapshotEntryManager::removeRootEntry(old->rootEntry());
        delete old;
    }
    SnapshotEntry::storeCloudId(m_snapshot->rootEntry(), oldId);
    m_snapshot->setFolderId(oldId);

    if (!m_fileWatcher) {
        setupFileWatcher();
    } else if (m_syncMethod == 1) {
        m_fileWatcher->resetWatchers();
        m_fileWatcher->setRootPath(m_localPath);
    } else {
        removeFileWatcher();
    }
}

bool SyncFolder::relayAllowed(const LiveSyncMap& map)
{
    if (map.isEmpty() || m_syncMethod != 1 || m_inactivated)
        return false;
    if (m_resetCache) {
        // The folder starts afresh; the changes are part of what follows.
        ResetCache();
        return false;
    }
    return true;
}

void SyncFolder::onFileChanged(const LiveSyncMap& files)
{
    if (!relayAllowed(files))
        return;
    qDebug() << "SyncFolder::onFileChanged: " << m_localPath << " (" << QThread::currentThreadId() << ")";
    emit fileChanged(m_localPath, files);
}

void SyncFolder::onDirectoryChanged(const LiveSyncMap& folders)
{
    if (!relayAllowed(folders))
        return;
    qDebug() << "SyncFolder::onDirectoryChanged: " << m_localPath << " (" << QThread::currentThreadId() << ")";
    emit directoryChanged(m_localPath, folders);
}

QString SyncFolder::watchLimitText() const
{
    if (!m_watchLimitReached)
        return QString();
    const int seconds = (m_fileWatcher ? m_fileWatcher->rescanInterval() : FileWatcher::defaultRescanInterval) / 1000;
    return tr("The system allows no more folders to be watched. Changes in some folders of \"%1\" "
              "are found by a scan every %2 seconds.")
        .arg(m_name)
        .arg(seconds);
}

void SyncFolder::onWatchLimitReached()
{
    m_watchLimitReached = true;
    emit watchLimitReached(m_localPath);
}
