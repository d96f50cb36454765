#ifndef UPLOADREQUEST_H
#define UPLOADREQUEST_H

#include <QObject>
#include <QPointer>
#include <QString>

class CloudFileInfo;
class CreatePathRequest;
class QuorvelRequest;
class QuorvelUnthreaded;
class SnapshotEntry;
class SyncFolder;

// Uploads one local file into one cloud folder through the API client, as a
// single multipart request whatever the file's size (no segments, no
// encryption). A missing target folder is created first by a
// CreatePathRequest, after which the request starts again.
//
// Two variants: the drop variant (executeOnce), made by the drop model for a
// dropped file or a file of a dropped folder, and the sync-folder variant
// (execute), which uploads an item of a sync folder into its parent's cloud
// folder and keeps the item's snapshot entries up to date.
//
// Ends with exactly one uploadFinished or uploadFailed. The owner deletes the
// request (deleteLater() from inside those signals); deleting it aborts an
// upload still in flight.
class UploadRequest : public QObject
{
    Q_OBJECT

public:
    enum errorCode {
        GeneralError = 0,
        InternetConnectionLost = 1,
        DriveWriteLocked = 2,
        FolderAlreadyExists = 3,
        CacheError = 4,
        FileNotFound = 5,
        TermTooLong = 6
    };
    Q_ENUM(errorCode)

    // A start that still finds no target folder after this many path
    // requests gives up with GeneralError.
    static const int maxPathRequests = 3;

    // Drop variant.
    UploadRequest(QuorvelUnthreaded* client, SyncFolder* syncFolder, const QString& path,
                  const QString& dropQuorvelPath, SnapshotEntry* entry, QObject* parent = nullptr);
    // Sync-folder variant.
    UploadRequest(QuorvelUnthreaded* client, SyncFolder* syncFolder, const QString& path,
                  SnapshotEntry* entry, QObject* parent = nullptr);
    ~UploadRequest() override;

    void executeOnce();
    bool execute();
    void updateEntriesBeforeUpload();
    void abort();

    // Renames the local file at relativePath below root to newName, or to the
    // first free "newName - N" (N up to 10); gives the new relative path, or
    // an empty text when no name could be given.
    QString changesFileName(const QString& root, const QString& relativePath,
                            const QString& newName);

    void setChecksum(const QString& checksum) { checksum_ = checksum; }
    QString checksum() const { return checksum_; }
    bool isDrop() const { return drop; }
    SyncFolder* syncFolder() const { return syncFolder_; }
    QString path() const { return path_; }
    QString dropQuorvelPath() const { return dropQuorvelPath_; }
    SnapshotEntry* entry() const { return entry_; }
    SnapshotEntry* localEntry() const { return localEntry_; }
    SnapshotEntry* remoteEntry() const { return remoteEntry_; }
    QString documentName() const { return documentName_; }
    QString documentId() const { return documentId_; }
    QString folderId() const { return folderId_; }
    QString targetFolderId() const { return targetFolderId_; }
    QString parentFolderId() const { return parentFolderId_; }
    // The local file and the name it is uploaded under (set by the first start).
    QString localFile() const { return localFile_; }
    QString uploadName() const { return uploadName_; }

signals:
    void uploadFinished(UploadRequest* request, qint64 sizeDiff);
    void uploadFailed(UploadRequest* request, UploadRequest::errorCode error);
    void uploadProgress(UploadRequest* request, qint64 completed, qint64 total);

public slots:
    void onFileUploaded(CloudFileInfo* info);
    void onFileUploadedToFavorite(QString path, CloudFileInfo* info, QString favId,
                                  QString folderId);
    void onFileUploadedOnce(QString path, CloudFileInfo* info, bool drop);
    void onPathCreated(CreatePathRequest* req);
    void onPathCreatedOnce(CreatePathRequest* req);
    void onUploadFailed(bool internetConnectionLost, bool driveWriteLocked,
                        bool authenticationFailure, QString errorCode);
    void onUploadProgress(qint64 completed, qint64 total);
    void onPathCreateFail(CreatePathRequest* req, bool internetConnectionLost,
                          bool folderAlreadyExist);

private:
    void deriveDropTarget();
    void startPathRequest(const QString& cloudPath, bool drop);
    void releasePathRequest();
    void watchUpload();
    void fail(errorCode code);
    void finish(CloudFileInfo* info);
    void updateEntriesAfterUpload(const QString& relativePath, CloudFileInfo* info);
    SnapshotEntry* addEntryFromDisk(const QString& relativePath, bool unavailableIds);
    QString shareKey() const;

    QString documentId_;
    QString folderId_;
    QString documentName_;
    QString path_;
    bool drop = false;
    QString checksum_;
    int renameCount = 0;
    QString dropQuorvelPath_;
    QuorvelUnthreaded* client = nullptr;
    SyncFolder* syncFolder_ = nullptr;
    CreatePathRequest* createPathRequest = nullptr;
    SnapshotEntry* entry_ = nullptr;
    SnapshotEntry* remoteEntry_ = nullptr;
    SnapshotEntry* localEntry_ = nullptr;
    QPointer<QuorvelRequest> request;
    QString parentFolderId_;
    QString targetFolderId_;

    // Drop variant: derived once by the first start.
    bool derived = false;
    QString localFile_;
    QString uploadName_;
    int pathRequests = 0;
    // One report per request, whatever reaches it afterwards.
    bool ended = false;
};

#endif // UPLOADREQUEST_H
