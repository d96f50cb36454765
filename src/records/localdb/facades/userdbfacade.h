#ifndef USERDBFACADE_H
#define USERDBFACADE_H

#include "records/localdb/facades/dbfacade.h"

#include <QString>

class User;

// The row of the signed-in user in user_table. Every value enters the
// statements as a quoted literal; a refused call runs nothing and reports
// false.
class UserDBFacade : public DBFacade
{
public:
    UserDBFacade() = delete;

    static const char* const userTable;

    // Reads the first row with that key into the user; true when one was read.
    static bool getUserInUserTable(User* user, const QString& userId);
    // True when the insert ran.
    static bool insertUserInUserTable(User* user, const QString& userId);
    // True only when a row matched.
    static bool updateUserInUserTable(User* user, const QString& userId);
    // False for an empty key; true only when a row was deleted.
    static bool deleteUserInUserTable(const QString& userId);
};

#endif // USERDBFACADE_H
