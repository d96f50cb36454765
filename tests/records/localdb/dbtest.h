#ifndef DBTEST_H
#define DBTEST_H

#include "records/localdb/sqmanager.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QtTest>

// Helpers shared by the database tests: one temporary data location for the
// whole run, and raw statements that bypass the code under test.
namespace DbTest {

// Points the data location at a temporary folder; call once before the
// first use of sqManager.
void setUpDataLocation();

// Deletes and reopens cache.db and adds the user row of owner 42.
bool freshDatabase();

// Makes id the signed-in user whose rows the sync folders and snapshots use.
void signIn(const QString& userId);

bool exec(const QString& statement);
QVariant scalar(const QString& statement);
bool addUser(qint64 id);

} // namespace DbTest

#endif // DBTEST_H
