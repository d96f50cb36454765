#include "records/syncfolder/snapshot.h"

#include "records/localdb/databaseutility.h"
#include "records/localdb/facades/folderdbfacade.h"
#include "foundation/utils/utility.h"

#include <QDebug>
#include <QSet>

// The snapshot's link to the local database: every change of an entry is
// written at once by whoever makes it, and a folder's stored children are
// read back one level at a time. Rows belong to the signed-in user, whose id
// is read afresh by each operation.

void SnapshotEntry::loadChildrenFromDatabase(SnapshotEntry* entry)
{
    if (!entry || entry->isFile() || entry->isLoaded())
        return;
    const QString owner = DatabaseUtility::userId();
    const int made = entry->childCount();
    // Files first, then folders: the order the analysis expects.
    DocumentDBFacade::getDocsInDocTable(entry, owner);
    FolderDBFacade::getFolsInFolderTable(entry, owner);
    if (made > 0)
        entry->dropRowsReadTwice(made);
    entry->setLoaded(true);
}

void SnapshotEntry::dropRowsReadTwice(int made)
{
    // A folder made during this session (and what was uploaded into it)
    // has its children in memory before its level is first read: each
    // of them was stored as its row at once. Read again, a row would
    // become a second child of the same name that no later change
    // reaches, and the item would look changed on every run.
    dropNameIndex();
    QSet<QString> fileNames, folderNames, fileIds, folderIds;
    for (int i = 0; i < made; ++i) {
        const SnapshotEntry* child = m_children.at(i);
        (child->isFile() ? fileNames : folderNames).insert(child->name());
        const QString id = child->isFile() ? child->documentId() : child->folderId();
        if (!id.isEmpty())
            (child->isFile() ? fileIds : folderIds).insert(id);
    }
    QList<SnapshotEntry*> kept = m_children.mid(0, made);
    for (int i = made; i < m_children.size(); ++i) {
        SnapshotEntry* read = m_children.at(i);
        const bool file = read->isFile();
        const QString id = file ? read->documentId() : read->folderId();
        if ((file ? fileNames : folderNames).contains(read->name())
            || (!id.isEmpty() && (file ? fileIds : folderIds).contains(id)))
            delete read;
        else
            kept.append(read);
    }
    m_children = kept;
}

void SnapshotEntry::takeDocumentRow(SnapshotEntry* entry, const SnapshotEntry* parent, const QString& documentId)
{
    if (!parent || documentId.isEmpty())
        return;
    const QString rootId = parent->rootFolderId();
    QString folderId, name;
    if (!DocumentDBFacade::placeOfDoc(documentId, rootId, &folderId, &name)
        || (folderId == parent->folderId() && name == entry->name()))
        return;
    const SnapshotEntry* root = parent;
    while (root->parent())
        root = root->parent();
    const SnapshotEntry* holderFolder = root->folderId() == folderId
                                            ? root
                                            : root->findByCloudId(QString(), folderId, true);
    SnapshotEntry* holder = holderFolder ? holderFolder->findByCloudId(documentId, folderId, false) : nullptr;
    if (holder == entry)
        return;
    if (holder)
        holder->setDocumentId(QString());
    DocumentDBFacade::deleteDocInDocTable(documentId, rootId);
}

void SnapshotEntry::addChild(SnapshotEntry* parent, SnapshotEntry* child)
{
    if (!parent || !child)
        return;
    const QString owner = DatabaseUtility::userId();
    if (child->isFile()) {
        takeDocumentRow(child, parent, child->documentId());
        DocumentDBFacade::insertDocInDocTable(child, owner);
    } else
        FolderDBFacade::insertFolInFolderTable(child, owner, parent->folderId());
    parent->appendChild(child);
}

void SnapshotEntry::forgetDocument(SnapshotEntry* entry)
{
    if (!entry || !entry->isFile() || entry->documentId().isEmpty())
        return;
    DocumentDBFacade::deleteDocInDocTable(entry->documentId(), entry->rootFolderId());
    entry->setDocumentId(QString());
    entry->setMainChecksum(QString());
}

