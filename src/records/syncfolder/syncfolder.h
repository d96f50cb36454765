#ifndef SYNCFOLDER_H
#define SYNCFOLDER_H

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QPixmap>
#include <QSet>

#include <initializer_list>

#include "records/syncfolder/folderroot.h"
#include "records/syncfolder/runvalue.h"
#include "records/syncfolder/syncplanconflict.h"
#include "records/syncfolder/syncplanfailure.h"
#include "records/syncfolder/syncplanitem.h"
#include "records/syncfolder/diskonlyfiles.h"
#include "records/syncfolder/unannouncedrenames.h"
#include "records/syncfolder/unreadablepaths.h"
#include "foundation/utils/livesyncmap.h"
#include "foundation/utils/utility.h"

class CloudDrive;
class QPainter;
class QPixmap;
class CloudFolder;
class FileWatcher;
class QDomElement;
class QXmlStreamWriter;
class Snapshot;
class SnapshotEntry;
class SyncEventList;

// One pairing of a local folder with a folder in the cloud: its settings,
// the snapshot of its last synchronised state and its counters.
//
// Folder types: 0 an ordinary folder, 1 the default folder, 2 a followed
// share, 3 a share offered to the user and not followed yet. Type 3 lives in
// memory only: it is never written to the database (whose folder_type column
// admits 0 to 2), and a type-3 folder never calls the facade at all.
//
// Threads: the folder lives on the sync thread; GUI code reads its getters
// and calls its plain setters without a lock. The run state (status, sync
// state, flags of the run, counters) is held in atomic values, so the main
// window may read it while the sync thread writes it; the last sync time has
// a lock of its own. The folder mutex guards favoriteType(), the cache reset
// (only while it swaps the snapshot) and the card painting. The plan has its
// own lock, taken by every plan operation. The database writes of the update
// family run on the caller's own connection (see sqManager).
class SyncFolder : public QObject
{
    Q_OBJECT

public:
    enum FolderMode { UploadMode = 0, DownloadMode = 1, BidirectionalMode = 2 };
    enum FavoriteType { ReadFavorite = 0, CreateFavorite = 1, UpdateFavorite = 2 };

    SyncFolder(const QString& localPath, const QString& cloudPath, QObject* parent = nullptr);
    // A followed share.
    SyncFolder(const QString& localPath, const QString& cloudPath, const QString& favoriteId,
               FavoriteType favoriteType, QObject* parent = nullptr);
    // A share offered to the user (type 3), or type 2 when the database
    // already holds a folder for it.
    explicit SyncFolder(const Utility::Favorite& favorite, QObject* parent = nullptr);
    // The copy that the settings dialog edits, and the base of following an
    // offered share.
    explicit SyncFolder(SyncFolder* other);
    ~SyncFolder() override;

    // ---- Settings ----
    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    const QString& localPath() const { return m_localPath; }
    void setLocalPath(const QString& path);
    const QString& cloudPath() const { return m_cloudPath; }
    void setCloudPath(const QString& path);
    void setCloudFolderName(const QString& name);
    // The name a folder pairing cloudPath is given, which also names its
    // marker files (".qvfid_" + name): the cloud path's last part. A local
    // folder is asked for a sync folder's marker under this name only, never
    // under its own (numbered) name.
    static QString nameOfCloudPath(const QString& cloudPath);

    Snapshot* snapshot() const { return m_snapshot; }
    Snapshot* localSnapshot() const { return m_localSnapshot; }
    Snapshot* remoteSnapshot() const { return m_remoteSnapshot; }
    SnapshotEntry* findEntry(const QString& relativePath) const;

    SnapshotEntry* addFilePath(const QString& relativePath, qint64 size, const QDateTime& modified);
    SnapshotEntry* addFolderPath(const QString& relativePath);
    bool removeByPath(const QString& relativePath);

    int syncState() const { return m_syncState; }
    void setSyncState(int state) { m_syncState = state; }

