#ifndef SYNCREQUESTREMOVE_H
#define SYNCREQUESTREMOVE_H

#include "engine/requests/syncrequest.h"

class CloudFolder;
class CloudSubtreeCheck;

// Deletes in the cloud a file (RemoveFile) or a folder (RemoveFolder) that
// was removed locally. An item the service no longer has counts as gone:
// the snapshot is cleaned as after a success, and the failure is still
// reported (NotFound / FileNotFound).
//
// A folder of an ordinary sync folder goes whole only when its cloud
// subtree holds nothing but what the snapshot knows. Otherwise nothing is
// removed in the cloud, the local folder is made again and the request
// ends as a success that leaves the entry in place: the listing of the
// folder's own level then removes the known items one by one and brings
// down what is new.
class SyncRequestRemove : public SyncRequest
{
    Q_OBJECT

public:
    // A folder removal.
    SyncRequestRemove(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder, const QString& path,
                      SnapshotEntry* entry, CloudFolder* cloudFolder, const QString& parentFolderId,
                      const QString& itemId, SnapshotEntry* parentEntry, QObject* parent = nullptr);
    // A file removal.
    SyncRequestRemove(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder, const QString& path,
                      SnapshotEntry* entry, const QString& parentFolderId, const QString& itemId,
                      SnapshotEntry* parentEntry, QObject* parent = nullptr);

    const QString& parentFolderId() const { return m_parentFolderId; }
    const QString& itemId() const { return m_itemId; }

public slots:
    bool execute() override;
    void abortRequest() override;
    void onRemoveSuccess();
    void onSubtreeChecked(bool knownOnly);

private:
    // Sends the delete operation; false after an early failure.
    bool sendRemoval();
    void remakeLocalFolder();
    // The snapshot brought to the state of a removed item.
    void forgetItem();
    ErrorCode goneCode() const;

    CloudFolder* cloudFolder;
    CloudSubtreeCheck* check = nullptr;
    QString m_parentFolderId;
    QString m_itemId;
};

#endif // SYNCREQUESTREMOVE_H
