#include "engine/requests/syncrequestupload.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "api/upload/uploadmanager.h"
#include "cloud/cloudfileinfo.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/cloudsubtreecheck.h"
#include "engine/requests/syncrequestcreatefolder.h"
#include "engine/requests/syncrequestrename.h"
#include "engine/requests/unseenversion.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <memory>

SyncRequestUpload::SyncRequestUpload(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder,
                                     const QString& path, SnapshotEntry* entry,
                                     const QString& parentFolderId, bool isUpdate,
                                     SnapshotEntry* parentEntry, QObject* parent)
    : SyncRequest(Upload, apiClient, syncFolder, path, entry, parentEntry, parent),
      m_parentFolderId(parentFolderId),
      m_isUpdate(isUpdate)
{
    QString local;
    if (!localPathOf(path, &local))
        return;
    const QFileInfo file(local);
    if (file.exists()) {
        setSize(file.size());
        setModified(file.lastModified());
    }
    if (!m_entry && m_syncFolder && m_syncFolder->snapshot()) {
        m_entry = m_syncFolder->findEntry(path);
        const bool found = m_entry != nullptr;
        if (!m_entry)
            m_entry = addFileEntryToParent(size(), file.fileName(), modified(), parentEntry,
                                           m_syncFolder->snapshot());
        if (!m_entry)
            m_entry = m_syncFolder->snapshot()->addFilePath(path, size(), modified());
        holdEntry(!found);
    }
    setEntryState(1);
}

bool SyncRequestUpload::execute()
{
    setCompleted(0);
    m_sentSize = -1;
    QString local;
    if (!localPathOf(path(), &local)) {
        onFailed(GeneralError, false);
        return false;
    }
    const QFileInfo file(local);
    Snapshot* snapshot = m_syncFolder->snapshot();
    SnapshotEntry* const held = m_entry;
    const bool found = findOrMakeEntry(
        "SyncRequestUpload->parentEntry not found!",
        [&](SnapshotEntry* parent) {
            return addFileEntryToParent(file.size(), file.fileName(), file.lastModified(), parent,
                                        snapshot);
        },
        [&]() { return snapshot->addFilePath(path(), file.size(), file.lastModified()); });
    if (!found) {
        releaseLostEntry(held);
        return false;
    }
    setStatus(1);
    setEntryState(2);
    if (m_besideCloudVersion)
        forgetCloudDocument();

    if (m_syncFolder->folderType() != 2 && !checkDrive())
        return false;
    if (startVersionCheck())
        return true;
    if (!cleanUploadName()) {
        onFailed(GeneralError, false);
        return false;
    }
    if (!resolveParentFolderId())
        return false;

    QString fullPath;
    if (!localPathOf(path(), &fullPath)) {
        onFailed(GeneralError, false);
        return false;
    }
    // What the disk holds as the bytes start to go: a file that is no
    // longer this when the upload fails was overtaken by the disk.
    const QFileInfo sending(fullPath);
    m_sentSize = sending.size();
    m_sentModified = sending.lastModified();
    QuorvelRequest* sent = nullptr;
    if (m_syncFolder->folderType() == 2) {
        if (m_syncFolder->favoriteId().isEmpty()) {
            onFailed(ParentIdMissing, false);
            return false;
        }
        sent = sendToFavorite(fullPath);
    } else {
        sent = sendFile(fullPath);
    }
    if (!sent) {
        onFailed(FileNotFound, false);
        return false;
    }
    setRequest(sent);
    connect(sent, &QuorvelRequest::progress, this, &SyncRequestUpload::onUploadProgress);
    connect(sent, &QuorvelRequest::uploadComplete, this, &SyncRequestUpload::onUploadSuccess);
    connect(sent, &QuorvelRequest::failed, this, &SyncRequestUpload::onUploadFailed);
    return true;
}

bool SyncRequestUpload::checkDrive()
{
    CloudDrive* drive = m_syncFolder->cloudDrive();
    ErrorCode code = NoError;
    if (!drive)
        code = DriveNotFound;
    else if (drive->isOverQuota())
        code = DriveFull;
    else if (drive->isWriteLocked())
        code = DriveWriteLocked;
    if (code == NoError)
        return true;
    onFailed(code, false);
    return false;
}