    bool hasSynchronized() const { return m_hasSynchronized; }
    void setHasSynchronized(bool flag);
    QDateTime lastSync() const;
    void setLastSync(const QDateTime& time);
    QString lastSyncString() const;

    int folderMode() const { return m_folderMode; }
    bool setFolderMode(int mode);
    int folderSyncMode() const { return m_syncMethod; }
    bool setFolderSyncMode(int method);
    int folderType() const { return m_folderType; }
    bool setFolderType(int type);
    bool isQuorvelFolder() const { return m_folderType == 1; }
    bool isFavorite() const { return m_folderType == 2; }

    bool uploadMode() const { return m_upload; }
    bool downloadMode() const { return m_download; }
    bool removeMode() const { return m_remove; }
    bool isLiveSync() const { return m_hotsync; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool flag) { m_editable = flag; }
    bool overwrite() const { return m_overwrite; }
    void setOverwrite(bool flag) { m_overwrite = flag; }
    bool backup() const { return m_backup; }
    void setBackup(bool flag) { m_backup = flag; }
    bool ignore() const { return m_ignore; }
    void setIgnore(bool flag) { m_ignore = flag; }
    bool resetCacheRequested() const { return m_resetCache; }

    int favoriteType() const;
    void setFavoriteType(int level);
    const QString& favoriteId() const { return m_favoriteId; }
    void setFavoriteId(const QString& id) { m_favoriteId = id; }
    const QString& webShareId() const { return m_webShareId; }
    void setWebShareId(const QString& id) { m_webShareId = id; }
    const QString& webShareName() const { return m_webShareName; }
    void setWebShareName(const QString& name) { m_webShareName = name; }
    const QString& sharingUsername() const { return m_sharingUsername; }
    void setSharingUsername(const QString& name) { m_sharingUsername = name; }
    const Utility::Favorite& favorite() const { return m_favorite; }

    bool isInactivated() const { return m_inactivated; }
    void setInactivated(bool flag);
    bool isSuggested() const { return m_suggested; }
    void setSuggested(bool flag);
    bool isConfirmed() const { return m_confirmed; }
    void setConfirmed(bool flag) { m_confirmed = flag; }
    const QString& configSource() const { return m_configSource; }
    void setConfigSource(const QString& source) { m_configSource = source; }
    bool isEncrypted() const { return m_encrypted; }
    void setEncrypted(bool flag) { m_encrypted = flag; }
    bool isCompressed() const { return m_compressed; }
    void setCompressed(bool flag) { m_compressed = flag; }
    bool deleteCloudFolder() const { return m_deleteCloudFolder; }
    void setDeleteCloudFolder(bool flag) { m_deleteCloudFolder = flag; }
    bool wasInterrupted() const { return m_interrupted; }
    void setInterrupted(bool flag) { m_interrupted = flag; }
    bool syncNotCompleted() const { return m_syncNotCompleted; }
    void setSyncNotCompleted(bool flag) { m_syncNotCompleted = flag; }

    int id() const { return m_rowId; }
    // The folder's row; a root identity already known goes with the folder
    // to a row made anew (syncfolder_root.cpp).
    void setId(int id);

    // Sort order of every list of folders; a strict weak order.
    bool lessThan(const SyncFolder* other) const;
    // One of the fixed cloud folders that phones and tablets upload to.
    bool isCameraFolder() const;

    // ---- Run state (syncfolder_runstate.cpp) ----
    // Activity: 0 idle, 1 queued, 2 pass begun, 3 transferring, 4 done for
    // now, 5 being removed, 6 aborting.
    int status() const { return m_status; }
    void setStatus(int status);
    bool isBusy() const { return m_status >= 1 && m_status <= 3; }
    bool isIdle() const { return m_status == 0 || m_status == 4; }
    int hotsyncPending() const { return m_hotsyncPending; }
    void setHotsyncPending(int pending);
    int busyAngle() const { return m_busyAngle; }
    int busyDots() const { return m_busyDots; }
    void advanceBusyAnimation();

