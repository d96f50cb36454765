#ifndef SYNCMODELDROP_H
#define SYNCMODELDROP_H

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include "engine/controllers/listingpages.h"
#include "engine/drop/analyzefolderdb.h"
#include "engine/drop/filedb.h"
#include "engine/drop/renamerequest.h"
#include "engine/drop/uploadrequest.h"
#include "foundation/utils/utility.h"
#include "foundation/utils/timeleftestimate.h"

class CloudDrive;
class CloudFolder;
class CloudPath;
class CreatePathRequest;
class QTimer;
class QuorvelRequest;
class QuorvelUnthreaded;
class ResolvePathRequest;
class Snapshot;
class SnapshotEntry;
class SyncFolder;
class SyncPlanItem;
class User;

// Uploads local files and folders that have no cloud copy yet into one cloud
// target folder ("vmos://Documents/Dropped Files" unless its owner names
// another), outside the sync engine. Its user, the share dialog, waits for
// folderCreated or fileUploaded to learn the new cloud id, and for
// synchronized() (or uploadFailed) to know the drop has ended.
//
// A run: startDrop registers the dropped paths and queues their listings on
// the listing worker; the target is resolved and listed, page by page; then
// folder by folder, plan item by plan item, one request at a time, folders
// are created and files uploaded. A name the target already holds is
// uploaded under SyncFolder::availableName. A lost connection keeps the run
// and resumes it later; a drive that is full, write-locked, too small or
// unknown, or a dropped folder that cannot be created, ends the run with a
// failure record, uploadFailed and synchronized().
//
// Lives on the thread that creates it (the GUI thread).
class SyncModelDrop : public QObject
{
    Q_OBJECT

public:
    static QString defaultTarget() { return QStringLiteral("vmos://Documents/Dropped Files"); }
    // Target listings are read in pages of this many entries.
    static const int listingPage = 1000;

    SyncModelDrop(User* user, QuorvelUnthreaded* client, const QString& target,
                  QObject* parent = nullptr);
    ~SyncModelDrop() override;

    bool startDrop(QStringList paths, QString subFolder);
    void abortDrop();
    bool pauseSynchronization();
    QString progressText(bool uploadsOnly);
    QString currentFilePath() const;
    int totalUploadCount() const;
    int pendingUploadCount() const;
    void resetTimeCounters();
    int runState() const { return runState_; }

    // Seconds still to go at the pace so far: -1 while nothing is done yet.
    static qint64 remainingSeconds(qint64 elapsedSeconds, qint64 totalSize, qint64 totalCompleted);
    // The current file's bytes as a progress report gives them: a count
    // past the total starts over.
    static qint64 currentFileCompleted(qint64 completed, qint64 total);

    // Waits of the retries (defaults 15000, 10000 and 5000 ms); tests shorten them.
    void setRetryIntervals(int resumeMsecs, int resolveMsecs, int checkMsecs);

    QString targetPath() const { return targetPath_; }
    SyncFolder* dropFolder() const { return dropFolder_; }
    SyncFolder* currentFolder() const { return currentFolder_; }
    const QList<SyncFolder*>& folderQueue() const { return folderQueue_; }
    qint64 totalSize() const { return totalSize_; }
    qint64 totalCompleted() const { return totalCompleted_; }
    qint64 elapsedSeconds() const { return elapsedSeconds_; }
    qint64 speed() const { return speed_; }

signals:
    void folderCreated(QString folderName, QString folderId);
    void fileUploaded(QString filePath, QString uploadName, QString folderId, QString documentId);
    void snapshotError(SyncFolder*, bool);
    void uploadFailed(QString path);
    void timeElapsed(qlonglong, qlonglong);
    void isChecking();
    void categorySizeChanged(Utility::FileCategory category, qlonglong size);
    void localFilesDetected(qlonglong files, qlonglong size);
    void syncProgress(qlonglong totalSyncSize, qlonglong totalCompleted, qlonglong currentFileTotal,
                      qlonglong currentFileCompleted, qlonglong syncSpeed, bool drop);
    void failedUploads(QString folderPath, QString description);
    void fileSizeToBig(CloudDrive*, QString, qlonglong);
    void driveWillBeFull(CloudDrive*, SyncFolder*, qlonglong freeSpace, qlonglong requiredSpace);
    void driveNotFound(SyncFolder*);
    void driveIsFull(CloudDrive*, SyncFolder*);
    void driveIsWriteLocked(CloudDrive*, SyncFolder*);
    void localFolderNotFound(QString path);
    void onupdateSpaceLeftProgress();
    void wasStarted();
    void connectionLost();
    // The listing of the target failed for another reason than a lost
    // connection; the drop ends.
    void serviceNotResponding();
    void synchronized();
    void dropLoadProgress(QString, int);

public slots:
    void onDriveInfoUpdated();
    bool resumeSynchronization();
    void onRenamedDropSuccess(RenameRequest* req);
    void onRenameFailed(RenameRequest* req, RenameRequest::errorCode error);
    void onPathCreatedDropSuccess(CreatePathRequest* req);
    void onPathCreatedDropFail(CreatePathRequest* req, bool internetConnectionLost, bool other);
    void checkNextDropSyncFolder();
    void onPathResolved(CloudPath* path);
    void onFolderList(QDomElement page, SnapshotEntry* tag, int totalResult, int startIndex,
                      int itemsPerPage, QString folderId);
    void onFolderListFailed(bool internetConnectionLost, bool, bool);
    void onDropLoaded(SyncFolder* folder);
    void onFailedRequest(bool internetConnectionLost, bool driveNotFound);
    void onDropLoadFilesProgress(QString path, int count);
    void onUploadProgress(UploadRequest* rq, qlonglong completed, qlonglong total);
    void onUploadDropFinished(UploadRequest* rq, qlonglong sizeDiff);
    void onUploadFailed(UploadRequest* rq, UploadRequest::errorCode error);

protected slots:
    void syncFinished();
    void syncCancelled();
    void RestartSync();
    void startSyncProcess();
    void onElapsedTimeCounter();

private slots:
    void doPathResolve();

private:
    void setFolderState(SyncFolder* f, int state);
    SyncFolder* addDropSyncFolder(const QString& localPath, const QString& cloudPath);
    bool beginDrop();
    void stopDrop();
    void finishDrop();
    void startElapsedTimer();
    void stopElapsedTimer();
    SnapshotEntry* findClashEntry(SyncFolder* folder, SyncPlanItem* item);
    bool removeFromQueue(SyncFolder* folder);
    qint64 remainingPlanBytes() const;
    void onConnectionLost();
    void resumeAfterLoss();

