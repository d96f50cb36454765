#ifndef REMOTELEVELMATCH_H
#define REMOTELEVELMATCH_H

#include <QHash>
#include <QString>
#include <QVector>

class CloudFileInfo;
class CloudFolder;
class SnapshotEntry;

// One cloud listing and the snapshot entry of the same folder, each indexed
// for the remote pass's lookups from the other side: a folder of many
// thousand files is matched item by item without walking the other side for
// each. Each lookup gives what the walk of the listing (CloudFolder's
// fileInfoById, fileInfoByName, childFolderById) or of the entry's children
// (SnapshotEntry::findByCloudId, not recursive) gives: the first match in
// their order. Neither side may change while it is used, but for an entry's
// document id, which the pass may store anew (entryTookDocumentId).
class RemoteLevelMatch
{
public:
    RemoteLevelMatch(const SnapshotEntry* levelEntry, const CloudFolder* listing);

    CloudFileInfo* documentById(const QString& id) const;
    CloudFileInfo* documentByName(const QString& name) const;
    CloudFolder* folderById(const QString& id) const;
    // The child with this document id in this cloud folder or, for an empty
    // document id, the child folder with this folder id.
    SnapshotEntry* entryFor(const QString& documentId, const QString& folderId) const;
    // The entry's document id was stored anew.
    void entryTookDocumentId(SnapshotEntry* entry);

private:
    struct Child
    {
        int position;
        SnapshotEntry* entry;
    };
    static QString key(const QString& documentId, const QString& folderId);

    QHash<QString, CloudFileInfo*> m_documentsById;
    QHash<QString, CloudFileInfo*> m_documentsByName;
    QHash<QString, CloudFolder*> m_foldersById;
    // Children by document id and folder id; a child stays listed under an
    // id it no longer has, and each lookup checks what it finds.
    QHash<QString, QVector<Child>> m_children;
    QHash<const SnapshotEntry*, int> m_positions;
};

#endif // REMOTELEVELMATCH_H
