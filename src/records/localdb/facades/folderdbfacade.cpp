/*
 * Stores the synced tree in two tables, one row per document and one per folder, and reads it back
 * one level at a time as children of a SnapshotEntry. In the folder table folder_id is the parent
 * and child_folder_id the folder's own id; in the document table folder_id is the containing
 * folder. Both carry root_folder_id, which ties a row to its sync root. Most statements go through
 * the DBFacade builders, while the frequent per-file ones are kept prepared, and the timed folder
 * deletes bind their values.
 */
#include "records/localdb/facades/folderdbfacade.h"

#include "records/localdb/databasebatch.h"
#include "records/localdb/databaseutility.h"
#include "records/localdb/databasewrites.h"
#include "records/localdb/keptstatement.h"
#include "records/localdb/sqmanager.h"
#include "records/syncfolder/snapshot.h"
#include "foundation/utils/utility.h"

#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QSqlError>
#include <QSqlRecord>

// The prepared statements and the orphan query below spell these names out, so a renamed table
// must be changed there as well.
const char* const DocumentDBFacade::table = "syncfolder_document_table";
const char* const FolderDBFacade::table = "syncfolder_folder_table";

namespace {

// A file's time keeps its milliseconds, so that an edit within the second
// that kept the size still tells; readers accept both forms.
const char* const fileTimeFormat = "yyyy-MM-dd hh:mm:ss.zzz";
// For log lines; the space before the milliseconds sets it apart from the stored form, which has a
// dot.
const char* const logTimeFormat = "yyyy-MM-dd hh:mm:ss zzz";

QString andJoin(const QStringList& conditions)
{
    return conditions.join(" AND ");
}

// A text as the statements built of literals store it: empty, never NULL.
QVariant textValue(const QString& text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// Copies the rows out first, so no query is open while the caller builds entries from them. A
// failed query gives an empty list.
QList<QSqlRecord> readAll(QSqlQuery query)
{
    QList<QSqlRecord> rows;
    while (query.next())
        rows << query.record();
    return rows;
}

// Runs a prepared delete with its values bound, writing the timing lines.
bool timedDelete(const QString& label, const QString& doneLabel, const QString& statement,
                 const QList<QPair<QString, QString>>& bindings)
{
    // Unlike deleteFromTable, the result tells whether the statement ran, not whether a row went:
    // deleting something that is not there gives true.
    const QDateTime start = QDateTime::currentDateTime();
    qDebug().noquote() << label + " starting at: " + start.toString(logTimeFormat);
    QSqlQuery query(sqManager::database());
    bool ran = query.prepare(statement);
    if (ran) {
        for (const auto& binding : bindings)
            query.bindValue(binding.first, binding.second);
        ran = query.exec();
    }
    // Reached after a failed prepare as well; lastError then holds the prepare's error, and the
    // failure still counts as a write that did not run.
    DatabaseWrites::note(ran, query.lastError());
    const QDateTime end = QDateTime::currentDateTime();
    qDebug().noquote() << label + " ended at: " + end.toString(logTimeFormat);
    qDebug().noquote() << label + " " + doneLabel + ": " + QString::number(Utility::msecsBetween(start, end));
    return ran;
}

} // namespace

// ---- Documents ----

bool DocumentDBFacade::insertDocInDocTable(SnapshotEntry* entry, const QString& owner)
{
    // A folder or a file without a document id is turned away, as the id identifies the row that a
    // later insert replaces.
    if (!entry || !entry->isFile() || entry->documentId().isEmpty())
        return false;
    // Once per file of a sync: prepared once and kept (KeptStatement).
    const KeptStatement kept("INSERT OR REPLACE INTO syncfolder_document_table (owner, name, root_folder_id, "
                             "folder_id, document_id, size, modified_date, checksum, main_checksum) "
                             "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    QSqlQuery* query = kept.query();
    // Without a query nothing was executed, so the error to report is the one from preparing.
    if (!query) {
        DatabaseWrites::note(false, kept.prepareError());
        return false;
    }
    const QVariantList values = {
        textValue(owner),
        textValue(entry->name()),
        textValue(entry->rootFolderId()),
        textValue(entry->folderId()),
        textValue(entry->documentId()),
        entry->size(),
        textValue(entry->modified().toString(fileTimeFormat)),
        textValue(entry->checksum()),
        textValue(entry->mainChecksum()),
    };
    // Values are bound by position: the list above must keep the order of the columns named in the
    // INSERT.
    for (int i = 0; i < values.size(); ++i)
        query->bindValue(i, values.at(i));
    const bool ran = query->exec();
    DatabaseWrites::note(ran, query->lastError());
    if (!ran)
        qDebug() << "insertDocInDocTable error: " << query->lastError().text();
    return ran;
}

bool DocumentDBFacade::getDocsInDocTable(SnapshotEntry* folder, const QString& owner)
{
    if (!folder)
        return true;
    // Finds the direct children only; documents in deeper folders carry another folder_id and need
    // a call for their own folder.
    const QList<QSqlRecord> rows = readAll(selectFromTable(
        table, "*",
        andJoin({ equals("owner", owner), equals("folder_id", folder->folderId()),
                  equals("root_folder_id", folder->rootFolderId()) })));
    for (const QSqlRecord& row : rows)
        folder->appendChild(DatabaseUtility::rowDocToSnapshotEntry(folder, row));
    return true;
}

bool DocumentDBFacade::updateDocInDocTable(SnapshotEntry* entry, const QString& newDocumentId)
{
    // The document id is the table's rowid: no row is without one, so a
    // file not yet stored (every file of a first download) has no row to
    // update, and the statement would only cost its parse and commit.
    if (!entry || !entry->isFile() || entry->documentId().isEmpty())
        return false;
    QStringList set = {
        assign("name", entry->name()),
        "root_folder_id = " + sqlText(entry->rootFolderId()),
        "folder_id = " + sqlText(entry->folderId()),
        "checksum = " + sqlText(entry->checksum()),
        "main_checksum = " + sqlText(entry->mainChecksum()),
        assign("size", entry->size()),
        "modified_date = " + sqlText(entry->modified().toString(fileTimeFormat)),
    };
    // The new id goes into SET while the condition still uses the old one: from 10 to 12 the
    // statement sets document_id to '12' where it is '10'. The entry itself is not changed here,
    // so the caller has to give it the new id afterwards.
    if (!newDocumentId.isEmpty() && newDocumentId != entry->documentId())
        set << assign("document_id", newDocumentId);
    return updateTable(table, set.join(", "), equals("document_id", entry->documentId()));
}

bool DocumentDBFacade::updateDocRootFolderId(const QString& newRootId, const QString& oldRootId, const QString& owner)
{
    // Rewrites the root id of all the owner's documents under the old root in one statement.
    // Folder rows have their own counterpart, updateFolRootFolderId. False also means that there
    // were no such documents.
    return updateTable(table, assign("root_folder_id", newRootId),
                       andJoin({ equals("root_folder_id", oldRootId), equals("owner", owner) }));
}

bool DocumentDBFacade::updateDocFolderId(const QString& newFolderId, const QString& oldFolderId, const QString& owner)
{
    // Moves the documents directly in a folder along when its id changes. Subfolders refer to the
    // same parent id and are handled by updateFolFolderId.
    return updateTable(table, assign("folder_id", newFolderId),
                       andJoin({ equals("folder_id", oldFolderId), equals("owner", owner) }));
}

bool DocumentDBFacade::deleteDocInDocTable(const QString& documentId, const QString& rootFolderId)
{
    if (documentId.isEmpty())
        return false;
    // Both ids must match, so a document whose row now belongs to another root is left alone.
    return deleteFromTable(table, andJoin({ equals("document_id", documentId),
                                            equals("root_folder_id", rootFolderId) }));
}

bool DocumentDBFacade::placeOfDoc(const QString& documentId, const QString& rootFolderId, QString* folderId,
                                  QString* name)
{
    if (documentId.isEmpty())
        return false;
    // Asked once per file that comes down: kept prepared, as its row's insert.
    const KeptStatement kept("SELECT folder_id, name FROM syncfolder_document_table "
                             "WHERE document_id = ? AND root_folder_id = ?");
    QSqlQuery* query = kept.query();
    if (!query)
        return false;
    query->bindValue(0, documentId);
    query->bindValue(1, rootFolderId);
    // A failed query and a missing row both give false, and the two output strings then keep what
    // they held.
    if (!query->exec() || !query->next())
        return false;
    *folderId = query->value(0).toString();
    *name = query->value(1).toString();
    return true;
}

bool DocumentDBFacade::deleteDocsOfRoot(const QString& rootFolderId)
{
    // No owner in the condition: the root's documents go whoever owns them.
    return deleteFromTable(table, equals("root_folder_id", rootFolderId));
}

bool DocumentDBFacade::deleteOrphanDocs()
{
    // A document is an orphan when no folder row carries its root id, so the root's folder rows
    // must be gone before this finds its documents. NOT IN matches nothing once the inner list
    // holds a NULL, so folder rows need a root id that is at least an empty text.
    return deleteFromTable(table, "root_folder_id not in(select f.root_folder_id from syncfolder_folder_table f)");
}

bool DocumentDBFacade::deleteDocByName(const QString& name, const QString& folderId, const QString& rootFolderId)
{
    const QString folder = andJoin({ equals("root_folder_id", rootFolderId), equals("folder_id", folderId) });
    // In a batch (a stop abandoning thousands of new files) the removals of
    // a folder go together, in one reading of its rows.
    DatabaseBatch* batch = DatabaseBatch::current();
    // A null name takes the direct way below, where equals turns it into IS NULL; sqlText would
    // make it '' and match other rows.
    if (batch && !name.isNull()) {
        batch->removeLater(table, folder, "name", sqlText(name));
        // True here means that the removal is queued, not that a row was found or is already gone.
        return true;
    }
    return deleteFromTable(table, andJoin({ folder, equals("name", name) }));
}

// ---- Folders ----

bool FolderDBFacade::insertFolInFolderTable(SnapshotEntry* entry, const QString& owner, const QString& parentFolderId)
{
    // The folder's own id is the conflict key of the statement below, so a folder without one
    // cannot be stored.
    if (!entry || entry->isFile() || entry->folderId().isEmpty())
        return false;
    // The order follows the column list passed below: the checksum goes into creation_date, the
    // parent into folder_id and the folder's own id into child_folder_id. A folder given no parent
    // is stored as its own parent: for id r both columns hold 'r'.
    const QStringList values = {
        sqlText(entry->name()),
        sqlText(entry->rootFolderId()),
        sqlText(parentFolderId.isEmpty() ? entry->folderId() : parentFolderId),
        sqlText(entry->folderId()),
        sqlText(entry->checksum()),
        sqlText(owner),
    };
    // Rewrites an existing row in place: replacing it would delete it first,
    // and the schema's ON DELETE CASCADE would take every row beneath along.
    return insertOrUpdateIntoTable(table, "name, root_folder_id, folder_id, child_folder_id, creation_date, owner",
                                   values.join(", "), "child_folder_id", "deleted = NULL");
}

bool FolderDBFacade::getFolsInFolderTable(SnapshotEntry* folder, const QString& owner)
{
    if (!folder)
        return true;
    // Rows marked as deleted stay in the table until clearAllDeletedFolders and are left out here.
    // Storing such a folder again clears its mark and brings it back into this list.
    const QList<QSqlRecord> rows = readAll(selectFromTable(
        table, "*",
        andJoin({ equals("owner", owner), equals("folder_id", folder->folderId()),
                  equals("root_folder_id", folder->rootFolderId()), "deleted IS NULL" })));
    for (const QSqlRecord& row : rows) {
        // A row that yields no entry is skipped, so no null child gets into the tree.
        if (SnapshotEntry* child = DatabaseUtility::rowFolToSnapshotEntry(folder, row))
            folder->appendChild(child);
    }
    return true;
}

bool FolderDBFacade::updateFolChildFolderId(SnapshotEntry* entry, const QString& newFolderId, const QString& owner)
{
    if (!entry)
        return false;
    // The row is found by the id the entry holds now, so call this before giving the entry its new
    // id. Rows beneath still name the old parent until updateFolFolderId and updateDocFolderId
    // have run.
    return updateTable(table, assign("child_folder_id", newFolderId) + ", " + assign("name", entry->name()),
                       andJoin({ equals("child_folder_id", entry->folderId()), equals("owner", owner) }));
}

bool FolderDBFacade::updateFolRootFolderId(const QString& newRootId, const QString& oldRootId, const QString& owner)
{
    return updateTable(table, assign("root_folder_id", newRootId),
                       andJoin({ equals("root_folder_id", oldRootId), equals("owner", owner) }));
}

bool FolderDBFacade::updateFolFolderId(const QString& newFolderId, const QString& oldFolderId, const QString& owner)
{
    // Changes the parent id in the rows of the direct subfolders; the renamed folder's own row is
    // the task of updateFolChildFolderId.
    return updateTable(table, assign("folder_id", newFolderId),
                       andJoin({ equals("folder_id", oldFolderId), equals("owner", owner) }));
}

bool FolderDBFacade::deleteFolInFolderTable(const QString& childFolderId, const QString& rootFolderId,
                                            const QString& parentFolderId)
{
    if (childFolderId.isEmpty())
        return false;
    QString statement = "DELETE FROM " + QString(table)
        + " WHERE child_folder_id = :child_folder_id AND root_folder_id = :root_folder_id";
    QList<QPair<QString, QString>> bindings = { { ":child_folder_id", childFolderId },
                                                { ":root_folder_id", rootFolderId } };
    // A folder has one row, wherever it is: once it was written at a new
    // place (moved in the cloud), removing the old place leaves it alone.
    if (!parentFolderId.isEmpty()) {
        // If folder f was moved from a to b, its row has folder_id b, and a delete that names
        // parent a matches nothing. Without a parent the row goes wherever it is. The placeholder
        // and its value are added together, as a bound name must occur in the statement.
        statement += " AND folder_id = :folder_id";
        bindings.append({ ":folder_id", parentFolderId });
    }
    return timedDelete("deleteFolInFolderTable", "time to delete", statement, bindings);
}

bool FolderDBFacade::clearAllDeletedFolders()
{
    // Covers all roots and owners, and removes for good what getFolsInFolderTable already leaves
    // out.
    return timedDelete("clearAllDeletedFolders", "time to clear",
                       "DELETE FROM " + QString(table) + " WHERE deleted IS NOT NULL", {});
}

bool FolderDBFacade::deleteFolsOfRoot(const QString& rootFolderId)
{
    // The second condition also takes the row whose own id is the root's, even if it is stored
    // under a different root id.
    return deleteFromTable(table, "(" + equals("root_folder_id", rootFolderId) + " OR "
                                      + equals("child_folder_id", rootFolderId) + ")");
}

bool FolderDBFacade::treeHasRows(const QString& rootFolderId)
{
    if (rootFolderId.isEmpty())
        return false;
    // LIMIT 1 rides on the condition, which selectFromTable puts last; one row is enough to
    // answer. Documents are asked first, and the folder table is read only when there are none.
    const QString ofTree = equals("root_folder_id", rootFolderId);
    if (selectFromTable(DocumentDBFacade::table, "1", ofTree + " LIMIT 1").next())
        return true;
    // The root's own row is stored before anything is synced.
    return selectFromTable(table, "1", ofTree + " AND NOT " + equals("child_folder_id", rootFolderId) + " LIMIT 1")
        .next();
}
