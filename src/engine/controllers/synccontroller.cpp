#include "engine/controllers/synccontroller.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "engine/controllers/syncanalyzer.h"
#include "engine/controllers/syncremotemanager.h"
#include "records/localdb/databasewrites.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/syncrequest.h"
#include "records/user/user.h"
#include "api/remotewatcher.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QMetaObject>
#include <QSet>
#include <QThread>
#include <QTimer>

// Construction, the state helpers that every part uses, and folder look-ups.

namespace {

// Frees the requests of the lists, each with the steps chained behind it,
// at once: a deleteLater would never run, as this is the end of the sync
// thread's event loop. A request goes before the steps it chains to (its
// own end hands them to deleteLater, which a deletion right after
// supersedes), and none twice, though a step may also sit in a list.
void freeNow(std::initializer_list<const QList<SyncRequest*>*> lists)
{
    QSet<SyncRequest*> all;
    QSet<SyncRequest*> chained;
    for (const QList<SyncRequest*>* list : lists) {
        for (SyncRequest* head : *list) {
            for (SyncRequest* step = head; step && !all.contains(step); step = step->nextRequest()) {
                all.insert(step);
                if (step->nextRequest())
                    chained.insert(step->nextRequest());
            }
        }
    }
    QList<SyncRequest*> order;
    for (SyncRequest* request : qAsConst(all)) {
        if (chained.contains(request))
            continue;
        for (SyncRequest* step = request; step; step = step->nextRequest())
            order.append(step);
    }
    for (SyncRequest* request : qAsConst(order)) {
        request->disconnect();
        delete request;
    }
}

} // namespace

SyncController::SyncController(User* user, FolderModelSync* folderModel, QObject* parent)
    : QObject(parent)
    , folderModel(folderModel)
    , user(user)
{
    qRegisterMetaType<SyncFolder*>("SyncFolder*");
    qRegisterMetaType<QuorvelRequest*>("QuorvelRequest*");
    qRegisterMetaType<SyncRequest*>("SyncRequest*");
    qRegisterMetaType<SnapshotEntry*>("SnapshotEntry*");
    qRegisterMetaType<CloudFolder*>("CloudFolder*");
    qRegisterMetaType<CloudDrive*>("CloudDrive*");
    qRegisterMetaType<CloudFileInfo*>("CloudFileInfo*");
    qRegisterMetaType<QList<CloudFolder*>>("QList<CloudFolder*>");
    qRegisterMetaType<QList<CloudFileInfo*>>("QList<CloudFileInfo*>");
    qRegisterMetaType<LiveSyncMap>("LiveSyncMap");
    qRegisterMetaType<WebShareInviteType>("WebShareInviteType");

    connect(this, &SyncController::removeFolderNow, this, &SyncController::onRemoveFolder,
            Qt::QueuedConnection);
    connect(DatabaseWrites::instance(), &DatabaseWrites::changed, this, &SyncController::databaseWrites,
            Qt::DirectConnection);
    connect(this, &SyncController::stopFolderNow, this,
            [this](SyncFolder* folder) { onStopFolder(folder, true); }, Qt::QueuedConnection);
    connect(this, &SyncController::startLoadingUserSettings, this,
            &SyncController::onLoadUserSettings, Qt::QueuedConnection);
    connect(this, &SyncController::stopNow, this,
            [this](bool logout) { onStop(logout, false); }, Qt::QueuedConnection);
    connect(this, &SyncController::checkFolderMemory, this, &SyncController::onCheckFolderMemory,
            Qt::QueuedConnection);
}

SyncController::~SyncController()
{
    // The sync requests still queued, running or held (the program ends in
    // a run, or while a full drive holds the uploads) are the controller's,
    // and nothing else frees them: freed now, while the client they talk to
    // is still there.
    freeNow({&folderOperationRequests, &smallFileRequests, &fileRequests, &runningRequests,
             &deferredRequests});
    // The client next: it frees the requests still waiting at once. The
    // parts below would only abort theirs, handing them to a deferred
    // deletion that never runs once this thread's event loop has ended;
    // they hold the client and its requests in guarded pointers.
    delete apiClient;
    apiClient = nullptr;
    delete progressTimer;
    delete analyzer;
    delete remoteManager;
    delete remoteWatcher;
}

