/*
 * Builds, wires and tears down the objects through which one signed-in user is synchronized. Work
 * runs in stages: onSetup makes the API client and the progress timer, onSetupSync passes that
 * client to a new watcher, remote manager and analyzer, and onLoadUserSettings fills the user and
 * the folder list. The analyzer shares the controller's request lists, and the mutex guards the
 * state flags and folder queues. Logging out goes the other way: work is stopped first, then the
 * helpers go, then the lists, and the folders last. The client and the transfer managers outlast a
 * session and are only reset.
 */
#include "engine/controllers/synccontroller.h"

#include "engine/controllers/folderrelease.h"
#include "records/localdb/facades/rejectedfavoritedbfacade.h"
#include "api/download/downloadmanager.h"
#include "api/quorvelunthreaded.h"
#include "api/upload/uploadmanager.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/snapshot.h"
#include "engine/controllers/syncanalyzer.h"
#include "engine/controllers/syncremotemanager.h"
#include "engine/foldermodel/foldermodelsync.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/syncrequest.h"
#include "records/user/user.h"
#include "api/remotewatcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStandardPaths>
#include <QThread>
#include <QPointer>
#include <QTimer>

// The beginning and the end of the controller's life on the sync thread:
// what is made when the thread starts and after sign-in, the user's
// settings, the settings handed over by the main window, and sign-out.

namespace {

// Qt hands the thread id out as an opaque pointer type, which QString::number does not take, hence
// the cast to an integer.
QString threadId()
{
    return QString::number(quintptr(QThread::currentThreadId()));
}

} // namespace

void SyncController::onSetup()
{
    qDebug().noquote() << "onSetup() Thread: " + threadId();
    // A setup that finds a run going ends it first. onStop takes the mutex itself, so this comes
    // before the lock below.
    if (state() != Stopped)
        onStop(false, false);
    QMutexLocker lock(&mutex);
    // A transfer that loses its connection waits, paused, and only tells
    // its manager; the loss is this controller's to report, or nobody
    // brings the run back when the service answers again.
    for (NetworkManager* transfers : {static_cast<NetworkManager*>(UploadManager::getInstance()),
                                      static_cast<NetworkManager*>(DownloadManager::getInstance())})
        connect(transfers, &NetworkManager::connectionLost, this, &SyncController::connectionDown,
                Qt::UniqueConnection);
    // The client is made once and survives a log-out, so a second onSetup skips this block. That
    // is why these connections need no Qt::UniqueConnection, unlike the ones to the managers
    // above, which are reached on each call.
    if (!apiClient) {
        apiClient = new QuorvelUnthreaded;
        apiClient->setParent(this);
        connect(apiClient, &QuorvelUnthreaded::sendWebShareInvites, this,
                &SyncController::sendNewWebshareInvite);
        connect(apiClient, &QuorvelUnthreaded::authenticateError, this,
                &SyncController::authenticateError);
        connect(apiClient, &QuorvelUnthreaded::internetConnectionDown, this,
                &SyncController::connectionDown);
        connect(apiClient, &QuorvelUnthreaded::changeChannelReopened, this,
                &SyncController::onChangeChannelReopened);
    }
    createProgressTimer();
    resetRunCounters();
}

void SyncController::createProgressTimer()
{
    // A QTimer belongs to the thread that creates it and can only be started there, so this has to
    // run on the thread that will serve its timeouts.
    if (!progressTimer)
        progressTimer = new QTimer;
    startElapsedTimeCounter();
}

void SyncController::startElapsedTimeCounter()
{
    // Calling start() on a running timer would begin its interval anew and delay the next tick, so
    // an active timer is left alone.
    if (!progressTimer || progressTimer->isActive())
        return;
    connect(progressTimer, &QTimer::timeout, this, &SyncController::onUpdateSyncProgress,
            Qt::UniqueConnection);
    // The interval is in milliseconds: progress is updated once a second.
    progressTimer->start(1000);
}

void SyncController::setupThis()
{
    qDebug().noquote() << "setupThis() Thread: " + threadId();
    // Posted with a zero delay, so the set-up runs from the event loop of the controller's thread
    // and not inside the caller. onSetup must have made the client by then, as the watcher, the
    // manager and the analyzer are all constructed with it.
    QTimer::singleShot(0, this, &SyncController::onSetupSync);
}

