#ifndef SETTINGSDB_H
#define SETTINGSDB_H

// A real cache.db in a temporary data location for the settings tests, and
// raw statements that bypass the code under test. Header only: the XML form
// tests include it too.

#include "records/localdb/sqmanager.h"
#include "cloud/cloudprofile.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

namespace SettingsDb {

// Points the data location at a temporary folder; call once in main.
inline void setUpDataLocation(const char* application)
{
    static QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QCoreApplication::setOrganizationName("QuorvelTest");
    QCoreApplication::setApplicationName(application);
}

inline QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Makes userId the signed-in user whose rows the facades key by.
inline void signIn(const QString& userId)
{
    CloudProfile::instance()->clear();
    CloudProfile::instance()->readLoginResponse(
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<vlm:loginResponse xmlns:vlm=\"urn:quorvel:vlm\"><userid>" + userId.toUtf8()
        + "</userid></vlm:loginResponse></soap:Body></soap:Envelope>");
}

// An empty cache.db with the schema, user 42 signed in (no user row).
inline bool freshDatabase()
{
    sqManager::instance()->deleteDB();
    signIn("42");
    return sqManager::instance()->openDB();
}

inline bool exec(const QString& statement)
{
    QSqlQuery query(sqManager::database());
    return query.exec(statement);
}

inline QVariant scalar(const QString& statement)
{
    QSqlQuery query(sqManager::database());
    if (!query.exec(statement) || !query.next())
        return QVariant();
    return query.value(0);
}

inline int rowCount(const QString& table, const QString& where = "1")
{
    return scalar("SELECT count(*) FROM " + table + " WHERE " + where).toInt();
}

// Every row of a query as "value|value|..." lines, for comparing tables.
inline QStringList rows(const QString& statement)
{
    QStringList lines;
    QSqlQuery query(sqManager::database());
    if (!query.exec(statement))
        return {"query failed: " + statement};
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << (query.value(i).isNull() ? QString("NULL") : query.value(i).toString());
        lines << values.join('|');
    }
    return lines;
}

} // namespace SettingsDb

#endif // SETTINGSDB_H