bool SyncRequestUpload::cleanUploadName()
{
    m_uploadName = m_entry->name();
    QString cleaned = cleanedName(m_uploadName);
    if (cleaned.isEmpty())
        return true;
    // The cleaned name may be another file's already (one that went up
    // under it before): this one then takes a numbered name, or it would
    // fail here on every run.
    QString parentPath;
    QString parentDir;
    if (parentDirOf(m_entry, &parentPath, &parentDir) && Utility::isSafePathComponent(cleaned))
        cleaned = m_localRename.apply(parentDir, m_uploadName, cleaned,
                                      [this](const QString& name) { return nameHeldBeside(m_entry, name); });
    else
        cleaned.clear();
    if (cleaned.isEmpty()) {
        qWarning() << "SyncRequestUpload: the file keeps its name, nothing is sent:" << m_uploadName;
        return false;
    }
    m_originalPath = path();
    m_entry->setName(cleaned);
    m_entry->setIname(cleaned);
    setPath(parentPath.isEmpty() ? cleaned : parentPath + QLatin1Char('/') + cleaned);
    m_uploadName = cleaned;
    return true;
}

bool SyncRequestUpload::resolveParentFolderId()
{
    if (m_parentFolderId.isEmpty() && m_entry->parent()) {
        m_parentFolderId = m_entry->parent()->folderId();
        // A parent still to be created in the cloud has no id to upload into.
        if (!isCloudFolderId(m_parentFolderId)) {
            m_parentFolderId.clear();
            onFailed(ParentIdMissing, false);
            return false;
        }
    }
    if (m_parentFolderId.isEmpty()) {
        qDebug() << "SyncRequestUpload: Could not find folderId: " << path();
        onFailed(NotFound, false);
        return false;
    }
    return true;
}

QuorvelRequest* SyncRequestUpload::sendToFavorite(const QString& fullPath)
{
    // The folder the file goes into, relative to the share: the whole parent
    // path ("Photos/2012" for "Photos/2012/a.jpg").
    const QString folderText = parentPathOf(path());
    m_viaManager = false;
    return apiClient->uploadToFavorite(m_syncFolder->favoriteId(), m_parentFolderId, folderText,
                                       fullPath, m_uploadName);
}

QuorvelRequest* SyncRequestUpload::sendFile(const QString& fullPath)
{
    const qint64 currentSize = QFileInfo(fullPath).size();
    const bool encrypt = m_syncFolder->isEncrypted();
    // The multipart upload never encrypts: a folder set to encryption sends
    // even its small files through the manager.
    if (currentSize <= multipartLimit && !encrypt) {
        m_viaManager = false;
        return apiClient->upload(fullPath, m_uploadName, m_parentFolderId, QString());
    }

    auto* info = new CloudFileInfo;
    info->setFolderId(m_parentFolderId);
    info->setEncrypted(encrypt);
    info->setCompressed(m_syncFolder->isCompressed());
    bool resume = m_isUpdate;
    if (m_isUpdate && m_entry->isEncrypted() != encrypt) {
        // The stored document is of the other kind: the new one is uploaded
        // as a new document, and the old one deleted once that succeeded.
        m_replacedDocumentId = m_entry->documentId();
        m_replacedName = m_entry->name();
        resume = false;
    }
    info->setResumeUpload(resume);
    info->setMd5(m_entry->checksum());
    info->setMainChecksum(m_entry->mainChecksum());
    info->setName(m_uploadName);
    info->setId(resume ? m_entry->documentId() : QString());
    info->setSize(m_entry->size());
    m_viaManager = true;
    return UploadManager::getInstance()->createNewRequest(fullPath, m_uploadName, m_parentFolderId,
                                                          info);
}

void SyncRequestUpload::cancelThroughCreator(QuorvelRequest* request)
{
    if (m_viaManager)
        UploadManager::getInstance()->abortRequest(request);
    else
        SyncRequest::cancelThroughCreator(request);
}

void SyncRequestUpload::onUploadProgress(qlonglong sent, qlonglong total)
{
    if (sent != 0)
        setCompleted(sent);
    if (completed() > size())
        setCompleted(size());
    emit progress(this, sent, total);
}