    bool remoteFetchComplete() const { return m_remoteFetchComplete; }
    void setRemoteFetchComplete();
    // The snapshot entry that stands for a listed folder of the cloud tree
    // rooted at this folder's own cloud folder; null when there is none.
    SnapshotEntry* entryForCloudFolder(CloudFolder* folder) const;
    // The folder entry that knows a listed cloud folder by its id, found
    // level by level from the root: a folder another device renamed keeps
    // its id, not its name. Null when no entry knows it.
    SnapshotEntry* entryForCloudFolderId(CloudFolder* folder) const;

    // The events of the current pass, made on first use; owned by the folder.
    SyncEventList* remoteEvents();
    SyncEventList* localEvents();

    void incrementRequestCounters();
    void decrementRequestCounters(bool dropped);
    int activeRequests() const { return m_activeRequests; }
    int totalRequests() const { return m_totalRequests; }
    void incrementFolderRequests() { ++m_activeFolderRequests; }
    void decrementFolderRequests() { --m_activeFolderRequests; }
    int activeFolderRequests() const { return m_activeFolderRequests; }
    void addRequestBytes(qint64 bytes);
    void subtractRequestBytes(qint64 bytes, bool alsoTotal);
    qint64 queuedBytes() const { return m_queuedBytes; }
    qint64 totalBytes() const { return m_totalBytes; }
    void setRemainingBytes(qint64 bytes) { m_remainingBytes = bytes; }
    qint64 remainingBytes() const { return m_remainingBytes; }
    void incrementHotsyncAnalyses() { ++m_liveAnalyses; }
    void decrementHotsyncAnalyses() { --m_liveAnalyses; }
    int hotsyncAnalyses() const { return m_liveAnalyses; }
    void incrementAnalyzedFolders() { ++m_analysedFolders; }
    qint64 analyzedFolders() const { return m_analysedFolders; }
    void addFailedRequest() { ++m_failedRequests; }
    int failedRequests() const { return m_failedRequests; }

    // ---- Live-sync watcher (syncfolder_watch.cpp) ----
    void setupFileWatcher();
    void removeFileWatcher();
    bool pauseFileWatcher();
    bool resumeFileWatcher();
    void watchPath(const QString& path, bool recursive);
    void unwatchPath(const QString& path, bool isFile, bool recursive);
    // A folder of a live folder (its local path) whose changes nobody
    // reports: not watched, nor rescanned. False without a watcher.
    bool isOutOfSight(const QString& path) const;
    void notifyDirectoryChanged(const QString& path);
    // A look at a folder (its local path) that passed over an item busy
    // with a request: what the disk did to that item meanwhile was not
    // seen, so the folder is reported changed again once the folder's
    // requests are done (lookAgainNow).
    void lookAgainWhenDone(const QString& path);
    void lookAgainNow();
    // Rebuilds the snapshot from nothing when the reset-cache flag is raised.
    void ResetCache();
    void printWatchedDirectories() const;
    FileWatcher* fileWatcher() const { return m_fileWatcher; }
    // The system refused to watch part of the folder; those parts are found
    // by a periodic rescan instead. For the main window to show.
    bool isWatchLimitReached() const { return m_watchLimitReached; }
    // A line for the main window while that is so; empty otherwise.
    QString watchLimitText() const;

