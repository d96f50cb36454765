#include "records/localdb/facades/syncfolderdbfacade.h"

#include "records/localdb/databaseutility.h"
#include "records/syncfolder/snapshot.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>
#include <QSqlRecord>
#include <algorithm>

const char* const SyncFolderDBFacade::syncFolderTable = "syncfolder_table";
const char* const SyncFolderDBFacade::favoriteTable = "favorite_table";
const char* const SyncFolderDBFacade::rootTable = "syncfolder_root_table";

namespace {

const char* const timeFormat = "yyyy-MM-dd hh:mm:ss";

// Folder types 0 to 2 are stored; 3 (an offered share not followed) never is.
bool storableType(int type)
{
    return type >= 0 && type <= 2;
}

QString intOrNull(int value)
{
    return value == -1 ? QString("NULL") : DBFacade::sqlValue(value);
}

QString createdText(const SyncFolder* folder)
{
    const Snapshot* snapshot = folder->snapshot();
    return snapshot ? snapshot->created().toString(timeFormat) : QString();
}

QString folderIdText(const SyncFolder* folder)
{
    const Snapshot* snapshot = folder->snapshot();
    return snapshot ? snapshot->folderId() : QString();
}

} // namespace

bool SyncFolderDBFacade::insertSFInSFTable(SyncFolder* folder, const QString& owner)
{
    if (!folder || (folder->isFavorite() && folder->favoriteId().isEmpty()))
        return false;
    if (!storableType(folder->folderType()))
        return false;

    const QStringList values = {
        sqlTextOrNull(owner),
        sqlTextOrNull(folder->name()),
        sqlTextOrNull(folder->localPath()),
        sqlTextOrNull(folder->cloudPath()),
        intOrNull(folder->folderSyncMode()),
        intOrNull(folder->folderMode()),
        sqlTextOrNull(folderIdText(folder)),
        sqlTextOrNull(createdText(folder)),
        intOrNull(folder->folderType()),
        sqlTextOrNull(folder->lastSyncString()),
        sqlValue(folder->isEncrypted()),
        sqlValue(folder->isInactivated()),
    };
    qint64 rowId = -1;
    if (!insertIntoTable(syncFolderTable, values.join(", "),
                         "owner, name, local_path, cloud_path, folder_method, folder_mode, folder_id, created, "
                         "folder_type, last_run, encrypted, inactivated",
                         &rowId))
        return false;

    // The id of the row this connection just inserted. The table's
    // AUTOINCREMENT counter would do on one connection, but another thread
    // may have inserted a folder in between.
    folder->setId(int(rowId));
    insertFavInFavTable(folder);
    return true;
}

bool SyncFolderDBFacade::updateSFInSFTable(SyncFolder* folder, const QString& newLocalPath)
{
    if (!folder || folder->id() == -1 || !storableType(folder->folderType()))
        return false;

    QStringList set = {
        assign("name", folder->name()),
        "cloud_path = " + sqlText(folder->cloudPath()),
        assign("folder_method", folder->folderSyncMode()),
        assign("folder_mode", folder->folderMode()),
        "folder_id = " + sqlText(folderIdText(folder)),
        "created = " + sqlText(createdText(folder)),
        assign("folder_type", folder->folderType()),
        "last_run = " + sqlText(folder->lastSyncString()),
        assign("inactivated", folder->isInactivated()),
        assign("encrypted", folder->isEncrypted()),
    };
    if (!newLocalPath.isEmpty() && newLocalPath != folder->localPath())
        set << assign("local_path", newLocalPath);

    if (!updateTable(syncFolderTable, set.join(", "), equals("id", folder->id())))
        return false;
    if (!folder->isFavorite())
        return true;

    const QStringList favoriteSet = {
        assign("favorite_id", folder->favoriteId()),
        assign("favorite_type", folder->favoriteType()),
        assign("sharing_username", folder->sharingUsername()),
        assign("sharing_user_id", folder->sharingUsername()),
        assign("webshare_id", folder->webShareId()),
    };
    return updateTable(favoriteTable, favoriteSet.join(", "), equals("syncfolder_id", folder->id()));
}

