#ifndef SYNCCONTROLLER_H
#define SYNCCONTROLLER_H

#include <QDomElement>
#include <QHash>
#include <QSet>
#include <QSharedPointer>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "foundation/utils/timeleftestimate.h"
#include "foundation/utils/livesyncmap.h"
#include "foundation/utils/utility.h"
#include "records/syncfolder/folderroot.h"

class CloudDrive;
class CloudFileInfo;
class CloudFolder;
class FolderModelSync;
class QTimer;
class QuorvelRequest;
class QuorvelUnthreaded;
class RemoteWatcher;
class SnapshotEntry;
class SyncAnalyzer;
class SyncEvent;
class SyncFolder;
class SyncRemoteManager;
class SyncRequest;
class User;

// Runs every synchronisation of the signed-in user's sync folders on the
// sync thread: queues folders, takes them one at a time through the cloud
// listing and the analysis, keeps the request queues the analyzer fills,
// runs one request at a time, reacts to live local changes and to the
// service's change notifications, and reports to the main window by signals.
//
// Threads. The controller is made on the GUI thread and moved to the sync
// thread before that thread starts. GUI code calls the public commands; each
// records the request under the mutex and posts the work to the sync thread.
// Nothing that runs on the GUI thread touches an object of the sync thread:
// connection loss and return, folder removal and the like are posted.
//
// The mutex (not recursive) guards the folder queue, the active folders, the
// state, the pause and stop flags, the counters the GUI thread reads and the
// settings handed to the API client. No signal is emitted and no database
// row is written while it is held: folder status changes are collected under
// the lock and applied after it is released.
//
// The steps of a run never call the event loop from inside themselves; a
// step that must let queued commands in ends and is posted again instead, so
// no iterator or request pointer is held across a pause or a stop.
//
// Cloud folder caches: the controller never clears the process-wide caches;
// the main window clears them after logoutComplete(), when the sync thread
// no longer uses any cached object.
//
// The class is implemented over several files, one per job:
//   synccontroller.cpp           construction, state helpers, folder look-ups
//   synccontroller_setup.cpp     set-up, user settings, sign-out
//   synccontroller_runs.cpp      starting runs
//   synccontroller_stop.cpp      pause, resume, stop, removal, connection loss
//   synccontroller_progress.cpp  progress and elapsed time
//   synccontroller_drive.cpp     drive space checks
//   synccontroller_cycle.cpp     the sync cycle
//   synccontroller_dispatch.cpp  request dispatch and counting
//   synccontroller_outcomes.cpp  request outcomes and retries
//   synccontroller_live.cpp      live local changes
//   synccontroller_remote.cpp    remote change notifications
//   synccontroller_held.cpp      remote changes held while their folder is listed
class SyncController : public QObject
{
    Q_OBJECT

public:
    enum ControllerState {
        Syncing = 0,
        Stopped = 1,
        Paused = 2,
        ConnectionLost = 3,
        Resuming = 4,
        Stopping = 5
    };
    Q_ENUM(ControllerState)

    // Retries of a folder after a failure that may pass (a general error of
    // a request, an unknown listing failure, a vanished subfolder): the
    // first after this long, each further one twice as late, up to the cap.
    static const int RetryBaseMs = 30000;
    static constexpr int RetryCapMs = 30 * 60 * 1000;
    // A missing parent id queues the folder again at most this many times in
    // a row; after that the folder waits for the next run.
    static const int ParentIdRetries = 3;
    // A request that finds its file or folder gone lists the folder afresh
    // at most this many times in a row; after that the folder is retried
    // once more later, like a failure that may pass.
    static const int NotFoundRelists = 3;
    // That listing waits longer than the file watcher's delay (a second).
    static const int NotFoundRelistDelayMs = 2500;
    // How often a folder the client could not write into is looked at.
    static const int WritableCheckMs = 2000;
    // Time after a run's end before live-sync folders with an unfinished
    // download are queued again.
    static const int NotCompletedRetryMs = 120000;
    // Least time between two listings of a folder asked for again because
    // the cloud changed under it.
    static const int RelistGapMs = 10000;