    // ---- The root: still the directory that was paired (syncfolder_root.cpp) ----
    // Looks at the root (FolderRoot::look) against the identity recorded
    // for the folder's local path. A root mounted again is recorded at any
    // look; at a run's start (adopt set) a root seen for the first time
    // (only a folder never synced has a first sight) or moved by the user
    // is recorded, and the root's marker written; elsewhere only the
    // recorded identity counts, and a moved root is not usable until a run
    // has taken it up (rootIsPaired).
    FolderRoot::Verdict checkRoot(bool adopt);
    // No run of the folder ever ended and nothing of a sync is stored for
    // it: the first run merges both sides and reads no stored rows.
    bool neverSynced() const;
    bool rootIsPaired()
    {
        const FolderRoot::Verdict verdict = checkRoot(false);
        return verdict == FolderRoot::Paired || verdict == FolderRoot::FirstSeen
               || verdict == FolderRoot::Remounted;
    }
    // Records the directory now at the root: the client has just made it,
    // or the user has just chosen it as the folder's local folder.
    void adoptRoot();
    // Writes the root's marker (the folder's cloud id) when the root is the
    // recorded directory and the id is known: the witness of a later move.
    // A directory merely found at the root is never written into.
    void markRoot();
    // Why the root was last refused; empty while it is usable. Kept so that
    // the user is told once per problem, not at every look.
    QString rootProblem() const;
    void setRootProblem(const QString& problem);

    // ---- Why a listed folder is not synced (syncfolder_standing.cpp): held
    // for its root, its followed share ended, or a folder in it cannot be
    // written into. The sync thread sets each cause; every place of the
    // window that shows a state reads the one standing, so that no place
    // counts such a folder as synced while another names its problem. ----
    enum Standing { Synced = 0, Held, ShareEnded, NotWritable };
    // The first cause by the order above: a held folder is not written
    // into at all, so its unwritable folder says nothing more.
    Standing standing() const;
    // The followed share ended (its owner removed it, or the service no
    // longer has the follow); unsent: the files the user changed that never
    // went up, relative to the folder, which keeps them on the disk.
    void setShareEnded(const QStringList& unsent);
    bool shareEnded() const;
    QStringList unsentChanges() const;
    // The first folder inside that a download could not write into; empty
    // once every such folder takes files again.
    void setUnwritablePath(const QString& path);
    QString unwritablePath() const;
    // What inside the folder could not be read at the last look (each named
    // to the user once); kept across runs, for the life of the process.
    UnreadablePaths& unreadable() { return m_unreadable; }
    // This device's cloud renames not announced back yet (sync thread only).
    UnannouncedRenames& unannouncedRenames() { return m_unannouncedRenames; }
    // The files only the disk has that a download-only folder looked at
    // (sync thread only), for the life of the process.
    DiskOnlyFiles& diskOnlyFiles() { return m_diskOnlyFiles; }

    // ---- Card: what the 100 x 100 tile that shows the folder in the grids
    // and the settings dialog reads (syncfolder_card.cpp); the views paint
    // it and hit-test its buttons (FolderCard). ----
    enum ClickCode {
        ClickShare = 0,
        ClickOpen = 1,
        ClickSync = 2,
        ClickInactivate = 3,
        ClickSettings = 4,
        ClickActivate = 5,
        ClickSyncFavorite = 6
    };
    static QSize cardSize();
    QString displayCloudPath() const;
    QPixmap folderIcon() const;
    // The card's texts as painted now: status, percentage, request count
    // (each "" when not shown).
    QStringList cardTexts() const;
    // What a card shows, copied from the folder under its mutex, so that a
    // paint or a click sees one consistent state while the sync thread
    // writes.
    struct CardState {
        QString name;
        QString localPath;
        QString displayPath;
        QPixmap icon;
        int status = 0;
        int syncState = 0;
        int folderType = 0;
        int syncMethod = 0;
        bool inactivated = false;
        bool suggested = false;
        Standing standing = Synced;
        bool syncNotCompleted = false;
        bool remoteFetchComplete = true;
        qint64 fetchedFolders = 0;
        int liveAnalyses = 0;
        int busyAngle = 0;
        int busyDots = 0;
        int activeRequests = 0;
        int totalRequests = 0;
        qint64 totalBytes = 0;
        qint64 remainingBytes = 0;
        QString driveCaption;

