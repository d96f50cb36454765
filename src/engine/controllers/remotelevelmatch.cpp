/*
 * Builds hash indexes over one cloud listing and over the children of one snapshot entry, so that
 * items of either side can be looked up without a walk. The constructor fills the indexes once,
 * and afterwards only entryTookDocumentId adds to them. The indexes hold plain pointers into both
 * sides and own nothing, so the listing and the entry must outlive the object.
 */
#include "engine/controllers/remotelevelmatch.h"

#include "cloud/cloudfileinfo.h"
#include "cloud/cloudfolder.h"
#include "records/syncfolder/snapshot.h"

// Either side may be null: its indexes stay empty and lookups in them answer null.
RemoteLevelMatch::RemoteLevelMatch(const SnapshotEntry* levelEntry, const CloudFolder* listing)
{
    if (listing) {
        m_documentsById.reserve(listing->fileInfoCount());
        m_documentsByName.reserve(listing->fileInfoCount());
        for (int i = 0; i < listing->fileInfoCount(); ++i) {
            CloudFileInfo* document = listing->fileInfoAt(i);
            // The first in the listing's order, as a walk finds it.
            if (!m_documentsById.contains(document->id()))
                m_documentsById.insert(document->id(), document);
            if (!m_documentsByName.contains(document->name()))
                m_documentsByName.insert(document->name(), document);
        }
        for (int i = 0; i < listing->childFolderCount(); ++i) {
            CloudFolder* child = listing->childFolderAt(i);
            if (!m_foldersById.contains(child->id()))
                m_foldersById.insert(child->id(), child);
        }
    }
    if (levelEntry) {
        m_positions.reserve(levelEntry->childCount());
        for (int i = 0; i < levelEntry->childCount(); ++i) {
            SnapshotEntry* child = levelEntry->child(i);
            m_positions.insert(child, i);
            // Files are listed under their document id and folder id, folders under an empty
            // document id and their folder id.
            m_children[key(child->isFile() ? child->documentId() : QString(), child->folderId())]
                << Child{ i, child };
            // A folder entry with a document id is found by it as well.
            if (!child->isFile() && !child->documentId().isEmpty())
                m_children[key(child->documentId(), child->folderId())] << Child{ i, child };
        }
    }
}

QString RemoteLevelMatch::key(const QString& documentId, const QString& folderId)
{
    // The separator keeps pairs apart that would otherwise join to the same text, such as "ab"
    // with "c" and "a" with "bc".
    return documentId + QLatin1Char('\n') + folderId;
}

CloudFileInfo* RemoteLevelMatch::documentById(const QString& id) const
{
    return m_documentsById.value(id);
}

CloudFileInfo* RemoteLevelMatch::documentByName(const QString& name) const
{
    return m_documentsByName.value(name);
}

CloudFolder* RemoteLevelMatch::folderById(const QString& id) const
{
    return m_foldersById.value(id);
}

SnapshotEntry* RemoteLevelMatch::entryFor(const QString& documentId, const QString& folderId) const
{
    const auto it = m_children.constFind(key(documentId, folderId));
    if (it == m_children.constEnd())
        return nullptr;
    const Child* first = nullptr;
    for (const Child& child : it.value()) {
        const SnapshotEntry* entry = child.entry;
        const bool matches = entry->folderId() == folderId
                             && (documentId.isEmpty() ? !entry->isFile() : entry->documentId() == documentId);
        // List order is not child order once an entry was added late: if the child at position 5
        // was listed first and the one at 2 joined afterwards, 2 must still win.
        if (matches && (!first || child.position < first->position))
            first = &child;
    }
    return first ? first->entry : nullptr;
}

void RemoteLevelMatch::entryTookDocumentId(SnapshotEntry* entry)
{
    const auto position = m_positions.constFind(entry);
    // An entry that is null, was not a child at construction or has no document id is left
    // unlisted.
    if (!entry || position == m_positions.constEnd() || entry->documentId().isEmpty())
        return;
    QVector<Child>& listed = m_children[key(entry->documentId(), entry->folderId())];
    // Storing the same id again must not list the entry twice.
    for (const Child& child : qAsConst(listed)) {
        if (child.entry == entry)
            return;
    }
    listed << Child{ position.value(), entry };
}