void SyncController::onSetupSync()
{
    qDebug().noquote() << "onSetupSync() Thread: " + threadId();
    setupFileWatcher();
    createSetupObjects();
}

void SyncController::setupFileWatcher()
{
    qDebug().noquote() << "onPopulateFileWatcher() Thread: " + threadId();
    if (remoteWatcher) {
        disconnect(remoteWatcher, &RemoteWatcher::folderChanged, this,
                   &SyncController::onRemoteFolderChange);
        disconnect(remoteWatcher, &RemoteWatcher::fileChanged, this,
                   &SyncController::onRemoteFileChange);
        // Deleted at once and not through deleteLater, so the old watcher is gone before its
        // successor is made and a change is not reported by both.
        delete remoteWatcher;
        remoteWatcher = nullptr;
    }
    // One file per user: for a user name "anna" the path ends in "/anna.xml".
    QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QLatin1Char('/') + user->userName() + QStringLiteral(".xml");
    // The same sysname by which requestCloudFolderDeletion finds the home drive.
    QString sysname = QStringLiteral("vmos");
    remoteWatcher = new RemoteWatcher(apiClient, path, sysname, this);
    connect(remoteWatcher, &RemoteWatcher::folderChanged, this,
            &SyncController::onRemoteFolderChange);
    connect(remoteWatcher, &RemoteWatcher::fileChanged, this, &SyncController::onRemoteFileChange);
}

void SyncController::createSetupObjects()
{
    // deleteLater leaves the destruction to the event loop, so a manager that is still inside one
    // of its own calls is not destroyed under it.
    if (remoteManager) {
        remoteManager->deleteLater();
        remoteManager = nullptr;
    }
    remoteManager = new SyncRemoteManager(apiClient, this);
    connect(remoteManager, &SyncRemoteManager::folderFetched, this, &SyncController::onRemoteFetched);
    connect(remoteManager, &SyncRemoteManager::folderFetchFailed, this,
            &SyncController::onRemoteFetchFailed);
    connect(remoteManager, &SyncRemoteManager::remoteFetchComplete, this,
            &SyncController::onRemoteFetchComplete);
    // A function and not a signal, because the manager needs an answer back: whether a change of
    // our own is under way at that level of the folder.
    remoteManager->setOwnChangeCheck(
        [this](SyncFolder* folder, const QString& levelId) { return ownChangeUnderWay(folder, levelId); });

    if (analyzer) {
        analyzer->deleteLater();
        analyzer = nullptr;
    }
    analyzer = new SyncAnalyzer(apiClient, user, this);
    // The analyzer gets the addresses of the controller's own lists, not copies, so each side sees
    // what the other adds or removes. onStop and onLogOut empty these lists without taking the
    // mutex.
    analyzer->init(&fileRequests, &folderOperationRequests, &runningRequests, &smallFileRequests);
    connect(analyzer, &SyncAnalyzer::fileSizeToBig, this, &SyncController::fileSizeToBig);
    connect(analyzer, &SyncAnalyzer::driveNotFound, this, &SyncController::driveNotFound);
    connect(analyzer, &SyncAnalyzer::driveIsWriteLocked, this, &SyncController::driveIsWriteLocked);
    connect(analyzer, &SyncAnalyzer::driveIsFull, this, &SyncController::driveIsFull);
    // The signal carries only the request; the lambda supplies the second argument of sendRequest.
    connect(analyzer, &SyncAnalyzer::sendRequest, this,
            [this](SyncRequest* request) { sendRequest(request, true); });
    connect(analyzer, &SyncAnalyzer::decrementCountersAndDelete, this,
            &SyncController::onDecrementCountersAndDelete);
    connect(analyzer, &SyncAnalyzer::listingWanted, this, &SyncController::relistWhenDone);
    connect(analyzer, &SyncAnalyzer::localItemUnreadable, this,
            [this](SyncFolder* folder, const QString& relative, bool isFolder) {
                const QString root = folder->localPath();
                // An empty relative path means the folder itself and must not leave a trailing
                // slash. With root "/home/a/Docs", "x/y.txt" becomes "/home/a/Docs/x/y.txt" and an
                // empty path stays "/home/a/Docs".
                emit localItemUnreadable(root, relative.isEmpty() ? root : root + QLatin1Char('/') + relative,
                                         isFolder);
            });
    connect(analyzer, &SyncAnalyzer::shareRefused, this,
            [this](SyncFolder* folder, const QString& relative, bool isFolder, int change, const QString& keptAs) {
                const QString root = folder->localPath() + QLatin1Char('/');
                // An empty keptAs is passed on empty. Joined to the root it would look like a real
                // path, the folder with a slash behind it.
                emit shareChangeRefused(folder->localPath(), root + relative, isFolder, change,
                                        keptAs.isEmpty() ? QString() : root + keptAs);
            });
    // Once the change that dropped it is through, as after a finished one.
    connect(analyzer, &SyncAnalyzer::runningRequestDropped, this, [this](SyncFolder* folder) {
        // The folder may be deleted before the posted call runs. The QPointer is null then, and
        // sendNextRequest gets a null folder, as it also does from onStopFolder.
        QPointer<SyncFolder> guarded(folder);
        QTimer::singleShot(0, this, [this, guarded]() { sendNextRequest(guarded.data(), nullptr); });
    });
}

