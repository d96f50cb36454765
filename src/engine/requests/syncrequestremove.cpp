#include "engine/requests/syncrequestremove.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfolder.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "engine/requests/cloudsubtreecheck.h"
#include "foundation/utils/foldermarker.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

SyncRequestRemove::SyncRequestRemove(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder,
                                     const QString& path, SnapshotEntry* entry,
                                     CloudFolder* cloudFolder, const QString& parentFolderId,
                                     const QString& itemId, SnapshotEntry* parentEntry,
                                     QObject* parent)
    : SyncRequest(RemoveFolder, apiClient, syncFolder, path, entry, parentEntry, parent),
      cloudFolder(cloudFolder),
      m_parentFolderId(parentFolderId),
      m_itemId(itemId)
{
}

SyncRequestRemove::SyncRequestRemove(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder,
                                     const QString& path, SnapshotEntry* entry,
                                     const QString& parentFolderId, const QString& itemId,
                                     SnapshotEntry* parentEntry, QObject* parent)
    : SyncRequest(RemoveFile, apiClient, syncFolder, path, entry, parentEntry, parent),
      cloudFolder(nullptr),
      m_parentFolderId(parentFolderId),
      m_itemId(itemId)
{
}

SyncRequestRemove::~SyncRequestRemove()
{
    // The check lists against the empty entry, which goes before it would.
    delete check;
}

SyncRequest::ErrorCode SyncRequestRemove::goneCode() const
{
    return type() == RemoveFolder ? NotFound : FileNotFound;
}

bool SyncRequestRemove::execute()
{
    setStatus(1);
    setEntryState(2);
    if (m_itemId.isEmpty()) {
        onFailed(goneCode(), false);
        return false;
    }
    // Another user's folder: the daily log tells what this device removed there.
    if (inShare())
        qWarning().noquote() << QStringLiteral("SyncRequestRemove: removal in the followed share \"%1\" (shared by %2), "
                                               "of what this device last saw only: %3")
                                    .arg(m_syncFolder->name(), m_syncFolder->sharingUsername(), path());
    delete check;
    // In a followed share as in an own folder: the owner and the other
    // followers are other devices whose work must not go with the removal.
    if (type() == RemoveFolder) {
        // Another device may have put files into the folder since the last
        // sync; they are nobody's old version and must not go with it.
        check = newCheck(m_itemId, m_entry, path(), QString());
    } else {
        // Another device may have saved a new version since the last sync:
        // only the version this device knew is removed.
        if (!m_parentEntry || m_parentFolderId.isEmpty())
            return sendRemoval();
        check = newCheck(m_parentFolderId, m_parentEntry, parentPathOf(path()), m_itemId);
    }
    connect(check, &CloudSubtreeCheck::checked, this, &SyncRequestRemove::onSubtreeChecked);
    connect(check, &CloudSubtreeCheck::failed, this,
            qOverload<bool, bool, bool, QString>(&SyncRequest::onFailed));
    check->execute();
    return true;
}

bool SyncRequestRemove::inShare() const
{
    return m_syncFolder && m_syncFolder->folderType() == 2;
}

CloudSubtreeCheck* SyncRequestRemove::newCheck(const QString& folderId, SnapshotEntry* entry,
                                               const QString& pathThere, const QString& documentId)
{
    auto* made = documentId.isEmpty() ? new CloudSubtreeCheck(apiClient, folderId, entry, this)
                                      : new CloudSubtreeCheck(apiClient, folderId, entry, documentId, this);
    if (inShare())
        made->inShare(m_syncFolder->favoriteId(), pathThere);
    return made;
}

QuorvelRequest* SyncRequestRemove::sendDelete(bool folder, const QString& parentId, const QString& id,
                                              const QString& at)
{
    if (inShare()) {
        const QString share = m_syncFolder->favoriteId();
        return folder ? apiClient->deleteFolderInFavorite(share, parentId, id)
                      : apiClient->deleteDocumentInFavorite(share, parentId, id);
    }
    return folder ? apiClient->deleteFolder(parentId, id, at)
                  : apiClient->deleteDocument(parentId, at.mid(at.lastIndexOf(QLatin1Char('/')) + 1), id);
}

