#include "records/localdb/databaseutility.h"

#include "records/localdb/databasewrites.h"
#include "records/localdb/sqmanager.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Table and index names and column texts are fixed texts of the program,
// never input, so they go into the statements as they are.
const char* const userTable = "user_table";
const char* const syncFolderTable = "syncfolder_table";
const char* const favoriteTable = "favorite_table";
const char* const favoriteRejectedTable = "favorite_rejected_table";
const char* const folderTable = "syncfolder_folder_table";
const char* const documentTable = "syncfolder_document_table";
const char* const rootTable = "syncfolder_root_table";

bool execSchemaStatement(const QString& statement)
{
    QSqlQuery query(sqManager::database());
    const bool ran = query.exec(statement);
    DatabaseWrites::note(ran, query.lastError());
    if (!ran)
        qDebug() << query.lastError().text();
    return ran;
}

} // namespace

bool DatabaseUtility::createDBTable(const QString& name, const QString& columns, const QString& constraints)
{
    QString statement = "CREATE TABLE " + name + "(" + columns;
    if (!constraints.isEmpty())
        statement += "," + constraints;
    statement += ");";
    return execSchemaStatement(statement);
}

bool DatabaseUtility::createDBIndex(const QString& table, const QString& index, const QString& columns)
{
    return execSchemaStatement("CREATE INDEX " + index + " ON " + table + " (" + columns + ")");
}

bool DatabaseUtility::createDBIndexUnique(const QString& table, const QString& index, const QString& columns)
{
    // An ordinary index, as every file made so far has it.
    return execSchemaStatement("CREATE INDEX " + index + " on " + table + " (" + columns + ")");
}

bool DatabaseUtility::createUserTable()
{
    return createDBTable(userTable,
        "user_id INTEGER PRIMARY KEY,username VARCHAR(45) NOT NULL,devicename VARCHAR(45),"
        "schedule_daily BOOL,schedule_time_index INTEGER,schedule_day_index INTEGER,"
        "use_scheduler BOOL NOT NULL,created DATETIME NOT NULL,"
        "speed_limit_type TEXT NOT NULL CHECK(speed_limit_type IN('DEFAULT','MAX','CUSTOM')),"
        "custom_speed INTEGER",
        "CONSTRAINT user_id_UNIQUE UNIQUE(\"user_id\")");
}

bool DatabaseUtility::createSyncFolderTable()
{
    return createDBTable(syncFolderTable,
        "id INTEGER PRIMARY KEY AUTOINCREMENT,owner INTEGER NOT NULL,name VARCHAR(45) NOT NULL,"
        "local_path LONG VARCHAR NOT NULL,cloud_path LONG VARCHAR NOT NULL,"
        "folder_method INT(2) NOT NULL CHECK(folder_method IN(0,1,2)),"
        "folder_mode INT(2) NOT NULL CHECK(folder_mode IN(0,1,2)),folder_id INTEGER,"
        "created DATETIME NOT NULL,folder_type INT(2) NOT NULL CHECK(folder_type IN(0,1,2)),"
        "last_run DATETIME,inactivated BOOL NOT NULL,encrypted BOOL ",
        "CONSTRAINT uq_syncfolder_table_local_path_owner_folder_type  UNIQUE (local_path, owner, folder_type), "
        "CONSTRAINT fk_syncfolder_table_user_table1 FOREIGN KEY(owner) REFERENCES user_table (user_id) "
        "ON UPDATE CASCADE ON DELETE CASCADE");
}

bool DatabaseUtility::createFavoriteTable()
{
    return createDBTable(favoriteTable,
        "syncfolder_id INTEGER NOT NULL,favorite_id INTEGER NOT NULL,"
        "favorite_type INT(2) CHECK(favorite_type IN(0,1,2)) NOT NULL,sharing_username VARCHAR(45),"
        "sharing_user_id VARCHAR(45),webshare_id VARCHAR(45),PRIMARY KEY(syncfolder_id, favorite_id)",
        "CONSTRAINT fk_favorite_table_syncfolder_table FOREIGN KEY(syncfolder_id) "
        "REFERENCES syncfolder_table(id) ON DELETE CASCADE");
}