    SyncController(User* user, FolderModelSync* folderModel, QObject* parent = nullptr);
    ~SyncController() override;

    // ---- Commands of the GUI thread ----
    void setupThis();
    void loadUserSettings();
    void setConnectionSettings(QString host, QString userAgent, QString appFolderPath,
                               QString userName, QString password, QString driveId);
    void setSpeedLimit(qint64 rate, bool unlimited, bool useDefault);
    void setDeviceFolderId(QString id);
    void requestCheckFolderMemory(SyncFolder* folder);
    // A sync of one folder the user asked for: it takes a folder waiting
    // for its retry as well.
    bool startSyncFolder(SyncFolder* folder);
    bool startSync();
    bool startScheduledSync();
    bool startIndexFolders();
    bool restartSync();
    bool Pause();
    bool Resume();
    bool Stop(bool logout);
    bool StopFolder(SyncFolder* folder);
    bool RemoveFolder(SyncFolder* folder);
    void onConnectionLost();
    void onConnectionUp();
    // The service answered the connection check again after a loss: the
    // failures counted while it was away no longer count.
    void onServiceReachable();
    void onElapsedTimeCounter();
    bool isPausing() const { return pausing; }
    bool isPaused();
    bool isIndexing();

    // ---- Read-outs (any thread) ----
    int state();
    QuorvelUnthreaded* client() const { return apiClient; }
    // Requests planned, running or waiting for room, in all five lists.
    // Sync thread only.
    int requestsLeft() const;
    qint64 runTotalSyncSize();
    qint64 runTotalCompleted();
    // At most this many downloads run at once. All but one of them are
    // settling (waiting for their flush to the disk), except for small
    // files: up to kMostSmallTransfers of those transfer at once, so that
    // the answer of one is on its way while the others are written (and
    // their staging files made, on a worker: six keep the sync thread busy
    // where four left it waiting, and six are as many as the access manager
    // opens connections to one host, so more only wait in its queue). The
    // settling ones are as many as the flush workers and a few more, so
    // that each commit of the disk's journal covers many files.
    static const int kMostRunningDownloads = 24;
    static const int kMostSmallTransfers = 6;
    // At most this many requests wait for the service's answer
    // (SyncRequest::isWaitingForAnswer()) while other work starts beside
    // them; past it, the next request waits for one of them to end.
    static const int kMostWaitingBeside = 8;
    static const qint64 kSmallTransferBytes = 1024 * 1024;
    // Requests planned since the controller was made (never lowered): a run
    // that finds nothing to do leaves it unchanged.
    qint64 plannedRequestCount();

    // The seconds left of a run after `elapsed` seconds with `completed` of
    // `total` bytes done; -1 (no estimate) while nothing has completed.
    static qint64 secondsLeft(qint64 elapsed, qint64 total, qint64 completed);