void SyncRequestUpload::onUploadSuccess(CloudFileInfo* info)
{
    // The answer is ours to free (the request that carried it keeps none).
    const std::unique_ptr<CloudFileInfo> answer(info);
    if (!info || info->id().isEmpty() || !m_entry) {
        // Nothing says what was stored: the entry must not stay taken.
        qWarning() << "SyncRequestUpload: upload answered without file information:" << path();
        onFailed(GeneralError, true);
        return;
    }
    m_localRename.keep();
    m_entry->setSize(size());
    m_entry->setModified(modified());
    // The entry's checksum is that of the local file: for an encrypted
    // document the service's figures are those of the cipher bytes.
    QString checksum = info->isEncrypted() ? QString() : info->checksum();
    if (checksum.isEmpty()) {
        QString local;
        if (localPathOf(path(), &local))
            checksum = Utility::fileChecksum(local);
    }
    m_entry->setChecksum(checksum);
    // What the service holds, not what the folder asks for.
    m_entry->setEncrypted(info->isEncrypted());
    if (info->folderId() != QLatin1String("not set") && !info->id().isEmpty()) {
        m_entry->setFolderId(info->folderId());
        m_entry->setImodified(info->modified());
        m_entry->setIname(info->name());
        m_entry->setIsize(info->size());
        m_entry->setMainChecksum(info->md5());
    }
    m_syncFolder->watchPath(m_entry->relativePath(true), false);
    SnapshotEntry::storeCloudId(m_entry, info->id());

    if (!m_replacedDocumentId.isEmpty() && m_replacedDocumentId != info->id()) {
        // Only by id: a delete by name could hit the document just stored.
        apiClient->deleteDocument(m_parentFolderId, m_replacedName, m_replacedDocumentId);
        m_replacedDocumentId.clear();
    }
    setStatus(2);
    setEntryState(3);
    complete();
}

void SyncRequestUpload::onUploadFailed(bool intDown, bool WriteLocked, bool authFail,
                                       QString errorCode)
{
    // A lost connection or a refusal of the account stays what it is; any
    // other end of an upload whose file the disk changed meanwhile (a body
    // that could not be read as announced, an answer to bytes the file no
    // longer holds) is the disk's newer content overtaking it.
    if (!intDown && !WriteLocked && !authFail && overtakenOnDisk()) {
        qWarning() << "SyncRequestUpload: the disk changed the file while it went up; the newer content goes up instead:"
                   << path();
        onFailed(Overtaken, true);
        return;
    }
    onFailed(intDown, WriteLocked, authFail, errorCode);
}

bool SyncRequestUpload::overtakenOnDisk() const
{
    QString local;
    if (m_sentSize < 0 || !localPathOf(path(), &local))
        return false;
    const QFileInfo now(local);
    // A file gone is not found rather than overtaken: that has a rule of its own.
    return now.exists() && (now.size() != m_sentSize || now.lastModified() != m_sentModified);
}

void SyncRequestUpload::undoCleanedName()
{
    if (!m_localRename.isPending())
        return;
    const QString oldName = m_localRename.oldName();
    if (!m_localRename.undo())
        return;
    SnapshotEntry* cleaned = m_syncFolder ? m_syncFolder->findEntry(path()) : nullptr;
    if (cleaned) {
        cleaned->setName(oldName);
        cleaned->setIname(oldName);
    }
    setPath(m_originalPath);
}

bool SyncRequestUpload::startVersionCheck()
{
    if (m_versionChecked)
        return false;
    SnapshotEntry* parent = m_entry->parent();
    const QString folderId = m_parentFolderId.isEmpty() && parent ? parent->folderId() : m_parentFolderId;
    if (!parent || !isCloudFolderId(folderId))
        return false;
    // A new file is checked by its name alone: the other device may have
    // stored a document of that name since the folder was last listed, and
    // an upload by the name would store over it. Both are kept, in every
    // mode that uploads (an upload-only folder's disk wins the name, but
    // the other version stays in the cloud).
    QString documentId;
    if (m_isUpdate) {
        documentId = m_entry->documentId();
        if (documentId.isEmpty() || m_entry->mainChecksum().isEmpty())
            return false;
    }
    delete m_versionCheck;
    // Looked up under the name the file will have in the cloud: one the
    // service would clean goes up under its cleaned name, and a document of
    // that name would be stored over.
    const QString cleaned = cleanedName(m_entry->name());
    m_versionCheck = new CloudSubtreeCheck(apiClient, folderId, parent, documentId,
                                           cleaned.isEmpty() ? m_entry->name() : cleaned, this);
    // In a followed share as in an own folder: the owner and the other
    // followers are other devices, whose version must not be stored over.
    if (m_syncFolder->folderType() == 2)
        m_versionCheck->inShare(m_syncFolder->favoriteId(), parentPathOf(path()));
    connect(m_versionCheck, &CloudSubtreeCheck::checked, this, &SyncRequestUpload::onVersionChecked);
    connect(m_versionCheck, &CloudSubtreeCheck::failed, this, &SyncRequestUpload::onUploadFailed);
    m_versionCheck->execute();
    return true;
}

