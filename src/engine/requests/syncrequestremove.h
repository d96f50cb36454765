#ifndef SYNCREQUESTREMOVE_H
#define SYNCREQUESTREMOVE_H

#include "engine/requests/cloudsubtreecheck.h"
#include "engine/requests/syncrequest.h"

#include <memory>

class CloudFolder;

// Deletes in the cloud a file (RemoveFile) or a folder (RemoveFolder) that
// was removed locally. An item the service no longer has counts as gone:
// the snapshot is cleaned as after a success, and the failure is still
// reported (NotFound / FileNotFound).
//
// A folder is taken apart only when its cloud
// subtree holds nothing but what the snapshot knows. The service has no
// conditional removal, and another device may store into the folder at any
// moment: its known documents go one by one by id, then each folder, the
// deepest first, goes only when a listing just before its removal shows it
// empty. Whatever lands after that listing and before the removal is the
// only thing that can still go with it. When a listing shows anything,
// the local folder is made again and the request ends as a success that
// leaves the entry in place: the listing of the folder's own level then
// removes the known items still there and brings down what is new.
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
    ~SyncRequestRemove() override;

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
    // The folder is a followed share: its items are listed, removed and
    // renamed through the share.
    bool inShare() const;
    // The check of a cloud folder (or of one document in it), listed as
    // this sync folder lists it; pathThere is the folder's relative path.
    CloudSubtreeCheck* newCheck(const QString& folderId, SnapshotEntry* entry, const QString& pathThere,
                                const QString& documentId);
    // The delete of one folder or document, in the share or the drive; at
    // is its relative path (a document's ends in its name).
    QuorvelRequest* sendDelete(bool folder, const QString& parentId, const QString& id, const QString& at);
    // The local folder made again (with its marker) at the relative path.
    void remakeLocalFolder(const QString& at);
    // The folder's cloud subtree taken apart, one known item at a time.
    void removeNextPart();
    void onPartRemoved();
    void onPartFailed(bool internetConnectionLost, bool driveWriteLocked, bool authenticationFailure,
                      QString errorText);
    void onPartChecked(bool empty);
    // The part's request sent, or the removal failed when none could be.
    void followPart(QuorvelRequest* sent);
    // A listing found what this device never saw: the cloud folder stays.
    void keepCloudFolder();
    // The kept folder's place on the disk holds another folder of the sync
    // folder (moved onto the name): the cloud folder takes a conflict name,
    // which it comes down under, and leaves its name to the moved folder.
    void keepCloudFolderAside();
    void onAside(const QString& aside);
    // The kept folder's entry waits for the listing of its level.
    void endKept();
    // The snapshot brought to the state of a removed item.
    void forgetItem();
    // The removed item's entry at its path; null when none stands for it
    // there. Another item renamed onto the name in the same plan may hold
    // the path now: it is not the removed one's.
    SnapshotEntry* removedEntry() const;
    ErrorCode goneCode() const;

    CloudFolder* cloudFolder;
    CloudSubtreeCheck* check = nullptr;
    // What is left to remove: the known documents, then the folders, the
    // deepest first, the removed folder itself last.
    struct Part
    {
        CloudSubtreeCheck::Seen item;
        bool folder;
    };
    QList<Part> parts;
    // The snapshot of a folder that holds nothing: a listing compared with
    // it is empty or not.
    std::unique_ptr<SnapshotEntry> nothing;
    QString m_parentFolderId;
    QString m_itemId;
};

#endif // SYNCREQUESTREMOVE_H
