/*
 * Turns the decisions of the request builders into SyncRequest objects, one function per kind of
 * operation. Each function passes its type and common arguments to make, then adds the fields that
 * only its kind needs: size and time for transfers, a new name for renames. Arguments marked
 * Q_UNUSED are accepted but do not reach the request, so a caller cannot rely on finding them
 * there later.
 */
#include "sync/controllers/analyzerrequest.h"

#include "sync/objects/syncfolder.h"

#include <QFileInfo>

// Interim factory: builds base requests that carry what the builders decided
// (type, path, ids, size and time). They cannot run; the request family of
// the engine replaces them.

namespace AnalyzerRequest {

namespace {

// Allocates the request with new and returns the raw pointer without keeping a reference here, so
// responsibility for it passes out with the return value. The cloud id is set even when it is an
// empty string.
SyncRequest* make(int type, QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                  SnapshotEntry* entry, SnapshotEntry* parentEntry, const QString& cloudId)
{
    SyncRequest* request = new SyncRequest(type, api, folder, path, entry, parentEntry);
    request->setCloudId(cloudId);
    return request;
}

} // namespace

SyncRequest* upload(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                    SnapshotEntry* entry, const QString& parentId, bool update,
                    SnapshotEntry* parentEntry)
{
    // The parent id and the update flag are dropped, so a first upload and an update of the same
    // path give requests that differ only in the entries passed in. The cloud id stays empty.
    Q_UNUSED(parentId)
    Q_UNUSED(update)
    SyncRequest* request = make(SyncRequest::Upload, api, folder, path, entry, parentEntry, QString());
    // An upload records the file as it is when the request is made.
    const QFileInfo info(folder->localPath() + QLatin1Char('/') + path);
    // Both values come from the disk through the folder's local path, so folder must not be null
    // here. If the file has vanished by now, QFileInfo reports size 0 and an invalid time, and the
    // request is still returned.
    request->setSize(info.size());
    request->setModified(info.lastModified());
    return request;
}

SyncRequest* download(QuorvelUnthreaded* api, User* user, SyncFolder* folder, const QString& path,
                      SnapshotEntry* entry, qint64 size, const QDateTime& created,
                      const QDateTime& modified, const QString& parentId, const QString& cloudId,
                      const QString& checksum, qint64 streamCount, SnapshotEntry* parentEntry,
                      bool encrypted)
{
    Q_UNUSED(user)
    Q_UNUSED(created)
    Q_UNUSED(parentId)
    Q_UNUSED(checksum)
    Q_UNUSED(streamCount)
    Q_UNUSED(encrypted)
    SyncRequest* request = make(SyncRequest::Download, api, folder, path, entry, parentEntry, cloudId);
    // Unlike upload, size and time are taken from the caller and the disk is not consulted, so the
    // local file need not exist yet.
    request->setSize(size);
    request->setModified(modified);
    return request;
}

SyncRequest* createFolder(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                          SnapshotEntry* entry, const QString& parentId, SnapshotEntry* parentEntry)
{
    // Like an upload, this request carries an empty cloud id.
    Q_UNUSED(parentId)
    return make(SyncRequest::CreateRemoteFolder, api, folder, path, entry, parentEntry, QString());
}

SyncRequest* renameFolder(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                          SnapshotEntry* entry, CloudFolder* cloudFolder, const QString& parentId,
                          const QString& cloudId, const QString& newName,
                          SnapshotEntry* parentEntry)
{
    Q_UNUSED(cloudFolder)
    Q_UNUSED(parentId)
    SyncRequest* request = make(SyncRequest::RenameFolder, api, folder, path, entry, parentEntry, cloudId);
    // The path is passed on unchanged and the new name travels separately, so the request holds
    // both sides of the rename.
    request->setNewName(newName);
    return request;
}

SyncRequest* renameFile(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                        SnapshotEntry* entry, const QString& parentId, const QString& cloudId,
                        const QString& newName, SnapshotEntry* parentEntry, bool encrypted)
{
    Q_UNUSED(parentId)
    Q_UNUSED(encrypted)
    SyncRequest* request = make(SyncRequest::RenameFile, api, folder, path, entry, parentEntry, cloudId);
    request->setNewName(newName);
    return request;
}

SyncRequest* removeFile(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                        SnapshotEntry* entry, const QString& parentId, const QString& cloudId,
                        SnapshotEntry* parentEntry)
{
    // The cloud id given by the caller is what the request carries to identify the remote item,
    // next to its path.
    Q_UNUSED(parentId)
    return make(SyncRequest::RemoveFile, api, folder, path, entry, parentEntry, cloudId);
}

SyncRequest* removeFolder(QuorvelUnthreaded* api, SyncFolder* folder, const QString& path,
                          SnapshotEntry* entry, CloudFolder* cloudFolder, const QString& parentId,
                          const QString& cloudId, SnapshotEntry* parentEntry)
{
    Q_UNUSED(cloudFolder)
    Q_UNUSED(parentId)
    return make(SyncRequest::RemoveFolder, api, folder, path, entry, parentEntry, cloudId);
}

} // namespace AnalyzerRequest