void SyncRequestUpload::onVersionChecked(bool seen)
{
    m_versionChecked = true;
    CloudVersion unseen;
    if (m_versionCheck)
        unseen = CloudVersion{ m_versionCheck->unseenDocumentId(), m_versionCheck->unseenName(),
                               m_versionCheck->unseenChecksum(), m_versionCheck->unseenEncrypted() };
    if (!seen && !holdsSameBytes(unseen.checksum)) {
        keepBothVersions(unseen);
        return;
    }
    if (!execute())
        emit syncRequestFailed(this);
}

bool SyncRequestUpload::stepAsideFor(const CloudVersion& announced)
{
    QuorvelRequest* running = request();
    if (status() != 1 || !running || !m_entry || announced.checksum.isEmpty()
        || announced.checksum == m_entry->mainChecksum() || holdsSameBytes(announced.checksum))
        return false;
    qWarning() << "SyncRequestUpload: another device stored a version while this one went up; stopped:" << path();
    disconnect(running, nullptr, this, nullptr);
    cancelRequest();
    // Posted: the change channel's handler that asked is still looking at
    // the folder's entries. A request cancelled meanwhile (its folder went,
    // the run stopped) has ended silently and is counted as ended already.
    QMetaObject::invokeMethod(this, [this, announced]() {
        if (status() == 1)
            keepBothVersions(announced);
    }, Qt::QueuedConnection);
    return true;
}

bool SyncRequestUpload::holdsSameBytes(const QString& cloudChecksum) const
{
    QString local;
    return !cloudChecksum.isEmpty() && !m_syncFolder->isEncrypted() && localPathOf(path(), &local)
        && Utility::fileChecksum(local) == cloudChecksum;
}

void SyncRequestUpload::keepBothVersions(const CloudVersion& unseen)
{
    switch (UnseenVersion::whichStepsAside(m_syncFolder->folderMode())) {
    case UnseenVersion::Aside::CloudDocument:
        keepCloudVersionAside(unseen);
        return;
    case UnseenVersion::Aside::DiskFile:
        keepDiskVersionAside();
        return;
    }
}

void SyncRequestUpload::keepDiskVersionAside()
{
    QString local;
    QString copy;
    const QString name = m_entry ? m_entry->name() : QString();
    QString parentPath;
    QString parentDir;
    if (!m_entry || !parentDirOf(m_entry, &parentPath, &parentDir)
        || !Utility::joinLocalPath(parentDir, QStringList{name}, &local)
        || !Utility::joinLocalPath(parentDir, QStringList{conflictCopyName(m_entry->relativePath(true))}, &copy)
        || QFileInfo::exists(copy) || !QFile::rename(local, copy)) {
        // The disk's version cannot step aside: nothing is sent, it waits.
        qWarning() << "SyncRequestUpload: the cloud holds a version this device never saw; not replaced:" << path();
        onFailed(GeneralError, true);
        return;
    }
    qWarning() << "SyncRequestUpload: the cloud holds a version this device never saw; the disk's is kept as"
               << copy;
    m_entry->setState(3);
    if (SnapshotEntry* parent = m_entry->parent())
        removeSnapshotEntryFromParent(m_syncFolder->snapshot(), parent, m_entry, true);
    m_entry = nullptr;
    askForFreshListing();
    setStatus(2);
    complete();
}

void SyncRequestUpload::keepCloudVersionAside(const CloudVersion& unseen)
{
    SnapshotEntry* parent = m_entry ? m_entry->parent() : nullptr;
    const QString folderId = m_parentFolderId.isEmpty() && parent ? parent->folderId() : m_parentFolderId;
    QString parentPath;
    QString parentDir;
    if (!m_entry || !parentDirOf(m_entry, &parentPath, &parentDir) || unseen.id.isEmpty()
        || !isCloudFolderId(folderId)) {
        // Nothing is sent and the disk is left as it is: the next upload
        // of the file meets the other version again.
        qWarning() << "SyncRequestUpload: the cloud holds a version this device never saw; not replaced:" << path();
        onFailed(GeneralError, true);
        return;
    }
    if (unseen.name != m_entry->name()) {
        // The other version is not under this name (its device renamed it
        // as well): it keeps its place, and this file goes up beside it.
        qWarning() << "SyncRequestUpload: the cloud's version this device never saw is under another name; the disk's goes up as new:"
                   << path();
        m_versionChecked = true;
        forgetCloudDocument();
        if (!execute())
            emit syncRequestFailed(this);
        return;
    }
    // A document the rows know under another name of this folder was
    // renamed onto this one by another device: it takes that name back
    // (the disk's names win), as a run puts it back.
    const SnapshotEntry* known =
        UnseenVersion::renamedOntoName(m_syncFolder->folderMode(), parent, unseen.id, folderId, m_entry->name());
    sendCloudVersionAside(unseen, parent, parentPath, folderId, known ? known->name() : QString());
}