    // Finds the sync folders that a cloud folder id belongs to (any thread).
    QList<SyncFolder*> syncFoldersForCloudFolder(QString folderId, QString rootId);
    bool recreateLocalFolder(const QString& path);

signals:
    void startLoadingUserSettings();
    void migratingToDatabase(bool migrating);
    void loadUserInformationComplete(bool firstLogin);
    void stopNow(bool logout);
    void checkFolderMemory(SyncFolder* folder);
    void stopComplete();
    // The run the connection's return restarts: its stop is done (and told
    // with stopComplete) and a new run started, or nothing was left to run.
    void runRestarted(bool running);
    void logoutComplete();
    void connectionUp();
    void connectionDown();
    void failedUploads(QString localPath, QString message);
    // A download found the disk of the sync folder at localPath full.
    void localDiskFull(QString localPath);
    // A download could not make its file in the folder at folderPath (of
    // the sync folder at localPath): the client may not write there. Once
    // per folder, until it can be written again.
    void localFolderNotWritable(QString localPath, QString folderPath);
    // The database stopped taking writes (reason: what SQLite says), or
    // takes them again (DatabaseWrites).
    void databaseWrites(bool failing, QString reason);
    void fileSizeToBig(CloudDrive* drive, QString path, qlonglong size);
    void remoteFolderNotFound(SyncFolder* folder);
    void driveNotFound(SyncFolder* folder);
    void driveIsNotFull(CloudDrive* drive);
    void driveIsFull(CloudDrive* drive, SyncFolder* folder);
    void driveIsWriteLocked(CloudDrive* drive, SyncFolder* folder);
    void authenticateError();
    void favoriteAuthenticationFailure(QString favoriteId, QString errorCode);
    void favoriteNotFound(QString favoriteId);
    void stopFolderNow(SyncFolder* folder);
    void removeFolderNow(SyncFolder* folder);
    void folderRemovedSuccess(QString cloudPath, QString folderId);
    void updateSpaceLeftProgress();
    void elapsedTimeCounterTimeout();
    void sendTakeNextSyncFolder();
    void syncProgress(QString currentTypeStr, QString currentFolder, QString currentFilePath,
                      qlonglong currentFilesCount, int activeSyncFolders, qlonglong totalSyncSize,
                      qlonglong totalCompleted, qlonglong totalFiles, qlonglong totalFilesRemaining,
                      qlonglong analyzedFolderCount, qlonglong totalFolderCount,
                      qlonglong currentFilesCompleted, qlonglong currentFilesTotal,
                      qlonglong syncSpeed, int requestType);
    void syncFinished();
    void syncFolderFinished(SyncFolder* folder);
    void timeElapsed(qlonglong secondsElapsed, qlonglong secondsLeft);
    void updateFolder(SyncFolder* folder);
    void sendUpdateDriveSpace();
    // Emitted only once setDeviceFolderId named the folder, which the
    // configuration manager does; that manager's onConfigurationXmlChanged
    // owns the object and frees it.
    void configurationXmlChanged(CloudFileInfo* info);
    void sendNewWebshareInvite(WebShareInviteType invites);
    void sendWebshareInviteNotification(int webShareType, QString webShareId, QString webShareName,
                                        QString sharingUserName, QString sharingFirstName,
                                        QString sharingLastName, bool activate);
    void sendWebshareInviteNotification(int webShareType, QString webShareId, QString webShareName,
                                        QString sharingUserName, QString sharingFirstName,
                                        QString sharingLastName);
    void sendNewContentInSfNotification(QString rootId, QString syncFolderPath, QString filePath,
                                        QString fileActionStr, bool onScheduledTime, bool activate);
    void sendNewContentInSfNotification(QString rootId, QString syncFolderPath, QString filePath,
                                        QString fileActionStr, bool onScheduledTime);
    void sendNewContentInSfNotification(QString rootId, QString syncFolderPath, QString filePath,
                                        QString fileActionStr);
    void sendNewContentInFavNotification(QString favoriteId, QString favoriteName, QString addingUser,
                                         QString fileName, QString fileAction, bool onScheduledTime,
                                         bool activate);
    void sendNewContentInFavNotification(QString favoriteId, QString favoriteName, QString addingUser,
                                         QString fileName, QString fileAction, bool onScheduledTime);
    void sendNewContentInFavNotification(QString favoriteId, QString favoriteName, QString addingUser,
                                         QString fileName, QString fileAction);
    // The folder's local root is gone together with the folder that held it
    // (an unmounted drive): the folder was inactivated instead of being
    // recreated empty and filled from the cloud.
    void localFolderNotFound(SyncFolder* folder);
    // The root of the folder at localPath is not the directory that was
    // paired (problem says why) and the folder is held until it is; emitted
    // again with an empty problem once a run finds the root right. Once per
    // change.
    void folderRootProblem(QString localPath, QString problem);
    // A folder or file (itemPath, absolute) inside the sync folder at
    // localPath cannot be read: it is left as it is on both sides until it
    // can. Once until it was read again.
    void localItemUnreadable(QString localPath, QString itemPath, bool isFolder);
    // A folder or file (itemPath, absolute, as the disk left it) that the
    // disk removed, saved anew or renamed in the followed share at
    // localPath, whose access level lets that change (a
    // ShareAccess::Change) not through: the disk is put back to what the
    // cloud holds. keptAs (absolute) is where the disk's saved version now
    // is, or the name a renamed item is back under; empty when it comes back
    // from the cloud. Once per refused change.
    void shareChangeRefused(QString localPath, QString itemPath, bool isFolder, int change, QString keptAs);

public slots:
    // ---- Set-up and sign-out (synccontroller_setup.cpp) ----
    void onSetup();
    void onSetupSync();
    void setupFileWatcher();
    void onLoadUserSettings();
    void ClearSyncFolders();
    void onCheckFolderMemory(SyncFolder* folder);
    void logOut();
    void onLogOut();
    void startElapsedTimeCounter();
    // ---- Runs ----
    void onRestartSync();
    void checkIfSyncNotCompleted();
    // ---- Pause, stop, removal ----
    void onPause();
    void onResume();
    void onStop(bool logout, bool skipInactivate = false);
    void onStopFolder(SyncFolder* folder, bool completeStop = true);
    void onRemoveFolder(SyncFolder* folder);
    void onParentFolderListed(QDomElement dom, SnapshotEntry* entry, QString folderId);
    void onResumeConnectionLost();
    // ---- Progress ----
    void onUpdateSyncProgress();
    void onSyncProgress(SyncRequest* request, qlonglong completed, qlonglong total);
    // ---- Drive space ----
    void updateDriveInfo(QString driveId, QString driveName, QString folderPath);
    // Asks the service for the own drive's figures; the answer refreshes the
    // window's usage display.
    void refreshDriveFigures();
    void onDriveInfoUpdated(QString driveName, QString folderPath);
    void onDriveInfoFailed(bool internetConnectionlost, QString driveName, QString folderPath);
    // ---- Cycle ----
    void takeNextSyncFolder();
    void onRemoteFetched(SyncFolder* folder, CloudFolder* cloudfolder, SnapshotEntry* folderEntry);
    void onRemoteFetchComplete(SyncFolder* folder);
    void onRemoteFetchFailed(SyncFolder* folder, bool internetconnectiondown, bool drivelocked,
                             bool folderDoNotExist, bool authenticationfailure);
    // ---- Dispatch and outcomes ----
    void sendRequest(SyncRequest* request, bool updateCountersNow = true);
    void onDecrementCountersAndDelete(SyncRequest* request);
    void onEntriesLeaving(SyncRequest* request, SnapshotEntry* top);
    void onSyncRequestComplete(SyncRequest* request);
    void onSyncRequestFailed(SyncRequest* request);
    // ---- Live and remote changes ----
    void onLocalFileChange(QString syncFolderPath, LiveSyncMap files);
    void onLocalFolderChange(QString syncFolderPath, LiveSyncMap folders);
    void onRemoteFileChange(QList<CloudFileInfo*> files);
    void onRemoteFolderChange(QList<CloudFolder*> folders);
    // Connected to nothing; kept for the window's wiring.
    void fetchEventLog() {}
    void onEventLogSuccess(QList<SyncEvent*> folders, QList<SyncEvent*> files)
    {
        Q_UNUSED(folders)
        Q_UNUSED(files)
    }
    void onEventLogFailed() {}

private:
    // ---- Helpers of every part (synccontroller.cpp) ----
    void setFolderStatus(SyncFolder* folder, int status);
    void setFolderSyncState(SyncFolder* folder, int state);
    void inactivateFolder(SyncFolder* folder);
    // A followed share that ended (its root gone from the listing or from
    // the change channel): the folder stops, keeps on the disk what the user
    // changed and never sent, and the window is told once
    // (synccontroller_shareend.cpp).
    void endShare(SyncFolder* folder);
    bool shouldAbort(SyncFolder* folder);
    bool pauseRequested();
    // Whether the folder is being listed or has requests in this run.
    bool isActive(SyncFolder* folder);
    SyncFolder* folderByLocalPath(const QString& localPath);
    void resetRunCounters();
    // Runs fn on the controller's own thread: at once when already there,
    // else posted.
    void onOwnThread(std::function<void()> fn);