void SnapshotEntry::storeCloudId(SnapshotEntry* entry, const QString& newId)
{
    if (!entry)
        return;
    const QString owner = DatabaseUtility::userId();

    if (entry->isFile()) {
        // Its own row keeps the id it has.
        if (newId != entry->documentId())
            takeDocumentRow(entry, entry->parent(), newId);
        const bool updated = DocumentDBFacade::updateDocInDocTable(entry, newId);
        if (!newId.isEmpty())
            entry->setDocumentId(newId);
        if (!updated)
            DocumentDBFacade::insertDocInDocTable(entry, owner);
        return;
    }

    // An empty new id never blanks a stored id; the row's name is rewritten
    // either way, so a renamed folder is read back under its new name.
    const QString oldId = entry->folderId();
    const QString id = newId.isEmpty() ? oldId : newId;
    const bool updated = FolderDBFacade::updateFolChildFolderId(entry, id, owner);
    if (updated) {
        if (!newId.isEmpty()) {
            // The schema's ON UPDATE CASCADE has re-pointed the children
            // already; these find whatever it left.
            FolderDBFacade::updateFolFolderId(newId, oldId, owner);
            DocumentDBFacade::updateDocFolderId(newId, oldId, owner);
            entry->setFolderId(newId);
        }
        return;
    }
    if (!newId.isEmpty())
        entry->setFolderId(newId);
    FolderDBFacade::insertFolInFolderTable(entry, owner, entry->parent() ? entry->parent()->folderId() : QString());
}

void SnapshotEntry::changeRootFolderId(SnapshotEntry* root, const QString& newId)
{
    if (!root || newId.isEmpty())
        return;
    const QString owner = DatabaseUtility::userId();
    const QString oldId = root->folderId();
    FolderDBFacade::updateFolRootFolderId(newId, oldId, owner);
    DocumentDBFacade::updateDocRootFolderId(newId, oldId, owner);
    storeCloudId(root, newId);
}

void SnapshotEntry::removeChild(SnapshotEntry* parent, SnapshotEntry* child)
{
    if (!parent || !child)
        return;
    if (child->isFile()) {
        DocumentDBFacade::deleteDocByName(child->name(), child->folderId(), child->rootFolderId());
        // The row stands under its folder's id: a file whose cloud folder was
        // made again kept the old id here while its row took the new one.
        if (parent->folderId() != child->folderId())
            DocumentDBFacade::deleteDocByName(child->name(), parent->folderId(), child->rootFolderId());
    } else
        FolderDBFacade::deleteFolInFolderTable(child->folderId(), child->rootFolderId(), parent->folderId());
    parent->deleteChild(child);
}

void Snapshot::removeEntry(SnapshotEntry* entry)
{
    if (!entry || !entry->parent())
        return;
    if (entry->isFile())
        DocumentDBFacade::deleteDocInDocTable(entry->documentId(), entry->rootFolderId());
    else
        FolderDBFacade::deleteFolInFolderTable(entry->folderId(), entry->rootFolderId(),
                                               entry->parent()->folderId());
    // By identity, not by path: a sibling of the same name must not go in
    // its place while requests still point at it.
    if (entry->parent()->takeChild(entry))
        discardTakenEntry(entry);
}

void SnapshotEntryManager::removeRootEntry(SnapshotEntry* root)
{
    if (!root)
        return;
    const QDateTime start = QDateTime::currentDateTime();
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss zzz");
    qDebug().noquote() << "removeRootEntry starting at: " + start.toString(format);
    const QString rootId = root->rootFolderId();
    DocumentDBFacade::deleteDocsOfRoot(rootId);
    FolderDBFacade::deleteFolsOfRoot(rootId);
    const QDateTime end = QDateTime::currentDateTime();
    qDebug().noquote() << "removeRootEntry ended at: " + end.toString(format);
    qDebug().noquote() << "removeRootEntry time to delete: " + QString::number(Utility::msecsBetween(start, end));
}
