#include "engine/requests/syncrequestrename.h"

#include "api/quorvelrequest.h"
#include "api/quorvelunthreaded.h"
#include "cloud/cloudfolder.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QFileInfo>

SyncRequestRename::SyncRequestRename(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder,
                                     const QString& path, SnapshotEntry* entry,
                                     const QString& parentFolderId, const QString& itemId,
                                     const QString& newName, SnapshotEntry* parentEntry,
                                     bool encrypted, QObject* parent)
    : SyncRequest(RenameFile, apiClient, syncFolder, path, entry, parentEntry, parent),
      cloudFolder(nullptr),
      m_parentFolderId(parentFolderId),
      m_itemId(itemId),
      m_newName(newName),
      encrypted(encrypted)
{
}

SyncRequestRename::SyncRequestRename(QuorvelUnthreaded* apiClient, SyncFolder* syncFolder,
                                     const QString& path, SnapshotEntry* entry,
                                     CloudFolder* cloudFolder, const QString& parentFolderId,
                                     const QString& itemId, const QString& newName,
                                     SnapshotEntry* parentEntry, QObject* parent)
    : SyncRequest(RenameFolder, apiClient, syncFolder, path, entry, parentEntry, parent),
      cloudFolder(cloudFolder),
      m_parentFolderId(parentFolderId),
      m_itemId(itemId),
      m_newName(newName),
      encrypted(false)
{
}

QString SyncRequestRename::cloudName() const
{
    if (type() == RenameFile && encrypted)
        return m_newName + QStringLiteral(".cse");
    return m_newName;
}

bool SyncRequestRename::makeEntry()
{
    if (m_syncFolder && m_syncFolder->findEntry(path()))
        return findOrMakeEntry("SyncRequestUpload->parentEntry not found!", nullptr, nullptr);

    QString local;
    if (!localPathOf(path(), &local)) {
        onFailed(GeneralError, false);
        return false;
    }
    const QFileInfo info(local);
    Snapshot* snapshot = m_syncFolder->snapshot();
    const bool file = type() == RenameFile;
    if (file && !info.isFile()) {
        // A document the disk does not hold (one that steps aside in the
        // cloud before it comes down, or stays there): no entry is made
        // for it. One without a file read as removed here on the next run
        // (a folder entry, before, as the missing file was no file), and
        // the download that follows makes the document's own.
        m_entry = nullptr;
        return true;
    }
    const bool made = findOrMakeEntry(
        "SyncRequestUpload->parentEntry not found!",
        [&](SnapshotEntry* parent) {
            return file ? addFileEntryToParent(info.size(), info.fileName(), info.lastModified(),
                                               parent, snapshot)
                        : addFolderEntryToParent(m_itemId, info, parent, m_syncFolder, true);
        },
        [&]() {
            return file ? snapshot->addFilePath(path(), info.size(), info.lastModified())
                        : snapshot->addFolderPath(path());
        });
    if (!made)
        return false;
    if (file) {
        m_entry->setDocumentId(m_itemId);
        m_entry->setFolderId(m_parentFolderId);
    } else {
        m_entry->setFolderId(m_itemId);
    }
    return true;
}

