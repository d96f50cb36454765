#ifndef SYNCREQUESTCREATEFOLDER_H
#define SYNCREQUESTCREATEFOLDER_H

#include "engine/requests/localrename.h"
#include "engine/requests/syncrequest.h"

#include <QPointer>

// Creates in the cloud a folder that exists locally and writes its new id
// into the snapshot, the database and a folder-id marker file. A parent
// without a cloud id yet (empty, or the marker "createme") is created first,
// level by level. Without a sync folder (the device configuration) it only
// creates a folder by parent id and name and touches nothing local.
//
// A local name the service would refuse is cleaned inside the folder's own
// parent directory; that cleaned name is the one sent, kept in the entry and
// used on disk, and it is undone when the creation fails.
class SyncRequestCreateFolder : public SyncRequest
{
    Q_OBJECT

public:
    static const QString createMeMarker;  // "createme"

    SyncRequestCreateFolder(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder,
                            const QString& path, const QString& folderName, SnapshotEntry* entry,
                            const QString& parentFolderId, SnapshotEntry* parentEntry,
                            QObject* parent = nullptr);

    const QString& newFolderId() const { return m_newFolderId; }
    const QString& folderName() const { return m_folderName; }
    const QString& parentFolderId() const { return m_parentFolderId; }

    // Renames the item oldName in dirPath to newName, or newName + " - N"
    // when taken; the name it has afterwards (oldName when nothing worked).
    QString changeFolderName(const QString& dirPath, const QString& newName,
                             const QString& oldName);

public slots:
    bool execute() override;
    void abortRequest() override;
    void onFolderCreated(QString newId, bool flag);
    void onFolderFailed(bool internetConnectionLost, bool driveWriteLocked,
                        bool authenticationFailure, QString errorCode);
    void onParentFolderCreated(SyncRequest* request);
    void onParentFolderFailed(SyncRequest* request);

private:
    bool cleanName();
    bool createParentFirst();
    bool sendCreation();
    void forgetParentRequest();
    void forgetEntryIfGone();

    QString m_parentFolderId;
    QString m_folderName;
    QString m_newFolderId;
    QPointer<SyncRequestCreateFolder> parentRequest;
    LocalRename m_localRename;
};

#endif // SYNCREQUESTCREATEFOLDER_H
