/*
 * Builds the state the database tests start from: a temporary data folder, a signed-in user 42 and
 * a newly made cache.db with that user's row. The raw statements run on the connection of
 * sqManager::database(), so a test can prepare and check rows without the builders it is testing.
 */
#include "dbtest.h"

#include "cloud/cloudprofile.h"

#include <QCoreApplication>
#include <QTemporaryDir>


namespace DbTest {

void setUpDataLocation()
{
    // Static, so the folder outlives this call and goes when the process ends.
    static QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication::setOrganizationName("QuorvelTest");
    QCoreApplication::setApplicationName("Database");
}

bool freshDatabase()
{
    sqManager::instance()->deleteDB();
    signIn("42");
    // The row goes in after openDB(), which creates its table.
    return sqManager::instance()->openDB() && addUser(42);
}

void signIn(const QString& userId)
{
    CloudProfile::instance()->clear();
    CloudProfile::instance()->readLoginResponse(
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<vlm:loginResponse xmlns:vlm=\"urn:quorvel:vlm\"><userid>" + userId.toUtf8()
        + "</userid></vlm:loginResponse></soap:Body></soap:Envelope>");
}

bool exec(const QString& statement)
{
    QSqlQuery query(sqManager::database());
    return query.exec(statement);
}

QVariant scalar(const QString& statement)
{
    QSqlQuery query(sqManager::database());
    // A failed statement and an empty result both give an invalid variant, whose toInt() is 0.
    if (!query.exec(statement) || !query.next())
        return QVariant();
    return query.value(0);
}

bool addUser(qint64 id)
{
    return exec(QString("INSERT INTO user_table (user_id, username, use_scheduler, created, speed_limit_type) "
                        "VALUES(%1, 'user%1', 'false', '2024-01-01 00:00:00', 'DEFAULT')")
                    .arg(id));
}

} // namespace DbTest
