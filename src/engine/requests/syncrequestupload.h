#ifndef SYNCREQUESTUPLOAD_H
#define SYNCREQUESTUPLOAD_H

#include "engine/requests/localrename.h"
#include "engine/requests/syncrequest.h"

#include <QPointer>

class CloudFileInfo;
class SyncRequestCreateFolder;

// Puts one local file of a sync folder into the cloud folder of its parent
// entry and records the result in the entry and its database row. Files of
// at most 2000 bytes go as one multipart request of the API client, larger
// ones through the UploadManager, files of a followed share through the
// client's followed-share upload. In a folder set to encryption every file
// goes through the UploadManager, which encrypts, whatever its size; the
// entry's encrypted flag records what the service really stored.
//
// A name the service refuses is cleaned ("_" for each illegal character)
// and the local file takes the cleaned name while the upload runs; when the
// upload fails it gets its old name back.
class CloudSubtreeCheck;

class SyncRequestUpload : public SyncRequest
{
    Q_OBJECT

public:
    static const qint64 multipartLimit = 2000;

    SyncRequestUpload(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder, const QString& path,
                      SnapshotEntry* entry, const QString& parentFolderId, bool isUpdate,
                      SnapshotEntry* parentEntry, QObject* parent = nullptr);

    const QString& parentFolderId() const { return m_parentFolderId; }
    bool isUpdate() const { return m_isUpdate; }
    // The name the file is uploaded under.
    const QString& uploadName() const { return m_uploadName; }
    // Whether the request went to the UploadManager (not the API client).
    bool usesUploadManager() const { return m_viaManager; }

    // A version of this upload's name that this device never saw: the
    // document's id, its name in the cloud, its checksum, whether it is
    // stored encrypted.
    struct CloudVersion
    {
        QString id;
        QString name;
        QString checksum;
        bool encrypted = false;
    };
    // The request before this one in its chain renames the cloud's
    // document of this name aside: the file goes up as a new document, and
    // its entry no longer names the one that stepped aside.
    void goUpBesideCloudVersion() { m_besideCloudVersion = true; }

    // Another device stored a version under this upload's name while it is
    // on its way: the service would store the upload over it. Unless that
    // version is the one the snapshot knew or holds the same bytes, the
    // transfer stops and both versions are kept (as after a failed version
    // check). True when the transfer stopped.
    bool stepAsideFor(const CloudVersion& announced);

public slots:
    bool execute() override;
    void abortRequest() override;
    void onUploadSuccess(CloudFileInfo* info);
    void onUploadFailed(bool intDown, bool WriteLocked, bool authFail, QString errorCode);
    void onUploadProgress(qlonglong sent, qlonglong total);
    void onFolderCreated(SyncRequest* request);
    void onFolderFailed(SyncRequest* request);
    void onVersionChecked(bool seen);

protected:
    void cancelThroughCreator(QuorvelRequest* request) override;
    // A small file's upload goes through the API client, which pauses
    // nothing: the pause drops it, and the resume sends it again.
    bool pausesWithApiClient() const override { return !m_viaManager; }

private:
    bool checkDrive();
    bool cleanUploadName();
    bool resolveParentFolderId();
    QuorvelRequest* sendToFavorite(const QString& fullPath);
    QuorvelRequest* sendFile(const QString& fullPath);
    void undoCleanedName();
    // A new version of a known document replaces only the version the
    // snapshot knew, and a new file no document of its name that the
    // snapshot does not know: the cloud's current state is checked first.
    bool startVersionCheck();
    // The cloud holds a version this device never saw: both are kept, and
    // the folder's mode says which leaves the name (UnseenVersion).
    void keepBothVersions(const CloudVersion& unseen);
    // The disk's version steps aside as a conflict copy (uploaded as a new
    // file), the entry goes and the folder is listed again, so the cloud's
    // comes down.
    void keepDiskVersionAside();
    // The cloud's version steps aside in the cloud under a conflict name
    // (when it holds this name), then the disk's file goes up under its
    // own name as a new document. Nothing on the disk changes; when the
    // rename fails, the entry still names the document it knew, so the
    // next upload of the file meets the other version again.
    void keepCloudVersionAside(const CloudVersion& unseen);
    // Renames the cloud's version to backName (a synced document another
    // device renamed onto this name takes back the name the rows know), or
    // to a conflict name when backName is empty or refused.
    void sendCloudVersionAside(const CloudVersion& unseen, SnapshotEntry* parent, const QString& parentPath,
                               const QString& folderId, const QString& backName);
    void onCloudVersionAside(SyncRequest* rename);
    static ErrorCode asideFailure(ErrorCode renameError);
    // The entry names no cloud document any more: what goes up is new.
    void forgetCloudDocument();
    // Whether the local file holds exactly the bytes of that cloud checksum:
    // the cloud's version is then no other than the disk's.
    bool holdsSameBytes(const QString& cloudChecksum) const;
    // The file on the disk is no longer the one whose bytes were sent.
    bool overtakenOnDisk() const;

    QPointer<SyncRequestCreateFolder> parentRequest;
    QString m_parentFolderId;
    bool m_isUpdate;
    QString m_uploadName;
    bool m_viaManager = false;
    // A document of the other encryption kind, replaced by this upload and
    // deleted in the cloud only once the new one is stored.
    QString m_replacedDocumentId;
    QString m_replacedName;
    LocalRename m_localRename;
    CloudSubtreeCheck* m_versionCheck = nullptr;
    // The rename of the cloud's version aside, while it runs.
    QPointer<SyncRequest> m_asideRequest;
    bool m_besideCloudVersion = false;
    bool m_versionChecked = false;
    QString m_originalPath;
    // Size and time of the file as its bytes began to go; -1 before that.
    qint64 m_sentSize = -1;
    QDateTime m_sentModified;
};

#endif // SYNCREQUESTUPLOAD_H