    // ---- Set-up ----
    void createSetupObjects();
    void createProgressTimer();

    // ---- Runs (synccontroller_runs.cpp) ----
    enum class BulkKind { All, Scheduled, Index };
    bool startBulk(BulkKind kind, const char* logName);
    // Why a folder's run is queued: asked for (the user's sync, the
    // folder's own, the schedule, or a change that may have ended a
    // failure: the start, a returned connection, room on the drive), or a
    // rerun the client wants by itself (a listing asked for again, a sync
    // not completed).
    enum class RunCause { Asked, Rerun };
    // Whether the folder may be queued now (mutex held): not while it is
    // queued or busy, nor for a rerun while it waits for its retry. Every
    // route that queues a folder asks this.
    bool mayQueueLocked(SyncFolder* folder, RunCause cause) const;
    // The folders queued or under way are marked interrupted (mutex held):
    // the run that follows a lost connection or a restart
    // (startIndexFolders) takes them again, live or not.
    void markRunsCutLocked();
    // Queues one folder's run; true when a run was started by it.
    bool queueFolder(SyncFolder* folder, RunCause cause);
    // The folder failed in a way that may pass and its retry is still to
    // come (mutex held).
    bool waitsForRetryLocked(SyncFolder* folder) const { return retryDue.contains(folder); }
    bool waitsForRetry(SyncFolder* folder);
    // Queues one folder (mutex held); the status changes are applied by the
    // caller after the lock is released.
    void queueFolderLocked(SyncFolder* folder, bool atHead, QList<SyncFolder*>* changed);
    // Resets the counters and posts the run when the start queued a folder
    // while the controller was not syncing (mutex held). True when posted.
    bool startRunLocked(bool queuedWhileNotSyncing);
    void applyQueuedStatus(const QList<SyncFolder*>& folders);
    // A folder that failed in a way that may pass is queued again later,
    // each time later than the last.
    void scheduleRetry(SyncFolder* folder, const char* reason);
    // The folder's run stops and the folder waits for its retry.
    void stopUntilRetry(SyncFolder* folder, const char* reason);
    // The folder's run stops and the folder is listed anew: now, or, when it
    // cannot be queued yet (busy, or waiting for its retry), once it is done
    // or at that retry.
    void stopAndListAgain(SyncFolder* folder);
    void forgetRetry(SyncFolder* folder);
    // The request failed in a way that may pass: the same request (its kind
    // and path) is not sent again before the folder's retry, whatever
    // brings it back meanwhile (the disk reporting the folder again).
    void holdUntilRetry(SyncFolder* folder, const SyncRequest* request);
    static QString retryKey(const SyncRequest* request);
    // A folder whose requests met what another device changed meanwhile is
    // listed again once it is done for now (or the run ends).
    void relistWhenDone(SyncFolder* folder);
    // A cloud change that the analyzer cannot take now is seen by a
    // listing once the folder is done for now.
    void relistIfAnalyzerStopped(SyncFolder* folder);
    // One cloud change announced while a level of its folder was listed.
    struct HeldRemoteChange
    {
        QSharedPointer<CloudFileInfo> file;
        QSharedPointer<CloudFolder> folder;
    };
    // Keeps the change for the end of the level in flight; false when none is.
    bool heldWhileListed(SyncFolder* folder, const HeldRemoteChange& change);
    // Applies what was held, once no level of the folder is in flight.
    void applyHeldRemoteChanges(SyncFolder* folder);
    void dropHeldRemoteChanges(SyncFolder* folder);
    // The sync folders a change inside the cloud folder folderId goes to:
    // those that know it, and those that hold its announcement as a new
    // folder while its parent is listed (the change waits behind it).
    QList<SyncFolder*> foldersForRemoteChange(const QString& folderId, const QString& rootId);
    // The change channel's action of a folder made in the cloud.
    static bool isFolderAddition(const QString& action);
    // Whether a download of this device fetches that version into the entry.
    bool downloadsVersion(const SnapshotEntry* entry, const QString& md5) const;
    // A listing asked for again (listAgainNowOrWhenDone) starts no sooner
    // than RelistGapMs after the last one of the folder: a folder the other
    // device keeps writing to is listed at most once in that time for it.
    bool relistingWaits(SyncFolder* folder, const char* who);
    // Another device stored a version (announced) under the name of the
    // entry: an upload of this device still on its way there would replace
    // it, so it stops and both versions are kept.
    void stepAsideUploadsTo(SnapshotEntry* named, const CloudFileInfo* announced);
    // The cloud removed the document: this folder's download of it that
    // waits in the queue goes (its entry given back); whether one did.
    bool dropQueuedDownload(SyncFolder* folder, const QString& documentId);
    // A folder this device made in the cloud: its content on the disk is
    // looked at, to go up.
    void analyzeMadeFolder(SyncFolder* folder, SyncRequest* made);
    // Upload-only folders' creations refused once because the name was
    // taken ("local path|relative path"), whose rows were kept for a
    // rename back.
    QSet<QString> folderExistsKept;
    // Another device's change of the item was made before this device's
    // rename of it (not announced back yet): the name it carries is older
    // than the rename, not a rename of its own.
    bool namedBeforeOwnRename(SyncFolder* folder, const QString& cloudId);
    // This device's own change of a cloud item came back on the channel.
    void noteOwnAnnouncement(const QString& cloudId, const QString& name);
    void relistAfterNotFound(SyncFolder* folder);
    // A download's folder the client may not write into: named once, and
    // the sync folder listed again as soon as the folder can be written
    // (synccontroller_writable.cpp).
    void waitUntilWritable(SyncFolder* folder, const QString& folderPath);
    void checkUnwritableFolders();
    void relistIfAsked(SyncFolder* folder);
    // Queues the folder's listing now, or, while its requests run (when a
    // folder is not queued), once it is done for now: never dropped.
    void listAgainNowOrWhenDone(SyncFolder* folder, const char* who);
    void listForDocumentWithoutEntry(SyncFolder* folder);
    // A live removal in an upload-only folder is put back by a run of the
    // folder, asked for here; false (nothing asked) in any other mode.
    bool putBackByRun(SyncFolder* folder, const char* who);
    // The change channel was broken and listens again: what it missed is
    // found by listing every live folder (a busy one once it is done).
    void onChangeChannelReopened();
    bool isListedFolder(SyncFolder* folder);

