#ifndef VIEWTESTING_H
#define VIEWTESTING_H

// Helpers of the folder view tests: a user with folders of every kind, and
// a database in a temporary data location.

#include "records/localdb/sqmanager.h"
#include "cloud/cloudprofile.h"
#include "records/syncfolder/syncfolder.h"
#include "records/user/user.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

namespace ViewTesting {

// A temporary data location and a fresh cache.db with the user row of 42,
// signed in. Call before the first folder is stored.
inline bool openDatabase()
{
    static QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    sqManager::instance()->deleteDB();
    CloudProfile::instance()->clear();
    CloudProfile::instance()->readLoginResponse(
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<vlm:loginResponse xmlns:vlm=\"urn:quorvel:vlm\"><userid>42</userid>"
        "</vlm:loginResponse></soap:Body></soap:Envelope>");
    if (!sqManager::instance()->openDB())
        return false;
    QSqlQuery query(sqManager::database());
    return query.exec(QStringLiteral(
        "INSERT INTO user_table (user_id, username, use_scheduler, created, speed_limit_type) "
        "VALUES(42, 'user42', 'false', '2024-01-01 00:00:00', 'DEFAULT')"));
}

inline QVariant scalar(const QString& statement)
{
    QSqlQuery query(sqManager::database());
    if (!query.exec(statement) || !query.next())
        return QVariant();
    return query.value(0);
}

inline int storedFolders()
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM syncfolder_table")).toInt();
}

// A folder as the database or the user would hold it: active, of a type.
inline SyncFolder* folder(const QString& localPath, const QString& cloudPath, int type = 0,
                          bool inactive = false)
{
    auto* made = new SyncFolder(localPath, cloudPath);
    made->setFolderType(type);
    made->setInactivated(inactive);
    return made;
}

// n ordinary folders "/home/u/F00" ... straight into the user's list, as
// the sign-in load puts them there.
inline void fill(User* user, int n)
{
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'));
        user->addFolder(folder(QStringLiteral("/home/u/") + name, QStringLiteral("vmos://Sync/") + name));
    }
}

inline void freeFolders(User* user)
{
    const QList<SyncFolder*> folders = user->folders();
    while (user->folderCount() > 0)
        user->removeFolderAt(0);
    qDeleteAll(folders);
}

} // namespace ViewTesting

#endif // VIEWTESTING_H
