/*
 * Supplies the signed-in user's id and fills a User from a database row. The id comes from the
 * cloud profile, not the database; rowToUser passes each column it knows to the matching setter
 * and gathers the three schedule columns for a single setSchedule call.
 */
#include "records/localdb/databaseutility.h"

#include "cloud/cloudprofile.h"
#include "records/user/user.h"

#include <QDateTime>
#include <QDebug>
#include <QVariant>

QString DatabaseUtility::userId()
{
    return CloudProfile::instance()->value("userid");
}

void DatabaseUtility::rowToUser(User* user, QSqlRecord record)
{
    // A schedule column that the record lacks stays -1; the schedule is set
    // once, after the walk, with whatever was found.
    int scheduleType = -1;
    int scheduleHour = -1;
    int scheduleDay = -1;

    // Columns are matched by name, so their order is free and unknown ones are ignored. A schedule
    // column that is present but NULL reads as 0, not as -1.
    for (int i = 0; i < record.count(); ++i) {
        const QString column = record.fieldName(i);
        const QVariant value = record.value(i);
        if (column == "devicename")
            user->setDeviceName(value.toString());
        else if (column == "schedule_daily")
            scheduleType = value.toInt();
        else if (column == "schedule_time_index")
            scheduleHour = value.toInt();
        else if (column == "schedule_day_index")
            scheduleDay = value.toInt();
        else if (column == "use_scheduler")
            user->setUseScheduler(value.toString() == "true");
        else if (column == "created")
            user->setCreated(QDateTime::fromString(value.toString(), "yyyy-MM-dd hh:mm:ss"));
        else if (column == "speed_limit_type")
            user->setSpeedLimitType(value.toString());
        else if (column == "custom_speed")
            user->setCustomSpeed(UserManager::boundedCustomSpeed(value.toString()));
    }
    user->setSchedule(scheduleType, scheduleHour, scheduleDay);
    qDebug() << "rowToUser: Done setting user stuff";
}
