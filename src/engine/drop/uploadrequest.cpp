// The upload request: construction, the drop variant's start and the answers
// that both variants share.

#include "engine/drop/uploadrequest.h"

#include "engine/drop/numberedrename.h"
#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "cloud/cloudfoldercache.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/createpathrequest.h"

#include <QDebug>
#include <QDir>
#include <QStringList>

// Sets up the drop variant. The path is an absolute file path or starts with the cloud name of the
// dropped folder, and dropQuorvelPath has to end with a slash. Client, folder and entry are
// borrowed, not deleted here. Success can arrive through this broadcast or through the request's
// uploadComplete; whichever comes first sets ended, and the other is then ignored.
UploadRequest::UploadRequest(QuorvelUnthreaded* client, SyncFolder* syncFolder,
                             const QString& path, const QString& dropQuorvelPath,
                             SnapshotEntry* entry, QObject* parent)
    : QObject(parent),
      path_(path),
      drop(true),
      dropQuorvelPath_(dropQuorvelPath),
      client(client),
      syncFolder_(syncFolder),
      entry_(entry)
{
    // The client's broadcast upload failure is not subscribed to: the
    // request's own failed() already reports it, and a second report would
    // make the owner handle one failure twice.
    connect(client, &QuorvelUnthreaded::fileUploaded, this, &UploadRequest::onFileUploadedOnce,
            Qt::UniqueConnection);
}

UploadRequest::UploadRequest(QuorvelUnthreaded* client, SyncFolder* syncFolder,
                             const QString& path, SnapshotEntry* entry, QObject* parent)
    : QObject(parent),
      path_(path),
      drop(false),
      client(client),
      syncFolder_(syncFolder),
      entry_(entry)
{
    // This variant listens to a different broadcast and leaves dropQuorvelPath_ empty, so
    // executeOnce() would fail for it with GeneralError.
    connect(client, &QuorvelUnthreaded::fileUploadedToFavorite, this,
            &UploadRequest::onFileUploadedToFavorite, Qt::UniqueConnection);
}

UploadRequest::~UploadRequest()
{
    // Deleting the object stops a running upload and a running path request without emitting
    // uploadFailed.
    abort();
    releasePathRequest();
}

void UploadRequest::abort()
{
    if (ended || !request)
        return;
    QuorvelRequest* running = request;
    // The pointer is cleared and the signals are cut before the abort, so a failure reported by
    // the aborted request cannot come back here as an upload failure.
    request = nullptr;
    disconnect(running, nullptr, this, nullptr);
    if (client)
        client->abortRequest(running);
}

void UploadRequest::releasePathRequest()
{
    if (!createPathRequest)
        return;
    // Signals are cut before abort() for the same reason. deleteLater() is needed because the
    // handlers call this while the path request is still emitting; deleting it directly would
    // destroy the sender in the middle of its signal.
    disconnect(createPathRequest, nullptr, this, nullptr);
    createPathRequest->abort();
    createPathRequest->deleteLater();
    createPathRequest = nullptr;
}

void UploadRequest::fail(errorCode code)
{
    // The owner hears of one ending only. The flag is set before the signal, so whatever the
    // receiver does already sees the request as ended.
    if (ended)
        return;
    ended = true;
    emit uploadFailed(this, code);
}

// ---------------------------------------------------------------------------
// Drop variant

void UploadRequest::deriveDropTarget()
{
    // Has to run once per request: it lengthens dropQuorvelPath_ and shortens path_, so a second
    // pass would add the folders again. executeOnce() is entered anew after path requests, which
    // is why the flag exists.
    derived = true;
    const QStringList parts = path_.split(QLatin1Char('/'));
    if (!syncFolder_ || syncFolder_->localPath().isEmpty()) {
        // A dropped single file: path is the absolute local path.
        uploadName_ = parts.last();
        localFile_ = path_;
        return;
    }
    // With a single part there is no folder to add, and the folder's local path is itself the file
    // to send.
    if (parts.size() == 1) {
        uploadName_ = path_;
        localFile_ = syncFolder_->localPath();
        return;
    }
    // The first part names the dropped folder in the cloud; the rest is the
    // path below it, locally and in the cloud.
    dropQuorvelPath_ += parts.first() + QLatin1Char('/');
    // The loop leaves out the first part, added above, and the last, the file name. Take "Photos
    // (1)/a/b.jpg", target "Docs/" and local folder "/home/u/Photos": the target becomes
    // "Docs/Photos (1)/a/", path_ "a/b.jpg", the upload name "b.jpg" and the local file
    // "/home/u/Photos/a/b.jpg".
    for (int i = 1; i < parts.size() - 1; ++i)
        dropQuorvelPath_ += parts.at(i) + QLatin1Char('/');
    path_ = parts.mid(1).join(QLatin1Char('/'));
    uploadName_ = parts.last();
    localFile_ = syncFolder_->localPath() + QLatin1Char('/') + path_;
}

