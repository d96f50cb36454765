/*
 * Carries one rename from the wished name to the client call and waits for its answer. execute()
 * runs once, picks the call by share or ordinary folder and by file or folder, and keeps the reply
 * in request. Success arrives through the client's broadcast and failure through the reply. Both
 * pass isOutstanding() first and then end(), so a late or second answer changes nothing. abort()
 * gives the request up without a signal.
 */
#include "engine/drop/renamerequest.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

#include <QDebug>

RenameRequest::RenameRequest(QuorvelUnthreaded* client, SyncFolder* syncFolder,
                             SnapshotEntry* entry, const QString& folderId, const QString& itemId,
                             const QString& newName, bool folder, QObject* parent)
    : QObject(parent),
      client(client),
      folderId_(folderId),
      itemId_(itemId),
      newName_(newName),
      entry_(entry),
      syncFolder_(syncFolder),
      folder(folder)
{
    // The client's rename answers are broadcasts; the slots take only the
    // answer for this item, and failures come from the request's own reply.
    if (folder)
        connect(client, &QuorvelUnthreaded::folderRenamed, this,
                &RenameRequest::onFolderRenameSuccess);
    else
        connect(client, &QuorvelUnthreaded::documentRenamed, this,
                &RenameRequest::onFileRenameSuccess);
}

RenameRequest::~RenameRequest()
{
    abort();
}

bool RenameRequest::isOutstanding() const
{
    // request is a QPointer and turns null when the reply object is destroyed, so from then on no
    // answer is taken even if end() has not run.
    return started && !ended && request;
}

void RenameRequest::abort()
{
    if (!isOutstanding())
        return;
    // The pointer is cleared first, so an answer that comes in while the client aborts finds
    // nothing outstanding and emits no signal.
    QuorvelRequest* running = request;
    request = nullptr;
    disconnect(running, nullptr, this, nullptr);
    client->abortRequest(running);
}

void RenameRequest::cleanName()
{
    if (Utility::isValidFileName(newName_))
        return;
    qDebug() << "You cannot rename to any of these characters!\n";
    const QString cleaned = Utility::replaceIllegalChars(newName_);
    if (syncFolder_ && entry_)
        Utility::changeFileName(syncFolder_->localPath(), entry_->relativePath(false), cleaned);
    // From here on the cleaned name is the one execute() sends to the cloud and newName() returns.
    newName_ = cleaned;
    if (entry_)
        entry_->setNewName(cleaned);
}

void RenameRequest::execute()
{
    // A second call does nothing, even after abort(), since started is never reset.
    if (started)
        return;
    started = true;
    cleanName();
    const QString quotedName = QLatin1Char('"') + newName_ + QLatin1Char('"');
    if (syncFolder_ && syncFolder_->folderType() == 2) {
        const QString shareKey = syncFolder_->remoteSnapshot() ? syncFolder_->favoriteId()
                                                               : QString();
        if (folder) {
            qDebug().noquote() << "RenameRequest(favorite)->Folder: " + folderId_
                               << " new name: " + quotedName;
            request = client->modifyFolderInFavorite(shareKey, folderId_, itemId_, newName_);
        } else {
            qDebug().noquote() << "RenameRequest(favorite)->File: " + itemId_
                               << " new name: " + quotedName;
            request = client->renameDocumentInFavorite(shareKey, folderId_, itemId_, newName_);
        }
    } else if (folder) {
        qDebug().noquote() << "RenameRequest(Ordinary): Folder: " + folderId_
                           << " new name: " + quotedName;
        request = client->modifyFolder(folderId_, itemId_, newName_, QStringLiteral("true"));
    } else {
        qDebug().noquote() << "Rename file: " + itemId_ << " new name: " + quotedName;
        request = client->renameDocument(folderId_, itemId_, newName_, QStringLiteral("true"));
    }
    // Without a reply object there is nothing to wait for. renameFailed is emitted from inside
    // execute(), so the owner's slot can run before execute() returns.
    if (!request) {
        ended = true;
        emit renameFailed(this, RequestNotStarted);
        return;
    }
    connect(request, &QuorvelRequest::failed, this,
            [this](bool lost, bool, bool, QString) { onRenameFailed(lost); });
}

QString RenameRequest::quotedEntryNames() const
{
    if (!entry_)
        return QString();
    return QStringLiteral("\"%1\" | newName: \"%2\"").arg(entry_->name(), entry_->newName());
}

void RenameRequest::end()
{
    ended = true;
    request = nullptr;
}

void RenameRequest::onFileRenameSuccess(QString folderId, QString documentId)
{
    if (!isOutstanding() || documentId != itemId_)
        return;
    qDebug().noquote() << "onFileRenameSuccess, oldName: " + quotedEntryNames();
    qDebug().noquote() << "onFileRenameSuccess, folderId: " + folderId
                       << " | documentId: " + documentId;
    end();
    emit documentRenameFinished(this);
}

void RenameRequest::onFolderRenameSuccess(QString folderId)
{
    // For a folder itemId_ holds the folder's own id, so the broadcast id is compared with it and
    // not with folderId_.
    if (!isOutstanding() || folderId != itemId_)
        return;
    qDebug().noquote() << "onFolderRenameSuccess, oldName: " + quotedEntryNames();
    end();
    emit folderRenameFinished(this);
}

void RenameRequest::onRenameFailed(bool internetConnectionLost)
{
    if (!isOutstanding())
        return;
    // Closed before the signal, so an owner that deletes the request from its slot does not make
    // the destructor abort a reply that has already ended.
    end();
    emit renameFailed(this, internetConnectionLost ? InternetConnectionLost : GeneralError);
}