void SyncRequestRemove::onSubtreeChecked(bool knownOnly)
{
    if (knownOnly && type() == RemoveFolder) {
        parts.clear();
        for (const CloudSubtreeCheck::Seen& document : check->seenDocuments())
            parts.append(Part{ document, false });
        // Each folder was listed before what it holds: backwards, a folder
        // comes after everything below it.
        const QList<CloudSubtreeCheck::Seen>& folders = check->seenFolders();
        for (auto it = folders.crbegin(); it != folders.crend(); ++it)
            parts.append(Part{ *it, true });
        parts.append(Part{ CloudSubtreeCheck::Seen{ m_parentFolderId, m_itemId, QString(), path() }, true });
        if (parts.size() > 1) {
            removeNextPart();
            return;
        }
        // Empty already: the check's listing was the one just before.
        parts.clear();
    }
    if (knownOnly) {
        if (!sendRemoval())
            emit syncRequestFailed(this);
        return;
    }
    if (type() == RemoveFile) {
        // The new version stays in the cloud and comes down as a new file:
        // the entry of the old one goes, and the folder is listed again.
        qWarning().noquote() << "SyncRequestRemove: the cloud holds a version this device never saw, "
                                "kept and brought down: " + path();
        forgetItem();
        askForFreshListing();
        setStatus(2);
        complete();
        return;
    }
    keepCloudFolder();
}

void SyncRequestRemove::keepCloudFolder()
{
    qWarning().noquote() << "SyncRequestRemove: the cloud folder holds what this device never saw, "
                            "its known contents go one by one: " + path();
    QString local;
    if (m_syncFolder && m_entry && localPathOf(path(), &local)
        && FolderMarker::marksAnotherFolder(local, m_itemId, m_syncFolder->name())) {
        keepCloudFolderAside();
        return;
    }
    remakeLocalFolder(path());
    endKept();
}

void SyncRequestRemove::endKept()
{
    setEntryState(3);
    askForFreshListing();
    setStatus(2);
    complete();
}

void SyncRequestRemove::keepCloudFolderAside()
{
    // Made here again under its own name, it would take what the other
    // folder holds for its own, and the other's rename onto the name was
    // refused on every run.
    const QString aside = conflictCopyName(path());
    qWarning().noquote() << "SyncRequestRemove: another folder took the name on the disk; the cloud folder "
                            "is kept as " + aside + ": " + path();
    QuorvelRequest* sent = sendFolderRename(m_parentFolderId, m_itemId, aside);
    if (!sent) {
        onFailed(GeneralError);
        return;
    }
    setRequest(sent);
    connect(sent, qOverload<>(&QuorvelRequest::success), this, [this, aside]() { onAside(aside); });
    connect(sent, &QuorvelRequest::failed, this,
            qOverload<bool, bool, bool, QString>(&SyncRequest::onFailed));
}

void SyncRequestRemove::onAside(const QString& aside)
{
    if (cloudFolder)
        cloudFolder->setName(aside);
    if (m_entry) {
        m_entry->setIname(aside);
        m_entry->setName(aside);
        m_entry->setNewName(QString());
        SnapshotEntry::storeCloudId(m_entry, QString());
    }
    const int slash = path().lastIndexOf(QLatin1Char('/'));
    remakeLocalFolder(path().left(slash + 1) + aside);
    endKept();
}

void SyncRequestRemove::removeNextPart()
{
    if (parts.isEmpty())
        return;
    const Part& next = parts.first();
    if (!next.folder) {
        followPart(sendDelete(false, next.item.parentId, next.item.id, next.item.name));
        return;
    }
    // A folder goes only when the cloud shows it empty just before: what
    // another device stored into it meanwhile is kept and comes down.
    if (!nothing) {
        nothing.reset(new SnapshotEntry(nullptr, QString(), QStringLiteral("nothing")));
        nothing->setLoaded(true);
    }
    if (check) {
        disconnect(check, nullptr, this, nullptr);
        check->abort();
        check->deleteLater();
    }
    check = newCheck(next.item.id, nothing.get(), next.item.path, QString());
    connect(check, &CloudSubtreeCheck::checked, this, &SyncRequestRemove::onPartChecked);
    connect(check, &CloudSubtreeCheck::failed, this, &SyncRequestRemove::onPartFailed);
    check->execute();
}

void SyncRequestRemove::onPartChecked(bool empty)
{
    if (parts.isEmpty())
        return;
    if (!empty) {
        parts.clear();
        keepCloudFolder();
        return;
    }
    if (parts.size() == 1) {
        // The removed folder itself, empty now.
        parts.clear();
        if (!sendRemoval())
            emit syncRequestFailed(this);
        return;
    }
    const CloudSubtreeCheck::Seen& folder = parts.first().item;
    followPart(sendDelete(true, folder.parentId, folder.id, folder.path));
}

void SyncRequestRemove::followPart(QuorvelRequest* sent)
{
    if (!sent) {
        onFailed(GeneralError);
        return;
    }
    setRequest(sent);
    connect(sent, qOverload<>(&QuorvelRequest::success), this, &SyncRequestRemove::onPartRemoved);
    connect(sent, &QuorvelRequest::failed, this, &SyncRequestRemove::onPartFailed);
}