    // ---- Stop ----
    void abortAndDelete(QList<SyncRequest*>& list);
    // The stop's work: every request aborted and freed, every folder's run
    // ended; what it writes to the database is the caller's to commit.
    void abandonAll(bool logout, bool skipInactivate);
    void removeFolderRequests(SyncFolder* folder, QList<SyncRequest*>& list);
    void requestCloudFolderDeletion(SyncFolder* folder);

    // ---- Drive space ----
    // Ends the outstanding question; false when none was outstanding (an
    // answer nobody waits for is ignored).
    bool endDriveQuestion();

    // ---- Cycle (synccontroller_cycle.cpp) ----
    void fetchNextRemote(SyncFolder* folder);
    void analyze(SyncFolder* folder, CloudFolder* cloudfolder, SnapshotEntry* entry);
    SyncFolder* checkFolderState(SyncFolder* folder, SnapshotEntry* entry);
    void onFolderDoneForNow(SyncFolder* folder);
    void keepQueuedListing(SyncFolder* folder);
    void noMoreOnQueue();
    // The snapshot is emptied in memory and in the database, so that no
    // level read back later brings an old entry back as a local removal.
    void resetSnapshot(SyncFolder* folder);

    // ---- Dispatch (synccontroller_dispatch.cpp) ----
    void sendNextRequest(SyncFolder* folder, SnapshotEntry* entry);
    // Starts one request; false when none is running afterwards (deferred,
    // failed at once, held by a pause).
    bool startRequest(SyncRequest* request, bool updateCountersNow);
    void connectRequest(SyncRequest* request);
    void disconnectRequest(SyncRequest* request);
    void incrementRequestCounters(SyncFolder* folder, SyncRequest* request);
    void decrementRequestCounters(SyncFolder* folder, SyncRequest* request);
    void recomputeCompleted(SyncFolder* folder);
    void resumeDeferredRequests();
    // The first request of the first non-empty queue, or null.
    SyncRequest* nextQueuedRequest();
    // Whether request may start now. Requests run one at a time, except
    // that downloads whose bytes are in and that only wait for their flush
    // (settling) do not hold the next download back: flushes in flight
    // together share the disk's journal commits; and small downloads
    // without a follow-up transfer a few at once. A request that waits for
    // the service's answer holds nothing back but requests for its own
    // item (or one inside it, or a folder holding it): one answer that
    // never comes must not hold every other file, folder and cloud change
    // until it is given up. Anything else waits until every running
    // request is done; null asks whether none runs.
    bool mayStartBeside(const SyncRequest* request) const;
    // The cloud folder a request changes (the level that lists its item),
    // empty for one that changes nothing there.
    static QString cloudLevelOf(const SyncRequest* request);
    bool ownChangeUnderWay(SyncFolder* folder, const QString& levelId) const;
    // A request that would change a level whose listing is on its way waits
    // for that listing's analysis: the listing may be older than it.
    bool waitsForListing(const SyncRequest* request) const;
    void resumeAfterListing();
    // A running download became settling, or a request began to wait for
    // the service's answer: the next request may start.
    void onSyncRequestSettling(SyncRequest* request);

