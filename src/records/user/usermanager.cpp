/*
 * Moves a user between memory and the database through two facades, using the key that
 * DatabaseUtility::userId() returns at each call. Functions that take a user return false for
 * null, and the user row and its folders are loaded by separate calls.
 */
#include "records/user/user.h"

#include "records/localdb/databaseutility.h"
#include "records/localdb/facades/syncfolderdbfacade.h"
#include "records/localdb/facades/userdbfacade.h"
#include "records/syncfolder/syncfolder.h"

#include <QDebug>

bool UserManager::loadUserFromDatabase(User* user)
{
    if (!user)
        return false;
    return UserDBFacade::getUserInUserTable(user, DatabaseUtility::userId());
}

// The update runs only when the insert reports failure, so for a non-null user false means both
// attempts failed; fromXml then marks the import as incomplete.
bool UserManager::insertUserToDatabase(User* user)
{
    if (!user)
        return false;
    const QString key = DatabaseUtility::userId();
    return UserDBFacade::insertUserInUserTable(user, key) || UserDBFacade::updateUserInUserTable(user, key);
}

bool UserManager::updateUserInDatabase(User* user)
{
    if (!user)
        return false;
    const QString key = DatabaseUtility::userId();
    return UserDBFacade::updateUserInUserTable(user, key) || UserDBFacade::insertUserInUserTable(user, key);
}

void UserManager::deleteUserFromDatabase()
{
    UserDBFacade::deleteUserInUserTable(DatabaseUtility::userId());
}

// Returns true even when the table gave no folders or addFolder refused some of them.
bool UserManager::loadUserSyncFolders(User* user)
{
    if (!user)
        return false;
    const QList<SyncFolder*> loaded = SyncFolderDBFacade::getAllSFInSFTable(DatabaseUtility::userId());
    qDebug() << "loadUserSyncFolders: " << loaded.size();
    for (SyncFolder* folder : loaded) {
        // Nothing else holds a folder that the list refuses as a duplicate;
        // it was made here, on this thread, and has no parent.
        if (user->addFolder(folder) < 0)
            delete folder;
    }
    return true;
}

// A number outside the limits becomes the default instead of the nearer limit; empty, non-numeric
// or overflowing text fails toInt and ends the same way.
int UserManager::boundedCustomSpeed(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < User::MinCustomSpeed || value > User::MaxCustomSpeed)
        return User::DefaultCustomSpeed;
    return value;
}
