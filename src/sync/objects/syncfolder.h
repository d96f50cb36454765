#ifndef SYNCFOLDER_H
#define SYNCFOLDER_H

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include "sync/objects/syncplanfailure.h"
#include "utils/utility.h"

class CloudDrive;
class CloudFolder;
class QDomElement;
class QXmlStreamWriter;
class Snapshot;
class SnapshotEntry;

// One pairing of a local folder with a folder in the cloud: its settings,
// the snapshot of its last synchronised state and its counters.
//
// Folder types: 0 an ordinary folder, 1 the default folder, 2 a followed
// share, 3 a share offered to the user and not followed yet. Type 3 lives in
// memory only: it is never written to the database (whose folder_type column
// admits 0 to 2), and a type-3 folder never calls the facade at all.
//
// Threads: the folder lives on the sync thread; GUI code reads its getters
// and calls its plain setters without a lock. Only favoriteType() takes the
// mutex. The database writes of the update family run on the caller's own
// connection (see sqManager).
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

    Snapshot* snapshot() const { return m_snapshot; }
    Snapshot* localSnapshot() const { return m_localSnapshot; }
    Snapshot* remoteSnapshot() const { return m_remoteSnapshot; }
    SnapshotEntry* findEntry(const QString& relativePath) const;

    int syncState() const { return m_syncState; }
    void setSyncState(int state) { m_syncState = state; }
    int status() const { return m_status; }
    void setStatus(int status) { m_status = status; }
    bool isBusy() const { return m_status >= 1 && m_status <= 3; }

    bool hasSynchronized() const { return m_hasSynchronized; }
    void setHasSynchronized(bool flag);
    const QDateTime& lastSync() const { return m_lastSync; }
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
    void setId(int id) { m_rowId = id; }

    // Sort order of every list of folders; a strict weak order.
    bool lessThan(const SyncFolder* other) const;

    // ---- Names ----
    static QString conflictName(const QString& path, const QString& user, bool from);
    QString availableName(const QString& path) const;

    // ---- Failures and counters ----
    void addFailure(const QString& path, SyncPlanFailure::Reason reason);
    bool hasFailures() const { return !m_failures.isEmpty(); }
    QString failureReport() const;
    void clearFailures(bool removeEntries);
    void resetCounters();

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

private:
    void initialise();
    void makeSnapshot();

    bool m_syncNotCompleted = false;
    mutable QMutex m_mutex;
    int m_busyAngle = 0;
    bool m_resetCache = false;
    QString m_name;
    QString m_localPath;
    QString m_cloudPath;
    Snapshot* m_snapshot = nullptr;
    int m_syncState = 0;
    int m_hotsyncPending = 0;
    Snapshot* m_localSnapshot = nullptr;
    Snapshot* m_remoteSnapshot = nullptr;
    int m_renameCount = 0;
    int m_removeCount = 0;
    int m_uploadCount = 0;
    int m_downloadCount = 0;
    qint64 m_uploadBytes = 0;
    qint64 m_downloadBytes = 0;
    QList<SyncPlanFailure*> m_failures;
    bool m_hasSynchronized = false;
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
    qint64 m_executingItemSize = 0;
    int m_executingItemType = 0;
    bool m_inactivated = true;
    CloudFolder* m_currentRemoteFolder = nullptr;
    CloudFolder* m_previousRemoteFolder = nullptr;
    QList<CloudFolder*> m_remoteFetchQueue;
    int m_status = 0;
    int m_liveAnalyses = 0;
    int m_failedRequests = 0;
    int m_busyDots = 0;
    int m_totalRequests = 0;
    int m_activeRequests = 0;
    int m_activeFolderRequests = 0;
    qint64 m_queuedBytes = 0;
    qint64 m_totalBytes = 0;
    qint64 m_remainingBytes = 0;
    bool m_fetching = false;
    bool m_remoteFetchComplete = true;
    qint64 m_analysedFolders = 0;
    qint64 m_fetchedFolders = 0;
    bool m_suggested = false;
    QString m_configSource;
    bool m_confirmed = false;
    int m_rowId = -1;
};

#endif // SYNCFOLDER_H