void SyncController::loadUserSettings()
{
    qDebug() << "Emitting loadUserSettings!";
    emit startLoadingUserSettings();
}

// Takes the user from the first source that has one: the database, then the older XML files, and
// otherwise a new database row is inserted. If a stop is under way afterwards it returns early,
// and loadUserInformationComplete is not emitted.
void SyncController::onLoadUserSettings()
{
    qDebug() << "onLoadUserSettings begin";
    if (UserManager::loadUserFromDatabase(user)) {
        UserManager::loadUserSyncFolders(user);
        qDebug().noquote() << "onLoadUserSettings - loaded SF from userDB: "
                + QString::number(user->folderCount());
    } else if (user->canLoadUserFromXml()) {
        emit migratingToDatabase(true);
        user->loadUserFromXml();
        // The declined favorites lie beside the user's file under a derived name: "anna.xml" gives
        // "annafvxs.xml".
        QString declined = user->xmlFilePath();
        declined.replace(QStringLiteral(".xml"), QStringLiteral("fvxs.xml"));
        RejectedFavoriteDBFacade::importRejectedFavoritesFromXml(declined);
        // Comes only after both the user and the declined favorites have been read from their
        // files.
        user->backupXmlFiles();
        emit migratingToDatabase(false);
    } else {
        UserManager::insertUserToDatabase(user);
        qDebug().noquote() << "onLoadUserSettings - First login: \"" + user->userName() + "\"";
    }
    {
        // The lock covers only the look at the flag, so it is not held while the folder model
        // works below.
        QMutexLocker lock(&mutex);
        if (stopping)
            return;
    }
    // Decided by the missing device name and not by the branch taken above: a user found in the
    // database without a device name counts as a first login too. It is read before the model sets
    // up its folders.
    const bool firstLogin = user->deviceName().isEmpty();
    if (folderModel) {
        // The model lives on the GUI thread; it only needs the list and the disk.
        // Folders that an earlier version (or the legacy import) left pairing
        // one cloud folder twice are settled first, so that the default
        // folder's set-up sees which of them stays.
        folderModel->settleDoublePairings();
        folderModel->setupQuorvelSyncFolder();
        // Runs last, over the list as the two calls above have left it.
        for (int i = 0; i < user->folderCount(); ++i)
            folderModel->connectFolderChanges(user->folderAt(i));
    }
    qDebug() << "onLoadUserSettings - done";
    emit loadUserInformationComplete(firstLogin);
}

// The arguments come by value and the lambda copies them again, so they stay valid if it runs
// after the caller has returned. The client must exist by then, or only the two managers receive
// their share; the drive id and the app folder path go to the client alone.
void SyncController::setConnectionSettings(QString host, QString userAgent, QString appFolderPath,
                                           QString userName, QString password, QString driveId)
{
    // The client and the managers live on the sync thread; their settings
    // are handed over there.
    onOwnThread([=]() {
        QMutexLocker lock(&mutex);
        if (apiClient) {
            apiClient->setHost(host);
            apiClient->setDriveId(driveId);
            apiClient->setUserAgent(userAgent);
            apiClient->setAppFolderPath(appFolderPath);
            apiClient->setCredentials(userName, password);
        }
        for (NetworkManager* manager : {static_cast<NetworkManager*>(UploadManager::getInstance()),
                                        static_cast<NetworkManager*>(DownloadManager::getInstance())}) {
            manager->setHost(host);
            manager->setUserAgent(userAgent);
            manager->setCredentials(userName, password);
        }
    });
}