bool DatabaseUtility::createFavoriteRejectedTable()
{
    return createDBTable(favoriteRejectedTable,
        "owner INTEGER NOT NULL,favorite_id INTEGER NOT NULL,name VARCHAR(45) NOT NULL,"
        "folderId INTEGER,created DATETIME NOT NULL,PRIMARY KEY(owner, favorite_id)",
        QString());
}

bool DatabaseUtility::createFolderTable()
{
    bool created = createDBTable(folderTable,
        "name VARCHAR(45),root_folder_id INTEGER NOT NULL,folder_id INTEGER,"
        "child_folder_id INTEGER PRIMARY KEY,creation_date DATETIME,deleted DATETIME,"
        "owner INTEGER NOT NULL",
        "CONSTRAINT fk_syncfolder_folder_table_syncfolder_table1 FOREIGN KEY(owner) "
        "REFERENCES user_table(user_id),"
        "CONSTRAINT fk_syncfolder_folder_table_syncfolder_folder_table FOREIGN KEY(folder_id) "
        "REFERENCES syncfolder_folder_table(child_folder_id) ON DELETE CASCADE ON UPDATE CASCADE");
    if (created) {
        createDBIndex(folderTable, "folder_root_folder_id_index", "root_folder_id");
        createDBIndexUnique(folderTable, "folder_folder_id_index", "folder_id, child_folder_id");
    }
    return created;
}

bool DatabaseUtility::createDocumentTable()
{
    bool created = createDBTable(documentTable,
        "owner INTEGER  NOT NULL,name VARCHAR(45),root_folder_id INTEGER NOT NULL,folder_id INTEGER,"
        "document_id INTEGER PRIMARY KEY,size INTEGER,modified_date DATETIME,checksum LONG VARCHAR,"
        "main_checksum LONG VARCHAR",
        "CONSTRAINT fk_syncfolder_document_table_user_table FOREIGN KEY(owner) "
        "REFERENCES user_table(user_id),"
        "CONSTRAINT fk_syncfolder_document_table_syncfolder_folder_table FOREIGN KEY(folder_id) "
        "REFERENCES syncfolder_folder_table(child_folder_id) ON DELETE CASCADE ON UPDATE CASCADE");
    if (created) {
        createDBIndex(documentTable, "document_root_folder_id_index", "root_folder_id");
        createDBIndexUnique(documentTable, "document_folder_id_index", "folder_id, document_id");
    }
    return created;
}

bool DatabaseUtility::createRootTable()
{
    // Which directory a folder's root was when first seen: added to files of
    // every age as a table of its own, so no stored table changes shape. A
    // row counts only while its local path is the folder's.
    return createDBTable(rootTable,
        "syncfolder_id INTEGER PRIMARY KEY,local_path LONG VARCHAR NOT NULL,identity TEXT NOT NULL",
        "CONSTRAINT fk_syncfolder_root_table_syncfolder_table FOREIGN KEY(syncfolder_id) "
        "REFERENCES syncfolder_table(id) ON DELETE CASCADE");
}

bool DatabaseUtility::createTables()
{
    createUserTable();
    createSyncFolderTable();
    createFavoriteTable();
    createFavoriteRejectedTable();
    createFolderTable();
    const bool documents = createDocumentTable();
    return createRootTable() && documents;
}

QStringList DatabaseUtility::tableNames()
{
    return { userTable, syncFolderTable, favoriteTable, favoriteRejectedTable, folderTable, documentTable,
             rootTable };
}

bool DatabaseUtility::createMissingTables()
{
    QStringList existing;
    {
        QSqlQuery query(sqManager::database());
        if (!query.exec("SELECT name FROM sqlite_master WHERE type = 'table'")) {
            qDebug() << query.lastError().text();
            return false;
        }
        while (query.next())
            existing << query.value(0).toString();
    }

    bool (*const creators[])() = { createUserTable, createSyncFolderTable, createFavoriteTable,
                                   createFavoriteRejectedTable, createFolderTable, createDocumentTable,
                                   createRootTable };
    const QStringList names = tableNames();
    bool ok = true;
    for (int i = 0; i < names.size(); ++i) {
        if (!existing.contains(names.at(i)))
            ok = creators[i]() && ok;
    }
    return ok;
}