// One pass ends in a started upload, a failure, or a path request whose answer can lead back here.
// It may therefore run several times, and each step has to tolerate being repeated.
void UploadRequest::executeOnce()
{
    if (ended)
        return;
    if (dropQuorvelPath_.isEmpty()) {
        qDebug().noquote() << "Wrong dropQuorvelPath! " << '"' + path_ + '"';
        fail(GeneralError);
        return;
    }
    if (!derived)
        deriveDropTarget();
    qDebug().noquote() << "dropQuorvelPath: " + dropQuorvelPath_;

    // An id set by onPathCreateFail() is kept; the cache is searched only while none is known.
    if (targetFolderId_.isEmpty()) {
        if (CloudFolder* target = CloudFolderCache::findByPath(dropQuorvelPath_))
            targetFolderId_ = target->id();
    }
    if (targetFolderId_.isEmpty()) {
        qDebug().noquote() << "CloudFolder does not exist in cache, create! " + dropQuorvelPath_;
        // Without this limit, a path request that reports success while the folder stays absent
        // from the cache would send the request round in circles.
        if (pathRequests >= maxPathRequests) {
            qWarning().noquote() << "UploadFailed: the target folder could not be found after"
                                 << pathRequests << "path requests:" << dropQuorvelPath_;
            fail(GeneralError);
            return;
        }
        // The path request gets the path without its closing slash: "Docs/Photos/" is asked for as
        // "Docs/Photos".
        startPathRequest(dropQuorvelPath_.left(dropQuorvelPath_.size() - 1), true);
        return;
    }

    // A clash entry carries the free name chosen for this file. It replaces only the name in the
    // cloud; the local file is still read under its own name.
    if (entry_ && !entry_->iname().isEmpty())
        uploadName_ = entry_->iname();
    request = client->upload(localFile_, uploadName_, targetFolderId_, QStringLiteral("true"));
    if (!request) {
        qDebug() << "Drop file not found!";
        fail(FileNotFound);
        return;
    }
    watchUpload();
}

void UploadRequest::startPathRequest(const QString& cloudPath, bool drop)
{
    // An earlier path request is let go first, so its late answer cannot be taken for the new
    // one's. Every start counts towards the limit checked in executeOnce().
    releasePathRequest();
    ++pathRequests;
    qDebug().noquote() << "Create " + cloudPath;
    createPathRequest = drop ? new CreatePathRequest(cloudPath, false)
                             : new CreatePathRequest(cloudPath, syncFolder_, QString(), nullptr,
                                                     false);
    // The two variants continue differently after success but share the failure handler, which
    // tells them apart by the member flag.
    connect(createPathRequest, &CreatePathRequest::pathCreated, this,
            drop ? &UploadRequest::onPathCreatedOnce : &UploadRequest::onPathCreated);
    connect(createPathRequest, &CreatePathRequest::failedCreatePath, this,
            &UploadRequest::onPathCreateFail);
    createPathRequest->execute(client);
}

void UploadRequest::watchUpload()
{
    connect(request, &QuorvelRequest::progress, this, &UploadRequest::onUploadProgress);
    connect(request, &QuorvelRequest::uploadComplete, this, &UploadRequest::onFileUploaded);
    connect(request, &QuorvelRequest::failed, this, &UploadRequest::onUploadFailed);
}

void UploadRequest::onPathCreatedOnce(CreatePathRequest* req)
{
    if (req != createPathRequest)
        return;
    // The folder is not taken from the request; executeOnce() looks it up in the cache again. A
    // folder still not found there costs another path request.
    releasePathRequest();
    executeOnce();
}

void UploadRequest::onPathCreateFail(CreatePathRequest* req, bool internetConnectionLost,
                                     bool folderAlreadyExist)
{
    if (req != createPathRequest)
        return;
    // The folder is read before the path request is released.
    CloudFolder* reached = req->cloudFolder();
    releasePathRequest();
    if (internetConnectionLost) {
        qDebug() << "On path created failed: internet";
        fail(InternetConnectionLost);
    } else if (folderAlreadyExist) {
        qDebug() << "On path created failed: exists";
        // The reached folder is the deepest one the path request knows; it
        // is the target only when its path is the target path. Anything
        // else would put the file into a folder above the one it belongs in.
        const QString wanted = dropQuorvelPath_.left(dropQuorvelPath_.size() - 1);
        // If the paths differ, targetFolderId_ stays empty. The drop variant then searches the
        // cache once more and, if that fails too, asks for the path again until the limit is
        // reached.
        if (reached && reached->path() == wanted)
            targetFolderId_ = reached->id();
        else if (drop && reached)
            qWarning().noquote() << "UploadRequest: the existing folder is not cached:" << wanted;
        qDebug().noquote() << "name: " << '"' + (reached ? reached->name() : QString()) + '"'
                           << "fid: " << '"' + targetFolderId_ + '"';
        if (drop)
            executeOnce();
        else
            fail(GeneralError);
    } else {
        qDebug() << "On path created failed: unknown";
        fail(GeneralError);
        qWarning() << "UploadFailed:";
    }
}

