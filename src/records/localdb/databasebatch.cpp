#include "records/localdb/databasebatch.h"

#include "records/localdb/databasewrites.h"
#include "records/localdb/facades/dbfacade.h"
#include "records/localdb/sqmanager.h"

#include <QDebug>
#include <QSqlError>

namespace {

thread_local DatabaseBatch* openBatch = nullptr;

// Literals in one statement: well below SQLite's limit on the length of a
// statement for any name a folder holds.
const int kMostLiteralsAtOnce = 500;

} // namespace

DatabaseBatch::DatabaseBatch()
    : m_db(sqManager::database())
{
    // An inner batch leaves the work to the outer one; on a closed database
    // every statement fails anyway.
    if (openBatch || !m_db.isOpen())
        return;
    m_begun = m_db.transaction();
    if (m_begun)
        openBatch = this;
}

DatabaseBatch::~DatabaseBatch()
{
    if (!m_begun)
        return;
    runGathered();
    openBatch = nullptr;
    const bool committed = m_db.commit();
    DatabaseWrites::note(committed, m_db.lastError());
    if (committed)
        return;
    qDebug() << "DatabaseBatch: commit failed:" << m_db.lastError().text();
    // The connection must not stay inside the transaction: every later
    // statement of this thread would wait in it, never written.
    m_db.rollback();
}

DatabaseBatch* DatabaseBatch::current()
{
    return openBatch;
}

void DatabaseBatch::removeLater(const QString& table, const QString& where, const QString& column,
                                const QString& literal)
{
    const QString key = table + QLatin1Char('\n') + where + QLatin1Char('\n') + column;
    auto found = m_removalIndex.constFind(key);
    if (found == m_removalIndex.constEnd()) {
        found = m_removalIndex.insert(key, m_removals.size());
        m_removals.append(Removal{table, where, column, {}});
    }
    m_removals[found.value()].literals.append(literal);
}

void DatabaseBatch::runGathered()
{
    for (const Removal& removal : qAsConst(m_removals)) {
        for (int first = 0; first < removal.literals.size(); first += kMostLiteralsAtOnce) {
            // One statement for up to that many rows, timed in the log as
            // every row removal is (its two lines and any error).
            const QStringList some = removal.literals.mid(first, kMostLiteralsAtOnce);
            DBFacade::deleteFromTable(removal.table, removal.where + " AND " + removal.column + " IN ("
                                                         + some.join(QStringLiteral(", ")) + ")");
        }
    }
    m_removals.clear();
    m_removalIndex.clear();
}
