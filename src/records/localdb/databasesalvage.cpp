#include "records/localdb/databasesalvage.h"

#include "records/localdb/facades/dbfacade.h"
#include "records/localdb/sqmanager.h"

#include <QDebug>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// In the order their foreign keys need: a folder's owner first, then the
// folder, then what hangs on it.
const char* const kCarried[] = {"user_table", "syncfolder_table", "favorite_table",
                                "favorite_rejected_table", "syncfolder_root_table"};

bool run(QSqlQuery& query, const QString& statement)
{
    if (query.exec(statement))
        return true;
    qWarning().noquote() << "Salvage: " + query.lastError().text();
    return false;
}

// SQLite's check of one table and its indexes in the attached file.
bool tableIsSound(QSqlQuery& query, const QString& table)
{
    if (!run(query, "PRAGMA damaged.quick_check(" + table + ")") || !query.next())
        return false;
    return query.value(0).toString() == QLatin1String("ok");
}

QStringList carryTables(QSqlQuery& query)
{
    QStringList carried;
    for (const char* name : kCarried) {
        const QString table = QLatin1String(name);
        // Files of every age were made by this program with these columns
        // in this order; a table the old file lacks is passed over.
        if (!tableIsSound(query, table))
            continue;
        if (run(query, "INSERT OR IGNORE INTO main." + table + " SELECT * FROM damaged." + table))
            carried << table;
    }
    return carried;
}

} // namespace

QStringList DatabaseSalvage::carryOver(const QString& keptPath)
{
    // Read from a copy: SQLite may write to a file it attaches (recovering
    // or folding in its log), and the kept file stays as it was found.
    const QString copy = keptPath + QStringLiteral("-reading");
    QStringList carried;
    if (!QFile::copy(keptPath, copy))
        return carried;
    if (QFile::exists(keptPath + QLatin1String("-wal")))
        QFile::copy(keptPath + QLatin1String("-wal"), copy + QLatin1String("-wal"));
    {
        QSqlQuery query(sqManager::database());
        // A row whose owner or folder did not come over stays behind.
        run(query, QStringLiteral("PRAGMA foreign_keys=ON"));
        if (run(query, "ATTACH DATABASE " + DBFacade::sqlText(copy) + " AS damaged")) {
            carried = carryTables(query);
            run(query, QStringLiteral("DETACH DATABASE damaged"));
        }
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(copy + QLatin1String(suffix));
    qWarning().noquote() << "Taken over from the damaged database: " + carried.join(QStringLiteral(", "));
    return carried;
}
