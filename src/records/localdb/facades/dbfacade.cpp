/*
 * Turns values into SQL literals, joins them with table and column names into whole statements and
 * runs these on the calling thread's connection. Callers build their fragments with sqlValue,
 * sqlText, equals or assign and hand them to a select, insert, update or delete. Statements that
 * change data also report their outcome to DatabaseWrites, while reads are just logged when they
 * fail.
 */
#include "records/localdb/facades/dbfacade.h"

#include "records/localdb/databasewrites.h"
#include "records/localdb/sqmanager.h"
#include "foundation/utils/utility.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlError>
#include <QSqlRecord>

namespace {

// Whole seconds: milliseconds of a QDateTime given to sqlValue are dropped.
const char* const timeFormat = "yyyy-MM-dd hh:mm:ss";

QString columnList(const QString& columns)
{
    // An empty list leaves out the parentheses too, since "()" is not valid SQL; the values must
    // then cover the table's columns in their order.
    return columns.isEmpty() ? QString() : "(" + columns + ")";
}

bool run(QSqlQuery& query, const QString& statement, const char* errorPrefix)
{
    if (query.exec(statement))
        return true;
    if (errorPrefix)
        qDebug() << errorPrefix << query.lastError().text();
    else
        qDebug() << query.lastError().text();
    return false;
}

// A statement that changes the file: how it went tells whether the
// database takes writes (DatabaseWrites).
bool write(QSqlQuery& query, const QString& statement, const char* errorPrefix)
{
    const bool ran = run(query, statement, errorPrefix);
    DatabaseWrites::note(ran, query.lastError());
    return ran;
}

} // namespace

QString DBFacade::sqlValue(const QVariant& value)
{
    // Tested before the type, because a null QString would otherwise reach the end and become ''.
    if (!value.isValid() || value.isNull())
        return "NULL";

    // The cast lets the switch name types such as Long and Short, which QVariant::Type has no
    // names for.
    switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::Bool:
        return value.toBool() ? "'true'" : "'false'";
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return QString::number(value.toLongLong());
    // Unsigned types are converted apart from the signed ones: a value above 9223372036854775807
    // would turn negative in toLongLong.
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    case QMetaType::QDateTime: {
        const QDateTime time = value.toDateTime();
        if (!time.isValid())
            return "NULL";
        return "'" + time.toString(timeFormat) + "'";
    }
    default:
        break;
    }
    // Doubling the quote keeps it inside the literal: O'Brien becomes 'O''Brien'. Types without a
    // case above, doubles among them, are also written as quoted text.
    QString text = value.toString();
    text.replace("'", "''");
    return "'" + text + "'";
}

QString DBFacade::sqlText(const QString& text)
{
    return sqlValue(text.isNull() ? QString("") : text);
}

QString DBFacade::sqlTextOrNull(const QString& text)
{
    return text.isEmpty() ? QString("NULL") : sqlValue(text);
}

QString DBFacade::equals(const QString& column, const QVariant& value)
{
    const QString literal = sqlValue(value);
    // In SQL "= NULL" matches no row, hence IS NULL. The text NULL is not mistaken for it, as its
    // literal carries quotes.
    if (literal == "NULL")
        return column + " IS NULL";
    return column + " = " + literal;
}

QString DBFacade::assign(const QString& column, const QVariant& value)
{
    return column + " = " + sqlValue(value);
}

QSqlQuery DBFacade::selectFromTable(const QString& table, const QString& columns, const QString& where)
{
    QSqlQuery query(sqManager::database());
    // Must be set before the statement runs. The rows can then be walked once with next and not
    // revisited.
    query.setForwardOnly(true);
    // The condition comes last and must not be empty; callers may append a LIMIT to it. After a
    // failure the returned query yields no rows, so it looks like an empty result.
    run(query, "SELECT " + columns + " FROM " + table + " WHERE " + where, "selectFromTable error: ");
    return query;
}

int DBFacade::getLastSequenceId(const QString& table)
{
    QSqlQuery query(sqManager::database());
    // SQLite keeps this table for AUTOINCREMENT tables. One without an entry gives -1, the same as
    // a failed query.
    if (!run(query, "SELECT seq FROM sqlite_sequence WHERE name = " + sqlValue(table), nullptr))
        return -1;
    while (query.next()) {
        const int field = query.record().indexOf("seq");
        if (field >= 0)
            return query.value(field).toInt();
    }
    return -1;
}