        bool busy() const { return status >= 1 && status <= 3; }
        bool dimmed() const { return inactivated || suggested; }
        bool liveSync() const { return syncMethod == 1; }
        // The status, the percentage of the bytes done (only strictly between
        // 0 and 100) and the number of the request running out of all; each
        // "" when not shown.
        QString statusText() const;
        QString percentText() const;
        QString requestText() const;
    };
    CardState cardState() const;

    // ---- Names ----
    static QString conflictName(const QString& path, const QString& user, bool from);
    // A conflict name for the item at a relative path that no item of its
    // directory holds yet, on the disk, in the folder's rows or as the name
    // of a cloud rename of this second (the name tells the time to the
    // second). Later ones are numbered.
    QString freeConflictName(const QString& path, const QString& user, bool from) const;
    // A cloud item of this folder was renamed to relativePath.
    void noteCloudRename(const QString& relativePath);
    QString availableName(const QString& path) const;

    // ---- Failures and counters ----
    // False (and nothing logged) when the path already failed for that
    // reason: an item that fails on every run is one failed item.
    bool addFailure(const QString& path, SyncPlanFailure::Reason reason);
    bool hasFailures() const;
    QStringList failedPaths() const;
    QString failureReport() const;
    void clearFailures(bool removeEntries);
    void resetCounters();

    // ---- Sync plan (syncfolder_plan.cpp). Builders return the new item,
    // owned by the plan, or null when the folder's flags refuse it. ----
    SyncPlanItem* addUpload(const QString& path, qint64 size);
    SyncPlanItem* addDownload(const QString& path, qint64 size);
    SyncPlanItem* addRemoveLocalFile(const QString& path);
    SyncPlanItem* addRemoveRemoteFile(const QString& path);
    SyncPlanItem* addCreateLocalFolder(const QString& path, const QString& folderId, bool head);
    SyncPlanItem* addCreateRemoteFolder(const QString& path, bool head);
    SyncPlanItem* addRemoveLocalFolder(const QString& path);
    SyncPlanItem* addRemoveRemoteFolder(const QString& path);
    SyncPlanItem* addRenameRemoteFolder(const QString& path, bool head);
    SyncPlanItem* addRenameRemoteFile(const QString& path, bool head);
    SyncPlanItem* addRenameLocalFile(const QString& path, bool head);
    SyncPlanItem* addRenameLocalFolder(const QString& path, bool head);
    void addConflict(const QString& path, int conflictCode);
    QList<SyncPlanConflict*> conflicts() const;
    // The head of the plan, handed to the caller, who owns it; null when the
    // plan is empty.
    SyncPlanItem* takeNextItem();
    void prependItem(SyncPlanItem* item);
    void clearItemQueue();
    void dumpItemQueue() const;
    int itemCount() const;
    bool hasItems() const;
    bool containsItem(const QString& path) const;
    bool moveItemToFront(const QString& path);
    void removeDownloads();
    int queuedUploadCount() const;
    int queuedDownloadCount() const;
    int queuedRenameCount() const;
    int queuedRemoveCount() const;
    qint64 planBytes() const;
    qint64 executingItemSize() const { return m_executingItemSize; }
    int executingItemType() const { return m_executingItemType; }

    int renameCount() const { return m_renameCount; }
    void setRenameCount(int count) { m_renameCount = count; }
    int removeCount() const { return m_removeCount; }
    void setRemoveCount(int count) { m_removeCount = count; }
    int uploadCount() const { return m_uploadCount; }
    void setUploadCount(int count) { m_uploadCount = count; }
    int downloadCount() const { return m_downloadCount; }
    void setDownloadCount(int count) { m_downloadCount = count; }
    qint64 uploadBytes() const { return m_uploadBytes; }
    void setUploadBytes(qint64 bytes) { m_uploadBytes = bytes; }
    qint64 downloadBytes() const { return m_downloadBytes; }
    void setDownloadBytes(qint64 bytes) { m_downloadBytes = bytes; }

    // ---- Scan snapshots of the drop model ----
    void abortScans();
    Snapshot* createLocalSnapshot();
    Snapshot* createRemoteSnapshot();

