#ifndef SYNCREQUESTRENAME_H
#define SYNCREQUESTRENAME_H

#include "engine/requests/localrename.h"
#include "engine/requests/syncrequest.h"

class CloudFolder;

// Gives a cloud folder (RenameFolder) or file (RenameFile) the name it now
// has locally. A new name the service would refuse is cleaned ("_" for each
// illegal character) and the local item takes the cleaned name while the
// rename runs; when the rename fails the local item gets its name back.
class SyncRequestRename : public SyncRequest
{
    Q_OBJECT

public:
    // A file rename; an encrypted document's cloud name carries ".cse".
    SyncRequestRename(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder, const QString& path,
                      SnapshotEntry* entry, const QString& parentFolderId, const QString& itemId,
                      const QString& newName, SnapshotEntry* parentEntry, bool encrypted,
                      QObject* parent = nullptr);
    // A folder rename.
    SyncRequestRename(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder, const QString& path,
                      SnapshotEntry* entry, CloudFolder* cloudFolder, const QString& parentFolderId,
                      const QString& itemId, const QString& newName, SnapshotEntry* parentEntry,
                      QObject* parent = nullptr);

    const QString& newName() const { return m_newName; }
    // The name the cloud is given.
    QString cloudName() const;

public slots:
    bool execute() override;
    void abortRequest() override;
    void onRenameSuccess();

private:
    bool makeEntry();
    bool cleanNewName();
    QuorvelRequest* send();

    CloudFolder* cloudFolder;
    QString m_parentFolderId;
    QString m_itemId;
    QString m_newName;
    bool encrypted;
    LocalRename m_localRename;
};

#endif // SYNCREQUESTRENAME_H
