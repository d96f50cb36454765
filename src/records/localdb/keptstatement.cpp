#include "records/localdb/keptstatement.h"

#include "records/localdb/sqmanager.h"

#include <QHash>
#include <QSqlError>
#include <QThreadStorage>

namespace {

// One thread's prepared statements, on the connection of one opening of
// the database.
struct ThreadStatements
{
    int generation = -1;
    QString connection;
    QHash<const char*, QSqlQuery> queries;
};

QThreadStorage<ThreadStatements*> threadStatements;

} // namespace

KeptStatement::KeptStatement(const char* statement)
{
    QSqlDatabase db = sqManager::database();
    const int generation = sqManager::generation();
    if (!threadStatements.hasLocalData())
        threadStatements.setLocalData(new ThreadStatements);
    ThreadStatements* own = threadStatements.localData();
    if (own->generation != generation || own->connection != db.connectionName()) {
        // Statements of a closed connection were finalised with it.
        own->queries.clear();
        own->generation = generation;
        own->connection = db.connectionName();
    }
    auto found = own->queries.find(statement);
    if (found == own->queries.end()) {
        if (!db.isOpen()) {
            m_error = db.lastError().isValid()
                          ? db.lastError()
                          : QSqlError(QString(), QStringLiteral("Driver not loaded"), QSqlError::ConnectionError);
            return;
        }
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(QString::fromLatin1(statement))) {
            m_error = query.lastError();
            return;
        }
        found = own->queries.insert(statement, query);
    }
    m_query = &found.value();
}

KeptStatement::~KeptStatement()
{
    if (m_query)
        m_query->finish();
}