bool SyncRequestRename::cleanNewName()
{
    QString cleaned = cleanedName(m_newName);
    if (cleaned.isEmpty())
        return true;
    qDebug() << "You cannot rename to any of these characters!\n";
    if (!Utility::isSafePathComponent(cleaned))
        return false;
    // A document the disk does not hold has nothing there to rename.
    const int slash = path().lastIndexOf(QLatin1Char('/'));
    QString parentPath = slash < 0 ? QString() : path().left(slash);
    if (m_entry) {
        // The item as it is on disk now: under its parent, by its new name.
        parentPath = m_entry->parent() ? m_entry->parent()->relativePath(false) : QString();
        const QString current = m_entry->newName().isEmpty() ? m_entry->name() : m_entry->newName();
        QString parentDir;
        if (!localPathOf(parentPath, &parentDir) || !Utility::isSafePathComponent(current))
            return false;
        // A cleaned name that another item has already gives way to a
        // numbered one, as for uploads.
        if (QFileInfo::exists(parentDir + QLatin1Char('/') + current)) {
            cleaned = m_localRename.apply(parentDir, current, cleaned,
                                          [this](const QString& name) { return nameHeldBeside(m_entry, name); });
            if (cleaned.isEmpty()) {
                qWarning() << "SyncRequestRename: the local item keeps its name" << current;
                return false;
            }
        }
    }
    // What follows this rename (the cloud's new bytes for the same item)
    // goes to the name the item has on the disk now, not to the refused one.
    if (nextRequest()) {
        const QString prefix = parentPath.isEmpty() ? QString() : parentPath + QLatin1Char('/');
        nextRequest()->followRename(prefix + m_newName, prefix + cleaned);
    }
    m_newName = cleaned;
    if (m_entry && !m_entry->newName().isEmpty())
        m_entry->setNewName(cleaned);
    return true;
}

QuorvelRequest* SyncRequestRename::send()
{
    if (type() == RenameFolder)
        return sendFolderRename(m_parentFolderId, m_itemId, m_newName);
    const bool favorite = m_syncFolder && m_syncFolder->isFavorite();
    const QString shareId = m_syncFolder ? m_syncFolder->favoriteId() : QString();
    return favorite ? apiClient->renameDocumentInFavorite(shareId, m_parentFolderId, m_itemId,
                                                          cloudName())
                    : apiClient->renameDocument(m_parentFolderId, m_itemId, cloudName(), QString());
}

bool SyncRequestRename::execute()
{
    if (!makeEntry())
        return false;
    setSize(m_entry ? m_entry->size() : 0);
    setStatus(1);
    setEntryState(2);
    if (!cleanNewName()) {
        onFailed(GeneralError, false);
        return false;
    }
    // Until the channel announces this rename back, what it announces of
    // the item was done before it, under the name the item had then.
    if (m_syncFolder)
        m_syncFolder->unannouncedRenames().sent(m_itemId, cloudName());
    QuorvelRequest* sent = send();
    if (!sent) {
        onFailed(type() == RenameFolder ? NotFound : FileNotFound, false);
        return false;
    }
    setRequest(sent);
    connect(sent, qOverload<>(&QuorvelRequest::success), this, &SyncRequestRename::onRenameSuccess);
    connect(sent, &QuorvelRequest::failed, this,
            qOverload<bool, bool, bool, QString>(&SyncRequest::onFailed));
    return true;
}

void SyncRequestRename::onRenameSuccess()
{
    m_localRename.keep();
    if (m_syncFolder)
        m_syncFolder->noteCloudRename(path().left(path().lastIndexOf('/') + 1) + m_newName);
    if (cloudFolder)
        cloudFolder->setName(m_newName);
    if (m_syncFolder)
        m_syncFolder->unwatchPath(path(), type() == RenameFile, true);
    if (m_entry) {
        m_entry->setIname(m_newName);
        m_entry->setName(m_newName);
        m_entry->setNewName(QString());
        SnapshotEntry::storeCloudId(m_entry, QString());
        if (m_syncFolder)
            m_syncFolder->watchPath(m_entry->relativePath(true), true);
    }
    setStatus(2);
    setEntryState(3);
    complete();
}

void SyncRequestRename::abortRequest()
{
    if (m_syncFolder)
        m_syncFolder->unannouncedRenames().failed(m_itemId);
    const bool wasCleaned = m_localRename.isPending();
    if (m_localRename.undo() && wasCleaned && m_entry && !m_entry->newName().isEmpty())
        m_entry->setNewName(m_localRename.oldName());
    if (m_entry) {
        m_entry->setName(m_entry->iname());
        m_entry->setState(3);
    }
    // The service answered that the item is gone: the entry stays named
    // for the controller, which drops it (the disk's item is then new to
    // the next analysis, not renamed again and again).
    if ((errorCode() == NotFound || errorCode() == FileNotFound) && request())
        return;
    m_entry = nullptr;
}