    // ---- The drive, and the cursor that walks the cloud tree while it is
    // listed (syncfolder_remote.cpp) ----
    CloudDrive* cloudDrive() const;
    CloudFolder* currentRemoteFolder() const { return m_currentRemoteFolder; }
    CloudFolder* previousRemoteFolder() const { return m_previousRemoteFolder; }
    void setCurrentRemoteFolder(CloudFolder* folder);
    bool isFetching() const { return m_fetching; }
    qint64 fetchedFolders() const { return m_fetchedFolders; }
    CloudFolder* nextRemoteFolder();
    void resetToPreviousRemoteFolder();
    void clearRemoteFolders();

    // ---- Database (each update writes at once, or inserts the whole folder
    // when no row matched) ----
    void insertIntoDB();
    void updateInDB(const QString& newLocalPath);
    void deleteFromDB();
    void updateName(const QString& name);
    void updateFolderId(const QString& folderId);
    void updateLocalPath(const QString& path);
    void updateCloudPath(const QString& path);
    void updateCreated(const QDateTime& created);
    void updateEncrypted(bool encrypted, bool compressed);
    void updateInactivated(bool inactivated);
    void updateFolderMode(int mode);
    void updateFolderSyncMode(int method);
    void updateFolderType(int type);
    void updateFavoriteId(const QString& favoriteId);
    void updateFavoriteType(int type);
    void updateSharingUsername(const QString& name);
    void updateWebShareId(const QString& webShareId);

    // ---- XML forms (syncfolder_xml.cpp) ----
    // A new folder without parent from a "syncfolder" element of the legacy
    // user file, already stored in the database; withEntries is handed to
    // the snapshot reader. Never fails: missing values take defaults.
    static SyncFolder* fromXml(const QDomElement& element, bool withEntries);
    // The legacy folder element through a stream writer (returns "").
    QString writeXml(QXmlStreamWriter* writer);
    // The legacy folder element as text.
    QString toXml();
    // The self-closing element of this device's configuration document.
    // Every value is escaped for a double-quoted attribute.
    QString toConfigXml() const;

signals:
    void fileChanged(const QString& localPath, const LiveSyncMap& files);
    void directoryChanged(const QString& localPath, const LiveSyncMap& folders);
    // The system refused a watch: part of the folder is rescanned instead.
    void watchLimitReached(const QString& localPath);

public slots:
    void onFileChanged(const LiveSyncMap& files);
    void onDirectoryChanged(const LiveSyncMap& folders);

private slots:
    void onWatchLimitReached();

private:
    void initialise();
    void makeSnapshot();
    // The common start of pause, resume, watch and unwatch; false when the
    // operation must not go on.
    bool applyWatcherRule();
    QString absoluteWatchPath(const QString& path) const;
    bool relayAllowed(const LiveSyncMap& map);
    // Builders' common steps (syncfolder_plan.cpp).
    SyncPlanItem* plan(int type, const QString& path, qint64 size, const QString& folderId, bool head);
    void giveBack(const SyncPlanItem* item);
    int queuedCount(std::initializer_list<int> types) const;

