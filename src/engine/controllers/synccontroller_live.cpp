#include "engine/controllers/synccontroller.h"

#include "engine/controllers/analyzerpaths.h"
#include "engine/controllers/syncanalyzer.h"
#include "engine/controllers/syncremotemanager.h"
#include "records/syncfolder/localfileinfo.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncevent.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <memory>

// Live local changes: batches of changed files and folders reported by a
// live-sync folder's watcher become local events and requests without a
// full run.

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString relativeTo(const QString& root, const QString& path)
{
    if (path == root)
        return QString();
    if (path.startsWith(root + QLatin1Char('/')))
        return path.mid(root.size() + 1);
    return path;
}

} // namespace

bool SyncController::qualifiesForLive(SyncFolder* folder)
{
    // A folder waiting for the retry of a failed run still takes the disk's
    // changes live: they have nothing to do with what failed (what did is
    // held until the retry), and left to the retry they waited 30 s and
    // longer each time.
    return folder->snapshot() && (folder->status() != 0 || waitsForRetry(folder))
        && folder->folderSyncMode() == 1 && !(folder->isInactivated() && folder->isSuggested());
}

void SyncController::onLocalFileChange(QString syncFolderPath, LiveSyncMap files)
{
    SyncFolder* folder = folderByLocalPath(syncFolderPath);
    if (!folder || folder->syncNotCompleted() || !analyzer || !rootTakesChange(folder))
        return;
    qDebug().noquote() << "SyncModelSynchronous::onLocalFileChange: " + quoted(folder->localPath())
            + " (" + QString::number(quintptr(QThread::currentThreadId())) + ")";
    auto markPending = [this, folder]() {
        QMutexLocker lock(&mutex);
        if (folder->status() != 2)
            folder->setHotsyncPending(1);
    };
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QFileInfo file(it.key());
        std::unique_ptr<LocalFileInfo> info(
            new LocalFileInfo(it.value(), it.key(), file.size(), file.lastModified()));
        if (!qualifiesForLive(folder) || it.value() != 1)
            continue;
        markPending();
        // A file the disk will not let the client read (or one in such a
        // folder) tells nothing of what the user did: it is left alone, as
        // a run leaves it. Taken as changed, it went up and failed.
        if (analyzer->passOverUnreadableFile(folder, it.key()))
            continue;
        const QString relative = relativeTo(folder->localPath(), it.key());
        SnapshotEntry* entry = folder->findEntry(relative);
        Snapshot* snapshot = folder->snapshot();
        if (entry) {
            // Times to the second missed an edit of the same size made in
            // the second the file came down or went up: the same rule as a
            // run's, which settles such a doubt by the content. A save in a
            // share that takes no new version goes on as a run's does: the
            // upload's builder puts it aside.
            if (analyzer->isUnchangedSinceSync(folder, entry, file))
                continue;
            auto* event = new SyncEvent(1, relative, entry->documentId(), entry->folderId(),
                                        info->size(), info->lastModified(), entry);
            event->setParentEntry(entry->parent());
            event->setLive(true);
            event->setEncrypted(entry->isEncrypted());
            event->setRootId(snapshot->folderId());
            folder->localEvents()->append(event);
        } else if (file.exists() && !AnalyzerPaths::isNotForTheCloud(file.fileName())) {
            // A download's staging file moved here with its folder (a cloud
            // rename of the folder during the download) is the client's own.
            const int slash = relative.lastIndexOf(QLatin1Char('/'));
            SnapshotEntry* parent = slash < 0 ? snapshot->rootEntry()
                                              : folder->findEntry(relative.left(slash));
            if (!parent || parent->state() != 3)
                continue;
            auto* event = new SyncEvent(0, relative, QString(), parent->folderId(), info->size(),
                                        info->lastModified(), nullptr);
            event->setParentEntry(parent);
            event->setLive(true);
            folder->localEvents()->append(event);
        }
    }
    markPending();
    analyzer->ResolveSyncFolder(folder);
    dropLookupIndexesBetweenRuns(folder);
}

void SyncController::dropLookupIndexesBetweenRuns(SyncFolder* folder)
{
    // A live change looks its names up outside any run: the name indexes it
    // built would be held until the end of a run that may not come for
    // hours. With nothing running for the folder they go now; a request
    // still running keeps them until its folder is done for now.
    if (!folder || !folder->snapshot() || isActive(folder) || folder->activeRequests() > 0
        || folder->activeFolderRequests() > 0)
        return;
    folder->snapshot()->dropLookupIndexes();
}