bool SyncFolderDBFacade::deleteSFInSFTable(int id)
{
    if (id == -1)
        return false;
    return deleteFromTable(syncFolderTable, equals("id", id));
}

QList<SyncFolder*> SyncFolderDBFacade::getAllSFInSFTable(const QString& owner)
{
    // Read the rows to the end first: the favourite reads below run their
    // own statements.
    QList<QSqlRecord> rows;
    {
        QSqlQuery query = selectFromTable(syncFolderTable, "*", equals("owner", owner));
        while (query.next())
            rows << query.record();
    }

    QList<SyncFolder*> folders;
    for (const QSqlRecord& row : qAsConst(rows)) {
        SyncFolder* folder = DatabaseUtility::rowSFToSyncFolder(row);
        if (!folder)
            continue;
        if (folder->isFavorite())
            getFavInFavTable(folder);
        folders << folder;
    }
    std::sort(folders.begin(), folders.end(), DatabaseUtility::LessThanSort);
    qDebug() << "getFoldersFromDB complete: " << folders.size();
    return folders;
}

QStringList SyncFolderDBFacade::localPathsOfOtherOwners(const QString& owner)
{
    QStringList out;
    QSqlQuery query = selectFromTable(
        QString(syncFolderTable) + " LEFT JOIN user_table ON user_table.user_id = syncfolder_table.owner",
        "user_table.username, syncfolder_table.local_path, syncfolder_table.id",
        "syncfolder_table.owner <> " + sqlValue(owner));
    while (query.next())
        out << query.value(0).toString() << query.value(1).toString() << query.value(2).toString();
    return out;
}

SyncFolder* SyncFolderDBFacade::getSFByCloudPath(const QString& cloudPath, const QString& owner)
{
    QSqlRecord row;
    {
        QSqlQuery query =
            selectFromTable(syncFolderTable, "*", equals("cloud_path", cloudPath) + " AND " + equals("owner", owner));
        if (!query.next())
            return nullptr;
        row = query.record();
    }
    return DatabaseUtility::rowSFToSyncFolder(row);
}

QString SyncFolderDBFacade::rootIdentity(int id, const QString& localPath)
{
    if (id == -1)
        return QString();
    QSqlQuery query = selectFromTable(rootTable, "identity",
                                      equals("syncfolder_id", id) + " AND " + equals("local_path", localPath));
    return query.next() ? query.value(0).toString() : QString();
}

bool SyncFolderDBFacade::storeRootIdentity(int id, const QString& localPath, const QString& identity)
{
    if (id == -1 || identity.isEmpty())
        return false;
    return insertOrUpdateIntoTable(rootTable, "syncfolder_id, local_path, identity",
                                   sqlValue(id) + ", " + sqlText(localPath) + ", " + sqlText(identity),
                                   "syncfolder_id");
}

bool SyncFolderDBFacade::updateColumn(int id, const QString& column, const QVariant& value)
{
    if (id == -1)
        return false;
    return updateTable(syncFolderTable, assign(column, value), equals("id", id));
}

bool SyncFolderDBFacade::updateSFName(int id, const QString& name)
{
    return updateColumn(id, "name", name);
}

bool SyncFolderDBFacade::updateSFFolderId(int id, const QString& folderId)
{
    if (folderId.isEmpty())
        return false;
    return updateColumn(id, "folder_id", folderId);
}

bool SyncFolderDBFacade::updateSFLocalPath(int id, const QString& localPath)
{
    return updateColumn(id, "local_path", localPath);
}

bool SyncFolderDBFacade::updateSFCloudPath(int id, const QString& cloudPath)
{
    if (cloudPath.isEmpty())
        return false;
    return updateColumn(id, "cloud_path", cloudPath);
}