void SyncRequestUpload::sendCloudVersionAside(const CloudVersion& unseen, SnapshotEntry* parent,
                                              const QString& parentPath, const QString& folderId,
                                              const QString& backName)
{
    const QString aside = backName.isEmpty() ? conflictCopyName(m_entry->relativePath(true)) : backName;
    if (backName.isEmpty())
        qWarning() << "SyncRequestUpload: the cloud holds a version this device never saw; it is kept in the cloud as"
                   << aside;
    else
        qWarning() << "SyncRequestUpload: another device renamed a synced document onto this name; it takes back its name"
                   << aside;
    const QString asidePath = parentPath.isEmpty() ? aside : parentPath + QLatin1Char('/') + aside;
    auto* rename = new SyncRequestRename(apiClient, m_syncFolder, asidePath, nullptr, folderId, unseen.id, aside,
                                         parent, unseen.encrypted, this);
    m_asideRequest = rename;
    // Until the other version has left the name, this upload is not to go
    // up over it: sent again (after a lost connection), it checks first.
    m_versionChecked = false;
    // A name to take back that the cloud holds already (another device
    // stored a new document there) is refused: the document takes a
    // conflict name instead.
    auto failed = [this, unseen, parent, parentPath, folderId, backName](SyncRequest* rename) {
        const ErrorCode error = asideFailure(rename->errorCode());
        if (!backName.isEmpty() && error == GeneralError && m_entry) {
            sendCloudVersionAside(unseen, parent, parentPath, folderId, QString());
            return;
        }
        onFailed(error, true);
    };
    connect(rename, &SyncRequest::syncRequestComplete, this, &SyncRequestUpload::onCloudVersionAside);
    connect(rename, &SyncRequest::syncRequestFailed, this, [this, failed](SyncRequest* rename) {
        m_asideRequest.clear();
        rename->deleteLater();
        failed(rename);
    });
    if (!rename->execute()) {
        m_asideRequest.clear();
        rename->deleteLater();
        failed(rename);
    }
}

SyncRequest::ErrorCode SyncRequestUpload::asideFailure(ErrorCode renameError)
{
    // The upload's entry stays what it was (a document gone from the name
    // meanwhile is met by the next check): only a lost connection or a
    // refused account is more than a passing failure.
    return renameError == InternetConnectionLost || renameError == AuthenticationFailure ? renameError
                                                                                          : GeneralError;
}

void SyncRequestUpload::onCloudVersionAside(SyncRequest* rename)
{
    m_asideRequest.clear();
    rename->deleteLater();
    m_versionChecked = true;
    forgetCloudDocument();
    if (!execute())
        emit syncRequestFailed(this);
}

void SyncRequestUpload::forgetCloudDocument()
{
    m_isUpdate = false;
    SnapshotEntry::forgetDocument(m_entry);
}

void SyncRequestUpload::abortRequest()
{
    if (m_versionCheck)
        m_versionCheck->abort();
    if (m_asideRequest) {
        disconnect(m_asideRequest, nullptr, this, nullptr);
        m_asideRequest->abortWithError(NoError);
        m_asideRequest->deleteLater();
        m_asideRequest.clear();
    }
    undoCleanedName();
    releaseEntry();
    m_entry = nullptr;
    if (parentRequest) {
        parentRequest->abortWithError(NoError);
        parentRequest.clear();
    }
}

void SyncRequestUpload::onFolderCreated(SyncRequest* request)
{
    if (!request || request != parentRequest.data())
        return;
    SnapshotEntry* created = request->entry();
    m_parentFolderId = created ? created->folderId() : QString();
    if (m_parentFolderId.isEmpty()) {
        onFailed(NotFound, true);
        return;
    }
    parentRequest.clear();
    if (!execute())
        emit syncRequestFailed(this);
}

void SyncRequestUpload::onFolderFailed(SyncRequest* request)
{
    if (!request || request != parentRequest.data())
        return;
    onFailed(request->errorCode(), true);
}
