#include "sync/objects/snapshot.h"

#include <QDebug>

// The snapshot's link to the local database. The tables and their facades are
// not part of the program yet, so these operations do only their part in
// memory; the row reads and writes go in here when the facades arrive.

void SnapshotEntry::loadChildrenFromDatabase(SnapshotEntry* entry)
{
    if (!entry || entry->isFile() || entry->isLoaded())
        return;
    // No stored rows to read yet; the level counts as read so that it is
    // never read twice.
    entry->setLoaded(true);
}

void SnapshotEntry::addChild(SnapshotEntry* parent, SnapshotEntry* child)
{
    if (!parent || !child)
        return;
    parent->appendChild(child);
}

void SnapshotEntry::storeCloudId(SnapshotEntry* entry, const QString& newId)
{
    if (!entry || newId.isEmpty())
        return;
    if (entry->isFile())
        entry->setDocumentId(newId);
    else
        entry->setFolderId(newId);
}

void SnapshotEntry::changeRootFolderId(SnapshotEntry* root, const QString& newId)
{
    if (!root || newId.isEmpty())
        return;
    storeCloudId(root, newId);
}

void SnapshotEntry::removeChild(SnapshotEntry* parent, SnapshotEntry* child)
{
    if (!parent || !child)
        return;
    parent->deleteChild(child);
}

void Snapshot::removeEntry(SnapshotEntry* entry)
{
    if (!entry || !entry->parent())
        return;
    // By identity, not by path: a sibling of the same name must not go in
    // its place while requests still point at it.
    if (entry->parent()->m_children.removeOne(entry))
        discardTakenEntry(entry);
}

void SnapshotEntryManager::removeRootEntry(SnapshotEntry* root)
{
    if (!root)
        return;
    const QDateTime start = QDateTime::currentDateTime();
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss zzz");
    qDebug().noquote() << "removeRootEntry starting at: " + start.toString(format);
    const QDateTime end = QDateTime::currentDateTime();
    qDebug().noquote() << "removeRootEntry ended at: " + end.toString(format);
    qDebug().noquote() << "removeRootEntry time to delete: " + QString::number(start.msecsTo(end));
}