    RunValue<bool> m_syncNotCompleted = false;
    mutable QMutex m_mutex;
    RunValue<int> m_busyAngle = 0;
    FileWatcher* m_fileWatcher = nullptr;
    bool m_resetCache = false;
    QString m_name;
    QString m_localPath;
    QString m_cloudPath;
    Snapshot* m_snapshot = nullptr;
    RunValue<int> m_syncState = 0;
    RunValue<int> m_hotsyncPending = 0;
    Snapshot* m_localSnapshot = nullptr;
    Snapshot* m_remoteSnapshot = nullptr;
    // The names the cloud's items of this folder were renamed to in the
    // current second. A version an upload-only folder steps aside in the
    // cloud is on no disk and in no row: without this, a second conflict of
    // the same file within that second was given the same name, which the
    // service refuses.
    mutable QMutex m_cloudNamesLock;
    mutable qint64 m_cloudNamesSecond = 0;
    mutable QSet<QString> m_cloudNamesThisSecond;
    void forgetCloudNamesOfEarlierSecondsLocked() const;
    QList<SyncPlanConflict*> m_conflicts;
    RunValue<int> m_renameCount = 0;
    RunValue<int> m_removeCount = 0;
    RunValue<int> m_uploadCount = 0;
    RunValue<int> m_downloadCount = 0;
    RunValue<qint64> m_uploadBytes = 0;
    RunValue<qint64> m_downloadBytes = 0;
    // Guards the plan, the conflicts and the failures: the drop model fills
    // a plan on a worker thread while its own thread takes items out.
    mutable QMutex m_planMutex;
    QList<SyncPlanItem*> m_plan;
    QList<SyncPlanFailure*> m_failures;
    RunValue<bool> m_hasSynchronized = false;
    mutable QMutex m_lastSyncMutex;
    QDateTime m_lastSync;
    int m_folderMode = BidirectionalMode;
    int m_syncMethod = 1;
    int m_folderType = 0;
    bool m_upload = true;
    bool m_download = true;
    bool m_remove = true;
    bool m_editable = true;
    bool m_hotsync = true;
    bool m_overwrite = false;
    bool m_backup = true;
    bool m_ignore = false;
    bool m_deleteCloudFolder = false;
    bool m_interrupted = false;
    bool m_encrypted = false;
    bool m_compressed = false;
    QString m_favoriteId;
    QString m_webShareId;
    QString m_webShareName;
    QString m_sharingUsername;
    bool m_favoriteFlag = false;
    int m_favoriteType = ReadFavorite;
    Utility::Favorite m_favorite;
    RunValue<qint64> m_executingItemSize = 0;
    RunValue<int> m_executingItemType = 0;
    bool m_inactivated = true;
    SyncEventList* m_remoteEvents = nullptr;
    SyncEventList* m_localEvents = nullptr;
    CloudFolder* m_currentRemoteFolder = nullptr;
    CloudFolder* m_previousRemoteFolder = nullptr;
    QList<CloudFolder*> m_remoteFetchQueue;
    RunValue<int> m_status = 0;
    RunValue<int> m_liveAnalyses = 0;
    RunValue<int> m_failedRequests = 0;
    RunValue<int> m_busyDots = 0;
    RunValue<int> m_totalRequests = 0;
    RunValue<int> m_activeRequests = 0;
    RunValue<int> m_activeFolderRequests = 0;
    RunValue<qint64> m_queuedBytes = 0;
    RunValue<qint64> m_totalBytes = 0;
    RunValue<qint64> m_remainingBytes = 0;
    RunValue<bool> m_fetching = false;
    RunValue<bool> m_remoteFetchComplete = true;
    RunValue<qint64> m_analysedFolders = 0;
    RunValue<qint64> m_fetchedFolders = 0;
    RunValue<bool> m_watchLimitReached = false;
    QStringList m_lookAgain;
    bool m_suggested = false;
    QString m_configSource;
    bool m_confirmed = false;
    int m_rowId = -1;
    // The recorded identity of the root and the local path it belongs to
    // (read from the database on first use, and again after a path change).
    FolderRoot::Identity m_rootIdentity;
    QString m_rootIdentityPath;
    bool m_rootIdentityRead = false;
    // The causes of the standing, written on the sync thread and read on
    // the window's.
    mutable QMutex m_standingMutex;
    QString m_rootProblem;
    bool m_shareEnded = false;
    QStringList m_unsentChanges;
    QString m_unwritablePath;
    UnreadablePaths m_unreadable;
    UnannouncedRenames m_unannouncedRenames;
    DiskOnlyFiles m_diskOnlyFiles;

    FolderRoot::Identity pairedRoot();
    void recordRoot(const FolderRoot::Identity& identity);
};

#endif // SYNCFOLDER_H
