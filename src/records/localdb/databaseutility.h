#ifndef DATABASEUTILITY_H
#define DATABASEUTILITY_H

#include <QSqlRecord>
#include <QString>
#include <QStringList>

class SnapshotEntry;
class SyncFolder;
class User;

// Static helpers of the local database: the schema, the row converters and
// the order of sync folder lists. Never instantiated.
class DatabaseUtility
{
public:
    DatabaseUtility() = delete;

    // Schema. Each runs on the calling thread's connection.
    static bool createDBTable(const QString& name, const QString& columns, const QString& constraints);
    static bool createDBIndex(const QString& table, const QString& index, const QString& columns);
    static bool createDBIndexUnique(const QString& table, const QString& index, const QString& columns);

    static bool createUserTable();
    static bool createSyncFolderTable();
    static bool createFavoriteTable();
    static bool createFavoriteRejectedTable();
    static bool createFolderTable();
    static bool createDocumentTable();
    static bool createRootTable();
    static bool createTables();

    // Creates, in schema order, each of the seven tables that the file lacks
    // (with its indexes); returns false when a creation failed.
    static bool createMissingTables();
    static QStringList tableNames();

    // Row converters: every field is looked up by its column name; a missing
    // column leaves the default. Names are read back exactly as they were
    // stored.
    static SyncFolder* rowSFToSyncFolder(QSqlRecord record);
    static SnapshotEntry* rowDocToSnapshotEntry(SnapshotEntry* parent, QSqlRecord record);
    // Null for the root row of a tree, which the snapshot holds already.
    static SnapshotEntry* rowFolToSnapshotEntry(SnapshotEntry* parent, QSqlRecord record);
    static bool LessThanSort(const SyncFolder* a, const SyncFolder* b);
    // Copies a user_table row onto the record (user must not be null); the
    // user's id and name are not read back.
    static void rowToUser(User* user, QSqlRecord record);

    // Removes the folder rows marked as deleted.
    static bool clearDeletedFolders();

    // The signed-in user's id, the owner of every row; read afresh each time.
    static QString userId();
};

#endif // DATABASEUTILITY_H