void SyncController::onLocalFolderChange(QString syncFolderPath, LiveSyncMap folders)
{
    SyncFolder* folder = folderByLocalPath(syncFolderPath);
    if (!folder || folder->syncNotCompleted() || !analyzer || !rootTakesChange(folder))
        return;
    qDebug().noquote() << "SyncModelSynchronous::onLocalFolderChange: " + quoted(folder->localPath())
            + " (" + QString::number(quintptr(QThread::currentThreadId())) + ")";
    for (auto it = folders.constBegin(); it != folders.constEnd(); ++it) {
        const QString path = it.key();
        std::unique_ptr<LocalFolderInfo> info(
            new LocalFolderInfo(it.value(), path, QFileInfo(path).birthTime()));
        if (!qualifiesForLive(folder))
            continue;
        const bool isRoot = QDir::toNativeSeparators(path) == QDir::toNativeSeparators(folder->localPath());
        SnapshotEntry* entry = isRoot ? folder->snapshot()->rootEntry()
                                      : folder->findEntry(relativeTo(folder->localPath(), path));
        if (it.value() == 0 && isRoot) {
            // The root is gone: the folder stops; nothing goes in the cloud.
            onStopFolder(folder, true);
            folder->snapshot()->clearEntries();
            inactivateFolder(folder);
            return;
        }
        if (it.value() != 1 || !entry)
            continue;
        if (entry->state() == 1 || entry->state() == 2) {
            qDebug().noquote() << "AnalyzeLocal->Livesync, Entry already taken."
                    + quoted(entry->relativePath(true));
            // Looked at once the folder's own request is done; its parent
            // too, for a folder made again where one is being removed.
            if (analyzer) {
                analyzer->lookAgainAfterRequestOf(folder, entry, path);
                if (!isRoot)
                    analyzer->lookAgainAfterRequestOf(folder, entry, QFileInfo(path).absolutePath());
            }
            continue;
        }
        if (remoteManager && remoteManager->currentFolder() == folder) {
            // The run's listing of this folder is on its way: a request made
            // now (a rename) would change the rows that listing, older than
            // the request, is then compared with, and the run would carry
            // the cloud's former name back onto the disk. The run's own
            // analysis of the level sees the change; looked at again once
            // the run is done in case the level was listed before.
            qDebug().noquote() << "onLocalFolderChange: held while the folder is listed: " + quoted(path);
            folder->lookAgainWhenDone(path);
            continue;
        }
        analyzeLocalHotsync(folder, entry);
    }
    dropLookupIndexesBetweenRuns(folder);
}

bool SyncController::analyzeLocalHotsync(SyncFolder* folder, SnapshotEntry* entry)
{
    if (!folder || !entry)
        return false;
    if (shouldAbort(folder)) {
        qDebug() << "folder aborted! Do nothing, just return";
        return false;
    }
    {
        QMutexLocker lock(&mutex);
        if (folder->status() != 2) {
            qDebug().noquote() << "status not indexing: " + quoted(folder->localPath());
            folder->setHotsyncPending(1);
        }
        if (entry->state() != 3) {
            entry->setHotsyncPending(true);
            qDebug().noquote() << "SyncModelSynchronous: The folder is not done indexing yet: "
                    + quoted(entry->relativePath(true));
            return true;
        }
        folder->incrementHotsyncAnalyses();
    }
    setFolderSyncState(folder, 4);
    const QString path = entry->relativePath(true).isEmpty()
        ? folder->localPath()
        : folder->localPath() + QLatin1Char('/') + entry->relativePath(true);
    qDebug().noquote() << "SyncModelSynchronous::AnalyzeLocal: " + quoted(path);
    const bool planned = analyzer->AnalyzeLocal(folder, entry);
    folder->decrementHotsyncAnalyses();
    if (entry->isHotsyncPending()) {
        entry->setHotsyncPending(false);
        folder->notifyDirectoryChanged(path);
    }
    qDebug().noquote() << "SyncModelSynchronous::AnalyzeLocalHotsync: After hotsync checkFolderState: "
            + quoted(path);
    // Sent also when nothing was planned: the folder may be done again.
    if (planned)
        qDebug() << "SyncModelSynchronous::AnalyzeLocalHotsync: Requests sent->sendNextRequest";
    sendNextRequest(folder, entry);
    return planned;
}
