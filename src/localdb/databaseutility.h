#ifndef DATABASEUTILITY_H
#define DATABASEUTILITY_H

#include <QString>
#include <QStringList>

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
    static bool createTables();

    // Creates, in schema order, each of the six tables that the file lacks
    // (with its indexes); returns false when a creation failed.
    static bool createMissingTables();
    static QStringList tableNames();
};

#endif // DATABASEUTILITY_H
