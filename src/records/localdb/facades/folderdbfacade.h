#ifndef FOLDERDBFACADE_H
#define FOLDERDBFACADE_H

#include "records/localdb/facades/dbfacade.h"

#include <QString>

class SnapshotEntry;

// The stored snapshot trees: one row per file (DocumentDBFacade) and one row
// per folder, the tree's root included (FolderDBFacade). Every row carries
// its tree's root id, so a whole tree is found or removed by that column.
//
// The folder-id updates also take the owner: two accounts on one computer
// must never re-key each other's rows.
class DocumentDBFacade : public DBFacade
{
public:
    DocumentDBFacade() = delete;

    static bool insertDocInDocTable(SnapshotEntry* entry, const QString& owner);
    static bool getDocsInDocTable(SnapshotEntry* folder, const QString& owner);
    static bool updateDocInDocTable(SnapshotEntry* entry, const QString& newDocumentId);
    static bool updateDocRootFolderId(const QString& newRootId, const QString& oldRootId, const QString& owner);
    static bool updateDocFolderId(const QString& newFolderId, const QString& oldFolderId, const QString& owner);
    static bool deleteDocInDocTable(const QString& documentId, const QString& rootFolderId);
    // Where the sync folder's row of the document stands (its folder's id
    // and its name); false when it has none.
    static bool placeOfDoc(const QString& documentId, const QString& rootFolderId, QString* folderId,
                           QString* name);
    static bool deleteDocsOfRoot(const QString& rootFolderId);
    static bool deleteOrphanDocs();
    // Within a DatabaseBatch the removal is gathered for its end and true is
    // returned; elsewhere, whether a row went.
    static bool deleteDocByName(const QString& name, const QString& folderId, const QString& rootFolderId);

    static const char* const table;
};

class FolderDBFacade : public DBFacade
{
public:
    FolderDBFacade() = delete;

    static bool insertFolInFolderTable(SnapshotEntry* entry, const QString& owner, const QString& parentFolderId);
    static bool getFolsInFolderTable(SnapshotEntry* folder, const QString& owner);
    static bool updateFolChildFolderId(SnapshotEntry* entry, const QString& newFolderId, const QString& owner);
    static bool updateFolRootFolderId(const QString& newRootId, const QString& oldRootId, const QString& owner);
    static bool updateFolFolderId(const QString& newFolderId, const QString& oldFolderId, const QString& owner);
    // With a parent id, only the row that places the folder in that parent.
    static bool deleteFolInFolderTable(const QString& childFolderId, const QString& rootFolderId,
                                       const QString& parentFolderId = QString());
    static bool clearAllDeletedFolders();
    static bool deleteFolsOfRoot(const QString& rootFolderId);
    // Whether the tree holds a row below its root (a file or a folder):
    // what a sync stored of it.
    static bool treeHasRows(const QString& rootFolderId);

    static const char* const table;
};

#endif // FOLDERDBFACADE_H