    // ---- Outcomes ----
    void completeChecksum(SyncFolder* folder, SnapshotEntry* entry);
    // Ends a request that did not run through; counted, it is a failure of
    // its folder.
    void cleanUpFailed(SyncFolder* folder, SyncRequest* request, bool folderStopped,
                       bool counted = true);
    // A request overtaken by a newer state of what it carried (the disk's
    // newer content or folder, the cloud's newer version): ended, not
    // failed, and its folder listed again once its requests are done.
    void onSyncRequestOvertaken(SyncFolder* folder, SyncRequest* request);
    // A download that came with other bytes than its version's: true when
    // the cloud holds a newer one, false when the same version came wrong
    // before (a transfer that spoils it fails, and waits for the retry).
    bool cloudVersionMoved(SyncFolder* folder, const SyncRequest* request);

    // ---- The root (synccontroller_root.cpp) ----
    // Whether a change (a live report, a request about to start) may touch
    // the folder: its root is the paired directory, or is missing (which the
    // run and the watcher's report of the root handle). A moved root is
    // taken up by a run of its own; any other root holds the folder.
    bool rootTakesChange(SyncFolder* folder);
    // Stops the folder's work, tells the window and looks again later.
    void holdForRoot(SyncFolder* folder, FolderRoot::Verdict verdict);
    void noteRootProblem(SyncFolder* folder, const QString& problem);

