#include "records/localdb/facades/userdbfacade.h"

#include "records/localdb/databaseutility.h"
#include "records/user/user.h"

#include <QSqlRecord>
#include <QStringList>

const char* const UserDBFacade::userTable = "user_table";

namespace {

// The row's columns after user_id, in the table's order, with the record's
// values as texts (the INTEGER columns take the decimal texts by affinity).
QList<QPair<QString, QString>> rowValues(User* user)
{
    const QDateTime created = user->created();
    return {
        {"username", user->userName()},
        {"devicename", user->deviceName()},
        // Despite its name the column holds the schedule type.
        {"schedule_daily", user->isDailySchedule() ? "0" : "1"},
        {"schedule_time_index", user->scheduleTime().toString("h")},
        {"schedule_day_index", QString::number(user->scheduleDay())},
        {"use_scheduler", user->useScheduler() ? "true" : "false"},
        // Never NULL: the column is NOT NULL, and a first sign-in has no time yet.
        {"created", created.isValid() ? created.toString("yyyy-MM-dd hh:mm:ss") : QString()},
        {"speed_limit_type", user->speedLimitType()},
        {"custom_speed", QString::number(user->customSpeed())},
    };
}

} // namespace

bool UserDBFacade::getUserInUserTable(User* user, const QString& userId)
{
    if (!user)
        return false;
    QSqlRecord row;
    {
        QSqlQuery query = selectFromTable(userTable, "*", equals("user_id", userId));
        if (!query.next())
            return false;
        row = query.record();
    }
    DatabaseUtility::rowToUser(user, row);
    return true;
}

bool UserDBFacade::insertUserInUserTable(User* user, const QString& userId)
{
    if (!user)
        return false;
    QStringList values = {sqlText(userId)};
    for (const auto& column : rowValues(user))
        values << sqlText(column.second);
    return insertIntoTable(userTable, values.join(","), QString());
}

bool UserDBFacade::updateUserInUserTable(User* user, const QString& userId)
{
    if (!user)
        return false;
    QStringList set;
    for (const auto& column : rowValues(user))
        set << column.first + " = " + sqlText(column.second);
    return updateTable(userTable, set.join(", "), equals("user_id", userId));
}

bool UserDBFacade::deleteUserInUserTable(const QString& userId)
{
    if (userId.isEmpty())
        return false;
    return deleteFromTable(userTable, equals("user_id", userId));
}
