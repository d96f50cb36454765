#ifndef SYNCFOLDERDBFACADE_H
#define SYNCFOLDERDBFACADE_H

#include "records/localdb/facades/dbfacade.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class SyncFolder;

// The rows of the sync folders (syncfolder_table) and of the followed
// shares behind them (favorite_table). Updates and deletes report true only
// when a row matched; a refused call runs nothing and reports false.
class SyncFolderDBFacade : public DBFacade
{
public:
    SyncFolderDBFacade() = delete;

    static bool insertSFInSFTable(SyncFolder* folder, const QString& owner);
    static bool updateSFInSFTable(SyncFolder* folder, const QString& newLocalPath);
    static bool deleteSFInSFTable(int id);
    static QList<SyncFolder*> getAllSFInSFTable(const QString& owner);
    // The owner's folder with that cloud path, or null; the caller owns it.
    static SyncFolder* getSFByCloudPath(const QString& cloudPath, const QString& owner);
    // The local path of every sync folder of the other accounts on this
    // computer, each after its account's user name and followed by its row
    // id: name, path, id, name, path, id.
    static QStringList localPathsOfOtherOwners(const QString& owner);

    static bool updateSFName(int id, const QString& name);
    static bool updateSFFolderId(int id, const QString& folderId);
    static bool updateSFLocalPath(int id, const QString& localPath);
    static bool updateSFCloudPath(int id, const QString& cloudPath);
    static bool updateSFCreated(int id, const QDateTime& created);
    static bool updateSFEncrypted(int id, bool encrypted);
    static bool updateSFInactivated(int id, bool inactivated);
    static bool updateSFFolderMode(int id, int mode);
    static bool updateSFFolderMethod(int id, int method);
    static bool updateSFFolderType(int id, int type);

    static bool updateFavFavoriteId(int id, const QString& favoriteId);
    static bool updateFavFavoriteType(const QString& favoriteId, int type, int id);
    static bool updateFavSharingUsername(const QString& favoriteId, const QString& sharingUsername, int id);
    static bool updateFavWebshareId(const QString& favoriteId, const QString& webShareId, int id);

    // The identity ("device:inode") of the directory a folder's root was
    // when first seen at that local path; empty when none is stored.
    static QString rootIdentity(int id, const QString& localPath);
    static bool storeRootIdentity(int id, const QString& localPath, const QString& identity);

    static bool insertFavInFavTable(SyncFolder* folder);
    static bool getFavInFavTable(SyncFolder* folder);

    static const char* const syncFolderTable;
    static const char* const favoriteTable;
    static const char* const rootTable;

private:
    static bool updateColumn(int id, const QString& column, const QVariant& value);
};

#endif // SYNCFOLDERDBFACADE_H