    // The run's timers: a wait that outlives its run does nothing.
    void later(int msecs, void (SyncModelDrop::*step)());
    void maybeStartUploads();
    void requestListingPage(int offset);
    void stopListening();
    void listingDone();
    bool recordListing(CloudFolder* folder);
    QString resolvedTargetPath() const;
    void releaseFolder(SyncFolder* folder);
    void releaseResolveRequest();
    void reportFolderFailures(SyncFolder* folder);
    void failDrop(const QString& path, int reason);
    void recordSkipped(const QString& path, int reason);
    bool checkDrive(CloudDrive* drive, SyncPlanItem* item);
    void startUpload(SyncPlanItem* item);
    void startFolderCreation(SyncPlanItem* item);
    void startRename(SyncPlanItem* item, bool folder);
    void itemDone();
    template <typename Request> void release(Request*& request);

    QStringList pendingPaths;
    bool remoteListed = false;
    bool localListed = false;
    bool listingRequested = false;
    QString currentItemPath;
    int currentItemType = -1;
    int itemsStarted = 0;
    QMutex mutex;
    ResolvePathRequest* resolveRequest = nullptr;
    int traversedCount = 0;
    QString droppedFolderName;
    QString targetPath_;
    QString subFolder;
    QString clashName;
    QTimer* elapsedTimer = nullptr;
    qint64 totalSize_ = 0;
    qint64 totalCompleted_ = 0;
    qint64 elapsedSeconds_ = 0;
    TimeLeftEstimate timeLeft_;
    qint64 speed_ = 0;
    QList<SyncFolder*> folderQueue_;
    int runState_ = 1;
    int resumeState = 0;
    SyncFolder* dropFolder_ = nullptr;
    SyncPlanItem* currentItem = nullptr;
    SyncFolder* currentFolder_ = nullptr;
    UploadRequest* uploadRequest = nullptr;
    CreatePathRequest* pathRequest = nullptr;
    RenameRequest* renameRequest = nullptr;
    User* user = nullptr;
    FileDB fileDb;
    AnalyzeFolderDB analyzeDb;
    QuorvelUnthreaded* client = nullptr;

    // Beyond the record of a run.
    quint64 runId = 0;
    bool startedThisRun = false;
    // Dropped folders the model made and still owns; a listing report for
    // anything else (a folder released meanwhile) is ignored.
    QSet<SyncFolder*> ownFolders;
    // Single files dropped while the drop folder is still being listed: the
    // worker owns its plan until then.
    QStringList waitingSingleFiles;
    // Entries of the sub-folders created in this run.
    Snapshot* creationTree = nullptr;
    // The name each dropped folder goes into the target under, once decided.
    QHash<SyncFolder*, QString> decidedNames;
    QString listingFolderId;
    // The target's documents, page by page, under the one rule every
    // listing pages by: a listing that shifted starts again, and one not
    // known whole never tells a name is free.
    ListingPages listingPages;
    QList<QDomElement> listedDocuments;
    // Marks the target's listing among the client's broadcast answers.
    SnapshotEntry* listingTag = nullptr;
    QPointer<QuorvelRequest> listingRequest;
    // Uploads retried once already in this run, by folder and path.
    QSet<QString> retriedUploads;
    bool resumePending = false;
    int resolveFailures = 0;
    static const int maxResolveFailures = 5;
    int resumeMsecs = 15000;
    int resolveMsecs = 10000;
    int checkMsecs = 5000;
};

#endif // SYNCMODELDROP_H
