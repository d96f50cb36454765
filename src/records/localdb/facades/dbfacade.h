#ifndef DBFACADE_H
#define DBFACADE_H

#include <QSqlQuery>
#include <QString>
#include <QVariant>

// Statement builders shared by the table facades. Each operation builds one
// statement from a fixed template and fragments, runs it on the calling
// thread's connection (sqManager::database) and logs a failure.
//
// Table names, column names and fixed conditions are program texts. Every
// value from data enters a fragment only as a literal made by sqlValue (or
// through the equals/assign helpers, which use it), so no value is ever read
// as SQL. Fragments are joined by concatenation, never by QString::arg, so a
// "%1" inside a value stays as it is.
class DBFacade
{
public:
    DBFacade() = delete;

    static QSqlQuery selectFromTable(const QString& table, const QString& columns, const QString& where);
    static int getLastSequenceId(const QString& table);
    static bool insertIntoTable(const QString& table, const QString& values, const QString& columns);
    // As above; on success *rowId receives the id of the row just inserted on
    // this connection (not a counter another thread may have moved on).
    static bool insertIntoTable(const QString& table, const QString& values, const QString& columns,
                                qint64* rowId);
    static bool insertOrReplaceIntoTable(const QString& table, const QString& values);
    static bool insertOrReplaceIntoTable(const QString& table, const QString& columns, const QString& values);
    // Inserts a row, or rewrites in place the row that has the same key.
    // Unlike INSERT OR REPLACE it never deletes the old row, so the foreign
    // keys' ON DELETE CASCADE does not take the rows beneath it along.
    static bool insertOrUpdateIntoTable(const QString& table, const QString& columns, const QString& values,
                                        const QString& keyColumn, const QString& extraSet = QString());
    static bool updateTable(const QString& table, const QString& set, const QString& where);
    static bool deleteFromTable(const QString& table, const QString& where);

    // The SQL literal of a value: NULL for a null or invalid value (a null
    // QString included), 'true'/'false' for a bool, bare decimal digits for
    // an integer, 'yyyy-MM-dd hh:mm:ss' for a valid QDateTime (NULL when
    // invalid), anything else as its text in single quotes with embedded
    // single quotes doubled.
    static QString sqlValue(const QVariant& value);

    // A text as a quoted literal even when empty or null ('' not NULL).
    static QString sqlText(const QString& text);
    // A text as a quoted literal, or NULL when it is empty.
    static QString sqlTextOrNull(const QString& text);

    // "column = literal", or "column IS NULL" for a null value.
    static QString equals(const QString& column, const QVariant& value);
    // "column = literal" for a SET list.
    static QString assign(const QString& column, const QVariant& value);
};

#endif // DBFACADE_H