void SyncRequestRemove::onPartRemoved()
{
    if (parts.isEmpty())
        return;
    const Part done = parts.takeFirst();
    // The snapshot forgets the item, if the entry there is still the one
    // removed.
    SnapshotEntry* found = m_syncFolder ? m_syncFolder->findEntry(done.item.path) : nullptr;
    if (found && found != m_entry
        && (done.folder ? !found->isFile() && found->folderId() == done.item.id
                        : found->isFile() && found->documentId() == done.item.id))
        removeSnapshotEntryFromParent(m_syncFolder->snapshot(), found->parent(), found, true);
    removeNextPart();
}

void SyncRequestRemove::onPartFailed(bool internetConnectionLost, bool driveWriteLocked,
                                     bool authenticationFailure, QString errorText)
{
    if (parts.isEmpty())
        return;
    const int partType = parts.first().folder ? RemoveFolder : RemoveFile;
    const ErrorCode code = mapFailure(partType, m_syncFolder ? m_syncFolder->folderType() : 0,
                                      internetConnectionLost, driveWriteLocked, authenticationFailure,
                                      errorText);
    // Gone already: as good as removed. The removed folder itself gone
    // ends the request as a removal that found nothing does.
    if ((code == NotFound || code == FileNotFound) && parts.size() > 1) {
        onPartRemoved();
        return;
    }
    parts.clear();
    onFailed(internetConnectionLost, driveWriteLocked, authenticationFailure, errorText);
}

void SyncRequestRemove::remakeLocalFolder(const QString& at)
{
    // The cloud folder stays, so the local one is made again (with its
    // marker) to take what comes down. Only below a root that is there: a
    // missing root may be an unmounted drive.
    QString local;
    if (!m_syncFolder || !m_syncFolder->rootIsPaired() || !localPathOf(at, &local))
        return;
    const QFileInfo there(local);
    if (there.exists() || there.isSymLink() || !QDir().mkpath(local))
        return;
    Utility::createLocalFolderIdFile(local, m_itemId, m_syncFolder->name());
}

bool SyncRequestRemove::sendRemoval()
{
    QuorvelRequest* sent = sendDelete(type() == RemoveFolder, m_parentFolderId, m_itemId, path());
    if (!sent) {
        onFailed(goneCode(), false);
        return false;
    }
    setRequest(sent);
    connect(sent, qOverload<>(&QuorvelRequest::success), this, &SyncRequestRemove::onRemoveSuccess);
    connect(sent, &QuorvelRequest::failed, this,
            qOverload<bool, bool, bool, QString>(&SyncRequest::onFailed));
    return true;
}

SnapshotEntry* SyncRequestRemove::removedEntry() const
{
    SnapshotEntry* found = m_syncFolder ? m_syncFolder->findEntry(path()) : nullptr;
    auto idOf = [](const SnapshotEntry* entry) { return entry->isFile() ? entry->documentId() : entry->folderId(); };
    if (!found || !found->parent() || idOf(found).isEmpty() || idOf(found) == m_itemId)
        return found;
    SnapshotEntry* parent = found->parent();
    for (int i = 0; i < parent->childCount(); ++i) {
        SnapshotEntry* sibling = parent->child(i);
        if (sibling->isFile() == (type() == RemoveFile) && idOf(sibling) == m_itemId)
            return sibling;
    }
    return nullptr;
}

void SyncRequestRemove::forgetItem()
{
    if (m_entry) {
        m_entry->setState(3);
        if (m_syncFolder && m_syncFolder->snapshot()) {
            if (SnapshotEntry* found = removedEntry())
                removeSnapshotEntryFromParent(m_syncFolder->snapshot(), found->parent(), found, true);
            else if (!m_syncFolder->findEntry(path()))
                m_syncFolder->snapshot()->removeByPath(path());
        }
    }
    if (cloudFolder)
        cloudFolder->setRemoved(true);
    m_entry = nullptr;
    if (m_syncFolder)
        m_syncFolder->unwatchPath(path(), type() == RemoveFile, false);
}

void SyncRequestRemove::onRemoveSuccess()
{
    forgetItem();
    setStatus(2);
    complete();
}

void SyncRequestRemove::abortRequest()
{
    parts.clear();
    if (check)
        check->abort();
    // The service no longer has the item: it is gone on both sides.
    if (errorCode() == NotFound || errorCode() == FileNotFound)
        forgetItem();
    m_entry = nullptr;
}