    // ---- Live ----
    bool analyzeLocalHotsync(SyncFolder* folder, SnapshotEntry* entry);
    void dropLookupIndexesBetweenRuns(SyncFolder* folder);
    bool qualifiesForLive(SyncFolder* folder);

    // ---- Remote ----
    void renameLive(SyncFolder* folder, SnapshotEntry* parent, SnapshotEntry* entry,
                    const CloudFileInfo* file);
    SnapshotEntry* parentEntryFor(SyncFolder* folder, const QString& folderId);
    bool acceptsRemoteChange(SyncFolder* folder, bool favoriteChange);
    // A change for one folder; file events to resolve are noted in toResolve.
    void applyRemoteFileChange(SyncFolder* folder, const QSharedPointer<CloudFileInfo>& file,
                               CloudDrive* home, QList<SyncFolder*>* toResolve);
    void applyRemoteFolderChange(SyncFolder* folder, const QSharedPointer<CloudFolder>& change);
    void resolveRemoteEvents(const QList<SyncFolder*>& toResolve);
    void remoteRootChanged(SyncFolder* folder, CloudFolder* change);

    bool uploadsDeferred = false;
    QTimer* progressTimer = nullptr;
    qint64 elapsedSeconds = 0;
    // Bytes per second of the last seconds; -1 before anything moved.
    qint64 syncSpeed = -1;
    qint64 totalSyncSize = 0;
    qint64 totalRemaining = 0;
    qint64 totalFiles = 0;
    qint64 totalCompleted = 0;
    // Requests of the run counted in and those ended (done or failed): the
    // time left weighs items as well as bytes.
    qint64 runItems = 0;
    qint64 runItemsDone = 0;
    TimeLeftEstimate timeLeft;
    qint64 plannedRequests = 0;
    QString deleteFolderId;
    QList<SyncFolder*> syncQueue;
    QList<SyncFolder*> activeFolders;
    QList<SyncRequest*> folderOperationRequests;
    QList<SyncRequest*> smallFileRequests;
    QList<SyncRequest*> fileRequests;
    QList<SyncRequest*> runningRequests;
    QList<SyncRequest*> deferredRequests;
    QPointer<QuorvelRequest> driveInfoRequest;
    // The last question for the drive's figures, asked again later when it
    // failed while requests wait for room.
    QStringList driveQuestion;
    FolderModelSync* folderModel;
    QuorvelUnthreaded* apiClient = nullptr;
    SyncAnalyzer* analyzer = nullptr;
    SyncRemoteManager* remoteManager = nullptr;
    User* user;
    RemoteWatcher* remoteWatcher = nullptr;
    bool pausing = false;
    bool stopping = false;
    int syncState = Stopped;
    qint64 replaceEntryCounter = 0;
    QString deviceFolderId;
    QMutex mutex;