void SyncController::setSpeedLimit(qint64 rate, bool unlimited, bool useDefault)
{
    onOwnThread([=]() {
        QMutexLocker lock(&mutex);
        if (apiClient)
            apiClient->setSpeedLimit(rate, unlimited, useDefault);
        // The limit reaches the client and the uploads; the download manager is not given one
        // here.
        UploadManager::getInstance()->setSpeedLimit(rate, unlimited, useDefault);
    });
}

void SyncController::setDeviceFolderId(QString id)
{
    QMutexLocker lock(&mutex);
    deviceFolderId = id;
}

void SyncController::requestCheckFolderMemory(SyncFolder* folder)
{
    if (folder)
        emit checkFolderMemory(folder);
}

void SyncController::onCheckFolderMemory(SyncFolder* folder)
{
    // Only an active folder in mode 1 keeps its watcher. An inactivated one loses it, and so does
    // a folder in another mode, inactivated or not.
    if (!folder || (folder->folderSyncMode() == 1 && !folder->isInactivated()))
        return;
    qDebug().noquote() << "SyncController->onMemoryFreeing \"" + folder->localPath() + "\"";
    folder->removeFileWatcher();
}

void SyncController::logOut()
{
    {
        // The sources of new work are silenced first, so that little arrives while the rest is
        // taken down.
        QMutexLocker lock(&mutex);
        if (remoteWatcher)
            remoteWatcher->pauseHotsync();
        if (remoteManager)
            remoteManager->abortAll();
    }
    if (analyzer)
        analyzer->stop();
    {
        // onStop clears these flags as well, but onLogOut skips it when the state is already
        // Stopped. A stopping flag left set would make Pause refuse and onLoadUserSettings return
        // early at the next sign-in.
        QMutexLocker lock(&mutex);
        stopping = false;
        pausing = false;
    }
    uploadsDeferred = false;
    onLogOut();
}

void SyncController::onLogOut()
{
    // Must precede the deletions below: abandoning the work still uses the remote manager, the
    // analyzer and the queued folders.
    if (state() != Stopped)
        onStop(true, false);
    if (remoteWatcher) {
        remoteWatcher->deleteLater();
        remoteWatcher = nullptr;
    }
    if (remoteManager) {
        remoteManager->deleteLater();
        remoteManager = nullptr;
    }
    if (analyzer) {
        analyzer->deleteLater();
        analyzer = nullptr;
    }
    UploadManager::getInstance()->resetSession();
    DownloadManager::getInstance()->resetSession();
    // Signed out but kept, since onSetup makes a client only when there is none.
    if (apiClient)
        apiClient->logOut();
    {
        QMutexLocker lock(&mutex);
        syncState = Stopped;
        // Both lists hold plain pointers to folders that ClearSyncFolders hands over for release,
        // so they are emptied before it runs.
        syncQueue.clear();
        activeFolders.clear();
        // The folders go below; a retry timed for one finds no number.
        retryDue.clear();
        failedSinceLastRun.clear();
    }
    // After an onStop these lists are empty already, because abortAndDelete takes out and frees
    // each request. clear() itself only drops the pointers.
    folderOperationRequests.clear();
    smallFileRequests.clear();
    fileRequests.clear();
    runningRequests.clear();
    deferredRequests.clear();
    retryDelays.clear();
    parentIdRetries.clear();
    notFoundRelists.clear();
    notFoundRelistPending.clear();
    // Keyed by folder pointer; an entry left behind could be mistaken for one of a later folder
    // that gets the same address.
    wrongVersions.clear();
    unwritableFolders.clear();
    ClearSyncFolders();
    emit logoutComplete();
}

// Empties the user's list in one step under the mutex, so other threads that take it see either
// all folders or none. Each folder is noted as leaving, as in RemoveFolder, because between here
// and its release it is in no list. The release is requested after the lock is gone.
void SyncController::ClearSyncFolders()
{
    QList<SyncFolder*> taken;
    {
        QMutexLocker lock(&mutex);
        taken = user->takeFolders();
        for (SyncFolder* folder : qAsConst(taken))
            user->noteLeaving(folder);
    }
    FolderRelease::freeLater(taken);
}