void SyncController::onOwnThread(std::function<void()> fn)
{
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void SyncController::setFolderStatus(SyncFolder* folder, int status)
{
    if (!folder || folder->isSuggested() || folder->status() == status)
        return;
    folder->setStatus(status);
    if (status == 4)
        folder->updateInDB(QString());
    else if (status == 0)
        folder->setHasSynchronized(false);
    else if (status == 3) {
        QMutexLocker lock(&mutex);
        if (syncState != Syncing)
            syncState = Syncing;
    }
    emit updateFolder(folder);
}

void SyncController::setFolderSyncState(SyncFolder* folder, int state)
{
    if (!folder || folder->isSuggested() || folder->syncState() == state)
        return;
    folder->setSyncState(state);
    if (state == 6) {
        folder->setHasSynchronized(true);
        folder->setLastSync(QDateTime::currentDateTime());
    } else if (state == 0) {
        folder->setHasSynchronized(false);
    }
    emit updateFolder(folder);
}

void SyncController::inactivateFolder(SyncFolder* folder)
{
    if (!folder || folder->isInactivated())
        return;
    // Set and stored in one step: a flag set first would leave the store
    // nothing to do, and the folder would be active again at the next start
    // (also when the window's own inactivation of the folder comes after
    // this one and so finds the flag set).
    folder->updateInactivated(true);
    emit updateFolder(folder);
}

bool SyncController::shouldAbort(SyncFolder* folder)
{
    QMutexLocker lock(&mutex);
    if (stopping) {
        qDebug() << "Abort = true";
        return true;
    }
    if (folder && folder->snapshot() && folder->snapshot()->isAborted()) {
        qDebug() << "folderAbort = true";
        lock.unlock();
        onStopFolder(folder, true);
        return true;
    }
    return false;
}

bool SyncController::isActive(SyncFolder* folder)
{
    QMutexLocker lock(&mutex);
    return activeFolders.contains(folder);
}

bool SyncController::pauseRequested()
{
    QMutexLocker lock(&mutex);
    return pausing || syncState == Paused;
}

int SyncController::state()
{
    QMutexLocker lock(&mutex);
    return syncState;
}

bool SyncController::isPaused()
{
    QMutexLocker lock(&mutex);
    return syncState == Paused;
}

int SyncController::requestsLeft() const
{
    return folderOperationRequests.size() + smallFileRequests.size() + fileRequests.size()
        + runningRequests.size() + deferredRequests.size();
}

qint64 SyncController::runTotalSyncSize()
{
    QMutexLocker lock(&mutex);
    return totalSyncSize;
}

qint64 SyncController::runTotalCompleted()
{
    QMutexLocker lock(&mutex);
    return totalCompleted;
}

qint64 SyncController::plannedRequestCount()
{
    QMutexLocker lock(&mutex);
    return plannedRequests;
}

void SyncController::resetRunCounters()
{
    elapsedSeconds = 0;
    syncSpeed = -1;
    totalSyncSize = 0;
    totalRemaining = 0;
    totalFiles = 0;
    totalCompleted = 0;
    runItems = 0;
    runItemsDone = 0;
    timeLeft.reset();
}

SyncFolder* SyncController::folderByLocalPath(const QString& localPath)
{
    QMutexLocker lock(&mutex);
    for (int i = 0; i < user->folderCount(); ++i) {
        SyncFolder* folder = user->folderAt(i);
        if (folder && folder->localPath() == localPath)
            return folder;
    }
    return nullptr;
}

QList<SyncFolder*> SyncController::syncFoldersForCloudFolder(QString folderId, QString rootId)
{
    QList<SyncFolder*> found;
    if (folderId.isEmpty())
        return found;
    QMutexLocker lock(&mutex);
    for (int i = 0; i < user->folderCount(); ++i) {
        SyncFolder* folder = user->folderAt(i);
        if (!folder || folder->isInactivated() || folder->isSuggested() || !folder->snapshot())
            continue;
        const QString root = folder->snapshot()->folderId();
        if (root == folderId || (!rootId.isEmpty() && root == rootId)
            || folder->snapshot()->rootEntry()->findByCloudId(QString(), folderId, true)) {
            found << folder;
        }
    }
    return found;
}

bool SyncController::recreateLocalFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return false;
    return QDir().mkpath(path);
}