bool DBFacade::insertIntoTable(const QString& table, const QString& values, const QString& columns)
{
    return insertIntoTable(table, values, columns, nullptr);
}

bool DBFacade::insertIntoTable(const QString& table, const QString& values, const QString& columns,
                               qint64* rowId)
{
    QSqlQuery query(sqManager::database());
    const QString statement = "INSERT INTO " + table + " " + columnList(columns) + " VALUES(" + values + ")";
    if (!write(query, statement, "insertIntoTable error: "))
        return false;
    // *rowId is written after a successful insert; on failure it keeps the caller's value.
    if (rowId) {
        bool ok = false;
        const qint64 id = query.lastInsertId().toLongLong(&ok);
        *rowId = ok ? id : -1;
    }
    return true;
}

bool DBFacade::insertOrReplaceIntoTable(const QString& table, const QString& values)
{
    QSqlQuery query(sqManager::database());
    return write(query, "INSERT OR REPLACE INTO " + table + " VALUES(" + values + ")",
               "insertOrReplaceIntoTable error: ");
}

bool DBFacade::insertOrReplaceIntoTable(const QString& table, const QString& columns, const QString& values)
{
    QSqlQuery query(sqManager::database());
    return write(query, "INSERT OR REPLACE INTO " + table + " " + columnList(columns) + " VALUES(" + values + ")",
               "insertOrReplaceIntoTable2 error: ");
}

bool DBFacade::insertOrUpdateIntoTable(const QString& table, const QString& columns, const QString& values,
                                       const QString& keyColumn, const QString& extraSet)
{
    // With columns "name, owner, id" and key "id" the list becomes name = excluded.name, owner =
    // excluded.owner, where excluded is the row that could not be inserted. Without a column
    // besides the key or an extraSet, SET would be empty and the statement invalid. The key column
    // needs a unique constraint for ON CONFLICT to accept it.
    QStringList set;
    const QStringList names = columns.split(',');
    for (const QString& raw : names) {
        const QString name = raw.trimmed();
        if (name != keyColumn)
            set << name + " = excluded." + name;
    }
    // Applies when an existing row is rewritten; a newly inserted row does not get it.
    if (!extraSet.isEmpty())
        set << extraSet;
    QSqlQuery query(sqManager::database());
    return write(query,
               "INSERT INTO " + table + " " + columnList(columns) + " VALUES(" + values + ") ON CONFLICT("
                   + keyColumn + ") DO UPDATE SET " + set.join(", "),
               "insertOrReplaceIntoTable2 error: ");
}

bool DBFacade::updateTable(const QString& table, const QString& set, const QString& where)
{
    QSqlQuery query(sqManager::database());
    if (!write(query, "UPDATE " + table + " SET " + set + " WHERE " + where, "updateTable error: "))
        return false;
    // False also means that no row matched. DatabaseWrites has by then been told that the
    // statement itself ran.
    return query.numRowsAffected() > 0;
}

// Times itself in the log, whether or not the statement runs. A stop's
// thousands of row removals are gathered by a DatabaseBatch into a few
// statements, each timed here, so that Exit does not wait for two lines a row.
bool DBFacade::deleteFromTable(const QString& table, const QString& where)
{
    const QDateTime start = QDateTime::currentDateTime();
    qDebug() << "deleteFromTable start: " << start.toString("yyyy-MM-dd hh:mm:ss zzz");

    QSqlQuery query(sqManager::database());
    const bool ran = query.exec("DELETE FROM " + table + " WHERE " + where);
    DatabaseWrites::note(ran, query.lastError());

    const QDateTime end = QDateTime::currentDateTime();
    qDebug() << "deleteFromTable diff: " << QString::number(Utility::msecsBetween(start, end));
    if (!ran) {
        qDebug() << "deleteFromTable error: " << query.lastError().text();
        return false;
    }
    // As in updateTable, false covers both a failed statement and one that found nothing to
    // delete.
    return query.numRowsAffected() > 0;
}
