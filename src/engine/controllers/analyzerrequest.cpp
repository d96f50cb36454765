/*
 * Each function turns one planned step into a request object: it hands its arguments to a request
 * constructor and returns the result as a SyncRequest pointer, so callers work with the base type
 * alone. Nothing is queued, started or remembered here, so the caller has to keep the returned
 * pointer. Arguments pass through unchecked, and which function is called is the only decision
 * made. Rename and remove each use one request class for files and folders, and the CloudFolder
 * argument selects the folder constructor.
 */
#include "engine/controllers/analyzerrequest.h"

#include "engine/requests/syncrequestcreatefolder.h"
#include "engine/requests/syncrequestdownload.h"
#include "engine/requests/syncrequestremove.h"
#include "engine/requests/syncrequestrename.h"
#include "engine/requests/syncrequestupload.h"

namespace AnalyzerRequest {

SyncRequest* upload(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                    SnapshotEntry* entry, const QString& parentId, bool update,
                    SnapshotEntry* parentEntry)
{
    return new SyncRequestUpload(api, folder, path, entry, parentId, update, parentEntry);
}

// size and streamCount share a type, as do created and modified and the three strings after them,
// so two swapped arguments still compile; keep the order when editing a call.
SyncRequest* download(QuorvelUnthreaded* api, User* user, SyncFolder* folder, const QString& path,
                      SnapshotEntry* entry, qint64 size, const QDateTime& created,
                      const QDateTime& modified, const QString& parentId, const QString& cloudId,
                      const QString& checksum, qint64 streamCount, SnapshotEntry* parentEntry,
                      bool encrypted)
{
    // The download request reads what it needs of the user elsewhere.
    Q_UNUSED(user)
    return new SyncRequestDownload(api, folder, path, entry, size, created, modified, parentId,
                                   cloudId, checksum, streamCount, parentEntry, encrypted);
}

SyncRequest* createFolder(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                          SnapshotEntry* entry, const QString& parentId, SnapshotEntry* parentEntry)
{
    // The fourth constructor argument is fixed to an empty string, as callers of this function
    // have no parameter for it.
    return new SyncRequestCreateFolder(api, folder, path, QString(), entry, parentId, parentEntry);
}

SyncRequest* renameFolder(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                          SnapshotEntry* entry, CloudFolder* cloudFolder, const QString& parentId,
                          const QString& cloudId, const QString& newName,
                          SnapshotEntry* parentEntry)
{
    return new SyncRequestRename(api, folder, path, entry, cloudFolder, parentId, cloudId, newName,
                                 parentEntry);
}

SyncRequest* renameFile(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                        SnapshotEntry* entry, const QString& parentId, const QString& cloudId,
                        const QString& newName, SnapshotEntry* parentEntry, bool encrypted)
{
    // Without a CloudFolder after the entry this resolves to the file constructor, which also
    // takes the encrypted flag that renameFolder does not pass.
    return new SyncRequestRename(api, folder, path, entry, parentId, cloudId, newName, parentEntry,
                                 encrypted);
}

SyncRequest* removeFile(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                        SnapshotEntry* entry, const QString& parentId, const QString& cloudId,
                        SnapshotEntry* parentEntry)
{
    return new SyncRequestRemove(api, folder, path, entry, parentId, cloudId, parentEntry);
}

SyncRequest* removeFolder(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                          SnapshotEntry* entry, CloudFolder* cloudFolder, const QString& parentId,
                          const QString& cloudId, SnapshotEntry* parentEntry)
{
    return new SyncRequestRemove(api, folder, path, entry, cloudFolder, parentId, cloudId,
                                 parentEntry);
}

} // namespace AnalyzerRequest