    // The placeholder entry of the parent listing that a cloud folder
    // deletion waits for; the answer is recognised by it.
    std::unique_ptr<SnapshotEntry> deleteListingEntry;
    // Back-off of folders that failed in a way that may pass, by folder.
    QHash<SyncFolder*, int> retryDelays;
    // The retry each waiting folder is timed for (by the mutex): a retry
    // timed before a later failure or a run that ended well finds another
    // number, or none, and lists nothing.
    QHash<SyncFolder*, quint64> retryDue;
    // Folders whose retry was timed since their last run was queued (by the
    // mutex): a further failure before that run belongs to the same moment
    // (a chain's requests failing one after the other, live requests meeting
    // the same cause) and keeps the retry as timed.
    QSet<SyncFolder*> failedSinceLastRun;
    quint64 retriesTimed = 0;
    QHash<SyncFolder*, QSet<QString>> heldUntilRetry;
    QHash<SyncFolder*, int> parentIdRetries;
    QHash<SyncFolder*, int> notFoundRelists;
    QSet<SyncFolder*> notFoundRelistPending;
    // By folder and path, the version a download came wrong for, until a
    // download of that path comes right.
    QHash<SyncFolder*, QHash<QString, QString>> wrongVersions;
    // Folders on the disk that downloads could not write into, by sync
    // folder, and the timer that looks whether they can be written now.
    QHash<SyncFolder*, QSet<QString>> unwritableFolders;
    QTimer* writableCheck = nullptr;
    // Looks every few seconds whether a held folder's root leads to its
    // directory again (synccontroller_root.cpp): the folder then syncs at
    // once, and the window's notice goes with the hold, not with a retry
    // that may be half an hour away.
    QTimer* heldRootCheck = nullptr;
    void checkHeldRoots();
    QSet<SyncFolder*> relistFolders;
    QHash<SyncFolder*, QList<HeldRemoteChange>> heldRemoteChanges;
    // When each folder was last queued by listAgainNowOrWhenDone, and the
    // folders whose next such listing waits on a timer.
    QHash<SyncFolder*, QElapsedTimer> lastRelisting;
    QSet<SyncFolder*> relistingTimed;
    // Guards against a second dispatch loop while one runs further up the
    // stack (an outcome slot called from inside execute()).
    bool dispatching = false;
    // The dispatch stopped at a request that waits for a listing.
    bool heldForListing = false;
    bool notCompletedTimerArmed = false;
};

#endif // SYNCCONTROLLER_H