bool SyncFolderDBFacade::updateSFCreated(int id, const QDateTime& created)
{
    if (created.isNull())
        return false;
    return updateColumn(id, "created", created.toString(timeFormat));
}

bool SyncFolderDBFacade::updateSFEncrypted(int id, bool encrypted)
{
    return updateColumn(id, "encrypted", encrypted);
}

bool SyncFolderDBFacade::updateSFInactivated(int id, bool inactivated)
{
    return updateColumn(id, "inactivated", inactivated);
}

bool SyncFolderDBFacade::updateSFFolderMode(int id, int mode)
{
    if (mode == -1)
        return false;
    return updateColumn(id, "folder_mode", mode);
}

bool SyncFolderDBFacade::updateSFFolderMethod(int id, int method)
{
    if (method == -1)
        return false;
    return updateColumn(id, "folder_method", method);
}

bool SyncFolderDBFacade::updateSFFolderType(int id, int type)
{
    if (!storableType(type))
        return false;
    return updateColumn(id, "folder_type", type);
}

bool SyncFolderDBFacade::updateFavFavoriteId(int id, const QString& favoriteId)
{
    if (id == -1 || favoriteId.isEmpty())
        return false;
    {
        QSqlQuery query = selectFromTable(syncFolderTable, "*", equals("id", id));
        if (!query.next())
            return false;
    }
    return updateTable(favoriteTable, assign("favorite_id", favoriteId), equals("syncfolder_id", id));
}

bool SyncFolderDBFacade::updateFavFavoriteType(const QString& favoriteId, int type, int id)
{
    if (type == -1 || id == -1)
        return false;
    return updateTable(favoriteTable, assign("favorite_type", type),
                       equals("favorite_id", favoriteId) + " AND " + equals("syncfolder_id", id));
}

bool SyncFolderDBFacade::updateFavSharingUsername(const QString& favoriteId, const QString& sharingUsername, int id)
{
    if (id == -1 || favoriteId.isEmpty() || sharingUsername.isEmpty())
        return false;
    return updateTable(favoriteTable, assign("sharing_username", sharingUsername),
                       equals("favorite_id", favoriteId) + " AND " + equals("syncfolder_id", id));
}

bool SyncFolderDBFacade::updateFavWebshareId(const QString& favoriteId, const QString& webShareId, int id)
{
    if (id == -1 || favoriteId.isEmpty() || webShareId.isEmpty())
        return false;
    return updateTable(favoriteTable, assign("webshare_id", webShareId),
                       equals("favorite_id", favoriteId) + " AND " + equals("syncfolder_id", id));
}

bool SyncFolderDBFacade::insertFavInFavTable(SyncFolder* folder)
{
    if (!folder || !folder->isFavorite() || folder->favoriteId().isEmpty() || folder->id() == -1)
        return false;
    const QStringList values = {
        sqlValue(folder->id()),
        sqlText(folder->favoriteId()),
        sqlValue(folder->favoriteType()),
        sqlText(folder->sharingUsername()),
        sqlText(folder->sharingUsername()),
        sqlText(folder->webShareId()),
    };
    return insertOrReplaceIntoTable(favoriteTable, values.join(","));
}

bool SyncFolderDBFacade::getFavInFavTable(SyncFolder* folder)
{
    if (!folder || !folder->isFavorite())
        return false;
    QSqlRecord row;
    {
        QSqlQuery query = selectFromTable(favoriteTable, "*", equals("syncfolder_id", folder->id()));
        if (!query.next())
            return false;
        row = query.record();
    }
    const int typeField = row.indexOf("favorite_type");
    folder->setFavoriteType(typeField >= 0 ? row.value(typeField).toInt() : -1);
    folder->setSharingUsername(row.value("sharing_username").toString());
    folder->setWebShareId(row.value("webshare_id").toString());
    folder->setFavoriteId(row.value("favorite_id").toString());
    return true;
}