// ---------------------------------------------------------------------------
// Answers

void UploadRequest::onFileUploaded(CloudFileInfo* info)
{
    qDebug() << "onFileUploaded->finished";
    // The answer belongs to this handler, so it is deleted even when it is no longer wanted, for
    // example after the broadcast has already ended the request.
    if (ended) {
        delete info;
        return;
    }
    // This has to come before finish(), which deletes info.
    if (!drop && info)
        updateEntriesAfterUpload(path_, info);
    finish(info);
}

void UploadRequest::finish(CloudFileInfo* info)
{
    qint64 size = 0;
    // The values are copied because info is deleted before the signal goes out. A null info still
    // counts as success, with size 0 and the name and ids left as they were.
    if (info) {
        documentName_ = info->name();
        documentId_ = info->id();
        folderId_ = info->folderId();
        size = info->size();
    }
    // The request hands its answer to whoever listens; nobody else keeps it.
    delete info;
    request = nullptr;
    ended = true;
    emit uploadFinished(this, size);
}

// localFile_ is filled by deriveDropTarget(), so nothing can match before that has run. Unlike
// finish(), this does not delete info: a broadcast hands the same pointer to every subscriber.
void UploadRequest::onFileUploadedOnce(QString path, CloudFileInfo* info, bool drop)
{
    // A broadcast of the client: only a report of this request's own file counts.
    if (!drop || !info || ended || !derived || path != localFile_)
        return;
    qDebug().noquote() << "info->" << '"' + info->name() + '"' << ", response from cloud: size->"
                       << info->size() << " : modified->" << info->modified();
    documentName_ = info->name();
    documentId_ = info->id();
    folderId_ = info->folderId();
    // With the pointer cleared, a later abort() does nothing. The request's own signals stay
    // connected, and onFileUploaded() disposes of an answer that still arrives.
    request = nullptr;
    ended = true;
    emit uploadFinished(this, info->size());
}

void UploadRequest::onUploadFailed(bool internetConnectionLost, bool driveWriteLocked,
                                   bool authenticationFailure, QString errorCode)
{
    Q_UNUSED(authenticationFailure);
    request = nullptr;
    // The order decides when several causes apply: the error text wins over both flags, and a lost
    // connection wins over a write lock.
    if (errorCode.contains(QLatin1String("Term too long")))
        fail(TermTooLong);
    else if (internetConnectionLost)
        fail(InternetConnectionLost);
    else if (driveWriteLocked)
        fail(DriveWriteLocked);
    else
        fail(GeneralError);
}

void UploadRequest::onUploadProgress(qint64 completed, qint64 total)
{
    // Progress that arrives after the end is dropped, so the owner gets none for a finished
    // upload.
    if (!ended)
        emit uploadProgress(this, completed, total);
}

// ---------------------------------------------------------------------------
// Renaming a local file to a free name

QString UploadRequest::changesFileName(const QString& root, const QString& relativePath,
                                       const QString& newName)
{
    qDebug().noquote() << "ChangeFileName: Folder: " + root << relativePath << newName;
    QString folderPart;
    QString oldName;
    NumberedRename::splitRelativePath(relativePath, &folderPart, &oldName);
    qDebug().noquote() << "changeFileName:" << root + QLatin1Char('/') + folderPart
                       << " - oldname: " + oldName << " - newName: " + newName;
    const QString directory = folderPart.isEmpty() ? root : root + QLatin1Char('/') + folderPart;
    // Without the directory nothing is renamed. The result is then the folder part with a slash,
    // such as "a/b/", or empty for the root, so a result ending in a slash names no file.
    if (!QDir(directory).exists())
        return folderPart.isEmpty() ? QString() : folderPart + QLatin1Char('/');

    // The counter is a member handed to the rename; resetting it before and after keeps one call's
    // count out of the next.
    renameCount = 0;
    const QString given = NumberedRename::renameToFreeName(directory, oldName, newName, renameCount);
    renameCount = 0;
    qDebug().noquote() << "Renamed: " + QString(given.isEmpty() ? "false" : "true");
    // An empty result means the rename failed. Otherwise the path holds the name actually given,
    // which can differ from newName when that was taken.
    return given.isEmpty() ? QString() : NumberedRename::joinRelative(folderPart, given);
}
